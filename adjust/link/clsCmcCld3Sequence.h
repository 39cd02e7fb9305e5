#pragma once
// Runs one link operation at a time as a step machine: read the transceiver's memory image, or
// send one adjust (E8h) command with or without an answer. It opens the port on demand, checks
// the transceiver's identity, has the error message shown, and releases the port once the hold
// time has passed without an operation.
//
// A read runs: E0 out, E1 back (identity checked), one idle step, E2 out, E4 frames until E5.
// The frames land in a scratch image that replaces the radio's image only when the whole read
// has succeeded.
#include <cstdint>
#include <string>
#include <vector>

#include "adjust/link/clsCmcEeprom.h"
#include "adjust/link/clsCmcTick.h"

class frmCom;
class clsCmcRadio;
class clsCmcCld3Sequence;

// What the sequence asks of the program around it.
class clsCmcCld3SequenceHost {
  public:
    // Shows the message for the sequence's error (and resets the model operations).
    virtual void MsgBoxCloneErr(clsCmcCld3Sequence& seq) = 0;
    // The model's rule for a transceiver's S name.
    virtual bool RigOpFunc_CheckSubNameLegal(const std::string& nameS) = 0;

  protected:
    ~clsCmcCld3SequenceHost() = default;
};

class clsCmcCld3Sequence {
  public:
    // Operations.
    static constexpr int16_t kOpNone = 0;
    static constexpr int16_t kOpRead = 2;
    static constexpr int16_t kOpAdjust = 4;

    // Sequence errors.
    static constexpr int16_t kErrNameM = 1;
    static constexpr int16_t kErrNameS = 2;
    static constexpr int16_t kErrRevision = 3;
    static constexpr int16_t kErrLink = 4;

    clsCmcCld3Sequence(frmCom& com, clsCmcRadio& radio);

    void setHost(clsCmcCld3SequenceHost* host) { m_host = host; }

    // Reset, then use portNo.
    void easyReset(int16_t portNo);
    void easyCloneRead();
    // spE8: hex text of the command's own bytes.
    void easySendE8NoAnswer(const std::string& spE8);
    void easySendE8ReqAnswer(const std::string& spE8);
    // Driver reset, serial form reset (port closed, error flags cleared), Standby.
    void Reset();
    void Standby();
    // One step; called every poll tick, and at once by every start.
    void task();

    bool OpRunning() const { return m_step != 0; }
    int16_t Operation() const { return m_operation; }
    int16_t error() const { return m_error; }
    int16_t ComPortNo() const { return m_comPortNo; }
    void setComPortNo(int16_t port) { m_comPortNo = port; }
    uint32_t comHoldReload() const { return m_comHoldReload; }
    // Hold time of the port after the last operation (0: never released); restarts the hold.
    void setcomHoldReload(uint32_t ms);

    // The driver's last identification frame, and the names it carries (four hex digits each).
    const std::vector<uint8_t>& ansInfo() const;
    std::string ansNameM() const;
    std::string ansNameS() const;

  private:
    enum class Action { None = 0, Identify = 1, ReadImage = 2, Adjust = 4, ErrorEnd = 5, Done = 6 };

    void setOperation(int16_t op);
    void start();
    Action decideRead(int16_t lastError);
    void checkIdentity();
    void ClearSequenceError();
    void run(Action a);
    void holdTimer(bool operationSet);

    frmCom& m_com;
    clsCmcRadio& m_radio;
    clsCmcCld3SequenceHost* m_host = nullptr;
    int16_t m_comPortNo = 1;
    int16_t m_operation = kOpNone;
    int16_t m_step = 0;
    std::string m_e8HexStrToSend;
    bool m_e8AnsRequired = false;
    uint32_t m_comHoldReload = 0;
    clsCmcTick m_hold;
    int16_t m_error = 0;
    clsCmcEeprom m_scratch;
};
