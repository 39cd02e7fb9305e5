// The frame driver: frames on the wire, echo and answer assembly, the answer checks and the
// image writes. The driver's port is a pseudo-terminal; received bytes are handed to it directly.
#include <gtest/gtest.h>

#include "AdjustTestSupport.h"
#include "Frames.h"
#include "adjust/link/Common.h"
#include "adjust/link/frmCom.h"

using namespace adjusttest;
using namespace std::chrono_literals;

namespace {

// Members are built in declaration order. This sets the variable pointing COM1 at the
// pseudo-terminal's slave before frmCom is built, and drv refers to the driver that com owns.
class Driver : public ::testing::Test {
  protected:
    void SetUp() override {
        com.setcomOpen(true);
        // Every test needs the port open; if opening fails, the port's own error text is printed.
        ASSERT_TRUE(com.comOpen()) << com.MsCom.lastOpenError();
    }

    // Starts an exchange in a mode; returns the payload sent.
    Bytes start(int16_t mode, const std::string& payloadHex) {
        // Mode and image are set before Send, which returns 0 when it accepts the exchange.
        drv.setworkMode(mode);
        drv.setmyEep(&image);
        const Bytes payload = Common::HexTextToBytes(payloadHex);
        EXPECT_EQ(drv.Send(payload), 0);
        return payload;
    }
    // Starts and lets the echo arrive.
    Bytes startEchoed(int16_t mode, const std::string& payloadHex) {
        const Bytes payload = start(mode, payloadHex);
        // The sent frame comes back on the line, and the driver takes answers only after this
        // echo.
        drv.read(echoOf(payload));
        return payload;
    }

    PtyPair pty;
    testsupport::TempDir dir;
    testsupport::ScopedEnv env{"Q58_COM1", pty.slavePath()};
    frmCom com{dir.path()};
    clsCmcCld3Drv& drv = com.cld3D;
    clsCmcEeprom image;
};

}  // namespace

// On the wire, the frame is FE FE, EE EF, the payload and FD, so five payload bytes give ten
// bytes. Until the exchange ends, SendEnable is false and a second Send returns 1.
TEST_F(Driver, SendWritesTheFrameAndWaitsForItsEcho) {
    start(clsCmcCld3Drv::kIdentify, "E0 2725 0000");
    EXPECT_EQ(pty.readAtLeast(10, 2s),
              (Bytes{0xFE, 0xFE, 0xEE, 0xEF, 0xE0, 0x27, 0x25, 0x00, 0x00, 0xFD}));
    EXPECT_TRUE(drv.Running());
    EXPECT_FALSE(drv.SendEnable());
    EXPECT_EQ(drv.Send(Common::HexTextToBytes("E0")), 1);  // one exchange at a time
}

// A closed port makes Send return 1 and records kErrNoEcho without starting an exchange.
TEST_F(Driver, SendIsRefusedOnAClosedPort) {
    com.setcomOpen(false);
    drv.setworkMode(clsCmcCld3Drv::kIdentify);
    EXPECT_EQ(drv.Send(Common::HexTextToBytes("E0 2725 0000")), 1);
    EXPECT_FALSE(drv.Running());
    EXPECT_EQ(drv.lastError(), clsCmcCld3Drv::kErrNoEcho);
}

// A 60-byte answer fails with error 3 while 70 bytes pass. A wrong length byte, non-decimal name
// digits or a non-hex end address also give 3. On success the whole frame is kept.
TEST_F(Driver, IdentificationAnswerIsCheckedAndKept) {
    struct Case {
        const char* name;
        IdentAnswer answer;
        int16_t error;
    };
    IdentAnswer shortOne;
    shortOne.length = 60;
    IdentAnswer badLength;
    badLength.lengthByte = 55;
    IdentAnswer letters;
    letters.nameM = 0x27A5;
    IdentAnswer badAddress;
    badAddress.lastAddress = "7FZF";
    IdentAnswer longer;
    longer.length = 70;
    const Case cases[] = {
        {"plain", {}, 0},
        {"longer", longer, 0},
        {"60 bytes", shortOne, 3},
        {"length byte", badLength, 3},
        {"names not decimal", letters, 3},
        {"end address not hex", badAddress, 3},
    };
    for (const Case& c : cases) {
        drv.Reset();
        startEchoed(clsCmcCld3Drv::kIdentify, "E0 2725 0000");
        ASSERT_TRUE(drv.Running()) << c.name;
        const Bytes frame = e1Frame(c.answer);
        drv.read(wire(frame));
        EXPECT_FALSE(drv.Running()) << c.name;
        EXPECT_EQ(drv.nowError(), c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(drv.ansInfo(), frame) << c.name;
            EXPECT_EQ(drv.EndAddress(), 0x7FE0u) << c.name;
        }
    }
}

// The end address is one past the announced last address, rounded up to a multiple of 16. For
// 0x7FDF, adding 1 gives 0x7FE0, already a multiple. For 0x0100, adding 1 gives 0x0101, which
// becomes 0x0110. For 0xFFFF the result is 0x10000, beyond 16 bits.
TEST_F(Driver, EndAddressIsTheAnnouncedAddressRoundedUpToABlock) {
    for (auto [text, end] :
         {std::pair{"7FDF", 0x7FE0u}, std::pair{"0100", 0x0110u}, std::pair{"FFFF", 0x10000u}}) {
        drv.Reset();
        startEchoed(clsCmcCld3Drv::kIdentify, "E0 2725 0000");
        IdentAnswer a;
        a.lastAddress = text;
        drv.read(wire(e1Frame(a)));
        EXPECT_EQ(drv.EndAddress(), end) << text;
    }
}

// The answers built here begin EF EE, the foreign frame begins EE EF, and the E8 frame belongs to
// adjust mode. None of these, nor the noise before them, ends or fails the identify exchange.
TEST_F(Driver, AnswerAssemblyCopesWithSplitsNoiseAndForeignFrames) {
    startEchoed(clsCmcCld3Drv::kIdentify, "E0 2725 0000");
    const Bytes good = wire(e1Frame());
    // Noise, a stray end mark, a frame to someone else and a command for another mode first.
    Bytes stream{0x00, 0x13, 0xFD, 0x55};
    const Bytes foreign = wire({0xEE, 0xEF, 0xE1, 1, 2, 3});
    const Bytes otherMode = wire(e8Frame(0x03, {0x30, 0x30}));
    stream.insert(stream.end(), foreign.begin(), foreign.end());
    stream.insert(stream.end(), otherMode.begin(), otherMode.end());
    drv.read(stream);
    EXPECT_TRUE(drv.Running());
    EXPECT_EQ(drv.nowError(), 0);
    // The answer in three pieces, the second cut inside the preamble.
    drv.read(Bytes(good.begin(), good.begin() + 1));
    drv.read(Bytes(good.begin() + 1, good.begin() + 30));
    EXPECT_TRUE(drv.Running());
    drv.read(Bytes(good.begin() + 30, good.end()));
    EXPECT_FALSE(drv.Running());
    EXPECT_EQ(drv.nowError(), 0);
    EXPECT_EQ(drv.ansInfo(), e1Frame());
}

// Bytes left over after the echo in the same read are taken as the answer.
TEST_F(Driver, EchoAndAnswerInOneRead) {
    const Bytes payload = start(clsCmcCld3Drv::kIdentify, "E0 2725 0000");
    Bytes both = echoOf(payload);
    const Bytes answer = wire(e1Frame());
    both.insert(both.end(), answer.begin(), answer.end());
    drv.read(both);
    EXPECT_FALSE(drv.Running());
    EXPECT_EQ(drv.ansInfo(), e1Frame());
}

TEST_F(Driver, EchoSplitAcrossReads) {
    const Bytes payload = start(clsCmcCld3Drv::kIdentify, "E0 2725 0000");
    const Bytes echo = echoOf(payload);
    // The first four bytes are only the preamble, so the driver must hold a partial echo until the
    // rest arrives.
    drv.read(Bytes(echo.begin(), echo.begin() + 4));
    drv.read(Bytes(echo.begin() + 4, echo.end()));
    drv.read(wire(e1Frame()));
    EXPECT_FALSE(drv.Running());
    EXPECT_EQ(drv.nowError(), 0);
}

TEST_F(Driver, AnswerBeforeTheEchoIsNotTaken) {
    start(clsCmcCld3Drv::kIdentify, "E0 2725 0000");
    // An answer that arrives while the echo is still awaited is dropped, so the exchange keeps
    // running.
    drv.read(wire(e1Frame()));
    EXPECT_TRUE(drv.Running());
    EXPECT_TRUE(drv.ansInfo().empty());
}

// In read mode, each E4 frame writes its bytes at its address. lastEeAdr follows the last address
// written, here 0x7FDF, the image's last byte. The E5 count of 2 matches the two data frames and
// ends the exchange without error.
TEST_F(Driver, ReadFramesFillTheImageUntilTheCountedEnd) {
    startEchoed(clsCmcCld3Drv::kRead, "E2 2725 0100");
    drv.read(wire(e4Frame(0x0000, {0x11, 0x22, 0x33})));
    drv.read(wire(e4Frame(0x7FDF, {0x44})));
    EXPECT_TRUE(drv.Running());
    EXPECT_EQ(drv.lastEeAdr(), 0x7FDFu);
    drv.read(wire(e5Frame(2)));
    EXPECT_FALSE(drv.Running());
    EXPECT_EQ(drv.nowError(), 0);
    EXPECT_EQ(image.ReadBlock(0, 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(image.ReadByte(0x7FDF), 0x44);
}

// Error 3 marks a malformed frame, and 5 a block running past the image: two bytes at 0x7FDF would
// reach 0x7FE0. Error 4 marks an end frame whose count, 5, disagrees with the six frames received.
TEST_F(Driver, ReadFramesThatFailTheirChecks) {
    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        int16_t error;
    };
    Bytes oddSize = e4Frame(0x0010, {1, 2});
    oddSize.pop_back();  // even length
    Bytes notHex = e4Frame(0x0010, {1, 2});
    notHex[5] = 'G';
    Bytes sizeMismatch = e4Frame(0x0010, {1, 2});
    sizeMismatch[8] = '3';  // announces 3 bytes, carries 2 (and the checksum no longer fits either)
    std::vector<Bytes> sixFrames;
    for (int i = 0; i < 6; ++i) sixFrames.push_back(e4Frame(static_cast<uint16_t>(i * 16), {1}));
    sixFrames.push_back(e5Frame(5));
    const Case cases[] = {
        {"checksum remainder 1", {e4Frame(0x0010, {1, 2}, 1)}, 3},
        {"even length", {oddSize}, 3},
        {"not hex", {notHex}, 3},
        {"size mismatch", {sizeMismatch}, 3},
        {"too short", {{0xEF, 0xEE, 0xE4, '0', '0', '1', '0', '0', '0', '0'}}, 3},
        {"outside the image", {e4Frame(0x7FDF, {1, 2})}, 5},
        {"count 5 after 6 frames", sixFrames, 4},
        {"wrong maker", {e5Frame(0, "Vexa Inc,")}, 3},
        {"short end frame", {{0xEF, 0xEE, 0xE5, 'V', 'e', 'x', 'a'}}, 3},
    };
    for (const Case& c : cases) {
        drv.Reset();
        // Reset keeps the last error, so it is cleared here to show that each case sets it anew.
        drv.setlastError(0);
        startEchoed(clsCmcCld3Drv::kRead, "E2 2725 0100");
        for (const Bytes& f : c.frames) drv.read(wire(f));
        EXPECT_FALSE(drv.Running()) << c.name;
        EXPECT_EQ(drv.nowError(), c.error) << c.name;
        EXPECT_EQ(drv.lastError(), c.error) << c.name;
    }
    EXPECT_EQ(image.ReadByte(0x7FDF), 0);  // the refused block wrote nothing
}

// The answer's command byte must equal the one sent, 0x03, and 0x04 gives kErrIllegalData. A
// matching answer is kept as name bytes, command byte and the two data bytes, the seven-byte
// layout AnswerValue checks.
TEST_F(Driver, AdjustAnswerMustEchoTheCommandByte) {
    const Bytes payload = Common::HexTextToBytes("E8 2725 0100 03 3030");
    auto sendWithAnswer = [&] {
        drv.Reset();
        drv.setworkMode(clsCmcCld3Drv::kAdjust);
        drv.setwaitAnswer(true);
        ASSERT_EQ(drv.Send(payload), 0);
        drv.read(echoOf(payload));
        ASSERT_TRUE(drv.Running());
    };
    sendWithAnswer();
    drv.read(wire(e8Frame(0x04, {0x30, 0x30})));
    EXPECT_EQ(drv.nowError(), clsCmcCld3Drv::kErrIllegalData);

    sendWithAnswer();
    drv.read(wire(e8Frame(0x03, {0x38, 0x30})));
    EXPECT_FALSE(drv.Running());
    EXPECT_EQ(drv.nowError(), 0);
    EXPECT_EQ(drv.varLastE8Answer(), (Bytes{0x27, 0x25, 0x01, 0x00, 0x03, 0x38, 0x30}));
}

TEST_F(Driver, AdjustCommandWithoutAnswerEndsAtOnce) {
    // Without waitAnswer, the exchange ends once the frame is written. Four preamble bytes, eight
    // payload bytes and FD make 13.
    start(clsCmcCld3Drv::kAdjust, "E8 2725 0100 09 3830");
    EXPECT_FALSE(drv.Running());
    EXPECT_TRUE(drv.SendEnable());
    EXPECT_EQ(pty.readAtLeast(13, 2s).size(), 13u);
    drv.task();
    EXPECT_EQ(drv.nowError(), 0);
}

// Reset clears the current error and frees the driver for the next Send, while lastError still
// reports 3.
TEST_F(Driver, ResetEndsTheExchangeButKeepsTheLastError) {
    startEchoed(clsCmcCld3Drv::kRead, "E2 2725 0100");
    drv.read(wire(e4Frame(0x0010, {1}, 1)));
    ASSERT_EQ(drv.lastError(), 3);
    drv.Reset();
    EXPECT_EQ(drv.nowError(), 0);
    EXPECT_EQ(drv.lastError(), 3);
    EXPECT_FALSE(drv.Running());
    EXPECT_TRUE(drv.SendEnable());
}

TEST_F(Driver, ArbitraryBytesNeverUpsetIt) {
    // Line noise in every mode, with pieces of real frames mixed in, must never crash the driver
    // or write outside the image.
    uint32_t seed = 12345;
    // A fixed seed feeds the same bytes on every run.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    const Bytes pieces[] = {wire(e1Frame()), wire(e4Frame(0x7FD0, Bytes(16, 1))), wire(e5Frame(1)),
                            wire(e8Frame(0x03, {'0', '0'}))};
    for (int16_t mode : {clsCmcCld3Drv::kIdentify, clsCmcCld3Drv::kRead, clsCmcCld3Drv::kAdjust}) {
        for (int round = 0; round < 200; ++round) {
            drv.Reset();
            const Bytes payload =
                startEchoed(mode, mode == clsCmcCld3Drv::kRead ? "E2 2725 0100" : "E0 2725 0000");
            drv.setwaitAnswer(true);
            Bytes noise;
            const size_t n = next() % 120;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t r = next();
                // About one byte in sixteen becomes FE and another one in sixteen FD, so preambles
                // and end marks appear often.
                noise.push_back(r < 16 ? 0xFE : r < 32 ? 0xFD : next());
            }
            const Bytes& piece = pieces[next() % 4];
            // The tail of a real frame, cut at a random point, is placed in the middle of the
            // noise.
            const size_t cut = next() % piece.size();
            noise.insert(noise.begin() + static_cast<long>(noise.size() / 2),
                         piece.begin() + static_cast<long>(cut), piece.end());
            drv.read(noise);
            drv.task();
        }
    }
    // The test passes when every round finishes without a crash.
    SUCCEED();
}
