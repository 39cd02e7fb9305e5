#pragma once
// Texts inside the programs are single-byte Windows-1252 bytes, as the overlay files hold them.
// They are converted only where they meet the window system or a UTF-8 terminal.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Windows-1252 bytes to UTF-8. Bytes the code page leaves undefined map to U+FFFD.
std::string ansiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252 bytes; characters the code page lacks become '?'.
std::string utf8ToAnsi(std::string_view utf8);
// One Windows-1252 byte as a Unicode code point.
char32_t ansiToUnicode(uint8_t byte);
// Whether a byte leads a double-byte character in the code page: never, for a single-byte page.
inline bool isLeadByte(uint8_t) {
    return false;
}

}  // namespace platform
