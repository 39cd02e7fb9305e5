#include "tools/radiosim/SimImageFile.h"

#include <cstdio>
#include <fstream>

#include "platform/AtomicFile.h"

namespace radiosim {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseHex(const std::string& s, size_t at, size_t digits, uint32_t& value) {
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int v = hexValue(s[at + i]);
        if (v < 0) return false;
        value = value * 16 + uint32_t(v);
    }
    return true;
}

// One data line into memory; false with a reason when it is malformed.
bool dataLine(const std::string& line, Memory& memory, std::string& why) {
    uint32_t address = 0;
    uint32_t n = 0;
    if (line.size() < 8 || !parseHex(line, 0, 4, address) || !parseHex(line, 4, 2, n) || n == 0 ||
        line.size() != 6 + 2 * n) {
        why = "malformed data line";
        return false;
    }
    if (address + n > kMemorySize) {
        why = "data outside the radio's memory";
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t b = 0;
        if (!parseHex(line, 6 + 2 * i, 2, b)) {
            why = "malformed data line";
            return false;
        }
        memory[address + i] = uint8_t(b);
    }
    return true;
}

std::string commentOf(const Memory& memory) {
    auto text = [&](size_t at) {
        std::string s;
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t c = memory[at + i];
            s += (c >= 0x20 && c <= 0x7E) ? char(c) : ' ';
        }
        return s;
    };
    std::string first = text(0x01C0);
    while (!first.empty() && first.back() == ' ') first.pop_back();
    std::string all = first + text(0x01D0);
    while (!all.empty() && all.back() == ' ') all.pop_back();
    return all;
}

}  // namespace

bool SimImageFile::read(const std::string& path, Memory& memory, std::string* error) {
    auto fail = [&](const std::string& why, int lineNo) {
        if (error)
            *error = path + (lineNo > 0 ? ", line " + std::to_string(lineNo) : "") + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the file", 0);
    std::string line;
    if (!std::getline(in, line)) return fail("the file is empty", 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() != 8 || line.find_first_not_of("0123456789") != std::string::npos)
        return fail("the head line is not eight digits", 1);
    if (line.compare(0, 4, "2725") != 0) return fail("the file is for another model", 1);
    Memory scratch(kMemorySize, 0x00);
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        std::string why;
        if (!dataLine(line, scratch, why)) return fail(why, lineNo);
    }
    memory = std::move(scratch);
    return true;
}

bool SimImageFile::write(const std::string& path, const Memory& memory, uint16_t variant,
                         std::string* error) {
    std::string text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04X%04X\r\n", 0x2725u, unsigned(variant));
    text += buf;
    text += "#Comment=" + commentOf(memory) + "\r\n";
    text += "#MapRev=3\r\n";
    for (size_t a = 0; a < kMemorySize; a += 16) {
        std::snprintf(buf, sizeof buf, "%04X10", unsigned(a));
        text += buf;
        for (size_t i = 0; i < 16; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", memory[a + i]);
            text += buf;
        }
        text += "\r\n";
    }
    return platform::writeFileAtomically(path, text, error);
}

}  // namespace radiosim
