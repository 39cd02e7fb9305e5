// The whole editing path against the virtual radio: read through the Clone menu, rename a
// channel in its sheet, save the file, write it back through the Clone menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <QMessageBox>
#include <QPushButton>
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/indCompare.h"
#include "clone/image/cmcCldFile.h"
#include "clone/model/indSafeWrite.h"
#include "clone/ui/MainTestSupport.h"
#include "clone/ui/cuiCompare.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiMenu.h"
#include "clone/ui/cuiSegText.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSheet.h"
#include "clone/ui/cuiStMch.h"
#include "clone/ui/dlgDialogs.h"
#include "support/RadioSim.h"

namespace {

// Column and row of the first cell of a key in a sheet; row -1 when the sheet has none.
std::pair<int, int> CellOfKey(cuiSheet& sheet, int32_t key) {
    for (int r = 0; r < sheet.RowCount(); ++r)
        for (int c = 0; c < sheet.ColCount(); ++c)
            if (sheet.At(c, r).cell.key == key) return {c, r};
    return {-1, -1};
}

// The radio's memory from a clone file the simulator saved.
bool LoadMemory(const std::string& path, cmcEeprom& image) {
    image.SetSize(indDocument::kImageSize);
    cmcCldFile file;
    file.SetImage(&image);
    file.SetQuiet(true);
    file.SetModelNumber(indDocument::kModelNumber);
    file.SetModelVariant(indDocument::kModelVariant);
    file.SetMapRevTest([](int) { return true; });
    return file.Read(path) == 0;
}

// Runs one clone command from the menu and waits for its end; notes whether the progress window
// showed while the main window was disabled.
struct CloneRun {
    bool done = false;
    bool ok = false;
    bool progressSeen = false;
};

CloneRun RunFromMenu(cuiMain& main, int32_t key) {
    CloneRun run;
    main.onCloneDone = [&run](bool ok) {
        run.done = true;
        run.ok = ok;
    };
    QAction* action = main.Menu()->Action(key);
    EXPECT_NE(action, nullptr);
    if (!action) return run;
    action->trigger();
    maintest::Pump(
        [&] {
            if (main.ProgressWindow() && main.ProgressWindow()->isVisible() &&
                !main.Form()->isEnabled())
                run.progressSeen = true;
            return run.done;
        },
        std::chrono::seconds(60));
    main.onCloneDone = nullptr;
    return run;
}

}  // namespace

TEST(CloneWindow, ReadRenameAChannelSaveAndWriteBackChangeOnlyThatName) {
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start({"--channels", "12"})) << sim.startError();
    testsupport::ScopedEnv port1("Q58_COM1", sim.linkPath());
    testsupport::TempDir dir;
    // Write confirmations and success boxes OK; the discard question before the second read No.
    testsupport::MessageScript script("ok,ok,no,ok,ok");

    maintest::MainWindow w;
    w.settings.ComPort = 1;
    w.Build();
    cuiMain& main = *w.main;
    std::vector<indDifference> changes;
    main.changeListDialog = [&](const std::vector<indDifference>& list) {
        changes = list;
        return true;
    };

    // Read.
    const CloneRun read = RunFromMenu(main, CL_Menu_Clone_Read);
    ASSERT_TRUE(read.ok) << testsupport::readFile(script.logPath());
    EXPECT_TRUE(read.progressSeen) << "the Cloning window showed over the disabled main window";
    EXPECT_TRUE(w.form->isEnabled());
    EXPECT_TRUE(main.Modified());
    EXPECT_TRUE(main.DocumentPath().empty());

    // The memory as the program writes it back unedited: text fields blank-filled, derived
    // values recomputed. This is what the edit is compared with.
    ASSERT_TRUE(RunFromMenu(main, CL_Menu_Clone_Write).ok);
    ASSERT_TRUE(sim.stop());
    cmcEeprom unedited;
    ASSERT_TRUE(LoadMemory(sim.savePath(), unedited));
    testsupport::RadioSim radio;
    ASSERT_TRUE(radio.start({"--image", sim.savePath()})) << radio.startError();
    testsupport::ScopedEnv port2("Q58_COM2", radio.linkPath());
    main.SetComPort(2);
    ASSERT_TRUE(RunFromMenu(main, CL_Menu_Clone_Read).ok);

    // Rename the second conventional channel in its sheet as a user does: on the name cell,
    // typing opens the segment text window with the first letter; the rest is typed there and
    // Enter takes it.
    ASSERT_TRUE(main.OpenSheetLink("[St_Mch]GI_Sheet_Mch,C 3"));
    auto* sheet = dynamic_cast<cuiStMch*>(main.CurrentSheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_GE(sheet->EntryCount(), 2);
    int col = -1;
    for (int c = 0; c < sheet->ColCount() && col < 0; ++c)
        if (sheet->At(c, sheet->FirstLoopRow()).cell.key == CL_Mch_Text) col = c;
    ASSERT_GE(col, 0);
    ASSERT_TRUE(sheet->MoveTo(col, sheet->FirstLoopRow() + 1));
    sheet->Grid()->setFocus();
    QTest::keyClick(sheet->Grid(), 'H');
    QPointer<cuiSegText> window = main.OpenedSegmentText();
    ASSERT_FALSE(window.isNull()) << "typing on a name opens the segment text window";
    EXPECT_EQ(window->TextBox()->text(), "H");
    QTest::keyClicks(window->TextBox(), "ILLTOP");
    QTest::keyClick(window->TextBox(), Qt::Key_Return);
    ASSERT_TRUE(maintest::Pump([&] { return window.isNull() || !window->isVisible(); }));
    EXPECT_TRUE(window.isNull() || window->Committed());
    EXPECT_TRUE(main.Modified());
    const std::string oldName = "CH 2    ", newName = "HILLTOP ";

    // Save.
    const std::string file = dir.file("hilltop.icf");
    main.saveDialog = [&](std::string& path) {
        path = file;
        return true;
    };
    main.Menu()->Action(CL_Menu_File_Save)->trigger();
    ASSERT_TRUE(testsupport::fileExists(file));
    EXPECT_FALSE(main.Modified());

    // Write back: the change list before the write names the one edited cell.
    changes.clear();
    const CloneRun write = RunFromMenu(main, CL_Menu_Clone_Write);
    ASSERT_TRUE(write.ok) << testsupport::readFile(script.logPath());
    EXPECT_TRUE(write.progressSeen);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].key, CL_Mch_Text);
    EXPECT_EQ(changes[0].sheetLetter, 'C');
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("\twarning\t"), std::string::npos) << "the write confirmation";
    EXPECT_NE(lines[1].find("\tinformation\t"), std::string::npos) << "the write succeeded";
    EXPECT_NE(lines[2].find("\tno"), std::string::npos) << "the discard question";
    EXPECT_NE(lines[4].find("\tinformation\t"), std::string::npos) << "the write succeeded";

    // The radio's memory holds the new name where it held the old one, and no other byte
    // changed.
    ASSERT_TRUE(radio.stop());
    cmcEeprom after;
    ASSERT_TRUE(LoadMemory(radio.savePath(), after));
    auto textAt = [](const cmcEeprom& m, int32_t at) {
        std::string t;
        for (int32_t a = at; a < at + 8; ++a) t += static_cast<char>(m.GetByte(a));
        return t;
    };
    std::vector<int32_t> fields;
    for (int32_t at = 0; at + 8 <= indDocument::kLastAddress + 1; ++at)
        if (textAt(after, at) == newName) fields.push_back(at);
    ASSERT_FALSE(fields.empty()) << "the new name is in the radio";
    for (int32_t at : fields) EXPECT_EQ(textAt(unedited, at), oldName) << "at 0x" << std::hex << at;
    int changed = 0;
    for (int32_t a = 0; a <= indDocument::kLastAddress; ++a) {
        if (after.GetByte(a) == unedited.GetByte(a)) continue;
        ++changed;
        bool inField = false;
        for (int32_t at : fields) inField |= a >= at && a < at + 8;
        EXPECT_TRUE(inField) << "byte 0x" << std::hex << a << " changed outside the name";
    }
    // The saved file holds what was written.
    cmcEeprom saved;
    ASSERT_TRUE(LoadMemory(file, saved));
    int differ = 0;
    for (int32_t a = 0; a <= indDocument::kLastAddress; ++a)
        differ += saved.GetByte(a) != after.GetByte(a);
    EXPECT_EQ(differ, 0) << "the radio holds the saved file";
    EXPECT_EQ(changed, static_cast<int>(fields.size()) * 7)
        << "\"CH 2\" and \"HILLTOP\" share one blank";
}

TEST(CloneWindow, ASafeWriteKeepsABackupShowsTheChangesAndReportsTheVerifiedWrite) {
    // The radio's memory before the write, as the simulator keeps it.
    testsupport::RadioSim first;
    ASSERT_TRUE(first.start({"--esn", "00ABCDEF"})) << first.startError();
    ASSERT_TRUE(first.stop());
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start({"--image", first.savePath(), "--esn", "00ABCDEF"})) << sim.startError();
    testsupport::ScopedEnv port("Q58_COM1", sim.linkPath());
    testsupport::MessageScript script("ok,ok");
    const std::string folder = safewrite::BackupFolder();

    maintest::MainWindow w;
    w.settings.ComPort = 1;
    w.Build();
    cuiMain& main = *w.main;
    ASSERT_TRUE(RunFromMenu(main, CL_Menu_Clone_Read).ok);
    ASSERT_TRUE(main.OpenSheetLink("[St_Common]GI_Sheet_Top"));
    cuiSheet* sheet = main.CurrentSheet();
    const auto [col, row] = CellOfKey(*sheet, CL_Comm_CloneComment1);
    ASSERT_GE(row, 0);
    const std::string text = "VALLEY";
    sheet->SendCapsule(col, row, 0, 0, &text);

    // The change list comes after the backup, in the backup step's progress window; it names
    // the edited field. Pictures of it and of the end message when asked for.
    std::vector<indDifference> changes;
    bool backupBeforeList = false;
    main.changeListDialog = [&](const std::vector<indDifference>& list) {
        changes = list;
        backupBeforeList = safewrite::Backups(folder, "00ABCDEF").size() == 1;
        if (const char* shots = std::getenv("Q58_SCREENSHOT_DIR")) {
            cuiCompare window(list, cuiCompare::Use::Write);
            window.show();
            window.grab().save(QString(shots) + "/changelist.png");
        }
        return true;
    };
    std::vector<QString> steps;
    QObject::connect(&main, &QObject::destroyed, [] {});
    const CloneRun write = [&] {
        CloneRun run;
        main.onCloneDone = [&run](bool ok) {
            run.done = true;
            run.ok = ok;
        };
        main.Menu()->Action(CL_Menu_Clone_Write)->trigger();
        maintest::Pump(
            [&] {
                if (QWidget* p = main.ProgressWindow())
                    if (steps.empty() || steps.back() != p->windowTitle())
                        steps.push_back(p->windowTitle());
                return run.done;
            },
            std::chrono::seconds(60));
        main.onCloneDone = nullptr;
        return run;
    }();
    ASSERT_TRUE(write.ok) << testsupport::readFile(script.logPath());
    EXPECT_TRUE(backupBeforeList);
    // The edited field is the one line listed (the copy the program keeps of the text is no
    // line of its own), named as its sheet shows it.
    ASSERT_EQ(changes.size(), 1u) << changes.back().Line();
    EXPECT_EQ(changes[0].key, CL_Comm_CloneComment1);
    EXPECT_EQ(changes[0].sheet, "RX-Q58LM transceiver");
    EXPECT_EQ(changes[0].caption, "Comment line 1 (16 characters)");
    EXPECT_NE(changes[0].b.find(text), std::string::npos) << changes[0].b;
    // The progress window named the steps in their order.
    QStringList seen;
    for (const QString& s : steps)
        if (!s.isEmpty()) seen << s.left(6);
    seen.removeDuplicates();
    EXPECT_EQ(seen, QStringList({"Step 1", "Step 2", "Step 3"})) << seen.join("|").toStdString();

    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("Written and verified."), std::string::npos) << lines[1];
    const auto backups = safewrite::Backups(folder, "00ABCDEF");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(main.LastBackupPath(), backups[0]);
    EXPECT_NE(lines[1].find(backups[0]), std::string::npos) << lines[1];
    if (const char* shots = std::getenv("Q58_SCREENSHOT_DIR")) {
        // The end message as the user sees it (caption and text from the logged box).
        const QStringList fields = QString::fromStdString(lines[1]).split('\t');
        if (fields.size() >= 4) {
            QMessageBox box(QMessageBox::Information, fields[2],
                            QString(fields[3]).replace("\\n", "\n"), QMessageBox::Ok);
            box.show();
            box.grab().save(QString(shots) + "/verified.png");
        }
    }

    // The backup is the memory the radio held before the write.
    cmcEeprom backup, before;
    ASSERT_TRUE(LoadMemory(backups[0], backup));
    ASSERT_TRUE(LoadMemory(first.savePath(), before));
    for (int32_t a = 0; a <= indDocument::kLastAddress; ++a)
        ASSERT_EQ(backup.GetByte(a), before.GetByte(a)) << "at 0x" << std::hex << a;
    ASSERT_TRUE(sim.stop());
}

TEST(CloneWindow, AFailedVerificationNamesTheAddressAndTheBackupAndChangesNothing) {
    // The radio stores one byte of the write wrong.
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start({"--esn", "00FA11ED", "--fault", "corrupt-store:3"})) << sim.startError();
    testsupport::ScopedEnv port("Q58_COM1", sim.linkPath());
    testsupport::MessageScript script("ok");
    const std::string folder = safewrite::BackupFolder();
    testsupport::TempDir dir;

    // A named document with an edit not yet saved.
    maintest::MainWindow w;
    w.settings.ComPort = 1;
    w.Build();
    cuiMain& main = *w.main;
    main.saveDialog = [&](std::string& path) {
        path = dir.file("mine.icf");
        return true;
    };
    ASSERT_TRUE(main.CmdSaveAs());
    ASSERT_TRUE(main.OpenSheetLink("[St_Common]GI_Sheet_Top"));
    cuiSheet* sheet = main.CurrentSheet();
    const auto [col, row] = CellOfKey(*sheet, CL_Comm_CloneComment1);
    ASSERT_GE(row, 0);
    const std::string text = "HARBOUR";
    sheet->SendCapsule(col, row, 0, 0, &text);
    ASSERT_TRUE(main.Modified());
    indDocument& doc = main.Document();
    cmcEeprom working;
    working.Assign(doc.Working());
    const std::string name = doc.Name(), title = main.Title();
    const size_t steps = doc.History().Steps();
    cmcEeprom packed;
    ASSERT_TRUE(doc.PrepareWrite(packed));

    main.changeListDialog = [](const std::vector<indDifference>&) { return true; };
    CloneRun run = RunFromMenu(main, CL_Menu_Clone_Write);
    main.changeListDialog = nullptr;
    ASSERT_TRUE(run.done);
    EXPECT_FALSE(run.ok);
    ASSERT_TRUE(sim.stop());

    // The address the radio holds wrong, found independently.
    cmcEeprom radio;
    ASSERT_TRUE(LoadMemory(sim.savePath(), radio));
    int32_t first = -1;
    for (int32_t a = 0x0100; a <= indDocument::kLastAddress && first < 0; ++a)
        if (radio.GetByte(a) != packed.GetByte(a)) first = a;
    ASSERT_GE(first, 0x0100);
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", first);
    const auto backups = safewrite::Backups(folder, "00FA11ED");
    ASSERT_EQ(backups.size(), 1u);

    // The write question, then one error naming the address and the backup; nothing says the
    // write succeeded.
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 2u) << testsupport::readFile(script.logPath());
    EXPECT_NE(lines[1].find("\terror\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(std::string("First differing address: ") + address), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(backups[0]), std::string::npos) << lines[1];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("verified."), std::string::npos) << line;
        EXPECT_EQ(line.find("was written to the transceiver"), std::string::npos) << line;
        EXPECT_EQ(line.find("\tinformation\t"), std::string::npos) << line;
    }

    // The document as it was: image, name, modified mark and history.
    EXPECT_TRUE(doc.Working().Equal(working));
    EXPECT_EQ(doc.Name(), name);
    EXPECT_TRUE(main.Modified());
    EXPECT_EQ(main.Title(), title);
    EXPECT_EQ(doc.History().Steps(), steps);
    EXPECT_TRUE(main.Form()->isEnabled());
}

TEST(CloneWindow, InformationOpensOverTheDisabledMainWindow) {
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start({"--esn", "0001E240"})) << sim.startError();
    testsupport::ScopedEnv port("Q58_COM1", sim.linkPath());
    testsupport::MessageScript script;
    maintest::MainWindow w;
    w.settings.ComPort = 1;
    w.Build();
    cuiMain& main = *w.main;
    const CloneRun run = RunFromMenu(main, CL_Menu_Clone_Info);
    ASSERT_TRUE(run.ok) << testsupport::readFile(script.logPath());
    EXPECT_FALSE(run.progressSeen) << "identification shows no progress window";
    QPointer<QWidget> dialog = main.InformationDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(w.form->isEnabled()) << "the main window takes no input meanwhile";
    EXPECT_EQ(main.CloneInfoRecord().size(), 66u);
    auto* info = qobject_cast<cuiInformation*>(dialog.data());
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->Sheet(), nullptr);
    info->Button()->click();
    ASSERT_TRUE(maintest::Pump([&] { return dialog.isNull(); }));
    EXPECT_TRUE(w.form->isEnabled());
    EXPECT_TRUE(script.lines().empty());
}

TEST(CloneWindow, AFailedReadShowsOneMessageAndLeavesTheDocument) {
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start({"--fault", "no-answer"})) << sim.startError();
    testsupport::ScopedEnv port("Q58_COM1", sim.linkPath());
    testsupport::MessageScript script;
    maintest::MainWindow w;
    w.settings.ComPort = 1;
    w.Build();
    cuiMain& main = *w.main;
    const CloneRun run = RunFromMenu(main, CL_Menu_Clone_Read);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(w.form->isEnabled());
    EXPECT_EQ(main.ProgressWindow(), nullptr);
    EXPECT_FALSE(main.Modified());
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\terror\t"), std::string::npos);
}

TEST(CloneWindow, ARadioWithAPasswordAsksForItAndReadsOnlyWhenConfirmed) {
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start({"--password", "000042"})) << sim.startError();
    testsupport::ScopedEnv port("Q58_COM1", sim.linkPath());
    testsupport::MessageScript script;
    maintest::MainWindow w;
    w.settings.ComPort = 1;
    w.Build();
    cuiMain& main = *w.main;
    int asked = 0;
    main.passwordDialog = [&] {
        ++asked;
        return false;
    };
    EXPECT_FALSE(RunFromMenu(main, CL_Menu_Clone_Read).ok);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(script.lines().empty()) << "a declined password is no clone error";
    EXPECT_TRUE(w.form->isEnabled());
    main.passwordDialog = [&] {
        ++asked;
        w.settings.ClonePwd = 42;
        return true;
    };
    EXPECT_TRUE(RunFromMenu(main, CL_Menu_Clone_Read).ok)
        << testsupport::readFile(script.logPath());
    EXPECT_EQ(asked, 2);
}
