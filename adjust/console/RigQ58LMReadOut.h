#pragma once
// The RX-Q58LM's converter read-outs: which A/D or D/A channel each read-out line reads with
// adjust command 03h, how an answer is checked, and the line texts. A line reads
//   "128:80h:" + label + the value in its unit      (value in decimal, then in hex)
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RigQ58LMReadOut {

constexpr int kAdLines = 5;
constexpr int kDaLines = 9;
// Converter channel read for A/D lines 1-5 and D/A lines 1-9 (index 0 is line 1).
constexpr std::array<uint8_t, kAdLines> kAdChannel{0, 3, 5, 4, 0};
constexpr std::array<uint8_t, kDaLines> kDaChannel{16, 17, 18, 19, 12, 13, 14, 11, 15};
// A/D lines read by the procedures: the level voltage and the signal detector.
constexpr int kAdLineLvin = 3;
constexpr int kAdLineSd = 4;

// The value of a read-out answer (the adjust answer from the names on): exactly 7 bytes, the
// radio names first, then the command byte and two ASCII hex digits. Empty when it does not
// check out.
std::optional<uint8_t> AnswerValue(const std::vector<uint8_t>& answer,
                                   const std::vector<uint8_t>& names);

// Thermistor temperature in degrees C for reading v (1-254).
double Temperature(uint8_t v);

// Text of A/D line 1-5 (line 5 is always empty) and D/A line 1-9 for the reading v.
std::string AdLine(int line, uint8_t v);
std::string DaLine(int line, uint8_t v);

}  // namespace RigQ58LMReadOut
