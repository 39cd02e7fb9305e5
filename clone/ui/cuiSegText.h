#pragma once
// The segment text window: edits a name the transceiver shows on its segment display. A text
// box holds the name's editing form, a preview draws it in segment form as it changes, and the
// character sheet GI_Sheet_Sel_Text offers every character (its Flex0 cells; Space or a double
// click inserts one at the caret, a typed character too). Enter or OK commits (at most once),
// Escape or Cancel closes without a change; losing activation and event 21 commit unless the
// window was cancelled; event 1 naming the opener's grid cancels.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clone/cells/cmcCellCapsule.h"

class QLineEdit;
class cuiSheet;
struct cmcEvent;

class cuiSegText : public QWidget {
    Q_OBJECT

  public:
    // text: the name's editing form; owner: the grid of the opening sheet (event 1 naming it
    // cancels); commit receives the text box's text once.
    cuiSegText(const std::string& text, bool selectAll, const cmcCellCapsule* opening,
               QObject* owner, std::function<void(const std::string&)> commit,
               const std::vector<QIcon>* images);
    ~cuiSegText() override;

    QLineEdit* TextBox() const { return m_text; }
    QWidget* Preview() const { return m_preview; }
    cuiSheet* Sheet() const { return m_sheet.get(); }
    bool Committed() const { return m_committed; }
    bool Cancelled() const { return m_cancelled; }

    // Inserts the character of a code at the caret (replacing the selection).
    void InsertCode(int code);
    void Commit();
    void Cancel();
    // The name bytes the text box holds now.
    std::vector<uint8_t> NameBytes() const;

  protected:
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    static void OnEvent(void* self, const cmcEvent& e);
    void HookSheet();
    int CurrentCode() const;  // the Flex0 cell under the sheet's cursor, -1 when none
    void CloseWindow();

    QLineEdit* m_text = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_sheetPanel = nullptr;
    std::unique_ptr<cuiSheet> m_sheet;
    // The owner's address: the notice that it is gone comes after it was deleted.
    intptr_t m_ownerId = 0;
    std::function<void(const std::string&)> m_commit;
    bool m_committed = false;
    bool m_cancelled = false;
    bool m_closing = false;
};
