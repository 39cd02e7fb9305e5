/*
 * Parses the comma-separated fields of an overlay "Font=" group into a cmcCellFont and picks the
 * installed face that draws it. ApplyFields splits the text at commas and looks names up in the
 * tables below by exact, case-sensitive match. It reads heights and sizes through ReadMeasure,
 * which also takes a percentage of the current value. SetHeight and SetSize keep the pixel height
 * and the point size in step at kScreenDpi. FontFace maps the finished font onto one of three
 * DejaVu faces.
 */
#include "clone/cells/cmcCellFont.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "clone/cells/cmcCellNames.h"

namespace {

struct NamedValue {
    std::string_view name;
    uint8_t value;
};

// Character-set names of field 0 and the value each stores in charset; a name not listed leaves
// charset as it is.
constexpr NamedValue kCharsets[] = {
    {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};
// Style names of field 5, joined with '+'; each value is one cmcCellFont::Style bit.
constexpr NamedValue kStyles[] = {{"fsBold", cmcCellFont::kBold},
                                  {"fsItalic", cmcCellFont::kItalic},
                                  {"fsUnderline", cmcCellFont::kUnderline},
                                  {"fsStrikeOut", cmcCellFont::kStrikeOut}};
constexpr NamedValue kPitches[] = {{"fpDefault", cmcCellFont::kPitchDefault},
                                   {"fpFixed", cmcCellFont::kPitchFixed},
                                   {"fpVariable", cmcCellFont::kPitchVariable}};

// Heights and sizes stay within what a window can draw.
constexpr int32_t kLimit = 4096;

std::string_view SkipLeadingBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Comparison is exact and case-sensitive after trailing blanks are dropped; callers drop leading
// blanks first, so " fsBold " still matches.
template <size_t N>
const NamedValue* Lookup(const NamedValue (&table)[N], std::string_view name) {
    name = TrimTrailingBlanks(name);
    for (const auto& e : table) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

// Reads a leading decimal number (with an optional sign); false when there is none.
bool ReadNumber(std::string_view s, int64_t* out) {
    size_t i = 0;
    bool negative = false;
    // A sign alone, or a sign followed by anything but a digit, gives false.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // The value saturates at 1e9, so a long run of digits cannot overflow. Reading stops at
        // the first non-digit, so "12px" reads 12.
        v = std::min<int64_t>(v * 10 + (s[i] - '0'), 1'000'000'000);
    }
    *out = negative ? -v : v;
    return true;
}

// A height or size field: a number, or "%" and a percentage of the current value, which
// never comes out as 0.
bool ReadMeasure(std::string_view field, int32_t current, int32_t* out) {
    int64_t v = 0;
    // A percentage is taken of the current value with truncation toward zero: "%50" of a height of
    // -11 is -550/100 = -5.
    if (!field.empty() && field.front() == '%') {
        if (!ReadNumber(field.substr(1), &v)) return false;
        v = static_cast<int64_t>(current) * v / 100;
        // "%5" of -11 is -55/100, which truncates to 0 and becomes -1. A current value of 0 always
        // gives 1.
        if (v == 0) v = current < 0 ? -1 : 1;
    } else if (!ReadNumber(field, &v)) {
        return false;
    }
    *out = static_cast<int32_t>(std::clamp<int64_t>(v, -kLimit, kLimit));
    return true;
}

// Rounds half away from zero and assumes a positive div. For example, -11*72 = -792 gives
// -((792+48)/96) = -8.
int32_t MulDivRound(int32_t v, int32_t mul, int32_t div) {
    const int64_t p = static_cast<int64_t>(v) * mul;
    return static_cast<int32_t>(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}

}  // namespace

void cmcCellFont::SetSize(int32_t points) {
    size = points;
    // SetSize(8): 8*96 = 768, (768+36)/72 = 11, so height is -11, which is the default pair.
    height = -MulDivRound(points, kScreenDpi, 72);
}

void cmcCellFont::SetHeight(int32_t pixels) {
    height = pixels;
    // SetHeight(-11) gives size 8. A positive height gives a negative size: 16*72 = 1152,
    // (1152+48)/96 = 12, so size is -12.
    size = -MulDivRound(pixels, 72, kScreenDpi);
}

void cmcCellFont::ApplyFields(std::string_view fields) {
    // Seven fields at most are read; anything after a seventh comma is ignored.
    for (int index = 0; index < 7; ++index) {
        const size_t comma = fields.find(',');
        const std::string_view raw = fields.substr(0, comma);
        fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
        const std::string_view field = SkipLeadingBlanks(raw);
        if (!field.empty()) {
            switch (index) {
                case 0:
                    // A blank field was skipped above, so only a non-empty, unknown name reaches a
                    // failed lookup, and that also leaves the value unchanged.
                    if (const auto* e = Lookup(kCharsets, field)) charset = e->value;
                    break;
                case 1:
                    face.assign(TrimTrailingBlanks(field));
                    break;
                case 2:
                    // Colour writes only when the name is known, so an unknown colour name keeps
                    // the old colour.
                    cmcCellNames::Colour(TrimTrailingBlanks(field), &colour);
                    break;
                case 3:
                    // The height field is measured against the current height, and SetHeight also
                    // rewrites size. The size field is read afterwards, so when both are given the
                    // size wins.
                    if (int32_t v; ReadMeasure(field, height, &v)) SetHeight(v);
                    break;
                case 4:
                    if (int32_t v; ReadMeasure(field, size, &v)) SetSize(v);
                    break;
                case 5: {
                    bool first = true;
                    std::string_view rest = field;
                    while (true) {
                        const size_t plus = rest.find('+');
                        if (const auto* e =
                                Lookup(kStyles, SkipLeadingBlanks(rest.substr(0, plus)))) {
                            // The first recognised style replaces the old set and later ones add
                            // to it, so "fsBold+fsItalic" gives 3. A field with no known style
                            // name leaves styles untouched.
                            if (first) styles = 0;
                            first = false;
                            styles |= e->value;
                        }
                        if (plus == std::string_view::npos) break;
                        rest = rest.substr(plus + 1);
                    }
                    break;
                }
                case 6:
                    if (const auto* e = Lookup(kPitches, field)) pitch = e->value;
                    break;
            }
        }
        if (comma == std::string_view::npos) break;
    }
}

std::string FontFace(const cmcCellFont& font) {
    static constexpr std::string_view kMono = "DejaVu Sans Mono";
    static constexpr std::string_view kSerif = "DejaVu Serif";
    static constexpr std::string_view kSans = "DejaVu Sans";
    static constexpr std::array<std::string_view, 8> kFixedFaces = {
        "Courier",        "Courier New", "Fixedsys",  "Terminal",
        "Lucida Console", "Consolas",    "MS Gothic", "Monospace"};
    static constexpr std::array<std::string_view, 5> kSerifFaces = {"Times New Roman", "Times",
                                                                    "MS Serif", "Georgia", "Serif"};
    // Fixed pitch decides before the face name does.
    if (font.pitch == cmcCellFont::kPitchFixed) return std::string(kMono);
    // Face names must match exactly, case included; the default "MS Sans Serif" falls through to
    // the sans-serif face.
    for (auto f : kFixedFaces) {
        if (font.face == f) return std::string(kMono);
    }
    for (auto f : kSerifFaces) {
        if (font.face == f) return std::string(kSerif);
    }
    return std::string(kSans);
}
