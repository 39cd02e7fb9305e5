#pragma once
// Collects the bytes the radio hears into frames: every FE starts a new frame (so any number of
// preamble bytes works and a broken frame is dropped), FD completes it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace radiosim {

class FrameAssembler {
  public:
    static constexpr size_t kMaxFrame = 600;

    // Takes one byte; true when it completed a frame, which frame() then holds without its
    // FE and FD (destination, source, command, payload).
    bool feed(uint8_t byte);
    // Forgets a partial frame (after noise on the line).
    void reset();
    const std::vector<uint8_t>& frame() const { return m_frame; }

  private:
    std::vector<uint8_t> m_frame;
    bool m_inFrame = false;
};

}  // namespace radiosim
