#pragma once
// The memory of a radio in service, used when no image file is given: the fixed header and
// texts, plausible alignment values, and channels of all four systems with repeaters, talk
// groups, black lists, signalling codes, station texts and seeds, built in the cloning
// program's working area and packed by the cloning program's own pack (clone/model), so the
// directory and areas are consistent by construction.
//
//   0x0000  27 21 01                      header
//   0x0030  alignment values (base frequency, levels, slants) up to 0x0112
//   0x0100  "VEXA Inc", 0x0108 map revision, 0x010A 27 25
//   0x0190  block table (channel counts), 0x01B8 data generation, 0x01C0 two comments
//   0x03F8  directory: 11 entries of tag, count, pointer (pointer P means address P + 0x200)
//   0x0424  packed areas, "VEXA Inc", then the end (pointer U of entry 10)
//
// Of N channels, N / 6 each are Passport and LTR (fewer when their items would not fit below
// 0x1FDE), N / 6 SmarTrunk and the rest conventional, in the order P, L, C, T, C.
#include <cstdint>

#include "tools/radiosim/SimConfig.h"

namespace radiosim {

constexpr int kMaxChannels = 249;
constexpr int kDefaultChannels = 60;

// Builds the memory with the given number of channels (0 to kMaxChannels) and map revision
// byte.
Memory buildDefaultMemory(int channels, uint8_t mapRevision);

}  // namespace radiosim
