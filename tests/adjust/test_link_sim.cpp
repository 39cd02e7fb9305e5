// The adjust link against the virtual radio: identification and memory read, adjust commands,
// the link's time-outs and retries, the identity checks, and the port's hold time.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <sstream>

#include "AdjustTestSupport.h"
#include "adjust/link/Common.h"
#include "platform/Clock.h"
#include "tests/support/RadioSim.h"

using namespace adjusttest;
using namespace std::chrono_literals;

namespace {

// The common tail of the link's error texts; each "\\n" pair is a backslash and an n as written,
// and every expected message below is compared in that literal form.
const std::string kChecks =
    "\\n\\nCheck the following:\\n- The COM port settings.\\n- Cloning cable connections.\\n"
    "- Transceiver power is ON.";

// A memory whose every byte is known and whose end pointer asks for a read of all of it.
uint8_t patternByte(uint32_t a) {
    // Two addresses get fixed values in place of the formula, so the memory's end pointer has a
    // known value; the read test then expects an end address of 0x7FE0 and a last address of
    // 0x7FDF.
    if (a == 0x0422) return 0x7D;
    if (a == 0x0423) return 0xE0;
    // Adding the page number (a >> 8) keeps pages from repeating, since a * 7 alone repeats every
    // 256 addresses; for a = 0x0100 the sum is 0x700 + 1, giving the byte 0x01.
    return static_cast<uint8_t>((a * 7 + (a >> 8)) & 0xFF);
}

std::string patternImageFile() {
    // The first line carries the names the identification is to return, 2725 and 0000 as the read
    // test expects, then the map revision; the --map-rev 2 case below shows that another revision
    // is refused.
    std::string text = "27250000\r\n#MapRev=3\r\n";
    for (uint32_t a = 0; a < 0x7FE0; a += 16) {
        // Each record opens with the address high byte, the low byte and the count 16, then 16
        // data bytes, so 0x7FE0 / 16 = 2046 records cover addresses 0 to 0x7FDF; for a = 0x0420
        // the line starts 04 20 10.
        Bytes line{static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a & 0xFF), 16};
        for (uint32_t i = 0; i < 16; ++i) line.push_back(patternByte(a + i));
        text += Common::BytesToHexText(line) + "\r\n";
    }
    return text;
}

// Frames the computer sent, in hex, from the simulator's trace.
std::vector<std::string> computerFrames(const testsupport::RadioSim& sim) {
    std::vector<std::string> out;
    // Each trace line is read as time, direction and baud, then the two-digit hex bytes; reading
    // stops at the first token of another length, so trailing text is left out.
    std::istringstream in(sim.trace());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string time, direction, baud, byte, bytes;
        f >> time >> direction >> baud;
        while (f >> byte && byte.size() == 2) bytes += byte;
        // Only the computer's lines are kept, so lines in the other direction never count in the
        // frame tallies the tests check.
        if (direction == "pc>radio") out.push_back(bytes);
    }
    return out;
}

class SimLink : public ::testing::Test {
  protected:
    // Starts the radio with the options and the program with COM1 on it.
    void start(const std::vector<std::string>& options = {}) {
        // A failed start ends this helper, with the simulator's own reason in the message.
        ASSERT_TRUE(sim.start(options)) << sim.startError();
        // The program built here sees the simulator's link as its COM1.
        fx = std::make_unique<AdjustFixture>(sim.linkPath());
    }
    AdjustProgram& prog() { return fx->prog(); }
    clsCmcCld3Sequence& seq() { return fx->prog().seq(); }
    // Clicks "Connect" and waits until the identification and read have ended.
    void connect() {
        prog().main().cmd00[0]->click();
        // The bound is generous because it covers both the identification and the read of the
        // whole memory.
        ASSERT_TRUE(waitFor([&] { return !seq().OpRunning(); }, 60s));
    }
    bool waitIdle(std::chrono::milliseconds bound = 20s) {
        return waitFor([&] { return !seq().OpRunning(); }, bound);
    }
    bool waitForBox(std::chrono::milliseconds bound = 20s) {
        return waitFor([&] { return !fx->boxes().empty(); }, bound);
    }
    // The one message shown, after letting a few more ticks pass.
    std::string onlyMessage() {
        // The extra time lets a repeated message show up, which the count check below then
        // catches.
        runEventsFor(150ms);
        const auto boxes = fx->boxes();
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.empty()) return {};
        EXPECT_EQ(boxes[0].caption, "PG-Q58LM ADJ Rev.1.0");
        EXPECT_EQ(boxes[0].icon, "error");
        return boxes[0].text;
    }

    testsupport::RadioSim sim;
    std::unique_ptr<AdjustFixture> fx;
};

}  // namespace

TEST_F(SimLink, ConnectIdentifiesAndReadsTheWholeMemory) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("pattern.cld"), patternImageFile());
    start({"--image", dir.file("pattern.cld")});
    connect();
    // The text after << is built only when the check fails, that is, only when there is a box to
    // show.
    EXPECT_TRUE(fx->boxes().empty()) << fx->boxes()[0].text;
    EXPECT_EQ(seq().error(), 0);
    EXPECT_EQ(prog().com().cld3D.lastError(), 0);
    EXPECT_EQ(seq().ansNameM(), "2725");
    EXPECT_EQ(prog().radio().radionameS(), "0000");  // the transceiver's own S name
    EXPECT_EQ(prog().com().cld3D.EndAddress(), 0x7FE0u);
    // The last address read is one below the end address.
    EXPECT_EQ(prog().com().cld3D.lastEeAdr(), 0x7FDFu);
    const clsCmcEeprom& image = prog().radio().eepImage();
    uint32_t wrong = 0;
    // Counts every mismatched byte over all 0x7FE0 addresses instead of stopping at the first, so
    // a failure shows how much went wrong.
    for (uint32_t a = 0; a < 0x7FE0; ++a) wrong += image.ReadByte(a) != patternByte(a);
    EXPECT_EQ(wrong, 0u);
    // The frames: E0, then E2 with the names the identification gave.
    const auto sent = computerFrames(sim);
    ASSERT_GE(sent.size(), 2u);
    // The two frames differ only in the command byte, E0 then E2, and both carry the names 2725
    // and 0000.
    EXPECT_EQ(sent[0], "FEFEEEEFE027250000FD");
    EXPECT_EQ(sent[1], "FEFEEEEFE227250000FD");
    // Without a hold time the port stays open; the progress shows the whole read.
    prog().main().task();
    EXPECT_TRUE(prog().com().comOpen());
    EXPECT_EQ(prog().main().lblComBusy->text(), "COM 1: OPEN");
    // One mark per progress step; 32 of them show the read ran to its end.
    EXPECT_EQ(prog().main().lblProgress->text(), QString(32, 'o'));
}

TEST_F(SimLink, AdjustCommandsWithAndWithoutAnswer) {
    start();
    connect();
    ASSERT_TRUE(fx->boxes().empty());
    // Power (high) to 80h, no answer: the exchange ends in the tick it was sent in.
    seq().easySendE8NoAnswer("09" + Common::ByteToAsciiHexText(0x80));
    // The exchange counts as running in the sequence while the driver itself is idle, since no
    // answer is awaited.
    EXPECT_TRUE(seq().OpRunning());
    EXPECT_FALSE(prog().com().cld3D.Running());
    prog().main().task();
    EXPECT_FALSE(seq().OpRunning());
    // Read D/A channel 17 back, with an answer.
    seq().easySendE8ReqAnswer("03" + Common::ByteToAsciiHexText(17));
    EXPECT_TRUE(prog().com().cld3D.Running());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(fx->boxes().empty());
    // The answer repeats the names and the sub-command 03, then the value as the two ASCII
    // characters 8 and 0.
    EXPECT_EQ(prog().com().cld3D.varLastE8Answer(),
              (Bytes{0x27, 0x25, 0x00, 0x00, 0x03, '8', '0'}));
    const auto sent = computerFrames(sim);
    // Frames 0 and 1 are the connect's E0 and E2, so the two adjust commands follow at 2 and 3.
    ASSERT_GE(sent.size(), 4u);
    // The value 80h goes out as the ASCII bytes 38 30, the text form from ByteToAsciiHexText; in
    // the next frame channel 17 = 11h goes out as 31 31.
    EXPECT_EQ(sent[2],
              "FEFEEEEFE82725000009"
              "3830"
              "FD");
    EXPECT_EQ(sent[3],
              "FEFEEEEFE82725000003"
              "3131"
              "FD");
}

TEST_F(SimLink, NoEchoFailsAfterOneSecondWithoutResend) {
    start({"--fault", "no-echo"});
    const uint32_t t0 = platform::uptimeMs();
    prog().main().cmd00[0]->click();
    ASSERT_TRUE(waitForBox());
    const uint32_t elapsed = platform::uptimeMs() - t0;
    EXPECT_EQ(onlyMessage(), "Cannot access COM port" + kChecks);
    // The window allows for the one-second wait plus event-loop delays.
    EXPECT_GE(elapsed, 990u);
    EXPECT_LT(elapsed, 2500u);
    // One frame in all: when no echo comes back the link does not send again.
    EXPECT_EQ(computerFrames(sim).size(), 1u);
    EXPECT_FALSE(prog().com().comOpen());
    EXPECT_FALSE(seq().OpRunning());
}

TEST_F(SimLink, NoAnswerResendsTwiceThenGivesUp) {
    start({"--fault", "no-answer"});
    const uint32_t t0 = platform::uptimeMs();
    seq().easySendE8ReqAnswer("03" + Common::ByteToAsciiHexText(0));
    ASSERT_TRUE(waitForBox(20s));
    const uint32_t elapsed = platform::uptimeMs() - t0;
    EXPECT_EQ(onlyMessage(), "No answer from transceiver." + kChecks);
    EXPECT_GE(elapsed, 3590u);
    EXPECT_LT(elapsed, 5500u);
    const auto sent = computerFrames(sim);
    // The first send and two resends; the first and last being equal shows that a resend repeats
    // the frame unchanged.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], sent[2]);
    EXPECT_FALSE(prog().com().comOpen());
}

TEST_F(SimLink, IdentityChecks) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // The third case shows that when both faults apply the version message is given, not "Cannot
    // Clone.".
    const Case cases[] = {
        {{"--map-rev", "2"},
         "Connected transceiver is not compatible model.\\n\\nCheck the following:\\n"
         "- Appropriate cloning software for the transceiver is being used.\\n"
         "- The revision number of the transceiver."},
        {{"--variant", "0200"}, "Version number does not match\\nfor this transceiver."},
        {{"--variant", "0200", "--fault", "wrong-model"},
         "Version number does not match\\nfor this transceiver."},
        {{"--fault", "wrong-model"}, "Cannot Clone." + kChecks},
    };
    // Each case builds its own simulator and fixture and leaves the test's members unused, so no
    // state carries over between cases.
    for (const Case& c : cases) {
        testsupport::RadioSim radio;
        ASSERT_TRUE(radio.start(c.options)) << radio.startError();
        AdjustFixture f(radio.linkPath());
        f.prog().main().cmd00[0]->click();
        ASSERT_TRUE(waitFor([&] { return !f.boxes().empty(); }, 20s)) << c.message;
        runEventsFor(150ms);
        const auto boxes = f.boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_FALSE(f.prog().com().comOpen()) << c.message;
        EXPECT_FALSE(f.prog().seq().OpRunning()) << c.message;
        // No read was asked for.
        EXPECT_EQ(computerFrames(radio).size(), 1u) << c.message;
    }
}

TEST_F(SimLink, WrongFrameCountFailsTheReadAndKeepsTheImage) {
    start({"--fault", "wrong-count"});
    // A marker byte in the image shows whether the failed read wrote anything into it.
    prog().radio().eepImage().WriteByte(0x10, 0xA5);
    prog().main().cmd00[0]->click();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(onlyMessage(), "Data counter error." + kChecks);
    EXPECT_EQ(prog().radio().eepImage().ReadByte(0x10), 0xA5);
    // Address 0x0422 still reads 0 in the image, so no record of the failed read was taken over.
    EXPECT_EQ(prog().radio().eepImage().ReadByte(0x0422), 0);
    EXPECT_FALSE(prog().com().comOpen());
}

TEST_F(SimLink, BadChecksumIsIllegalData) {
    start({"--fault", "bad-checksum:3"});
    prog().main().cmd00[0]->click();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(onlyMessage(), "Illegal data." + kChecks);
    EXPECT_EQ(prog().radio().eepImage().ReadByte(0), 0);  // the first records did not land
}

TEST_F(SimLink, PortIsReleasedAfterTheHoldTime) {
    start();
    // Entry 2 sets a 2000 ms hold, as entry 5 gives 5000 ms in the profile tests; the bounds below
    // bracket it.
    prog().main().mnuOptionSelAutoRelease[2]->trigger();
    connect();
    ASSERT_TRUE(fx->boxes().empty());
    const uint32_t readDone = platform::uptimeMs();
    ASSERT_TRUE(prog().com().comOpen());
    // The port must close on its own once the hold time after the read runs out.
    ASSERT_TRUE(waitFor([&] { return !prog().com().comOpen(); }, 5s));
    const uint32_t held = platform::uptimeMs() - readDone;
    EXPECT_GE(held, 1900u);
    EXPECT_LT(held, 3000u);
    EXPECT_TRUE(fx->boxes().empty());
    EXPECT_EQ(prog().main().lblComBusy->text(), "COM 1: CLOSE");
    // The next command opens it again.
    seq().easySendE8ReqAnswer("03" + Common::ByteToAsciiHexText(0));
    EXPECT_TRUE(prog().com().comOpen());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(fx->boxes().empty());
}

TEST_F(SimLink, WithoutHoldTimeThePortStaysOpen) {
    start();
    connect();
    // Longer than the 2-second hold of the test above, so a release would already have happened.
    runEventsFor(2500ms);
    EXPECT_TRUE(prog().com().comOpen());
}
