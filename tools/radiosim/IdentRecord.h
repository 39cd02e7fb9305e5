#pragma once
// The identification record that the radio sends in E1, and the memory facts it reports.
// Byte layout: docs/identification-record.md.
#include <cstdint>
#include <vector>

#include "tools/radiosim/SimConfig.h"

namespace radiosim {

namespace ident {
constexpr size_t kLength = 66;
constexpr size_t kShortLength = 40;  // the length sent by the "short-record" fault
constexpr size_t kRevision = 1;
constexpr size_t kComment1 = 2;
constexpr size_t kComment2 = 18;
constexpr size_t kFittedOptions = 34;
constexpr size_t kMapRevision = 35;
constexpr size_t kEsn = 36;
constexpr size_t kChecksum = 44;
constexpr size_t kOptionBits = 48;
constexpr size_t kStatusFlags = 49;
constexpr size_t kLastAddress = 50;
constexpr size_t kPllReference = 54;
constexpr size_t kReserved = 62;
}  // namespace ident

// The last address in use: the byte before the end that the pointer at 0x0422-0x0423 marks
// (image address U + 0x200). A pointer outside the memory gives 0x7FDF.
uint16_t lastUsedAddress(const Memory& memory);

// The last address that a read sends: the whole memory for map revision 0, else the last used
// address rounded down to 16 bytes, plus 15.
uint16_t readEnd(const Memory& memory, uint8_t mapRevision);

// Sum of the memory bytes from 0 to the last used address, low 16 bits.
uint16_t memoryChecksum(const Memory& memory);

// The record for E1 (kLength bytes, or kShortLength for a short record). It never holds the
// frame bytes FE and FD.
std::vector<uint8_t> buildIdentRecord(const SimConfig& config, const Memory& memory,
                                      uint8_t mapRevision, bool shortRecord);

}  // namespace radiosim
