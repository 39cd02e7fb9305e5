#pragma once
// A valid memory image of the radio, used when no image file is given: the fixed header and
// texts, a consistent directory with a few conventional channels, the end pointer with its
// closing text, and plausible alignment values.
//
//   0x0000  27 21 01                      header
//   0x0030  alignment values (base frequency, levels, slants) up to 0x0112
//   0x0100  "VEXA Inc", 0x0108 map revision, 0x010A 27 25
//   0x0190  block table (channel counts), 0x01B8 data generation, 0x01C0 two comments
//   0x03F8  directory: 11 entries of tag, count, pointer (pointer P means address P + 0x200)
//   0x0424  channel directory (24 bytes per channel), free area, seeds, companion entries
//           (32 bytes per channel: receive and transmit frequency, power and bandwidth bits),
//           "VEXA Inc", then the end (pointer U of entry 10)
#include <cstdint>

#include "tools/radiosim/SimConfig.h"

namespace radiosim {

constexpr int kMaxChannels = 250;

// Builds the memory with the given number of conventional channels (0 to kMaxChannels) and
// map revision byte.
Memory buildDefaultMemory(int channels, uint8_t mapRevision);

}  // namespace radiosim
