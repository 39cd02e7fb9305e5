#pragma once
// The frame log: one line per frame in either direction,
//   <milliseconds since start> <direction> <baud> <bytes in hexadecimal> [note]
// with direction "pc>radio" or "radio>pc". Lines are flushed as they are written.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace radiosim {

class SimTrace {
  public:
    SimTrace() = default;
    ~SimTrace();
    SimTrace(const SimTrace&) = delete;
    SimTrace& operator=(const SimTrace&) = delete;

    bool open(const std::string& path);
    bool isOpen() const { return m_file != nullptr; }
    void line(int64_t timeNs, const char* direction, int baud, const std::vector<uint8_t>& bytes,
              const std::string& note = {});

  private:
    std::FILE* m_file = nullptr;
};

}  // namespace radiosim
