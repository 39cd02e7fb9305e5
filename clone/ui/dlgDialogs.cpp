/*
 * Builds the number entry dialog, the About box, the progress window and the information dialog by
 * hand, with pixel geometry derived from the font's text height or fixed sizes, and texts looked
 * up in the overlay through GTex. Each window is placed by cuiCentreOver over its owner and kept
 * inside the screen's work area. The About and information dialogs delete themselves on close,
 * disable their owner while they exist and re-enable and activate it in their destructors. The
 * progress window refuses every close request until Finish sets its flag.
 */
#include "clone/ui/dlgDialogs.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSheet.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"
#include "platform/SerialPorts.h"

namespace {

QString Text(const std::string& key, int line = 0) {
    return platform::fromAnsi(GTex().GetText(key, line));
}

// A text block without accelerator characters ("&&" stays one "&").
QString Plain(const std::string& block) {
    // Each single "&" is dropped and each "&&" becomes one "&": "&Open" gives "Open", "A&&B" gives
    // "A&B", and a trailing lone "&" disappears.
    QString s = platform::fromAnsi(block);
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

void cuiCentreOver(QWidget* window, const QWidget* owner) {
    QRect frame(QPoint(0, 0), window->size());
    // The work area comes from the owner's screen, else the window's own, else a fixed 1024 x 768
    // rectangle; the centre is the owner's frame, or the work area when there is no owner.
    QScreen* screen = owner ? owner->screen() : window->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect over = owner ? owner->frameGeometry() : work;
    frame.moveCenter(over.center());
    if (frame.right() > work.right()) frame.moveRight(work.right());
    if (frame.bottom() > work.bottom()) frame.moveBottom(work.bottom());
    // Right and bottom are clamped before left and top, so a window larger than the work area ends
    // up with its top-left corner at the work area's top-left: a 1200 px wide frame on a 0..1023
    // area is first moved to left -176, then to left 0.
    if (frame.left() < work.left()) frame.moveLeft(work.left());
    if (frame.top() < work.top()) frame.moveTop(work.top());
    window->move(frame.topLeft());
}

// ---- COM port and clone password ------------------------------------------------------------

std::optional<int> dlgNumberEntry::ParsePort(const QString& text) {
    bool ok = false;
    // Base-10 only, after trimming: " 7 " gives 7, while "0", "257" and "0x10" are refused.
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok || n < 1 || n > 256) return std::nullopt;
    return n;
}

std::optional<int> dlgNumberEntry::ParsePassword(const QString& text) {
    const QString t = text.trimmed();
    // Length is checked after trimming and every character must be a digit, so leading zeros
    // count: "000123" is accepted as 123, "12345" and "12a456" are refused.
    if (t.size() != 6) return std::nullopt;
    for (QChar c : t) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return t.toInt();
}

std::string dlgNumberEntry::Key(const char* suffix) const {
    // E.g. a port dialog's Key("Caption") is "GI_AppInd_Opt_ComSel_Caption".
    return std::string(m_kind == Kind::ComPort ? "GI_AppInd_Opt_ComSel_"
                                               : "GI_AppInd_Opt_ClonePwd_") +
           suffix;
}

dlgNumberEntry::dlgNumberEntry(Kind kind, int value, QWidget* owner,
                               const std::map<int, std::string>& portMap)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_kind(kind),
      m_value(value) {
    const bool port = kind == Kind::ComPort;
    setWindowTitle(Text(Key("Caption")));
    const QFontMetrics fm(font());
    // The text height th is the layout unit for margins and the button height.
    const int th = fm.height();

    m_notice = new QLabel(Plain(GTex().GetTextBlock(Key("Notice"))), this);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->adjustSize();
    m_notice->move(th, th);

    m_edit = new QLineEdit(this);
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_edit->setMaxLength(port ? 4 : 6);
    if (port) {
        m_edit->setText(QString::number(value));
    } else {
        m_edit->setEchoMode(QLineEdit::Password);
        // The password is shown zero-padded to six digits (42 becomes "000042"), so it passes
        // ParsePassword unchanged when OK is pressed.
        m_edit->setText(QString::asprintf("%06d", value));
    }
    const int editW = fm.horizontalAdvance(port ? "255WWWW" : "888888WWWW");
    const int editH = std::max(fm.height() + 6, m_edit->sizeHint().height());
    m_edit->setGeometry(th + fm.horizontalAdvance("WW"), m_notice->geometry().bottom() + th / 2,
                        editW, editH);

    const int buttonW =
        std::max(fm.horizontalAdvance(Text(Key("SizeOfButtons"))), fm.horizontalAdvance("Cancel"));
    const int buttonH = 2 * th;
    int right = m_notice->geometry().right();
    // Without a device list the buttons sit four edit heights below the top of the edit.
    int buttonTop = m_edit->y() + 4 * editH;
    int bottomOfContent = buttonTop;
    if (port) {
        int listBottom = m_edit->geometry().bottom();
        // AddDeviceList moves listBottom to the list's bottom edge, and the buttons go one text
        // height below it.
        AddDeviceList(portMap, th, listBottom);
        buttonTop = listBottom + th;
        right = std::max(right, m_devices->geometry().right());
    }
    // Wide enough for two buttons with a gap of half a button height between them.
    right = std::max(right, th + 2 * buttonW + buttonH / 2);
    m_cancel = new QPushButton(Text(Key("Buttons"), 1), this);
    m_ok = new QPushButton(Text(Key("Buttons"), 0), this);
    m_cancel->setGeometry(right - buttonW + 1, buttonTop, buttonW, buttonH);
    // Cancel is right-aligned to right and OK sits left of it, separated by buttonH / 2.
    m_ok->setGeometry(m_cancel->x() - buttonH / 2 - buttonW, buttonTop, buttonW, buttonH);
    m_ok->setDefault(true);
    bottomOfContent = buttonTop + buttonH;
    connect(m_ok, &QPushButton::clicked, this, &dlgNumberEntry::accept);
    connect(m_cancel, &QPushButton::clicked, this, &dlgNumberEntry::reject);

    // Leaves a margin of th to the right and half a button height below the buttons.
    setFixedSize(right + 1 + th, bottomOfContent + buttonH / 2);
    cuiCentreOver(this, owner ? owner->window() : nullptr);
    setEnabled(true);  // usable also while the main window is disabled (a clone job asks)
    m_edit->setFocus();
    // Selecting the whole entry lets typing replace the current value.
    m_edit->selectAll();
}

void dlgNumberEntry::AddDeviceList(const std::map<int, std::string>& portMap, int left,
                                   int& bottom) {
    // The serial devices present, with their COM numbers, so the cable can be picked by name.
    m_devices = new QTreeWidget(this);
    m_devices->setRootIsDecorated(false);
    m_devices->setColumnCount(3);
    m_devices->setHeaderLabels({"COM", "Device", "Description"});
    const std::vector<platform::SerialPortInfo> present = platform::presentSerialPorts();
    // Rows are keyed by COM number: present devices are numbered 1, 2, ... in listing order, then
    // each user mapping overwrites the row of its number with its path and "(mapped)".
    std::map<int, std::pair<std::string, std::string>> rows;
    for (size_t i = 0; i < present.size(); ++i)
        rows[static_cast<int>(i) + 1] = {present[i].path, present[i].description};
    for (const auto& [n, path] : portMap) rows[n] = {path, "(mapped)"};
    for (const auto& [n, row] : rows) {
        const std::string resolved = platform::resolveComPort(n, portMap, present);
        // The resolved path is shown when resolveComPort returns one; otherwise the row's own
        // path.
        QFileInfo info(platform::fromAnsi(resolved.empty() ? row.first : resolved));
        QString shown = info.filePath();
        // A symbolic link is shown with its target, so a device link names the real device.
        if (info.isSymLink()) shown += " -> " + info.canonicalFilePath();
        auto* item = new QTreeWidgetItem(
            m_devices, {QString::number(n), shown, platform::fromAnsi(row.second)});
        // The COM number stored here fills the text box when the row becomes current; the
        // placeholder row has no number, so picking it leaves the entry as it is.
        item->setData(0, Qt::UserRole, n);
    }
    if (rows.empty()) new QTreeWidgetItem(m_devices, {"", "(no serial device found)", ""});
    m_devices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const QFontMetrics fm(font());
    const int width = std::max(fm.horizontalAdvance("COM 256  /dev/ttyUSB0  USB serial adapter WW"),
                               m_notice->width());
    // Seven text lines tall, one text height below the previous bottom, and at least as wide as
    // the notice.
    m_devices->setGeometry(left, bottom + fm.height(), width, fm.height() * 7);
    bottom = m_devices->geometry().bottom();
    connect(m_devices, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, Qt::UserRole).isValid())
            m_edit->setText(QString::number(item->data(0, Qt::UserRole).toInt()));
    });
    // A double click goes through accept, so the number is still validated.
    connect(m_devices, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

void dlgNumberEntry::accept() {
    // A refused entry shows the OutofRange message and keeps the dialog open with the text
    // selected; m_value changes only when the entry parses.
    const std::optional<int> v =
        m_kind == Kind::ComPort ? ParsePort(m_edit->text()) : ParsePassword(m_edit->text());
    if (!v) {
        platform::showMessage(GTex().GetText("GI_Sys_AppTitle"),
                              GTex().GetTextBlock(Key("OutofRange")), platform::MsgIcon::Error,
                              platform::MsgButtons::Ok);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_value = *v;
    QDialog::accept();
}

// ---- About ----------------------------------------------------------------------------------

dlgAbout::dlgAbout(const QIcon& icon, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_owner(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Text("GI_App_About_Caption"));
    // The 48 x 48 icon size is the unit for every margin and position in the box.
    const QSize is(48, 48);
    auto* picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(is));
    picture->setGeometry(is.width() / 2, is.height() / 2, is.width(), is.height());
    m_button = new QPushButton(Text("GI_App_About_Button"), this);
    const int left = 2 * is.width();
    m_button->setGeometry(left, is.height() / 4, is.width() * 5 / 2, m_button->sizeHint().height());
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, &QDialog::close);
    // The program's name and version under the button.
    auto* name = new QLabel(Text("GI_Sys_AppTitle"), this);
    name->adjustSize();
    name->move(left, m_button->geometry().bottom() + is.height() / 4);
    setFixedSize(std::max(left + m_button->width(), name->geometry().right()) + is.width() / 2,
                 std::max(2 * is.height(), name->geometry().bottom() + is.height() / 2));
    // The owner stays disabled until the destructor runs; the box itself is enabled explicitly so
    // it stays usable.
    if (m_owner) m_owner->setEnabled(false);
    setEnabled(true);
    cuiCentreOver(this, owner);
}

dlgAbout::~dlgAbout() {
    // Re-enables and reactivates the owner that the constructor disabled.
    if (m_owner) {
        m_owner->setEnabled(true);
        m_owner->activateWindow();
    }
}

// ---- progress window ------------------------------------------------------------------------

class cuiProgressWindow::Bar : public QWidget {
  public:
    explicit Bar(cuiProgressWindow* owner) : QWidget(owner), m_owner(owner) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor window = palette().color(QPalette::Base);
        const QColor highlight = palette().color(QPalette::Highlight);
        p.fillRect(rect(), window);
        // With the 256 px bar each of the 32 cells is 8 px wide, painted 7 px wide to leave a 1 px
        // gap.
        const int cell = width() / kCells;
        // At most kCells cells are drawn, however many the owner reports.
        for (int i = 0; i < kCells && i < m_owner->Cells(); ++i)
            p.fillRect(i * cell, 0, cell - 1, height(), highlight);
    }

  private:
    cuiProgressWindow* m_owner;
};

cuiProgressWindow::cuiProgressWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle("Cloning");
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    const int bevel = 1;
    // The sunken panel is one bevel wider on each side than the 256 px bar, so the cells fit
    // exactly.
    panel->setGeometry(16, 8, 256 + 2 * bevel, 16);
    m_bar = new Bar(this);
    // The bar is moved into the panel but keeps the window as the source of Cells.
    m_bar->setParent(panel);
    m_bar->setGeometry(bevel, bevel, 256, 16 - 2 * bevel);
    setFixedSize(panel->width() + 32, panel->height() + 32);
    cuiCentreOver(this, owner);
}

void cuiProgressWindow::SetCells(int cells) {
    // Values are clamped to 0..kCells, and the bar is repainted only when the count changes.
    cells = std::clamp(cells, 0, kCells);
    if (cells == m_cells) return;
    m_cells = cells;
    m_bar->update();
}

void cuiProgressWindow::Finish() {
    // The flag is set before close so closeEvent lets this close through.
    m_finished = true;
    close();
}

void cuiProgressWindow::closeEvent(QCloseEvent* event) {
    // Close requests before Finish are ignored, so the user cannot dismiss the window during a
    // clone.
    if (!m_finished) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// ---- information dialog ---------------------------------------------------------------------

cuiInformation::cuiInformation(QWidget* owner, const std::string& caption,
                               const std::string& sheetKey, const std::vector<QIcon>* images)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_owner(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(platform::fromAnsi(caption));
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    auto* inner = new QFrame(panel);
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    inner->setLineWidth(2);
    // The sheet may be missing; the dialog then shows an empty 200 x 100 area.
    m_sheet = cuiSheet::Create(inner, sheetKey, images);
    int w = 200, h = 100;
    if (m_sheet) {
        m_sheet->Show();
        // The sheet is sized to its full extent below, so scroll bars would only take space.
        if (m_sheet->Grid()) {
            m_sheet->Grid()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_sheet->Grid()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        w = std::max(m_sheet->FullWidth(), 50);
        h = std::max(m_sheet->FullHeight(), 20);
    }
    const int border = 8, bevel = 2;
    // The inner frame's bevel surrounds the sheet container, and the outer panel adds border and
    // bevel on every side.
    inner->setGeometry(border + bevel, border + bevel, w + 2 * bevel, h + 2 * bevel);
    if (QWidget* c = m_sheet ? m_sheet->Container() : nullptr) c->setGeometry(bevel, bevel, w, h);
    panel->setGeometry(0, 0, inner->width() + 2 * (border + bevel),
                       inner->height() + 2 * (border + bevel));
    m_button =
        new QPushButton(platform::fromAnsi(GTex().GetText("GI_AppInd_Button_OkCancel")), this);
    m_button->setDefault(true);
    const QSize b = m_button->sizeHint();
    setFixedSize(panel->width(), panel->height() + b.height() + 10);
    // The button sits 5 px from the bottom-right corner, in the 10 px extra height below the
    // panel.
    m_button->setGeometry(width() - 5 - b.width(), height() - 5 - b.height(), b.width(),
                          b.height());
    connect(m_button, &QPushButton::clicked, this, &QDialog::close);
    if (m_owner) m_owner->setEnabled(false);
    setEnabled(true);  // a window stays usable while its owner is disabled
    cuiCentreOver(this, owner);
    m_button->setFocus();
}

cuiInformation::~cuiInformation() {
    // The sheet is released first, while the frames it was created in still exist; the QWidget
    // base deletes those children later. The owner pointer is a QPointer, so an owner already
    // deleted is skipped.
    m_sheet.reset();
    if (m_owner) {
        m_owner->setEnabled(true);
        m_owner->activateWindow();
    }
}
