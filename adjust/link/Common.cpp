/*
 * Implements the shared message box and the hex conversions. hexValue is the one digit decoder,
 * and its -1 for a non-hex character is handled differently by each caller: AsciiHexToInt rejects
 * the input, while HexTextToBytes takes the character as 0. ByteToAsciiHexText chains ByteToHex2,
 * TextToBytes and BytesToHexText.
 */
#include "adjust/link/Common.h"

namespace Common {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

platform::MsgAnswer ShowAppMessage(const std::string& text) {
    // The message service separates lines with a single line feed.
    std::string lines;
    // Backslash-n sequences are expanded first and every CR is then removed, so both "\n" and CR
    // LF end up as a single line feed.
    for (char c : ExpandNewlines(text)) {
        if (c != '\r') lines += c;
    }
    return platform::showMessage(kAppTitle, lines, platform::MsgIcon::Error,
                                 platform::MsgButtons::Ok);
}

std::string ExpandNewlines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

Bytes TextToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::optional<uint16_t> AsciiHexToInt(const Bytes& digits) {
    // At most four digits, so the value always fits 16 bits; "1F" gives 1 * 16 + 15 = 31.
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    uint16_t v = 0;
    for (uint8_t b : digits) {
        const int d = hexValue(static_cast<char>(b));
        if (d < 0) return std::nullopt;
        v = static_cast<uint16_t>(v * 16 + d);
    }
    return v;
}

Bytes HexTextToBytes(const std::string& hex) {
    Bytes out;
    // -1 means no high digit is waiting; "ABC" gives AB, and the lone C is dropped.
    int high = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        const int d = hexValue(c) < 0 ? 0 : hexValue(c);
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return out;
}

std::string BytesToHexText(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0x0F];
    }
    return out;
}

std::string ByteToAsciiHexText(uint8_t value) {
    // 0x1F gives "1F", whose characters are the bytes 31h and 46h, so the result is "3146".
    return BytesToHexText(TextToBytes(ByteToHex2(value)));
}

std::string ByteToHex2(int32_t value) {
    // Only the lowest byte counts: 0x1234 gives "34", and -1 gives "FF".
    const auto b = static_cast<uint8_t>(value & 0xFF);
    return std::string{kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

}  // namespace Common
