// The clone frame codec apart from any port: received frames, data records, the end frame, the
// completeness check and the frames the computer builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "clone/link/cmcCloneDrv.h"

namespace {

// Every Rx image has this size, so a record at 0x7FF8 holding 16 bytes would end at 0x8008, past
// the image, and is refused with 9.
constexpr int32_t kImageSize = 0x8000;

// A frame from the radio as the driver parses it: FE EF EE, command, payload (no FD).
std::vector<uint8_t> FromRadio(uint8_t command, const std::string& payload) {
    // EF before EE is the radio-to-computer order. The "to the radio" case, which has EE before
    // EF, is refused with 6.
    std::vector<uint8_t> f = {0xFE, 0xEF, 0xEE, command};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// The ASCII record for n bytes of value v at address a, with its checksum (plus error).
std::string Record(int a, int n, int v, int checksumError = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X%02X", a, n);
    std::string s = text;
    // The checksum adds the address's high and low bytes, the count and each data byte, and the
    // check byte makes the total zero modulo 256. For example, 0x0005 with 3 bytes 12 00 00 sums
    // to 0x1A, so the check byte is 0x100 − 0x1A = 0xE6. checksumError shifts the check byte by
    // exactly that amount.
    int sum = (a & 0xFF) + (a >> 8) + n;
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%02X", v);
        s += text;
        sum += v;
    }
    // When the low byte of the sum is 0, 0x100 masks to 00.
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF) + checksumError) & 0xFF);
    return s + text;
}

// The receiver points at this struct's own image and map, so a copy of an Rx would still write
// into the original's.
struct Rx {
    cmcEeprom image;
    cmcBuff map;
    std::vector<cmcCldRange> ranges;
    cmcCloneDrv::Receiver rx;

    // {1, 0}, where first is greater than last, ends the range list. The default range covers 64
    // bytes, which is four 16-byte records.
    explicit Rx(std::vector<cmcCldRange> r = {{0x0000, 0x003F}, {1, 0}}) : ranges(std::move(r)) {
        image.SetSize(kImageSize);
        rx.image = &image;
        rx.imageSize = kImageSize;
        rx.receivedMap = &map;
        rx.ranges = ranges;
        rx.hasRanges = true;
    }
    int Parse(const std::vector<uint8_t>& f) {
        // The codes seen here are kFrameData for a stored record, 0 for an accepted end frame, 6
        // for a malformed frame, 7 for a wrong count, 8 for missing data and 9 for data outside
        // the image or the ranges.
        return cmcCloneDrv::ParseReceivedFrame(f.data(), static_cast<int32_t>(f.size()), rx);
    }
};

}  // namespace

TEST(Frames, ReceivedFramesAreCheckedAndStored) {
    std::string lower = Record(0x0010, 16, 0xAB);
    // Index 8 is the first digit of the second data byte, so only the letter's case differs and
    // the checksum still holds.
    lower[8] = 'a';
    std::string truncated = Record(0x0010, 16, 0x11);
    // Removing two characters drops one data byte and keeps the character count even. Only the
    // disagreement with the count is left to reject.
    truncated.erase(10, 2);  // one byte fewer than the count says
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        int result;
    };
    const Case cases[] = {
        {"16 bytes", FromRadio(0xE4, Record(0x0010, 16, 0x5A)), cmcCloneDrv::kFrameData},
        {"odd byte count", FromRadio(0xE4, Record(0x0020, 3, 0x01)), cmcCloneDrv::kFrameData},
        {"no data bytes", FromRadio(0xE4, Record(0x0020, 0, 0)), cmcCloneDrv::kFrameData},
        {"bad checksum", FromRadio(0xE4, Record(0x0010, 16, 0x5A, 1)), 6},
        {"lower-case digit", FromRadio(0xE4, lower), 6},
        {"odd character count", FromRadio(0xE4, Record(0x0010, 16, 0x5A) + "0"), 6},
        {"count disagrees", FromRadio(0xE4, truncated), 6},
        {"beyond the image", FromRadio(0xE4, Record(0x7FF8, 16, 0)), 9},
        {"too short", FromRadio(0xE4, "0000"), 6},
        {"too long", FromRadio(0xE4, std::string(519, '0')), 6},
        {"to the radio",
         {0xFE, 0xEE, 0xEF, 0xE4, '0', '0', '1', '0', '0', '1', '0', '0', 'E', 'F'},
         6},
        {"unknown command", FromRadio(0xE7, Record(0x0010, 16, 0)), 6},
    };
    for (const Case& c : cases) {
        // A fresh Rx for each case keeps records from earlier cases out of the map and the
        // counters.
        Rx rx;
        EXPECT_EQ(rx.Parse(c.frame), c.result) << c.what;
    }
}

TEST(Frames, DataRecordFillsImageMapAndCounters) {
    Rx rx;
    ASSERT_EQ(rx.Parse(FromRadio(0xE4, Record(0x0030, 16, 0xC3))), cmcCloneDrv::kFrameData);
    ASSERT_EQ(rx.Parse(FromRadio(0xE4, Record(0x0000, 4, 0x11))), cmcCloneDrv::kFrameData);
    EXPECT_EQ(rx.image.GetByte(0x0030), 0xC3);
    EXPECT_EQ(rx.image.GetByte(0x003F), 0xC3);
    EXPECT_EQ(rx.image.GetByte(0x0003), 0x11);
    // A 4-byte record at 0x0000 writes only 0x0000 to 0x0003.
    EXPECT_EQ(rx.image.GetByte(0x0004), 0x00);
    EXPECT_EQ(rx.rx.frames, 2);
    // frames counts the records and dataBytes counts their data bytes, 16 + 4 = 20.
    EXPECT_EQ(rx.rx.dataBytes, 20);
    // A lower address after a higher one keeps the bits of both.
    ASSERT_EQ(rx.map.Length(), 8);
    // Each address has bit a % 8 of map byte a / 8. Addresses 0 to 3 give byte 0 the value 0x0F,
    // and 0x30 to 0x3F fill bytes 6 and 7.
    EXPECT_EQ(rx.map.Element(0), 0x0F);
    EXPECT_EQ(rx.map.Element(6), 0xFF);
    EXPECT_EQ(rx.map.Element(7), 0xFF);
}

TEST(Frames, EndFrameChecksNameCountAndCompleteness) {
    struct Case {
        const char* what;
        int records;  // 16-byte records sent from 0x0000 before E5
        std::string end;
        bool countFlag;
        int result;
    };
    const Case cases[] = {
        {"complete", 4, "Vexa Inc.04", true, 0},
        {"count differs", 4, "Vexa Inc.05", true, 7},
        {"wrong name", 4, "Vexa inc.04", true, 6},
        {"count missing", 4, "Vexa Inc.", true, 6},
        {"without count flag", 4, "Vexa Inc.", false, 0},
        {"data missing", 3, "Vexa Inc.03", true, 8},
        {"data beyond the ranges", 5, "Vexa Inc.05", true, 9},
    };
    for (const Case& c : cases) {
        Rx rx;
        rx.rx.countFlag = c.countFlag;
        // Record i covers 16·i to 16·i + 15. A fifth record starts at 0x40, outside the default
        // range, and is still stored; the 9 comes only with the end frame.
        for (int i = 0; i < c.records; ++i)
            ASSERT_EQ(rx.Parse(FromRadio(0xE4, Record(16 * i, 16, i))), cmcCloneDrv::kFrameData);
        EXPECT_EQ(rx.Parse(FromRadio(0xE5, c.end)), c.result) << c.what;
    }
}

TEST(Frames, EndFrameCountIsModulo256) {
    Rx rx({{0x0000, 256 * 16 - 1}, {1, 0}});
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(rx.Parse(FromRadio(0xE4, Record(16 * i, 16, 0))), cmcCloneDrv::kFrameData);
    // 256 records are counted as 00, matching EndText's two hex digits of the low byte.
    EXPECT_EQ(rx.Parse(FromRadio(0xE5, "Vexa Inc.00")), 0);
}

TEST(Frames, EndFrameWithoutRangesIsMissingData) {
    Rx rx;
    rx.rx.hasRanges = false;
    // With no ranges the end frame reports missing data, even though nothing was expected.
    EXPECT_EQ(rx.Parse(FromRadio(0xE5, "Vexa Inc.00")), 8);
}

TEST(Frames, CompletenessOfTheReceivedMap) {
    auto map = [](std::initializer_list<std::pair<int, int>> spans, int32_t length) {
        cmcBuff m;
        m.Resize(length);
        for (int32_t i = 0; i < length; ++i) m.Element(i) = 0;
        for (const auto& [first, last] : spans)
            for (int a = first; a <= last; ++a)
                m.Element(a / 8) |= static_cast<uint8_t>(1 << (a % 8));
        return m;
    };
    const std::vector<cmcCldRange> two = {{0x0000, 0x000F}, {0x0020, 0x0024}, {1, 0}};
    struct Case {
        const char* what;
        cmcBuff received;
        int32_t imageSize;
        int result;
    };
    const Case cases[] = {
        {"exactly the ranges", map({{0x00, 0x0F}, {0x20, 0x24}}, 5), 0x100, 0},
        {"map shorter than the image", map({{0x00, 0x0F}, {0x20, 0x24}}, 5), 0x8000, 0},
        {"one byte missing", map({{0x00, 0x0F}, {0x20, 0x23}}, 5), 0x100, 8},
        {"nothing received", cmcBuff(), 0x100, 8},
        {"one byte too many", map({{0x00, 0x10}, {0x20, 0x24}}, 5), 0x100, 9},
        {"extra and missing", map({{0x00, 0x10}}, 5), 0x100, 9},
        {"map longer than the image", map({{0x00, 0x0F}, {0x20, 0x24}}, 40), 0x100, 9},
    };
    // Extra data outweighs missing data, giving 9 rather than 8. A 40-byte map covers 320
    // addresses, more than the 256 of a 0x100 image, and that alone gives 9 although its extra
    // bits are clear.
    for (const Case& c : cases)
        EXPECT_EQ(cmcCloneDrv::CheckComplete(c.received, c.imageSize, two), c.result) << c.what;
}

TEST(Frames, RangeListEndsAtTheMarkerOrOutsideTheImage) {
    const std::vector<cmcCldRange> list = {{0, 15}, {32, 47}, {1, 0}, {64, 79}};
    EXPECT_EQ(cmcCloneDrv::ListedRanges(list, 0x100).size(), 2u);
    const std::vector<cmcCldRange> outside = {{0, 15}, {0xF0, 0x100}, {64, 79}};
    // {0xF0, 0x100} ends at the image size and so lies outside it. The list stops there, and even
    // {64, 79} after it is not counted.
    EXPECT_EQ(cmcCloneDrv::ListedRanges(outside, 0x100).size(), 1u);
}

TEST(Frames, DataFramesTheComputerBuilds) {
    cmcEeprom image;
    image.SetSize(0x8000);
    for (int32_t a = 0x0100; a < 0x0110; ++a) image.SetByte(a, 0xFF);
    image.SetByte(0x0005, 0x12);
    struct Case {
        int32_t address;
        int32_t n;
        int preamble;
        std::string text;  // between the head FE FE EE EF E4 and FD
    };
    const Case cases[] = {
        {0x0100, 16, 0, "010010" + std::string(32, 'F') + "FF"},
        {0x0005, 3, 0, "000503120000E6"},
        {0x0005, 3, 2, "000503120000E6"},
    };
    for (const Case& c : cases) {
        cmcBuff out;
        cmcCloneDrv::BuildDataFrame(image, c.address, c.n, c.preamble, out);
        // A preamble of n puts n extra FE bytes ahead of the usual FE FE; the text itself is
        // unchanged.
        std::vector<uint8_t> expected(static_cast<size_t>(c.preamble), 0xFE);
        for (uint8_t b : {0xFE, 0xFE, 0xEE, 0xEF, 0xE4}) expected.push_back(b);
        expected.insert(expected.end(), c.text.begin(), c.text.end());
        expected.push_back(0xFD);
        EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Length()), expected) << c.text;
    }
    cmcBuff e0;
    // The model goes out high byte first as 27 25, followed by the variant as 00 00.
    cmcCloneDrv::BuildCommandFrame(0xE0, 0x2725, 0, e0);
    EXPECT_EQ(std::vector<uint8_t>(e0.Ptr(), e0.Ptr() + e0.Length()),
              std::vector<uint8_t>({0xFE, 0xFE, 0xEE, 0xEF, 0xE0, 0x27, 0x25, 0x00, 0x00, 0xFD}));
    // With the count flag the text is followed by the count's low byte in two upper-case hex
    // digits, so 0x1A3 gives A3. Without the flag the count is ignored.
    EXPECT_EQ(cmcCloneDrv::EndText(true, 0x1A3), "Vexa Inc.A3");
    EXPECT_EQ(cmcCloneDrv::EndText(false, 7), "Vexa Inc.");
}
