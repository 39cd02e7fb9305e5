// The main window's Edit > Undo and Redo after a cell edit in a sheet, and File > Compare with...
// opening the sheet of a difference.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <cstring>

#include "../model/ModelFixtures.h"
#include "MainTestSupport.h"
#include "clone/cells/indCompare.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiCompare.h"
#include "clone/ui/cuiMenu.h"
#include "clone/ui/cuiSetWin.h"
#include "clone/ui/cuiSheet.h"
#include "clone/ui/cuiUndo.h"

namespace {

// The common sheet that holds the clone comment cell that every test here edits.
const std::string kTop = "[St_Common]GI_Sheet_Top";

struct UndoFixture : ::testing::Test {
    maintest::MainWindow w;
    testsupport::TempDir dir;
    cuiMain& Main() { return *w.main; }

    // The first clone comment of the transceiver sheet.
    bool FindComment(int& col, int& row) {
        // Without a current sheet there is nothing to search, so the search fails rather than
        // dereferencing null.
        cuiSheet* sheet = Main().CurrentSheet();
        if (!sheet) return false;
        // The search is row by row, left to right, so the first match in reading order is
        // returned.
        for (int r = 0; r < sheet->RowCount(); ++r)
            for (int c = 0; c < sheet->ColCount(); ++c)
                if (sheet->At(c, r).cell.key == CL_Comm_CloneComment1) {
                    col = c, row = r;
                    return true;
                }
        return false;
    }
    // Byte for byte, but for the list counts an open set window sets for its own view.
    static bool Same(const cmcEeprom& a, const cmcEeprom& b) { return !wa::DocumentDiffers(a, b); }
};

}  // namespace

TEST_F(UndoFixture, ACellEditIsUndoneAndRedoneByteForByteFromTheEditMenu) {
    w.Build();
    ASSERT_TRUE(Main().OpenSheetLink(kTop));
    int col = -1, row = -1;
    ASSERT_TRUE(FindComment(col, row));
    QAction* edit = Main().Menu()->Action(CL_Menu_Edit_Top);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->menu(), nullptr);
    // The Edit menu must hold these same action objects, not copies of them, or triggering them
    // from the menu would bypass the history.
    QAction* undo = Main().UndoHistory().UndoAction();
    QAction* redo = Main().UndoHistory().RedoAction();
    EXPECT_TRUE(edit->menu()->actions().contains(undo));
    EXPECT_TRUE(edit->menu()->actions().contains(redo));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "&Undo");

    cmcEeprom before;
    before.Assign(Main().Document().Working());
    const std::string text = "HILLTOP";
    // Writing text through the cell's capsule is what records a history step named after the
    // cell's caption.
    Main().CurrentSheet()->SendCapsule(col, row, 0, 0, &text);
    cmcEeprom edited;
    edited.Assign(Main().Document().Working());
    ASSERT_FALSE(Same(before, edited));
    ASSERT_TRUE(Main().Modified());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "&Undo Change Comment line 1 (16 characters)");
    // Still in the Edit menu after the menu mirrored the current cell's popup.
    Main().CurrentSheet()->RebuildCellMenu(true);
    maintest::Pump([&] { return edit->menu()->actions().contains(undo); });
    EXPECT_TRUE(edit->menu()->actions().contains(undo));

    undo->trigger();
    EXPECT_TRUE(Same(Main().Document().Working(), before));
    // The undo returns the image to the saved state, so the modified flag and the '*' in the title
    // both clear.
    EXPECT_FALSE(Main().Modified()) << "back at the saved state";
    EXPECT_EQ(Main().Title().find('*'), std::string::npos) << Main().Title();
    EXPECT_EQ(Main().CurrentLink(), kTop) << "the sheet shows the image again";
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(redo->text(), "&Redo Change Comment line 1 (16 characters)");
    // The periodic task takes no step for the undo itself.
    Main().RunPeriodicStep();
    EXPECT_TRUE(redo->isEnabled());

    redo->trigger();
    EXPECT_TRUE(Same(Main().Document().Working(), edited));
    EXPECT_TRUE(Main().Modified());
    EXPECT_FALSE(redo->isEnabled());

    // New clears the history.
    testsupport::MessageScript script("no");
    ASSERT_TRUE(Main().CmdNew());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->text(), "&Undo");
}

TEST_F(UndoFixture, CompareWithListsTheDifferingSettingAndADoubleClickOpensItsSheet) {
    w.Build();
    // The edited document is saved to this file and then replaced with a new one, so the
    // comparison pits a fresh image against a file holding the comment.
    const std::string other = dir.file("other.icf");
    ASSERT_TRUE(Main().OpenSheetLink(kTop));
    int col = -1, row = -1;
    ASSERT_TRUE(FindComment(col, row));
    const std::string text = "RIDGE";
    Main().CurrentSheet()->SendCapsule(col, row, 0, 0, &text);
    Main().saveDialog = [&](std::string& path) {
        path = other;
        return true;
    };
    ASSERT_TRUE(Main().CmdSaveAs());
    testsupport::MessageScript script("no");
    ASSERT_TRUE(Main().CmdNew());
    // A different sheet is made current, so that activating the difference must switch back to the
    // top sheet.
    Main().OpenSheetLink("[St_Common]GI_Sheet_SetMode");

    QAction* compare = nullptr;
    for (QAction* a : w.form->findChildren<QAction*>())
        if (a->objectName() == "CompareWith") compare = a;
    ASSERT_NE(compare, nullptr);
    Main().compareDialog = [&](std::string& path) {
        path = other;
        return true;
    };
    compare->trigger();
    cuiCompare* window = Main().CompareWindow();
    ASSERT_NE(window, nullptr);
    // The comment's cell alone: the copy the program keeps of it elsewhere is no line of its own.
    ASSERT_EQ(window->Differences().size(), 1u);
    const indDifference& d = window->Differences().front();
    EXPECT_EQ(d.sheet, "RX-Q58LM transceiver");
    EXPECT_EQ(d.caption, "Comment line 1 (16 characters)");
    EXPECT_EQ(d.key, CL_Comm_CloneComment1);
    EXPECT_NE(d.b.find(text), std::string::npos) << d.b;
    QTreeWidget* list = window->List();
    ASSERT_GE(list->topLevelItemCount(), 1);
    // Activating the row must open the sheet and put the cursor on the comment cell found earlier.
    emit list->itemActivated(list->topLevelItem(0), 0);
    EXPECT_EQ(Main().CurrentLink(), kTop);
    ASSERT_NE(Main().CurrentSheet(), nullptr);
    const cuiSheet::Position p = Main().CurrentSheet()->CurrentPosition();
    EXPECT_EQ(p.col, col);
    EXPECT_EQ(p.row, row);
}

TEST_F(UndoFixture, AChangeOfModelIsOneStepAndItsUndoRebuildsTheViews) {
    w.Build();
    ASSERT_TRUE(Main().OpenSheetLink(kTop));
    int col = -1, row = -1;
    ASSERT_TRUE(FindComment(col, row));
    const std::string text = "MINE";
    // The comment edit comes first, so the document is modified and the model change has a step
    // below it.
    Main().CurrentSheet()->SendCapsule(col, row, 0, 0, &text);
    cmcEeprom before;
    before.Assign(Main().Document().Working());
    const std::string title = Main().Title();
    {
        // The script lives in its own scope, so its "ok" answer covers only the confirmation that
        // ChangeModel raises.
        testsupport::MessageScript script("ok");
        Main().ChangeModel(1);
    }
    QAction* undo = Main().UndoHistory().UndoAction();
    QAction* redo = Main().UndoHistory().RedoAction();
    EXPECT_EQ(Main().Document().Designation(), 1);
    EXPECT_EQ(Main().Settings().ModelType, 1);
    EXPECT_EQ(undo->text(), "&Undo Change Model");
    cmcEeprom renewed;
    renewed.Assign(Main().Document().Working());
    // The model change gives a fresh image, so the document does not count as modified.
    EXPECT_FALSE(Main().Modified());

    undo->trigger();
    EXPECT_EQ(Main().Document().Designation(), 0);
    // The stored settings follow the undo as well, so settings and document keep the same
    // designation.
    EXPECT_EQ(Main().Settings().ModelType, 0) << "the next start opens the same designation";
    EXPECT_TRUE(Same(Main().Document().Working(), before));
    EXPECT_TRUE(Main().Modified());
    EXPECT_EQ(Main().Title(), title);
    ASSERT_NE(Main().Tree(), nullptr);
    // The step below the model change is the comment edit, which stays a step of its own.
    EXPECT_EQ(undo->text(), "&Undo Change Comment line 1 (16 characters)");
    EXPECT_EQ(redo->text(), "&Redo Change Model");
    // The sheets show the designation's image again.
    ASSERT_TRUE(Main().OpenSheetLink(kTop));

    redo->trigger();
    EXPECT_EQ(Main().Document().Designation(), 1);
    EXPECT_EQ(Main().Settings().ModelType, 1);
    EXPECT_TRUE(Same(Main().Document().Working(), renewed));
    EXPECT_FALSE(Main().Modified());
}

namespace {

struct SetWindowSteps : UndoFixture {
    cmcEeprom& Image() { return Main().Document().Working(); }
    const indUndo& History() { return Main().Document().History(); }
    // Waits until a closed window has been deleted.
    bool Gone(const QPointer<cuiSetWin>& alive) {
        // Deferred deletes are delivered on every pass, because a window closed with deleteLater
        // only goes once that event is processed; the QPointer turns null at that point.
        return maintest::Pump([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive.isNull();
        });
    }
    cuiSetWin* OpenRepeaters(int channel) {
        EXPECT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,L 2"));
        Main().OpenSetWindow(indCellHost::SetWindow::Repeaters, channel);
        return Main().OpenedSetWindow();
    }
    // A repeater's receive frequency, as the window's cells store it.
    void SetRepeater(int channel, int n, uint32_t hz) {
        // Each repeater takes 10 bytes from offset 68 of the channel record, so n = 1 lands at
        // offset 78.
        wa::Put32(Image(), wa::RecordAddress(1, channel) + 68 + 10 * n, hz);
    }
};

}  // namespace

TEST_F(SetWindowSteps, OkIsOneNamedStepCancelTakesBackEverythingInsideIncludingALoad) {
    w.Build();
    const int channel = modeltest::AddChannel(Image(), 1, "LTR A", 0);
    const int donor = modeltest::AddChannel(Image(), 1, "LTR B", 0);
    modeltest::AddRepeaters(Image(), 1, donor, 4);
    const std::string repeaters = dir.file("rpt.icf");
    // Saving the donor's four repeaters gives a file that is later loaded into the other channel.
    ASSERT_EQ(Main().Document().SaveRepeaterData(repeaters, 1, donor, true), 0);
    // The setup is recorded as a step of its own, so that the window's steps are counted from
    // here.
    Main().UndoHistory().Record("Set up");
    QAction* undo = Main().UndoHistory().UndoAction();
    QAction* redo = Main().UndoHistory().RedoAction();

    // OK: two edits inside the window are one step, named after the window.
    cmcEeprom opened;
    opened.Assign(Image());
    const size_t steps = History().Steps();
    cuiSetWin* window = OpenRepeaters(channel);
    ASSERT_NE(window, nullptr);
    SetRepeater(channel, 0, 453125000);
    // The 150 ms pause lets the periodic task run between the two edits; the window must still end
    // up as a single step.
    maintest::Pump([] { return false; },
                   std::chrono::milliseconds(150));  // the periodic catch-all runs meanwhile
    SetRepeater(channel, 1, 453250000);
    QPointer<cuiSetWin> alive(window);
    window->Accept();
    ASSERT_TRUE(Gone(alive));
    EXPECT_EQ(History().Steps(), steps + 1);
    EXPECT_EQ(undo->text(), "&Undo Edit Repeaters");
    cmcEeprom edited;
    edited.Assign(Image());
    undo->trigger();
    EXPECT_TRUE(Same(Image(), opened));
    redo->trigger();
    EXPECT_TRUE(Same(Image(), edited));

    // A load inside the window is a step of its own, then OK takes the rest.
    window = OpenRepeaters(channel);
    ASSERT_NE(window, nullptr);
    SetRepeater(channel, 2, 453500000);
    emit window->loadStarting();
    ASSERT_EQ(Main().Document().OpenRepeaterData(repeaters, 1, channel, true), 0);
    emit window->loaded();
    // The load becomes a step at once, even while the window is still open.
    EXPECT_EQ(undo->text(), "&Undo Load Repeater Data");
    SetRepeater(channel, 3, 453750000);
    cmcEeprom loadedAndEdited;
    loadedAndEdited.Assign(Image());
    alive = window;
    window->Accept();
    ASSERT_TRUE(Gone(alive));
    // Four steps in all: the first window, then the edit before the load, the load itself, and the
    // window's closing step for the edit after the load.
    EXPECT_EQ(History().Steps(), steps + 4);
    undo->trigger();
    // The first undo takes back the edit made after the load, leaving the load as the next step.
    EXPECT_EQ(undo->text(), "&Undo Load Repeater Data");
    undo->trigger();
    undo->trigger();
    EXPECT_TRUE(Same(Image(), edited));
    redo->trigger();
    redo->trigger();
    redo->trigger();
    EXPECT_TRUE(Same(Image(), loadedAndEdited));

    // Cancel after an edit and a load: the channel as it was, no step left to redo.
    const size_t kept = History().Steps();
    window = OpenRepeaters(channel);
    ASSERT_NE(window, nullptr);
    SetRepeater(channel, 0, 460000000);
    emit window->loadStarting();
    ASSERT_EQ(Main().Document().OpenRepeaterData(repeaters, 1, channel, true), 0);
    emit window->loaded();
    // Confirms the question that Cancel asks before discarding changes.
    testsupport::MessageScript confirm("ok");
    alive = window;
    ASSERT_TRUE(window->Cancel());
    ASSERT_TRUE(Gone(alive));
    // Cancel takes back both the edit and the load step recorded inside the window, so neither is
    // left to redo.
    EXPECT_TRUE(Same(Image(), loadedAndEdited));
    EXPECT_EQ(History().Steps(), kept);
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->text(), "&Undo Edit Repeaters");
}

TEST_F(UndoFixture, AChannelCommandIsAStepNamedAsTheMenuNamesIt) {
    w.Build();
    ASSERT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,C 3"));
    cuiSheet* sheet = Main().CurrentSheet();
    ASSERT_NE(sheet, nullptr);
    int col = -1, row = -1;
    // The outer condition stops after the first row with a match; within that row, the last
    // matching column wins.
    for (int r = 0; r < sheet->RowCount() && row < 0; ++r)
        for (int c = 0; c < sheet->ColCount(); ++c)
            if (sheet->At(c, r).cell.key == CL_Mch_Text && sheet->At(c, r).cell.argument == 0)
                col = c, row = r;
    ASSERT_GE(row, 0);
    cmcEeprom before;
    before.Assign(Main().Document().Working());
    ASSERT_TRUE(sheet->MoveTo(col, row));
    sheet->MenuCommand(CL_PMenu_Insert);
    // The sheet carries the command out after the cell was served: the step follows.
    ASSERT_TRUE(maintest::Pump([&] { return Main().Document().History().Steps() == 1; }))
        << "a channel was inserted";
    QAction* undo = Main().UndoHistory().UndoAction();
    EXPECT_EQ(undo->text(), "&Undo Insert");
    undo->trigger();
    EXPECT_TRUE(Same(Main().Document().Working(), before));
    EXPECT_EQ(Main().UndoHistory().RedoAction()->text(), "&Redo Insert");
}
