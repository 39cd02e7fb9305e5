// q58clone as a user runs it: a separate program against the radio simulator, with its exit
// status, its messages and the files it leaves.
#include <gtest/gtest.h>

#include <QSettings>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "RadioSim.h"
#include "TestSupport.h"
#include "clone/cli/Commands.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDocFile.h"
#include "clone/text/cmcGTex.h"
#include "platform/AtomicFile.h"

using namespace std::chrono_literals;
using testsupport::readFile;

namespace {

// Result of one run of q58clone: the exit status (-1 until the wait fills it in) and everything
// the program wrote to standard output and standard error.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Each test gets a fresh temporary folder, message log and radio simulator; SetUp gives GTex the
// PGQ58LM.OVL file from the binary folder before every test.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override { GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL"); }
    // env is taken by value so the log variable can be appended without touching the caller's
    // vector. Every run writes to the same message log, which is why tests count lines across runs
    // rather than per run.
    ToolRun Q58Clone(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        testsupport::ChildProcess child;
        env.push_back("Q58_MESSAGE_LOG=" + messages.logPath());
        // EXPECT rather than ASSERT because the function returns a value; a failed start is
        // recorded and the wait still runs.
        EXPECT_TRUE(child.start(testsupport::binDir() + "/q58clone", args, env));
        ToolRun r;
        // Waits up to 120 s; the status is whatever the child's wait returns.
        r.status = child.wait(120s);
        r.out = child.out();
        r.err = child.err();
        return r;
    }
    // Turns a simulator start failure into a test failure carrying the simulator's own error text,
    // and returns false so callers can wrap it in ASSERT_TRUE.
    bool StartSim(const std::vector<std::string>& options = {}) {
        if (!sim.start(options)) {
            ADD_FAILURE() << sim.startError();
            return false;
        }
        return true;
    }
    // Environment entry that maps COM1 to the simulator's link path; tests that must not reach the
    // radio leave it out or point the port elsewhere.
    std::string Com1() const { return "Q58_COM1=" + sim.linkPath(); }
    // The radio's memory once the simulator has stopped.
    cmcEeprom RadioMemory() {
        // 0x10000 bytes, the same size the tests give every image they compare against.
        cmcEeprom memory;
        memory.SetSize(0x10000);
        // The simulator is stopped first, and only then is its saved memory read from savePath.
        EXPECT_TRUE(sim.stop());
        cmcCldFile file;
        file.SetImage(&memory);
        file.SetModelNumber(0x2725);
        // Every map revision is accepted, so the read does not depend on the revision the
        // simulator reports.
        file.SetMapRevTest([](int) { return true; });
        file.SetQuiet(true);
        // Zero means the file was read into memory.
        EXPECT_EQ(file.Read(sim.savePath()), 0);
        return memory;
    }

    testsupport::TempDir dir;
    testsupport::MessageScript messages;
    testsupport::RadioSim sim;
};

}  // namespace

// The info labels are padded so values start in the same column. The password appears only as
// "set", never as its digits.
TEST_F(Cli, InfoShowsTheIdentificationRecord) {
    ASSERT_TRUE(StartSim({"--esn", "00ABCDEF", "--password", "123456"}));
    const ToolRun r = Q58Clone({"info"}, {Com1()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("COM1 (" + sim.linkPath() + ")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Map revision:       3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ESN:                00ABCDEF"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Clone password:     set"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Comment:            RADIOSIM / DEFAULT MEMORY"), std::string::npos)
        << r.out;
}

TEST_F(Cli, ReadWritesACloneFileOfTheRadiosMemory) {
    ASSERT_TRUE(StartSim({"--channels", "30"}));
    const std::string file = dir.file("radio.icf");
    const std::string trace = dir.file("frames.log");
    // --high-speed makes the trace show 38400 in each frame line; --trace names the file that gets
    // every frame.
    const ToolRun r = Q58Clone({"read", "-o", file, "--high-speed", "--trace", trace}, {Com1()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Progress goes to standard error and must reach 100% on a full read.
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
    const std::string text = readFile(file);
    // rfind with position 0 is a starts-with test: the model line, then the comment line, then the
    // map revision line, each ending in CRLF.
    EXPECT_EQ(text.rfind("27250000\r\n#Comment=RADIOSIMDEFAULT MEMORY\r\n#MapRev=3\r\n", 0), 0u);
    cmcEeprom image;
    image.SetSize(0x10000);
    ASSERT_EQ(indDocFile::Open(file, image, true), 0);
    const cmcEeprom memory = RadioMemory();
    const int32_t end = 128 * 16;  // well inside the read range of 30 channels
    // Byte-by-byte comparison of the first 2048 bytes (128 × 16, addresses 0x0000–0x07FF); the
    // address in the failure message shows where the two differ.
    for (int32_t a = 0; a < end; ++a) ASSERT_EQ(image.GetByte(a), memory.GetByte(a)) << a;
    // Every frame both ways, each with its time.
    const std::string log = readFile(trace);
    // Each trace line holds the direction, the speed and the frame in hex; both directions must
    // appear.
    EXPECT_NE(log.find(" pc>radio 38400 FEFEFEFE"), std::string::npos);
    EXPECT_NE(log.find(" radio>pc 38400 FEEFEEE4"), std::string::npos);
    EXPECT_NE(log.find(" radio>pc 38400 FEEFEEE5"), std::string::npos);
    // A successful read adds nothing to the message log.
    EXPECT_TRUE(messages.lines().empty());
}

TEST_F(Cli, WriteAsksAndThenWritesTheFile) {
    ASSERT_TRUE(StartSim());
    const std::string file = dir.file("radio.icf");
    // A fresh read gives a file that matches the radio, so only the edited bytes differ on the
    // write.
    ASSERT_EQ(Q58Clone({"read", "-o", file}, {Com1()}).status, 0);
    std::string text = readFile(file);
    // A new comment in the first data line of 0x01C0.
    const size_t at = text.find("\r\n01C010");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 8, 16, "4E455720434F4D4D");  // "NEW COMM"
    ASSERT_TRUE(testsupport::writeFile(file, text));

    const ToolRun declined = Q58Clone({"write", file}, {Com1()});  // standard input is empty: no
    // Status 69 when the confirmation is not given; the prompt on standard error names the address
    // range, starting at 0x0100.
    EXPECT_EQ(declined.status, 69) << declined.err;
    EXPECT_NE(declined.err.find("0x0100-0x"), std::string::npos) << declined.err;
    const ToolRun r = Q58Clone({"write", file, "--yes"}, {Com1()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Written and verified."), std::string::npos) << r.err;
    // Writing to the radio leaves the clone file byte-for-byte as it was.
    EXPECT_EQ(readFile(file), text);
    const cmcEeprom memory = RadioMemory();
    EXPECT_EQ(std::memcmp(memory.Data() + 0x01C0, "NEW COMM", 8), 0);
}

TEST_F(Cli, CheckReportsTheFileResult) {
    cmcEeprom image;
    image.SetSize(0x10000);
    const uint8_t head[] = {0x27, 0x21, 0x01};
    // Only the first three bytes are set; the rest of the 64 KiB image stays as SetSize left it.
    image.WriteBlock(0, head, 3);
    const std::string good = dir.file("good.icf");
    ASSERT_EQ(indDocFile::Save(good, image, true), 0);
    const std::string damaged = dir.file("damaged.icf");
    std::string text = readFile(good);
    // A non-hex digit in the address of the line for 0x0010 is enough for the file to count as
    // damaged.
    text.replace(text.find("\r\n0010"), 6, "\r\n00X0");
    ASSERT_TRUE(testsupport::writeFile(damaged, text));
    const std::string missing = dir.file("missing.icf");
    // An end pointer whose write would leave the memory, and the largest one that does not.
    const std::string beyond = dir.file("beyond.icf");
    image.SetByte(0x0422, 0x7D);
    image.SetByte(0x0423, 0xE0);
    ASSERT_EQ(indDocFile::Save(beyond, image, true), 0);
    const std::string largest = dir.file("largest.icf");
    // Lowering 0x0423 by one from the beyond file gives the largest accepted pointer.
    image.SetByte(0x0423, 0xDF);
    ASSERT_EQ(indDocFile::Save(largest, image, true), 0);

    struct Case {
        std::string file;
        int status;
        const char* key;  // message expected in the log
    };
    // Each failing case must add exactly one log line containing its key. Each good case must
    // print ": OK" on standard output instead.
    const Case cases[] = {{good, 0, nullptr},
                          {damaged, 6, "The file is damaged or is not a clone file."},
                          {missing, 1, "The file cannot be opened."},
                          {beyond, 8, "pointer lies beyond the transceiver's memory"},
                          {largest, 0, nullptr}};
    // Running count of log lines seen so far, so each run is checked for exactly one new line.
    size_t shown = 0;
    for (const Case& c : cases) {
        const std::string before = readFile(c.file);
        // No port variable is given: check works on the file alone.
        const ToolRun r = Q58Clone({"check", c.file});
        EXPECT_EQ(r.status, c.status) << c.file << r.err;
        // check never changes its input. For the missing file, both reads see no file, and the
        // later fileExists check confirms none was created.
        EXPECT_EQ(readFile(c.file), before);
        const auto lines = messages.lines();
        if (c.key) {
            ASSERT_EQ(lines.size(), shown + 1) << c.file;
            EXPECT_NE(lines.back().find(c.key), std::string::npos) << lines.back();
        } else {
            EXPECT_NE(r.out.find(": OK"), std::string::npos) << r.out;
        }
        shown = lines.size();
    }
    EXPECT_FALSE(testsupport::fileExists(missing));
    // Writing the file is refused the same way, before any port is opened.
    const ToolRun w = Q58Clone({"write", beyond, "--yes"}, {"Q58_COM1=" + dir.file("no-port")});
    EXPECT_EQ(w.status, 8) << w.err;
    ASSERT_EQ(messages.lines().size(), shown + 1);
    EXPECT_NE(messages.lines().back().find("beyond the transceiver's memory"), std::string::npos);
}

TEST_F(Cli, FailuresGiveOneMessageAndLeaveTheFiles) {
    const std::string existing = dir.file("kept.icf");
    ASSERT_TRUE(testsupport::writeFile(existing, "previous contents\n"));
    // A regular file posing as a serial device; its write result is not asserted.
    testsupport::writeFile(dir.file("plain"), "x");
    // The simulator is started with a wrong block count fault. Only the third case reaches it: the
    // first two point their port elsewhere.
    ASSERT_TRUE(StartSim({"--fault", "wrong-count"}));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string env;
        int status;
        std::string words;
    };
    const Case cases[] = {
        {"no simulator",
         {"read", "-o", existing},
         "Q58_COM1=" + dir.file("q58sim"),
         2,
         "COM1 (" + dir.file("q58sim") + "): The serial device " + dir.file("q58sim") +
             " does not exist"},
        {"wrong port",
         {"info", "--port", "9"},
         "Q58_COM9=" + dir.file("plain"),
         2,
         "COM9 (" + dir.file("plain") + ")"},
        {"fault during the read",
         {"read", "-o", existing},
         Com1(),
         7,
         "The transceiver sent a different number of data blocks"},
    };
    size_t shown = 0;
    for (const Case& c : cases) {
        const ToolRun r = Q58Clone(c.args, {c.env});
        EXPECT_EQ(r.status, c.status) << c.what << r.err;
        const auto lines = messages.lines();
        ASSERT_EQ(lines.size(), shown + 1) << c.what;
        EXPECT_NE(lines.back().find(c.words), std::string::npos) << lines.back();
        shown = lines.size();
        // Whatever fails, the existing output file keeps its old contents.
        EXPECT_EQ(readFile(existing), "previous contents\n") << c.what;
    }
    // A file that fails its checks is refused before the port is opened.
    const ToolRun bad = Q58Clone({"write", existing, "--yes"}, {Com1()});
    EXPECT_EQ(bad.status, 6);
    EXPECT_EQ(readFile(existing), "previous contents\n");
    // Only kept.icf and plain remain; no partial or temporary files from the failed reads.
    EXPECT_EQ(testsupport::listFolder(dir.path()).size(), 2u);  // nothing left behind
}

TEST_F(Cli, SettingsAreReadAndNeverWritten) {
    ASSERT_TRUE(StartSim());
    // The settings file lives under XDG_CONFIG_HOME, which the test environment must set.
    const std::string folder = std::getenv("XDG_CONFIG_HOME");
    const std::string conf = folder + "/Vexa/PG-Q58LM.conf";
    {
        QSettings s(QString::fromStdString(conf), QSettings::IniFormat);
        s.setValue("Global/BBT", 753951);
        s.setValue("Global/ComPort", 3);
        s.setValue("Global/ComSpeedHigh", 1);
        s.setValue("Global/Current Directory", "");
        s.setValue("Global/ClonePwd", 42);
        s.setValue("View Option/FontSize Percentage", 100);
        s.setValue("View Option/Toolbar Visible", 1);
        for (const char* k : {"Left", "Top", "Width", "Height", "SplitterV"})
            s.setValue(QString("Window Position/") + k, 100);
        s.setValue("Setup/ModelType", 0);
        // ComPort 3 together with this port map sends the tool to the simulator. The run below
        // gets no Q58_COM1 at all.
        s.setValue("Port Map/COM3", QString::fromStdString(sim.linkPath()));
    }
    // Snapshot used to prove the tool never rewrites the settings.
    const std::string before = readFile(conf);
    const ToolRun r = Q58Clone({"read", "-o", dir.file("r.icf"), "--trace", dir.file("t.log")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("COM3 (" + sim.linkPath() + ")"), std::string::npos) << r.err;
    // High speed and the password came from the settings; the trace does not show the
    // password's digits.
    const std::string log = readFile(dir.file("t.log"));
    EXPECT_NE(log.find("pc>radio 38400 FEFEFEFE"), std::string::npos);
    size_t masked = 0;
    // Searching again from at + 1 counts every occurrence, each exactly once.
    for (size_t at = log.find(" FEFEEEEFE8272500009930**FD\n"); at != std::string::npos;
         at = log.find(" FEFEEEEFE8272500009930**FD\n", at + 1))
        ++masked;
    // The masked password frame must appear exactly six times in the trace.
    EXPECT_EQ(masked, 6u) << log;
    // The unmasked digits must appear nowhere in the trace.
    EXPECT_EQ(log.find("99303"), std::string::npos) << log;
    EXPECT_EQ(readFile(conf), before);
    // Removed so the settings do not carry over into later tests.
    std::remove(conf.c_str());
}

// A read into a place that cannot take the file fails before the port is opened, naming the
// path and the reason, with the exit status of its own.
TEST_F(Cli, ReadChecksItsOutputBeforeReading) {
    ASSERT_TRUE(StartSim());
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    // Mode 0500 gives the owner read and search but no write, so creating a file inside fails for
    // an ordinary user.
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0500), 0);
    struct Case {
        const char* what;
        std::string output;
        std::string words;
    };
    std::vector<Case> cases = {
        {"missing folder", dir.file("no/radio.icf"),
         "The folder " + dir.file("no") + " does not exist."},
        {"a folder", dir.file("sub"), dir.file("sub") + " is a folder."},
    };
    if (geteuid() != 0)  // the superuser writes into a read-only folder all the same
        cases.push_back({"read-only folder", dir.file("locked/radio.icf"),
                         "No file can be created in the folder " + dir.file("locked") +
                             ": Permission denied."});
    size_t shown = 0;
    for (const Case& c : cases) {
        const ToolRun r = Q58Clone({"read", "-o", c.output}, {Com1()});
        // Status 73 for every output that cannot be created.
        EXPECT_EQ(r.status, 73) << c.what << r.err;
        const auto lines = messages.lines();
        ASSERT_EQ(lines.size(), shown + 1) << c.what;
        // The log keeps a message on one line, with its line break written as the two characters
        // backslash and n, hence the doubled backslash here.
        EXPECT_NE(lines.back().find("The file could not be written.\\n" + c.words),
                  std::string::npos)
            << lines.back();
        // There was no earlier file, so the message must not mention keeping one.
        EXPECT_EQ(lines.back().find("previous file"), std::string::npos) << lines.back();
        shown = lines.size();
    }
    // The simulator's trace has no frame from the PC, so the port was never used.
    EXPECT_EQ(sim.trace().find("pc>radio"), std::string::npos) << "the port was used";
}

// A write that fails at the end (a full disk) names the path and the reason, and says that the
// previous file was kept only when there was one.
TEST_F(Cli, AFailedSaveOfTheReadKeepsThePreviousFile) {
    cmcEeprom image;
    image.SetSize(0x10000);
    const std::string fresh = dir.file("fresh.icf");
    const std::string kept = dir.file("kept.icf");
    ASSERT_TRUE(testsupport::writeFile(kept, "previous contents\n"));
    for (const std::string& path : {fresh, kept}) {
        // Injects a write fault into the file layer for this in-process call to SaveOutput.
        platform::testing::setFileFault(platform::testing::FileFault::Write, 2);
        EXPECT_EQ(q58cli::SaveOutput(path, image), 73) << path;
        // Cleared after each path so neither the next iteration nor later tests inherit the fault.
        platform::testing::setFileFault(platform::testing::FileFault::None);
    }
    const auto lines = messages.lines();
    // One message per failed save.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("The file could not be written.\\n" + fresh +
                            ": write failed: No space left on device."),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find("previous file"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(kept + ": write failed: No space left on device.\\nThe previous file "
                                   "was left unchanged."),
              std::string::npos)
        << lines[1];
    // The failed save of a new file leaves nothing; the old file is untouched and is the only
    // entry in the folder.
    EXPECT_FALSE(testsupport::fileExists(fresh));
    EXPECT_EQ(readFile(kept), "previous contents\n");
    EXPECT_EQ(testsupport::listFolder(dir.path()).size(), 1u);
}

TEST_F(Cli, PortsListsComNumbersWithPaths) {
    // The mapped path need not exist; the listing shows the COM number, the path and that it came
    // from the environment.
    const ToolRun r = Q58Clone({"ports"}, {"Q58_COM2=/dev/null-radio"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("COM2   /dev/null-radio"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("environment"), std::string::npos) << r.out;
}

TEST_F(Cli, UsageErrors) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"fly"},
                                                 {"read"},
                                                 {"write"},
                                                 {"info", "--port", "0"},
                                                 {"info", "--bogus"}}) {
        const ToolRun r = Q58Clone(args);
        // Every malformed command line gives status 64 and the usage text. The first argument
        // labels the failure, and an empty line is labelled with an empty string.
        EXPECT_EQ(r.status, 64) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage: q58clone"), std::string::npos);
    }
}

TEST_F(Cli, ChannelFilesGoOutAndComeBackWithTheirRowsChecked) {
    const std::string initial = testsupport::binDir() + "/PGQ58LM_0.icf";
    const std::string csv = dir.file("initial.csv");
    ToolRun r = Q58Clone({"export-csv", initial, csv});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string exported = readFile(csv);
    EXPECT_TRUE(
        exported.starts_with("Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,"
                             "cToneFreq,DtcsCode,DtcsPolarity,Mode,TStep,Skip,Comment\r\n"))
        << exported;
    // "-" sends the CSV to standard output, byte-for-byte the same as the file.
    r = Q58Clone({"export-csv", initial, "-"});
    EXPECT_EQ(r.out, exported);

    // One good row, one refused: the good one is taken, the refusal named by its line.
    const std::string in = dir.file("in.csv");
    ASSERT_TRUE(testsupport::writeFile(
        in, exported + "9,EXTRA,146.520000,,,TSQL,,100.0,,,NFM,,,\r\n9,BAD,146.5,,,Tone,1\r\n"));
    const std::string out = dir.file("out.icf");
    // --append adds rows to the channels already in the image instead of replacing them.
    r = Q58Clone({"import-csv", initial, in, out, "--append"});
    EXPECT_EQ(r.status, q58cli::kExitRowsRefused);
    EXPECT_NE(
        r.err.find(
            "in.csv:" + std::to_string(3 + std::count(exported.begin(), exported.end(), '\n') - 1) +
            ": not taken: the tone \"1\""),
        std::string::npos)
        << r.err;
    r = Q58Clone({"export-csv", out, "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Fields left blank in the imported row come back filled in on export.
    EXPECT_NE(r.out.find(",EXTRA,146.520000,,0.000000,TSQL,88.5,100.0,023,NN,NFM,5.00,,"),
              std::string::npos)
        << r.out;

    // Replacing with the exported file gives the original channels back.
    const std::string again = dir.file("again.icf");
    // Without --append, the CSV replaces the channels, so importing the first export restores them
    // exactly.
    r = Q58Clone({"import-csv", out, csv, again});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Q58Clone({"export-csv", again, "-"}).out, exported);

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::string noHeader = dir.file("noheader.csv");
    ASSERT_TRUE(testsupport::writeFile(noHeader, "1,A,146.52\n"));
    // A missing CSV gives no-input; a file without a header gets its rows refused; a missing
    // output path or --append on export is a usage error.
    const Case cases[] = {
        {{"import-csv", initial, dir.file("missing.csv"), dir.file("x.icf")}, q58cli::kExitNoInput},
        {{"import-csv", initial, noHeader, dir.file("x.icf")}, q58cli::kExitRowsRefused},
        {{"import-csv", initial, in}, q58cli::kExitUsage},
        {{"export-csv", initial, csv, "--append"}, q58cli::kExitUsage},
    };
    for (const Case& c : cases) {
        // args[2] names the case in a failure message.
        EXPECT_EQ(Q58Clone(c.args).status, c.status) << c.args[2];
    }
    // None of the failing imports created their output file.
    EXPECT_FALSE(testsupport::fileExists(dir.file("x.icf")));
}

TEST_F(Cli, SelftestReportsTheCableByItsExitStatus) {
    // With the garble-echo:2 fault, selftest reports a garbled echo through its own exit status.
    ASSERT_TRUE(StartSim({"--fault", "garble-echo:2"}));
    ToolRun r = Q58Clone({"selftest"}, {Com1()});
    EXPECT_EQ(r.status, q58cli::kExitGarbledEcho) << r.err;
    EXPECT_NE(r.err.find("Garbled echo on COM1"), std::string::npos) << r.err;
    // A port mapped to a path that does not exist gives status 2, and the message points to the
    // dialout group.
    r = Q58Clone({"selftest", "--port", "4"}, {"Q58_COM4=" + dir.file("none")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("dialout"), std::string::npos) << r.err;
}
