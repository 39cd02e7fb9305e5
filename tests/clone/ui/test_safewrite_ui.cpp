// Edit > Undo and Redo on a document, and the list of differences in its two uses (Compare
// with..., and the change list before a clone write), as real widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "TestSupport.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiCompare.h"
#include "clone/ui/cuiUndo.h"

namespace {

// Both documents are built the same way, so a comparison between them shows only the edits a test
// makes to one of them.
class SafeWriteUi : public ::testing::Test {
  protected:
    void SetUp() override {
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        // Each document is built from the binary folder with BuildUp(0), so a and b start with
        // equal working images and neither counts as modified.
        for (indDocument* d : {&a, &b}) {
            d->SetInitialFolder(testsupport::binDir());
            d->BuildUp(0);
        }
    }
    static void Rename(indDocument& d, const char* name) {
        // The ASSERT ends only this helper if loading fails, not the calling test. The record is
        // the first channel, kind Channel1 at {2,2,0}; it is renamed and stored back into the
        // working image.
        indChRecord r;
        ASSERT_TRUE(r.Load(d.Working(), kKindChannel1, 0, {2, 2, 0}));
        r.SetText(indField::Name, name);
        r.Store(d.Working());
    }
    // Saves a picture of the widget when Q58_SCREENSHOT_DIR names a folder.
    static void Picture(QWidget& w, const char* name) {
        // When the variable is unset or empty, no picture is taken, so normal runs write no files.
        const char* dir = std::getenv("Q58_SCREENSHOT_DIR");
        if (dir && *dir) w.grab().save(QString(dir) + "/" + name + ".png");
    }

    indDocument a, b;
};

}  // namespace

TEST_F(SafeWriteUi, UndoAndRedoByShortcutNameTheStep) {
    QWidget window;
    cuiUndo undo(a);
    window.addAction(undo.UndoAction());
    window.addAction(undo.RedoAction());
    window.show();
    window.activateWindow();
    // Shortcuts reach the window's actions only while it is active, so the test waits for
    // activation before pressing keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy changed(&undo, &cuiUndo::changed);
    EXPECT_FALSE(undo.UndoAction()->isEnabled());
    EXPECT_EQ(undo.UndoAction()->text(), "&Undo");

    Rename(a, "ONE");
    // The name given to Record becomes part of the action texts, for example "&Undo Change Name".
    ASSERT_TRUE(undo.Record("Change Name"));
    EXPECT_EQ(undo.UndoAction()->text(), "&Undo Change Name");
    EXPECT_TRUE(a.Modified());

    // Undoing the single step returns the image to its built state, so Modified turns false again.
    // The Undo action is then disabled because there is no earlier step.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(a.Modified());  // back at the saved state
    EXPECT_EQ(undo.RedoAction()->text(), "&Redo Change Name");
    EXPECT_FALSE(undo.UndoAction()->isEnabled());

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(a.Modified());
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Z and then Ctrl+Y undo and redo once more, which brings the changed count to 4. Redo is
    // disabled because the history is at its end again.
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(a.Modified());
    EXPECT_EQ(undo.UndoAction()->text(), "&Undo Change Name");
    EXPECT_FALSE(undo.RedoAction()->isEnabled());
}

TEST_F(SafeWriteUi, CompareListsTheFieldsAndOpensTheChosenOne) {
    Rename(b, "OTHER");
    // XOR with 0x41 always changes the byte, so the comparison gives exactly two rows: the renamed
    // field and a "Memory" address range.
    b.Working().SetByte(0x0300, uint8_t(b.Working().GetByte(0x0300) ^ 0x41));
    cuiCompare compare(indCompare::Run(a, b), cuiCompare::Use::Compare, "a.icf", "b.icf");
    compare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&compare));
    QTreeWidget* list = compare.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(2), "a.icf");
    EXPECT_EQ(list->topLevelItem(0)->text(3), "OTHER");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Memory");

    QSignalSpy chosen(&compare, &cuiCompare::chosen);
    // The range row is tried first. Because it emits nothing, the single chosen signal below must
    // come from the field row. Each single click selects the row before the double-click.
    for (int row : {1, 0}) {  // the address range opens nothing, the field its cell
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    ASSERT_EQ(chosen.count(), 1);
    const auto d = chosen.at(0).at(0).value<indDifference>();
    EXPECT_EQ(d.sheetLetter, 'C');
    EXPECT_EQ(d.row, 0);
    EXPECT_FALSE(d.IsRange());
}

TEST_F(SafeWriteUi, TheChangeListBeforeAWriteDefaultsToCancel) {
    Rename(b, "TOWRITE");
    // Adding one wraps 255 to 0 in uint8_t, so the byte always differs from a's.
    b.Working().SetByte(274, uint8_t(b.Working().GetByte(274) + 1));
    cuiCompare list(indCompare::Run(a, b), cuiCompare::Use::Write);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.List()->topLevelItemCount(), 2);
    EXPECT_EQ(list.List()->headerItem()->text(3), "To be written");
    Picture(list, "change-list");
    QTest::keyClick(&list, Qt::Key_Return);  // Enter takes the default: Cancel
    EXPECT_EQ(list.result(), QDialog::Rejected);

    // Even an empty difference list gets an accept-role button, and clicking it accepts the
    // dialog.
    cuiCompare none({}, cuiCompare::Use::Write);
    auto* box = none.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* write = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            write = qobject_cast<QPushButton*>(button);
    ASSERT_NE(write, nullptr);
    write->click();
    EXPECT_EQ(none.result(), QDialog::Accepted);
}
