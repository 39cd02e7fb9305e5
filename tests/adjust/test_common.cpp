// Hex and text conversions, the link's message table, the memory image and the count-down.
#include <gtest/gtest.h>

#include "AdjustTestSupport.h"
#include "adjust/link/CloneErrText.h"
#include "adjust/link/Common.h"
#include "adjust/link/clsCmcEeprom.h"
#include "adjust/link/clsCmcTick.h"
#include "platform/Clock.h"

using adjusttest::Bytes;

// HexTextToBytes skips spaces, reads either case and drops a last unpaired digit, so "ABC" gives
// only 0xAB. ByteToAsciiHexText writes the ASCII codes of the two hex digits: 0x1F becomes "1F",
// whose characters are 0x31 and 0x46. ByteToHex2 keeps only the low byte, so 0x1234 gives "34" and
// -1 gives "FF".
TEST(Common, HexConversions) {
    EXPECT_EQ(Common::HexTextToBytes("FEFE EE EF"), (Bytes{0xFE, 0xFE, 0xEE, 0xEF}));
    EXPECT_EQ(Common::HexTextToBytes("e0 2725 0000"), (Bytes{0xE0, 0x27, 0x25, 0x00, 0x00}));
    EXPECT_EQ(Common::HexTextToBytes("ABC"), (Bytes{0xAB}));
    EXPECT_EQ(Common::BytesToHexText({0x00, 0x1F, 0xAB}), "001FAB");
    EXPECT_EQ(Common::ByteToAsciiHexText(0x1F), "3146");
    EXPECT_EQ(Common::ByteToAsciiHexText(0x5A), "3541");
    EXPECT_EQ(Common::ByteToHex2(0x1234), "34");
    EXPECT_EQ(Common::ByteToHex2(5), "05");
    EXPECT_EQ(Common::ByteToHex2(-1), "FF");
    EXPECT_EQ(Common::TextToBytes("A1"), (Bytes{0x41, 0x31}));
}

// The digits come as ASCII bytes. Non-hex characters, an empty input and more than four digits all
// give no value, while four digits such as "7fDF" still fit.
TEST(Common, AsciiHexToIntReadsOnlyHexDigits) {
    EXPECT_EQ(Common::AsciiHexToInt(Common::TextToBytes("1F")), 31);
    EXPECT_EQ(Common::AsciiHexToInt(Common::TextToBytes("7fDF")), 0x7FDF);
    EXPECT_FALSE(Common::AsciiHexToInt(Common::TextToBytes("1G")));
    EXPECT_FALSE(Common::AsciiHexToInt({}));
    EXPECT_FALSE(Common::AsciiHexToInt(Common::TextToBytes("12345")));
}

// Only a backslash directly before n is replaced. In the second case two backslashes precede the
// n: the first stays as text, the second and its n become CR LF, and the lone backslash at the end
// is kept.
TEST(Common, ExpandNewlinesTurnsBackslashNIntoCrLf) {
    EXPECT_EQ(Common::ExpandNewlines("a\\nb"), "a\r\nb");
    EXPECT_EQ(Common::ExpandNewlines("a\\\\nb\\"), "a\\\r\nb\\");
    EXPECT_EQ(Common::ExpandNewlines("no break"), "no break");
}

// The logged box text still holds the literal backslash-n, exactly as it was passed in.
TEST(Common, ShowAppMessageIsACriticalBoxWithTheProgramTitle) {
    testsupport::MessageScript script;
    Common::ShowAppMessage("first\\nsecond");
    const auto boxes = adjusttest::loggedBoxes(script);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].caption, "PG-Q58LM ADJ Rev.1.0");
    EXPECT_EQ(boxes[0].text, "first\\nsecond");
}

// The state fields are, in order: port failed to open, buffer overflow, port number, last error,
// sequence error and reason text. A failed open takes precedence, then overflow, then a nonzero
// last error; only with last error 0 does the sequence error pick the text. The reason is appended
// only when the port failed to open.
TEST(CloneErrText, ChoosesByPrecedenceAndQuotesEveryText) {
    const std::string checks =
        "\r\n\r\nCheck the following:\r\n- The COM port settings.\r\n- Cloning cable "
        "connections.\r\n"
        "- Transceiver power is ON.";
    struct Case {
        CloneErrState state;
        std::string text;
    };
    const Case cases[] = {
        {{true, true, 1, 2, 3, {}}, "Cannot access COM 1." + checks},
        {{true, false, 10, 0, 0, {}}, "Cannot access COM 10." + checks},
        // The reason a port did not open follows on a line of its own.
        {{true, false, 2, 0, 0, "The serial device /dev/ttyUSB0 is in use by another program."},
         "Cannot access COM 2." + checks +
             "\r\n\r\nThe serial device /dev/ttyUSB0 is in use by another program."},
        {{false, true, 1, 0, 0, "not shown unless the port failed to open"},
         "COM buffer overflow." + checks},
        {{false, true, 1, 2, 3, {}}, "COM buffer overflow." + checks},
        {{false, false, 1, 1, 3, {}}, "Cannot access COM port" + checks},
        {{false, false, 1, 2, 0, {}}, "No answer from transceiver." + checks},
        {{false, false, 1, 3, 0, {}}, "Illegal data." + checks},
        {{false, false, 1, 4, 0, {}}, "Data counter error." + checks},
        {{false, false, 1, 5, 0, {}}, "Data overflow." + checks},
        {{false, false, 1, 6, 0, {}},
         "Cannot write cloning data.\r\n\r\nCheck the following:\r\n- Cloning cable "
         "connections.\r\n"
         "- Transceiver power is ON."},
        {{false, false, 1, 7, 0, {}},
         "Cannot write cloning data.\r\n\r\nCheck the following:\r\n- Cloning cable "
         "connections.\r\n"
         "- Transceiver power is ON."},
        {{false, false, 1, 9, 0, {}},
         "Cannot Clone.\r\n\r\nCheck the following:\r\n\r\n- The COM port settings.\r\n"
         "- Cloning cable connections.\r\n- Transceiver power is ON."},
        {{false, false, 1, 0, 0, {}},
         "Communication failed.\r\n\r\nCheck the following:\r\n- Cloning cable connections.\r\n"
         "- Transceiver power is ON."},
        {{false, false, 1, 0, 1, {}}, "Cannot Clone." + checks},
        {{false, false, 1, 0, 2, {}}, "Version number does not match\r\nfor this transceiver."},
        {{false, false, 1, 0, 3, {}},
         "Connected transceiver is not compatible model.\r\n\r\nCheck the following:\r\n"
         "- Appropriate cloning software for the transceiver is being used.\r\n"
         "- The revision number of the transceiver."},
        {{false, false, 1, 0, 4, {}}, "Cannot Clone." + checks},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CloneErrText(c.state), c.text)
            << "lastError " << c.state.lastError << " seq " << c.state.seqError;
    }
}

// The image holds 32736 bytes at addresses 0 to 32735. Writes return 0 when done and 1 when
// refused, and reads outside the image give 0. Since 0x5A is 01011010, bit 1 is set, bit 0 is
// clear, and bit 8 reads false.
TEST(Eeprom, AccessOutsideTheImageIsRefused) {
    clsCmcEeprom e;
    EXPECT_EQ(e.eeSize(), 32736u);
    EXPECT_EQ(e.WriteByte(32735, 0x5A), 0);
    EXPECT_EQ(e.ReadByte(32735), 0x5A);
    EXPECT_EQ(e.WriteByte(32736, 0x11), 1);
    EXPECT_EQ(e.ReadByte(32736), 0);
    EXPECT_EQ(e.WriteByte(-1, 0x11), 1);
    EXPECT_TRUE(e.ReadBit(32735, 1));
    EXPECT_FALSE(e.ReadBit(32735, 0));
    EXPECT_FALSE(e.ReadBit(32735, 8));

    // Blocks are all or nothing: two bytes at 32735 would reach 32736, so neither is written.
    // Filling 6 bytes from 32730 ends at 32735, while 7 would pass the end.
    EXPECT_EQ(e.WriteBlock(32734, {1, 2}), 0);
    EXPECT_EQ(e.WriteBlock(32735, {1, 2}), 1);
    EXPECT_EQ(e.ReadByte(32735), 2);  // the refused block wrote nothing
    EXPECT_EQ(e.FillBlock(32730, 7, 6), 0);
    EXPECT_EQ(e.FillBlock(32730, 7, 7), 1);
    EXPECT_EQ(e.ReadBlock(32734, 2), (Bytes{7, 7}));
    EXPECT_TRUE(e.ReadBlock(32735, 2).empty());

    // Shrinking the size moves the bound, so with 16 bytes, address 16 is refused.
    e.seteeSize(16);
    EXPECT_EQ(e.ReadByte(15), 0);
    EXPECT_EQ(e.WriteByte(16, 1), 1);
}

// The counter counts down in milliseconds and stops at 0 rather than wrapping. 60000 read at once
// is still above 59000, and a 20 ms count read after 25 ms is 0.
TEST(Tick, CountsDownAndStops) {
    clsCmcTick t;
    EXPECT_EQ(t.counter(), 0u);
    t.setCounter(0);
    EXPECT_EQ(t.counter(), 0u);
    t.setCounter(60000);
    const uint32_t left = t.counter();
    EXPECT_GT(left, 59000u);
    EXPECT_LE(left, 60000u);
    t.setCounter(20);
    const uint32_t start = platform::uptimeMs();
    ASSERT_TRUE(testsupport::waitUntil([&] { return platform::uptimeMs() - start >= 25; },
                                       std::chrono::seconds(2)));
    EXPECT_EQ(t.counter(), 0u);
}
