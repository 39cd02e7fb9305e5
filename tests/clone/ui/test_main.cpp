// The main window: its build from the settings, sheets opened by link with their position
// history, the document commands and the close query.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>

#include "MainTestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcClipCh.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiMenu.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSheet.h"
#include "clone/ui/cuiStMch.h"
#include "clone/ui/cuiTree.h"
#include "clone/ui/cuiUndo.h"

namespace {

// Two links of the same sheet key.
const std::string kSetMode = "[St_Common]GI_Sheet_SetMode";
// Same sheet key as kSetMode but a different parameter after the comma, so the tests can tell
// whether the position history is kept per link or per sheet key.
const std::string kSetModeAgain = "[St_Common]GI_Sheet_SetMode,again";

// A change that makes the document modified without touching what the sheets need.
void Modify(cuiMain& main) {
    // The XOR with 0x5A always changes the byte from its value just before, whatever that value
    // is, so every call is a real edit even right after a save.
    cmcEeprom& w = main.Document().Working();
    w.SetByte(0x7F00, static_cast<uint8_t>(w.GetByte(0x7F00) ^ 0x5A));
    // This is an ASSERT inside a void helper, so a failure returns only from Modify. The calling
    // test goes on running.
    ASSERT_TRUE(main.Modified());
}

// Each test gets a fresh window wrapper and its own temporary directory. Tests that need
// particular settings write w.settings before calling w.Build(), so the build reads them.
struct MainFixture : ::testing::Test {
    maintest::MainWindow w;
    testsupport::TempDir dir;
    cuiMain& Main() { return *w.main; }
    // A sheet with a selectable cell away from the first: the position to come back to.
    cuiSheet::Position MoveSomewhere() {
        cuiSheet* sheet = Main().CurrentSheet();
        EXPECT_NE(sheet, nullptr);
        // With no sheet the EXPECT above records the failure, and a default Position goes back to
        // the caller.
        if (!sheet) return {};
        for (int row = sheet->RowCount() - 1; row > sheet->FirstSelectableRow(); --row) {
            for (int col = sheet->ColCount() - 1; col >= sheet->FirstSelectableCol(); --col) {
                if (sheet->MoveTo(col, row)) return sheet->CurrentPosition();
            }
        }
        // If MoveTo accepted no cell, the sheet's current position is returned unchanged.
        return sheet->CurrentPosition();
    }
};

}  // namespace

TEST_F(MainFixture, BuildsMenuToolBarTreeAndStatusBarAndShowsTheFirstSheet) {
    w.Build();
    EXPECT_FALSE(w.form->menuBar()->actions().isEmpty());
    ASSERT_NE(Main().ToolBar(), nullptr);
    EXPECT_FALSE(Main().ToolBar()->Actions().empty());
    ASSERT_NE(Main().Tree(), nullptr);
    EXPECT_FALSE(Main().TreeLinks().empty());
    // A document never saved has no file name, so the title starts with "Untitled".
    EXPECT_EQ(w.form->windowTitle(),
              "Untitled - " + QString::fromStdString(GTex().GetText("GI_Sys_AppTitle")));
    // The periodic task opens the selected node's sheet.
    ASSERT_TRUE(maintest::Pump([&] { return Main().CurrentSheet() != nullptr; }));
    // With no sheet chosen yet, the first tree link's sheet is the one that opens.
    EXPECT_EQ(Main().CurrentLink(), Main().TreeLinks().front());
}

TEST_F(MainFixture, AStoredDesignationOutsideZeroAndOneIsTreatedAsZero) {
    // 5 is outside the two designations, 0 and 1.
    w.settings.ModelType = 5;
    w.Build(false);
    EXPECT_EQ(Main().Document().Designation(), 0);
    // The settings value is rewritten to 0 as well, not just the document's designation.
    EXPECT_EQ(w.settings.ModelType, 0);
}

TEST_F(MainFixture, TreePaneWidthComesFromTheSettingsWithAMinimumOfEight) {
    // Each pair is (stored, expected). 5 is raised to 8, while 8 and 230 are kept. Each case
    // builds its own window, because the pane width is read at build time.
    for (const auto& [stored, expected] :
         std::vector<std::pair<int, int>>{{5, 8}, {8, 8}, {230, 230}}) {
        maintest::MainWindow win;
        win.settings.SplitterV = stored;
        win.Build();
        EXPECT_EQ(win.main->TreePane()->width(), expected) << stored;
    }
}

TEST_F(MainFixture, ASheetLinkComesBackAtItsPositionButAnotherParameterDoesNot) {
    w.Build();
    ASSERT_TRUE(Main().OpenSheetLink(kSetMode));
    const cuiSheet::Position where = MoveSomewhere();
    ASSERT_GE(where.row, 0);
    ASSERT_TRUE(Main().OpenSheetLink(kSetModeAgain));
    const cuiSheet::Position fresh = Main().CurrentSheet()->CurrentPosition();

    // The positions count as the same only when both col and row match.
    EXPECT_FALSE(fresh.col == where.col && fresh.row == where.row)
        << "another link of the same sheet key starts afresh";
    ASSERT_TRUE(Main().OpenSheetLink(kSetMode));
    EXPECT_EQ(Main().CurrentSheet()->CurrentPosition().col, where.col);
    EXPECT_EQ(Main().CurrentSheet()->CurrentPosition().row, where.row);
    // One history entry per link, newest first.
    ASSERT_TRUE(Main().OpenSheetLink(kSetModeAgain));
    // Four opens over two links leave two entries. kSetMode, the link the final switch left,
    // stands first.
    ASSERT_EQ(Main().History().size(), 2u);
    EXPECT_EQ(Main().History()[0].link, kSetMode);
    EXPECT_EQ(Main().History()[1].link, kSetModeAgain);
}

TEST_F(MainFixture, AFontSizeChangeReopensTheSheetAtTheSameCellAndScrollPosition) {
    w.Build();
    w.form->resize(1600, 1000);  // the cell stays in view at the larger size
    ASSERT_TRUE(Main().OpenSheetLink(kSetMode));
    const cuiSheet::Position where = MoveSomewhere();
    const cuiSheet* before = Main().CurrentSheet();
    // 120 is a percentage; the next line checks it is stored as FontSizePercentage.
    Main().SetFontSize(120);
    EXPECT_EQ(w.settings.FontSizePercentage, 120);
    ASSERT_NE(Main().CurrentSheet(), nullptr);
    // The sheet object is rebuilt, not resized in place, so its pointer changes.
    EXPECT_NE(Main().CurrentSheet(), before) << "reopened";
    const cuiSheet::Position now = Main().CurrentSheet()->CurrentPosition();

    EXPECT_EQ(now.col, where.col);
    EXPECT_EQ(now.row, where.row);
    // leftCol and topRow carry the scroll position, which also survives the reopen.
    EXPECT_EQ(now.leftCol, where.leftCol);
    EXPECT_EQ(now.topRow, where.topRow);
}

TEST_F(MainFixture, SaveOfAnUntitledDocumentAsksForANameAndTitlesTheWindowWithIt) {
    w.Build();
    int asked = 0;
    const std::string path = dir.file("radio.icf");
    // The hook receives the path by reference. Returning true accepts the name written into it,
    // and asked counts how often a name was requested.
    Main().saveDialog = [&](std::string& p) {
        ++asked;
        p = path;
        return true;
    };
    Modify(Main());
    EXPECT_TRUE(Main().CmdSave());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(testsupport::fileExists(path));
    EXPECT_FALSE(Main().Modified());
    // Once the document has a name, the title starts with the file name in place of "Untitled".
    EXPECT_TRUE(w.form->windowTitle().startsWith("radio.icf - "));
    ASSERT_FALSE(w.settings.Recent.empty());
    EXPECT_EQ(w.settings.Recent.front(), path);
    // Titled now: Save writes without asking.
    Modify(Main());
    EXPECT_TRUE(Main().CmdSave());
    EXPECT_EQ(asked, 1);
    // A cancelled Save As keeps the document modified.
    Modify(Main());
    // A hook that returns false behaves like a cancelled dialog, so nothing is written.
    Main().saveDialog = [](std::string&) { return false; };
    EXPECT_FALSE(Main().CmdSaveAs());
    EXPECT_TRUE(Main().Modified());
}

TEST_F(MainFixture, CancelInTheDiscardQuestionAbortsNewOpenCloneReadAndExit) {
    w.Build();
    const std::string other = dir.file("other.icf");
    // The document is first saved under a name, so there is a real file for CmdOpenPath to try.
    Main().saveDialog = [&](std::string& p) {
        p = other;
        return true;
    };
    Modify(Main());
    ASSERT_TRUE(Main().CmdSaveAs());
    Modify(Main());
    // The four answers are used in order by New, Open, CloneRead and QueryClose. Each answer is
    // logged next to its question.
    testsupport::MessageScript script("cancel,cancel,cancel,cancel");
    EXPECT_FALSE(Main().CmdNew());
    EXPECT_FALSE(Main().CmdOpenPath(other));
    EXPECT_FALSE(Main().CmdCloneRead());
    EXPECT_FALSE(Main().CloneBusy());
    EXPECT_FALSE(Main().QueryClose());
    EXPECT_TRUE(Main().Modified()) << "nothing was discarded";
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("Do you want to save"), std::string::npos) << line;
        // Every logged line holds the save question and the "cancel" answer that was given.
        EXPECT_NE(line.find("\tcancel"), std::string::npos) << line;
    }
}

TEST_F(MainFixture, ClosingIsRefusedWhileTheWindowIsDisabledAndStoresThePlacementOtherwise) {
    w.settings.SplitterV = 150;
    w.Build();
    // A disabled form refuses to close.
    w.form->setEnabled(false);
    EXPECT_FALSE(Main().QueryClose());
    w.form->setEnabled(true);
    w.form->setGeometry(40, 50, 700, 500);
    // Processing events lets the new geometry take effect before QueryClose stores it.
    QApplication::processEvents();
    EXPECT_TRUE(Main().QueryClose());
    EXPECT_EQ(w.settings.WinWidth, 700);
    EXPECT_EQ(w.settings.WinHeight, 500);
    // The splitter setting becomes the pane's actual width, not the 150 it was built with.
    EXPECT_EQ(w.settings.SplitterV, Main().TreePane()->width());
}

TEST_F(MainFixture, AFileOpenedFromTheCommandLineBecomesTheDocument) {
    w.Build();
    const std::string path = dir.file("start.icf");
    Main().saveDialog = [&](std::string& p) {
        p = path;
        return true;
    };
    Modify(Main());
    ASSERT_TRUE(Main().CmdSaveAs());
    // Having just been saved, the document is not modified, so New asks no question and clears the
    // path.
    Main().CmdNew();
    ASSERT_TRUE(Main().DocumentPath().empty());
    Main().OpenFromCommandLine(path);
    EXPECT_EQ(Main().DocumentPath(), path);
    // A file that is not there is reported and changes nothing.
    testsupport::MessageScript script;
    Main().OpenFromCommandLine(dir.file("missing.icf"));
    EXPECT_EQ(Main().DocumentPath(), path);
    // Exactly one message appears, and it contains the file-open error text.
    ASSERT_EQ(script.lines().size(), 1u);
    EXPECT_NE(script.lines()[0].find(GTex().GetText("GI_Mess_FileErr_FileOpen")), std::string::npos)
        << script.lines()[0];
}

TEST_F(MainFixture, MenuCommandsReachTheWindowAndTheirStatesFollow) {
    w.Build();
    cuiMenu& menu = *Main().Menu();
    QAction* com3 = menu.Action(CL_Menu_Port_Com, 3);
    ASSERT_NE(com3, nullptr);
    // Choosing Com 3 sets the port setting and checks that action, which unchecks Com 1.
    menu.Choose(com3);
    EXPECT_EQ(w.settings.ComPort, 3);
    EXPECT_TRUE(com3->isChecked());
    EXPECT_FALSE(menu.Action(CL_Menu_Port_Com, 1)->isChecked());
    // The tool bar's port buttons follow once the states are refreshed (event 2).
    ASSERT_TRUE(maintest::Pump([&] {
        QAction* b = Main().ToolBar()->Action(CL_Menu_Port_Com, 3);
        return b && b->isChecked();
    }));
    // The tool bar's visibility toggles from the View menu.
    QAction* toolBar = menu.Action(CL_Menu_View_ToolBar);
    ASSERT_NE(toolBar, nullptr);
    menu.Choose(toolBar);
    // Choosing the View item once turns the tool bar off: the setting, the bar and the check mark
    // all follow.
    EXPECT_FALSE(w.settings.ToolbarVisible);
    EXPECT_FALSE(Main().ToolBar()->Bar()->isVisible());
    EXPECT_FALSE(toolBar->isChecked());
}

TEST_F(MainFixture, StatusEventsPaintTheStatusPanel) {
    w.Build();
    const std::string text = "Channel 12";
    // Event 4 carries the status text and its length; the panel text must equal it exactly.
    cmcEvMan::Instance()->Send(4, 0x000000FF, 0x00FFFFFF, text.data(), text.size());
    EXPECT_EQ(Main().StatusText(), text);
}

TEST_F(MainFixture, RecentFilesShowInTheFileMenuAndOpenAgain) {
    w.Build();
    cuiMenu& menu = *Main().Menu();
    menu.Refresh();
    QAction* first = menu.Action(CL_Menu_File_Recent, 0);
    QAction* second = menu.Action(CL_Menu_File_Recent, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // With no recent files, the first entry stays as a disabled placeholder and the rest are
    // hidden.
    EXPECT_FALSE(first->isEnabled()) << "an empty list shows the first entry disabled";
    EXPECT_FALSE(second->isVisible());

    const std::string a = dir.file("a.icf"), b = dir.file("b.icf");
    for (const std::string& path : {a, b}) {
        // The hook captures the loop's path by reference. This holds because CmdSaveAs calls it
        // within the same iteration.
        Main().saveDialog = [&](std::string& p) {
            p = path;
            return true;
        };
        Modify(Main());
        ASSERT_TRUE(Main().CmdSaveAs());
    }
    menu.Refresh();
    EXPECT_TRUE(first->isEnabled());
    // b was saved last, so it is numbered first; a follows.
    EXPECT_EQ(first->text(), "&1 b.icf");
    EXPECT_EQ(second->text(), "&2 a.icf");
    EXPECT_TRUE(second->isVisible());
    // Opening a recent file is not a save, yet a still moves to the top of the list.
    menu.Choose(second);
    EXPECT_EQ(Main().DocumentPath(), a);
    EXPECT_EQ(w.settings.Recent.front(), a) << "the opened file moves to the top";
}

TEST_F(MainFixture, CloneWriteIsRefusedWithoutChannelsInUse) {
    w.Build();
    // Setting the count of each of the four system lists to zero leaves no channel in use.
    for (int list = wa::kListSystem0; list <= wa::kListSystem3; ++list)
        wa::SetListCount(Main().Document().Working(), list, 0);
    ASSERT_EQ(Main().ChannelsInUse(), 0);
    testsupport::MessageScript script;
    EXPECT_FALSE(Main().CmdCloneWrite());
    EXPECT_FALSE(Main().CloneBusy());
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The single message has the error type and the no-channel text, and the busy check above
    // shows no clone job started.
    EXPECT_NE(lines[0].find("\terror\t"), std::string::npos);
    EXPECT_NE(lines[0].find(GTex().GetText("GI_AppMess_CloneErr_NoActualCh")), std::string::npos);
}

TEST_F(MainFixture, TheEditMenuMirrorsTheCurrentCellsPopupMenu) {
    w.Build();
    ASSERT_TRUE(Main().OpenSheetLink("[St_Common]GI_Sheet_Top"));
    cuiSheet* sheet = Main().CurrentSheet();
    QAction* edit = Main().Menu()->Action(CL_Menu_Edit_Top);
    ASSERT_NE(edit, nullptr);
    // A cell with a popup menu: its items appear in the Edit menu.
    bool found = false;
    for (int r = 0; r < sheet->RowCount() && !found; ++r) {
        for (int c = 0; c < sheet->ColCount() && !found; ++c) {
            // The first cell found that has a popup menu name and that MoveTo accepts becomes the
            // current cell.
            if (!sheet->At(c, r).cell.PopupMenuName().empty() && sheet->MoveTo(c, r)) found = true;
        }
    }
    ASSERT_TRUE(found);
    // The popup's items follow Undo and Redo, which the Edit menu always offers.
    auto mirroredActions = [&] {
        QList<QAction*> out = edit->menu()->actions();
        out.removeAll(Main().UndoHistory().UndoAction());
        out.removeAll(Main().UndoHistory().RedoAction());
        // Undo, Redo and the separator named UndoSeparator belong to the Edit menu itself.
        // Removing them leaves only the mirrored popup items.
        out.removeIf([](QAction* a) { return a->objectName() == "UndoSeparator"; });
        return out;
    };
    sheet->RebuildCellMenu(true);
    // The mirror is filled asynchronously, so the test waits until the Edit menu has items beyond
    // undo and redo.
    ASSERT_TRUE(maintest::Pump([&] { return edit->menu() && !mirroredActions().isEmpty(); }));
    ASSERT_NE(sheet->CellMenu(), nullptr);
    QStringList mirrored, own;
    for (QAction* a : mirroredActions()) mirrored << a->text();
    for (QAction* a : sheet->CellMenu()->actions()) own << a->text();
    // The mirrored captions must equal the popup's own captions, in the same order.
    EXPECT_EQ(mirrored, own);
    // Choosing a mirrored item acts on the current cell (and the sheet survives it).
    for (QAction* a : mirroredActions()) {
        if (!a->isSeparator() && a->isEnabled()) {
            // Only the first enabled, non-separator item is triggered.
            a->trigger();
            break;
        }
    }
    EXPECT_EQ(Main().CurrentSheet(), sheet);
    // Without a sheet the Edit menu offers the "no item" menu (the window hidden, so that the
    // periodic task reopens no sheet).
    w.form->hide();
    Main().CloseSheet();
    // Clearing the submenu forces Refresh to rebuild it, this time with no sheet open.
    Main().Menu()->ClearSubmenu(CL_Menu_Edit_Top);
    Main().Menu()->Refresh();
    ASSERT_TRUE(maintest::Pump([&] { return !mirroredActions().isEmpty(); }));
    // The "no item" entry is present but disabled.
    EXPECT_FALSE(mirroredActions().front()->isEnabled());
}

TEST_F(MainFixture, MirroredEditItemsFollowTheCurrentCellsStateWhenShownAndAfterAClick) {
    w.Build();
    // Emptying the clipboard first makes Paste start out disabled.
    cmcClipCh::Instance().Clear();
    ASSERT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,C 3"));
    auto* sheet = dynamic_cast<cuiStMch*>(Main().CurrentSheet());
    ASSERT_NE(sheet, nullptr);
    int col = -1;
    for (int c = 0; c < sheet->ColCount() && col < 0; ++c)
        if (sheet->At(c, sheet->FirstLoopRow()).cell.key == CL_Mch_Text) col = c;
    ASSERT_GE(col, 0);
    ASSERT_TRUE(sheet->MoveTo(col, sheet->FirstLoopRow()));
    sheet->RebuildCellMenu(true);
    QMenu* edit = Main().Menu()->Action(CL_Menu_Edit_Top)->menu();
    auto item = [&](const QString& caption) -> QAction* {
        if (!edit) return nullptr;
        for (QAction* a : edit->actions())
            if (QString(a->text()).remove('&') == caption) return a;
        return nullptr;
    };
    ASSERT_TRUE(maintest::Pump(
        [&] { return (edit = Main().Menu()->Action(CL_Menu_Edit_Top)->menu()) && item("Paste"); }));
    QAction* copy = item("Copy");
    QAction* paste = item("Paste");
    QAction* carryUp = item("Carry Up");
    ASSERT_TRUE(copy && paste && carryUp);
    // Filled with the cell's answers, not the items' definitions: nothing to paste yet, and
    // the first channel cannot move up.
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
    // The current cell is the first channel, so there is nowhere to carry it up to.
    EXPECT_FALSE(carryUp->isEnabled());
    // A click asks again at once: the copied channel can be pasted.
    copy->trigger();
    // The state is updated at once after the click, without the menu being reopened.
    EXPECT_TRUE(paste->isEnabled());
    // Opening the menu asks again: the clipboard emptied meanwhile leaves nothing to paste.
    cmcClipCh::Instance().Clear();
    EXPECT_TRUE(paste->isEnabled()) << "not asked yet";
    // Showing the menu asks the cell again, which disables Paste. The menu is then hidden so no
    // popup is left open.
    edit->popup(QPoint(0, 0));
    EXPECT_FALSE(paste->isEnabled());
    edit->hide();
}

TEST_F(MainFixture, ActivatingTheWindowRefreshesItsTitle) {
    w.Build();
    QWidget other;
    other.show();
    // Another window is activated first, so that activating the main window is a real change.
    other.activateWindow();
    ASSERT_TRUE(maintest::Pump([&] { return other.isActiveWindow(); }));
    w.form->setWindowTitle("stale");
    w.form->activateWindow();
    ASSERT_TRUE(maintest::Pump([&] { return w.form->isActiveWindow(); }));
    // On activation the stale title is replaced by Main().Title().
    EXPECT_EQ(w.form->windowTitle().toStdString(), Main().Title());
}

TEST_F(MainFixture, TheModelMenuSwitchesTheDesignationAfterTheWarning) {
    w.Build();
    cuiMenu& menu = *Main().Menu();
    QAction* lmr = menu.Action(CL_Model_Lmr);
    QAction* pmr = menu.Action(CL_Model_Pmr);
    ASSERT_NE(lmr, nullptr);
    ASSERT_NE(pmr, nullptr);
    menu.Refresh();
    EXPECT_TRUE(lmr->isChecked());
    {
        // The block ends this script before the next one is created, so the two runs of answers
        // stay separate.
        testsupport::MessageScript script("cancel");
        menu.Choose(pmr);
        EXPECT_EQ(Main().Document().Designation(), 0);
        // The single message is the warning. Cancelling it leaves the designation at 0.
        EXPECT_EQ(script.lines().size(), 1u);
    }
    testsupport::MessageScript script("ok");
    menu.Choose(pmr);
    EXPECT_EQ(Main().Document().Designation(), 1);
    EXPECT_EQ(w.settings.ModelType, 1);
    EXPECT_TRUE(pmr->isChecked());
    EXPECT_FALSE(lmr->isChecked());
    EXPECT_FALSE(Main().TreeLinks().empty()) << "the tree is built again";
    // The rebuilt tree fills its pane rather than staying collapsed.
    EXPECT_GT(Main().Tree()->Widget()->height(), 50) << "and fills its pane";
    // After the switch a sheet opens again from the new tree.
    ASSERT_TRUE(maintest::Pump([&] { return Main().CurrentSheet() != nullptr; }));
}

TEST_F(MainFixture, MakerNodesShowOnlyInMakerMode) {
    w.Build();
    const std::string maker = "[St_Common]GI_Sheet_Maker";
    auto shown = [&] {
        const auto links = Main().TreeLinks();
        return std::find(links.begin(), links.end(), maker) != links.end();
    };
    // Maker nodes go once event 27 has been handled.
    ASSERT_TRUE(maintest::Pump([&] { return !shown(); })) << "event 27 removes them";
    Main().SetMakerMode(true);
    // Turning maker mode on brings the maker link back into the tree.
    EXPECT_TRUE(maintest::Pump(shown));
}
