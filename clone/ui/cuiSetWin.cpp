/*
 * Builds and runs the set window for one channel record. The constructor saves the shared
 * channel-list state and then points it and the St_Mch window channel at this record. It refreshes
 * list counts 8 and 9, snapshots the record bytes this kind of window can change, builds the
 * header, sheet and buttons, places the window, and disables the main form. Accept and Cancel both
 * end in Finish, which stores the placement, re-enables the main form, puts back the saved
 * channel-list state, releases the sheet, posts events 2, 1 and 13 and calls afterClose. Cancel
 * compares the record with the snapshot and, after a confirmation, writes the snapshot back.
 */
#include "clone/ui/cuiSetWin.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMargins>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/indActiveCell.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiPaint.h"
#include "clone/ui/cuiStMch.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

namespace {

// OnEvent acts on this number only while the window has not finished, so a second one after Finish
// does nothing.
constexpr int kEvSetWindowClose = 21;  // close the set window as with OK
const QColor kHeaderColour(0, 128, 128);

// The working image of the active host's document, or null when no host is active; every caller in
// this file tests for null before reading bytes.
cmcEeprom* Image() {
    indCellHost* host = indActiveCell::Host();
    return host ? &host->Document().Working() : nullptr;
}

// A scratch cell parses the usable-font text item; when that item carries no font, the label falls
// back to a default QFont.
QFont HeaderFont() {
    cmcCellObj cell;
    cell.ParseItem(GTex().GetText("GI_AppInd_chSheet_Usable_Font"));
    return cell.font ? cuiPaint::Font(*cell.font) : QFont();
}

// Paints the channel's eight-character name in white.
class NameBox : public QWidget {
  public:
    // The minimum width fits eight 'W' glyphs plus 8 pixels, which covers the 4-pixel left inset
    // used in paintEvent, so the widest eight-character name is not clipped.
    NameBox(QString name, QWidget* parent) : QWidget(parent), m_name(std::move(name)) {
        setFont(HeaderFont());
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW")) + 8);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_name);
    }

  private:
    QString m_name;
};

// Same font as the name box, with white text drawn over the header's teal background.
QLabel* HeaderLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(HeaderFont());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// Where the placements are kept when the settings store is connected.
cuiSetWin::PlacementStore& Store() {
    // Stays empty until SetPlacementStore runs; its load and store functions are tested
    // separately, so a store with only one of them mixes with the in-run map.
    static cuiSetWin::PlacementStore store;
    return store;
}

}  // namespace

// The in-run fallback map: LoadPlacement reads it only when no load function is connected, and
// Finish writes it only when no store function is connected.
std::map<std::string, cuiSetWin::Placement>& cuiSetWin::Placements() {
    static std::map<std::string, Placement> placements;
    return placements;
}

void cuiSetWin::SetPlacementStore(PlacementStore store) {
    Store() = std::move(store);
}

// With a load function connected, the map is never consulted, even when the function finds
// nothing.
std::optional<cuiSetWin::Placement> cuiSetWin::LoadPlacement(const std::string& sheetKey) {
    if (Store().load) return Store().load(sheetKey);
    const auto it = Placements().find(sheetKey);
    if (it == Placements().end()) return std::nullopt;
    return it->second;
}

// Any kind other than Repeaters and TalkGroups maps to the black-list key; the key names both the
// sheet and its stored placement.
const char* cuiSetWin::SheetKey(Kind kind) {
    switch (kind) {
        case Kind::Repeaters:
            return "GI_Sheet_RptSetWin";
        case Kind::TalkGroups:
            return "GI_Sheet_GrpSetWin";
        default:
            return "GI_Sheet_BlackListSetWin";
    }
}

// The text after the comma of the sheet link; for example, Repeaters gives the link
// "[St_Mch]GI_Sheet_RptSetWin,R 9".
const char* cuiSetWin::Parameter(Kind kind) {
    switch (kind) {
        case Kind::Repeaters:
            return "R 9";
        case Kind::TalkGroups:
            return "G 8";
        default:
            return "B 11";
    }
}

// The channel is clamped to 0..kRecordsPerSystem-1, so an out-of-range channel addresses the first
// or last record of the system instead of bytes beyond them.
int32_t cuiSetWin::RecordAddress() const {
    return wa::RecordAddress(m_system, std::clamp(m_channel, 0, wa::kRecordsPerSystem - 1));
}

// The channel-list state is copied in the initializer list, before the body changes its mode and
// window flags, so Finish can put back exactly what was there. Any system other than 1 is taken as
// 0.
cuiSetWin::cuiSetWin(QWidget* mainForm, Kind kind, int channel, int system,
                     const cmcCellCapsule* asking, const std::vector<QIcon>* images,
                     std::function<void()> afterClose)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint),
      m_kind(kind),
      m_channel(channel),
      m_system(system == 1 ? 1 : 0),
      m_mainForm(mainForm),
      m_afterClose(std::move(afterClose)),
      m_savedState(std::make_unique<cmcChannelListState>(ChannelListState())) {
    setWindowTitle(platform::fromAnsi(GTex().GetText("GI_Sys_AppTitle")));
    // Accept and Cancel delete the window themselves through deleteLater, and closeEvent may
    // refuse a close when the user chooses to stay.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The channel-list state points at this channel while the window exists.
    ChannelListState().mode = m_system == 1 ? 3 : 2;
    // Mode 3 for system 1 and 2 otherwise was set just above; only one of the two window flags is
    // set, and neither is set for talk groups.
    ChannelListState().repeaterWindow = kind == Kind::Repeaters;
    ChannelListState().blackListWindow = kind == Kind::BlackList;
    // Finish resets the window channel to -1.
    cuiStMch::SetWindowChannel(m_channel, m_system);
    // Lists 8 and 9 count the talk groups and repeaters of this channel: the handler tells new
    // rows by them, so they follow the record whoever opened the window.
    if (cmcEeprom* image = Image(); image && wa::HasWorkArea(*image)) {
        // The same clamp as in RecordAddress, so the counts come from the record this window
        // edits.
        const int index = std::clamp(m_channel, 0, wa::kRecordsPerSystem - 1);
        wa::SetListCount(*image, wa::kListTalkGroups, wa::TalkGroups(*image, m_system, index));
        wa::SetListCount(*image, wa::kListRepeaters, wa::Repeaters(*image, m_system, index));
    }

    // An outer raised panel with an 8-pixel margin holds a sunken panel. Inside it the header bar
    // sits on top and the sheet panel takes the stretch below.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* content = new QFrame(this);
    content->setFrameStyle(QFrame::Panel | QFrame::Raised);
    content->setLineWidth(2);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 8, 8, 8);
    contentLayout->setSpacing(0);
    auto* inner = new QFrame(content);
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    inner->setLineWidth(2);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(2, 2, 2, 2);
    innerLayout->setSpacing(0);
    contentLayout->addWidget(inner);

    // Header bar.
    auto* header = new QWidget(inner);
    // kHeaderHeight also sets the window's minimum height in Place: eight header bars.
    header->setFixedHeight(kHeaderHeight);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, kHeaderColour);
    header->setPalette(pal);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 0, 4, 0);
    headerLayout->setSpacing(8);
    QLabel* caption =
        HeaderLabel(platform::fromAnsi(GTex().GetText("GI_AppInd_ChTextSheet")), header);
    // A fixed caption width puts the name box at the same spot for each kind.
    caption->setFixedWidth(kNameWidth);
    headerLayout->addWidget(caption);
    headerLayout->addWidget(new NameBox(ChannelName(), header));
    // The list can be empty; a Repeaters window on a system-0 channel gets no extra header text.
    for (const QString& text : HeaderTexts()) {
        m_headerLabels.push_back(HeaderLabel(text, header));
        headerLayout->addWidget(m_headerLabels.back());
    }
    headerLayout->addStretch(1);
    innerLayout->addWidget(header);

    // The panel gets its layout before the sheet is created, so the sheet adds its root widget to
    // this layout instead of making a new one.
    m_sheetPanel = new QWidget(inner);
    m_sheetPanel->setLayout(new QVBoxLayout);
    m_sheetPanel->layout()->setContentsMargins(0, 0, 0, 0);
    innerLayout->addWidget(m_sheetPanel, 1);
    layout->addWidget(content, 1);

    // Buttons.
    auto* buttons = new QWidget(this);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(5, 5, 5, 5);
    buttonLayout->setSpacing(5);
    if (kind == Kind::Repeaters) {
        auto* load = new QPushButton(
            platform::fromAnsi(GTex().GetText("GI_AppInd_Button_LoadSave", 0)), buttons);
        auto* save = new QPushButton(
            platform::fromAnsi(GTex().GetText("GI_AppInd_Button_LoadSave", 1)), buttons);
        buttonLayout->addWidget(load);
        buttonLayout->addWidget(save);
        // loadStarting is emitted only once a path was chosen and a host exists. loaded and the
        // repaint follow only when OpenRepeaterData returns 0, because only then have the record
        // bytes under the grid changed.
        connect(load, &QPushButton::clicked, this, [this] {
            const QString path = QFileDialog::getOpenFileName(this);
            indCellHost* host = indActiveCell::Host();
            if (path.isEmpty() || !host) return;
            emit loadStarting();
            if (host->Document().OpenRepeaterData(platform::toAnsi(path), m_system, m_channel) != 0)
                return;
            emit loaded();
            if (m_sheet && m_sheet->Grid()) m_sheet->Grid()->InvalidateAll();
        });
        connect(save, &QPushButton::clicked, this, [this] {
            const QString path = QFileDialog::getSaveFileName(this);
            indCellHost* host = indActiveCell::Host();
            if (path.isEmpty() || !host) return;
            host->Document().SaveRepeaterData(platform::toAnsi(path), m_system, m_channel);
        });
    }
    buttonLayout->addStretch(1);
    m_ok = new QPushButton(platform::fromAnsi(GTex().GetText("GI_AppInd_Button_OkCancel", 0)),
                           buttons);
    m_cancel = new QPushButton(platform::fromAnsi(GTex().GetText("GI_AppInd_Button_OkCancel", 1)),
                               buttons);
    buttonLayout->addWidget(m_ok);
    buttonLayout->addSpacing(5);
    buttonLayout->addWidget(m_cancel);
    // The row is the button's height hint plus the 5-pixel top and bottom margins.
    buttons->setFixedHeight(m_ok->sizeHint().height() + 10);
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Cancel(); });

    // The sheet.
    TakeSnapshot();
    // Registering the St_Mch class lets Create below find its factory for the "[St_Mch]" link.
    cuiStMch::Register();
    const std::string link = std::string("[St_Mch]") + SheetKey(kind) + "," + Parameter(kind);
    std::unique_ptr<cuiSheet> sheet = cuiSheet::Create(m_sheetPanel, link, images, asking);
    // The sheet is kept only when it really is a cuiStMch. Otherwise the local pointer deletes it
    // at scope end and m_sheet stays null, which every later use tests.
    m_sheet.reset(dynamic_cast<cuiStMch*>(sheet.get()));
    if (m_sheet) sheet.release();
    const std::optional<Placement> stored = LoadPlacement(SheetKey(kind));
    // The restore position is set before Show, because Show chooses the starting cell and the
    // scroll position from it.
    if (m_sheet && stored) m_sheet->SetRestorePosition(stored->cursor);
    if (m_sheet) m_sheet->Show();
    // The destructor unsubscribes; until then event 21 reaches OnEvent.
    if (auto* ev = cmcEvMan::Instance()) ev->Subscribe(&cuiSetWin::OnEvent, this);
    // Placement comes after Show, because the first-opening width uses the shown sheet's full
    // width.
    Place(stored);
    // Finish re-enables the main form.
    if (m_mainForm) m_mainForm->setEnabled(false);
    if (auto* ev = cmcEvMan::Instance()) ev->Post(2);
}

// A window destroyed without Accept or Cancel still runs Finish, so the main form is re-enabled
// and the channel-list state is restored. No snapshot is written back in that case.
cuiSetWin::~cuiSetWin() {
    if (!m_finished) Finish();
    if (auto* ev = cmcEvMan::Instance()) ev->Unsubscribe(&cuiSetWin::OnEvent, this);
}

// The name is eight bytes at record offset 16, with each zero byte shown as a blank so the name
// keeps eight characters; without a host or work area it is empty.
QString cuiSetWin::ChannelName() const {
    const cmcEeprom* image = Image();
    if (!image || !wa::HasWorkArea(*image)) return {};
    std::string name;
    for (int i = 0; i < 8; ++i) {
        const uint8_t c = image->GetByte(RecordAddress() + 16 + i);
        name.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    return platform::fromAnsi(name);
}

// Talk groups use bit 6 of record byte 7 (0 or 1) as the text index. On system 0 they also show
// the 16-bit value at offset 26, clamped to 10..65519, so a stored 5 is shown as 10. Other kinds
// show a text chosen by bit 0 of byte 27, and only on system 1.
std::vector<QString> cuiSetWin::HeaderTexts() const {
    std::vector<QString> out;
    const cmcEeprom* image = Image();
    if (!image || !wa::HasWorkArea(*image)) return out;
    const int32_t r = RecordAddress();
    if (m_kind == Kind::TalkGroups) {
        out.push_back(platform::fromAnsi(
            GTex().GetText("GI_DecPriTG_Bar", (image->GetByte(r + 7) >> 6) & 1)));
        if (m_system == 0) {
            const int top = std::clamp<int>(wa::Get16(*image, r + 26), 10, 65519);
            out.push_back(QStringLiteral("%1 %2")
                              .arg(platform::fromAnsi(GTex().GetText("GI_GrpIdTop_Bar", 0)))
                              .arg(top));
        }
    } else if (m_system == 1) {
        out.push_back(
            platform::fromAnsi(GTex().GetText("GI_AreaSetBit_Bar", image->GetByte(r + 27) & 1)));
    }
    return out;
}

// The spans per kind are the bytes the window can change. Without a host or work area the snapshot
// stays empty, so Changed reports false and RestoreSnapshot writes nothing.
void cuiSetWin::TakeSnapshot() {
    m_snapshot.clear();
    const cmcEeprom* image = Image();
    if (!image || !wa::HasWorkArea(*image)) return;
    const int32_t r = RecordAddress();
    std::vector<std::pair<int32_t, int>> spans;
    switch (m_kind) {
        case Kind::Repeaters:
            spans = {{r + 27, 2}, {r + 56, 212}};
            break;
        case Kind::TalkGroups:
            spans = {{r + 7, 1}, {r + 268, 3034}};
            break;
        case Kind::BlackList:
            spans = {{r + 3302, 16}};
            break;
    }
    for (auto [at, n] : spans) {
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) bytes[static_cast<size_t>(i)] = image->GetByte(at + i);
        m_snapshot.emplace_back(at, std::move(bytes));
    }
}

// For talk groups, only bit 6 of the flags byte at record+7 counts. With a saved 0x41, a current
// 0x01 differs (true), while a current 0x43 does not.
bool cuiSetWin::Changed() const {
    const cmcEeprom* image = Image();
    if (!image) return false;
    const int32_t flags = RecordAddress() + 7;
    for (const auto& [at, bytes] : m_snapshot) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int32_t a = at + static_cast<int32_t>(i);
            const uint8_t mask = (m_kind == Kind::TalkGroups && a == flags) ? 0x40 : 0xFF;
            if ((image->GetByte(a) & mask) != (bytes[i] & mask)) return true;
        }
    }
    return false;
}

// For talk groups, only bit 6 of the flags byte is put back and the other bits stay current:
// current 0x05 with saved 0x40 becomes (0x05 & ~0x40) | 0x40 = 0x45.
void cuiSetWin::RestoreSnapshot() {
    cmcEeprom* image = Image();
    if (!image) return;
    const int32_t flags = RecordAddress() + 7;
    for (const auto& [at, bytes] : m_snapshot) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int32_t a = at + static_cast<int32_t>(i);
            if (m_kind == Kind::TalkGroups && a == flags)
                image->SetByte(
                    a, static_cast<uint8_t>((image->GetByte(a) & ~0x40) | (bytes[i] & 0x40)));
            else
                image->SetByte(a, bytes[i]);
        }
    }
    // The list counts the sheets show follow the restored record.
    if (m_kind == Kind::TalkGroups)
        wa::SetListCount(*image, wa::kListTalkGroups, wa::TalkGroups(*image, m_system, m_channel));
    // The black list has no list count to refresh.
    if (m_kind == Kind::Repeaters)
        wa::SetListCount(*image, wa::kListRepeaters, wa::Repeaters(*image, m_system, m_channel));
}

// Uses the main form's screen, else the primary screen, else a fixed 1024x768 rectangle at the
// origin.
QRect cuiSetWin::WorkArea() const {
    QScreen* screen = m_mainForm && m_mainForm->screen() ? m_mainForm->screen()
                                                         : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void cuiSetWin::Place(const std::optional<Placement>& stored) {
    // The minimum width is four OK buttons plus gaps, 10 pixels more for the extra Load and Save
    // row; a 75-pixel button gives 324, or 334 for repeaters.
    const int buttonWidth = m_ok->sizeHint().width();
    const int minWidth = m_kind == Kind::Repeaters ? 4 * buttonWidth + 34 : 4 * buttonWidth + 24;
    setMinimumWidth(minWidth);
    // Never smaller than eight header bars, so a few rows of the sheet always show.
    setMinimumHeight(8 * kHeaderHeight);
    const QRect work = WorkArea();
    // A stored placement with zero width or height counts as none and falls through to
    // first-opening placement.
    if (stored && stored->geometry.width() > 0 && stored->geometry.height() > 0) {
        // Where the user left it, pulled back onto the work area; a minimised state is never
        // restored. A window left larger than this work area (another screen) is cut to it,
        // frame included (as wide as the main window's), and fills it in that direction, so its
        // buttons stay within reach.
        QMargins frame;
        // The main form's frame margins count only while it is visible; otherwise the room is the
        // whole work area.
        if (m_mainForm && m_mainForm->isVisible()) {
            const QRect f = m_mainForm->frameGeometry(), c = m_mainForm->geometry();
            frame = QMargins(c.left() - f.left(), c.top() - f.top(), f.right() - c.right(),
                             f.bottom() - c.bottom());
        }
        // For example, a 1920x1040 work area with frame margins 8,31,8,8 leaves a room of
        // 1904x1001.
        const QSize room = work.size().shrunkBy(frame);
        QRect s = stored->geometry;
        // A window too wide moves to the work area's left edge and takes the room's width; the
        // next line does the same for height at the top edge.
        if (s.width() > room.width()) s.setRect(work.left(), s.top(), room.width(), s.height());
        if (s.height() > room.height()) s.setRect(s.left(), work.top(), s.width(), room.height());
        const QRect g = platform::placeOnWorkArea(s, work);
        move(g.topLeft());
        resize(g.size());
        // Only the maximised state is restored; the stored normal geometry was applied above
        // either way.
        if (stored->state & Qt::WindowMaximized) setWindowState(Qt::WindowMaximized);
        return;
    }
    // The first opening: both scroll bars on, the sheet's full width and half a screen high.
    if (m_sheet && m_sheet->Grid()) m_sheet->Grid()->SetScrollBarsOn(true);
    // The width is the sheet's full width plus 40, at least the minimum width; without a sheet it
    // is 400.
    const int width = std::max(minWidth, m_sheet ? m_sheet->FullWidth() + 40 : 400);
    // For example, a work area 1040 high and a 23-pixel button give 520 + 24 + 23 + 40 = 607.
    const int height = work.height() / 2 + kHeaderHeight + m_ok->sizeHint().height() + 40;
    QRect g(0, 0, std::min(width, work.width()), std::min(height, work.height()));
    const QRect main = m_mainForm ? m_mainForm->frameGeometry() : work;
    // Centred on the main window's frame, or on the work area when there is no main form.
    g.moveCenter(main.center());
    // Overlapping the main window from below with room above it: just above it.
    if (g.bottom() > main.bottom() && main.top() - work.top() >= g.height())
        g.moveBottom(main.top() - 1);
    // The max() keeps the clamp range valid when the window is as wide as the work area: with left
    // 0, right 1919 and width 1920, the upper bound becomes 0.
    g.moveLeft(std::clamp(g.left(), work.left(), std::max(work.left(), work.right() - g.width())));
    g.moveTop(std::clamp(g.top(), work.top(), std::max(work.top(), work.bottom() - g.height())));
    move(g.topLeft());
    resize(g.size());
}

// The editor is committed before Finish, so typed text reaches the handler while the sheet still
// exists.
void cuiSetWin::Accept() {
    if (m_finished) return;
    m_accepted = true;
    if (m_sheet) m_sheet->CloseEditor(true);
    Finish();
    hide();
    deleteLater();
}

// The editor closes without committing, so its text is not counted as a change. Declining the
// confirmation returns false and leaves the window open with the edits.
bool cuiSetWin::Cancel() {
    if (m_finished) return true;
    if (m_sheet) m_sheet->CloseEditor(false);
    if (Changed()) {
        const std::string key = m_kind == Kind::Repeaters    ? "GI_Mess_Confirm_Repeater"
                                : m_kind == Kind::TalkGroups ? "GI_Mess_Confirm_TalkGroup"
                                                             : "GI_Mess_Confirm_ASIDBlackList";
        if (platform::showMessage(GTex().GetText("GI_Sys_AppTitle"), GTex().GetTextBlock(key),
                                  platform::MsgIcon::Warning,
                                  platform::MsgButtons::OkCancel) != platform::MsgAnswer::Ok)
            return false;
        RestoreSnapshot();
    }
    Finish();
    hide();
    deleteLater();
    return true;
}

// m_finished is set first, so the destructor, OnEvent and later Accept or Cancel calls skip the
// window. The placement is read before hide() changes the geometry.
void cuiSetWin::Finish() {
    m_finished = true;
    // The placement of the normal state: frame corner and client size.
    Placement p;
    // When maximised, the normal geometry is stored, so a restore brings back the unmaximised
    // size.
    const bool maximised = windowState() & Qt::WindowMaximized;
    const QRect normal = maximised && normalGeometry().isValid() ? normalGeometry() : geometry();
    // For example, a client corner at (108,131) with a frame corner at (100,100) gives an offset
    // of (8,31), so the stored rectangle starts at the frame corner.
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    p.geometry = QRect(normal.topLeft() - frameOffset, normal.size());
    p.state = maximised ? Qt::WindowMaximized : Qt::WindowNoState;
    if (m_sheet) p.cursor = m_sheet->CurrentPosition();
    if (Store().store)
        Store().store(SheetKey(m_kind), p);
    else
        Placements()[SheetKey(m_kind)] = p;
    if (m_mainForm) m_mainForm->setEnabled(true);
    cmcEvMan* ev = cmcEvMan::Instance();
    if (ev) ev->Post(2);
    // The repeater count is written into record byte 58 before the sheet goes.
    if (m_kind == Kind::Repeaters) {
        if (cmcEeprom* image = Image(); image && wa::HasWorkArea(*image))
            image->SetByte(RecordAddress() + 58,
                           static_cast<uint8_t>(wa::Repeaters(*image, m_system, m_channel)));
    }
    // The sheet is deleted here, before the channel-list state and the window channel are put
    // back, so its teardown still sees this channel.
    m_sheet.reset();
    *(&ChannelListState()) = *m_savedState;
    cuiStMch::SetWindowChannel(-1, 0);
    if (ev) {
        // Event 1 carries this window's pointer.
        ev->Post(1, reinterpret_cast<intptr_t>(this));
        ev->Post(13);
    }
    if (m_afterClose) m_afterClose();
}

// Event 21 closes the window as OK, while it has not finished.
void cuiSetWin::OnEvent(void* self, const cmcEvent& e) {
    auto* w = static_cast<cuiSetWin*>(self);
    if (e.number == kEvSetWindowClose && !w->m_finished) w->Accept();
}

// Once finished, the close is accepted; otherwise Cancel decides, and a refused confirmation
// ignores the close.
void cuiSetWin::closeEvent(QCloseEvent* e) {
    if (m_finished || Cancel()) {
        e->accept();
        return;
    }
    e->ignore();
}

// Escape cancels; when the user chooses to stay, the key does nothing more.
void cuiSetWin::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(e);
}
