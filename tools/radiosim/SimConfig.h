#pragma once
// What the virtual radio is: its identity, its clone password, its timing and its faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/radiosim/FaultPlan.h"

namespace radiosim {

constexpr uint16_t kModelNumber = 0x2725;  // packed decimal, as it travels in E0 to E3 and E8
constexpr size_t kMemorySize = 0x7FE0;     // the radio's memory: addresses 0x0000 to 0x7FDF
constexpr uint16_t kLastAddress = 0x7FDF;

// The radio's memory, kMemorySize bytes.
using Memory = std::vector<uint8_t>;

struct SimConfig {
    uint16_t variant = 0x0000;        // model variant, packed decimal
    uint8_t mapRevision = 3;          // memory layout revision reported in E1
    bool passwordSet = false;         // a clone password guards reading
    std::string password = "000000";  // its six digits
    bool designation1 = false;        // the second model designation (option bit 0x01)
    uint8_t firmwareRevision = 0x12;  // shown as major.minor from the two nibbles
    uint8_t fittedOptions = 0x05;     // option units fitted (see docs/identification-record.md)
    bool overVoltage = false;         // the over-voltage event flag
    std::string esn = "0012D687";     // electronic serial number, eight hexadecimal digits
    uint32_t pllReferenceHz = 21250000;
    uint32_t writeDelayMs = 10;  // memory-write time before each go-ahead in a write
    uint32_t slowMs = 1500;      // delay of an answer spoiled by the "slow" fault
    FaultPlan faults;
};

}  // namespace radiosim
