#pragma once
// Number texts as the adjust utility shows them. A pattern is a digit picture followed by
// literal text: "#" an optional and "0" a required digit before the point; after the point the
// number of placeholders is the number of decimals, and "#" places at the end drop trailing
// zeros; a "%" right after the picture shows the value times 100 with the sign. Examples:
//   "##0.#0V" with 7.49   -> "7.49V"       "###.#0'C" with 0.5 -> ".50'C"
//   "0.00%"   with 0.502  -> "50.20%"      "####0"    with 768 -> "768"
#include <string>

namespace NumFormat {

// The value formatted with the pattern (halves rounded away from zero).
std::string Format(double value, const std::string& pattern);

// text with blanks in front up to width characters; a longer text stays whole.
std::string PadLeft(const std::string& text, size_t width);

// text with blanks in front up to width characters; of a longer text the last width characters.
std::string RightCut(const std::string& text, size_t width);

}  // namespace NumFormat
