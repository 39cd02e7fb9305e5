#include "adjust/console/NumFormat.h"

#include <cmath>
#include <cstdio>

namespace NumFormat {

namespace {

struct Picture {
    int requiredInt = 0;   // "0" places before the point
    int decimals = 0;      // places after the point
    int optionalTail = 0;  // trailing "#" places after the point
    bool percent = false;
    std::string literal;
};

Picture parse(const std::string& pattern) {
    Picture p;
    size_t i = 0;
    for (; i < pattern.size() && (pattern[i] == '#' || pattern[i] == '0'); ++i)
        if (pattern[i] == '0') ++p.requiredInt;
    if (i < pattern.size() && pattern[i] == '.') {
        for (++i; i < pattern.size() && (pattern[i] == '#' || pattern[i] == '0'); ++i) {
            ++p.decimals;
            p.optionalTail = pattern[i] == '#' ? p.optionalTail + 1 : 0;
        }
    }
    if (i < pattern.size() && pattern[i] == '%') {
        p.percent = true;
        ++i;
    }
    p.literal = pattern.substr(i);
    return p;
}

}  // namespace

std::string Format(double value, const std::string& pattern) {
    const Picture p = parse(pattern);
    if (p.percent) value *= 100.0;
    const double scale = std::pow(10.0, p.decimals);
    // Rounded on the decimal places, halves away from zero; a tiny allowance keeps results
    // such as 2.675 (held as 2.67499...) from falling below the half.
    double scaled = std::round(std::fabs(value) * scale * (1.0 + 1e-12));
    const bool negative = value < 0 && scaled > 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", p.decimals, scaled / scale);
    std::string digits = buf;
    std::string intPart = digits.substr(0, digits.find('.'));
    std::string fracPart =
        digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.') + 1);
    // Leading zeros only as far as the required places ask.
    while (intPart.size() > static_cast<size_t>(p.requiredInt) && intPart.front() == '0')
        intPart.erase(0, 1);
    if (intPart.size() < static_cast<size_t>(p.requiredInt))
        intPart = std::string(static_cast<size_t>(p.requiredInt) - intPart.size(), '0') + intPart;
    for (int k = 0; k < p.optionalTail && !fracPart.empty() && fracPart.back() == '0'; ++k)
        fracPart.pop_back();
    std::string out = (negative ? "-" : "") + intPart;
    if (p.decimals > 0) out += "." + fracPart;
    return out + (p.percent ? "%" : "") + p.literal;
}

std::string PadLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string RightCut(const std::string& text, size_t width) {
    const std::string padded = PadLeft(text, width);
    return padded.substr(padded.size() - width);
}

}  // namespace NumFormat
