#pragma once
// The adjust utility's frame driver. It wraps a payload (command and data) into a frame
//
//     FE FE | EE (to the transceiver) | EF (from the computer) | payload ... | FD
//
// writes it to the serial form's port, waits for the frame's own echo on the cloning cable,
// optionally waits for the transceiver's answer (frames FE FE EF EE ... FD), resends on answer
// time-out, checks the answers, stores memory-image data from read frames and keeps the error
// code that the main form turns into a message. Its pace is the serial form's poll: read with
// the received bytes, then task.
//
// Answer frames as checked (index 0 is the first byte after FE FE; FD is not part of it):
//   all   [0]=EF [1]=EE [2]=command, at least 4 bytes
//   E1h   identification: >= 61 bytes; [3..6] names M and S (decimal digits in hex);
//         [7] = length - 7; [42] revision; [57..60] four ASCII hex digits: the last address
//   E4h   image data: ASCII hex pairs from [3]: address(4) size n(2) data(2n) checksum(2);
//         all bytes they denote sum to 0 modulo 256; length = 11 + 2n
//   E5h   end of read: [3..11] "Vexa Inc."; [12..13] ASCII hex count of E4h frames
//   E8h   adjust answer: >= 8 bytes; [3..6] names M and S; [7] = first command byte sent
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adjust/link/clsCmcTick.h"

class frmCom;
class clsCmcEeprom;

class clsCmcCld3Drv {
  public:
    using Bytes = std::vector<uint8_t>;

    static constexpr uint32_t kEchoTimeoutMs = 1000;
    static constexpr uint32_t kAnswerTimeoutMs = 1200;
    static constexpr size_t kRxBufferMax = 256;

    // Work modes.
    static constexpr int16_t kIdle = 0;
    static constexpr int16_t kIdentify = 1;
    static constexpr int16_t kRead = 2;
    static constexpr int16_t kAdjust = 5;

    // Error codes (nowError, lastError).
    static constexpr int16_t kErrNoEcho = 1;
    static constexpr int16_t kErrNoAnswer = 2;
    static constexpr int16_t kErrIllegalData = 3;
    static constexpr int16_t kErrCount = 4;
    static constexpr int16_t kErrDataOverflow = 5;

    explicit clsCmcCld3Drv(frmCom& com);

    // Mode of the next exchange; also sets waitAnswer (true for identify and read) and clears
    // lastEeAdr.
    void setworkMode(int16_t mode);
    int16_t workMode() const { return m_workMode; }
    void setwaitAnswer(bool wait) { m_waitAnswer = wait; }
    bool waitAnswer() const { return m_waitAnswer; }
    // Resends allowed for the next Send.
    void setretryCount(int16_t count) { m_retryCount = count; }
    // The image that read frames fill.
    void setmyEep(clsCmcEeprom* image) { m_myEep = image; }

    bool Running() const { return m_running; }
    int16_t nowError() const { return m_nowError; }
    int16_t lastError() const { return m_lastError; }
    // Cleared by the sequence before each frame it sends.
    void setlastError(int16_t e) { m_lastError = e; }
    const Bytes& ansInfo() const { return m_ansInfo; }
    const Bytes& varLastE8Answer() const { return m_lastE8Answer; }
    uint32_t lastEeAdr() const { return m_lastEeAdr; }
    // One past the image's last address as the identification announced it (32736 until then).
    uint32_t EndAddress() const { return m_endAddress; }

    bool SendEnable() const;
    bool waitEcho() const { return m_workMode >= 1 && m_workMode <= 5; }

    // Sends a payload; 0 sent, 1 refused (nothing sent; the exchange then fails as unanswered
    // by the port, error 1).
    int Send(const Bytes& payload);
    // Resends the kept payload; 0 resent, 1 no retries left or refused.
    int RetrySend();
    // Received bytes.
    void read(const Bytes& bytes);
    // Time-outs and retries, once per tick.
    void task();
    // Ends any exchange, empties the receive buffer, clears nowError (not lastError).
    void Reset();
    // Drops the frame being assembled.
    void ClearRxBuffer();

    // A whole frame as sent for a payload.
    static Bytes BuildFrame(const Bytes& payload);

  private:
    enum class Wait { None, Echo, Answer };

    int RealSend(const Bytes& payload);
    void EndExchange();
    void setnowError(int16_t e);
    size_t scanEcho(const Bytes& in, size_t from);
    size_t scanAnswer(const Bytes& in, size_t from);
    void appendRx(const uint8_t* begin, const uint8_t* end);
    void OnEcho();
    void DispatchAnswer(const Bytes& frame);
    void AnswerE1(const Bytes& frame);
    void AnswerE4(const Bytes& frame);
    void AnswerE5(const Bytes& frame);
    void AnswerE8(const Bytes& frame);

    frmCom& m_com;
    clsCmcEeprom* m_myEep = nullptr;
    int16_t m_workMode = kIdle;
    bool m_waitAnswer = false;
    int16_t m_retryCount = 0;
    int16_t m_retriesLeft = 0;
    Wait m_wait = Wait::None;
    clsCmcTick m_timeout;
    bool m_idle = true;
    Bytes m_sentFrame;
    Bytes m_sentPayload;
    uint8_t m_e8Check = 0;
    Bytes m_rx;
    bool m_outsideFrame = true;
    bool m_running = false;
    int16_t m_nowError = 0;
    int16_t m_lastError = 0;
    Bytes m_ansInfo;
    Bytes m_lastE8Answer;
    uint32_t m_lastEeAdr = 0;
    uint32_t m_endAddress = 0x7FE0;
    uint8_t m_frameCount = 0;
};
