#pragma once
// Frames as the transceiver sends them, for feeding the frame driver directly.
#include <cstdint>
#include <string>
#include <vector>

namespace adjusttest {

using Bytes = std::vector<uint8_t>;

// FE FE + frame + FD, where frame starts EF EE.
Bytes wire(const Bytes& frame);
// The echo of a payload the computer sent.
Bytes echoOf(const Bytes& payload);

struct IdentAnswer {
    uint16_t nameM = 0x2725;
    uint16_t nameS = 0x0100;
    uint8_t revision = 0x03;
    size_t length = 61;
    std::string lastAddress = "7FDF";
    int lengthByte = -1;  // byte 8; -1: length - 7
};
// An E1h frame (without FE FE / FD).
Bytes e1Frame(const IdentAnswer& a = {});
// An E4h frame for n bytes at address; checksumDelta spoils the checksum.
Bytes e4Frame(uint16_t address, const Bytes& data, int checksumDelta = 0);
// An E5h frame announcing count frames.
Bytes e5Frame(uint8_t count, const std::string& maker = "Vexa Inc.");
// An E8h answer: names, the command byte, then answer bytes.
Bytes e8Frame(uint8_t command, const Bytes& answer, uint16_t nameM = 0x2725,
              uint16_t nameS = 0x0100);

}  // namespace adjusttest
