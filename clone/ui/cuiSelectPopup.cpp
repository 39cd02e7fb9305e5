#include "clone/ui/cuiSelectPopup.h"

#include <QKeyEvent>

cuiSelectPopup::cuiSelectPopup(const cmcCellCapsule& parentCapsule, const std::string&,
                               const QRect&, const std::vector<QIcon>*, cuiCellServe,
                               QWidget* owner)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      m_parentCapsule(std::make_unique<cmcCellCapsule>(parentCapsule)),
      m_owner(owner) {}
cuiSelectPopup::~cuiSelectPopup() = default;
QRect cuiSelectPopup::Place(const QSize& size, const QRect&, const QRect&) {
    return QRect({}, size);
}
QSize cuiSelectPopup::Fit(const QSize& full, const QRect&, bool* scrollBars) {
    *scrollBars = false;
    return full;
}
void cuiSelectPopup::keyPressEvent(QKeyEvent* e) {
    QFrame::keyPressEvent(e);
}
void cuiSelectPopup::hideEvent(QHideEvent* e) {
    QFrame::hideEvent(e);
}
bool cuiSelectPopup::event(QEvent* e) {
    return QFrame::event(e);
}
void cuiSelectPopup::OnEvent(void*, const cmcEvent&) {}
void cuiSelectPopup::CloseLater() {}
