// Desktop integration: the installed program finds its run-time files, a desktop entry opens
// files with it, and a file named on the command line is opened at start.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "clone/shell/indMain.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;

TEST(Install, PutsProgramsRunTimeFilesAndDesktopEntryWhereTheProgramFindsThem) {
    testsupport::TempDir prefix;
    ChildProcess install;
    ASSERT_TRUE(install.start(Q58_CMAKE_COMMAND,
                              {"--install", Q58_BUILD_DIR, "--prefix", prefix.file("usr")}));
    ASSERT_EQ(install.wait(120s), 0) << install.err();
    const std::string usr = prefix.file("usr");
    for (const char* f :
         {"/bin/PGQ58LM", "/share/pgq58lm/PGQ58LM.OVL", "/share/pgq58lm/PGQ58LMHELP.OVL",
          "/share/pgq58lm/PGQ58LM_0.icf", "/share/pgq58lm/PGQ58LM_1.icf",
          "/share/pgq58lm/help/index.html", "/share/icons/hicolor/scalable/apps/pgq58lm.svg"})
        EXPECT_TRUE(testsupport::fileExists(usr + f)) << f;
    const std::string entry = testsupport::readFile(usr + "/share/applications/pgq58lm.desktop");
    EXPECT_NE(entry.find("Exec=PGQ58LM %f"), std::string::npos);
    EXPECT_NE(entry.find("Icon=pgq58lm"), std::string::npos);

    // Started from there, the program finds its overlay and initial files (a missing one would
    // end it with status 3), and its compiled-in pictures draw.
    ChildProcess program;
    ASSERT_TRUE(program.start(usr + "/bin/PGQ58LM", {},
                              {"QT_QPA_PLATFORM=offscreen", "Q58_STARTUP_PROBE=1"}));
    EXPECT_EQ(program.wait(30s), 0) << program.err();
    EXPECT_NE(program.out().find("shown"), std::string::npos);
    EXPECT_NE(program.out().find("pictures 25 of 25"), std::string::npos) << program.out();
}

TEST(CommandLine, TheFirstArgumentThatIsNotTheMakerSwitchIsTheFileToOpen) {
    EXPECT_EQ(indMain::FileArgument({"PGQ58LM"}), "");
    EXPECT_EQ(indMain::FileArgument({"PGQ58LM", "/MkrMode"}), "");
    EXPECT_EQ(indMain::FileArgument({"PGQ58LM", "/mkrmode", "my radio.icf", "x"}), "my radio.icf");
}

TEST(CommandLine, AFileThatCannotBeOpenedIsReportedAndTheProgramRuns) {
    testsupport::MessageScript script;
    testsupport::TempDir dir;
    ChildProcess program;
    ASSERT_TRUE(program.start(testsupport::binDir() + "/PGQ58LM", {dir.file("missing.icf")},
                              {"QT_QPA_PLATFORM=offscreen", "Q58_STARTUP_PROBE=1"}));
    EXPECT_EQ(program.wait(30s), 0) << program.err();
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot be opened"), std::string::npos) << lines[0];
}
