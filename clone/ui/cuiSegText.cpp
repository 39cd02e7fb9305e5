/*
 * Implements the segment text editor window and its helpers. The constructor stacks a text box, a
 * PreviewBox that redraws the text box's name bytes as segment patterns whenever the text changes,
 * and the GI_Sheet_Sel_Text character sheet, whose cells are repainted as segments by a wrapped
 * cell handler. HookSheet chains the sheet's grid callbacks so double clicks, Space and typed
 * characters insert codes into the text box. Commit, Cancel, activation loss and the event
 * manager's events all funnel into CloseWindow, where m_closing ensures the commit callback runs
 * at most once and nothing acts after closing has begun.
 */
#include "clone/ui/cuiSegText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcSegment.h"
#include "clone/cells/indActiveCell.h"
#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSheet.h"
#include "platform/QtPlatform.h"

namespace {

constexpr uint8_t kEvOwnerGone = 1;
constexpr uint8_t kEvCommitEditors = 21;

// The user-defined patterns of the document (32 bytes), empty without one.
std::vector<uint8_t> UserPatterns() {
    // Empty when there is no cell host or the working image is too short to hold all 32 bytes;
    // callers then pass nullptr to cmcSegment::Pattern.
    std::vector<uint8_t> out;
    indCellHost* host = indActiveCell::Host();
    if (!host) return out;
    const cmcEeprom& image = host->Document().Working();
    if (image.Size() < cmcSegment::kUserCharBase + 32) return out;
    for (int i = 0; i < 32; ++i) out.push_back(image.GetByte(cmcSegment::kUserCharBase + i));
    return out;
}

// Draws name bytes in segment form inside a black frame.
class PreviewBox final : public QWidget {
  public:
    PreviewBox(cuiSegText* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        // The 2-pixel inset used below keeps the segments inside this frame, and the layout gets
        // width and height less 4 for the same reason.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
        const std::vector<uint8_t> bytes = m_owner->NameBytes();
        if (bytes.empty()) return;
        const cmcSegment::Geometry& g = cmcSegment::OverlayGeometry();
        // At least eight character positions are laid out, so a short name keeps the same
        // character size; for example three bytes fill the first three of eight slots.
        const int chars = std::max<int>(8, static_cast<int>(bytes.size()));
        const auto layout = cmcSegment::Layout::Fit(g, width() - 4, height() - 4, chars);
        const std::vector<uint8_t> user = UserPatterns();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint16_t pattern =
                cmcSegment::Pattern(bytes[i], user.empty() ? nullptr : user.data());
            for (int s = 0; s < cmcSegment::kSegments; ++s) {
                // Bit s of the pattern selects segment s; only set segments are drawn, each as a
                // filled black polygon.
                if (!(pattern & (1u << s))) continue;
                QPolygonF poly;
                for (const auto& pt : layout.Polygon(g, static_cast<int>(i), s))
                    poly << QPointF(pt.x + 2, pt.y + 2);
                p.drawPolygon(poly);
            }
        }
    }

  private:
    cuiSegText* m_owner;
};

// The character cells (Flex0, the argument the code) are drawn as the display shows them: the
// sheet's handler serves them as usual, then the cell paints the code's segments instead of its
// text.
void DrawCharactersAsSegments(cuiSheet& sheet) {
    cuiCellServe inner = sheet.Handler();
    // The previous handler is captured and still runs first, so the cell keeps its usual content
    // and notifications, and its result is returned unchanged.
    sheet.SetHandler([inner](cmcCellCapsule& cap, bool notify) -> uint8_t {
        const uint8_t result = inner ? inner(cap, notify) : 0;
        // Only Flex0 cells with an argument from 0 to 127 are turned into one segment character;
        // other cells keep what the inner handler made.
        if (cap.canvas && cap.cell && cap.cell->key == Flex0 && cap.cell->argument >= 0 &&
            cap.cell->argument < 128) {
            const std::vector<uint8_t> user = UserPatterns();
            cap.canvas->segmentChars = 1;
            cap.canvas->segments[0] = cmcSegment::Pattern(static_cast<uint8_t>(cap.cell->argument),
                                                          user.empty() ? nullptr : user.data());
        }
        return result;
    });
}

QFrame* Panel(QWidget* parent) {
    auto* f = new QFrame(parent);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(5, 5, 5, 5);
    l->setSpacing(0);
    return f;
}

}  // namespace

// The owner is kept only as an address to compare with event 1's parameter; it is never
// dereferenced.
cuiSegText::cuiSegText(const std::string& text, bool selectAll, const cmcCellCapsule* opening,
                       QObject* owner, std::function<void(const std::string&)> commit,
                       const std::vector<QIcon>* images)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_ownerId(reinterpret_cast<intptr_t>(owner)),
      m_commit(std::move(commit)) {
    auto* outer = new QFrame(this);
    outer->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->setLineWidth(2);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(outer);
    auto* layout = new QVBoxLayout(outer);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    QFrame* textPanel = Panel(outer);
    m_text = new QLineEdit(textPanel);
    // The caret goes to the end unless the whole text is to be selected, so typing either replaces
    // or appends.
    m_text->setMaxLength(1024);
    m_text->setText(platform::fromAnsi(text));
    if (selectAll)
        m_text->selectAll();
    else
        m_text->setCursorPosition(static_cast<int>(m_text->text().size()));
    textPanel->layout()->addWidget(m_text);
    // One and a half lines of the text box font plus the panel's 5-pixel margins top and bottom; a
    // 16-pixel font gives 34.
    const int textHeight = m_text->fontMetrics().height() * 3 / 2 + 10;
    textPanel->setFixedHeight(textHeight);
    layout->addWidget(textPanel);

    QFrame* previewPanel = Panel(outer);
    m_preview = new PreviewBox(this, previewPanel);
    previewPanel->layout()->addWidget(m_preview);
    // The preview panel is 2 pixels taller than the text panel, which the window height below
    // counts as textHeight * 2 + 2.
    previewPanel->setFixedHeight(textHeight + 2);
    layout->addWidget(previewPanel);

    QFrame* sheetPanel = Panel(outer);
    m_sheetPanel = new QWidget(sheetPanel);
    m_sheetPanel->setLayout(new QVBoxLayout);
    m_sheetPanel->layout()->setContentsMargins(0, 0, 0, 0);
    sheetPanel->layout()->addWidget(m_sheetPanel);
    layout->addWidget(sheetPanel, 1);

    auto* buttonPanel = new QWidget(outer);
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(5, 5, 5, 5);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* ok = new QPushButton(platform::fromAnsi(GTex().GetText("GI_AppInd_Button_OkCancel", 0)),
                               buttonPanel);
    auto* cancel = new QPushButton(
        platform::fromAnsi(GTex().GetText("GI_AppInd_Button_OkCancel", 1)), buttonPanel);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(buttonPanel);
    connect(ok, &QPushButton::clicked, this, [this] { Commit(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(m_text, &QLineEdit::textChanged, this, [this] { m_preview->update(); });
    // The filter catches Enter and Escape in the text box before the line edit handles them.
    m_text->installEventFilter(this);

    m_sheet = cuiSheet::Create(m_sheetPanel, "GI_Sheet_Sel_Text", images, opening);
    if (m_sheet) {
        m_sheet->Show();
        // The segment drawing wraps the handler after the sheet is shown, and HookSheet chains the
        // grid callbacks that exist at this point.
        DrawCharactersAsSegments(*m_sheet);
        HookSheet();
        // Sheet, its vertical scroll bar, the panel borders and the bevels.
        const int extra =
            style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * 5 + 2 * 2 + 2 * 2 + 4;
        // The window is at least 240 pixels wide and shows about five eighths of the sheet's full
        // height; the rest scrolls.
        resize(std::max(m_sheet->FullWidth() + extra, 240),
               textHeight * 2 + 2 + m_sheet->FullHeight() * 5 / 8 + ok->sizeHint().height() + 24);
    }
    // Events arrive until the destructor unsubscribes; OnEvent ignores them once closing has
    // begun.
    if (auto* ev = cmcEvMan::Instance()) ev->Subscribe(&cuiSegText::OnEvent, this);
}

cuiSegText::~cuiSegText() {
    if (auto* ev = cmcEvMan::Instance()) ev->Unsubscribe(&cuiSegText::OnEvent, this);
}

std::vector<uint8_t> cuiSegText::NameBytes() const {
    return cmcSegment::FromEditText(platform::toAnsi(m_text->text()));
}

int cuiSegText::CurrentCode() const {
    if (!m_sheet || !m_sheet->Grid()) return -1;
    const cmcCellObj* cell = m_sheet->CurrentCell();
    // Only Flex0 cells stand for characters; -1 for any other cell, none, or a sheet without a
    // grid.
    return cell && cell->key == Flex0 ? cell->argument : -1;
}

void cuiSegText::InsertCode(int code) {
    // Codes outside 0..255 are ignored; codes below 16 insert an empty string, which still
    // replaces any selection.
    if (code < 0 || code > 255) return;
    const uint8_t byte = static_cast<uint8_t>(code);
    const std::string form = code < 16 ? std::string() : cmcSegment::ToEditText(&byte, 1);
    m_text->insert(platform::fromAnsi(form));
}

void cuiSegText::HookSheet() {
    cuiGrid* grid = m_sheet->Grid();
    auto doubleClick = grid->onDoubleClick;
    // Each hook keeps the grid's earlier callback and passes on what it does not handle, here a
    // double click on a cell that is no character.
    grid->onDoubleClick = [this, doubleClick](QMouseEvent* e) {
        const int code = CurrentCode();
        if (code < 0) {
            if (doubleClick) doubleClick(e);
            return;
        }
        InsertCode(code);
        m_text->setFocus();
    };
    auto keyDown = grid->onKeyDown;
    grid->onKeyDown = [this, keyDown](QKeyEvent* e) {
        switch (e->key()) {
            case Qt::Key_Space:
                // Space inserts the current cell's code; on a non-character cell the key goes on
                // to the earlier handler.
                if (CurrentCode() >= 0) {
                    InsertCode(CurrentCode());
                    return true;
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Commit();
                return true;
            case Qt::Key_Backspace:
            // Backspace and Escape only move focus back to the text box; the text is edited or the
            // window closed from there.
            case Qt::Key_Escape:
                m_text->setFocus();
                return true;
            default:
                break;
        }
        return keyDown ? keyDown(e) : false;
    };
    auto keyPress = grid->onKeyPress;
    grid->onKeyPress = [this, keyPress](int code) {
        // Printable codes from 33 to 255 except 127 are inserted directly; Space is left to
        // onKeyDown and control codes to the earlier handler.
        if (code > 32 && code != 127 && code < 256) {
            InsertCode(code);
            m_text->setFocus();
            return;
        }
        if (keyPress) keyPress(code);
    };
}

bool cuiSegText::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_text && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            Commit();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            Cancel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void cuiSegText::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(e);
}

void cuiSegText::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Clicking elsewhere commits the text; m_closing stops this when hide itself takes away the
    // activation.
    if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !m_closing)
        Commit();
}

void cuiSegText::Commit() {
    if (m_closing) return;
    // After a cancel or an earlier commit the window only closes, so the callback never runs
    // twice.
    if (m_cancelled || m_committed) {
        CloseWindow();
        return;
    }
    m_committed = true;
    const std::string text = platform::toAnsi(m_text->text());
    // The callback runs only after CloseWindow has set m_closing and hidden the window, so any
    // activation change or event it causes cannot commit a second time.
    auto commit = m_commit;
    CloseWindow();
    if (commit) commit(text);
}

void cuiSegText::Cancel() {
    if (m_closing) return;
    m_cancelled = true;
    CloseWindow();
}

void cuiSegText::CloseWindow() {
    m_closing = true;
    hide();
    // Deletion is deferred so code still on the stack, such as the button's clicked handler or
    // this callback chain, finishes on a living object.
    deleteLater();
}

void cuiSegText::OnEvent(void* self, const cmcEvent& e) {
    auto* w = static_cast<cuiSegText*>(self);
    if (w->m_closing) return;
    // Only an event 1 whose parameter equals the stored owner address cancels; with no owner
    // (address 0) it never does, while event 21 commits any open window.
    if (e.number == kEvOwnerGone && w->m_ownerId != 0 && e.param1 == w->m_ownerId)
        w->Cancel();
    else if (e.number == kEvCommitEditors)
        w->Commit();
}
