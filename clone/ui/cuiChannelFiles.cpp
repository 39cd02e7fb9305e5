/*
 * Adds channel import and export as comma-separated text, plus a cable test, to the main window's
 * menus. The constructor makes the three actions and connects each to its Cmd method. It places
 * them in the File menu before the print command and at the end of the Port menu. CmdImport and
 * CmdExport get a path from a replaceable dialog hook or from a Qt file dialog, then pass it to
 * ImportPath or ExportPath, which do the file work and show every message. An import is parsed
 * into a copy of the working image and assigned back only after the user confirms; an undo step
 * and a refresh of the main window follow.
 */
#include "clone/ui/cuiChannelFiles.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "clone/cells/cmcEvMan.h"
#include "clone/cells/indActiveCell.h"
#include "clone/cells/indChannelCsv.h"
#include "clone/image/cmcEeprom.h"
#include "clone/link/cmcCableTest.h"
#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiMain.h"
#include "clone/ui/cuiMenu.h"
#include "platform/AtomicFile.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

namespace {

// Window title for every message box this file shows.
std::string Caption() {
    return GTex().GetText("GI_Sys_AppTitle");
}

// Replaces every occurrence of what. The next search starts after the inserted text, so a
// replacement that itself contains what is not replaced again. Example: "%PATH% or %PATH%" with
// %PATH% replaced by a.csv gives "a.csv or a.csv".
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// At most this many notes are listed in a message; the rest are counted.
constexpr size_t kNotesShown = 12;

// Each note becomes a line that starts with a newline, so the result can be appended straight to a
// message text; refused notes get "not taken: " before their text. With 15 notes, 12 lines are
// listed and "(3 more)" closes the text; with no notes the result is empty.
std::string NoteLines(const std::vector<indChannelCsv::Note>& notes) {
    std::string s;
    for (size_t i = 0; i < notes.size() && i < kNotesShown; ++i) {
        s += "\nLine " + std::to_string(notes[i].line) + ": " +
             (notes[i].refused ? "not taken: " : "") + notes[i].text;
    }
    if (notes.size() > kNotesShown)
        s += "\n(" + std::to_string(notes.size() - kNotesShown) + " more)";
    return s;
}

// The top-level menu whose items include the action.
QMenu* MenuOf(QAction* action) {
    if (!action) return nullptr;
    // Returns the first menu the action has been added to, or null when it is in none.
    for (QObject* o : action->associatedObjects()) {
        if (auto* m = qobject_cast<QMenu*>(o)) return m;
    }
    return nullptr;
}

}  // namespace

// Parented to the main window, so it lives as long as that window. If the menu or an anchor action
// cannot be found, the actions still exist but are left out of that menu.
cuiChannelFiles::cuiChannelFiles(cuiMain& main) : QObject(&main), m_main(main) {
    importAction = new QAction(QString::fromStdString(GTex().GetText("GI_Menu_Csv_Import")), this);
    exportAction = new QAction(QString::fromStdString(GTex().GetText("GI_Menu_Csv_Export")), this);
    testCableAction =
        new QAction(QString::fromStdString(GTex().GetText("GI_Menu_Port_TestCable")), this);
    connect(importAction, &QAction::triggered, this, [this] { CmdImport(); });
    connect(exportAction, &QAction::triggered, this, [this] { CmdExport(); });
    connect(testCableAction, &QAction::triggered, this, [this] { CmdTestCable(); });
    if (cuiMenu* menu = m_main.Menu()) {
        // Beside the file commands, before the print commands; at the end of the Port menu.
        QAction* print = menu->Action(CL_Menu_File_Print_Current);
        // Each insertAction before print keeps the order import, export, separator, then print.
        if (QMenu* file = MenuOf(print)) {
            file->insertAction(print, importAction);
            file->insertAction(print, exportAction);
            file->insertSeparator(print);
        }
        if (QMenu* port = MenuOf(menu->Action(CL_Menu_Port_Usb))) {
            port->addSeparator();
            port->addAction(testCableAction);
        }
    }
}

void cuiChannelFiles::CmdImport() {
    std::string path;
    // A set hook replaces the Qt dialog. The dialog opens in the document's current directory, and
    // an empty result counts as cancel.
    const bool chosen = importDialog ? importDialog(path) : [&] {
        const QString p = QFileDialog::getOpenFileName(
            m_main.Form(), QString(), platform::fromAnsi(m_main.Document().CurrentDirectory()),
            "Channel files (*.csv);;All files (*)");
        path = platform::toAnsi(p);
        return !p.isEmpty();
    }();
    if (chosen) ImportPath(path);
}

void cuiChannelFiles::CmdExport() {
    std::string path;
    // Same choice as the import, with a save dialog; the chosen path is passed on as it stands.
    const bool chosen = exportDialog ? exportDialog(path) : [&] {
        const QString p = QFileDialog::getSaveFileName(
            m_main.Form(), QString(), platform::fromAnsi(m_main.Document().CurrentDirectory()),
            "Channel files (*.csv);;All files (*)");
        path = platform::toAnsi(p);
        return !p.isEmpty();
    }();
    if (chosen) ExportPath(path);
}

bool cuiChannelFiles::ExportPath(const std::string& path) {
    std::vector<indChannelCsv::Note> notes;
    // Notes from the export do not stop the write. They are shown as a warning only after the file
    // is written, and the result is still true.
    const std::string text = indChannelCsv::Export(m_main.Document().Working(), &notes);
    std::string error;
    // On a failed write the message names the path and the reason the writer reported, and nothing
    // else is shown.
    if (!platform::writeFileAtomically(path, text, &error)) {
        platform::showMessage(
            Caption(),
            Replace(Replace(GTex().GetTextBlock("GI_AppMess_Csv_CannotWrite"), "%PATH%", path),
                    "%REASON%", error),
            platform::MsgIcon::Error);
        return false;
    }
    if (!notes.empty()) {
        platform::showMessage(
            Caption(),
            Replace(GTex().GetTextBlock("GI_AppMess_Csv_ExportNotes"), "%PATH%", path) +
                NoteLines(notes),
            platform::MsgIcon::Warning);
    }
    return true;
}

bool cuiChannelFiles::ImportPath(const std::string& path) {
    QFile in(platform::fromAnsi(path));
    // A file that cannot be opened gives an error with Qt's reason and leaves the document as it
    // was.
    if (!in.open(QIODevice::ReadOnly)) {
        platform::showMessage(
            Caption(),
            Replace(Replace(GTex().GetTextBlock("GI_AppMess_Csv_CannotRead"), "%PATH%", path),
                    "%REASON%", platform::toAnsi(in.errorString())),
            platform::MsgIcon::Error);
        return false;
    }
    const QByteArray bytes = in.readAll();
    // The whole file is read before the question is asked. Yes passes true to Import's last
    // argument and No passes false; Cancel ends here.
    const platform::MsgAnswer how =
        platform::showMessage(Caption(), GTex().GetTextBlock("GI_AppMess_Csv_AppendQuestion"),
                              platform::MsgIcon::Question, platform::MsgButtons::YesNoCancel);
    if (how == platform::MsgAnswer::Cancel) return false;
    indDocument& doc = m_main.Document();
    // Rows go into a copy, so a bad header, a Cancel at the confirmation, or refused rows never
    // touch the working image.
    cmcEeprom copy;
    copy.Assign(doc.Working());
    const indChannelCsv::ImportResult r =
        indChannelCsv::Import(copy, std::string_view(bytes.constData(), size_t(bytes.size())),
                              how == platform::MsgAnswer::Yes);
    // A missing header rejects the whole file, even if some rows could be read.
    if (r.badHeader) {
        platform::showMessage(
            Caption(), Replace(GTex().GetTextBlock("GI_AppMess_Csv_NoHeader"), "%PATH%", path),
            platform::MsgIcon::Error);
        return false;
    }
    std::string text =
        Replace(GTex().GetTextBlock("GI_AppMess_Csv_Confirm"), "%TAKEN%", std::to_string(r.taken));
    text = Replace(text, "%REFUSED%", std::to_string(r.refused)) + NoteLines(r.notes);
    // The warning icon appears when any row was refused, the question icon otherwise; any answer
    // but OK drops the copy.
    const platform::MsgAnswer take = platform::showMessage(
        Caption(), text, r.refused ? platform::MsgIcon::Warning : platform::MsgIcon::Question,
        platform::MsgButtons::OkCancel);
    if (take != platform::MsgAnswer::Ok) return false;
    // Only now does the working image change. The undo step, list event, sheet reopen, modified
    // check and warning refresh all follow, so they see the imported channels.
    doc.Working().Assign(copy);
    // The whole import is one step of the undo history.
    m_main.RecordStep(GTex().GetText("GI_Undo_ImportChannels"));
    // The event is posted only when an event manager instance exists.
    if (cmcEvMan* events = cmcEvMan::Instance()) events->Post(kEvListsChanged);
    m_main.ReopenSheet();
    m_main.CheckModified();
    m_main.StartWarningRefresh();
    return true;
}

void cuiChannelFiles::CmdTestCable() {
    // Does nothing, and shows no message, while a clone operation is running.
    if (m_main.CloneBusy()) return;
    // Run blocks the event loop, so the wait cursor is set for its duration and restored before
    // the result is shown. A failed report gets the error icon.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const cmcCableTest::Report report =
        cmcCableTest::Run(m_main.GetSetting(indCellHost::Setting::Port));
    QApplication::restoreOverrideCursor();
    platform::showMessage(
        Caption(), cmcCableTest::Message(report),
        cmcCableTest::Failed(report) ? platform::MsgIcon::Error : platform::MsgIcon::Information);
}
