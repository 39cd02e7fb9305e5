// The working record: every field has its own place, keeps the positions the radio fixes, and
// loads limited to its range.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "ModelFixtures.h"
#include "clone/model/indWorkArea.h"

using namespace modeltest;

namespace {

// Declared ahead because Footprint, which is defined first, calls it.
void AddChangedBits(const cmcEeprom& base, const cmcEeprom& changed,
                    std::set<std::pair<int32_t, int>>& bits);

// One record to probe: a label for traces, the record kind, the context passed to Load, and an
// index within that kind's range.
struct Entry {
    const char* what;
    int kind;
    indRecordContext context;
    int index;
};

// One entry per record kind. For channels the first two context values name the system, the same
// way the position test builds them.
const Entry kEntries[] = {
    {"Passport channel", kKindChannel1, {0, 0, 0}, 3},
    {"LTR channel", kKindChannel2, {1, 1, 0}, 3},
    {"conventional channel", kKindChannel15, {2, 2, 0}, 3},
    {"SmarTrunk channel", kKindChannel18, {3, 3, 0}, 3},
    {"repeater", kKindRepeater, {1, 1, 4}, 6},
    {"talk group", kKindTalkGroup, {0, 0, 4}, 17},
    {"encoder", kKindEncoder, {}, 2},
    {"decoder", kKindDecoder, {}, 9},
    {"station", kKindStation, {}, 4},
    {"seed", kKindSeed, {}, 19},
    {"user character", kKindUserChar, {}, 15},
    {"black-list bit", kKindBlackList, {0, 0, 4}, 77},
};

// The image bits a field owns: those that change when it is stored with every bit set, or
// with the value 1 or 0, over a record stored as loaded.
std::set<std::pair<int32_t, int>> Footprint(const Entry& e, indField f) {
    // The base is loaded and stored once, so any normalising that Store does is already in it and
    // only the field's own bits differ later.
    cmcEeprom base;
    FreshImage(base);
    indChRecord r;
    EXPECT_TRUE(r.Load(base, e.kind, e.index, e.context));
    r.Store(base);
    std::set<std::pair<int32_t, int>> bits;
    // The union over all ones, 1 and 0 catches bits that a single value would leave unchanged.
    for (uint32_t value : {0xFFFFFFFFu, 1u, 0u}) {
        cmcEeprom changed;
        changed.Assign(base);
        r.Load(changed, e.kind, e.index, e.context);
        const indFieldLayout& l = FieldLayout(f);
        // Text and CodeLen fields first get ten 0x7F characters. CodeLen fields then also take the
        // numeric value; Text fields do not.
        if (l.form == indFieldLayout::Text || l.form == indFieldLayout::CodeLen)
            r.SetText(f, std::string(10, '\x7F'));
        if (l.form != indFieldLayout::Text) r.Set(f, value);
        r.Store(changed);
        AddChangedBits(base, changed, bits);
    }
    return bits;
}

void AddChangedBits(const cmcEeprom& base, const cmcEeprom& changed,
                    std::set<std::pair<int32_t, int>>& bits) {
    // Equal 4096-byte chunks are skipped with one memcmp, and the last chunk is cut at Size.
    for (int32_t a = 0; a < base.Size(); a += 4096) {
        if (std::memcmp(base.Data() + a, changed.Data() + a,
                        std::min<int32_t>(4096, base.Size() - a)) == 0)
            continue;
        for (int32_t b = a; b < std::min<int32_t>(a + 4096, base.Size()); ++b) {
            // The XOR holds a 1 for each bit that differs, and each such bit is stored as an
            // address and bit pair.
            const uint8_t diff = base.GetByte(b) ^ changed.GetByte(b);
            for (int bit = 0; bit < 8; ++bit) {
                if (diff & (1 << bit)) bits.insert({b, bit});
            }
        }
    }
}

}  // namespace

TEST(WorkingRecord, EveryFieldRoundTripsInItsOwnPlace) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.what);
        cmcEeprom image;
        FreshImage(image);
        indChRecord r;
        ASSERT_TRUE(r.Load(image, e.kind, e.index, e.context));
        // Maps each image bit to the first field found owning it, so both fields can be named when
        // a second one claims the same bit.
        std::map<std::pair<int32_t, int>, const char*> owner;
        int fields = 0;
        for (int i = 0; i < kFieldCount; ++i) {
            const indField f = static_cast<indField>(i);
            // Fields the kind does not carry are skipped. fields counts the others, so a kind with
            // none fails.
            if (!r.Has(f)) continue;
            ++fields;
            const auto bits = Footprint(e, f);
            EXPECT_FALSE(bits.empty()) << FieldName(f) << " has no place";
            for (const auto& bit : bits) {
                const auto [it, fresh] = owner.emplace(bit, FieldName(f));
                EXPECT_TRUE(fresh) << FieldName(f) << " shares byte " << bit.first << " bit "
                                   << bit.second << " with " << it->second;
            }
            // Round trip of a value inside the range and of a text.
            const indFieldLayout& l = FieldLayout(f);
            cmcEeprom copy;
            copy.Assign(image);
            indChRecord w;
            w.Load(copy, e.kind, e.index, e.context);
            // This is a value a third of the way into the range; for min 0 and max 255 it is 85.
            const uint32_t v = l.min + (l.max - l.min) / 3;
            // Load limits RssiMin to at most RssiPfd, so RssiPfd is raised first to keep the test
            // value from being cut.
            if (f == indField::RssiMin) w.Set(indField::RssiPfd, 255);
            if (l.form == indFieldLayout::Text)
                w.SetText(f, "AB C");
            else if (l.form == indFieldLayout::CodeLen)
                w.SetText(f, "12*#");
            else
                w.Set(f, v);
            ASSERT_TRUE(w.Store(copy));
            indChRecord back;
            back.Load(copy, e.kind, e.index, e.context);
            // A text comes back padded with spaces to eight characters, while a CodeLen text comes
            // back as written.
            if (l.form == indFieldLayout::Text)
                EXPECT_EQ(back.Text(f), "AB C    ") << FieldName(f);
            else if (l.form == indFieldLayout::CodeLen)
                EXPECT_EQ(back.Text(f), "12*#") << FieldName(f);
            else
                EXPECT_EQ(back.Get(f), v) << FieldName(f);
        }
        EXPECT_GT(fields, 0);
    }
}

TEST(WorkingRecord, KeepsThePositionsTheRadioFixes) {
    struct Case {
        int system;
        indField field;
        int32_t offset;  // record offset of the field's first bit
        int bit;         // its lowest bit there
    };
    const Case cases[] = {
        {2, indField::Name, 16, 0},     {2, indField::FreqR, 31, 0},
        {2, indField::FreqT, 35, 0},    {2, indField::TxInh, 32, 7},
        {2, indField::Nar, 36, 2},      {3, indField::RfPo, 36, 4},
        {3, indField::ToneR, 39, 0},    {3, indField::ToneT, 41, 0},
        {0, indField::FreqR, 33, 0},    {0, indField::FreqT, 37, 0},
        {0, indField::Nar, 4, 3},       {0, indField::PartTG, 27, 0},
        {0, indField::ColCode, 28, 0},  {0, indField::HsidId, 39, 0},
        {0, indField::AsidId, 40, 0},   {0, indField::MinId, 43, 0},
        {0, indField::RssiPfd, 52, 0},  {0, indField::NearS, 53, 4},
        {0, indField::FarS, 53, 0},     {0, indField::RssiMin, 54, 0},
        {0, indField::RssiLoss, 55, 0}, {0, indField::LastS, 24, 0},
        {0, indField::RssiEna, 24, 2},  {0, indField::RoamInh, 25, 1},
        {0, indField::RssiArea, 25, 7}, {0, indField::PreemptRssi, 29, 0},
        {1, indField::AreaBit, 27, 0},  {1, indField::Rpt, 28, 0},
        {1, indField::RxMon, 4, 2},     {1, indField::PwrSave, 4, 7},
        {1, indField::AbcdT, 5, 3},     {1, indField::ScrmOn, 5, 0},
        {1, indField::BlkMd, 6, 0},     {1, indField::DeadB, 6, 5},
        {1, indField::AtbBk, 7, 0},     {1, indField::AutRst, 7, 3},
        {1, indField::UsrEdt, 8, 1},    {1, indField::EdtTg, 8, 3},
        {1, indField::GrpSel, 8, 4},    {1, indField::DecC, 13, 0},
        {1, indField::EncC, 15, 0},     {0, indField::TalkGroups, 268, 0},
    };
    // Each case loads channel 3 of the given system and checks that the field's footprint includes
    // the expected bit. Other bits of a wider field may also be in the footprint.
    for (const Case& c : cases) {
        const Entry e{"channel", kKindChannel1, {c.system, c.system, 0}, 3};
        const auto bits = Footprint(e, c.field);
        ASSERT_FALSE(bits.empty()) << FieldName(c.field);
        const int32_t record = wa::RecordAddress(c.system, 3);
        EXPECT_TRUE(bits.count({record + c.offset, c.bit}))
            << FieldName(c.field) << " of system " << c.system;
    }
    // Lockout: low bit in byte 4 bit 1, high bit in byte 6 bit 7.
    const Entry e{"channel", kKindChannel1, {2, 2, 0}, 0};
    // Lockout is split across two bytes, so its footprint must be exactly these two bits.
    const auto lockout = Footprint(e, indField::Lockout);
    const int32_t r = wa::RecordAddress(2, 0);
    EXPECT_EQ(lockout, (std::set<std::pair<int32_t, int>>{{r + 4, 1}, {r + 6, 7}}));
}

TEST(WorkingRecord, LoadLimitsValuesToTheirRanges) {
    cmcEeprom image;
    FreshImage(image);
    const int p = AddChannel(image, 0, "PASSPORT", 460000000);
    const int c = AddChannel(image, 2, "CONV", 450000000);
    const int l = AddChannel(image, 1, "LTR", 0);
    const int32_t rp = wa::RecordAddress(0, p), rc = wa::RecordAddress(2, c),
                  rl = wa::RecordAddress(1, l);
    // Each raw value below is out of range, and the expectations show where Load limits it.
    // 800000000 becomes 799999950, decoder 12 becomes 255, 0 becomes 1, 65535 becomes 65519, 200
    // becomes 127, 7 becomes 3, and 30 for the repeater becomes 255.
    wa::Put32(image, rc + 28, 800000000);
    wa::Put32(image, rc + 32, 0x80000000u | 900000000u);  // transmit inhibited
    image.SetByte(rc + 13, 12);                           // decoder 12 does not exist
    wa::Put16(image, rp + 26, 0);
    wa::Put16(image, rp + 42, 65535);
    image.SetByte(rp + 40, 200);
    image.SetByte(rp + 28, 7);
    image.SetByte(rp + 52, 50);
    // Both nibbles are limited: the high nibble 9 and the low nibble 15 each come back as 5.
    image.SetByte(rp + 53, 0x9F);
    // 90 is above the threshold of 50 written at offset 52, so RssiMin loads as 50.
    image.SetByte(rp + 54, 90);
    image.SetByte(rl + 28, 30);
    indChRecord r;
    ASSERT_TRUE(r.Load(image, kKindChannel1, c, {2, 2, 0}));
    EXPECT_EQ(r.Get(indField::FreqR), 799999950u);
    // The transmit frequency is limited to the same maximum, and its set top bit loads separately
    // as TxInh.
    EXPECT_EQ(r.Get(indField::FreqT), 799999950u);
    EXPECT_EQ(r.Get(indField::TxInh), 1u);
    EXPECT_EQ(r.Get(indField::DecC), 255u);
    ASSERT_TRUE(r.Load(image, kKindChannel1, p, {0, 0, 0}));
    EXPECT_EQ(r.Get(indField::PartTG), 1u);
    EXPECT_EQ(r.Get(indField::MinId), 65519u);
    EXPECT_EQ(r.Get(indField::AsidId), 127u);
    EXPECT_EQ(r.Get(indField::ColCode), 3u);
    EXPECT_EQ(r.Get(indField::NearS), 5u);
    EXPECT_EQ(r.Get(indField::FarS), 5u);
    EXPECT_EQ(r.Get(indField::RssiMin), 50u);  // at most the threshold
    ASSERT_TRUE(r.Load(image, kKindChannel1, l, {1, 1, 0}));
    EXPECT_EQ(r.Get(indField::Rpt), 255u);
}

TEST(WorkingRecord, IdentityAndValueFlags) {
    cmcEeprom image;
    FreshImage(image);
    // A named channel with frequency 0 has an identity but no value; a blank name with a frequency
    // is the reverse.
    const int named = AddChannel(image, 2, "A", 0);
    const int blank = AddChannel(image, 2, "        ", 451000000);
    indChRecord r;
    r.Load(image, kKindChannel1, named, {2, 2, 0});
    EXPECT_TRUE(r.Identity());
    EXPECT_FALSE(r.Value());
    r.Load(image, kKindChannel1, blank, {2, 2, 0});
    EXPECT_FALSE(r.Identity());
    EXPECT_TRUE(r.Value());
    // Clearing the frequency drops the value flag and marks the record as changed.
    r.Set(indField::FreqR, 0);
    EXPECT_FALSE(r.Value());
    EXPECT_TRUE(r.Changed());
}

TEST(WorkingRecord, IndexOutsideItsRangeLoadsNothing) {
    cmcEeprom image;
    FreshImage(image);
    AddChannel(image, 2, "ONE", 450000000);
    struct Case {
        int kind;
        int index;
    };
    // Each kind has its own range. List entry 1 fails because the image lists only one channel,
    // and kind 7 is not accepted.
    const Case cases[] = {{kKindChannel1, 250},  {kKindChannel1, -1},   {kKindUserChar, 16},
                          {kKindEncoder, 10},    {kKindRepeater, 20},   {kKindListEntry, 1},
                          {kKindListEntry, 250}, {kKindBlackList, 128}, {7, 0}};
    indChRecord r;
    for (const Case& c : cases) {
        EXPECT_FALSE(r.Load(image, c.kind, c.index, {2, 2, 0})) << c.kind << " " << c.index;
        // After a failed Load the record has no identity, and Store refuses to write.
        EXPECT_FALSE(r.Identity());
        EXPECT_FALSE(r.Store(image));
    }
    // The single listed channel loads, with its name padded to eight characters.
    EXPECT_TRUE(r.Load(image, kKindListEntry, 0, {}));
    EXPECT_EQ(r.Text(indField::Name), "ONE     ");
}

TEST(WorkingRecord, ListEntryCarriesTheSpecialPositions) {
    cmcEeprom image;
    FreshImage(image);
    AddChannel(image, 2, "A", 450000000);
    AddChannel(image, 0, "B", 460000000);
    // All five bytes start at 255; then 832, 911 and 328 are set to 1. The flags follow which of
    // the bytes hold 1.
    for (int32_t a : {832, 833, 910, 911, 328}) image.SetByte(a, 255);
    image.SetByte(832, 1);
    image.SetByte(911, 1);
    image.SetByte(328, 1);
    indChRecord r;
    ASSERT_TRUE(r.Load(image, kKindListEntry, 1, {}));
    // List entry 1 is the Passport channel, so its system is 0.
    EXPECT_EQ(r.System(), 0);
    EXPECT_TRUE(r.FirstSpecial());
    EXPECT_FALSE(r.SecondSpecial());
    EXPECT_FALSE(r.HeldIn910());
    EXPECT_TRUE(r.HeldIn911());
    EXPECT_FALSE(r.HeldIn328());  // 338 bit 5 is clear
    image.SetByte(338, 0x20);
    r.Load(image, kKindListEntry, 1, {});
    EXPECT_TRUE(r.HeldIn328());
}

TEST(WorkingRecord, StoreWritesBackUntouchedFieldsAsLoaded) {
    std::mt19937 random(7);
    cmcEeprom image;
    RandomDocument(image, random);
    cmcEeprom before;
    before.Assign(image);
    // Each listed entry is loaded and stored unchanged, after which the image must equal the copy
    // bit for bit.
    const int length = wa::ListLength(image);
    indChRecord r;
    for (int p = 0; p < length; ++p) {
        ASSERT_TRUE(r.Load(image, kKindListEntry, p, {}));
        r.Store(image);
    }
    EXPECT_TRUE(image.Equal(before));
}
