// The main window: port label, menus, keys, layout figures, and the program's start and exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "AdjustTestSupport.h"
#include "platform/InstanceLock.h"

using namespace adjusttest;
using namespace std::chrono_literals;

namespace {

// Model operations that note what the window asks of them.
class RecordingOps : public clsIndOpBase {
  public:
    using clsIndOpBase::clsIndOpBase;
    // Each override only records its arguments in call order, so a test can compare what the
    // window asked for against an expected list.
    void ConsoleUpDown(int index, int16_t step) override { steps.emplace_back(index, step); }
    void ConsoleEnterPushed(int index) override { enters.push_back(index); }
    void RigOpFunc_ClickCmd00(int16_t index) override { clicks.push_back(index); }
    // One pair per console step: the list row and the step size.
    std::vector<std::pair<int, int16_t>> steps;
    std::vector<int> enters;
    std::vector<int16_t> clicks;
};

// Builds the program's operations as a RecordingOps and hands a raw pointer to it back through out
// before ownership moves into the program, so the pointer is usable only while that program lives.
AdjustProgram::OpsFactory recording(RecordingOps** out) {
    return [out](AdjustProgram& p) {
        auto ops = std::make_unique<RecordingOps>(p.main(), p.com(), p.seq(), p.radio());
        *out = ops.get();
        return ops;
    };
}

}  // namespace

// The expected pairs pin the rule. 8000 gives 7200 and 10000 gives 9000, nine tenths of the
// screen, while 7000 and 5000 both stay at 6600. 10012 and 12000 both give 8500, so the change to
// that fixed height lies just above 10000.
TEST(Window, FormHeightFollowsTheScreen) {
    struct Case {
        int screen, height;
    };
    for (const Case c : {Case{7000, 6600}, Case{5000, 6600}, Case{8000, 7200}, Case{10000, 9000},
                         Case{10012, 8500}, Case{12000, 8500}}) {
        EXPECT_EQ(frmMain::FormHeightTwips(c.screen), c.height) << c.screen;
    }
}

// The port number is written in plain decimal with no padding, and the flag picks OPEN or CLOSE.
TEST(Window, PortStateText) {
    EXPECT_EQ(frmMain::PortStateText(1, true), "COM 1: OPEN");
    EXPECT_EQ(frmMain::PortStateText(2, false), "COM 2: CLOSE");
    EXPECT_EQ(frmMain::PortStateText(12, false), "COM 12: CLOSE");
}

TEST(Window, LoadSetsCaptionTitleAndFormTexts) {
    AdjustFixture fx;
    frmMain& m = fx.prog().main();
    fx.prog().show();
    EXPECT_EQ(m.windowTitle(), "PG-Q58LM ADJ Rev.1.0");
    EXPECT_TRUE(
        m.lblTitle->text().startsWith("PG-Q58LM ADJ Rev.1.0\nAdjust Utility for RX-Q58LM\n"));
    EXPECT_TRUE(m.lblTitle->text().contains("2004"));
    EXPECT_EQ(m.cmd00[0]->text(), "Connect");
    EXPECT_EQ(m.cmd00[1]->text(), "Reload(F5)");
    EXPECT_EQ(m.cmd00[2]->text(), "Disp para");
    // The progress label starts as exactly 32 spaces, not as an empty string.
    EXPECT_EQ(m.lblProgress->text(), QString(32, ' '));
    // Both lists are filled on load, six lines in the first and ten in the second, each headed by
    // its bracketed title.
    ASSERT_EQ(m.lbo01[0]->count(), 6);
    ASSERT_EQ(m.lbo01[1]->count(), 10);
    EXPECT_EQ(m.lbo01[0]->item(0)->text(), "[A/D]");
    EXPECT_EQ(m.lbo01[1]->item(0)->text(), "[D/A]");
    EXPECT_EQ(m.lbo01[1]->item(9)->text(), "----");
    EXPECT_TRUE(m.lblTitle->font().fixedPitch());
    EXPECT_EQ(m.lblComBusy->font().family(), m.lboConsole->font().family());
    // Sized once from the twips figures: 9525 twips wide.
    const double dpi = m.logicalDpiX();
    // Twips convert at 1440 per inch, so at 96 dpi the width is 9525 * 96 / 1440 = 635 pixels; the
    // 2-pixel margin allows for rounding.
    EXPECT_NEAR(m.width(), 9525 * dpi / 1440, 2);
    m.close();
}

TEST(Window, PortLabelShowsNumberAndState) {
    PtyPair pty;
    AdjustFixture fx;
    // Points the second port's device at the pty's slave side for this test only, so selecting COM
    // 2 refers to a real path that the path label's tooltip can show.
    testsupport::ScopedEnv com2("Q58_COM2", pty.slavePath());
    frmMain& m = fx.prog().main();
    m.mnuOptSelCom[2]->trigger();
    // task() runs the window's refresh step, which rewrites the port label from the current port
    // state.
    m.task();
    EXPECT_EQ(m.lblComBusy->text(), "COM 2: CLOSE");
    // A closed port is drawn in the palette's disabled text colour.
    const QColor grey = m.palette().color(QPalette::Disabled, QPalette::WindowText);
    EXPECT_EQ(m.lblComBusy->palette().color(QPalette::WindowText), grey);

    // The port state is set on the com object directly, and the next task() shows OPEN in the
    // active button-text colour.
    fx.prog().com().setcomPortNum(2);
    fx.prog().com().setcomOpen(true);
    ASSERT_TRUE(fx.prog().com().comOpen());
    m.task();
    EXPECT_EQ(m.lblComBusy->text(), "COM 2: OPEN");
    EXPECT_EQ(m.lblComBusy->palette().color(QPalette::WindowText),
              m.palette().color(QPalette::Active, QPalette::ButtonText));
    EXPECT_TRUE(m.lblComPath->toolTip().contains(QString::fromStdString(pty.slavePath())));
}

TEST(Window, MenusSetPortAndHoldTime) {
    AdjustFixture fx;
    frmMain& m = fx.prog().main();
    // The hold-time menu index is in seconds: item 3 sets 3 and the sequencer's reload becomes 3 *
    // 1000 = 3000, while item 0, OFF, sets 0.
    m.mnuOptionSelAutoRelease[3]->trigger();
    EXPECT_EQ(m.ComAutoRelease(), 3);
    EXPECT_EQ(fx.prog().seq().comHoldReload(), 3000u);
    m.mnuOptionSelAutoRelease[0]->trigger();
    EXPECT_EQ(fx.prog().seq().comHoldReload(), 0u);
    m.mnuOptionSelAutoRelease[5]->trigger();
    m.mnuOptSelCom[4]->trigger();
    // After a refresh, each menu group has exactly one checked item, the last one triggered, and
    // the port choice reaches both the window and the sequencer.
    m.task();
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(m.mnuOptionSelAutoRelease[static_cast<size_t>(i)]->isChecked(), i == 5);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(m.mnuOptSelCom[static_cast<size_t>(i)]->isChecked(), i == 4);
    EXPECT_EQ(m.ComPortNo(), 4);
    EXPECT_EQ(fx.prog().seq().ComPortNo(), 4);
    // Port items carry text after a tab, so only the part before the first tab is compared.
    EXPECT_EQ(m.mnuOptSelCom[1]->text().section('\t', 0, 0), "COM &1");
    EXPECT_EQ(m.mnuOptionSelAutoRelease[0]->text(), "&OFF");
    EXPECT_EQ(m.mnuOptionSelAutoRelease[2]->text(), "&2 sec");
}

TEST(Window, ConsoleKeysStepAndEnter) {
    RecordingOps* ops = nullptr;
    // ops is declared before the fixture, set when the program is built, and read only while the
    // fixture still lives.
    AdjustFixture fx({}, recording(&ops));
    frmMain& m = fx.prog().main();
    for (int i = 0; i < 3; ++i) m.lboConsole->addItem(QString("item %1").arg(i));
    m.lboConsole->setCurrentRow(2);
    // Right and Left step by 1 and by 5 with Shift; Return and keypad Enter both count as enter,
    // and each is reported for the current row 2.
    QTest::keyClick(m.lboConsole, Qt::Key_Right);
    QTest::keyClick(m.lboConsole, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(m.lboConsole, Qt::Key_Left);
    QTest::keyClick(m.lboConsole, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(m.lboConsole, Qt::Key_Return);
    QTest::keyClick(m.lboConsole, Qt::Key_Enter, Qt::KeypadModifier);
    const std::vector<std::pair<int, int16_t>> steps{{2, 1}, {2, 5}, {2, -1}, {2, -5}};
    EXPECT_EQ(ops->steps, steps);
    EXPECT_EQ(ops->enters, (std::vector<int>{2, 2}));
    EXPECT_EQ(m.lboConsole->currentRow(), 2);  // the keys were consumed
}

TEST(Window, ConsoleFocusSelectsTheFirstLine) {
    AdjustFixture fx;
    frmMain& m = fx.prog().main();
    m.lboConsole->addItem("a");
    m.lboConsole->addItem("b");
    // With no current row, focus entering the console selects row 0.
    m.lboConsole->setCurrentRow(-1);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(m.lboConsole, &in);
    EXPECT_EQ(m.lboConsole->currentRow(), 0);
}

TEST(Window, ButtonsAndF5ReachTheModelOperations) {
    RecordingOps* ops = nullptr;
    AdjustFixture fx({}, recording(&ops));
    frmMain& m = fx.prog().main();
    fx.prog().show();
    // F5 is a window shortcut, so the window must be active before the key is sent, or no click
    // would be recorded.
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    m.cmd00[2]->click();
    m.cmd00[0]->click();
    QTest::keyClick(&m, Qt::Key_F5);
    // Button 2, then button 0, then F5, which reaches the same operation as button 1, the
    // Reload(F5) button.
    EXPECT_EQ(ops->clicks, (std::vector<int16_t>{2, 0, 1}));
    m.close();
}

// --- the program itself -------------------------------------------------------------------------

namespace {

// The built program sits in the test binaries' folder under this name.
std::string adjustBinary() {
    return testsupport::binDir() + "/PGQ58LMADJ";
}

// Whether a process has its SIGTERM handler installed (it is ready to close in order).
bool catchesSigterm(int pid) {
    // Reads the kernel's status file for the process; if the file is gone the loop never matches
    // and the result is false.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // SigCgt is a hex mask of caught signals in which signal n is bit n - 1, so SIGTERM,
            // signal 15, is bit 14.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (15 - 1)) & 1;
        }
    }
    return false;
}

}  // namespace

TEST(Program, SecondCopyIsRefusedWithTheQuotedMessage) {
    testsupport::MessageScript script;
    // This test process takes the single-instance lock first, so the child finds it held.
    const platform::InstanceLock first(AdjustProgram::kInstanceName);
    ASSERT_TRUE(first.acquired());
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.start(adjustBinary(), {}));
    // A refused second copy still exits with status 0 after showing its box.
    EXPECT_EQ(child.wait(30s), 0) << child.err();
    const auto boxes = loggedBoxes(script);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].caption, "PG-Q58LM ADJ Rev.1.0");
    // Message text is logged with line breaks written as a backslash and n.
    EXPECT_EQ(boxes[0].text,
              "Cannot execute PG-Q58LM ADJ Rev.1.0 repeatedly.\\nPG-Q58LM ADJ Rev.1.0 is already "
              "executing.");
    // Each logged line begins with the program's name and a tab.
    EXPECT_EQ(script.lines()[0].substr(0, 11), "PGQ58LMADJ\t");
}

TEST(Program, ALockThatCannotBeUsedIsReportedAndEndsWithAnError) {
    const std::string path = platform::InstanceLock::lockPath(AdjustProgram::kInstanceName);
    // Any leftover lock file is removed first so that a directory can be created in its place.
    std::remove(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a folder in the lock file's place
    testsupport::MessageScript script;
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.start(adjustBinary(), {}));
    // Opening a directory as the lock file fails, the program exits with kLockFailedStatus, and
    // its box ends with the system's error text for that failure.
    EXPECT_EQ(child.wait(30s), AdjustProgram::kLockFailedStatus) << child.err();
    // The directory is removed after the child ends so that later runs can take the lock.
    rmdir(path.c_str());
    const auto boxes = loggedBoxes(script);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].caption, "PG-Q58LM ADJ Rev.1.0");
    EXPECT_EQ(boxes[0].text,
              "The program cannot start: its single-instance lock file could not be used.\\n" +
                  path + "\\nIs a directory");
}

TEST(Program, WritesItsProfileBesideItselfWhenClosed) {
    testsupport::TempDir dir;
    // The binary is copied into a temporary folder so that its profile, named after it with .rs,
    // is read and written there.
    const std::string exe = dir.file("PGQ58LMADJ");
    ASSERT_TRUE(testsupport::writeFile(exe, testsupport::readFile(adjustBinary())));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    // The existing profile has a comment line and a port setting, and both must survive the
    // rewrite.
    testsupport::writeFile(dir.file("PGQ58LMADJ.rs"), "; kept\n[OPTION]\nComPort=3\n");
    testsupport::MessageScript script;
    testsupport::ChildProcess child;
    // The third port points at a file that does not exist in the folder.
    ASSERT_TRUE(child.start(exe, {}, {"Q58_COM3=" + dir.file("none")}));
    // Waits until the child catches SIGTERM, or has ended; a signal sent earlier would end it by
    // the default action instead of an orderly close.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return catchesSigterm(child.pid()) || !child.running(); }, 30s));
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(30s), 0) << child.err();
    // Closing keeps the comment and the port setting, appends ComAutoRelease=0 and shows no box.
    EXPECT_EQ(testsupport::readFile(dir.file("PGQ58LMADJ.rs")),
              "; kept\n[OPTION]\nComPort=3\nComAutoRelease=0\n");
    EXPECT_TRUE(script.lines().empty());
}
