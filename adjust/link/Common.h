#pragma once
// Shared helpers of the adjust utility: its one message box, and the conversions between hex
// texts and byte strings that every frame template goes through.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Messages.h"

namespace Common {

using Bytes = std::vector<uint8_t>;

// The program title, used as window caption and as every message box's caption.
inline constexpr const char* kAppTitle = "PG-Q58LM ADJ Rev.1.0";

// Shows text (after ExpandNewlines) in a modal box with the critical-stop icon and the program
// title; returns the pressed button.
platform::MsgAnswer ShowAppMessage(const std::string& text);

// Every backslash followed by "n" becomes CR LF.
std::string ExpandNewlines(const std::string& text);

// One byte per character (its ANSI code).
Bytes TextToBytes(const std::string& text);

// ASCII hex digits read as one hexadecimal number ("1F" gives 31); empty when the bytes are not
// one to four hex digits.
std::optional<uint16_t> AsciiHexToInt(const Bytes& digits);

// Hex text to bytes, blanks skipped ("FEFE EE EF" gives FE FE EE EF). A character that is no
// hex digit counts as 0; a lone last digit is ignored.
Bytes HexTextToBytes(const std::string& hex);

// Two upper-case hex digits per byte, no separators.
std::string BytesToHexText(const Bytes& bytes);

// The byte's two hex digits taken as ASCII characters, written in hex (1Fh gives "3146").
std::string ByteToAsciiHexText(uint8_t value);

// The last two hex digits of a value, zero-padded.
std::string ByteToHex2(int32_t value);

}  // namespace Common
