// The cable self-test against the virtual radio (whose cable echoes), a bare pseudo-terminal
// (nothing behind it), the radio with a fault that garbles the echo, and a missing device.
#include <unistd.h>

#include <gtest/gtest.h>

#include "RadioSim.h"
#include "TestSupport.h"
#include "clone/link/cmcCableTest.h"
#include "clone/text/cmcGTex.h"

namespace {

using Outcome = cmcCableTest::Outcome;

class Cable : public ::testing::Test {
  protected:
    // The overlay supplies the texts that Message builds its report from.
    void SetUp() override { GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL"); }
    cmcCableTest::Report RunOnSim(const std::vector<std::string>& options) {
        if (!sim.start(options)) {
            ADD_FAILURE() << sim.startError();
            // An empty report is returned when the simulator does not start, so the test fails on
            // the recorded error and not on a crash.
            return {};
        }
        // For the length of Run(3), Q58_COM3 names the simulator's link, and the report's messages
        // then name COM3.
        testsupport::ScopedEnv port("Q58_COM3", sim.linkPath());
        return cmcCableTest::Run(3);
    }
    testsupport::RadioSim sim;
};

TEST(CablePattern, HoldsNoFrameByte) {
    // The test pattern must hold neither FE nor FD, the bytes that open and close a frame.
    for (uint8_t b : cmcCableTest::Pattern()) {
        EXPECT_NE(b, 0xFE);
        EXPECT_NE(b, 0xFD);
    }
}

TEST_F(Cable, TheSimulatorsCableEchoesAtBothSpeeds) {
    const auto report = RunOnSim({});
    EXPECT_EQ(report.outcome, Outcome::Works);
    for (const auto& s : report.speeds) EXPECT_EQ(s.echo, cmcCableTest::Pattern()) << s.baud;
    const std::string message = cmcCableTest::Message(report);
    EXPECT_NE(message.find("The cable and the port work."), std::string::npos) << message;
    EXPECT_NE(message.find("COM3"), std::string::npos) << message;
}

TEST_F(Cable, AGarblingCableIsReportedWithWhatCameBack) {
    // The fault spoils one byte of the echo at 9600 baud only: the fifth byte 0F comes back as 1F,
    // while 38400 baud stays good.
    const auto report = RunOnSim({"--fault", "garble-echo:5"});
    EXPECT_EQ(report.outcome, Outcome::Garbled);
    EXPECT_FALSE(report.speeds[0].good);
    EXPECT_TRUE(report.speeds[1].good);
    const std::string message = cmcCableTest::Message(report);
    EXPECT_NE(message.find("Garbled echo"), std::string::npos) << message;
    EXPECT_NE(message.find("9600 baud: sent 55 AA 00 FF 0F F0"), std::string::npos) << message;
    EXPECT_NE(message.find("came back 55 AA 00 FF 1F F0"), std::string::npos) << message;
    EXPECT_NE(message.find("38400 baud: echo good"), std::string::npos) << message;
}

TEST_F(Cable, ABarePseudoTerminalGivesNoEcho) {
    std::string path;
    // The master side is held open but nothing answers on it, so the port opens and no echo comes
    // back; it is closed after Run.
    const int master = testsupport::openPtyMaster(&path);
    ASSERT_GE(master, 0);
    testsupport::ScopedEnv port("Q58_COM3", path);
    const auto report = cmcCableTest::Run(3);
    ::close(master);
    EXPECT_EQ(report.outcome, Outcome::NoEcho);
    EXPECT_NE(cmcCableTest::Message(report).find("No echo on COM3"), std::string::npos);
}

TEST_F(Cable, APortThatCannotBeOpenedNamesTheReasonAndTheGroup) {
    testsupport::TempDir dir;
    // A path inside an empty temporary folder, so the device does not exist and the port cannot be
    // opened.
    testsupport::ScopedEnv port("Q58_COM3", dir.file("ttyUSB9"));
    const auto report = cmcCableTest::Run(3);
    EXPECT_EQ(report.outcome, Outcome::CannotOpen);
    const std::string message = cmcCableTest::Message(report);
    EXPECT_NE(message.find(dir.file("ttyUSB9")), std::string::npos) << message;
    // Besides the path, the message names the group that grants access to serial ports.
    EXPECT_NE(message.find("dialout"), std::string::npos) << message;
}

}  // namespace
