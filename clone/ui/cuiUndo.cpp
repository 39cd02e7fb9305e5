/*
 * Keeps a document's Undo and Redo actions in step with its history: every call that can change
 * the history (Record, Undo, Redo) ends with Update, which rewrites both labels and enabled
 * states. Undo and Redo run beforeStep first and emit changed only when the document actually took
 * a step.
 */
#include "clone/ui/cuiUndo.h"

#include <QAction>
#include <QKeySequence>

#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"
#include "platform/Charset.h"

namespace {

// Overlay texts are ANSI; they are converted to UTF-8 before Qt reads them.
QString Text(const std::string& ansi) {
    return QString::fromStdString(platform::ansiToUtf8(ansi));
}

}  // namespace

cuiUndo::cuiUndo(indDocument& document, QObject* parent)
    : QObject(parent), m_document(document), m_undo(new QAction(this)), m_redo(new QAction(this)) {
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_undo, &QAction::triggered, this, &cuiUndo::Undo);
    connect(m_redo, &QAction::triggered, this, &cuiUndo::Redo);
    // Gives the actions their texts and enabled states before any step exists.
    Update();
}

bool cuiUndo::Record(const std::string& name) {
    const bool recorded = m_document.History().Record(name, m_document.Working());
    Update();
    return recorded;
}

void cuiUndo::Undo() {
    if (beforeStep) beforeStep();
    const bool done = m_document.Undo();
    Update();
    // Update runs even when nothing was undone, but views are told to redraw only when the step
    // happened.
    if (done) emit changed();
}

void cuiUndo::Redo() {
    if (beforeStep) beforeStep();
    const bool done = m_document.Redo();
    Update();
    if (done) emit changed();
}

void cuiUndo::Update() {
    const indUndo& h = m_document.History();
    auto label = [](const char* key, const std::string& step) {
        QString text = Text(GTex().GetText(key));
        // An empty step name leaves the bare overlay word, e.g. "Undo"; otherwise one space joins
        // them, as in "Undo Change Name".
        if (!step.empty()) text += ' ' + Text(step);
        return text;
    };
    m_undo->setText(label("GI_Undo_Undo", h.UndoName()));
    m_redo->setText(label("GI_Undo_Redo", h.RedoName()));
    m_undo->setEnabled(h.CanUndo());
    m_redo->setEnabled(h.CanRedo());
}
