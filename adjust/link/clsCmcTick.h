#pragma once
// A count-down on the millisecond uptime counter. Setting counter starts it; reading counter
// gives the milliseconds left, 0 once it has run out or was never started. A wrapped counter or
// a count-down older than 2^30 ms reads as run out.
#include <cstdint>

class clsCmcTick {
  public:
    void setCounter(uint32_t milliseconds);
    uint32_t counter();

  private:
    uint32_t m_start = 0;
    uint32_t m_duration = 0;
    bool m_running = false;
};
