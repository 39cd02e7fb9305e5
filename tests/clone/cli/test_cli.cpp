// q58clone as a user runs it: a separate program against the radio simulator, with its exit
// status, its messages and the files it leaves.
#include <gtest/gtest.h>

#include <QSettings>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "RadioSim.h"
#include "TestSupport.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDocFile.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;
using testsupport::readFile;

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
  protected:
    void SetUp() override { GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL"); }
    ToolRun Q58Clone(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        testsupport::ChildProcess child;
        env.push_back("Q58_MESSAGE_LOG=" + messages.logPath());
        EXPECT_TRUE(child.start(testsupport::binDir() + "/q58clone", args, env));
        ToolRun r;
        r.status = child.wait(120s);
        r.out = child.out();
        r.err = child.err();
        return r;
    }
    bool StartSim(const std::vector<std::string>& options = {}) {
        if (!sim.start(options)) {
            ADD_FAILURE() << sim.startError();
            return false;
        }
        return true;
    }
    std::string Com1() const { return "Q58_COM1=" + sim.linkPath(); }
    // The radio's memory once the simulator has stopped.
    cmcEeprom RadioMemory() {
        cmcEeprom memory;
        memory.SetSize(0x10000);
        EXPECT_TRUE(sim.stop());
        cmcCldFile file;
        file.SetImage(&memory);
        file.SetModelNumber(0x2725);
        file.SetMapRevTest([](int) { return true; });
        file.SetQuiet(true);
        EXPECT_EQ(file.Read(sim.savePath()), 0);
        return memory;
    }

    testsupport::TempDir dir;
    testsupport::MessageScript messages;
    testsupport::RadioSim sim;
};

}  // namespace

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
    const ToolRun r = Q58Clone({"read", "-o", file, "--high-speed", "--trace", trace}, {Com1()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
    const std::string text = readFile(file);
    EXPECT_EQ(text.rfind("27250000\r\n#Comment=RADIOSIMDEFAULT MEMORY\r\n#MapRev=3\r\n", 0), 0u);
    cmcEeprom image;
    image.SetSize(0x10000);
    ASSERT_EQ(indDocFile::Open(file, image, true), 0);
    const cmcEeprom memory = RadioMemory();
    const int32_t end = 128 * 16;  // well inside the read range of 30 channels
    for (int32_t a = 0; a < end; ++a) ASSERT_EQ(image.GetByte(a), memory.GetByte(a)) << a;
    // Every frame both ways, each with its time.
    const std::string log = readFile(trace);
    EXPECT_NE(log.find(" pc>radio 38400 FEFEFEFE"), std::string::npos);
    EXPECT_NE(log.find(" radio>pc 38400 FEEFEEE4"), std::string::npos);
    EXPECT_NE(log.find(" radio>pc 38400 FEEFEEE5"), std::string::npos);
    EXPECT_TRUE(messages.lines().empty());
}

TEST_F(Cli, WriteAsksAndThenWritesTheFile) {
    ASSERT_TRUE(StartSim());
    const std::string file = dir.file("radio.icf");
    ASSERT_EQ(Q58Clone({"read", "-o", file}, {Com1()}).status, 0);
    std::string text = readFile(file);
    // A new comment in the first data line of 0x01C0.
    const size_t at = text.find("\r\n01C010");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 8, 16, "4E455720434F4D4D");  // "NEW COMM"
    ASSERT_TRUE(testsupport::writeFile(file, text));

    const ToolRun declined = Q58Clone({"write", file}, {Com1()});  // standard input is empty: no
    EXPECT_EQ(declined.status, 69) << declined.err;
    EXPECT_NE(declined.err.find("0x0100-0x"), std::string::npos) << declined.err;
    const ToolRun r = Q58Clone({"write", file, "--yes"}, {Com1()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The data was written to the transceiver."), std::string::npos) << r.err;
    EXPECT_EQ(readFile(file), text);
    const cmcEeprom memory = RadioMemory();
    EXPECT_EQ(std::memcmp(memory.Data() + 0x01C0, "NEW COMM", 8), 0);
}

TEST_F(Cli, CheckReportsTheFileResult) {
    cmcEeprom image;
    image.SetSize(0x10000);
    const uint8_t head[] = {0x27, 0x21, 0x01};
    image.WriteBlock(0, head, 3);
    const std::string good = dir.file("good.icf");
    ASSERT_EQ(indDocFile::Save(good, image, true), 0);
    const std::string damaged = dir.file("damaged.icf");
    std::string text = readFile(good);
    text.replace(text.find("\r\n0010"), 6, "\r\n00X0");
    ASSERT_TRUE(testsupport::writeFile(damaged, text));
    const std::string missing = dir.file("missing.icf");

    struct Case {
        std::string file;
        int status;
        const char* key;  // message expected in the log
    };
    const Case cases[] = {{good, 0, nullptr},
                          {damaged, 6, "The file is damaged or is not a clone file."},
                          {missing, 1, "The file cannot be opened."}};
    size_t shown = 0;
    for (const Case& c : cases) {
        const std::string before = readFile(c.file);
        const ToolRun r = Q58Clone({"check", c.file});
        EXPECT_EQ(r.status, c.status) << c.file << r.err;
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
}

TEST_F(Cli, FailuresGiveOneMessageAndLeaveTheFiles) {
    const std::string existing = dir.file("kept.icf");
    ASSERT_TRUE(testsupport::writeFile(existing, "previous contents\n"));
    testsupport::writeFile(dir.file("plain"), "x");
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
        EXPECT_EQ(readFile(existing), "previous contents\n") << c.what;
    }
    // A file that fails its checks is refused before the port is opened.
    const ToolRun bad = Q58Clone({"write", existing, "--yes"}, {Com1()});
    EXPECT_EQ(bad.status, 6);
    EXPECT_EQ(readFile(existing), "previous contents\n");
    EXPECT_EQ(testsupport::listFolder(dir.path()).size(), 2u);  // nothing left behind
}

TEST_F(Cli, SettingsAreReadAndNeverWritten) {
    ASSERT_TRUE(StartSim());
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
        s.setValue("Port Map/COM3", QString::fromStdString(sim.linkPath()));
    }
    const std::string before = readFile(conf);
    const ToolRun r = Q58Clone({"read", "-o", dir.file("r.icf"), "--trace", dir.file("t.log")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("COM3 (" + sim.linkPath() + ")"), std::string::npos) << r.err;
    // High speed and the password came from the settings.
    const std::string log = readFile(dir.file("t.log"));
    EXPECT_NE(log.find("pc>radio 38400 FEFEFEFE"), std::string::npos);
    EXPECT_NE(log.find(" FEFEEEEFE827250000993034FD\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" FEFEEEEFE827250000993032FD\n"), std::string::npos) << log;
    EXPECT_EQ(readFile(conf), before);
    std::remove(conf.c_str());
}

TEST_F(Cli, PortsListsComNumbersWithPaths) {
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
        EXPECT_EQ(r.status, 64) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage: q58clone"), std::string::npos);
    }
}
