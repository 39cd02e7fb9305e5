#pragma once
// The model operations as the window and the link see them. A transceiver model's operations
// class derives from this and fills in the work cycle, the console items and the procedures;
// this base holds what every model shares: the port number, the fixed form texts, the S name
// rule, and a plain "Connect" that identifies the transceiver and reads its memory.
#include <cstdint>
#include <string>

class frmMain;
class frmCom;
class clsCmcCld3Sequence;
class clsCmcRadio;

class clsIndOpBase {
  public:
    clsIndOpBase(frmMain& form, frmCom& com, clsCmcCld3Sequence& seq, clsCmcRadio& radio);
    virtual ~clsIndOpBase();
    clsIndOpBase(const clsIndOpBase&) = delete;
    clsIndOpBase& operator=(const clsIndOpBase&) = delete;

    // One step per poll tick.
    virtual void task();
    // Whether no work is under way or due that needs further ticks (the poll timer may rest).
    virtual bool Idle() { return !m_reading; }
    // Back to the start: sequence reset on the current port, read-out lists restored.
    virtual void RigOpFunc_ResetAll();
    // A click on cmd00(index): 0 "Connect", 1 "Reload(F5)", 2 "Disp para".
    virtual void RigOpFunc_ClickCmd00(int16_t index);
    // Supported when the first two characters, compared as text, are at most "01".
    virtual bool RigOpFunc_CheckSubNameLegal(const std::string& nameS) const;
    // Keys on the console list: a step of the value on line index, and Enter on it.
    virtual void ConsoleUpDown(int index, int16_t step);
    virtual void ConsoleEnterPushed(int index);
    // Option > Change log: the model's change-log window (nothing for a model without one).
    virtual void RigOpFunc_ShowChangeLog() {}

    // Resets everything when the number differs from the stored one.
    void RigOpFunc_SetComPortNo(int16_t portNo);
    int16_t comPortNo() const { return m_comPortNo; }
    // Button captions, read-out list headers and the empty progress text.
    void RigOpFunc_FormResource();

  protected:
    // "ooo...." for done parts of total: n of 32 marks.
    static std::string progressText(int n);

    frmMain& m_form;
    frmCom& m_com;
    clsCmcCld3Sequence& m_seq;
    clsCmcRadio& m_radio;
    int16_t m_comPortNo = 0;

  private:
    bool m_reading = false;
};
