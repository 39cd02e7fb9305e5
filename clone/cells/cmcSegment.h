#pragma once
// The radio's segment display: how a name stored in the radio's character set looks, and the
// editing form in which the user types such a name.
//
// Character set: a byte with bit 7 set is the character of its low 7 bits with the display's
// dot lit (0x80 alone is a blank with the dot; "." is entered as 0xA0). Codes 32 to 127 are
// drawn from the program's segment font; codes 16 to 31 are user-defined characters whose two
// pattern bytes (first byte high) the memory image holds at offset 480 + 2 x (code - 16).
//
// A pattern has one bit per segment of a 14-segment character plus the dot:
//
//        ---A---
//       |\  |  /|        A  0   top           H  8   upper left diagonal
//       F H I J B        B  1   upper right   I  9   upper centre
//       |  \|/  |        C  2   lower right   J  10  upper right diagonal
//        -G1-+-G2-       D  3   bottom        K  11  lower right diagonal
//       |  /|\  |        E  4   lower left    L  12  lower centre
//       E M L K C        F  5   upper left    M  13  lower left diagonal
//       |/  |  \|        G1 6, G2 7 middle    DP 14  dot
//        ---D---  DP
//
// Editing form (at most 255 characters each way): a dotted byte is its character followed by
// "."; "%" is "%%"; user-defined codes, codes above 126 and a "." stored without the dot (which
// the entry "." would not give back) are "%" and two hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cmcSegment {

constexpr uint16_t kDot = 0x4000;
constexpr int kSegments = 15;
constexpr int kUserCharBase = 480;  // image offset of the sixteen user-defined patterns
constexpr size_t kMaxEditText = 255;

// The pattern of a stored byte. userPatterns holds the 32 bytes of the user-defined characters
// (nullptr: they show blank).
uint16_t Pattern(uint8_t byte, const uint8_t* userPatterns);
// The font's pattern of a code from 32 to 127 (0 otherwise).
uint16_t FontPattern(uint8_t code);

// Stored bytes to the editing form; a code below 16 ends the text.
std::string ToEditText(const uint8_t* bytes, size_t n);
// The editing form to stored bytes (at most 255).
std::vector<uint8_t> FromEditText(std::string_view text);

// Segment outlines, read from the overlay entry GI_PCG_Seg_Data: line 0 holds the character
// box "width height" in the outline's units, every further line "bit x,y x,y ..." one filled
// polygon of a segment, up to a line that begins with "#".
struct Point {
    float x = 0;
    float y = 0;
};
struct Geometry {
    float width = 0;
    float height = 0;
    std::vector<Point> polygons[kSegments];

    // Parses the entry's lines; false when the box is missing or empty.
    bool Parse(const std::vector<std::string>& lines);
};
// The outlines of the overlay, read once.
const Geometry& OverlayGeometry();

// Where the characters of a segment text go in a cell: n characters side by side, scaled to
// 0.8 of the smaller of the width and height scales, centred.
struct Layout {
    float scale = 0;
    float left = 0;
    float top = 0;
    float advance = 0;  // from one character to the next

    static Layout Fit(const Geometry& g, float cellWidth, float cellHeight, int chars);
    // The polygon of one segment of character index, in cell coordinates.
    std::vector<Point> Polygon(const Geometry& g, int index, int segment) const;
};

}  // namespace cmcSegment
