/*
 * Tests for cmcEeprom, the byte image of the transceiver memory. Valid addresses are 0 to Size() -
 * 1. SetSize always zeroes the bytes, even when the size is unchanged, and SetSize(0) or a move
 * leaves no data at all. Block reads and writes copy a whole range or nothing. A single-byte
 * access out of range ends the process with code 3.
 */
#include <gtest/gtest.h>

#include <vector>

#include "clone/image/cmcEeprom.h"

TEST(Eeprom, SetSizeZeroLeavesNoData) {
    cmcEeprom e;
    e.SetSize(16);
    e.SetSize(0);
    EXPECT_EQ(e.Size(), 0);
    // A zero-size image holds no buffer, so no address is valid.
    EXPECT_EQ(e.Data(), nullptr);
    EXPECT_FALSE(e.ValidAddress(0));
}

TEST(Eeprom, SetSizeClearsAlsoWhenTheSizeIsUnchanged) {
    cmcEeprom e;
    e.SetSize(64);
    e.Fill(0xA5);
    e.SetSize(64);
    for (int32_t a = 0; a < 64; ++a) ASSERT_EQ(e.GetByte(a), 0) << a;
}

TEST(Eeprom, ValidAddressBounds) {
    cmcEeprom e;
    e.SetSize(10);
    EXPECT_FALSE(e.ValidAddress(-1));
    EXPECT_TRUE(e.ValidAddress(0));
    EXPECT_TRUE(e.ValidAddress(9));
    EXPECT_FALSE(e.ValidAddress(10));
}

TEST(Eeprom, BlockCopiesOnlyWholeRangesInsideTheImage) {
    struct Case {
        int32_t a;
        int32_t n;
        bool copied;
    };
    const Case cases[] = {
        {0, 10, true},  {8, 2, true},   {8, 3, false},  // a = size - 2 with n = 3
        {-1, 2, false}, {10, 1, false}, {3, 0, false}, {3, -1, false},
    };
    for (const Case& c : cases) {
        cmcEeprom e;
        e.SetSize(10);
        const std::vector<uint8_t> src(16, 0x5A);
        e.WriteBlock(c.a, src.data(), c.n);
        int changed = 0;
        // Counts the bytes that took the source value 0x5A; a partial copy would give a count
        // between 0 and n.
        for (int32_t a = 0; a < 10; ++a) changed += e.GetByte(a) == 0x5A;
        EXPECT_EQ(changed, c.copied ? c.n : 0) << "write a=" << c.a << " n=" << c.n;

        e.Fill(0x11);
        std::vector<uint8_t> dst(16, 0);
        e.ReadBlock(c.a, dst.data(), c.n);
        int read = 0;
        for (uint8_t b : dst) read += b == 0x11;
        EXPECT_EQ(read, c.copied ? c.n : 0) << "read a=" << c.a << " n=" << c.n;
    }
}

TEST(Eeprom, AssignCopiesSizeAndBytes) {
    cmcEeprom a;
    a.SetSize(5);
    for (int32_t i = 0; i < 5; ++i) a.SetByte(i, static_cast<uint8_t>(i + 1));
    cmcEeprom b;
    b.SetSize(100);
    b.Fill(0xFF);
    // Sizes 100 and 5 already make the images differ before any byte is compared.
    EXPECT_TRUE(b.Differs(a));
    b.Assign(a);
    EXPECT_EQ(b.Size(), 5);
    EXPECT_TRUE(b.Equal(a));
    b.SetByte(4, 0);
    EXPECT_FALSE(b.Equal(a));
    cmcEeprom c;
    c.SetSize(6);
    EXPECT_FALSE(c.Equal(a));  // different sizes are never equal
}

TEST(Eeprom, AMovedFromImageHasNoDataAndNoValidAddress) {
    cmcEeprom a;
    a.SetSize(16);
    a.SetByte(15, 7);
    cmcEeprom b(std::move(a));
    EXPECT_EQ(b.Size(), 16);
    EXPECT_EQ(b.GetByte(15), 7);
    EXPECT_EQ(a.Size(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_FALSE(a.ValidAddress(0));
    EXPECT_EQ(a.Data(), nullptr);

    cmcEeprom c;
    c.SetSize(4);
    c = std::move(b);
    EXPECT_EQ(c.Size(), 16);
    EXPECT_EQ(b.Size(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(b.ValidAddress(15));
    uint8_t out[1] = {0};
    // The moved-from image has a null buffer, and ReadBlock leaves out unchanged.
    b.ReadBlock(0, out, 1);  // copies nothing, touches no memory
    EXPECT_EQ(out[0], 0);
}

using EepromDeathTest = ::testing::Test;

TEST(EepromDeathTest, OutOfRangeByteAccessIsFatal) {
    cmcEeprom e;
    e.SetSize(4);
    // The death tests expect exit code 3 and the accessor's name in the message.
    EXPECT_EXIT(e.GetByte(4), ::testing::ExitedWithCode(3),
                "Out of EEPROM image address \\(GetByte\\)\\.");
    EXPECT_EXIT(e.SetByte(-1, 0), ::testing::ExitedWithCode(3),
                "Out of EEPROM image address \\(SetByte\\)\\.");
}
