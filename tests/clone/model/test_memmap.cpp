// Pack and expand between the working area and the radio's memory map.
#include <gtest/gtest.h>

#include <cstring>

#include "ModelFixtures.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indNormalize.h"
#include "clone/model/indWorkArea.h"

using namespace modeltest;

namespace {

// Directory pointers count from 0x200 below the image offset, so adding 0x200 gives the image
// offset where the entry's data starts. For entry 0 of a fresh pack that is 0x0224 + 0x200 =
// 0x0424.
int32_t Address(const cmcEeprom& image, int entry) {
    return memmap::Directory(image, entry).pointer + 0x200;
}

// The 16-bit word at 0x0422 uses the same 0x200 base as the directory pointers. The result is the
// first image byte past the used memory, and the eight bytes of the maker text end there.
int32_t UsedEnd(const cmcEeprom& image) {
    return wa::Get16(image, 0x0422) + 0x200;
}

// A fresh image that holds only the radio's region of another, expanded.
void ExpandCopy(const cmcEeprom& from, cmcEeprom& to) {
    // Only the first 0x7FE0 bytes are copied over a fresh image, so everything Expand rebuilds
    // comes from the packed region and not from the source's working data.
    FreshImage(to);
    to.WriteBlock(0, from.Data(), 0x7FE0);
    memmap::Expand(to);
}

}  // namespace

TEST(Pack, WithoutTrunkedChannelsEntry1IsZeroAndEntry2FollowsTheChannelDirectory) {
    cmcEeprom image;
    FreshImage(image);
    // Even k adds a conventional channel (system 2) and odd k a SmarTrunk one (system 3), so no
    // channel of system 0 or 1 exists.
    for (int k = 0; k < 7; ++k) AddChannel(image, k % 2 ? 3 : 2, "C", 450000000 + k);
    ASSERT_TRUE(memmap::Pack(image));
    // When no trunked channel exists, entries 1, 4 and 8 have tag, count and pointer all zero.
    for (int entry : {1, 4, 8}) {
        const auto d = memmap::Directory(image, entry);
        EXPECT_EQ(d.tag | d.count | d.pointer, 0) << entry;
    }
    EXPECT_EQ(memmap::Directory(image, 0).pointer, 0x0224);
    EXPECT_EQ(memmap::Directory(image, 0).count, 7);
    // Entry 0 holds 7 records of 24 bytes, so entry 2 starts at 0x0224 + 168 = 0x02CC. Entry 3
    // begins 150 bytes after that.
    EXPECT_EQ(memmap::Directory(image, 2).pointer, 0x0224 + 24 * 7);
    EXPECT_EQ(memmap::Directory(image, 3).pointer, 0x0224 + 24 * 7 + 150);
    const uint8_t tags[11] = {22, 0, 40, 46, 0, 48, 49, 47, 0, 26, 99};
    for (int e = 0; e < 11; ++e) EXPECT_EQ(memmap::Directory(image, e).tag, tags[e]) << e;
    EXPECT_EQ(memmap::Directory(image, 10).count, 156);
}

TEST(Pack, BlocksChangeAtSmarTrunkBoundariesAndExpandTellsTheSystemsApart) {
    cmcEeprom image;
    FreshImage(image);
    AddChannel(image, 0, "P1", 460000000);
    AddChannel(image, 0, "P2", 460100000);
    AddChannel(image, 3, "T1", 450000000);
    AddChannel(image, 3, "T2", 450100000);
    AddChannel(image, 2, "C1", 451000000);
    ASSERT_TRUE(memmap::Pack(image));
    // A new block starts at each change between the SmarTrunk group and the others: two Passport
    // channels, two SmarTrunk, one conventional, and block 3 stays empty.
    EXPECT_EQ(wa::BlockSize(image, 0), 2);
    EXPECT_EQ(wa::BlockSize(image, 1), 2);
    EXPECT_EQ(wa::BlockSize(image, 2), 1);
    EXPECT_EQ(wa::BlockSize(image, 3), 0);
    EXPECT_EQ(image.GetByte(0x0146), 0x40);  // only block 1
    EXPECT_EQ(image.GetByte(0x0147), 0x00);
    // The radio sees code 26 for SmarTrunk channels; running numbers cover Passport and LTR.
    const int32_t dir = Address(image, 0);
    const uint8_t codes[5] = {32, 32, 26, 26, 26};
    const uint8_t running[5] = {0, 1, 255, 255, 255};
    // Each 24-byte directory record starts with its 1-based position, the radio's code, its
    // 0-based position and the running number. The conventional channel also gets code 26 and
    // running number 255, like the SmarTrunk ones.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(image.GetByte(dir + 24 * j), j + 1);
        EXPECT_EQ(image.GetByte(dir + 24 * j + 1), codes[j]);
        EXPECT_EQ(image.GetByte(dir + 24 * j + 2), j);
        EXPECT_EQ(image.GetByte(dir + 24 * j + 3), running[j]);
    }
    cmcEeprom back;
    ExpandCopy(image, back);
    // The packed directory gives SmarTrunk and conventional channels the same code. Expand still
    // restores code 27 with indices 0 and 1 for the SmarTrunk pair, and code 26 for the
    // conventional channel.
    const wa::ListEntry expected[5] = {{32, 0}, {32, 1}, {27, 0}, {27, 1}, {26, 0}};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(wa::Entry(back, j).code, expected[j].code) << j;
        EXPECT_EQ(wa::Entry(back, j).index, expected[j].index) << j;
    }
    EXPECT_EQ(wa::ListCount(back, wa::kListChannels), 5);
    // The system-3 list gets both SmarTrunk channels.
    EXPECT_EQ(wa::ListCount(back, wa::kListSystem0 + 3), 2);
}

TEST(Pack, MoreThanSixteenBlocksIsAnOverflow) {
    cmcEeprom image;
    FreshImage(image);
    // Alternating systems 2 and 3 start a new block at every channel, so 16 channels use exactly
    // 16 blocks.
    for (int k = 0; k < 16; ++k) AddChannel(image, k % 2 ? 3 : 2, "X", 450000000);
    EXPECT_TRUE(memmap::Pack(image));
    AddChannel(image, 2, "X", 450000000);  // a seventeenth block
    EXPECT_FALSE(memmap::Pack(image));
}

TEST(Pack, SeedCountIsAtLeastOneAndExpandKeepsZeroForNoSeeds) {
    struct Case {
        int nonZero;
        int directoryCount;
        int listCount;
    };
    // Each case gives the number of nonzero seeds, then the expected directory count and list
    // count. With no seed the directory still counts 1, while Expand gives an empty list.
    for (const Case c : {Case{3, 3, 3}, Case{0, 1, 0}, Case{50, 50, 50}}) {
        cmcEeprom image;
        FreshImage(image);
        AddChannel(image, 2, "C", 450000000);
        // Seeds are 32-bit values at 4-byte steps, so the 200 bytes compared below cover 50 of
        // them, the largest case.
        for (int i = 0; i < c.nonZero; ++i) wa::Put32(image, wa::kSeeds + 4 * i, 451000000 + i);
        ASSERT_TRUE(memmap::Pack(image));
        EXPECT_EQ(memmap::Directory(image, 3).count, c.directoryCount) << c.nonZero;
        cmcEeprom back;
        ExpandCopy(image, back);
        EXPECT_EQ(wa::ListCount(back, wa::kListSeeds), c.listCount) << c.nonZero;
        EXPECT_EQ(std::memcmp(back.Data() + wa::kSeeds, image.Data() + wa::kSeeds, 200), 0);
    }
}

TEST(Pack, UsedMemoryEndsWithTheMakerText) {
    // A fixed seed makes the 20 random documents the same on every run.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        cmcEeprom image;
        RandomDocument(image, random);
        ASSERT_TRUE(memmap::Pack(image));
        const int32_t end = UsedEnd(image);
        // Whatever the document holds, the eight bytes ending at the used end must be the maker
        // text.
        EXPECT_EQ(std::memcmp(image.Data() + end - 8, "VEXA Inc", 8), 0) << round;
    }
}

TEST(Pack, ExpandRestoresChannelsTalkGroupsRepeatersAndBlackLists) {
    cmcEeprom image;
    FreshImage(image);
    const int p = AddChannel(image, 0, "PP", 460000000);
    const int l = AddChannel(image, 1, "LTR", 0);
    AddChannel(image, 2, "CONV", 450000000);
    AddTalkGroups(image, 0, p, 12);
    AddTalkGroups(image, 1, l, 3);
    AddRepeaters(image, 1, l, 5);
    SetBlackBit(image, p, 9);
    indChRecord r;
    // Three fields of the Passport record are set directly, so the checks after Expand show that
    // they survive the round trip.
    r.Load(image, kKindChannel1, p, {0, 0, 0});
    r.Set(indField::LastS, 1);
    r.Set(indField::RssiArea, 1);
    r.Set(indField::Time, 1234);
    r.Store(image);
    // Adds two encoders, three decoders and four stations.
    AddEntries(image, 2, 3, 4);
    // The comparisons below read this cleaned image, so Expand is measured against what was packed
    // rather than against the records as first built.
    normalize::CleanRecords(image);
    ASSERT_TRUE(memmap::Pack(image));
    cmcEeprom back;
    ExpandCopy(image, back);
    // The records the radio carries come back as they were (directory head bytes aside).
    for (const auto& [system, index] : {std::pair{0, p}, std::pair{1, l}, std::pair{2, 0}}) {
        // Bytes 0 to 3 are skipped. Bytes 4 to 23, and 268 up to 3318, must match for all three
        // records.
        const int32_t a = wa::RecordAddress(system, index);
        EXPECT_EQ(std::memcmp(back.Data() + a + 4, image.Data() + a + 4, 20), 0) << system;
        if (system == 0) {
            // Only the Passport record also keeps bytes 24 to 49 and 52 to 55, where LastS and the
            // RSSI fields sit. Bytes 50 and 51 are left out.
            EXPECT_EQ(std::memcmp(back.Data() + a + 24, image.Data() + a + 24, 26), 0);
            EXPECT_EQ(std::memcmp(back.Data() + a + 52, image.Data() + a + 52, 4), 0);
        }
        EXPECT_EQ(std::memcmp(back.Data() + a + 268, image.Data() + a + 268, 3318 - 268), 0)
            << system;
    }
    r.Load(back, kKindChannel1, p, {0, 0, 0});
    EXPECT_EQ(r.Get(indField::LastS), 1u);
    EXPECT_EQ(r.Get(indField::RssiArea), 1u);
    EXPECT_EQ(r.Get(indField::Time), 1234u);
    EXPECT_EQ(wa::TalkGroups(back, 0, p), 12);
    EXPECT_EQ(wa::BlackListBits(back, 0, p), 1);
    EXPECT_EQ(wa::Repeaters(back, 1, l), 5);
    // The 200 bytes from offset 68 of the LTR record, the one given five repeaters, must also come
    // back.
    const int32_t rl = wa::RecordAddress(1, l);
    EXPECT_EQ(std::memcmp(back.Data() + rl + 68, image.Data() + rl + 68, 200), 0);
    EXPECT_EQ(wa::ListCount(back, wa::kListEncoders), 2);
    EXPECT_EQ(wa::ListCount(back, wa::kListDecoders), 3);
    EXPECT_EQ(wa::ListCount(back, wa::kListStations), 4);
    // Four station texts of 10 bytes each fill the 40 bytes compared.
    EXPECT_EQ(std::memcmp(back.Data() + wa::kStations, image.Data() + wa::kStations, 40), 0);
}

// Any packed memory: expanded and packed again, it comes back byte for byte.
TEST(PackProperty, ExpandThenPackReproducesWhatPackProduced) {
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        cmcEeprom image;
        // Odd seeds build raw documents and even seeds structured ones, so both generators are
        // covered.
        if (seed % 2)
            RandomRawDocument(image, random);
        else
            RandomDocument(image, random);
        ASSERT_TRUE(memmap::Pack(image));
        cmcEeprom back;
        ExpandCopy(image, back);
        // A second Pack of the expanded copy must give the same packed region byte for byte, so
        // Expand loses nothing that Pack writes.
        ASSERT_TRUE(memmap::Pack(back));
        ASSERT_EQ(PackedRegion(back), PackedRegion(image));
    }
}

// The document path: normalise with pack, open (expand and normalise) and save again.
TEST(PackProperty, OpenThenSaveReproducesASavedDocument) {
    for (uint32_t seed = 200; seed < 240; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        cmcEeprom initial, image;
        FreshImage(initial);
        RandomDocument(image, random);
        // Normalize with true is the save step that packs; with false it is the open step that
        // expands.
        ASSERT_TRUE(normalize::Normalize(image, initial, true));
        cmcEeprom opened;
        FreshImage(opened);
        // Only the radio's region of the saved image is copied into the fresh one.
        opened.WriteBlock(0, image.Data(), 0x7FE0);
        ASSERT_TRUE(normalize::Normalize(opened, initial, false));
        ASSERT_TRUE(normalize::Normalize(opened, initial, true));
        // Saving the opened document must give back the first saved region exactly.
        ASSERT_EQ(std::memcmp(opened.Data(), image.Data(), 0x7FE0), 0);
    }
}

TEST(Expand, DamagedDirectoriesStayInsideTheImage) {
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        cmcEeprom image;
        FreshImage(image);
        // Every byte from 0x0146 up to 0x7FE0 is random, while the bytes below keep the fresh
        // image's values.
        for (int32_t a = 0x0146; a < 0x7FE0; ++a) image.SetByte(a, static_cast<uint8_t>(random()));
        // Odd rounds also force the byte at 0x03F9 to 250.
        if (round % 2) image.SetByte(0x03F9, 250);
        memmap::Expand(image);
        // Whatever the damaged directory says, Expand must keep the list length at most 250 and
        // each list count within its table.
        EXPECT_LE(wa::ListLength(image), 250);
        // Every list count within its table: the sheets show that many rows.
        EXPECT_LE(wa::ListCount(image, wa::kListEncoders), wa::kEncoderCount);
        EXPECT_LE(wa::ListCount(image, wa::kListDecoders), wa::kDecoderCount);
        EXPECT_LE(wa::ListCount(image, wa::kListStations), wa::kStationCount);
        EXPECT_LE(wa::ListCount(image, wa::kListSeeds), wa::kSeedCount) << round;
    }
}

namespace {

// A document of n conventional channels and e, d and s encoder, decoder and station entries.
void LowRegionDocument(cmcEeprom& image, int n, int e, int d, int s) {
    FreshImage(image);
    for (int k = 0; k < n; ++k) wa::AddChannel(image, 2);
    AddEntries(image, e, d, s);
}

}  // namespace

// The station texts are the last items below 0x1FDE: the last one ending exactly there is
// written; two bytes further it is not, and pack reports overflow.
TEST(PackOverflow, LowRegionItemsEndAtOrBelow0x1FDE) {
    for (int32_t end : {0x1FDE, 0x1FE0}) {
        bool found = false;
        for (int n = 249; n >= 200 && !found; --n) {
            for (int e = 0; e <= 10 && !found; ++e) {
                for (int d = 0; d <= 10 && !found; ++d) {
                    for (int s = 1; s <= 10 && !found; ++s) {
                        // Items are laid out from 0x0424: 24 bytes per channel, 150 for entry 2,
                        // 200 for the seeds, then 34 per encoder, 58 per decoder and 10 per
                        // station text. For end 0x1FDE the first match is n 249, e 3, d 10, s 9:
                        // 1060 + 5976 + 350 + 102 + 580 + 90 = 8158.
                        if (0x0424 + 24 * n + 150 + 200 + 34 * e + 58 * d + 10 * s != end) continue;
                        found = true;
                        SCOPED_TRACE(testing::Message() << "end " << end << " n " << n << " e " << e
                                                        << " d " << d << " s " << s);
                        cmcEeprom image;
                        LowRegionDocument(image, n, e, d, s);
                        const bool fits = end <= 0x1FDE;
                        EXPECT_EQ(memmap::Pack(image), fits);
                        // When the last station text does not fit, Pack fails. The directory still
                        // counts the s - 1 stations that were written, and every decoder before
                        // them stays.
                        EXPECT_EQ(memmap::Directory(image, 7).count, fits ? s : s - 1);
                        EXPECT_EQ(memmap::Directory(image, 6).count, d);
                    }
                }
            }
        }
        EXPECT_TRUE(found) << end;
    }
}

// Filling the high region with talk groups: the closing text may end at 0x7FDE, not beyond.
TEST(PackOverflow, TheUsedMemoryEndsAtOrBelow0x7FDE) {
    // Eleven Passport channels; talk groups of 12 bytes and station texts of 10 bytes reach any
    // even end.
    auto build = [](cmcEeprom& image, int groups, int stations) {
        FreshImage(image);
        for (int k = 0; k < 11; ++k) {
            const int index = AddChannel(image, 0, "P", 460000000);
            // Each channel takes at most 250 talk groups, so the eleven channels hold up to 2750.
            AddTalkGroups(image, 0, index, std::min(groups, 250));
            groups -= std::min(groups, 250);
        }
        AddEntries(image, 0, 0, stations);
    };
    cmcEeprom image;
    build(image, 0, 0);
    ASSERT_TRUE(memmap::Pack(image));
    // With no talk groups or stations, base is where the used memory ends. Each talk group adds 12
    // bytes to it and each station 10.
    const int32_t base = UsedEnd(image);
    for (int32_t end : {0x7FDE, 0x7FE0}) {
        int groups = -1, stations = 0;
        // The smallest station count s that leaves a gap divisible by 12 fixes the number of talk
        // groups.
        for (int s = 0; s <= 10 && groups < 0; ++s) {
            if ((end - base - 10 * s) % 12 == 0) {
                groups = (end - base - 10 * s) / 12;
                stations = s;
            }
        }
        ASSERT_GE(groups, 0);
        SCOPED_TRACE(testing::Message() << "end " << end << " groups " << groups);
        build(image, groups, stations);
        const bool fits = end <= 0x7FDE;
        EXPECT_EQ(memmap::Pack(image), fits);
        if (fits) {
            // A pack that fits ends the used memory exactly at the target.
            EXPECT_EQ(UsedEnd(image), end);
            EXPECT_EQ(std::memcmp(image.Data() + end - 8, "VEXA Inc", 8), 0);
        } else {
            // The last companion item no longer fits (its start + 40 passes 0x7FDE); the
            // maker text still closes what was written.
            EXPECT_EQ(memmap::Directory(image, 9).count, 10);
            EXPECT_EQ(UsedEnd(image), end - 32);
        }
    }
}

namespace {

// Channels before the low limit: nc conventional, l LTR with r repeaters each, p Passport.
struct LowLayout {
    // An nc of -1 marks that FindLayout found no layout, and the tests assert nc is not negative
    // before using it.
    int nc = -1, l = 0, r = 0, p = 0;
};

// Where the seeds (entry 3) or the pointer table of entry 4 end for such a layout.
int32_t LowEnd(const LowLayout& x, int entry) {
    // Each LTR channel also adds 12 bytes, 10 per repeater and 2 more. For nc 0, l 1, r 0, p 0
    // this gives 0x0424 + 24 + 14 = 1098, then 1448 after entry 2 and the seeds, and 1484 for
    // entry 4.
    const int32_t afterEntry1 = 0x0424 + 24 * (x.nc + x.l + x.p) + x.l * (12 + 10 * x.r + 2);
    const int32_t afterSeeds = afterEntry1 + 150 + 200;
    // Each LTR or Passport channel adds 36 bytes up to the end of entry 4's table. The last 2
    // bytes per channel are the table itself.
    return entry == 3 ? afterSeeds : afterSeeds + 36 * (x.l + x.p);
}

LowLayout FindLayout(int32_t end, int entry) {
    // The first layout whose end matches is returned. Passport channels are tried only for entry
    // 4, and nc keeps the total within 249 channels.
    for (int l = 1; l < 40; ++l) {
        for (int r = 0; r <= 20; ++r) {
            for (int p = 0; p < (entry == 3 ? 1 : 60); ++p) {
                for (int nc = 0; nc + l + p <= 249; ++nc) {
                    const LowLayout x{nc, l, r, p};
                    if (LowEnd(x, entry) == end) return x;
                }
            }
        }
    }
    return {};
}

void BuildLow(cmcEeprom& image, const LowLayout& x) {
    FreshImage(image);
    // LTR channels are added first, each with r repeaters.
    for (int k = 0; k < x.l; ++k) AddRepeaters(image, 1, AddChannel(image, 1, "L", 0), x.r);
    for (int k = 0; k < x.p; ++k) AddChannel(image, 0, "P", 460000000);
    for (int k = 0; k < x.nc; ++k) wa::AddChannel(image, 2);
    // One nonzero seed gives the check below a value to find at the seeds' address.
    wa::Put32(image, wa::kSeeds, 451000000);
}

}  // namespace

// The seeds are written only when they end at or below 0x1FDE.
TEST(PackOverflow, SeedsEndAtOrBelow0x1FDE) {
    for (int32_t end : {0x1FDE, 0x1FE0}) {
        const LowLayout x = FindLayout(end, 3);
        ASSERT_GE(x.nc, 0) << end;
        cmcEeprom image;
        BuildLow(image, x);
        EXPECT_FALSE(memmap::Pack(image));  // the trunk items behind them cannot fit either way
        // The seeds' address is set even when they do not fit, and their 200 bytes end exactly at
        // the target.
        const int32_t seeds = Address(image, 3);
        EXPECT_EQ(seeds + 200, end);
        // The seed value is present only when the seeds end at or below 0x1FDE.
        EXPECT_EQ(wa::Get32(image, seeds) == 451000000u, end <= 0x1FDE) << end;
    }
}

// The pointer table of entry 4 must end below 0x1FDF.
TEST(PackOverflow, Entry4PointerTableEndsBelow0x1FDF) {
    for (int32_t end : {0x1FDE, 0x1FE0}) {
        const LowLayout x = FindLayout(end, 4);
        ASSERT_GE(x.nc, 0) << end;
        cmcEeprom image;
        BuildLow(image, x);
        EXPECT_EQ(memmap::Pack(image), end <= 0x1FDE) << end;
        // The directory counts every trunked channel even when the table overflows.
        EXPECT_EQ(memmap::Directory(image, 4).count, x.l + x.p);
        EXPECT_EQ(Address(image, 4) + 2 * (x.l + x.p), end);
    }
}
