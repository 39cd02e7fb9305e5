#pragma once
// The model's step after every load and before every save and write: the conversion between the
// radio's memory region and the working area, with the bytes the program owns taken from the
// initial image and the records cleaned up.
//
// Without the pack flag the working area is cleared and expanded from the memory region (the
// oldest layout, map revision 0, is brought up to date first). With it, the data areas are
// rebuilt from the working area by pack. Both directions take the program's fixed bytes from
// the initial image, apply the text rules (A: bytes below 0x10 become blanks; B: bytes outside
// 0x20-0x7E become blanks) and clean up the records in use:
//   - every field of every listed channel is limited to its range (frequencies, IDs, colour
//     code, site depths, RSSI minimum at most the RSSI threshold, talk-group count);
//   - a decoder or encoder reference beyond the entries in use, and a channel-list reference
//     beyond the list, become 255 (none);
//   - an LTR channel's repeater number whose repeater has no frequency becomes 255, and its
//     repeater count becomes the number of its highest repeater with a frequency;
//   - the encoder, decoder and station entries in use and the seeds are limited the same way.
#include <cstdint>

class cmcEeprom;

namespace normalize {

// Returns false only when packing overflowed the radio's memory.
bool Normalize(cmcEeprom& image, const cmcEeprom& initial, bool pack);

// The single steps, for the callers that need one of them.
void UpgradeOldestLayout(cmcEeprom& image);
void TakeFixedBytes(cmcEeprom& image, const cmcEeprom& initial);
void CleanRecords(cmcEeprom& image);

}  // namespace normalize
