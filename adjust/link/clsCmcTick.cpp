/*
 * Runs a count-down: setCounter records the start uptime and length, and counter subtracts the
 * time elapsed since then, stopping the count once it has run out.
 */
#include "adjust/link/clsCmcTick.h"

#include "platform/Clock.h"

void clsCmcTick::setCounter(uint32_t milliseconds) {
    m_start = platform::uptimeMs();
    m_duration = milliseconds;
    m_running = true;
}

uint32_t clsCmcTick::counter() {
    if (!m_running) return 0;
    const uint32_t now = platform::uptimeMs();
    const uint32_t elapsed = now - m_start;
    if (now < m_start || elapsed >= (uint32_t{1} << 30) || elapsed >= m_duration) {
        m_running = false;
        return 0;
    }
    return m_duration - elapsed;
}
