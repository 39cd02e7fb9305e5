#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clone/image/cmcBuff.h"

namespace {

std::vector<uint8_t> Bytes(const cmcBuff& b) {
    return {b.Ptr(), b.Ptr() + b.Length()};
}

}  // namespace

TEST(Buff, StartsEmptyWithOneByteOfStorage) {
    cmcBuff b;
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(b.Capacity(), 1);
    EXPECT_EQ(b.TakeFront(), -1);
    EXPECT_EQ(b.Length(), 0);  // taking from an empty buffer leaves it empty
}

TEST(Buff, ParseHexText) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"FEFE EE EF E0", {0xFE, 0xFE, 0xEE, 0xEF, 0xE0}},
        {"F", {0xF0}},
        {"", {}},
        {"fe-Fe", {0xFE, 0xFE}},
        {"1 2 3", {0x12, 0x30}},
        {"xyz!", {}},
    };
    for (const Case& c : cases) {
        cmcBuff b;
        b.Append(0x99);  // parsing replaces what was there
        b.ParseHex(c.text);
        EXPECT_EQ(Bytes(b), c.bytes) << c.text;
    }
}

TEST(Buff, GrowthAddsAQuarterAndUsesTheFillByte) {
    cmcBuff b;
    b.SetFillByte(0xEE);
    b.AppendRepeat(0x01, 8);
    // 1 -> 8 bytes: room for 8 plus a quarter of the old length 0.
    EXPECT_EQ(b.Capacity(), 8);
    b.Resize(9);  // 9 + 8 / 4
    EXPECT_EQ(b.Capacity(), 11);
    EXPECT_EQ(b.Element(8), 0xEE);
    // Shrinking only lowers the length; the bytes stay and come back on growth in place.
    b.Resize(2);
    EXPECT_EQ(b.Capacity(), 11);
    b.Resize(9);
    EXPECT_EQ(b.Element(7), 0x01);
    b.ShrinkToFit();
    EXPECT_EQ(b.Capacity(), 9);
    b.Clear();
    b.ShrinkToFit();
    EXPECT_EQ(b.Capacity(), 1);
}

TEST(Buff, AssignAndAppendKeepOrderAlsoFromItself) {
    cmcBuff a;
    const uint8_t abc[] = {'a', 'b', 'c'};
    a.Assign(abc, 3);
    a.Append(a);
    a.Append(a.Ptr() + 1, 2);  // a source inside the buffer survives the reallocation
    a.Append('z');
    EXPECT_EQ(Bytes(a), (std::vector<uint8_t>{'a', 'b', 'c', 'a', 'b', 'c', 'b', 'c', 'z'}));
    cmcBuff copy(a);
    EXPECT_TRUE(copy == a);
    copy.Assign(copy.Ptr() + 7, 2);
    EXPECT_EQ(Bytes(copy), (std::vector<uint8_t>{'c', 'z'}));
}

TEST(Buff, QueueTakesFromTheFrontAndCompactsAfterLongDrains) {
    cmcBuff b;
    const int32_t total = 3 * cmcBuff::kCompactAfter;
    for (int32_t i = 0; i < total; ++i) b.Append(static_cast<uint8_t>(i));
    for (int32_t i = 0; i < total / 2; ++i) ASSERT_EQ(b.TakeFront(), i & 0xFF);
    // More than 4,096 bytes consumed and at least as many as are left: the prefix is given back.
    b.Append(0x77);
    EXPECT_LE(b.Capacity(), total / 2 + 1 + (total / 2) / 4);
    for (int32_t i = total / 2; i < total; ++i) ASSERT_EQ(b.TakeFront(), i & 0xFF);
    EXPECT_EQ(b.TakeFront(), 0x77);
    EXPECT_EQ(b.TakeFront(), -1);
}

TEST(Buff, NibblesAddressHighThenLow) {
    cmcBuff b;
    b.ParseHex("A5 3C");
    const uint8_t expected[] = {0xA, 0x5, 0x3, 0xC};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(b.GetNibble(i), expected[i]) << i;
    b.SetNibble(0, 0x1);
    b.SetNibble(3, 0xF2);  // only the low four bits are taken
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x15, 0x32}));
}

using BuffDeathTest = ::testing::Test;

TEST(BuffDeathTest, ElementBeyondTheLengthIsFatal) {
    cmcBuff b;
    b.AppendRepeat(0, 4);
    b.Resize(2);  // storage remains, but the element is no longer valid
    EXPECT_EXIT(b.Element(2), ::testing::ExitedWithCode(3), "Out of cmcBuff element !");
    EXPECT_EXIT(b.GetNibble(-1), ::testing::ExitedWithCode(3), "Out of cmcBuff element !");
}
