#pragma once
// A selection popup: a borderless top-level window under (or above) a cell that holds a sheet in
// popup-selection mode, usually a choice list. Hovering moves the cursor, a left click or Enter
// chooses: the capsule that opened the popup goes to the handler again with the chosen item as
// its answer source. The popup closes when it loses activation, on Escape (nothing chosen), on
// event 21 and on event 1 naming the sheet that opened it.
//
// The second form holds a channel sheet (link class St_Mch) with a parameter instead of a plain
// sheet; the code choice windows of the value codecs use it.
#include <QFrame>
#include <memory>
#include <string>
#include <vector>

#include "clone/ui/cuiSheet.h"

class cuiSelectPopup : public QFrame {
    Q_OBJECT

  public:
    // parentCapsule: the capsule of the cell that asked (copied). cellOnScreen: that cell's
    // rectangle in global coordinates. sheetLink: a sheet link ("[St_Mch]key,param") or a
    // plain sheet key.
    cuiSelectPopup(const cmcCellCapsule& parentCapsule, const std::string& sheetLink,
                   const QRect& cellOnScreen, const std::vector<QIcon>* images,
                   cuiCellServe handler, QWidget* owner);
    ~cuiSelectPopup() override;

    cuiSheet* Sheet() const { return m_sheet.get(); }
    // The grid the popup belongs to (event 1 naming it closes the popup).
    QWidget* Owner() const { return m_owner; }
    bool Chosen() const { return m_chosen; }

    // Where a popup of size goes for a cell (global coordinates) inside the work area.
    static QRect Place(const QSize& size, const QRect& cell, const QRect& workArea);
    // The popup's size for a sheet's full size, clamped to the work area; scrollBars tells
    // whether the sheet needs its scroll bars.
    static QSize Fit(const QSize& full, const QRect& workArea, bool* scrollBars);

  signals:
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

  private:
    static void OnEvent(void* self, const cmcEvent& e);
    void CloseLater();

    std::unique_ptr<cmcCellCapsule> m_parentCapsule;
    std::unique_ptr<cuiSheet> m_sheet;
    QWidget* m_owner = nullptr;
    bool m_chosen = false;
    bool m_closing = false;
};
