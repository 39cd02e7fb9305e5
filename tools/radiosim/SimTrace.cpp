/*
 * Writes the frame log through a stdio file. Until open succeeds, every call to line does nothing.
 */
#include "tools/radiosim/SimTrace.h"

namespace radiosim {

SimTrace::~SimTrace() {
    if (m_file) std::fclose(m_file);
}

bool SimTrace::open(const std::string& path) {
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void SimTrace::line(int64_t timeNs, const char* direction, int baud,
                    const std::vector<uint8_t>& bytes, const std::string& note) {
    if (!m_file) return;
    // Nanoseconds become whole milliseconds, right-aligned in nine columns.
    std::fprintf(m_file, "%9lld %s %d", static_cast<long long>(timeNs / 1000000), direction, baud);
    for (uint8_t b : bytes) std::fprintf(m_file, " %02X", b);
    if (!note.empty()) std::fprintf(m_file, " (%s)", note.c_str());
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

}  // namespace radiosim
