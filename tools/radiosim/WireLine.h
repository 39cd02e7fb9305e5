#pragma once
// The single-wire cable between the computer and the radio. Every byte the computer sends
// comes back to it as echo, in order, and is heard by the radio, which hears it as noise when
// it was sent at another speed than its own. The radio's emissions follow on the same wire.
//
// With wire time on, each byte occupies the wire for ten bit times at its speed, and the
// schedule is absolute (byte k of a burst ends k byte times after the burst became ready), so
// a transfer takes as long as on a real cable however late the caller comes round. With wire
// time off, bytes pass as soon as they are ready; emissions with a delay still wait for it.
// All times are nanoseconds on one monotonic clock.
#include <cstdint>
#include <deque>
#include <vector>

#include "tools/radiosim/RadioCore.h"
#include "tools/radiosim/SimTrace.h"

namespace radiosim {

class WireLine {
  public:
    WireLine(RadioCore& radio, bool wireTime, SimTrace* trace = nullptr);

    // Bytes the computer wrote, at its line speed, noticed at time now.
    void fromComputer(const uint8_t* data, size_t size, int computerBaud, int64_t nowNs);
    // Appends to out every byte that has reached the computer's end by time now.
    void run(int64_t nowNs, std::vector<uint8_t>& out);
    // When the next byte will have arrived, or -1 when nothing is on its way.
    int64_t nextEventNs() const;

    // Ten bit times at a speed, in nanoseconds.
    static int64_t byteTimeNs(int baud);

  private:
    struct Inbound {
        uint8_t byte;
        int baud;
        int64_t readyNs;
    };
    struct Outbound {
        Emission emission;
        size_t sent = 0;
        int64_t readyNs;
    };

    int64_t startOf(int64_t readyNs) const;
    int64_t slotTime(int baud) const { return m_wireTime ? byteTimeNs(baud) : 0; }
    void passInbound(int64_t endNs, std::vector<uint8_t>& out);
    void passOutbound(std::vector<uint8_t>& out);
    void traceInbound(uint8_t byte, int baud, bool heard, int64_t endNs);

    RadioCore& m_radio;
    bool m_wireTime;
    SimTrace* m_trace;
    std::deque<Inbound> m_in;
    std::deque<Outbound> m_out;
    int64_t m_lineFreeNs = 0;
    bool m_frameStarted = false;  // a computer frame is under way (its echo decided)
    bool m_echoFrame = true;
    std::vector<uint8_t> m_traceBytes;
    bool m_traceHeard = true;
};

}  // namespace radiosim
