#pragma once
// The transceiver's memory map: pack rebuilds the radio's variable-length areas (image
// addresses 0x0000-0x7FDF) from the working area; expand is its inverse.
//
// A 16-bit area pointer P stands for image address P + 0x200; the first data byte, 0x0424, has
// the pointer 0x0224. The directory holds eleven entries of 4 bytes (tag, count, pointer, most
// significant byte first):
//
//   entry  address  tag  count                    leads to                        item
//   0      0x03F8   22   channels                 channel directory at 0x0224     24 bytes
//   1      0x03FC   24   LTR channels             pointer table                   12 + 10 n
//   2      0x0400   40   5                        150 bytes left at 0
//   3      0x0404   46   non-zero seeds, >= 1     50 seed frequencies             4 bytes
//   4      0x0408   33   Passport + LTR channels  pointer table                   34 bytes
//   5      0x040C   48   encoder entries          the entries                     34 bytes
//   6      0x0410   49   decoder entries          the entries                     58 bytes
//   7      0x0414   47   station texts            the entries                     10 bytes
//   8      0x0418   34   Passport + LTR channels  pointer table                   m x 2 + m x 10
//   9      0x041C   26   channels                 companion entries, then the     32 bytes
//                                                 black lists of Passport channels (16 bytes)
//   10     0x0420   99   156                      U: the end of the used memory
//
// Entries 1, 4 and 8 are all zero when their channels are absent. "VEXA Inc" ends the used
// memory: the 8 bytes before image address U + 0x200.
//
// Block table: sixteen 16-bit channel counts at 0x0190 and sixteen flags at 0x0146 (block 0 in
// the top bit); a new block starts wherever the channel list enters or leaves SmarTrunk
// channels, and a block of SmarTrunk channels is flagged. The radio knows code 26 for both
// conventional and SmarTrunk channels; expand tells them apart by the flag.
//
// Limits: items of entries 1 to 7 end at or below 0x1FDE, and the positions behind the pointer
// tables of entries 1 and 4 stay below 0x1FDF; entry 8 member items keep 10 (2-byte items) or
// 18 (10-byte items) bytes below 0x7FDE, its table ends below 0x7FD7; companion items keep 40
// and black lists 24 bytes below 0x7FDE; the closing text ends at or below 0x7FDE. An item that
// fails stops its entry and pack reports overflow; what was written before stays.
#include <cstdint>

class cmcEeprom;

namespace memmap {

constexpr int32_t kPointerBase = 0x200;
constexpr int32_t kDirectory = 0x03F8;
constexpr int32_t kDataStart = 0x0424;
constexpr int32_t kDataSize = 31660;  // the data areas that pack rebuilds
constexpr int32_t kEndPointer = 0x0422;
constexpr int32_t kLowLimit = 0x1FDE;
constexpr int32_t kHighLimit = 0x7FDE;
constexpr int kEntries = 11;

struct DirEntry {
    uint8_t tag;
    uint8_t count;
    uint16_t pointer;
};

DirEntry Directory(const cmcEeprom& image, int entry);

// Rebuilds the block table, the directory and the data areas from the working area. The data
// areas are cleared first. True when everything fitted; false on overflow.
bool Pack(cmcEeprom& image);
// Rebuilds the working area's channel list, records, tables and list counts from the radio's
// areas. The working area is expected to be clear.
void Expand(cmcEeprom& image);

}  // namespace memmap
