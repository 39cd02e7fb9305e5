// q58clone's document commands (check, channels, normalize, write) as a user runs them: on the
// initial files and on memory read from the radio simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

#include "RadioSim.h"
#include "TestSupport.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDocFile.h"
#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;
using testsupport::readFile;

namespace {

// Outcome of one tool run: the exit status (left at -1 until the wait sets it) and everything the
// child wrote to its standard output and standard error.
struct ToolResult {
    int status = -1;
    std::string out, err;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test gets its own temporary folder, message log and radio simulator; the simulator is only
// started by the tests that talk to a radio.
class CliDocument : public ::testing::Test {
  protected:
    void SetUp() override { GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL"); }
    // The environment is taken by value so that the message log entry can be added to a copy; any
    // other program, such as a shell, can be run in place of the built tool.
    ToolResult Tool(const std::vector<std::string>& args, std::vector<std::string> env = {},
                    const std::string& program = testsupport::binDir() + "/q58clone") {
        testsupport::ChildProcess child;
        // Every run logs its messages to the same script, so messages.lines() collects what all
        // the runs of a test reported.
        env.push_back("Q58_MESSAGE_LOG=" + messages.logPath());
        EXPECT_TRUE(child.start(program, args, env));
        ToolResult r;
        r.status = child.wait(120s);
        r.out = child.out();
        r.err = child.err();
        return r;
    }
    // Nonzero d picks the second initial file (PGQ58LM_1.icf); zero picks the first.
    std::string Initial(int d) const {
        return testsupport::binDir() + (d ? "/PGQ58LM_1.icf" : "/PGQ58LM_0.icf");
    }
    // A copy of the tool in its own folder with the overlay (its newer-data line replaced when
    // asked) and, when asked, the initial files.
    std::string ToolCopy(bool initialFiles, const char* lockout = nullptr) {
        namespace fs = std::filesystem;
        // The folder name is fixed and copy_file fails on an existing target, so a test can make
        // only one copy.
        const std::string folder = dir.file("tool");
        fs::create_directories(folder);
        fs::copy_file(testsupport::binDir() + "/q58clone", folder + "/q58clone");
        std::string ovl = readFile(testsupport::binDir() + "/PGQ58LM.OVL");
        if (lockout) {
            // The added 25 is the length of the key line including its newline, so the replacement
            // covers exactly the value on the line after it, up to that line's newline.
            const size_t at = ovl.find("#GI_Sys_LockoutNewerData\n") + 25;
            ovl.replace(at, ovl.find('\n', at) - at, lockout);
        }
        EXPECT_TRUE(testsupport::writeFile(folder + "/PGQ58LM.OVL", ovl));
        if (initialFiles) {
            for (int d : {0, 1})
                fs::copy_file(Initial(d), folder + (d ? "/PGQ58LM_1.icf" : "/PGQ58LM_0.icf"));
        }
        return folder + "/q58clone";
    }

    testsupport::TempDir dir;
    testsupport::MessageScript messages;
    testsupport::RadioSim sim;
};

}  // namespace

TEST_F(CliDocument, InitialFilesPassCheckAndNormaliseUnchanged) {
    for (int d : {0, 1}) {
        const ToolResult check = Tool({"check", Initial(d)});
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_NE(check.out.find("OK, comment \"RX-Q58LM"), std::string::npos) << check.out;
        // The listing is a header line plus one row per channel; each initial file holds a single
        // conventional channel, so there are two lines.
        const ToolResult channels = Tool({"channels", Initial(d)});
        ASSERT_EQ(channels.status, 0) << channels.err;
        const auto lines = Lines(channels.out);
        ASSERT_EQ(lines.size(), 2u) << channels.out;
        EXPECT_EQ(lines[0], "position\tsystem\tname\trx_mhz\ttx_mhz\trx_tone\ttx_tone");
        EXPECT_EQ(lines[1], d ? "1\tConv.\tCH 1\t451.012500\t451.012500\toff\toff"
                              : "1\tConv.\tCH 1\t450.100000\t450.100000\toff\toff");
        const std::string out = dir.file("n.icf");
        const ToolResult normalized = Tool({"normalize", Initial(d), out});
        ASSERT_EQ(normalized.status, 0) << normalized.err;
        // Normalising an initial file must reproduce it byte for byte.
        EXPECT_EQ(readFile(out), readFile(Initial(d)));
    }
    // None of the runs may have logged a message.
    EXPECT_TRUE(messages.lines().empty());
}

TEST_F(CliDocument, ChannelsOfAllFourSystemsFromTheRadio) {
    ASSERT_TRUE(sim.start({}));
    const std::string file = dir.file("radio.icf");
    // The tool finds the simulated radio through Q58_COM1, which points at the simulator's link.
    ASSERT_EQ(Tool({"read", "-o", file, "--high-speed"}, {"Q58_COM1=" + sim.linkPath()}).status, 0);
    const ToolResult check = Tool({"check", file});
    EXPECT_EQ(check.status, 0) << check.err;
    const ToolResult r = Tool({"channels", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // The header line plus sixty channels.
    ASSERT_EQ(lines.size(), 61u);
    std::map<std::string, int> systems;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cols;
        std::istringstream in(lines[i]);
        for (std::string c; std::getline(in, c, '\t');) cols.push_back(c);
        ASSERT_GE(cols.size(), 6u) << lines[i];
        // Positions count from 1 in listing order, so row i carries position i.
        EXPECT_EQ(cols[0], std::to_string(i));
        ++systems[cols[1]];
        EXPECT_FALSE(cols[3].empty()) << lines[i];  // every channel has its frequency
    }
    EXPECT_EQ(systems.size(), 4u);
    EXPECT_EQ(systems["Passport"], 10);
    EXPECT_EQ(systems["LTR"], 10);
    EXPECT_NE(r.out.find("\tD023N"), std::string::npos);  // a digital code
    EXPECT_NE(r.out.find("\tT"), std::string::npos);      // an analogue tone

    // Normalised twice, the file does not change any more.
    const std::string once = dir.file("once.icf"), twice = dir.file("twice.icf");
    ASSERT_EQ(Tool({"normalize", file, once}).status, 0);
    ASSERT_EQ(Tool({"normalize", once, twice}).status, 0);
    // Normalisation is idempotent: a normalised file comes back from a second pass unchanged.
    EXPECT_EQ(readFile(once), readFile(twice));
}

TEST_F(CliDocument, WriteSendsWhatTheEditorPacks) {
    // The simulated radio is started with twelve channels, and the initial file is written over
    // them.
    ASSERT_TRUE(sim.start({"--channels", "12"}));
    const std::string com = "Q58_COM1=" + sim.linkPath();
    const ToolResult r = Tool({"write", Initial(1), "--yes"}, {com});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("0x0100-0x05DF"), std::string::npos) << r.err;
    ASSERT_TRUE(sim.stop());
    cmcEeprom radio, initial;
    radio.SetSize(indDocument::kImageSize);
    initial.SetSize(indDocument::kImageSize);
    ASSERT_EQ(indDocFile::Open(sim.savePath(), radio, true), 0);
    ASSERT_EQ(indDocFile::Open(Initial(1), initial, true), 0);
    // The end of the compared range is the big-endian word at 0x0422 plus 0x200; for example,
    // bytes 0x03 and 0xE0 give 0x03E0 + 0x200 = 0x05E0, so bytes up to 0x05DF are compared.
    const int32_t end = ((initial.GetByte(0x0422) << 8) | initial.GetByte(0x0423)) + 0x200;
    for (int32_t a = 0x0100; a < end; ++a) ASSERT_EQ(radio.GetByte(a), initial.GetByte(a)) << a;
}

TEST_F(CliDocument, NewerDataFollowsTheOverlaysLockout) {
    cmcEeprom image;
    image.SetSize(indDocument::kImageSize);
    ASSERT_EQ(indDocFile::Open(Initial(0), image, true), 0);
    // The test expects this byte to make check refuse the file with kNewer under the shipped
    // overlay.
    image.SetByte(0x01B8, 2);
    const std::string file = dir.file("newer.icf");
    ASSERT_EQ(indDocFile::Save(file, image, true), 0);
    const ToolResult locked = Tool({"check", file});
    EXPECT_EQ(locked.status, cmcCldFile::kNewer);
    // The copied overlay's lockout value set to "0" lets the same file pass.
    const ToolResult open = Tool({"check", file}, {}, ToolCopy(true, "0"));
    EXPECT_EQ(open.status, 0) << open.err;
}

TEST_F(CliDocument, AMissingInitialFileEndsTheTool) {
    // The copy has no initial files beside it, so it must end with status 3 and a single message
    // naming the missing file in its own folder.
    const ToolResult r = Tool({"check", Initial(0)}, {}, ToolCopy(false));
    EXPECT_EQ(r.status, 3);
    const auto lines = messages.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot open '" + dir.file("tool") + "/PGQ58LM_0.icf'."),
              std::string::npos)
        << lines[0];
}

TEST_F(CliDocument, AFileWhoseDataNoLongerFitsIsRefusedAsAnOverflow) {
    // Memory of a full radio whose directory counts were damaged to 255: it opens, but what it
    // expands to no longer fits the radio's memory.
    ASSERT_TRUE(sim.start({"--channels", "249"}));
    const std::string read = dir.file("radio.icf"), damaged = dir.file("damaged.icf");
    ASSERT_EQ(Tool({"read", "-o", read, "--high-speed"}, {"Q58_COM1=" + sim.linkPath()}).status, 0);
    cmcEeprom image;
    image.SetSize(indDocument::kImageSize);
    ASSERT_EQ(indDocFile::Open(read, image, true), 0);
    // Ten directory entries lie four bytes apart from 0x03F9, and each count is set to 255.
    for (int entry = 0; entry < 10; ++entry) image.SetByte(0x03F9 + 4 * entry, 255);
    ASSERT_EQ(indDocFile::Save(damaged, image, true), 0);

    // Every command that packs it says so with the same status.
    const std::string out = dir.file("out.icf");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", damaged}, {"normalize", damaged, out}}) {
        const ToolResult r = Tool(args);
        // Status 74 means the expanded data overflowed, and it is the same for both commands.
        EXPECT_EQ(r.status, 74) << args[0] << ": " << r.err;
    }
    // Normalize must not leave a partial output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliDocument, AListingThatCannotBeWrittenIsAFailure) {
    // The test needs /dev/full, so it is skipped where that device is absent.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The standard output on a full disk: the listing is lost, so neither command may end with
    // the status of a listing written (channels 0, diff 1 for files that differ).
    const std::string tool = testsupport::binDir() + "/q58clone";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"channels", Initial(0)}, {"diff", Initial(0), Initial(1)}}) {
        // The shell gets the tool as $0 and the arguments as $@; exec keeps the tool's own exit
        // status, and writes to /dev/full fail because the device reports a full disk.
        std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > /dev/full", tool};
        shell.insert(shell.end(), args.begin(), args.end());
        const ToolResult r = Tool(shell, {}, "/bin/sh");
        // Status 73 must win over the status the listing would otherwise give: 0 for channels and
        // 1 for differing files.
        EXPECT_EQ(r.status, 73) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write the standard output"), std::string::npos) << r.err;
    }
}
