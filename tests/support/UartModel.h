#pragma once
// A model of a real UART's output queue for link tests. A pseudo-terminal takes every byte at
// once and always reports an empty output queue; a real port sends ten bit times per byte at its
// line speed, and a USB adapter holds up to 128 of the bytes in its own FIFO, where the driver's
// count no longer sees them. With the model in place, code that waits on the output queue meets
// the waits a real port gives it.
//
//     ScopedUartModel uart(128);   // ports opened from now on drain at their line speed
//
// The bytes themselves still reach the far end at once; only the count is modelled.
#include <chrono>
#include <cstddef>

#include "platform/SerialDevice.h"

namespace testsupport {

class UartModel : public platform::OutputQueueModel {
  public:
    // fifo: bytes of the adapter's FIFO (0 to 128) that the count leaves out. A stalled line
    // never sends anything (a line held by flow control, a wedged adapter).
    explicit UartModel(int fifo, bool stalled = false);

    void configured(int baud) override;
    void accepted(size_t bytes) override;
    void purged() override;
    int count() override;

  private:
    void Drain();

    int m_fifo;
    bool m_stalled;
    int m_baud = 9600;
    double m_pending = 0;  // bytes accepted and not yet on the wire (the FIFO's included)
    std::chrono::steady_clock::time_point m_last;
};

// Installs the model for every port opened while it lives.
class ScopedUartModel {
  public:
    explicit ScopedUartModel(int fifo, bool stalled = false);
    ~ScopedUartModel();
    ScopedUartModel(const ScopedUartModel&) = delete;
    ScopedUartModel& operator=(const ScopedUartModel&) = delete;
};

}  // namespace testsupport
