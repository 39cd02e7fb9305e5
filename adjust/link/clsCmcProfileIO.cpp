/*
 * Converts values to and from their profile text and moves that text through platform::IniProfile,
 * which opens the file anew on every read and write. Parsing is strict: a number must use the
 * whole text and fit its type. Otherwise the load fails and the caller's value stays as it was.
 * readText trims what the file returns, so a blank value counts as nothing obtained.
 */
#include "adjust/link/clsCmcProfileIO.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/IniProfile.h"
#include "platform/Messages.h"

namespace {

std::string stripLeadingBlanks(const std::string& s) {
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
    return s.substr(b);
}

// A whole decimal integer, optionally signed, within [lo, hi].
bool parseInteger(const std::string& text, long lo, long hi, long& out) {
    std::string s = stripLeadingBlanks(text);
    // std::from_chars accepts a leading minus but no plus, so the plus is removed first. The whole
    // remaining text must then be consumed, so "12x" or an empty text is refused.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool parseReal(const std::string& text, double& out) {
    const std::string s = stripLeadingBlanks(text);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text such as "inf" or "nan" parses, but the finiteness check refuses it.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool twoDigits(const std::string& s, size_t at, int& out) {
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + 2, v);
    // The sign checks are needed because from_chars would take "-5" as a two-character number.
    if (ec != std::errc() || end != s.data() + at + 2 || s[at] == '-' || s[at] == '+') return false;
    out = static_cast<int>(v);
    return true;
}

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; the date parser checks the month range before it calls this.
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

void clsCmcProfileIO::setPath(const std::string& folder) {
    m_path = folder;
    // An empty folder becomes "/".
    if (m_path.empty() || m_path.back() != '/') m_path += '/';
}

void clsCmcProfileIO::SetCurrentPath(const std::string& programFolder) {
    const std::string folder = programFolder.empty() ? platform::executableFolder() : programFolder;
    setPath(platform::IniProfile::profileFolder(folder));
}

std::string clsCmcProfileIO::toText(float v) {
    return toText(static_cast<double>(v));
}

std::string clsCmcProfileIO::toText(double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // Gives the shortest text that reads back to the same value, so 0.1 becomes "0.1".
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string clsCmcProfileIO::toText(const ProfileDateTime& v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d.%02d.%02d-%02d:%02d:%02d", v.year, v.month, v.day, v.hour,
                  v.minute, v.second);
    return buf;
}

bool clsCmcProfileIO::fromText(const std::string& s, bool& v) {
    // This never fails: "1", "5" or "yes" all read as true.
    v = s != "0";
    return true;
}

bool clsCmcProfileIO::fromText(const std::string& s, uint8_t& v) {
    long n = 0;
    // The range is checked before the cast, so "256" or "-1" is refused instead of wrapping.
    if (!parseInteger(s, 0, 255, n)) return false;
    v = static_cast<uint8_t>(n);
    return true;
}

bool clsCmcProfileIO::fromText(const std::string& s, int16_t& v) {
    long n = 0;
    if (!parseInteger(s, INT16_MIN, INT16_MAX, n)) return false;
    v = static_cast<int16_t>(n);
    return true;
}

bool clsCmcProfileIO::fromText(const std::string& s, int32_t& v) {
    long n = 0;
    if (!parseInteger(s, INT32_MIN, INT32_MAX, n)) return false;
    v = static_cast<int32_t>(n);
    return true;
}

bool clsCmcProfileIO::fromText(const std::string& s, float& v) {
    double d = 0;
    // Values beyond the largest float are refused so the cast cannot overflow: "1e39" fails and
    // "1e38" is kept.
    if (!parseReal(s, d) || std::fabs(d) > 3.402823466e38) return false;
    v = static_cast<float>(d);
    return true;
}

bool clsCmcProfileIO::fromText(const std::string& s, double& v) {
    return parseReal(s, v);
}

bool clsCmcProfileIO::fromText(const std::string& s, std::string& v) {
    v = s;
    return true;
}

bool clsCmcProfileIO::fromText(const std::string& s, ProfileDateTime& v) {
    // yyyy.mm.dd-hh:mm:ss, exactly 19 characters; the separators are not examined.
    if (s.size() != 19) return false;
    int y1 = 0, y2 = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!twoDigits(s, 0, y1) || !twoDigits(s, 2, y2) || !twoDigits(s, 5, mo) ||
        !twoDigits(s, 8, d) || !twoDigits(s, 11, h) || !twoDigits(s, 14, mi) ||
        !twoDigits(s, 17, se)) {
        return false;
    }
    // The year is read as two two-digit halves, so "2024" gives 20 * 100 + 24.
    const int y = y1 * 100 + y2;
    // Years below 100 are refused, and the day is checked against its month: "2024.02.29" passes
    // and "2023.02.29" fails.
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 ||
        se > 59)
        return false;
    v = ProfileDateTime{static_cast<int16_t>(y),  static_cast<uint8_t>(mo),
                        static_cast<uint8_t>(d),  static_cast<uint8_t>(h),
                        static_cast<uint8_t>(mi), static_cast<uint8_t>(se)};
    return true;
}

bool clsCmcProfileIO::writeText(const std::string& key, const std::string& text) {
    platform::IniProfile ini(GetMyProfile());
    return ini.write(m_section, key, text);
}

std::optional<std::string> clsCmcProfileIO::readText(const std::string& key,
                                                     const std::string& def) const {
    const platform::IniProfile ini(GetMyProfile());
    // def is returned when the key is missing. A load whose current value is blank and whose key
    // is absent therefore yields nothing obtained.
    std::string text = ini.read(m_section, key, def);
    // The value ends at a NUL, and trailing blanks do not count.
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}
