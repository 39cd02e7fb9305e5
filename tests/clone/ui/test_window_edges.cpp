// Edge sequences across the main window, its set windows and editors: a set window open while
// the keyboard asks for undo or the main window goes away, undo of a change of model while an
// editor of the sheet is open.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "../model/ModelFixtures.h"
#include "MainTestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSegText.h"
#include "clone/ui/cuiSetWin.h"
#include "clone/ui/cuiSheet.h"
#include "clone/ui/cuiStMch.h"
#include "clone/ui/cuiUndo.h"

namespace {

struct Edges : ::testing::Test {
    maintest::MainWindow w;
    cuiMain& Main() { return *w.main; }
    cmcEeprom& Image() { return Main().Document().Working(); }
    bool Gone(const QPointer<QWidget>& alive) {
        return maintest::Pump([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive.isNull();
        });
    }
    // The first cell with key on the current sheet.
    bool Find(int32_t key, int& col, int& row) {
        cuiSheet* sheet = Main().CurrentSheet();
        if (!sheet) return false;
        for (int r = 0; r < sheet->RowCount(); ++r)
            for (int c = 0; c < sheet->ColCount(); ++c)
                if (sheet->At(c, r).cell.key == key) {
                    col = c, row = r;
                    return true;
                }
        return false;
    }
};

}  // namespace

TEST_F(Edges, UndoKeysInAnOpenSetWindowTakeNothingBack) {
    w.Build();
    const int channel = modeltest::AddChannel(Image(), 1, "LTR A", 0);
    Main().UndoHistory().Record("Set up");
    ASSERT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,L 2"));
    Main().OpenSetWindow(indCellHost::SetWindow::Repeaters, channel);
    cuiSetWin* window = Main().OpenedSetWindow();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    const size_t position = Main().Document().History().Position();
    wa::Put32(Image(), wa::RecordAddress(1, channel) + 68, 453125000);
    QTest::keyClick(window->Sheet()->Grid(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Main().Document().History().Position(), position);
    EXPECT_EQ(wa::Get32(Image(), wa::RecordAddress(1, channel) + 68), 453125000u);
    QPointer<QWidget> alive(window);
    window->Accept();
    ASSERT_TRUE(Gone(alive));
    EXPECT_EQ(Main().UndoHistory().UndoAction()->text(), "&Undo Edit Repeaters");
}

TEST_F(Edges, TheMainWindowObjectGoesWhileASetWindowIsOpen) {
    w.Build();
    const int channel = modeltest::AddChannel(Image(), 1, "LTR A", 0);
    ASSERT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,L 2"));
    Main().OpenSetWindow(indCellHost::SetWindow::Repeaters, channel);
    QPointer<cuiSetWin> window = Main().OpenedSetWindow();
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(w.form->isEnabled());
    wa::Put32(Image(), wa::RecordAddress(1, channel) + 68, 453125000);
    w.main.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(w.form->isEnabled());
}

TEST_F(Edges, UndoOfAChangeOfModelClosesTheSegmentTextWindowWithoutWriting) {
    w.Build();
    {
        testsupport::MessageScript script("ok");
        Main().ChangeModel(1);
    }
    ASSERT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,C 3"));
    int col = -1, row = -1;
    ASSERT_TRUE(Find(CL_Mch_Text, col, row));
    cuiSheet* sheet = Main().CurrentSheet();
    ASSERT_TRUE(sheet->MoveTo(col, row));
    sheet->Grid()->setFocus();
    QTest::keyClick(sheet->Grid(), 'H');
    QPointer<cuiSegText> text = Main().OpenedSegmentText();
    ASSERT_FALSE(text.isNull());
    // An undo from the menu commits the typing first; this stands for any rebuild of the sheet
    // under the open window, so the window is left uncommitted here.
    Main().UndoHistory().beforeStep = nullptr;
    Main().UndoHistory().UndoAction()->trigger();
    EXPECT_EQ(Main().Document().Designation(), 0);
    cmcEeprom undone;
    undone.Assign(Image());
    EXPECT_TRUE(maintest::Pump([&] { return text.isNull() || !text->isVisible(); }));
    if (text) text->Commit();  // too late: its sheet is gone
    maintest::Pump([&] { return !w.events.RoundScheduled(); });
    EXPECT_FALSE(Image().Differs(undone));
    Main().UndoHistory().RedoAction()->trigger();
    EXPECT_EQ(Main().Document().Designation(), 1);
}

TEST_F(Edges, AChangeOfModelCommitsTheOpenInPlaceEditorAsAStepOfItsOwn) {
    w.Build();
    ASSERT_TRUE(Main().OpenSheetLink("[St_Common]GI_Sheet_Top"));
    int col = -1, row = -1;
    ASSERT_TRUE(Find(CL_Comm_CloneComment1, col, row));
    cuiSheet* sheet = Main().CurrentSheet();
    ASSERT_TRUE(sheet->MoveTo(col, row));
    sheet->OpenEditor("HILL", 4, 0);
    ASSERT_NE(sheet->Editor(), nullptr);
    {
        testsupport::MessageScript script("ok");
        Main().ChangeModel(1);
    }
    EXPECT_EQ(Main().Document().Designation(), 1);
    QAction* undo = Main().UndoHistory().UndoAction();
    undo->trigger();
    EXPECT_EQ(Main().Document().Designation(), 0);
    EXPECT_EQ(undo->text(), "&Undo Change Comment line 1 (16 characters)");
    EXPECT_TRUE(Main().Modified());
}

TEST_F(Edges, EditValueOnTheRepeaterCellOpensTheSetWindowFromThePopupMenu) {
    w.Build();
    const int channel = modeltest::AddChannel(Image(), 1, "LTR A", 0);
    ASSERT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,L 2"));
    cuiSheet* sheet = Main().CurrentSheet();
    int col = -1, row = -1;
    for (int r = 0; r < sheet->RowCount() && row < 0; ++r)
        for (int c = 0; c < sheet->ColCount(); ++c)
            if (sheet->At(c, r).cell.key == CL_Mch_Rpt && sheet->At(c, r).cell.argument == channel)
                col = c, row = r;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(sheet->MoveTo(col, row));
    sheet->Grid()->setFocus();
    sheet->RebuildCellMenu(true);
    QAction* edit = nullptr;
    for (QMenu* menu : sheet->Grid()->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == "&Edit Value") edit = a;
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    QPointer<cuiSetWin> window = Main().OpenedSetWindow();
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(w.form->isEnabled());
    window->Accept();
    ASSERT_TRUE(Gone(window.data()));
    EXPECT_TRUE(w.form->isEnabled());
}

// Opening a set window sets the counts of the lists it shows (the channel's repeaters or talk
// groups); that is the window's view, not an edit: closing it unchanged with OK leaves the
// document unmodified and the undo history as it was.
TEST_F(Edges, LookingAtASetWindowIsNoEdit) {
    testsupport::TempDir dir;
    w.Build();
    const int channel = modeltest::AddChannel(Image(), 1, "LTR A", 0);
    wa::Put32(Image(), wa::RecordAddress(1, channel) + 68, 453000000);
    wa::Put32(Image(), wa::RecordAddress(1, channel) + 78, 454000000);
    wa::SetListCount(Image(), wa::kListRepeaters, 0);
    Main().UndoHistory().Record("Set up");
    Main().saveDialog = [&](std::string& path) {
        path = dir.file("seen.icf");
        return true;
    };
    ASSERT_TRUE(Main().CmdSaveAs());
    ASSERT_FALSE(Main().Document().Modified());
    ASSERT_TRUE(Main().OpenSheetLink("[St_Mch]GI_Sheet_Mch,L 2"));
    for (int pass = 0; pass < 2; ++pass) {
        Main().OpenSetWindow(indCellHost::SetWindow::Repeaters, channel);
        QPointer<QWidget> window = Main().OpenedSetWindow();
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(wa::ListCount(Image(), wa::kListRepeaters), 2);
        Main().OpenedSetWindow()->Accept();
        ASSERT_TRUE(Gone(window));
        wa::SetListCount(Image(), wa::kListRepeaters, 0);  // as another channel's window leaves it
    }
    maintest::Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(Main().Document().Modified());
    EXPECT_EQ(Main().UndoHistory().UndoAction()->text(), "&Undo Set up");
}

// Undo from the Edit menu while the in-place editor holds typed text: the text is committed
// first and is the step taken back, so Redo brings it back instead of it being lost.
TEST_F(Edges, UndoWithTheEditorOpenTakesBackTheTypedTextWhichRedoRestores) {
    w.Build();
    ASSERT_TRUE(Main().OpenSheetLink("[St_Common]GI_Sheet_Top"));
    int col = -1, row = -1;
    ASSERT_TRUE(Find(CL_Comm_CloneComment1, col, row));
    cuiSheet* sheet = Main().CurrentSheet();
    ASSERT_TRUE(sheet->MoveTo(col, row));
    const auto comment = [&] {
        std::string s;
        for (int i = 0; i < 4; ++i) s += static_cast<char>(Image().GetByte(0x01C0 + i));
        return s;
    };
    // A step before, so that Undo is offered while the editor is open.
    modeltest::AddChannel(Image(), 2, "EARLIER", 452000000);
    ASSERT_TRUE(Main().UndoHistory().Record("Set up"));
    const std::string before = comment();
    sheet->OpenEditor("HILL", 4, 0);
    ASSERT_NE(sheet->Editor(), nullptr);
    Main().UndoHistory().UndoAction()->trigger();
    ASSERT_NE(Main().CurrentSheet(), nullptr);  // the sheet is shown again after the undo
    EXPECT_EQ(Main().CurrentSheet()->Editor(), nullptr);
    EXPECT_EQ(comment(), before);
    QAction* redo = Main().UndoHistory().RedoAction();
    EXPECT_EQ(redo->text(), "&Redo Change Comment line 1 (16 characters)");
    redo->trigger();
    EXPECT_EQ(comment(), "HILL");
}
