// The COM port and clone password dialogs, the About box and the Cloning progress window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "MainTestSupport.h"
#include "clone/ui/dlgDialogs.h"

namespace {

// One typed text, whether OK takes it, and the value Value() must then report; for refused cases
// the value field is not checked, since the dialog must keep its starting value of 5.
struct Entry {
    const char* text;
    bool accepted;
    int value;
};

// OK with the text typed; the value taken, or the refusal box shown and the dialog left open.
void CheckEntries(dlgNumberEntry::Kind kind, const std::vector<Entry>& cases,
                  const char* refusalKey) {
    // Each case builds its own MessageScript and dialog, so a refusal box recorded for an earlier
    // text cannot be counted against this one.
    for (const Entry& c : cases) {
        testsupport::MessageScript script;
        dlgNumberEntry dialog(kind, 5, nullptr);
        dialog.show();
        dialog.Edit()->setText(c.text);
        dialog.OkButton()->click();
        if (c.accepted) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.text;
            EXPECT_EQ(dialog.Value(), c.value) << c.text;
            EXPECT_TRUE(script.lines().empty()) << c.text;
        } else {
            EXPECT_TRUE(dialog.isVisible()) << c.text << ": the dialog stays open";
            EXPECT_EQ(dialog.Value(), 5) << c.text << ": the value stays unchanged";
            const auto lines = script.lines();
            ASSERT_EQ(lines.size(), 1u) << c.text;
            // A refusal shows as exactly one recorded message line that carries the error marker
            // and the overlay text looked up under refusalKey.
            EXPECT_NE(lines[0].find("\terror\t"), std::string::npos);
            EXPECT_NE(lines[0].find(GTex().GetText(refusalKey)), std::string::npos);
        }
    }
}

}  // namespace

// "0", "257" and "-3" fall outside 1 to 256, while "abc" and "" are not numbers. " 7 " is taken as
// 7, so the port text is trimmed before it is parsed.
TEST(PortDialog, AcceptsOneTo256AndRefusesTheRest) {
    cellstest::Overlays overlays;
    CheckEntries(dlgNumberEntry::Kind::ComPort,
                 {{"0", false, 0},
                  {"257", false, 0},
                  {"abc", false, 0},
                  {"", false, 0},
                  {"-3", false, 0},
                  {"256", true, 256},
                  {" 7 ", true, 7},
                  {"1", true, 1}},
                 "GI_AppInd_Opt_ComSel_OutofRange");
}

TEST(PortDialog, ShowsThePortAndListsTheDevicesWithTheirComNumbers) {
    cellstest::Overlays overlays;
    testsupport::TempDir dir;
    const std::string device = dir.file("cable");
    testsupport::writeFile(device, "");
    // The extra list maps COM number 9 to the path of an empty file made in the temporary folder,
    // and 12 is the port shown at start.
    dlgNumberEntry dialog(dlgNumberEntry::Kind::ComPort, 12, nullptr, {{9, device}});
    EXPECT_EQ(dialog.Edit()->text(), "12");
    EXPECT_EQ(dialog.Edit()->maxLength(), 4);
    ASSERT_NE(dialog.DeviceList(), nullptr);
    QTreeWidgetItem* mapped = nullptr;
    // Rows are matched on the number in the first column; the second column must then contain the
    // device path.
    for (int i = 0; i < dialog.DeviceList()->topLevelItemCount(); ++i) {
        if (dialog.DeviceList()->topLevelItem(i)->text(0) == "9")
            mapped = dialog.DeviceList()->topLevelItem(i);
    }
    ASSERT_NE(mapped, nullptr) << "a mapped port is listed with its number";
    EXPECT_TRUE(mapped->text(1).contains(QString::fromStdString(device)));
    // Picking a device puts its number into the text box.
    dialog.DeviceList()->setCurrentItem(mapped);
    EXPECT_EQ(dialog.Edit()->text(), "9");
}

// "12345" is one digit short, "12a456" holds a letter and " 12 34" holds spaces, which are refused
// here even though the port dialog trims them. Leading zeros are allowed: "004217" gives 4217 and
// "000000" gives 0.
TEST(PasswordDialog, TakesExactlySixDigits) {
    cellstest::Overlays overlays;
    CheckEntries(dlgNumberEntry::Kind::ClonePassword,
                 {{"12345", false, 0},
                  {"12a456", false, 0},
                  {"", false, 0},
                  {" 12 34", false, 0},
                  {"000000", true, 0},
                  {"999999", true, 999999},
                  {"004217", true, 4217}},
                 "GI_AppInd_Opt_ClonePwd_OutofRange");
}

// The stored 42 is padded with zeros to six digits and shown masked, and this kind has no device
// list. Of the seven typed digits only the first six are kept.
TEST(PasswordDialog, ShowsTheStoredValuePaddedAndMaskedAndTakesNoSeventhDigit) {
    cellstest::Overlays overlays;
    dlgNumberEntry dialog(dlgNumberEntry::Kind::ClonePassword, 42, nullptr);
    EXPECT_EQ(dialog.Edit()->text(), "000042");
    EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.DeviceList(), nullptr);
    dialog.Edit()->clear();
    QTest::keyClicks(dialog.Edit(), "1234567");
    EXPECT_EQ(dialog.Edit()->text(), "123456");
}

TEST(ProgressWindow, CannotBeClosedByTheUserAndShowsTheCellsDone) {
    cellstest::Overlays overlays;
    QWidget owner;
    owner.resize(600, 400);
    cuiProgressWindow window(&owner);
    EXPECT_EQ(window.windowTitle(), "Cloning");
    // The bar is 32 cells of 8 pixels (256) inside a 1-pixel frame on each side (2), with 16
    // pixels of margin on each side (32); the height is 16 plus the same 32.
    EXPECT_EQ(window.size(), QSize(256 + 2 + 32, 16 + 32));
    window.show();
    // With 8 cells done, a point 2 pixels into cell 0 is drawn in the highlight colour and the
    // same point in cell 31 is not.
    window.SetCells(8);
    const QImage image = window.grab().toImage();
    const QColor highlight = window.palette().color(QPalette::Highlight);
    // The bar starts 16 + 1 pixels in; cell 0 is done, cell 31 is not.
    EXPECT_EQ(image.pixelColor(16 + 1 + 2, 8 + 8), highlight);
    EXPECT_NE(image.pixelColor(16 + 1 + 31 * 8 + 2, 8 + 8), highlight);
    // close() returns false because the close is refused; only Finish() hides the window.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    window.Finish();
    EXPECT_FALSE(window.isVisible());
}

TEST(AboutBox, DisablesTheMainWindowWhileOpen) {
    cellstest::Overlays overlays;
    QWidget owner;
    owner.show();
    // The box is created on the heap with owner as its parent. QPointer becomes null once the box
    // is destroyed, and that is how the test sees it go after the button is clicked.
    QPointer<dlgAbout> about = new dlgAbout(QIcon(), &owner);
    about->show();
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(about->isEnabled());
    about->Button()->click();
    // Destruction happens only while events are processed, so Pump waits for the pointer to clear
    // before the owner is checked for being enabled again.
    ASSERT_TRUE(maintest::Pump([&] { return about.isNull(); }));
    EXPECT_TRUE(owner.isEnabled());
}
