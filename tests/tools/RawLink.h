#pragma once
// The computer's end of the cloning cable for tests: a real serial device (the simulator's
// pseudo-terminal) driven with raw frames, and the received bytes split into echo and frames.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SerialDevice.h"

namespace rawlink {

using Bytes = std::vector<uint8_t>;

// Hexadecimal text (blanks ignored) as bytes.
Bytes hex(const std::string& text);
// A frame to the radio: FE FE EE EF, command, payload, FD.
Bytes toRadio(uint8_t command, const Bytes& payload = {});
// E0, E2 or E3 with this model and variant 0000.
Bytes modelFrame(uint8_t command, uint16_t model = 0x2725);
// A link command: E8, model, variant 0000, sub-command and two parameter characters.
Bytes linkFrame(uint8_t sub, char p1, char p2);
// An adjust command: E8, model, variant 0000, command code, value as two ASCII hex digits.
Bytes adjustFrame(uint8_t code, uint8_t value);
// An E4 data record for address and bytes, with a correct checksum (plus checksumError).
Bytes dataFrame(uint16_t address, const Bytes& data, uint8_t checksumError = 0);

// A decoded E4 record from the radio.
struct Record {
    bool wellFormed = false;
    bool checksumOk = false;
    uint16_t address = 0;
    Bytes data;
};
// Decodes the payload of an E4 frame (the frame as returned by RawLink::frame()).
Record decodeRecord(const Bytes& frame);

class RawLink {
  public:
    bool open(const std::string& path, int baud = 9600);
    bool setBaud(int baud);
    // Writes the bytes; they are expected back as echo (see echo()).
    void send(const Bytes& bytes);
    // Waits (bounded) until n bytes are waiting to be taken.
    bool waitBytes(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(5));
    // Takes the echo of the given bytes; false when other bytes come first or none come.
    bool echo(const Bytes& sent, std::chrono::milliseconds bound = std::chrono::seconds(5));
    // Takes the next frame from the radio: the bytes from its last FE up to and including FD,
    // without the preamble repeats, so it begins FE EF EE.
    // Bytes before it are returned in skipped. Empty when none comes in time.
    Bytes frame(std::chrono::milliseconds bound = std::chrono::seconds(5),
                Bytes* skipped = nullptr);
    // Takes one byte (for the go-ahead); -1 when none comes in time.
    int byte(std::chrono::milliseconds bound = std::chrono::seconds(5));
    // Bytes received and not yet taken.
    const Bytes& pending() const { return m_rx; }
    void drain();
    platform::SerialDevice& device() { return m_dev; }

  private:
    void pull();
    platform::SerialDevice m_dev;
    platform::SerialSettings m_settings;
    Bytes m_rx;
};

}  // namespace rawlink
