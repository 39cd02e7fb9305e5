/*
 * Drives the adjustment console for one radio model as a state machine that repeated task() calls
 * advance. It reads the radio memory, fills the console items from the image, then loops: sending
 * changed items, refreshing A/D and D/A read-outs and stepping Enter procedures (RSSI and CAL
 * storage, band-pass sweeps, level searches). A state that starts a link exchange returns false on
 * its first visit and collects the answer on the next; m_first tells the two visits apart. Console
 * callbacks format lines, select channels and start or confirm procedures. Each sent value is
 * compared with the last one sent, and each change goes to a change log.
 */
#include "adjust/console/clsIndOp_RigQ58LM.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "adjust/console/NumFormat.h"
#include "adjust/console/RigQ58LMReadOut.h"
#include "adjust/console/frmChangeLog.h"
#include "adjust/link/Common.h"
#include "adjust/link/clsCmcCld3Sequence.h"
#include "adjust/link/clsCmcRadio.h"
#include "adjust/link/frmCom.h"
#include "adjust/link/frmMain.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

namespace {

// Adjust command codes of the model.
constexpr uint8_t kCmdChannel = 0x00;
// Sent with kModeAdjust at state 8 and with the two CAL modes from confirmProcedure.
constexpr uint8_t kCmdMode = 0x02;
// Asks for one read-out line; askReading appends the line's channel as hex text.
constexpr uint8_t kCmdRead = 0x03;
constexpr uint8_t kCmdModWide = 0x0C;
constexpr uint8_t kCmdModMiddle = 0x0E;
constexpr uint8_t kCmdBalNarrow = 0x11;
constexpr uint8_t kCmdRssiL0 = 0x15;
constexpr uint8_t kCmdRssiL2 = 0x16;
constexpr uint8_t kModeAdjust = 0x01;
constexpr uint8_t kModeCalWide = 0x40;
constexpr uint8_t kModeCalNarrow = 0x80;

// Memory addresses the operations read or write besides the items' own.
constexpr int64_t kAdrModWide = 0x42;
// The narrow modulation setting is the divisor of both stored ratios, MOD Ratio and m_rm.
constexpr int64_t kAdrModNarrow = 0x49;
constexpr int64_t kAdrBalNarrow = 0x4A;
constexpr int64_t kAdrModMiddle = 0x50;
// Correction factor per 100 kHz step, scaled by 1/256 in sweepOffset.
constexpr int64_t kAdrBpfCorrection = 0x36;
constexpr int64_t kAdrRssiL0 = 0x83;
constexpr int64_t kAdrRssiL2 = 0x84;
constexpr int64_t kAdrLvRx = 0x88;
constexpr int64_t kAdrLvTx = 0x89;
// The two-byte pointers at kAdrListPtr and kAdrChPtr locate the channel list and the channel
// records; see buildChannelList.
constexpr int64_t kAdrListPtr = 0x3FA;
constexpr int64_t kAdrChCount = 0x41D;
constexpr int64_t kAdrChPtr = 0x41E;
// A list entry counts only when its first byte holds this tag; entries are kListEntry bytes apart.
constexpr uint8_t kChannelTag = 26;
constexpr int64_t kListEntry = 24;

// Pauses after sending the LVA items and the BPF items; itemReset sets them.
constexpr uint32_t kLevelPauseMs = 500;
constexpr uint32_t kBpfPauseMs = 200;
// The clone read scales its progress to kProgressWidth + 1 steps, and states 3 to 9 scale theirs
// to kProgressWidth.
constexpr int kProgressWidth = 32;

// Events of the console items.
enum DispEvent : int16_t {
    kDispChannel = 0,
    kDispBpfAll = 2,
    kDispBpf = 3,
    kDispRssi = 4,
    kDispCal = 5,
    kDispLevel = 6,
    kDispLv = 7
};
// startProcedure dispatches on these; a kItems row with -1 has no Enter action, and state 26 skips
// it.
enum EnterEvent : int16_t {
    kEnterRssi = 1,
    kEnterCal = 2,
    kEnterT1 = 3,
    kEnterT2 = 4,
    kEnterAll = 7,
    kEnterRxLva = 8,
    kEnterTxLva = 9
};

// One console item: title, own memory address (-1 when computed or not stored), E8 command (-1 for
// none), bar, and Disp and Enter events (-1 for the default).
struct ItemDef {
    const char* title;
    int32_t eeAdr;
    int16_t command;
    bool bar;
    int16_t dispEvent;
    int16_t enterEvent;
};

// createItems turns row i into console item i, so this order is the item index used everywhere
// else.
constexpr ItemDef kItems[clsIndOp_RigQ58LM::kItemCount] = {
    {"    CH No.", -1, 0x00, false, kDispChannel, -1},
    {" Power(Hi)", 0x82, 0x09, true, -1, -1},
    {"Power(Low)", 0x80, 0x0B, true, -1, -1},
    {"       BAL", 0x43, 0x10, true, -1, -1},
    {"     MOD N", 0x49, 0x0D, true, -1, -1},
    {" MOD Ratio", -1, -1, true, -1, -1},
    {" CTCS/DTCS", 0x33, 0x0F, true, -1, -1},
    {"       SQL", 0x112, 0x08, true, -1, -1},
    {"       REF", 0x87, 0x05, true, -1, -1},
    {"   BPF ALL", -1, -1, false, kDispBpfAll, kEnterAll},
    {"    BPF T1", 0x34, 0x13, true, kDispBpf, kEnterT1},
    {"    BPF T2", 0x35, 0x14, true, kDispBpf, kEnterT2},
    {"    RX LVA", 0x3C, 0x06, true, kDispLevel, kEnterRxLva},
    {"    TX LVA", 0x3D, 0x07, true, kDispLevel, kEnterTxLva},
    {"LV(RX LVA)", -1, -1, true, kDispLv, -1},
    {"LV(TX LVA)", -1, -1, true, kDispLv, -1},
    {"      RSSI", -1, -1, false, kDispRssi, kEnterRssi},
    {"       CAL", -1, -1, false, kDispCal, kEnterCal},
};

// Converts Hz to MHz before formatting: 146520000 becomes 146.52.
std::string mhz(uint32_t hz) {
    return NumFormat::Format(hz / 1e6, "###0.#####0");
}

}  // namespace

// The shortcuts belong to the form but connect through m_context, so their slots end with that
// object; they stay disabled until refreshWindow enables them for the parameter view.
clsIndOp_RigQ58LM::clsIndOp_RigQ58LM(frmMain& form, frmCom& com, clsCmcCld3Sequence& seq,
                                     clsCmcRadio& radio)
    : clsIndOpBase(form, com, seq, radio), m_eep(radio.eepImage()) {
    // While the parameters are shown, Enter and Esc press "Disp para".
    const QKeySequence keys[] = {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                                 QKeySequence(Qt::Key_Escape)};
    for (size_t i = 0; i < m_dispKeys.size(); ++i) {
        m_dispKeys[i] = new QShortcut(keys[i], &m_form);
        m_dispKeys[i]->setEnabled(false);
        QObject::connect(m_dispKeys[i], &QShortcut::activated, &m_context,
                         [this] { m_form.cmd00[2]->click(); });
    }
    // -1 marks every read-out line as not yet shown, so the first answer is always drawn and
    // confirmProcedure sees no SD reading yet.
    m_ad.fill(-1);
    m_da.fill(-1);
}

clsIndOp_RigQ58LM::~clsIndOp_RigQ58LM() {
    // The log callback captures this and reaches the window, so it is dropped first.
    m_log.setOnChange({});
    delete m_logWindow.data();
}

// Expresses a as a multiple of b in 1/64 units, rounded and capped at 255: a=100 and b=50 give
// 128. An input below 1 gives 0 instead of dividing.
int clsIndOp_RigQ58LM::ratio(int a, int b) {
    if (a < 1 || b < 1) return 0;
    return std::min(255, static_cast<int>(a * 64.0 / b + 0.5));
}

// Inverse of ratio: scales a by b/64 with rounding, so 50 with ratio 128 gives 100; capped at 255.
int clsIndOp_RigQ58LM::mulratio(int a, int b) {
    return std::min(255, static_cast<int>(a * b / 64.0 + 0.5));
}

// --- reset and items ------------------------------------------------------------------------

void clsIndOp_RigQ58LM::RigOpFunc_ResetAll() {
    clsIndOpBase::RigOpFunc_ResetAll();
    m_state = 0;
    m_first = true;
    m_waitE8Required = 0;
    m_wait.setCounter(0);
    m_ad.fill(-1);
    m_da.fill(-1);
    m_reloadRequest = m_reload = m_dispParaRequest = false;
    // The link-rule toggles start cleared, so no half-finished BAL or MOD chain carries over a
    // reset.
    m_p = m_q = m_r = false;
    m_channels.clear();
    // buildChannelList replaces these after the memory read.
    m_listBase = m_chBlock = 1362;
    m_curChannel = -1;
    m_failed.fill(false);
    // The console is rebound to the form's list box and to this object's events before the items
    // are rebuilt.
    m_console.setmyListBox(m_form.lboConsole);
    m_console.setmyEventClass(this);
    m_console.setmyCld3Seq(&m_seq);
    m_console.setmyEeprom(&m_radio.eepImage());
    m_console.Clear();
    createItems();
    itemReset();
}

void clsIndOp_RigQ58LM::createItems() {
    for (int i = 0; i < kItemCount; ++i) {
        const ItemDef& d = kItems[i];
        m_console.AddItem();
        m_console.setTitle(i, d.title);
        m_console.setEeAdr(i, d.eeAdr);
        m_console.setE8Command(i, d.command);
        m_console.setBarExist(i, d.bar);
        m_console.setEvent_Disp(i, d.dispEvent);
        m_console.setEvent_Enter(i, d.enterEvent);
    }
    // Only the channel item forwards sends to ConsEv_SendE8. Its maximum stays 0 until a channel
    // list exists.
    m_console.setEvent_SendE8(kItemCh, kDispChannel);
    m_console.setMax(kItemCh, 0);
    m_console.setLoopVal(kItemCh, true);
    m_console.setflgChanged(kItemCh, false);
}

void clsIndOp_RigQ58LM::itemReset() {
    // The pauses give the radio time after these sends before the next reading; sendItem can drop
    // them.
    m_console.setWaitAfterE8(kItemBpfT1, kBpfPauseMs);
    m_console.setWaitAfterE8(kItemBpfT2, kBpfPauseMs);
    m_console.setWaitAfterE8(kItemRxLva, kLevelPauseMs);
    m_console.setWaitAfterE8(kItemTxLva, kLevelPauseMs);
    m_proc = Proc::None;
    m_procAsked = false;
    m_sweepItems.clear();
    m_levelItem = -1;
    // Clearing the Enter flags keeps an earlier Enter press from starting a procedure after the
    // reset.
    for (int i = 0; i < m_console.ListCount(); ++i) {
        m_console.setflgEnterOn(i, false);
        m_console.Disp(i);
    }
}

void clsIndOp_RigQ58LM::RigOpFunc_ClickCmd00(int16_t index) {
    // Any button first cancels a running procedure and pending Enter presses.
    itemReset();
    switch (index) {
        case 0:
            // Button 0 restarts from a fresh memory read, through states 1 and 2.
            RigOpFunc_ResetAll();
            goTo(1);
            break;
        case 1:
            // A reload makes the next lap refresh every read-out line, states 11 to 24.
            if (RigQ58LMProp_EditEnabled()) m_reloadRequest = true;
            break;
        // Button 2 toggles. While editing it asks for the parameter view; while the view is shown
        // it clears the request, so state 29 returns to the loop.
        case 2:
            if (RigQ58LMProp_EditEnabled())
                m_dispParaRequest = true;
            else if (RigQ58LMProp_DispPara())
                m_dispParaRequest = false;
            break;
        default:
            break;
    }
}

void clsIndOp_RigQ58LM::ConsoleUpDown(int index, int16_t step) {
    if (!RigQ58LMProp_EditEnabled() || index < 0 || index >= m_console.ListCount()) return;
    m_console.UpDown(index, step);
}

void clsIndOp_RigQ58LM::ConsoleEnterPushed(int index) {
    if (!RigQ58LMProp_EditEnabled() || index < 0 || index >= m_console.ListCount()) return;
    m_console.EnterPushed(index);
}

// --- the work cycle -------------------------------------------------------------------------

void clsIndOp_RigQ58LM::task() {
    // While a link operation runs, only the progress text changes. During the clone read it shows
    // the part of memory read so far, and the end address of at least 1 avoids dividing by zero.
    if (m_seq.OpRunning()) {
        if (m_state == 2) {
            const double end = std::max<uint32_t>(m_com.cld3D.EndAddress(), 1);
            const int n = static_cast<int>(m_com.cld3D.lastEeAdr() / end * (kProgressWidth + 1));
            m_form.lblProgress->setText(QString::fromStdString(progressText(n)));
        }
        return;
    }
    if (m_state >= 3 && m_state <= 9) {
        // States 3 to 9 draw 32 * (state - 2) / 7 marks: state 5 gives 13.
        const int n = static_cast<int>((m_state - 2) / 7.0 * kProgressWidth);
        m_form.lblProgress->setText(QString::fromStdString(progressText(n)));
    }
    // A wait asked for by a send starts only here, after the operation finished, so the pause
    // counts from the end of the exchange.
    if (m_waitE8Required > 0) {
        m_wait.setCounter(m_waitE8Required);
        m_waitE8Required = 0;
    }
    if (m_wait.counter() > 0) return;
    // States run back to back until one waits for an answer, an operation starts, or state 28
    // closes a lap, so each call runs at most one lap.
    for (;;) {
        const int16_t before = m_state;
        if (!runState()) {
            // A state that returned false runs again on the next call with m_first false, which is
            // how it collects its answer.
            m_first = false;
            break;
        }
        m_first = true;
        if (m_seq.OpRunning() || before == 28) break;
    }
    refreshWindow();
}

bool clsIndOp_RigQ58LM::Idle() {
    if (m_waitE8Required > 0 || m_wait.counter() > 0 || m_proc != Proc::None) return false;
    // Idle means nothing is pending: either the machine was never started, or it is parked in the
    // parameter view after writing it.
    return m_state == 0 || (m_state == 29 && !m_first && m_dispParaRequest);
}

bool clsIndOp_RigQ58LM::advance() {
    // After 29 the state wraps to 0, and every state reached this way starts with m_first set.
    goTo(static_cast<int16_t>((m_state + 1) % 30));
    return true;
}

void clsIndOp_RigQ58LM::goTo(int16_t state) {
    m_state = state;
    m_first = true;
}

bool clsIndOp_RigQ58LM::runState() {
    // Returns true to run the next state at once and false to wait for the next task call.
    switch (m_state) {
        case 0:
            return false;
        case 1:
            return advance();
        case 2:
            if (m_first) {
                // The first visit starts the clone read; the next visit, once the read has
                // finished, loads the image.
                m_seq.easyCloneRead();
                return false;
            }
            afterRead();
            return advance();
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return readOutStep(true, m_state - 2) && advance();
        case 8:
            // Puts the radio into adjust mode once, before the first values are sent.
            sendOwn(kCmdMode, kModeAdjust);
            return advance();
        case 9:
            // afterRead flagged every item, so this sends the whole set and stays here until all
            // of it has gone out.
            return sendChangedItems() && advance();
        case 10:
            // The reload request is latched once per lap, so a click during a lap waits for the
            // next one.
            m_reload = m_reloadRequest;
            m_reloadRequest = false;
            return advance();
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // Without a reload these lines are skipped and the state advances at once.
            return (!m_reload || readOutStep(true, m_state - 10)) && advance();
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
            return (!m_reload || readOutStep(false, m_state - 15)) && advance();
        case 25:
            // Sends values the user changed during the lap. Items left over because an operation
            // started go out in a later lap.
            sendChangedItems();
            return advance();
        case 26:
            // Only the first flagged item with an Enter action runs. Flags before it are cleared,
            // and later flags wait for the next lap.
            for (int i = 0; i < m_console.ListCount(); ++i) {
                if (!m_console.flgEnterOn(i)) continue;
                m_console.setflgEnterOn(i, false);
                if (m_console.Event_Enter(i) >= 0) {
                    m_console.EnterExec(i);
                    break;
                }
            }
            return advance();
        case 27:
            // The state stays here while a procedure step waits for a reading.
            return enterStep() && advance();
        case 28:
            if (m_dispParaRequest) {
                itemReset();
                goTo(29);
            } else {
                goTo(10);
            }
            return true;
        case 29:
            if (m_first) {
                // The first visit fills the view; later visits wait until button 2 clears the
                // request.
                writeParameters();
                return false;
            }
            if (m_dispParaRequest) return false;
            goTo(28);
            m_form.cmd00[2]->setFocus();
            return true;
        default:
            // An unknown state stops the machine.
            goTo(0);
            return false;
    }
}

void clsIndOp_RigQ58LM::afterRead() {
    const clsCmcEeprom& image = m_radio.eepImage();
    // The radio names are kept as bytes for parsing read-out answers.
    m_names = Common::HexTextToBytes(m_radio.radioNameM() + m_radio.radionameS());
    m_mid = m_eep.RigQ58LMEep_GetMid();
    for (int i = 0; i < m_console.ListCount(); ++i) m_console.ReadFromEe(i);
    // MOD Ratio has no memory cell of its own. It is the wide setting (or the middle one when
    // m_mid is set) over the narrow one, in 1/64 units.
    m_console.setValue(kItemModRatio, static_cast<int16_t>(
                                          ratio(image.ReadByte(m_mid ? kAdrModMiddle : kAdrModWide),
                                                image.ReadByte(kAdrModNarrow))));
    m_console.setValue(kItemLvRx, image.ReadByte(kAdrLvRx));
    m_console.setValue(kItemLvTx, image.ReadByte(kAdrLvTx));
    // m_rm keeps the middle-to-narrow ratio, so applyLinkRule can rescale the middle setting when
    // MOD N changes.
    m_rm = ratio(image.ReadByte(kAdrModMiddle), image.ReadByte(kAdrModNarrow));
    // Every item is flagged so that state 9 sends the whole set to the radio.
    for (int i = 0; i < m_console.ListCount(); ++i) m_console.setflgChanged(i, true);
    buildChannelList();
    // Each read starts a new log session keyed by the radio's ESN. The read and sent values start
    // equal, so no change is counted.
    m_log.Begin(clsChangeLog::EsnOf(m_seq.ansInfo()));
    m_logErrorShown = false;
    for (int i = 0; i < kItemCount && i < m_console.ListCount(); ++i)
        m_readValue[size_t(i)] = m_radioValue[size_t(i)] = m_console.Value(i);
}

// --- change log -------------------------------------------------------------------------------

bool clsIndOp_RigQ58LM::Logged(int index) {
    // Twelve adjustable items are logged. Channel, BPF ALL, LV, RSSI and CAL are not;
    // confirmProcedure logs the RSSI values itself.
    switch (index) {
        case kItemPowHi:
        case kItemPowLow:
        case kItemBal:
        case kItemModN:
        case kItemModRatio:
        case kItemTone:
        case kItemSql:
        case kItemRef:
        case kItemBpfT1:
        case kItemBpfT2:
        case kItemRxLva:
        case kItemTxLva:
            return true;
        default:
            return false;
    }
}

void clsIndOp_RigQ58LM::noteSent(int index) {
    // Logs a value only when it differs from the last one sent, not from the read value. The title
    // loses its padding, so "     MOD N" is logged as "MOD N".
    if (!Logged(index) || index >= m_console.ListCount()) return;
    const int value = m_console.Value(index);
    int& held = m_radioValue[size_t(index)];
    if (value == held) return;
    std::string item = m_console.Title(index);
    item.erase(0, item.find_first_not_of(' '));
    const int old = held;
    // The log's change callback refreshes the window, which counts through m_radioValue, so the
    // new value must be stored before logging.
    held = value;  // before the window refreshes
    logValue(item, old, value);
}

void clsIndOp_RigQ58LM::logValue(const std::string& item, int oldValue, int newValue) {
    if (oldValue == newValue) return;
    // A failed write warns only once per memory read; afterRead resets m_logErrorShown.
    if (!m_log.Record(item, oldValue, newValue) && !m_logErrorShown) {
        m_logErrorShown = true;
        // Shown from the message loop, outside the work cycle.
        const std::string text = "The change log cannot be written.\n" + m_log.Error();
        QTimer::singleShot(0, &m_context, [text] {
            platform::showMessage(Common::kAppTitle, text, platform::MsgIcon::Warning);
        });
    }
}

int clsIndOp_RigQ58LM::RigOpFunc_ChangedItems() const {
    // Nothing is counted until the machine reaches the edit loop at state 10.
    if (m_state < 10) return 0;
    int n = 0;
    for (int i = 0; i < kItemCount; ++i)
        n += Logged(i) && m_radioValue[size_t(i)] != m_readValue[size_t(i)];
    return n;
}

int clsIndOp_RigQ58LM::RigOpFunc_RevertToRead() {
    // Reverting is refused while a procedure runs, so it cannot fight a sweep or a level search.
    if (!RigQ58LMProp_EditEnabled() || m_proc != Proc::None) return 0;
    int n = 0;
    for (int i = 0; i < kItemCount && i < m_console.ListCount(); ++i) {
        if (!Logged(i) || m_radioValue[size_t(i)] == m_readValue[size_t(i)]) continue;
        // The work cycle sends it with the item's own command and link rules, one per pass.
        m_console.setValue(i, static_cast<int16_t>(m_readValue[size_t(i)]));
        ++n;
    }
    return n;
}

void clsIndOp_RigQ58LM::RigOpFunc_ShowChangeLog() {
    // Made on first use; the window deletes itself when closed, and the check on m_logWindow
    // decides whether a new one is built. Its callbacks count and revert changes through this
    // object.
    if (!m_logWindow) {
        m_logWindow = new frmChangeLog(
            &m_form, m_log, [this] { return RigOpFunc_ChangedItems(); },
            [this] { return RigOpFunc_RevertToRead(); });
        m_logWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_log.setOnChange([this] {
            if (m_logWindow) m_logWindow->refresh();
        });
    }
    m_logWindow->refresh();
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void clsIndOp_RigQ58LM::buildChannelList() {
    const clsCmcEeprom& image = m_radio.eepImage();
    // Both pointers are big-endian with a fixed offset: bytes 0x01 0x20 at kAdrListPtr give 288 +
    // 513 = 801.
    m_listBase = image.ReadByte(kAdrListPtr) * 256 + image.ReadByte(kAdrListPtr + 1) + 513;
    m_chBlock = image.ReadByte(kAdrChPtr) * 256 + image.ReadByte(kAdrChPtr + 1) + 512;
    const int count = std::min<int>(image.ReadByte(kAdrChCount), kMaxChannels);
    m_channels.clear();
    for (int k = 0; k < count; ++k) {
        // Slots without the tag or not marked to appear are left out, so console value v picks
        // m_channels[v], not channel v.
        if (image.ReadByte(m_listBase + kListEntry * k) != kChannelTag) continue;
        if (m_eep.RigQ58LMEep_GetChAppear(m_chBlock + 4, k)) m_channels.push_back(k);
    }
    // With no channel the maximum stays 0, and channelText shows the no-channel text.
    m_console.setMax(kItemCh, static_cast<int16_t>(std::max<size_t>(m_channels.size(), 1) - 1));
    m_console.setValue(kItemCh, m_console.Min(kItemCh));
}

// --- read-outs ------------------------------------------------------------------------------

void clsIndOp_RigQ58LM::askReading(uint8_t channel) {
    // Waits for an answer, which answerValue fetches later.
    m_seq.easySendE8ReqAnswer(Common::ByteToHex2(kCmdRead) + Common::ByteToAsciiHexText(channel));
}

std::optional<uint8_t> clsIndOp_RigQ58LM::answerValue() const {
    // Empty when no usable answer came back.
    return RigQ58LMReadOut::AnswerValue(m_com.cld3D.varLastE8Answer(), m_names);
}

// Uses two visits. The first asks for the line's channel and waits; the second shows the answer. A
// missing answer still lets the state advance.
bool clsIndOp_RigQ58LM::readOutStep(bool ad, int line) {
    const size_t at = static_cast<size_t>(line - 1);
    if (m_first) {
        askReading(ad ? RigQ58LMReadOut::kAdChannel[at] : RigQ58LMReadOut::kDaChannel[at]);
        return false;
    }
    if (const auto v = answerValue()) showReadOut(ad, line, *v);
    return true;
}

void clsIndOp_RigQ58LM::showReadOut(bool ad, int line, uint8_t v) {
    // m_ad and m_da hold the last value shown per 1-based line, so a line is redrawn only on
    // change.
    int& last = ad ? m_ad[static_cast<size_t>(line - 1)] : m_da[static_cast<size_t>(line - 1)];
    if (last == v) return;
    last = v;
    QListWidget* list = m_form.lbo01[ad ? 0 : 1];
    const std::string text =
        ad ? RigQ58LMReadOut::AdLine(line, v) : RigQ58LMReadOut::DaLine(line, v);
    // The list row equals the line number, and a row that does not exist is ignored.
    if (QListWidgetItem* it = list->item(line)) it->setText(platform::fromAnsi(text));
}

// --- sending --------------------------------------------------------------------------------

void clsIndOp_RigQ58LM::sendOwn(uint8_t code, int value) {
    // Sends without waiting for an answer; only the low byte of value goes out, so 256 is sent as
    // 0.
    m_seq.easySendE8NoAnswer(Common::ByteToHex2(code) +
                             Common::ByteToAsciiHexText(static_cast<uint8_t>(value & 0xFF)));
}

bool clsIndOp_RigQ58LM::sendChangedItems() {
    for (int i = 0; i < m_console.ListCount(); ++i) {
        if (!m_console.flgChanged(i)) continue;
        // The flag is cleared before the send so a link rule can set it again for a follow-up
        // send.
        m_console.setflgChanged(i, false);
        m_console.SendE8(i);
        noteSent(i);
        applyLinkRule(i);
        // Stops after a send that starts an operation. The state runs again later and resumes with
        // the items still flagged.
        if (m_seq.OpRunning()) return false;
    }
    return true;
}

void clsIndOp_RigQ58LM::applyLinkRule(int index) {
    clsCmcEeprom& image = m_radio.eepImage();
    // MOD N is read before the rules run, so the middle and wide settings follow the value just
    // sent.
    const int modN = m_console.Value(kItemModN);
    switch (index) {
        case kItemBal:
            // Balance goes to the wide and the narrow setting, and the wide one once more.
            if (m_r) {
                m_r = false;
            } else {
                const int v = m_console.Value(kItemBal);
                sendOwn(kCmdBalNarrow, v);
                image.WriteByte(kAdrBalNarrow, static_cast<uint8_t>(v));
                m_r = true;
            }
            m_console.setflgChanged(kItemBal, m_r);
            break;
        case kItemModN:
            // A MOD N change starts a four-send chain kept by m_p and m_q: MOD N, the middle
            // setting from m_rm, MOD N again, then the ratio setting. When both are false the
            // chain is idle.
            m_console.setflgChanged(kItemModRatio, true);
            if (m_p) {
                m_p = m_q;
            } else {
                m_p = m_q = true;
            }
            break;
        case kItemModRatio: {
            if (m_p) {
                // The middle setting keeps its stored ratio to the narrow one.
                m_console.setflgChanged(kItemModN, true);
                const int v = mulratio(modN, m_rm);
                sendOwn(kCmdModMiddle, v);
                image.WriteByte(kAdrModMiddle, static_cast<uint8_t>(v));
                m_q = false;
            } else {
                // Covers a MOD Ratio change on its own and the last step of the chain: MOD N 50
                // with ratio 128 sends 100.
                const int v = mulratio(modN, m_console.Value(kItemModRatio));
                sendOwn(m_mid ? kCmdModMiddle : kCmdModWide, v);
                image.WriteByte(m_mid ? kAdrModMiddle : kAdrModWide, static_cast<uint8_t>(v));
            }
            break;
        }
        default:
            break;
    }
}

// --- console events -------------------------------------------------------------------------

std::string clsIndOp_RigQ58LM::channelText(int16_t val) const {
    // val indexes m_channels, so an empty list shows the no-channel text.
    if (val < 0 || static_cast<size_t>(val) >= m_channels.size()) return ": -- (no channel)";
    const int ch = m_channels[static_cast<size_t>(val)];
    std::string name = m_eep.RigQ58LMEep_GetChName(ch);
    // For slots 0 to 8 (numbered 1 to 9) a "0" is put in front of the name.
    if (ch + 1 < 10) name = "0" + name;
    // Records are kRecordSize bytes apart from the block start, with RX data 4 bytes in and TX
    // data 8 bytes in.
    const int64_t rxAt = m_chBlock + 4 + clsIndEep_RigQ58LM::kRecordSize * ch;
    const int64_t txAt = m_chBlock + 8 + clsIndEep_RigQ58LM::kRecordSize * ch;
    const uint32_t rx = m_eep.RigQ58LMEep_GetChFreqRxReal(m_chBlock + 4, ch);
    const uint32_t tx = m_eep.RigQ58LMEep_GetChFreqTxReal(m_chBlock + 8, ch);
    const std::string rxText = m_eep.Check_Inh(rxAt) ? "Inhibit   " : mhz(rx);
    std::string txText = m_eep.Check_Inh(txAt) ? "Inhibit   " : mhz(tx);
    // A TX frequency equal to RX shows as an arrow, even over an inhibit text.
    if (tx == rx) txText = "  <-      ";
    return ": " + name + " RX = " + rxText + ", TX = " + txText +
           "  RF Power: " + (m_eep.RigQ58LMEep_GetChRFPower(m_chBlock, ch) == 2 ? "Low1" : "High") +
           "  Mode:" + (m_eep.RigQ58LMEep_GetChMode(m_chBlock, ch) ? " Narrow" : " Wide");
}

std::string clsIndOp_RigQ58LM::ConsEv_Disp(clsConsole& console, int index, int16_t evNo,
                                           int16_t val) {
    const std::string& title = console.Title(index);
    // A sweep text shows only on items in m_sweepItems, so during a T1 sweep T2 keeps its prompt.
    const bool sweeping = (m_proc == Proc::SweepSet || m_proc == Proc::SweepRead);
    switch (evNo) {
        case kDispChannel:
            return title + channelText(val);
        case kDispBpfAll:
            // BPF ALL shows Sweeping only for the combined sweep.
            return console.DefaultString(index) +
                   (sweeping && m_sweepAll ? ": Sweeping" : ": [Enter] to Sweep");
        case kDispBpf: {
            const bool mine = sweeping && std::find(m_sweepItems.begin(), m_sweepItems.end(),
                                                    index) != m_sweepItems.end();
            return console.DefaultString(index) + (mine ? " Sweeping" : " [Enter] to Sweep");
        }
        case kDispRssi:
            if (m_proc == Proc::RssiL2) return title + ": L2 Level (+23dBu) ";
            if (m_proc == Proc::RssiL0) return title + ": L0 Level (-7dBu) ";
            return title + ": [Enter] to Start";
        case kDispCal:
            if (m_proc == Proc::CalWide) return title + ": Wide ";
            if (m_proc == Proc::CalNarrow) return title + ": Narrow ";
            return title + ": [Enter] to Start";
        case kDispLevel:
            if (m_levelItem == index) return console.DefaultString(index) + " Sweeping";
            return console.DefaultString(index) + " [Enter] to Sweep" +
                   (m_failed[static_cast<size_t>(index)] ? kFailedMark : "");
        case kDispLv: {
            // Maps 0 to 255 onto 0 to 5 V, so 51 gives 1 V. Only the last 7 characters are kept,
            // so the values line up.
            const std::string level = ": [" + NumFormat::Format(val * 5 / 255.0, "##0.#0V");
            return title + level.substr(level.size() - std::min<size_t>(7, level.size())) + "]";
        }
        default:
            return console.DefaultString(index);
    }
}

void clsIndOp_RigQ58LM::ConsEv_SendE8(clsConsole&, int, int16_t evNo, int16_t val) {
    if (evNo != kDispChannel) return;
    // No channel in memory: there is nothing to select.
    if (val < 0 || static_cast<size_t>(val) >= m_channels.size()) return;
    m_curChannel = m_channels[static_cast<size_t>(val)];
    // Only channel selection is handled here; the radio numbers channels from 1, so slot 0 is sent
    // as 1.
    sendOwn(kCmdChannel, m_curChannel + 1);
}

void clsIndOp_RigQ58LM::ConsEv_Enter(clsConsole&, int index, int16_t evNo, int16_t) {
    // Enter during a procedure advances it; otherwise Enter starts the item's own procedure.
    if (m_proc != Proc::None) {
        confirmProcedure();
    } else {
        startProcedure(index, evNo);
    }
    redrawProcLines();
}

void clsIndOp_RigQ58LM::redrawProcLines() {
    // BPF ALL and every line after it carry procedure texts.
    for (int i = kItemBpfAll; i < m_console.ListCount(); ++i) m_console.Disp(i);
}

// --- Enter procedures -----------------------------------------------------------------------

void clsIndOp_RigQ58LM::startProcedure(int index, int16_t evNo) {
    // Each procedure starts with no reading request outstanding.
    m_procAsked = false;
    switch (evNo) {
        case kEnterRssi:
            m_proc = Proc::RssiL2;
            break;
        case kEnterCal:
            m_proc = Proc::CalWide;
            break;
        case kEnterT1:
        case kEnterT2:
        case kEnterAll:
            m_sweepAll = evNo == kEnterAll;
            m_sweepItems.clear();
            // T1 sweeps only T1, T2 only T2, and ALL sweeps T1 then T2.
            if (evNo != kEnterT2) m_sweepItems.push_back(kItemBpfT1);
            if (evNo != kEnterT1) m_sweepItems.push_back(kItemBpfT2);
            m_sweepAt = 0;
            startSweepItem();
            break;
        case kEnterRxLva:
        case kEnterTxLva:
            m_levelItem = index;
            // The value before the search is kept so a failed search can restore it.
            m_levelPrev = m_console.Value(index);
            m_failed[static_cast<size_t>(index)] = false;
            m_proc = Proc::LevelSetLow;
            break;
        default:
            break;
    }
}

void clsIndOp_RigQ58LM::confirmProcedure() {
    // sd is the newest signal-detector read-out, or -1 when none has been read.
    const int sd = m_ad[RigQ58LMReadOut::kAdLineSd - 1];
    clsCmcEeprom& image = m_radio.eepImage();
    switch (m_proc) {
        case Proc::RssiL2:
            if (sd < 0) return;  // nothing read yet to store
            sendOwn(kCmdRssiL2, sd);
            // The log gets the stored byte before the image is overwritten.
            logValue("RSSI L2", image.ReadByte(kAdrRssiL2), sd);
            image.WriteByte(kAdrRssiL2, static_cast<uint8_t>(sd));
            m_proc = Proc::RssiL0;
            m_procAsked = false;
            break;
        case Proc::RssiL0:
            if (sd < 0) return;
            sendOwn(kCmdRssiL0, sd);
            logValue("RSSI L0", image.ReadByte(kAdrRssiL0), sd);
            image.WriteByte(kAdrRssiL0, static_cast<uint8_t>(sd));
            endProcedure();
            break;
        case Proc::CalWide:
            // CAL takes two Enter presses, wide first and then narrow, before it ends.
            sendOwn(kCmdMode, kModeCalWide);
            m_proc = Proc::CalNarrow;
            break;
        case Proc::CalNarrow:
            sendOwn(kCmdMode, kModeCalNarrow);
            endProcedure();
            break;
        default:
            break;  // sweeps and level adjustments end on their own
    }
}

void clsIndOp_RigQ58LM::endProcedure() {
    m_proc = Proc::None;
    m_procAsked = false;
    m_sweepItems.clear();
    m_levelItem = -1;
    // The beep marks the end of every procedure, including a failed level search.
    QApplication::beep();
    redrawProcLines();
}

// A two-call exchange: the first call asks and returns false with m_procAsked set, and the second
// collects. Callers return !m_procAsked, so state 27 waits after asking but advances when the
// answer was missing.
bool clsIndOp_RigQ58LM::procRead(int adLine, uint8_t& value) {
    if (!m_procAsked) {
        askReading(RigQ58LMReadOut::kAdChannel[static_cast<size_t>(adLine - 1)]);
        m_procAsked = true;
        return false;
    }
    m_procAsked = false;
    const auto v = answerValue();
    if (!v) return false;  // asked again on the next pass
    showReadOut(true, adLine, *v);
    value = *v;
    return true;
}

void clsIndOp_RigQ58LM::sendItem(int index, int value, bool pause) {
    m_console.setValue(index, static_cast<int16_t>(value));
    // Clearing the flag keeps sendChangedItems from sending the same value again.
    m_console.setflgChanged(index, false);
    m_console.SendE8(index);
    noteSent(index);
    // With pause false any wait requested so far is dropped and the next step follows at once;
    // level searches keep it.
    if (!pause) m_waitE8Required = 0;
}

bool clsIndOp_RigQ58LM::enterStep() {
    switch (m_proc) {
        // CAL steps only on Enter, so a lap has nothing to run for it.
        case Proc::None:
        case Proc::CalWide:
        case Proc::CalNarrow:
            return true;
        case Proc::RssiL2:
        case Proc::RssiL0:
            return rssiStep();
        case Proc::SweepSet:
        case Proc::SweepRead:
            return sweepStep();
        default:
            return levelStep();
    }
}

bool clsIndOp_RigQ58LM::rssiStep() {
    // The signal detector is read over and over; Enter stores the reading of the moment.
    uint8_t v = 0;
    procRead(RigQ58LMReadOut::kAdLineSd, v);
    return !m_procAsked;
}

// Start offset for a combined sweep: 100 kHz steps of the channel's RX frequency above the base,
// times the correction byte divided by 256. RX 150.0 MHz, base 136.0 MHz and factor 64 give 140 *
// 64 / 256 = 35. Capped at 255, and 0 below the base or with no channel.
int clsIndOp_RigQ58LM::sweepOffset() const {
    if (m_curChannel < 0) return 0;
    const uint32_t rx = m_eep.RigQ58LMEep_GetChFreqRxReal(m_chBlock + 4, m_curChannel) & 0x7FFFFFFF;
    const int steps =
        static_cast<int>(rx / 100000) - static_cast<int>(m_eep.ReadBaseFreqBlock() / 100000);
    const int offset = std::max(0, steps) * m_radio.eepImage().ReadByte(kAdrBpfCorrection) / 256;
    return std::min(255, offset);
}

void clsIndOp_RigQ58LM::startSweepItem() {
    const int item = m_sweepItems[m_sweepAt];
    // -1 lets any first reading become the best.
    m_sweepBest = -1;
    m_sweepFirst = m_sweepLast = m_console.Min(item);
    // The combined sweep starts at -sweepOffset() and a single sweep at the minimum, both clamped
    // into the item's range.
    const int start = m_sweepAll ? -sweepOffset() : m_console.Min(item);
    m_sweepValue = std::clamp<int>(start, m_console.Min(item), m_console.Max(item));
    m_proc = Proc::SweepSet;
}

bool clsIndOp_RigQ58LM::sweepStep() {
    const int item = m_sweepItems[m_sweepAt];
    if (m_proc == Proc::SweepSet) {
        sendItem(item, m_sweepValue, false);
        m_proc = Proc::SweepRead;
        return true;
    }
    uint8_t r = 0;
    if (!procRead(RigQ58LMReadOut::kAdLineSd, r)) return !m_procAsked;
    // m_sweepFirst is where the highest reading first appeared and m_sweepLast the latest value
    // that reached it. Readings 10, 20, 20, 15 at values 0 to 3 give 1 and 2, and endSweepItem
    // sends the midpoint 1.
    if (r >= m_sweepBest) m_sweepLast = m_sweepValue;
    if (r > m_sweepBest) {
        m_sweepFirst = m_sweepValue;
        m_sweepBest = r;
    }
    // The combined sweep steps by 2 and stops once the value reaches 127 - offset, which is 92 for
    // offset 35. A single sweep steps by 1 up to the maximum.
    const int step = m_sweepAll ? 2 : 1;
    const bool more =
        m_sweepValue < m_console.Max(item) && !(m_sweepAll && m_sweepValue >= 127 - sweepOffset());
    if (more) {
        m_sweepValue = std::min<int>(m_sweepValue + step, m_console.Max(item));
        m_proc = Proc::SweepSet;
        return true;
    }
    endSweepItem();
    return true;
}

void clsIndOp_RigQ58LM::endSweepItem() {
    const int item = m_sweepItems[m_sweepAt];
    // Integer midpoint of the best plateau.
    sendItem(item, (m_sweepFirst + m_sweepLast) / 2, false);
    if (++m_sweepAt < m_sweepItems.size()) {
        startSweepItem();
        return;
    }
    endProcedure();
}

// A bisection on the LVA setting. It reads the LV input at 0 and at 255, then halves the span
// toward the target LV value until the ends are at most 2 apart.
bool clsIndOp_RigQ58LM::levelStep() {
    uint8_t r = 0;
    switch (m_proc) {
        case Proc::LevelSetLow:
            sendItem(m_levelItem, 0, true);
            m_proc = Proc::LevelReadLow;
            return true;
        case Proc::LevelReadLow:
            if (!procRead(RigQ58LMReadOut::kAdLineLvin, r)) return !m_procAsked;
            m_ra = r;
            m_proc = Proc::LevelSetHigh;
            return true;
        case Proc::LevelSetHigh:
            sendItem(m_levelItem, 255, true);
            m_proc = Proc::LevelReadHigh;
            return true;
        case Proc::LevelReadHigh:
            if (!procRead(RigQ58LMReadOut::kAdLineLvin, r)) return !m_procAsked;
            m_rb = r;
            levelDecide();
            return true;
        case Proc::LevelSetMid:
            // The rounded midpoint of a 0 and b 255 is 128.
            m_m = static_cast<int>((m_a + m_b) / 2.0 + 0.5);
            sendItem(m_levelItem, m_m, true);
            m_proc = Proc::LevelReadMid;
            return true;
        case Proc::LevelReadMid: {
            if (!procRead(RigQ58LMReadOut::kAdLineLvin, r)) return !m_procAsked;
            const int t = m_console.Value(m_levelItem == kItemRxLva ? kItemLvRx : kItemLvTx);
            // The span is tested after the midpoint is read, so the setting left on the radio is
            // the last midpoint.
            if (std::abs(m_a - m_b) <= 2) {
                endProcedure();
            } else if (t < r) {
                m_b = m_m;
                m_rb = r;
                m_proc = Proc::LevelSetMid;
            } else {
                m_a = m_m;
                m_ra = r;
                m_proc = Proc::LevelSetMid;
            }
            return true;
        }
        default:
            return true;
    }
}

void clsIndOp_RigQ58LM::levelDecide() {
    // The ends, named so that the reading at a is the lower one.
    m_a = 0;
    m_b = 255;
    // Readings of 180 at 0 and 30 at 255 swap the ends, so a becomes 255 and b becomes 0.
    if (m_ra > m_rb) {
        std::swap(m_a, m_b);
        std::swap(m_ra, m_rb);
    }
    const int t = m_console.Value(m_levelItem == kItemRxLva ? kItemLvRx : kItemLvTx);
    // A target equal to an end reading also counts as out of reach.
    if (t <= m_ra || t >= m_rb) {
        // The target lies outside what the setting can reach: back to where it was.
        m_console.setValue(m_levelItem, static_cast<int16_t>(m_levelPrev));
        m_failed[static_cast<size_t>(m_levelItem)] = true;
        endProcedure();
        return;
    }
    m_proc = Proc::LevelSetMid;
}

// --- window ---------------------------------------------------------------------------------

void clsIndOp_RigQ58LM::refreshWindow() {
    const bool edit = RigQ58LMProp_EditEnabled();
    const bool disp = RigQ58LMProp_DispPara();
    // Frame 0 shows when neither editing nor viewing parameters, frame 1 while editing, and frame
    // 3 in the parameter view. There button 2 is the default button and the shortcut keys are
    // live.
    m_form.fra01[0]->setVisible(!edit && !disp);
    m_form.fra01[1]->setVisible(edit);
    // Focus moves to the console only when editing begins, not on every refresh.
    if (edit && !m_consoleShown) m_form.lboConsole->setFocus();
    m_consoleShown = edit;
    m_form.fra01[3]->setVisible(disp);
    m_form.cmd00[0]->setEnabled(!disp);
    m_form.cmd00[1]->setEnabled(edit);
    m_form.cmd00[2]->setEnabled(edit || disp);
    m_form.cmd00[2]->setDefault(disp);
    for (const auto& key : m_dispKeys) {
        if (key) key->setEnabled(disp);
    }
}

void clsIndOp_RigQ58LM::writeParameters() {
    std::string text = m_eep.RigQ58LMEep_DispPara();
    // Carriage returns are removed so only line feeds split lines.
    std::erase(text, '\r');
    m_form.txtDispPara->setPlainText(platform::fromAnsi(text));
    m_form.Relayout();  // the box takes the width of its longest line
    // The memory as read, 8 bytes a line (the box is half the window wide).
    constexpr uint32_t kDumpWidth = 8;
    const clsCmcEeprom& image = m_radio.eepImage();
    const uint32_t end = std::min<uint32_t>(m_com.cld3D.EndAddress(), image.eeSize());
    std::string dump;
    // Each line starts with its address as two hex bytes, so 0x1A8 gives "01A8:", followed by up
    // to 8 bytes. The dump ends at the smaller of the read end and the image size.
    for (uint32_t a = 0; a < end; a += kDumpWidth) {
        dump += Common::ByteToHex2(static_cast<int32_t>(a >> 8)) +
                Common::ByteToHex2(static_cast<int32_t>(a)) + ":";
        for (uint32_t k = 0; k < kDumpWidth && a + k < end; ++k)
            dump += " " + Common::ByteToHex2(image.ReadByte(a + k));
        dump += "\n";
    }
    m_form.txtAllData->setPlainText(QString::fromStdString(dump));
}
