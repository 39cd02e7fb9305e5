#pragma once
// The radio's main loop: carries bytes between the pseudo-terminal and the radio over the
// wire model, waiting in ppoll() until the computer writes or the next byte is due.
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "tools/radiosim/PtyPair.h"
#include "tools/radiosim/RadioCore.h"
#include "tools/radiosim/SimTrace.h"
#include "tools/radiosim/WireLine.h"

namespace radiosim {

class SimServer {
  public:
    SimServer(SimConfig config, Memory memory, bool wireTime);

    // Opens the pseudo-terminal and the trace (when a path is given).
    bool open(const std::string& tracePath, std::string* error);
    const std::string& devicePath() const { return m_pty.devicePath(); }
    // Serves until stop becomes non-zero (set from a signal handler). SIGTERM and SIGINT should
    // be blocked by the caller; they are let through only while waiting.
    bool serve(const volatile std::sig_atomic_t& stop, std::string* error);
    const Memory& memory() const { return m_radio.memory(); }

  private:
    bool pump(int64_t nowNs, std::string* error);
    int64_t nowNs() const;

    PtyPair m_pty;
    SimTrace m_trace;
    RadioCore m_radio;
    WireLine m_line;
    std::vector<uint8_t> m_toComputer;
    int64_t m_originNs = 0;
};

}  // namespace radiosim
