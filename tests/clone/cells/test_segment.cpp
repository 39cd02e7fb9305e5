/*
 * Tests the segment-display text helpers. ToEditText turns stored name bytes into an editable
 * string and FromEditText turns it back; Pattern and FontPattern give the lit segments for a byte;
 * Geometry and Layout scale segment outlines into a cell. In the editing form, bit 7 of a byte is
 * written as a "." after the character and a byte below 16 ends the text. A "%" becomes "%%", and
 * codes 16 to 31, 127 and a stored "." are written as "%" with two hex digits.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "CellsTestSupport.h"
#include "clone/cells/cmcSegment.h"

namespace seg = cmcSegment;

// A lone 0x80 is a blank carrying a dot, so it shows as a space and then a dot. A stored "." must
// be escaped, or reading it back would take it as the dot of the character before.
TEST(SegmentText, BytesToEditingForm) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{'A', 'B'}, "AB"},
        {{'A' | 0x80, ' '}, "A. "},
        {{0x80}, " ."},
        {{'%', 0x10, 0x1F, 0x7F}, "%%%10%1F%7F"},
        {{0x90}, "%10."},
        {{'%' | 0x80}, "%%."},
        {{'.', '.' | 0x80}, "%2E%2E."},  // a stored "." is no dot
        {{'X', 0x05, 'Y'}, "X"},         // a code below 16 ends the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seg::ToEditText(c.bytes.data(), c.bytes.size()), c.text) << c.text;
    }
}

// Reading back, a "." sets bit 7 of the character before it. At the start, or after another dot,
// it stands alone as the dotted blank 0xA0. A "%" escape is taken only with two hex digits, in
// either case, naming a code a name may hold; any other "%" and its digits stay as text. A tab
// becomes a blank, and bytes above 127 pass through unchanged.
TEST(SegmentText, EditingFormToBytes) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"AB", {'A', 'B'}},
        {"A.B", {'A' | 0x80, 'B'}},
        {".", {0xA0}},
        {"..", {0xA0, 0xA0}},
        {"%%", {'%'}},
        {"%%.", {'%' | 0x80}},
        {"%1A", {0x1A}},
        {"%1a.", {0x9A}},
        {"%05", {'%', '0', '5'}},  // not a code a name may hold: the "%" stays
        {"%7F", {0x7F}},
        {"%4", {'%', '4'}},
        {"a\tb", {'a', ' ', 'b'}},
        {"\xE9", {0xE9}},
    };
    for (const auto& c : cases) EXPECT_EQ(seg::FromEditText(c.text), c.bytes) << c.text;
    // A long text is cut to kMaxEditText bytes rather than rejected.
    EXPECT_EQ(seg::FromEditText(std::string(300, 'x')).size(), seg::kMaxEditText);
}

// Every byte from 16 up is tried on both sides of a "Z", so both a leading and a trailing position
// are covered. The one loss is a dotted byte whose low seven bits are below 16 (0x80 to 0x8F). It
// shows as a dotted blank, because such codes have no editing form, and comes back as 0xA0.
TEST(SegmentText, EveryStoredNameSurvivesTheEditingForm) {
    for (int b = 16; b < 256; ++b) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(b), 'Z', static_cast<uint8_t>(b)};
        const std::string text = seg::ToEditText(bytes, 3);
        const auto back = seg::FromEditText(text);
        ASSERT_EQ(back.size(), 3u) << b;
        // A dotted blank below 16 comes back as the dotted blank.
        const uint8_t expect = (b & 0x80) && (b & 0x7F) < 16 ? 0xA0 : static_cast<uint8_t>(b);
        EXPECT_EQ(back[0], expect) << b;
        EXPECT_EQ(back[2], expect) << b;
    }
}

// user is the user-defined character table. Code 16 takes its first two bytes and code 17 the next
// two, high byte first, so 0xAB, 0xCD gives 0xABCD. Bit 7 adds kDot to whatever the low seven bits
// light, and without a table user characters light nothing.
TEST(SegmentText, PatternsFromFontUserCharactersAndDot) {
    const uint8_t user[32] = {0xAB, 0xCD, 0x01, 0x02};
    EXPECT_EQ(seg::Pattern(' ', user), 0);
    EXPECT_EQ(seg::Pattern(0x80, user), seg::kDot);
    EXPECT_EQ(seg::Pattern(16, user), 0xABCD);
    EXPECT_EQ(seg::Pattern(17 | 0x80, user), 0x0102 | seg::kDot);
    EXPECT_EQ(seg::Pattern(16, nullptr), 0);
    EXPECT_EQ(seg::Pattern('8', user), seg::FontPattern('8'));
    EXPECT_EQ(seg::FontPattern('a'), seg::FontPattern('A'));
    // Every printable character but the blank lights something; digits and capitals differ.
    for (int c = 33; c < 128; ++c) EXPECT_NE(seg::FontPattern(static_cast<uint8_t>(c)), 0) << c;
    // Among digits and capitals, only 0 and O, and 5 and S, may share a pattern; every other pair
    // must look different on the display.
    for (int c = '0'; c <= 'Z'; ++c) {
        for (int d = c + 1; d <= 'Z'; ++d) {
            if (std::isalnum(c) && std::isalnum(d) && !(c == '0' && d == 'O') &&
                !(c == '5' && d == 'S')) {
                EXPECT_NE(seg::FontPattern(c), seg::FontPattern(d)) << char(c) << char(d);
            }
        }
    }
    // The dot is kept out of the font's glyphs, as this checks for "8"; Pattern adds it from bit
    // 7.
    EXPECT_EQ(seg::FontPattern('8') & seg::kDot, 0);
}

TEST(SegmentText, OverlayOutlinesAndLayout) {
    cellstest::Overlays overlays;
    const auto& g = seg::OverlayGeometry();
    EXPECT_EQ(g.width, 24);
    EXPECT_EQ(g.height, 36);
    for (int s = 0; s < seg::kSegments; ++s) EXPECT_GE(g.polygons[s].size(), 4u) << s;

    // Eight characters in a 400 x 40 cell: the height decides.
    const auto l = seg::Layout::Fit(g, 400, 40, 8);
    EXPECT_FLOAT_EQ(l.scale, 0.8f * 40 / 36);
    EXPECT_FLOAT_EQ(l.left, (400 - 8 * 24 * l.scale) / 2);
    EXPECT_FLOAT_EQ(l.top, (40 - 36 * l.scale) / 2);
    // Polygon(g, 1, 0) is segment 0 of the second character: each point is scaled and shifted one
    // advance right of left. An index outside the outlines, 15 here, gives an empty polygon.
    const auto p = l.Polygon(g, 1, 0);
    ASSERT_EQ(p.size(), g.polygons[0].size());
    EXPECT_FLOAT_EQ(p[0].x, l.left + l.advance + g.polygons[0][0].x * l.scale);
    EXPECT_TRUE(l.Polygon(g, 0, 15).empty());

    // Parse rejects a zero size on the first line but otherwise tolerates bad lines. An
    // out-of-range entry and a stray token do not make it fail, and polygon 1 still gets two
    // points.
    seg::Geometry bad;
    EXPECT_FALSE(bad.Parse({"0 0", "1 1,1 2,2"}));
    EXPECT_TRUE(bad.Parse({"10 20", "99 1,1", "1 1,1 2,2 x"}));
    EXPECT_EQ(bad.polygons[1].size(), 2u);
}
