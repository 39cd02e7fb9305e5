// The channel list, list counts and block table of the working area.
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "clone/model/indRecordKind.h"
#include "clone/model/indWorkArea.h"

using namespace modeltest;

// AddChannel returns the channel's index within its own system, so the second system-2 channel
// gets 1 while the system-0 one starts again at 0. Find maps a code and that index back to a list
// position, or to 255 when there is none.
TEST(ChannelList, AppendFindAndCountBySystem) {
    cmcEeprom image;
    FreshImage(image);
    EXPECT_EQ(wa::ListLength(image), 0);
    EXPECT_EQ(wa::AddChannel(image, 2), 0);
    EXPECT_EQ(wa::AddChannel(image, 0), 0);
    EXPECT_EQ(wa::AddChannel(image, 2), 1);
    EXPECT_EQ(wa::ListLength(image), 3);
    EXPECT_EQ(wa::ListCount(image, wa::kListChannels), 3);
    // kListSystem0 plus a system number counts that system's entries: two of the three are system
    // 2.
    EXPECT_EQ(wa::ListCount(image, wa::kListSystem0 + 2), 2);
    EXPECT_EQ(wa::Find(image, wa::kCodeConv, 1), 2);
    EXPECT_EQ(wa::Find(image, wa::kCodePassport, 0), 1);
    EXPECT_EQ(wa::Find(image, wa::kCodeLtr, 0), 255);  // not in the list
    EXPECT_EQ(wa::Find(image, wa::kCodeConv, 7), 255);
    // EntriesOf counts entries with the code and EntriesNotOf counts the rest, so 2 and 1 of the 3
    // entries.
    EXPECT_EQ(wa::EntriesOf(image, wa::kCodeConv), 2);
    EXPECT_EQ(wa::EntriesNotOf(image, wa::kCodeConv), 1);
}

TEST(ChannelList, RemoveMovesLaterEntriesUpAndRenumbersTheirSystem) {
    cmcEeprom image;
    FreshImage(image);
    for (int system : {2, 0, 2, 2}) wa::AddChannel(image, system);
    // Remove takes a list position. Position 0 holds the first system-2 entry, so the later
    // system-2 entries move up one place and their indices drop from 1 and 2 to 0 and 1.
    ASSERT_TRUE(wa::Remove(image, wa::kCodeConv, 0));
    EXPECT_EQ(wa::ListLength(image), 3);
    EXPECT_EQ(wa::ListCount(image, wa::kListChannels), 3);
    const wa::ListEntry expected[] = {
        {wa::kCodePassport, 0}, {wa::kCodeConv, 0}, {wa::kCodeConv, 1}};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(wa::Entry(image, p).code, expected[p].code) << p;
        EXPECT_EQ(wa::Entry(image, p).index, expected[p].index) << p;
    }
    // A position past the end reads code 0 with index 255.
    EXPECT_EQ(wa::Entry(image, 249).code, 0);
    EXPECT_EQ(wa::Entry(image, 249).index, 255);
    // A position outside the list, or of another system, is refused without change.
    EXPECT_FALSE(wa::Remove(image, wa::kCodeConv, 3));
    // Position 0 now holds the Passport entry, so naming it as a conventional one is refused.
    EXPECT_FALSE(wa::Remove(image, wa::kCodeConv, 0));
    EXPECT_EQ(wa::ListLength(image), 3);
}

TEST(ChannelList, RemovingTheOnlyEntryLeavesAnEmptyList) {
    cmcEeprom image;
    FreshImage(image);
    wa::AddChannel(image, 3);
    ASSERT_TRUE(wa::Remove(image, wa::kCodeSmarTrunk, 0));
    EXPECT_EQ(wa::Entry(image, 0).code, 0);
    EXPECT_EQ(wa::ListLength(image), 0);
    EXPECT_EQ(wa::ListCount(image, wa::kListChannels), 0);
}

TEST(ChannelList, HoldsAtMost249Channels) {
    cmcEeprom image;
    FreshImage(image);
    for (int k = 0; k < 249; ++k) ASSERT_GE(wa::AddChannel(image, k % 4), 0) << k;
    // The 250th channel is refused with -1, and the list keeps 249.
    EXPECT_EQ(wa::AddChannel(image, 2), -1);
    EXPECT_EQ(wa::ListLength(image), 249);
}

TEST(WorkArea, ListCountsFlagsAndBlocksOutsideTheirRangeReadZero) {
    cmcEeprom image;
    FreshImage(image);
    // Counts 0 to 11 exist; a write to 12 is dropped, and reading 12 or -1 gives 0.
    wa::SetListCount(image, 12, 7);
    EXPECT_EQ(wa::ListCount(image, 12), 0);
    EXPECT_EQ(wa::ListCount(image, -1), 0);
    wa::SetListCount(image, 11, 7);
    EXPECT_EQ(wa::ListCount(image, 11), 7);
    // Flags fill two bytes from 0x0146, most significant bit first: flag 0 is 0x80 of the first
    // byte and flag 15 is 0x01 of the second.
    wa::SetFlag(image, 0, true);
    wa::SetFlag(image, 15, true);
    EXPECT_EQ(image.GetByte(0x0146), 0x80);
    EXPECT_EQ(image.GetByte(0x0147), 0x01);
    EXPECT_FALSE(wa::Flag(image, 16));
    wa::SetBlockSize(image, 12, 5);  // only blocks 0 to 11 are set here
    EXPECT_EQ(wa::BlockSize(image, 12), 0);
    wa::SetBlockSize(image, 0, 2);
    wa::SetBlockSize(image, 1, 3);
    // With blocks of 2 and 3 records, records 0 and 1 fall in block 0 and records 2 to 4 in block
    // 1; record 5 lies past both and reads 16.
    EXPECT_EQ(wa::BlockOf(image, 0), 0);
    EXPECT_EQ(wa::BlockOf(image, 1), 0);
    EXPECT_EQ(wa::BlockOf(image, 2), 1);
    EXPECT_EQ(wa::BlockOf(image, 4), 1);
    EXPECT_EQ(wa::BlockOf(image, 5), 16);
}

TEST(WorkArea, CountingOperations) {
    cmcEeprom image;
    FreshImage(image);
    const int p = AddChannel(image, 0, "P", 460000000);
    const int l = AddChannel(image, 1, "L", 0);
    AddTalkGroups(image, 0, p, 7);
    AddRepeaters(image, 1, l, 4);
    // A gap in the repeaters: the count is the highest with a frequency.
    wa::Put32(image, wa::RecordAddress(1, l) + 58 + 10 * 2, 0);
    // Bits 0 and 5 share the first byte (0x80 | 0x04 = 0x84), and bit 126 makes the third.
    for (int bit : {0, 5, 126}) SetBlackBit(image, p, bit);
    EXPECT_EQ(wa::TalkGroups(image, 0, p), 7);
    EXPECT_EQ(wa::Repeaters(image, 1, l), 4);
    EXPECT_EQ(wa::BlackListBits(image, 0, p), 3);
    EXPECT_EQ(image.GetByte(wa::RecordAddress(0, p) + 3302), 0x84);  // most significant first
    EXPECT_EQ(wa::Repeaters(image, 1, 200), 0);
    EXPECT_EQ(wa::TalkGroups(image, 5, 0), 0);
}

TEST(KindLimits, TableRowsAndTheRecordsOwnRange) {
    struct Row {
        int kind, first, last;
        bool editable;
    };
    // Kinds 25 and -1 lie outside the table and get first 0, last 0, not editable.
    const Row rows[] = {{0, 0, 0, false},  {1, 0, 249, true},  {4, 0, 15, true},
                        {9, 1, 8, false},  {12, 1, 3, false},  {14, 0, 249, false},
                        {19, 0, 19, true}, {22, 0, 250, true}, {24, 0, 126, false},
                        {25, 0, 0, false}, {-1, 0, 0, false}};
    for (const Row& r : rows) {
        const indKindLimit l = KindLimit(r.kind);
        EXPECT_EQ(l.first, r.first) << r.kind;
        EXPECT_EQ(l.last, r.last) << r.kind;
        EXPECT_EQ(l.editable, r.editable) << r.kind;
    }
    // RecordRange can differ from the table row: kind 14 has last 249 in the table but 100000000
    // here.
    EXPECT_EQ(RecordRange(13).last, 9);
    EXPECT_EQ(RecordRange(14).last, 100000000);
    EXPECT_EQ(RecordRange(24).last, 100000000);
}
