// q58clone and the warning check list: check prints the errors with their sheets' titles and
// exits with its own status; write refuses such a file before it opens a port.
#include <gtest/gtest.h>

#include <chrono>

#include "TestSupport.h"
#include "clone/cli/CliOptions.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;

namespace {

struct ToolResult {
    int status = -1;
    std::string out, err;
};

class CliWarnings : public ::testing::Test {
  protected:
    void SetUp() override { GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL"); }
    ToolResult Tool(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        testsupport::ChildProcess child;
        env.push_back("Q58_MESSAGE_LOG=" + messages.logPath());
        EXPECT_TRUE(child.start(testsupport::binDir() + "/q58clone", args, env));
        ToolResult r;
        r.status = child.wait(120s);
        r.out = child.out();
        r.err = child.err();
        return r;
    }
    // The initial file changed by spoil, saved as the editor saves.
    std::string Spoilt(const std::string& name, void (*spoil)(cmcEeprom& image)) {
        indDocument document;
        document.SetInitialFolder(testsupport::binDir());
        document.BuildUp(0);
        EXPECT_EQ(document.OpenFile(testsupport::binDir() + "/PGQ58LM_0.icf", true), 0);
        spoil(document.Working());
        const std::string path = dir.file(name);
        EXPECT_EQ(document.Save(path, true), 0);
        return path;
    }

    testsupport::TempDir dir;
    testsupport::MessageScript messages;
};

}  // namespace

TEST_F(CliWarnings, CheckListsTheErrorsAndWriteRefusesTheFile) {
    // The conventional channel without a name: its system, and the channel list (an overlay
    // check served through the handler).
    const std::string file = Spoilt("blank.icf", [](cmcEeprom& image) {
        for (int i = 0; i < 8; ++i) image.SetByte(wa::RecordAddress(2, 0) + 16 + i, ' ');
    });
    const ToolResult check = Tool({"check", file});
    EXPECT_EQ(check.status, q58cli::kExitDataErrors)
        << check.out << check.err << (messages.lines().empty() ? "" : messages.lines().front());
    EXPECT_NE(check.out.find("ERRORS, comment"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\nerror: Channels\n  list entry 1 has no name\n"
                             "error: Conventional channels\n2 error(s), 0 "),
              std::string::npos)
        << check.out;

    // No port is named or opened: the refusal comes first, with the same list.
    const ToolResult write = Tool({"write", file, "--yes"}, {"Q58_COM1=" + dir.file("no-port")});
    EXPECT_EQ(write.status, q58cli::kExitDataErrors) << write.err;
    EXPECT_NE(write.err.find("error: Conventional channels\n"), std::string::npos) << write.err;
    EXPECT_EQ(write.err.find("no-port"), std::string::npos) << write.err;
}

TEST_F(CliWarnings, WithoutAFirstSpecialChannelEverySystemIsAnError) {
    const std::string file =
        Spoilt("no-special.icf", [](cmcEeprom& image) { image.SetByte(832, 0xFF); });
    const ToolResult check = Tool({"check", file});
    EXPECT_EQ(check.status, q58cli::kExitDataErrors) << check.out << check.err;
    for (const char* title : {"Passport", "LTR", "Conventional", "SmarTrunk"})
        EXPECT_NE(check.out.find(std::string("error: ") + title + " channels\n"), std::string::npos)
            << check.out;
}

TEST_F(CliWarnings, WarningsAloneAreListedWithWhatWasFoundAndLeaveTheStatusZero) {
    // Key P0 set to "Man Down" while the man-down function is off, and a conventional
    // channel with a digital code no receiver expects.
    const std::string file = Spoilt("warn.icf", [](cmcEeprom& image) {
        wa::Put16(image, 835 + 6 * 2, 24);
        wa::Put16(image, wa::RecordAddress(2, 0) + 40, 0x8000 | 024);
    });
    const ToolResult check = Tool({"check", file});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("\nwarning: Conventional channels\n  channel 1 \"CH 1\" transmit "
                             "uses digital code 024, which is not a standard code\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("\nwarning: Keys and display\n  P0 key is \"Man Down\", but the "
                             "man-down function is off\n2 warning(s)\n"),
              std::string::npos)
        << check.out;
}
