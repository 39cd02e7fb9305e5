/*
 * Parses one overlay item (the text up to an unescaped '|') into a cmcCellObj. ParseItem copies
 * the parent cell's values through Reset, then separates brace markup from plain text. ApplyMarkup
 * handles the one-character flags and hands parenthesised groups to ApplyGroup. ApplyGroup can
 * pull in named cell models recursively and sets colour, font, identity, row variables and flags.
 * BuildDisplayText turns the plain part into the text shown. Row variables live in a caller-owned
 * array that is reachable only while ParseItem runs. Escapes and double-byte characters are kept
 * as pairs, so a delimiter inside them is never taken as one.
 */
#include "clone/cells/cmcCellObj.h"

#include <algorithm>
#include <charconv>

#include "clone/text/cmcGTex.h"
#include "platform/Charset.h"

namespace {

// A cap on nested $model groups. A model that refers back to itself is reported at the eighth
// level instead of recursing without end.
constexpr int kMaxModelDepth = 8;

bool IsLead(char c) {
    return platform::isLeadByte(static_cast<uint8_t>(c));
}

// Reads a decimal number after optional blanks and a sign; stops at the first other character.
// No digits give 0. The value is limited to 32 bits.
int32_t ReadInt(std::string_view s) {
    // Only spaces are skipped, not tabs. Digits saturate at 2^31 while reading, so "-2147483648"
    // gives INT32_MIN, "2147483648" clamps to INT32_MAX and "abc" gives 0.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t{1} << 31);
    }
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Index of the first occurrence of c that is neither escaped nor inside a double-byte
// character, from position from; npos when there is none.
size_t FindUnescaped(std::string_view s, char c, size_t from = 0) {
    for (size_t i = from; i < s.size();) {
        // A double-byte character and an escape both take two bytes, so the byte after them is
        // never tested. In "a\|b|c" the bar found is at index 4, not 2.
        if (IsLead(s[i]) || s[i] == '\\') {
            i += 2;
        } else if (s[i] == c) {
            return i;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// Model set text: CellModel_<name>, line 0. When an error handler is installed (a tool feeding
// arbitrary text) a missing entry is reported there instead of ending in the text table.
std::string ModelSetText(std::string_view name) {
    std::string key = "CellModel_";
    key.append(name);
    // Only with a handler installed is the key checked first; a missing model then gives an empty
    // set, which applies no markup.
    if (cmcCellErrors::HasHandler() && !GTex().HasKey(key)) {
        cmcCellErrors::Report("GTEX Error !\nThe index '" + key + "' was not found.");
        return {};
    }
    return GTex().GetText(key);
}

bool IsBlankOrControl(char c) {
    // The comparison is unsigned, so bytes from 0x80 up (lead bytes included) are not blank.
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

bool cmcCellObj::Flag(int n) const {
    if (n < 0 || n > 7) return false;
    // Flags 0 to 5 are bits 2 to 7 of state, and flags 6 and 7 are bits 0 and 1 of extra; for
    // example, Flag(6) reads bit 0 of extra. Other numbers read false and set nothing.
    return n < 6 ? (state >> (n + 2)) & 1 : (extra >> (n - 6)) & 1;
}

void cmcCellObj::SetFlag(int n, bool on) {
    if (n < 0 || n > 7) return;
    uint8_t& bits = n < 6 ? state : extra;
    const auto mask = static_cast<uint8_t>(1u << (n < 6 ? n + 2 : n - 6));
    bits = on ? (bits | mask) : (bits & ~mask);
}

const std::string& cmcCellObj::PopupMenuName() const {
    const cmcCellObj* c = this;
    // A chain of parents is short; the bound only guards against a cycle.
    for (int depth = 0; c && depth < 64; ++depth, c = c->parent) {
        // The nearest cell up the parent chain that names its own menu decides.
        if (!c->popupMenu.empty()) return c->popupMenu;
    }
    static const std::string kNone;
    return kNone;
}

void cmcCellObj::SplitItem(std::string_view text, std::string_view* item, std::string_view* rest) {
    const size_t bar = FindUnescaped(text, '|');
    // With no bar, the whole text is the item and rest is an empty view at its end, so a caller
    // looping on rest stops.
    if (bar == std::string_view::npos) {
        *item = text;
        *rest = text.substr(text.size());
    } else {
        *item = text.substr(0, bar);
        *rest = text.substr(bar + 1);
    }
}

std::string_view cmcCellObj::ParseItem(std::string_view text, int32_t* rowVars,
                                       cmcCellObj* parentCell, bool splitOnly) {
    std::string_view item, rest;
    SplitItem(text, &item, &rest);
    // splitOnly skips an item without touching this cell.
    if (splitOnly) return rest;

    parent = parentCell;
    // The parent is set first, so Reset copies from the new parent.
    Reset();
    // The pointer is held only for this parse and cleared before returning, so a later call never
    // reaches the caller's array.
    rowVariables = rowVars;

    // Markup inside braces, plain text outside; braces do not nest. Escaped characters and
    // double-byte characters stay with their part, escape included.
    std::string markup, plain;
    bool inMarkup = false;
    for (size_t i = 0; i < item.size();) {
        const char c = item[i];
        std::string& target = inMarkup ? markup : plain;
        // Escapes keep their backslash here; BuildDisplayText and the label parser resolve them
        // later.
        if (IsLead(c) || c == '\\') {
            target.append(item.substr(i, 2));
            i += 2;
            continue;
        }
        // Braces do not nest: a '{' inside markup is markup text, and a '}' outside it is plain
        // text. For example, "{<W}Name|next" gives markup "<W", plain "Name" and rest "next".
        if (!inMarkup && c == '{') {
            inMarkup = true;
        } else if (inMarkup && c == '}') {
            inMarkup = false;
        } else {
            target += c;
        }
        ++i;
    }
    // Markup runs first so that "@ch" groups update the row variables before the display text
    // reads them.
    ApplyMarkup(markup, 0);
    BuildDisplayText(plain);
    rowVariables = nullptr;
    return rest;
}

void cmcCellObj::Reset() {
    // A cell that is its own parent resets to defaults instead of copying itself.
    if (parent && parent != this) {
        const cmcCellObj& p = *parent;
        category = p.category;
        key = p.key;
        argument = p.argument;
        label = p.label;
        imageIndex = p.imageIndex;
        layout = p.layout;
        state = p.state;
        extra = p.extra;
        colour = p.colour;
        displayText = p.displayText;
    } else {
        key = CL_Count;
        imageIndex = -1;
        layout = state = extra = 0;
        colour = kDefaultColour;
        label.reset();
        displayText.clear();
    }
    // Neither is copied. The font is copied from the parent at the item's first Font= group, and
    // the popup menu is found by PopupMenuName walking the parents.
    font.reset();
    popupMenu.clear();
}

void cmcCellObj::ApplyMarkup(std::string_view m, int depth) {
    bool negate = false;
    // After '!' the bits are cleared instead of set.
    auto setBits = [&negate](uint8_t& bits, uint8_t mask) {
        bits = negate ? (bits & ~mask) : (bits | mask);
    };
    for (size_t i = 0; i < m.size();) {
        const char c = m[i];
        if (IsLead(c) || c == '\\') {
            // Escaped and double-byte pairs are skipped and cancel a pending '!'.
            i += 2;
            negate = false;
            continue;
        }
        // '!' applies to the next character only; any character clears it.
        if (c == '!') {
            negate = true;
            ++i;
            continue;
        }
        switch (c) {
            case '<':
                // Alignment characters replace their whole field and ignore '!'. For example,
                // "-<WH" sets vertical 4, horizontal 0, and both the widen and heighten bits.
                layout = (layout & ~kAlignHMask) | 0;
                break;
            case '^':
                layout = (layout & ~kAlignHMask) | 1;
                break;
            case '>':
                layout = (layout & ~kAlignHMask) | 2;
                break;
            case '~':
                layout = (layout & ~kAlignVMask) | 0;
                break;
            case '-':
                layout = (layout & ~kAlignVMask) | 4;
                break;
            case '_':
                layout = (layout & ~kAlignVMask) | 8;
                break;
            case 'W':
                setBits(layout, kWiden);
                break;
            case 'H':
                setBits(layout, kHeighten);
                break;
            case '+':
                setBits(layout, kContinuation);
                break;
            case 'B':
                setBits(layout, kFrame);
                break;
            case 'S':
                setBits(state, kSelectable);
                break;
            case 'T':
                setBits(state, kRowHighlight);
                break;
            case '(': {
                // A group runs to the next unescaped ')', or to the end of the markup when there
                // is none; groups do not nest.
                const size_t close = FindUnescaped(m, ')', i + 1);
                const size_t end = close == std::string_view::npos ? m.size() : close;
                ApplyGroup(m.substr(i + 1, end - i - 1), depth);
                i = close == std::string_view::npos ? m.size() : close + 1;
                negate = false;
                continue;
            }
            default:
                break;
        }
        negate = false;
        ++i;
    }
}

void cmcCellObj::ApplyGroup(std::string_view g, int depth) {
    const size_t eq = g.find('=');
    auto after = [&](size_t pos) {
        return pos == std::string_view::npos ? g.substr(g.size()) : g.substr(pos + 1);
    };
    if (g.starts_with('$')) {
        if (depth >= kMaxModelDepth) {
            cmcCellErrors::Report("Cannot use the specified cell model.\n'CellModel_" +
                                  std::string(g.substr(1)) + "'");
            return;
        }
        // The model's text is applied as markup one level deeper, so models can use other models.
        const std::string set = ModelSetText(g.substr(1));
        ApplyMarkup(set, depth + 1);
    } else if (g.starts_with("Color") && eq != std::string_view::npos) {
        // Surrounding spaces are dropped, and an unknown colour name keeps the current colour.
        std::string_view name = after(eq);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        cmcCellNames::Colour(name, &colour);
    } else if (g.starts_with("Font") && eq != std::string_view::npos) {
        // The first Font= group of an item starts from the parent's font or from the defaults;
        // later Font= groups in the same item refine it.
        if (!font) font = parent && parent != this && parent->font ? *parent->font : cmcCellFont();
        font->ApplyFields(after(eq));
    } else if (g.starts_with('%')) {
        ApplyIdentity(g.substr(1));
    } else if (g.starts_with("@ch")) {
        const std::string_view body = g.substr(3);
        // Every digit is counted, but RowVariable accepts exactly one, so "@ch12=3" is reported.
        size_t n = 0;
        while (n < body.size() && body[n] >= '0' && body[n] <= '9') ++n;
        const std::string_view op = body.substr(n);
        if (op == "++") {
            // The increment goes through unsigned arithmetic, so INT32_MAX wraps to INT32_MIN.
            if (int32_t* v = RowVariable(body.substr(0, n))) {
                *v = static_cast<int32_t>(static_cast<uint32_t>(*v) + 1u);
            }
        } else if (op.starts_with('=')) {
            if (int32_t* v = RowVariable(body.substr(0, n))) *v = ReadInt(op.substr(1));
        }
    } else if (g.starts_with("ImageIndex") && eq != std::string_view::npos) {
        imageIndex = ReadInt(after(eq));
    } else if (g.starts_with("PopupMenu") && eq != std::string_view::npos) {
        // The menu name is taken as written, spaces included.
        popupMenu.assign(after(eq));
    } else if (g.size() == 7 && g.starts_with("Flag") && g[4] >= '0' && g[4] <= '7' &&
               g[5] == '=' && (g[6] == '0' || g[6] == '1')) {
        // Only the exact seven-character form such as "Flag3=1" is accepted.
        SetFlag(g[4] - '0', g[6] == '1');
    }
}

void cmcCellObj::ApplyIdentity(std::string_view id) {
    // The category, if any, is the part before the first "." of the name part; a label may
    // hold dots of its own.
    const size_t nameEnd = std::min(id.find('['), id.find(':'));
    // With neither '[' nor ':' present, min gives npos and the whole text is the name part.
    const std::string_view names = id.substr(0, nameEnd);
    // For "A.B[5]:x.y" the category is A, the key B, the argument 5 and the label "x.y"; without a
    // dot the category keeps its reset value.
    if (const size_t dot = FindUnescaped(names, '.'); dot != std::string_view::npos) {
        category = cmcCellNames::CategoryNumber(names.substr(0, dot));
        id.remove_prefix(dot + 1);
    }
    const size_t keyEnd = std::min(id.find('['), id.find(':'));
    key = cmcCellNames::KeyNumber(id.substr(0, keyEnd));
    // With no argument or label, both keep the values from Reset.
    if (keyEnd == std::string_view::npos) return;
    id.remove_prefix(keyEnd);
    if (id.starts_with('[')) {
        const size_t close = id.find(']');
        const std::string_view value =
            id.substr(1, close == std::string_view::npos ? id.npos : close - 1);
        // "[@chN]" reads a row variable and gives 0 when it cannot be read.
        if (value.starts_with("@ch")) {
            const int32_t* v = RowVariable(value.substr(3));
            argument = v ? *v : 0;
        } else {
            argument = ReadInt(value);
        }
        // An unclosed bracket ends parsing, so no label is read.
        if (close == std::string_view::npos) return;
        id.remove_prefix(close + 1);
    }
    if (id.starts_with(':')) {
        std::string text;
        for (size_t i = 1; i < id.size(); ++i) {
            if (IsLead(id[i]) && i + 1 < id.size()) {
                text.append(id.substr(i, 2));
                ++i;
            } else if (id[i] == '\\') {
                // A backslash makes the next character literal and is dropped; a lone trailing
                // backslash is dropped too.
                if (i + 1 < id.size()) text += id[++i];
            } else {
                text += id[i];
            }
        }
        // A bare ':' sets an empty label rather than keeping the inherited one.
        label = std::move(text);
    }
}

int32_t* cmcCellObj::RowVariable(std::string_view digits) {
    // Works only during ParseItem and only with a single digit, so the caller's array must hold
    // ten entries.
    if (!rowVariables || digits.size() != 1 || digits[0] < '0' || digits[0] > '9') {
        cmcCellErrors::Report("Ch No. Error");
        return nullptr;
    }
    return &rowVariables[digits[0] - '0'];
}

// Bytes up to the space are trimmed at both ends. "\_" survives trimming because '_' is not blank,
// which is how a blank at either edge is kept.
void cmcCellObj::BuildDisplayText(std::string_view plain) {
    while (!plain.empty() && IsBlankOrControl(plain.front())) plain.remove_prefix(1);
    while (!plain.empty() && IsBlankOrControl(plain.back())) plain.remove_suffix(1);
    // No text of its own: the cell keeps what it has (its parent's text, or none).
    if (plain.empty()) return;
    displayText.clear();
    for (size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        if (IsLead(c) && i + 1 < plain.size()) {
            displayText.append(plain.substr(i, 2));
            ++i;
            continue;
        }
        if (c != '\\') {
            displayText += c;
            continue;
        }
        // A trailing lone backslash adds nothing.
        if (++i >= plain.size()) break;
        const char e = plain[i];
        if (e == 'N' || e == 'n') {
            displayText += '\n';
        } else if (e == '_') {
            displayText += ' ';
        } else if (e == '(') {
            // The expression runs to the next ')'. For example, "\(@ch2 + 1)" with variable 2 at 7
            // gives "8", because ReadInt skips the space after '+'.
            const size_t close = plain.find(')', i + 1);
            const std::string_view expr =
                plain.substr(i + 1, close == std::string_view::npos ? plain.npos : close - i - 1);
            i = close == std::string_view::npos ? plain.size() : close;
            // Anything but an "@ch" expression is reported and adds nothing.
            if (!expr.starts_with("@ch")) {
                cmcCellErrors::Report("Ch No. Error");
                continue;
            }
            size_t n = 3;
            while (n < expr.size() && expr[n] >= '0' && expr[n] <= '9') ++n;
            const int32_t* v = RowVariable(expr.substr(3, n - 3));
            if (!v) continue;
            // The sum is taken in 64 bits, so adding to a saturated 32-bit value cannot overflow.
            int64_t value = *v;
            std::string_view tail = expr.substr(n);
            while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
            if (tail.starts_with('+')) value += ReadInt(tail.substr(1));
            char digits[24];
            const auto r = std::to_chars(digits, digits + sizeof digits, value);
            // The digits written are cut to kMaxExpressionDigits characters.
            displayText.append(digits, std::min<size_t>(r.ptr - digits, kMaxExpressionDigits));
        } else {
            // Any other escaped character is shown literally; for example, "\{" shows a brace that
            // would otherwise open markup.
            displayText += e;
        }
    }
}
