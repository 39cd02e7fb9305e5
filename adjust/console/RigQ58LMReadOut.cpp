/*
 * Turns converter readings into read-out texts. AnswerValue checks an answer and yields its byte.
 * AdLine or DaLine then builds the line from that byte: the decimal and hex head, a label, and the
 * byte scaled against a full-scale voltage or shown as a percentage through NumFormat.
 */
#include "adjust/console/RigQ58LMReadOut.h"

#include <cmath>

#include "adjust/console/NumFormat.h"
#include "adjust/link/Common.h"

namespace RigQ58LMReadOut {

namespace {

constexpr const char* kVolts = "##0.#0V";

std::string head(uint8_t v) {
    return NumFormat::PadLeft(std::to_string(v), 3) + ":" + Common::ByteToHex2(v) + "h:";
}

// The byte is taken as a share of full scale; with full 10 and v 192, 192 * 10 / 255 = 7.529...
// prints "7.53V".
std::string volts(double full, uint8_t v) {
    return NumFormat::Format(v * full / 255.0, kVolts);
}

}  // namespace

std::optional<uint8_t> AnswerValue(const std::vector<uint8_t>& answer,
                                   const std::vector<uint8_t>& names) {
    constexpr size_t kLength = 7;
    // Index 4 holds the command byte and 5-6 the hex digits; the command byte itself is never
    // compared.
    if (answer.size() != kLength || names.size() != 4) return std::nullopt;
    if (!std::equal(names.begin(), names.end(), answer.begin())) return std::nullopt;
    const auto v = Common::AsciiHexToInt({answer[5], answer[6]});
    if (!v) return std::nullopt;
    return static_cast<uint8_t>(*v);
}

double Temperature(uint8_t v) {
    const double u = v * 5.0 / 255.0;
    const double r = (500000.0 - 100000.0 * u) / u / 47000.0;
    return 1.0 / (std::log(r) / 4000.0 + 1.0 / 298.15) - 273.15;
}

std::string AdLine(int line, uint8_t v) {
    switch (line) {
        case 1:
            return head(v) + "VIN  :" + NumFormat::PadLeft(volts(10.0, v), 7);
        case 2:
            if (v == 0 || v == 255) return head(v) + "TEMPS:*Error";
            return head(v) +
                   "TEMPS:" + NumFormat::PadLeft(NumFormat::Format(Temperature(v), "###.#0'C"), 8);
        case 3:
            return head(v) + "LVIN :" + volts(5.0, v);
        case 4:
            return head(v) + "SD   :" + NumFormat::PadLeft(volts(5.0, v), 7);
        default:
            return {};
    }
}

std::string DaLine(int line, uint8_t v) {
    static const char* const kLabels[kDaLines] = {
        "BPF T1 :", "T2/POW :", "TX LVA :", "RX LVA :", "REF    :",
        "MOD BAL:", "Dev    :", "CTCSS  :", "SQL Lev:"};
    if (line < 1 || line > kDaLines) return {};
    // The D/A share of 255 as a percentage; 128 gives 0.50196 and prints "50.20%".
    if (line == 6) return head(v) + kLabels[5] + NumFormat::Format(v / 255.0, "0.00%");
    return head(v) + kLabels[line - 1] + volts(5.0, v);
}

}  // namespace RigQ58LMReadOut
