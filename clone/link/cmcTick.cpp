/*
 * Every cmcTick reads one shared, replaceable millisecond clock through Now, and computes its
 * remaining time from the unsigned difference between now and its start.
 */
#include "clone/link/cmcTick.h"

#include "platform/Clock.h"

namespace {

cmcTick::Clock g_clock = &platform::uptimeMs;

}  // namespace

void cmcTick::SetClock(Clock clock) {
    g_clock = clock ? clock : &platform::uptimeMs;
}

uint32_t cmcTick::Now() {
    return g_clock();
}

void cmcTick::Start(uint32_t duration) {
    m_duration = duration;
    m_start = Now();
    m_running = true;
}

uint32_t cmcTick::Remaining() {
    if (!m_running) return 0;
    const uint32_t elapsed = Now() - m_start;  // unsigned: modulo 2^32
    // For example, start 0xFFFFFFF0 and now 0x10 give an elapsed time of 0x20 across the wrap;
    // once time has run out, running is cleared.
    if (elapsed < m_duration) return m_duration - elapsed;
    m_running = false;
    return 0;
}
