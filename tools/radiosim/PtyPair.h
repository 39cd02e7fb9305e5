#pragma once
// The pseudo-terminal pair the virtual radio serves on. The computer's programs open the
// device (slave) side like a serial port; the radio keeps the controlling (master) side, and
// also holds the device side open itself, so a program closing and reopening the port does
// not hang the pair up. On Linux both sides share the line settings, so the radio learns the
// computer's baud rate from them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace radiosim {

class PtyPair {
  public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Opens the pair, non-blocking, with the device side raw at 9600 baud.
    bool open(std::string* error);
    void close();
    const std::string& devicePath() const { return m_path; }
    int fd() const { return m_master; }
    // The computer's current baud rate (0 when it is not one the radio knows).
    int computerBaud() const;
    // Reads what the computer sent; 0 when nothing waits, -1 on failure.
    long read(uint8_t* buffer, size_t max);
    // Writes towards the computer; returns the bytes taken (0 when the queue is full).
    long write(const uint8_t* data, size_t size);

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

}  // namespace radiosim
