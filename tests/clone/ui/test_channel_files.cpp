// The editor's channel-file commands and the cable test on the main window: the menu entries,
// an export of the document's channels, an import that is taken only on OK, and the cable
// message.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <cstring>

#include "MainTestSupport.h"
#include "RadioSim.h"
#include "TestSupport.h"
#include "clone/cells/indChannelCsv.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiChannelFiles.h"
#include "clone/ui/cuiUndo.h"

namespace {

// Collects the texts of every menu that holds the action, in menu order, so the entries next to a
// command can be checked.
std::vector<std::string> MenuTexts(QAction* action) {
    std::vector<std::string> out;
    for (QObject* o : action->associatedObjects()) {
        if (auto* m = qobject_cast<QMenu*>(o)) {
            for (QAction* a : m->actions()) out.push_back(a->text().toStdString());
        }
    }
    return out;
}

class ChannelFiles : public ::testing::Test {
  protected:
    // Built without showing, since these tests trigger actions and call the import directly.
    void SetUp() override { window.Build(false); }
    cuiChannelFiles& files() { return *window.main->ChannelFiles(); }
    indDocument& doc() { return window.main->Document(); }
    maintest::MainWindow window;
    testsupport::TempDir dir;
};

TEST_F(ChannelFiles, TheCommandsStandInTheFileAndPortMenus) {
    const auto file = MenuTexts(files().importAction);
    const auto at = std::find(file.begin(), file.end(), "&Import Channels...");
    ASSERT_NE(at, file.end());
    EXPECT_EQ(*(at + 1), "&Export Channels...");
    EXPECT_EQ(*(at + 3), "&Print Current Sheet...");
    const auto port = MenuTexts(files().testCableAction);
    EXPECT_EQ(port.back(), "&Test Cable");
}

TEST_F(ChannelFiles, ImportIsTakenOnlyOnOkAndExportWritesTheChannels) {
    // The CSV has two rows that can be taken and one at 900 MHz that cannot, so list 3 should grow
    // by two only when the import is accepted.
    const int before = wa::ListCount(doc().Working(), 3);
    const std::string in = dir.file("in.csv");
    ASSERT_TRUE(testsupport::writeFile(in, std::string(indChannelCsv::kHeader) +
                                               "\n0,ONE,146.520000\n1,BAD,900\n2,TWO,446.0062\n"));
    {
        // Append, then Cancel at the confirmation: nothing changes.
        testsupport::MessageScript script("yes,cancel");
        EXPECT_FALSE(files().ImportPath(in));
        EXPECT_EQ(wa::ListCount(doc().Working(), 3), before);
        EXPECT_FALSE(window.main->Modified());
        const auto lines = script.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[1].find("2 channel(s) can be taken, 1 row(s) cannot."), std::string::npos)
            << lines[1];
        EXPECT_NE(lines[1].find("Line 3: not taken: the frequency 900.000000 MHz"),
                  std::string::npos)
            << lines[1];
    }
    {
        testsupport::MessageScript script("yes,ok");
        // The image before the import, compared with the working image after undo.
        cmcEeprom plain;
        plain.Assign(doc().Working());
        EXPECT_TRUE(files().ImportPath(in));
        EXPECT_EQ(wa::ListCount(doc().Working(), 3), before + 2);
        EXPECT_TRUE(window.main->Modified());
        // The import is one undoable step: undone to the image before it, redone to the import.
        cmcEeprom imported;
        imported.Assign(doc().Working());
        QAction* undo = window.main->UndoHistory().UndoAction();
        QAction* redo = window.main->UndoHistory().RedoAction();
        EXPECT_EQ(undo->text(), "&Undo Import Channels");
        undo->trigger();
        // Undo restores the image byte for byte and clears the modified flag.
        EXPECT_EQ(0, std::memcmp(doc().Working().Data(), plain.Data(), size_t(plain.Size())));
        EXPECT_FALSE(window.main->Modified());
        redo->trigger();
        EXPECT_EQ(0, std::memcmp(doc().Working().Data(), imported.Data(), size_t(imported.Size())));
        EXPECT_EQ(wa::ListCount(doc().Working(), 3), before + 2);
    }
    const std::string out = dir.file("out.csv");
    // Replaces the file dialog, so the export writes to out without user input.
    files().exportDialog = [&](std::string& path) {
        path = out;
        return true;
    };
    files().exportAction->trigger();
    const std::string text = testsupport::readFile(out);
    EXPECT_NE(text.find(",ONE,146.520000,"), std::string::npos) << text;
    // The imported 446.0062 comes back as 446.006250, so the export writes the frequency the
    // document stores, not the imported text.
    EXPECT_NE(text.find(",TWO,446.006250,"), std::string::npos) << text;
}

TEST_F(ChannelFiles, TestCableShowsTheOutcome) {
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start()) << sim.startError();
    // While this object lives, Q58_COM1 points to the simulated radio's link, and the port is set
    // to COM1 next.
    testsupport::ScopedEnv port("Q58_COM1", sim.linkPath());
    window.main->SetComPort(1);
    testsupport::MessageScript script;
    files().testCableAction->trigger();
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("The cable and the port work."), std::string::npos) << lines[0];
}

}  // namespace
