/*
 * Converts between single-byte Windows-1252 text and UTF-8. Bytes 0x80 to 0x9F go through the
 * kHigh table, and every other byte stands for the code point with the same number. utf8ToAnsi
 * decodes each sequence and maps it back, using a reverse search of the same table.
 */
#include "platform/Charset.h"

namespace platform {

namespace {

// 0x80..0x9F of Windows-1252; 0xFFFD where the code page defines nothing.
constexpr char32_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Encodes up to three bytes, which covers every code point that ansiToUnicode returns.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char32_t ansiToUnicode(uint8_t b) {
    if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80];
    return b;
}

std::string ansiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) appendUtf8(out, ansiToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string utf8ToAnsi(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        char32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // A sequence cut off by the end of the input ends the conversion with a single '?'.
        if (i + len > s.size()) {
            out += '?';
            break;
        }
        bool good = true;
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) good = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // On a bad continuation byte only the lead byte is skipped, so the bytes after it are
        // decoded anew.
        i += good ? len : 1;
        if (!good) {
            out += '?';
            continue;
        }
        char mapped = '?';
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            mapped = static_cast<char>(cp);
        } else {
            for (int k = 0; k < 32; ++k) {
                // U+FFFD is excluded so that it becomes '?' instead of a byte the code page leaves
                // undefined; with several matches the last one wins.
                if (kHigh[k] == cp && cp != 0xFFFD) mapped = static_cast<char>(0x80 + k);
            }
        }
        out += mapped;
    }
    return out;
}

}  // namespace platform
