/*
 * Turns the byte stream into frames between FE and FD. The buffer survives FD until the next FE,
 * so frame() stays valid while the frame is handled.
 */
#include "tools/radiosim/FrameAssembler.h"

namespace radiosim {

bool FrameAssembler::feed(uint8_t byte) {
    if (byte == 0xFE) {
        m_frame.clear();
        m_inFrame = true;
        return false;
    }
    if (!m_inFrame) return false;
    if (byte == 0xFD) {
        m_inFrame = false;
        return !m_frame.empty();
    }
    // An overlong frame is dropped, and later bytes are ignored until the next FE.
    if (m_frame.size() >= kMaxFrame) {
        reset();
        return false;
    }
    m_frame.push_back(byte);
    return false;
}

void FrameAssembler::reset() {
    m_frame.clear();
    m_inFrame = false;
}

}  // namespace radiosim
