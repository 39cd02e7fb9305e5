#pragma once
// Edit > Undo and Redo for a document: two actions whose texts name the step they take back or
// do again ("Undo Change Name"), with Ctrl+Z, and Ctrl+Shift+Z and Ctrl+Y. The window records
// a step after every change (Record) and redraws on changed(); New, Open and a clone read clear
// the history in the document itself.
#include <QObject>
#include <functional>
#include <string>

class QAction;
class indDocument;

class cuiUndo : public QObject {
    Q_OBJECT
  public:
    cuiUndo(indDocument& document, QObject* parent = nullptr);

    QAction* UndoAction() const { return m_undo; }
    QAction* RedoAction() const { return m_redo; }

    // Records the changes since the last step as one step named name; the actions follow.
    bool Record(const std::string& name);
    void Undo();
    void Redo();
    // Texts and enabled states from the history (after New, Open, read).
    void Update();

    // Runs before an undo or redo: the window commits what is being typed, so that the step
    // taken back is the latest change and nothing typed is lost (it can be redone).
    std::function<void()> beforeStep;

  signals:
    // The image changed by undo or redo: views redraw, the title shows the modified mark.
    void changed();

  private:
    indDocument& m_document;
    QAction* m_undo;
    QAction* m_redo;
};
