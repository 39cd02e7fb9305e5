/*
 * Turns stored name bytes into 14-segment patterns and converts them to and from the editing form.
 * It also lays out segment outlines in a cell. The font table is built at compile time from
 * MakeFont. Pattern adds the user-defined characters and the dot bit. Geometry comes from the
 * overlay once through OverlayGeometry, and Layout::Fit scales and centres it before Polygon
 * places each segment of each character.
 */
#include "clone/cells/cmcSegment.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "clone/text/cmcGTex.h"

namespace cmcSegment {
namespace {

// Bits 0 to 13 follow the segment order in the header's diagram; the dot shares kDot's bit 14.
enum : uint16_t {
    A = 1 << 0,
    B = 1 << 1,
    C = 1 << 2,
    D = 1 << 3,
    E = 1 << 4,
    F = 1 << 5,
    G1 = 1 << 6,
    G2 = 1 << 7,
    H = 1 << 8,
    I = 1 << 9,
    J = 1 << 10,
    K = 1 << 11,
    L = 1 << 12,
    M = 1 << 13,
    DP = kDot,
};

// Indexed by letter minus 'A'.
constexpr uint16_t kUpper[26] = {
    A | B | C | E | F | G1 | G2,  // A
    A | B | C | D | G2 | I | L,   // B
    A | D | E | F,                // C
    A | B | C | D | I | L,        // D
    A | D | E | F | G1,           // E
    A | E | F | G1,               // F
    A | C | D | E | F | G2,       // G
    B | C | E | F | G1 | G2,      // H
    A | D | I | L,                // I
    B | C | D | E,                // J
    E | F | G1 | J | K,           // K
    D | E | F,                    // L
    B | C | E | F | H | J,        // M
    B | C | E | F | H | K,        // N
    A | B | C | D | E | F,        // O
    A | B | E | F | G1 | G2,      // P
    A | B | C | D | E | F | K,    // Q
    A | B | E | F | G1 | G2 | K,  // R
    A | C | D | F | G1 | G2,      // S
    A | I | L,                    // T
    B | C | D | E | F,            // U
    E | F | J | M,                // V
    B | C | E | F | K | M,        // W
    H | J | K | M,                // X
    H | J | L,                    // Y
    A | D | J | M,                // Z
};

// Codes 32 to 127; small letters are drawn as capitals, as the radio does.
constexpr uint16_t MakeFont(int code) {
    if (code >= 'A' && code <= 'Z') return kUpper[code - 'A'];
    if (code >= 'a' && code <= 'z') return kUpper[code - 'a'];
    switch (code) {
        case '!':
            return B | C;
        case '"':
            return F | I;
        case '#':
            return B | C | D | G1 | G2 | I | L;
        case '$':
            return A | C | D | F | G1 | G2 | I | L;
        case '%':
            return C | F | G1 | G2 | J | M;
        case '&':
            return A | D | E | G1 | H | J | K;
        case '\'':
            return J;
        case '(':
            return J | K;
        case ')':
            return H | M;
        case '*':
            return G1 | G2 | H | I | J | K | L | M;
        case '+':
            return G1 | G2 | I | L;
        case ',':
            return M;
        case '-':
            return G1 | G2;
        case '.':
            return DP;
        case '/':
            return J | M;
        case '0':
            return A | B | C | D | E | F | J | M;
        case '1':
            return B | C | J;
        case '2':
            return A | B | D | E | G1 | G2;
        case '3':
            return A | B | C | D | G2;
        case '4':
            return B | C | F | G1 | G2;
        case '5':
            return A | C | D | F | G1 | G2;
        case '6':
            return A | C | D | E | F | G1 | G2;
        case '7':
            return A | B | C;
        case '8':
            return A | B | C | D | E | F | G1 | G2;
        case '9':
            return A | B | C | D | F | G1 | G2;
        case ':':
            return I | L;
        case ';':
            return I | M;
        case '<':
            return J | K;
        case '=':
            return D | G1 | G2;
        case '>':
            return H | M;
        case '?':
            return A | B | G2 | L;
        case '@':
            return A | B | D | E | F | G2 | I;
        case '[':
            return A | D | E | F;
        case '\\':
            return H | K;
        case ']':
            return A | B | C | D;
        case '^':
            return K | M;
        case '_':
            return D;
        case '`':
            return H;
        case '{':
            return A | D | G1 | J | M;
        case '|':
            return I | L;
        case '}':
            return A | D | G2 | H | K;
        case '~':
            return G1 | G2;
        case 127:
            return A | B | C | D | E | F | G1 | G2 | H | I | J | K | L | M;
        default:
            return 0;
    }
}

// Evaluated at compile time. A code with no case in MakeFont, such as the space, gets 0 and shows
// blank.
constexpr auto kFont = [] {
    std::array<uint16_t, 96> t{};
    for (int c = 32; c < 128; ++c) t[static_cast<size_t>(c - 32)] = MakeFont(c);
    return t;
}();

bool IsPrintable(uint8_t c) {
    return c >= 32 && c <= 126;
}
bool IsUserCode(uint8_t c) {
    return c >= 16 && c <= 31;
}

// "%" is doubled, and a "." stored without its dot is written as hex. Otherwise reading it back
// would attach a dot to the previous character.
void AppendChar(std::string& out, uint8_t c) {
    if (c == '%') {
        out += "%%";
    } else if (IsPrintable(c) && c != '.') {
        out += static_cast<char>(c);
    } else {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

uint16_t FontPattern(uint8_t code) {
    return code >= 32 && code < 128 ? kFont[code - 32] : 0;
}

// Only the low 7 bits choose the character. Codes below 16 stay blank. Byte 0x91, for example, is
// user code 17: its pattern comes from userPatterns[2] and [3], and the dot is lit.
uint16_t Pattern(uint8_t byte, const uint8_t* userPatterns) {
    const auto code = static_cast<uint8_t>(byte & 0x7F);
    uint16_t p = 0;
    if (code >= 32) {
        p = FontPattern(code);
    } else if (IsUserCode(code) && userPatterns) {
        const size_t i = 2u * (code - 16u);
        p = static_cast<uint16_t>(userPatterns[i] << 8 | userPatterns[i + 1]);
    }
    if (byte & 0x80) p |= kDot;
    return p;
}

std::string ToEditText(const uint8_t* bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        std::string piece;
        if (b & 0x80) {
            const auto low = static_cast<uint8_t>(b & 0x7F);
            // A dotted byte whose low code is below 16 shows as a blank, so 0x80 becomes " .".
            if (low < 16) {
                piece = " ";
            } else {
                AppendChar(piece, low);
            }
            piece += '.';
        } else if (b >= 16) {
            AppendChar(piece, b);
        } else {
            // An undotted code below 16 ends the text, and nothing after it is read.
            break;
        }
        // Each character goes in whole, together with its ".", or the text stops. A dot is never
        // split from its character by the 255 limit.
        if (out.size() + piece.size() > kMaxEditText) break;
        out += piece;
    }
    return out;
}

std::vector<uint8_t> FromEditText(std::string_view text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size() && out.size() < kMaxEditText;) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '.') {
            // A "." standing alone is a space with the dot (0x20 | 0x80).
            out.push_back(0xA0);
            ++i;
            continue;
        }
        uint8_t code = ' ';
        if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            code = '%';
            i += 2;
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            const auto v = static_cast<uint8_t>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            // Hex is accepted only for codes the form itself would write this way or prints
            // directly. For anything else, "%" is kept literally and the following characters are
            // read as text. "%05", for example, gives "%", "0" and "5".
            if (IsUserCode(v) || v > 126 || IsPrintable(v)) {
                code = v;
                i += 3;
            } else {
                code = '%';
                ++i;
            }
        } else {
            // Control characters become spaces; bytes above 126 are kept as they are.
            code = IsPrintable(c) || c > 126 ? c : ' ';
            ++i;
        }
        // A "." right after a character lights that character's dot instead of making a character
        // of its own.
        if (i < text.size() && text[i] == '.') {
            code |= 0x80;
            ++i;
        }
        out.push_back(code);
    }
    return out;
}

bool Geometry::Parse(const std::vector<std::string>& lines) {
    *this = Geometry();
    if (lines.empty()) return false;
    // The negated comparisons also reject NaN.
    if (std::sscanf(lines[0].c_str(), "%f %f", &width, &height) != 2 || !(width > 0) ||
        !(height > 0)) {
        width = height = 0;
        return false;
    }
    for (size_t l = 1; l < lines.size(); ++l) {
        const char* p = lines[l].c_str();
        int bit = -1;
        int used = 0;
        // Lines with no valid segment number are skipped. A segment listed twice keeps only its
        // last polygon.
        if (std::sscanf(p, "%d%n", &bit, &used) != 1 || bit < 0 || bit >= kSegments) continue;
        p += used;
        auto& poly = polygons[bit];
        poly.clear();
        Point pt;
        // "%n" gives how many characters each "x,y" pair consumed. Reading stops at the first text
        // that is not a pair.
        while (std::sscanf(p, " %f , %f%n", &pt.x, &pt.y, &used) == 2) {
            poly.push_back(pt);
            p += used;
        }
    }
    return true;
}

const Geometry& OverlayGeometry() {
    // Built on the first call. A failed Parse leaves a zero box, for which Fit returns an empty
    // layout.
    static const Geometry geometry = [] {
        std::vector<std::string> lines;
        for (int n = 0;; ++n) {
            std::string line = GTex().GetText("GI_PCG_Seg_Data", n);
            if (!line.empty() && line[0] == '#') break;
            lines.push_back(std::move(line));
        }
        Geometry g;
        g.Parse(lines);
        return g;
    }();
    return geometry;
}

Layout Layout::Fit(const Geometry& g, float cellWidth, float cellHeight, int chars) {
    Layout l;
    if (chars <= 0 || g.width <= 0 || g.height <= 0) return l;
    // sx is the scale at which chars boxes fill the width. With a 10 x 20 box, a 100 x 40 cell and
    // 4 characters, sx = 2.5 and sy = 2, so scale = 1.6 and advance = 16. That gives left = (100 -
    // 64) / 2 = 18 and top = (40 - 32) / 2 = 4.
    const float sx = cellWidth / (g.width * static_cast<float>(chars));
    const float sy = cellHeight / g.height;
    l.scale = 0.8f * std::min(sx, sy);
    l.advance = g.width * l.scale;
    l.left = (cellWidth - l.advance * static_cast<float>(chars)) / 2;
    l.top = (cellHeight - g.height * l.scale) / 2;
    return l;
}

std::vector<Point> Layout::Polygon(const Geometry& g, int index, int segment) const {
    std::vector<Point> out;
    if (segment < 0 || segment >= kSegments) return out;
    for (const Point& p : g.polygons[segment]) {
        // Each character is shifted right by one advance per index; outline units are multiplied
        // by scale.
        out.push_back(
            {left + advance * static_cast<float>(index) + p.x * scale, top + p.y * scale});
    }
    return out;
}

}  // namespace cmcSegment
