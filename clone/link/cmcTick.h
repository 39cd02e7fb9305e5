#pragma once
// A millisecond count-down on the 32-bit uptime counter. Elapsed time is taken modulo 2^32, so
// a wrap of the counter does no harm. A tick stops by itself when it is read after expiry.
#include <cstdint>

class cmcTick {
  public:
    // The millisecond counter the ticks read.
    using Clock = uint32_t (*)();

    cmcTick() = default;

    void Start(uint32_t duration);
    // Milliseconds left; 0 when not running or expired (a caller treats 0 as expiry).
    uint32_t Remaining();
    bool Running() const { return m_running; }
    uint32_t Duration() const { return m_duration; }

    // The counter ticks read: the platform uptime unless another clock is set (nullptr restores
    // the uptime). Tests set a clock they drive by hand.
    static void SetClock(Clock clock);
    static uint32_t Now();

  private:
    uint32_t m_duration = 0;
    uint32_t m_start = 0;
    bool m_running = false;
};
