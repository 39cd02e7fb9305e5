/*
 * Counts a serial port's output queue the way a real UART empties it. Each of configured,
 * accepted, purged and count first calls Drain, which takes away the bytes that the time since the
 * last call has sent at the current speed, and then applies its own change. count() leaves out the
 * bytes that sit in the FIFO. ScopedUartModel makes SerialDevice build one of these models for
 * each port opened while it lives.
 */
#include "UartModel.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

UartModel::UartModel(int fifo, bool stalled)
    : m_fifo(std::clamp(fifo, 0, 128)),
      m_stalled(stalled),
      m_last(std::chrono::steady_clock::now()) {}

void UartModel::Drain() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    if (m_stalled) return;
    // Ten bit times per byte: a start bit, eight data bits, a stop bit.
    m_pending = std::max(0.0, m_pending - seconds * m_baud / 10.0);
}

void UartModel::configured(int baud) {
    // Drain at the old speed first, so time that has passed is charged at the speed it ran at.
    Drain();
    m_baud = baud;
}

void UartModel::accepted(size_t bytes) {
    Drain();
    m_pending += static_cast<double>(bytes);
}

void UartModel::purged() {
    Drain();
    m_pending = 0;
}

int UartModel::count() {
    Drain();
    // For example, 300.2 bytes pending with a 128-byte FIFO rounds up to 301 and counts 173; 128
    // or fewer count 0.
    return std::max(0, static_cast<int>(std::ceil(m_pending)) - m_fifo);
}

ScopedUartModel::ScopedUartModel(int fifo, bool stalled) {
    platform::SerialDevice::setOutputQueueModel(
        [fifo, stalled] { return std::make_unique<UartModel>(fifo, stalled); });
}

ScopedUartModel::~ScopedUartModel() {
    platform::SerialDevice::setOutputQueueModel({});
}

}  // namespace testsupport
