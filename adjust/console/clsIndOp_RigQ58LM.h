#pragma once
// The RX-Q58LM's model operations in the adjust utility: the 18 console items, the work cycle
// that connects, loads the adjustment values from the memory image, keeps the A/D and D/A
// read-outs and sends every changed value, and the procedures started with Enter (RSSI
// calibration, CAL, band-pass filter sweeps, level-voltage adjustment). It is the console's
// event class and owns the memory interpretation.
//
// Work states, one step per pass, several passes per poll tick:
//   0 idle   1 start   2 read the memory   3-7 A/D read-outs   8 adjust mode on
//   9 send every item   10 take over the reload request   11-15 A/D, 16-24 D/A read-outs
//   25 send changed items   26 Enter   27 one step of the Enter procedure
//   28 to the parameter display (29) or back to 10   29 parameter display
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjust/console/clsChangeLog.h"
#include "adjust/console/clsConsole.h"
#include "adjust/console/clsConsoleEvents.h"
#include "adjust/console/clsIndEep_RigQ58LM.h"
#include "adjust/console/frmChangeLog.h"
#include "adjust/link/clsCmcTick.h"
#include "adjust/link/clsIndOpBase.h"

class QShortcut;

class clsIndOp_RigQ58LM : public clsIndOpBase, public clsConsoleEvents {
  public:
    // Console items.
    enum Item : int {
        kItemCh = 0,
        kItemPowHi,
        kItemPowLow,
        kItemBal,
        kItemModN,
        kItemModRatio,
        kItemTone,
        kItemSql,
        kItemRef,
        kItemBpfAll,
        kItemBpfT1,
        kItemBpfT2,
        kItemRxLva,
        kItemTxLva,
        kItemLvRx,
        kItemLvTx,
        kItemRssi,
        kItemCal,
        kItemCount
    };
    // Enter procedures; the steps of each run one per pass of work state 27.
    enum class Proc {
        None,
        RssiL2,
        RssiL0,
        CalWide,
        CalNarrow,
        SweepSet,
        SweepRead,
        LevelSetLow,
        LevelReadLow,
        LevelSetHigh,
        LevelReadHigh,
        LevelSetMid,
        LevelReadMid
    };

    static constexpr int kMaxChannels = 40;
    static constexpr const char* kFailedMark = " (Auto Adjust Failed)";

    clsIndOp_RigQ58LM(frmMain& form, frmCom& com, clsCmcCld3Sequence& seq, clsCmcRadio& radio);
    ~clsIndOp_RigQ58LM() override;

    // clsIndOpBase
    void task() override;
    // Not connected, or showing the parameters and waiting for the user.
    bool Idle() override;
    void RigOpFunc_ResetAll() override;
    void RigOpFunc_ClickCmd00(int16_t index) override;
    void ConsoleUpDown(int index, int16_t step) override;
    void ConsoleEnterPushed(int index) override;

    // clsConsoleEvents
    std::string ConsEv_Disp(clsConsole& console, int index, int16_t evNo, int16_t val) override;
    void ConsEv_SendE8(clsConsole& console, int index, int16_t evNo, int16_t val) override;
    void ConsEv_Enter(clsConsole& console, int index, int16_t evNo, int16_t val) override;
    void setWaitE8Required(uint32_t ms) override { m_waitE8Required = ms; }

    // The change log: every adjustment value sent that differs from the one the transceiver
    // held, kept per transceiver (clsChangeLog). Items whose value now differs from the value
    // read at connect can be sent back, one command at a time through the work cycle.
    clsChangeLog& changeLog() { return m_log; }
    int RigOpFunc_ChangedItems() const;
    // Sets every changed item back to its value read at connect (they go out with the next
    // passes); the number of items, 0 when not editing or while a procedure runs.
    int RigOpFunc_RevertToRead();
    // Opens (or raises) the change-log window.
    void RigOpFunc_ShowChangeLog() override;
    frmChangeLog* changeLogWindow() const { return m_logWindow; }
    // Whether an item's value goes to the transceiver and is logged.
    static bool Logged(int index);

    bool RigQ58LMProp_EditEnabled() const { return m_state >= 10 && m_state <= 28; }
    bool RigQ58LMProp_DispPara() const { return m_state == 29; }
    bool RigQ58LMProp_Shielding() const {
        return !RigQ58LMProp_EditEnabled() && !RigQ58LMProp_DispPara();
    }

    int16_t workState() const { return m_state; }
    Proc procedure() const { return m_proc; }
    clsConsole& console() { return m_console; }
    const clsIndEep_RigQ58LM& eep() const { return m_eep; }
    // Channel numbers of the channels present in memory, in the order item 0 steps them.
    const std::vector<int>& channelList() const { return m_channels; }

    // ratio(a, b) = a * 64 / b rounded (0 for a or b below 1), at most 255; mulratio(a, b) =
    // a * b / 64 rounded, at most 255.
    static int ratio(int a, int b);
    static int mulratio(int a, int b);

  private:
    void createItems();
    void itemReset();
    bool runState();
    bool advance();
    void goTo(int16_t state);
    void afterRead();
    void buildChannelList();
    bool readOutStep(bool ad, int line);
    void showReadOut(bool ad, int line, uint8_t v);
    std::optional<uint8_t> answerValue() const;
    void askReading(uint8_t channel);
    bool sendChangedItems();
    void applyLinkRule(int index);
    void sendOwn(uint8_t code, int value);
    void refreshWindow();
    void writeParameters();
    std::string channelText(int16_t val) const;

    // Enter procedures.
    void startProcedure(int index, int16_t evNo);
    void confirmProcedure();
    bool enterStep();
    bool rssiStep();
    bool sweepStep();
    bool levelStep();
    void startSweepItem();
    void endSweepItem();
    void levelDecide();
    void endProcedure();
    void sendItem(int index, int value, bool pause);
    int sweepOffset() const;
    bool procRead(int adLine, uint8_t& value);
    void redrawProcLines();

    clsConsole m_console;
    clsIndEep_RigQ58LM m_eep;
    QObject m_context;  // receiver of the shortcut connections; goes with this object
    std::array<QPointer<QShortcut>, 3> m_dispKeys{};

    int16_t m_state = 0;
    bool m_first = true;
    clsCmcTick m_wait;
    uint32_t m_waitE8Required = 0;
    std::array<int, 5> m_ad{};
    std::array<int, 9> m_da{};
    bool m_reloadRequest = false;
    bool m_reload = false;
    bool m_dispParaRequest = false;
    bool m_consoleShown = false;

    std::vector<uint8_t> m_names;  // radio names M and S as the answers carry them
    bool m_mid = false;
    int m_rm = 0;
    bool m_p = false, m_q = false, m_r = false;
    std::vector<int> m_channels;
    int64_t m_listBase = 1362;
    int64_t m_chBlock = 1362;
    int m_curChannel = -1;

    Proc m_proc = Proc::None;
    bool m_procAsked = false;
    std::vector<int> m_sweepItems;
    size_t m_sweepAt = 0;
    bool m_sweepAll = false;
    int m_sweepValue = 0, m_sweepBest = -1, m_sweepFirst = 0, m_sweepLast = 0;
    int m_levelItem = -1;
    int m_levelPrev = 0;
    int m_a = 0, m_b = 0, m_ra = 0, m_rb = 0, m_m = 0;
    std::array<bool, kItemCount> m_failed{};

    void noteSent(int index);
    // Logs a value sent that differs from the one the transceiver held.
    void logValue(const std::string& item, int oldValue, int newValue);
    clsChangeLog m_log;
    std::array<int, kItemCount> m_readValue{};   // at connect
    std::array<int, kItemCount> m_radioValue{};  // what the transceiver holds now
    bool m_logErrorShown = false;
    QPointer<frmChangeLog> m_logWindow;
};
