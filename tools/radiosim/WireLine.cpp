/*
 * Queues the computer's bytes in m_in and the radio's emissions in m_out, each with the time it
 * becomes ready. run moves them across the one wire in order of start time, with m_lineFreeNs
 * holding when the last byte left it. Passing a computer byte echoes it, hands it to the radio and
 * queues what the radio then emits.
 */
#include "tools/radiosim/WireLine.h"

#include <algorithm>

namespace radiosim {

WireLine::WireLine(RadioCore& radio, bool wireTime, SimTrace* trace)
    : m_radio(radio), m_wireTime(wireTime), m_trace(trace) {}

int64_t WireLine::byteTimeNs(int baud) {
    // At 9600 baud: 10 × 1,000,000,000 / 9600 = 1,041,666 ns. A speed of zero or less takes no
    // time.
    return baud > 0 ? int64_t(10) * 1000000000 / baud : 0;
}

void WireLine::fromComputer(const uint8_t* data, size_t size, int computerBaud, int64_t nowNs) {
    for (size_t i = 0; i < size; ++i) m_in.push_back(Inbound{data[i], computerBaud, nowNs});
}

int64_t WireLine::startOf(int64_t readyNs) const {
    return std::max(m_lineFreeNs, readyNs);
}

int64_t WireLine::nextEventNs() const {
    int64_t next = -1;
    if (!m_in.empty()) next = startOf(m_in.front().readyNs) + slotTime(m_in.front().baud);
    if (!m_out.empty()) {
        const Outbound& o = m_out.front();
        const int64_t t = startOf(o.readyNs) + slotTime(o.emission.baud);
        if (next < 0 || t < next) next = t;
    }
    return next;
}

void WireLine::run(int64_t nowNs, std::vector<uint8_t>& out) {
    for (;;) {
        const bool haveIn = !m_in.empty();
        const bool haveOut = !m_out.empty();
        if (!haveIn && !haveOut) return;
        const int64_t inStart = haveIn ? startOf(m_in.front().readyNs) : INT64_MAX;
        const int64_t outStart = haveOut ? startOf(m_out.front().readyNs) : INT64_MAX;
        // The computer's bytes come first when both are ready: the echo precedes the answer.
        const bool takeIn = haveIn && inStart <= outStart;
        const int baud = takeIn ? m_in.front().baud : m_out.front().emission.baud;
        const int64_t end = (takeIn ? inStart : outStart) + slotTime(baud);
        if (end > nowNs) return;
        // The wire is freed at the scheduled end, not at now. A late call therefore passes several
        // bytes back to back and the schedule stays absolute.
        m_lineFreeNs = end;
        if (takeIn)
            passInbound(end, out);
        else
            passOutbound(out);
    }
}

void WireLine::passInbound(int64_t endNs, std::vector<uint8_t>& out) {
    const Inbound in = m_in.front();
    m_in.pop_front();
    if (!m_frameStarted) {
        m_frameStarted = true;
        // The echo is decided once, on a frame's first byte, and holds until its 0xFD. GarbleEcho
        // is asked for each echoed byte and flips bit 0x10.
        m_echoFrame = !m_radio.faults().strikes(Fault::NoEcho);
    }
    if (m_echoFrame) {
        const bool garbled = m_radio.faults().strikes(Fault::GarbleEcho);
        out.push_back(garbled ? static_cast<uint8_t>(in.byte ^ 0x10) : in.byte);
    }
    const bool heard = in.baud == m_radio.baud();
    if (in.byte == 0xFD) m_frameStarted = false;
    traceInbound(in.byte, in.baud, heard, endNs);
    if (heard)
        m_radio.hear(in.byte);
    else
        m_radio.noise();
    for (Emission& e : m_radio.takeEmissions()) {
        if (m_trace)
            m_trace->line(endNs, "radio>pc", e.baud, e.bytes,
                          e.delayMs ? "after " + std::to_string(e.delayMs) + " ms" : "");
        // With a delayMs of 1500, readyNs lies 1,500,000,000 ns after the end of the byte that
        // prompted the emission.
        const int64_t ready = endNs + int64_t(e.delayMs) * 1000000;
        m_out.push_back(Outbound{std::move(e), 0, ready});
    }
}

void WireLine::passOutbound(std::vector<uint8_t>& out) {
    Outbound& o = m_out.front();
    out.push_back(o.emission.bytes[o.sent++]);
    if (o.sent == o.emission.bytes.size()) m_out.pop_front();
}

void WireLine::traceInbound(uint8_t byte, int baud, bool heard, int64_t endNs) {
    if (!m_trace) return;
    // A trace line is written at 0xFD or after 1024 bytes. It is marked not heard when any of its
    // bytes came at another speed.
    if (m_traceBytes.empty()) m_traceHeard = heard;
    m_traceHeard = m_traceHeard && heard;
    m_traceBytes.push_back(byte);
    if (byte != 0xFD && m_traceBytes.size() < 1024) return;
    std::string note;
    if (!m_traceHeard) note = "not heard: radio at " + std::to_string(m_radio.baud());
    if (!m_echoFrame) note += note.empty() ? "no echo" : ", no echo";
    m_trace->line(endNs, "pc>radio", baud, m_traceBytes, note);
    m_traceBytes.clear();
}

}  // namespace radiosim
