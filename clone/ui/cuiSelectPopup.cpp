/*
 * Implements a frameless selection popup that shows one sheet below a cell of another sheet. The
 * constructor builds the sheet in popup selection mode with the caller's handler, sizes the popup
 * with Fit and places it with Place inside the screen's work area. Escape, hiding, deactivation, a
 * chosen or cancelled selection, event 21, or event 1 naming the owner all lead to CloseLater,
 * which runs once, emits closed and defers deletion; m_chosen records whether a selection closed
 * it.
 */
#include "clone/ui/cuiSelectPopup.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "clone/cells/cmcEvMan.h"
#include "clone/ui/cuiGrid.h"

namespace {
constexpr uint8_t kEvSheetGone = 1;
constexpr uint8_t kEvCommitEditors = 21;
}  // namespace

cuiSelectPopup::cuiSelectPopup(const cmcCellCapsule& parentCapsule, const std::string& sheetLink,
                               const QRect& cellOnScreen, const std::vector<QIcon>* images,
                               cuiCellServe handler, QWidget* owner)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      m_parentCapsule(std::make_unique<cmcCellCapsule>(parentCapsule)),
      m_owner(owner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sheet = cuiSheet::Create(this, sheetLink, images, m_parentCapsule.get());
    m_sheet->SetPopupSelectionMode(true);
    m_sheet->SetHandler(std::move(handler));
    m_sheet->onChosen = [this] {
        m_chosen = true;
        CloseLater();
    };
    m_sheet->onCancel = [this] { CloseLater(); };
    m_sheet->Show();

    // Sized to the whole sheet without scroll bars, unless the work area is too small.
    m_sheet->Grid()->SetScrollBarsOn(false);
    QScreen* screen = QGuiApplication::screenAt(cellOnScreen.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Without any screen a 1024×768 work area is assumed.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize full(m_sheet->FullWidth(), m_sheet->FullHeight());
    bool bars = false;
    const QSize size = Fit(full, work, &bars);
    if (bars) m_sheet->Grid()->SetScrollBarsOn(true);
    setGeometry(Place(size, cellOnScreen, work));
    if (auto* ev = cmcEvMan::Instance()) ev->Subscribe(&cuiSelectPopup::OnEvent, this);
    show();
    m_sheet->Grid()->setFocus(Qt::PopupFocusReason);
}

cuiSelectPopup::~cuiSelectPopup() {
    m_closing = true;
    if (auto* ev = cmcEvMan::Instance()) ev->Unsubscribe(&cuiSelectPopup::OnEvent, this);
    m_sheet.reset();
}

QSize cuiSelectPopup::Fit(const QSize& full, const QRect& work, bool* scrollBars) {
    *scrollBars = full.width() > work.width() || full.height() > work.height();
    if (!*scrollBars) return full;
    // Each dimension is capped separately; for example a 300×900 sheet in a 1024×768 work area
    // becomes 300×768 with scroll bars.
    return {std::min(full.width(), work.width()), std::min(full.height(), work.height())};
}

QRect cuiSelectPopup::Place(const QSize& size, const QRect& cell, const QRect& work) {
    const int workBottom = work.top() + work.height();
    const int workRight = work.left() + work.width();
    int top = cell.top() + cell.height();
    bool atBottom = false;
    // Below the cell first, else above it, else pinned to the work area's bottom; e.g. cell top
    // 700 and height 20 with a 100-high popup in a 768-high area gives top 600.
    if (top + size.height() > workBottom) {
        if (cell.top() - size.height() >= work.top()) {
            top = cell.top() - size.height();
        } else {
            top = workBottom - size.height();
            atBottom = true;
        }
    }
    int left = cell.left() + 8;
    if (left + size.width() > workRight) {
        left = workRight - size.width();
        // When the popup is pinned to the bottom and would cover the cell, it moves to the cell's
        // left side if there is room.
        if (atBottom && size.width() < cell.left() - work.left()) left = cell.left() - size.width();
    }
    // The final clamp keeps the top-left corner inside the work area even when the popup is larger
    // than it.
    return {std::max(work.left(), left), std::max(work.top(), top), size.width(), size.height()};
}

void cuiSelectPopup::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        CloseLater();
        return;
    }
    QFrame::keyPressEvent(e);
}

void cuiSelectPopup::hideEvent(QHideEvent* e) {
    QFrame::hideEvent(e);
    // Any hide, including one from Qt closing the popup on an outside click, ends the popup;
    // CloseLater's own hide re-enters here harmlessly.
    CloseLater();
}

bool cuiSelectPopup::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate) CloseLater();
    return QFrame::event(e);
}

void cuiSelectPopup::OnEvent(void* self, const cmcEvent& e) {
    auto* p = static_cast<cuiSelectPopup*>(self);
    // Event 21 closes every popup; event 1 closes only the popup whose owner address matches its
    // parameter.
    if (e.number == kEvCommitEditors ||
        (e.number == kEvSheetGone && e.param1 == reinterpret_cast<intptr_t>(p->m_owner)))
        p->CloseLater();
}

void cuiSelectPopup::CloseLater() {
    // m_closing makes this run once and is also set by the destructor, so a hide during
    // destruction schedules nothing.
    if (m_closing) return;
    m_closing = true;
    // Unsubscribing at once prevents further events from reaching a popup that is only waiting for
    // deferred deletion.
    if (auto* ev = cmcEvMan::Instance()) ev->Unsubscribe(&cuiSelectPopup::OnEvent, this);
    hide();
    emit closed();
    deleteLater();
}
