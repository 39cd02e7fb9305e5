/*
 * Builds and drives the adjust utility's main window: the command buttons with the port state and
 * device path, framed areas for the title and progress, the console list, the A/D and D/A
 * read-outs and the parameter and data text boxes, plus the menus for the port and automatic port
 * release. The serial form calls task on every poll tick; it runs the sequence and the attached
 * model operations, then brings the menus and port label up to date. Clicks, F5 and console keys
 * first wake the poll timer, then go to the operations object set by attachOps. Sizes are kept in
 * twips and turned into pixels with the screen's logical DPI; the first layout also sizes and
 * places the window.
 */
#include "adjust/link/frmMain.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

#include "adjust/link/CloneErrText.h"
#include "adjust/link/Common.h"
#include "adjust/link/clsIndOpBase.h"
#include "platform/Charset.h"
#include "platform/QtPlatform.h"
#include "platform/SerialPorts.h"

namespace {

// A twip is 1/1440 inch. Every layout constant is in twips, and tw and th convert them to pixels.
constexpr int kTwipsPerInch = 1440;
// Shown in lblTitle by Form_Load; each newline starts a new label line.
constexpr const char* kTitleText =
    "PG-Q58LM ADJ Rev.1.0\nAdjust Utility for RX-Q58LM\nCopyright(C) 2004 Vexa Inc.";
// Lines a read-out list shows: the header and nine values.
constexpr int kReadOutLines = 10;
// Lines of the console list, all shown at the window's first size.
constexpr int kConsoleLines = 18;

// The fixed pitch keeps the columns of the console, read-outs and text boxes lined up. The
// TypeWriter hint lets Qt pick another monospace font when Courier New is absent.
QFont listFont() {
    QFont f("Courier New");
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(9);
    return f;
}

// Each frame is owned by its Qt parent, so it is deleted with the window.
QFrame* makeFrame(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

}  // namespace

frmMain::frmMain(frmCom& com, clsCmcCld3Sequence& seq) : m_com(com), m_seq(seq) {
    buildControls();
    buildMenus();
    // F5 goes through cmd00_Click(1), exactly as the Reload button does, so it also wakes the poll
    // timer.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { cmd00_Click(1); });
}

frmMain::~frmMain() = default;

// Every widget gets a parent and is deleted with the window. Frames 1 and 3 start hidden, which
// leaves the title frame showing in the upper area that they share with it.
void frmMain::buildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    const QFont mono = listFont();
    for (auto& line : linSepa) {
        line = new QFrame(client);
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
    }
    // The two one-pixel lines in the Mid and Light palette roles draw the separator under the menu
    // bar; Form_Resize stretches them to the full width.
    linSepa[0]->setBackgroundRole(QPalette::Mid);
    linSepa[1]->setBackgroundRole(QPalette::Light);

    lblComBusy = new QLabel(client);
    lblComBusy->setFont(mono);
    lblComPath = new QLabel(client);
    lblComPath->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (size_t i = 0; i < cmd00.size(); ++i) {
        cmd00[i] = new QPushButton(client);
        connect(cmd00[i], &QPushButton::clicked, this,
                [this, i] { cmd00_Click(static_cast<int>(i)); });
    }
    for (auto& f : fra01) f = makeFrame(client);

    lblTitle = new QLabel(fra01[0]);
    lblTitle->setFont(mono);
    lblProgress = new QLabel(fra01[0]);
    lblProgress->setFont(mono);

    lboConsole = new QListWidget(fra01[1]);
    lboConsole->setFont(mono);
    // Routes the console's key presses and focus changes through eventFilter before the list
    // handles them.
    lboConsole->installEventFilter(this);
    // The console's lines change with the values: when they outgrow its width, the scroll bar
    // that comes needs room of its own.
    connect(lboConsole->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // Before the first FormLayout, which sizes the window, a range change must not trigger
        // that first sizing early; once m_sized is set, only the placement is redone.
        if (m_sized) FormLayout();
    });

    for (auto& l : lbo01) {
        l = new QListWidget(fra01[2]);
        l->setFont(mono);
        // Without focus or selection, keys stay with the console, and the read-outs serve as
        // display only.
        l->setFocusPolicy(Qt::NoFocus);
        l->setSelectionMode(QAbstractItemView::NoSelection);
    }
    txtDispPara = new QPlainTextEdit(fra01[3]);
    txtAllData = new QPlainTextEdit(fra01[3]);
    for (QPlainTextEdit* t : {txtDispPara, txtAllData}) {
        t->setFont(mono);
        t->setReadOnly(true);
        t->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    fra01[1]->hide();
    fra01[3]->hide();
}

void frmMain::buildMenus() {
    mnuFileTop = menuBar()->addMenu("&File");
    mnuFileExit = mnuFileTop->addAction("E&xit");
    connect(mnuFileExit, &QAction::triggered, this, &frmMain::mnuFileExit_Click);

    mnuOptionTop = menuBar()->addMenu("&Option");
    mnuOptionComPort = mnuOptionTop->addMenu("&Port");
    // The menu lists ports 1 to 4, and mnuOptSelCom is indexed by the port number itself.
    for (int i = 1; i <= 4; ++i) {
        QAction* a = mnuOptionComPort->addAction(QString("COM &%1").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { mnuOptSelCom_Click(i); });
        mnuOptSelCom[static_cast<size_t>(i)] = a;
    }
    // Device paths are resolved again each time the Port menu opens, so the list follows adapters
    // as they appear or disappear.
    connect(mnuOptionComPort, &QMenu::aboutToShow, this, &frmMain::refreshPortPaths);

    mnuOptionChangeLog = mnuOptionTop->addAction("&Change log...");
    connect(mnuOptionChangeLog, &QAction::triggered, this, [this] {
        if (m_ops) m_ops->RigOpFunc_ShowChangeLog();
    });

    mnuOptionAutoRelease = mnuOptionTop->addMenu("&Auto port release");
    // Entry i is stored under index i: 0 is OFF, and any other entry is i seconds.
    for (int i = 0; i <= kMaxAutoRelease; ++i) {
        QAction* a =
            mnuOptionAutoRelease->addAction(i == 0 ? QString("&OFF") : QString("&%1 sec").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { mnuOptionSelAutoRelease_Click(i); });
        mnuOptionSelAutoRelease[static_cast<size_t>(i)] = a;
    }
}

// The operations object starts with port 0, so setting 1 here differs from it and triggers its
// full reset and form texts.
void frmMain::attachOps(clsIndOpBase* ops) {
    m_ops = ops;
    // Form_Initialize: the settings before the profile is read.
    m_comPortNo = 0;
    setComPortNo(1);
    setComAutoRelease(0);
}

// The texts are set before FormLayout, because the layout reads the title and progress labels'
// size hints and the console's row height.
void frmMain::Form_Load() {
    setWindowTitle(Common::kAppTitle);
    lblTitle->setText(kTitleText);
    if (m_ops) m_ops->RigOpFunc_FormResource();
    refreshMenus();
    refreshPortLabel();
    FormLayout();
}

// No range check is made here. The path is resolved at once, while the label is redrawn on the
// next tick, which is why the timer is woken first.
void frmMain::setComPortNo(int16_t port) {
    m_com.wake();  // the port label follows on the next tick
    m_comPortNo = port;
    m_portPath = platform::resolveComPort(port);
    if (m_ops) m_ops->RigOpFunc_SetComPortNo(port);
}

void frmMain::setComAutoRelease(int16_t index) {
    m_com.wake();
    m_comAutoRelease = index;
    // Converts seconds to milliseconds for the sequence, so index 3 passes 3000; OFF (0) passes 0.
    m_seq.setcomHoldReload(index > 0 ? static_cast<uint32_t>(index) * 1000 : 0);
}

// --- the per-tick task --------------------------------------------------------------------

void frmMain::task() {
    // The sequence steps before the operations, so the operations see the state this tick
    // produced.
    m_seq.task();
    if (m_ops) m_ops->task();
    // A step the model operations started in this tick is taken at once.
    if (m_seq.OpRunning()) m_seq.task();
    // Refreshed on every tick, so the checks and the label follow changes made by loadData, by the
    // operations or by the port closing on an error.
    refreshMenus();
    refreshPortLabel();
}

void frmMain::refreshMenus() {
    for (int i = 1; i <= 4; ++i) mnuOptSelCom[static_cast<size_t>(i)]->setChecked(i == m_comPortNo);
    for (int i = 0; i <= kMaxAutoRelease; ++i) {
        mnuOptionSelAutoRelease[static_cast<size_t>(i)]->setChecked(i == m_comAutoRelease);
    }
}

// Port 3 open gives "COM 3: OPEN". A negative number gets no space, so -1 closed gives "COM-1:
// CLOSE".
std::string frmMain::PortStateText(int16_t port, bool open) {
    const std::string number = (port < 0 ? "" : " ") + std::to_string(port);
    return "COM" + number + (open ? ": OPEN" : ": CLOSE");
}

void frmMain::refreshPortLabel() {
    const bool open = m_com.comOpen();
    const std::string text = PortStateText(m_comPortNo, open);
    // The label is rebuilt only when its text or open state changes. refreshPortPaths clears
    // m_shownPortText to force a rebuild.
    if (text == m_shownPortText && open == m_shownOpen) return;
    // While the port is open, the path the control actually opened replaces the one resolved from
    // the number.
    if (open && !m_com.MsCom.portPath().empty()) m_portPath = m_com.MsCom.portPath();
    m_shownPortText = text;
    m_shownOpen = open;
    lblComBusy->setText(QString::fromStdString(text));
    QPalette pal = lblComBusy->palette();
    // An open port is drawn in the active button-text colour, and a closed one in the disabled
    // text colour.
    pal.setColor(QPalette::WindowText,
                 open ? palette().color(QPalette::Active, QPalette::ButtonText)
                      : palette().color(QPalette::Disabled, QPalette::WindowText));
    lblComBusy->setPalette(pal);
    lblComBusy->adjustSize();
    lblComPath->setToolTip(QString::fromStdString(platform::comPortLabel(m_comPortNo, m_portPath)));
    showPortPath();
}

// The elision uses the label's current width, so FormLayout calls this again after it resizes the
// label.
void frmMain::showPortPath() {
    // The resolved device beside the port label, shortened in the middle when it is long.
    const QString full =
        m_portPath.empty() ? QString("(not present)") : platform::fromAnsi("(" + m_portPath + ")");
    lblComPath->setText(
        lblComPath->fontMetrics().elidedText(full, Qt::ElideMiddle, lblComPath->width()));
}

void frmMain::refreshPortPaths() {
    // The resolved device beside each number, in the menu's shortcut column.
    const auto present = platform::presentSerialPorts();
    for (int i = 1; i <= 4; ++i) {
        const std::string path = platform::resolveComPort(i, {}, present);
        mnuOptSelCom[static_cast<size_t>(i)]->setText(
            QString("COM &%1\t%2")
                .arg(i)
                .arg(path.empty() ? QString("not present") : platform::fromAnsi(path)));
    }
    m_portPath = platform::resolveComPort(m_comPortNo, {}, present);
    m_shownPortText.clear();
    refreshPortLabel();
}

// --- errors and settings ------------------------------------------------------------------

void frmMain::MsgBoxCloneErr(clsCmcCld3Sequence& seq) {
    // Gathers the serial form's flags, the driver's last error, the sequence error and the open
    // failure reason into one state for CloneErrText.
    CloneErrState state;
    state.cannotOpen = m_com.errCannotOpen();
    state.overflow = m_com.errOverflow();
    state.portNo = m_comPortNo;
    state.lastError = m_com.cld3D.lastError();
    state.seqError = seq.error();
    state.openReason = platform::utf8ToAnsi(m_com.openError());
    const std::string text = CloneErrText(state);
    // The reset runs even when there is no message text, and it comes before the message box is
    // shown.
    if (m_ops) m_ops->RigOpFunc_ResetAll();
    if (!text.empty()) Common::ShowAppMessage(text);
}

bool frmMain::idle() const {
    // True when no sequence operation runs and the operations are idle, or when none are attached.
    // frmCom stops the poll timer on this while the port is closed.
    return !m_seq.OpRunning() && (!m_ops || m_ops->Idle());
}

void frmMain::ShowComError() {
    MsgBoxCloneErr(m_seq);
}

bool frmMain::RigOpFunc_CheckSubNameLegal(const std::string& nameS) {
    // Without an operations object every name is refused.
    return m_ops && m_ops->RigOpFunc_CheckSubNameLegal(nameS);
}

void frmMain::saveData(clsCmcProfileIO& prof) {
    prof.setSection("OPTION");
    prof.saveData("ComPort", m_comPortNo);
    prof.saveData("ComAutoRelease", m_comAutoRelease);
}

void frmMain::loadData(clsCmcProfileIO& prof) {
    prof.setSection("OPTION");
    int16_t port = m_comPortNo;
    // A stored value is applied only when loadData returns true, and it goes through the setters,
    // so the operations, the sequence and the timer follow it. No range check is made here.
    if (prof.loadData("ComPort", port, int16_t{1})) setComPortNo(port);
    int16_t release = m_comAutoRelease;
    if (prof.loadData("ComAutoRelease", release, int16_t{0})) setComAutoRelease(release);
}

// --- commands -----------------------------------------------------------------------------

void frmMain::mnuFileExit_Click() {
    close();
}

void frmMain::mnuOptSelCom_Click(int index) {
    setComPortNo(static_cast<int16_t>(index));
}

void frmMain::mnuOptionSelAutoRelease_Click(int index) {
    setComAutoRelease(static_cast<int16_t>(index));
}

void frmMain::cmd00_Click(int index) {
    // Waking first means an operation the click starts gets ticks even while the port is closed.
    m_com.wake();
    if (m_ops) m_ops->RigOpFunc_ClickCmd00(static_cast<int16_t>(index));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lboConsole && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // true consumes the key; false leaves it to the list's own handling, such as Up and Down
        // moving the row.
        return lboConsole_KeyDown(key->key(), key->modifiers() & Qt::ShiftModifier);
    }
    if (watched == lboConsole && event->type() == QEvent::FocusIn) {
        // lboConsole_GotFocus
        if (lboConsole->currentRow() < 0 && lboConsole->count() > 0) lboConsole->setCurrentRow(0);
    }
    return QMainWindow::eventFilter(watched, event);
}

// Left and Right step by 1, or by 5 with Shift. Enter on either key goes to ConsoleEnterPushed.
// currentRow is -1 when no row is selected. The timer is woken even for keys that are not handled.
bool frmMain::lboConsole_KeyDown(int key, bool shift) {
    int16_t step = 0;
    m_com.wake();
    switch (key) {
        case Qt::Key_Left:
            step = shift ? -5 : -1;
            break;
        case Qt::Key_Right:
            step = shift ? 5 : 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_ops) m_ops->ConsoleEnterPushed(lboConsole->currentRow());
            return true;
        default:
            return false;
    }
    if (m_ops) m_ops->ConsoleUpDown(lboConsole->currentRow(), step);
    return true;
}

// --- closing ------------------------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload: the port closes and the profile is written, then the serial form goes.
    if (!m_closed) {
        // m_closed makes a repeated close event skip the shutdown. AllOver closes the port and
        // writes the profile, and Unload then stops the poll timer.
        m_closed = true;
        m_com.AllOver();
        m_com.Unload();
    }
    event->accept();
}

// --- layout -------------------------------------------------------------------------------

int frmMain::FormHeightTwips(int screenHeightTwips) {
    // Nine tenths of the screen, but at least 6600: a 6000-twip screen gives 5400, raised to 6600.
    int h = screenHeightTwips * 9 / 10;
    if (h < 6600) h = 6600;
    if (h > 9000) h = 8500;
    return h;
}

// Uses the window's screen, or the primary one, and falls back to 96 DPI: 120 twips then become 8
// px.
int frmMain::tw(int twips) const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return qRound(twips * (s ? s->logicalDotsPerInchX() : 96.0) / kTwipsPerInch);
}

int frmMain::th(int twips) const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return qRound(twips * (s ? s->logicalDotsPerInchY() : 96.0) / kTwipsPerInch);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMain::Form_Resize() {
    const int w = centralWidget()->width();
    linSepa[0]->setGeometry(0, 0, w, 1);
    linSepa[1]->setGeometry(0, 1, w, 1);
    lblComBusy->move(tw(kMarginTwips), th(kMarginTwips));
    FormLayout();
}

int frmMain::ConsoleRowHeight() const {
    // sizeHintForRow needs an existing row, so an empty console is measured with a throw-away list
    // in the same font.
    if (lboConsole->count() > 0) return lboConsole->sizeHintForRow(0);
    // Before the console is filled: a line as the list will draw it.
    QListWidget probe;
    probe.setFont(lboConsole->font());
    probe.addItem("X");
    return probe.sizeHintForRow(0);
}

// Follows FormLayout's arithmetic: the four margins are the upper frame's inner top and bottom,
// the gap above the read-outs and the bottom margin, with the menu bar added on top.
int frmMain::FullConsoleHeight() const {
    // The layout below, solved for the window height at which the console's frame holds every
    // line of the console list.
    const int mv = th(kMarginTwips);
    const int top = mv + th(kButtonHeightTwips) + mv;
    const int readOutH = kReadOutLines * lbo01[0]->fontMetrics().height() + 8 + 2 * mv;
    // Room for a horizontal scroll bar too, which a long line brings.
    const int consoleH = kConsoleLines * ConsoleRowHeight() + 2 * lboConsole->frameWidth() +
                         lboConsole->horizontalScrollBar()->sizeHint().height();
    const int client = top + consoleH + 4 * mv + readOutH;
    return client + (menuBar() ? menuBar()->sizeHint().height() : 0);
}

// Empty text gives 0, and the caller's clamp then raises it to half the width. Otherwise the
// result is the widest line plus the document margins and frame on both sides, a vertical scroll
// bar and the cursor, so the longest line fits without scrolling.
int frmMain::TextWidth(const QPlainTextEdit* box) {
    const QString text = box->toPlainText();
    if (text.isEmpty()) return 0;
    const QFontMetrics fm(box->font());
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    const int margins = 2 * qCeil(box->document()->documentMargin()) + 2 * box->frameWidth();
    return widest + margins + box->verticalScrollBar()->sizeHint().width() + box->cursorWidth();
}

void frmMain::FormLayout() {
    // Only the first call sizes and places the window; every call places the controls.
    if (!m_sized) {
        m_sized = true;
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        const double dpiY = s ? s->logicalDotsPerInchY() : 96.0;
        // Converts the available height to twips so FormHeightTwips can work in its own units.
        const int screenTwips = qRound(avail.height() * kTwipsPerInch / dpiY);
        const int w = tw(kFormWidthTwips);
        // At least tall enough for every console line, as far as the screen allows.
        const int frame = frameGeometry().height() - geometry().height();
        // The height is the larger of the screen-based height and the full console height, capped
        // at the available height less the window frame, and never below 1.
        const int h = std::min(std::max(th(FormHeightTwips(screenTwips)), FullConsoleHeight()),
                               std::max(1, avail.height() - frame));
        resize(w, h);
        // Centred horizontally. Three tenths of the spare height go above: 800 px available and
        // 600 px tall put the window 60 px from the top.
        move(avail.x() + (avail.width() - w) / 2, avail.y() + (avail.height() - h) * 3 / 10);
    }
    const int m = tw(kMarginTwips);
    const int mv = th(kMarginTwips);
    const int cw = centralWidget()->width();
    const int ch = centralWidget()->height();

    // Buttons side by side, centred under the separator lines; the port path on their right.
    const int bw = tw(kButtonWidthTwips);
    const int bh = th(kButtonHeightTwips);
    const int rowWidth = 3 * bw + 2 * m;
    const int bx = (cw - rowWidth) / 2;
    for (size_t i = 0; i < cmd00.size(); ++i)
        cmd00[i]->setGeometry(bx + static_cast<int>(i) * (bw + m), mv, bw, bh);
    // The path label runs from one margin after the buttons to the right margin, and is at least 1
    // px wide.
    lblComPath->setGeometry(bx + rowWidth + m, mv, std::max(1, cw - (bx + rowWidth + 2 * m)), bh);
    showPortPath();

    // Frames: the top area (title, console or parameters, one at a time) above the read-outs.
    const int top = mv + bh + mv;
    const int fw = std::max(1, cw - 2 * m);
    const int lineH = lbo01[0]->fontMetrics().height();
    const int readOutH = kReadOutLines * lineH + 8 + 2 * mv;
    // The read-outs are anchored to the bottom. Keeping them at least top+1 stops a short window
    // from placing them over the buttons, and the upper area takes what remains.
    const int readOutTop = std::max(top + 1, ch - mv - readOutH);
    const int upperH = std::max(1, readOutTop - mv - top);
    // Frames 0, 1 and 3 share the same rectangle.
    for (size_t i : {size_t{0}, size_t{1}, size_t{3}}) fra01[i]->setGeometry(m, top, fw, upperH);
    fra01[2]->setGeometry(m, readOutTop, fw, std::max(1, ch - mv - readOutTop));

    const int innerW = std::max(1, fw - 2 * m);
    const int innerH = std::max(1, upperH - 2 * mv);
    lblTitle->setGeometry(m, mv, innerW, lblTitle->sizeHint().height());
    lblProgress->setGeometry(m, mv + lblTitle->sizeHint().height() + mv, innerW,
                             lblProgress->sizeHint().height());
    // The console shows whole lines only, so its last line is never cut in half.
    const int rowH = lboConsole->count() > 0 ? lboConsole->sizeHintForRow(0)
                                             : lboConsole->fontMetrics().height();
    const int frameH = 2 * lboConsole->frameWidth();
    // A line wider than the list brings a horizontal scroll bar, which takes its height from
    // the lines.
    const int barH = lboConsole->sizeHintForColumn(0) > innerW - frameH
                         ? lboConsole->horizontalScrollBar()->sizeHint().height()
                         : 0;
    // Whole rows only: with innerH 300, a 4 px frame, no bar and 16 px rows, (300-4)/16 = 18 rows,
    // giving a height of 18×16+4 = 292.
    const int rows = std::max(1, (innerH - frameH - barH) / std::max(1, rowH));
    lboConsole->setGeometry(m, mv, innerW, std::min(innerH, rows * rowH + frameH + barH));
    const int halfW = std::max(1, (innerW - m) / 2);
    // The parameter lines are shown whole: their box is as wide as its longest line (the
    // memory dump beside it scrolls).
    const int paraW = std::clamp(TextWidth(txtDispPara), halfW, std::max(halfW, innerW - m - 1));
    txtDispPara->setGeometry(m, mv, paraW, innerH);
    // The memory dump takes the width left over after the parameter box and one margin.
    txtAllData->setGeometry(2 * m + paraW, mv, std::max(1, innerW - m - paraW), innerH);
    const int listH = std::max(1, fra01[2]->height() - 2 * mv);
    // The two read-out lists sit side by side, each half the inner width, and fill the lower
    // frame's height less its margins.
    lbo01[0]->setGeometry(m, mv, halfW, listH);
    lbo01[1]->setGeometry(2 * m + halfW, mv, halfW, listH);
}
