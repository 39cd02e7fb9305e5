#pragma once
// The model's expanded working area inside the memory image, and the small operations on its
// channel list. Multi-byte numbers are stored most significant byte first.
//
//   image offset          size          contents
//   0x00146 (326)         2             sixteen block flags, block 0 in the top bit of 0x146
//   0x00190 (400)         32            sixteen 16-bit block sizes (channels per block)
//   0x001E0 (480)         32            sixteen user-defined display characters (16-bit patterns)
//   0x10000 (65536)       24            twelve 16-bit list counts (see ListNo)
//   0x10018 (65560)       500           the channel list: 250 x (system code, record index);
//                                       it ends at the first entry with system code 0
//   0x1020C (66060)       4 x 829500    four system areas of 250 records of 3318 bytes
//   0x33A392 (3384210)    200           fifty 32-bit seed frequencies
//   0x33A45A (3384410)    100           ten station texts of 10 bytes
//   0x33A4BE (3384510)    340           ten signalling encoder entries of 34 bytes
//   0x33A612 (3384850)    580           ten signalling decoder entries of 58 bytes
//   0x33A856 (3385430)                  the end of the image
//
// System codes and numbers: 32 Passport (system 0), 30 LTR (1), 26 conventional (2),
// 27 SmarTrunk (3).
#include <cstdint>

class cmcEeprom;

namespace wa {

constexpr int32_t kFlags = 0x0146;
constexpr int32_t kBlockSizes = 0x0190;
constexpr int32_t kUserChars = 0x01E0;
constexpr int32_t kListCounts = 0x10000;
constexpr int32_t kChannelList = 0x10018;
constexpr int32_t kSystems = 0x1020C;
constexpr int32_t kSeeds = 0x33A392;
constexpr int32_t kStations = 0x33A45A;
constexpr int32_t kEncoders = 0x33A4BE;
constexpr int32_t kDecoders = 0x33A612;
constexpr int32_t kEnd = 0x33A856;
constexpr int32_t kAreaSize = kEnd - kListCounts;  // 3,319,894 bytes

constexpr int kSystemCount = 4;
constexpr int kRecordsPerSystem = 250;
constexpr int32_t kRecordSize = 3318;
constexpr int32_t kSystemSize = kRecordsPerSystem * kRecordSize;  // 829,500
constexpr int kListLength = 250;
constexpr int kChannelLimit = 249;  // channels of lists 1 to 4 together
constexpr int kSeedCount = 50;
constexpr int kStationCount = 10;
constexpr int kEncoderCount = 10;
constexpr int kDecoderCount = 10;
constexpr int32_t kStationSize = 10;
constexpr int32_t kEncoderSize = 34;
constexpr int32_t kDecoderSize = 58;
constexpr int kListCountNo = 12;
constexpr int kBlockCount = 16;

// List numbers of the twelve list counts.
enum ListNo : int {
    kListChannels = 0,  // the channel list
    kListSystem0 = 1,   // 1 to 4: channels of systems 0 to 3, together at most 249
    kListSystem3 = 4,
    kListSeeds = 5,       // seed frequencies in use
    kListEncoders = 6,    // signalling encoder entries
    kListDecoders = 7,    // signalling decoder entries
    kListTalkGroups = 8,  // talk groups of the channel whose window is open
    kListRepeaters = 9,   // repeaters of the channel whose window is open
    kListStations = 10,   // station texts
};

// The counts of lists 8 and 9 describe the channel whose set window is open: a view of the
// document, set whenever such a window opens, not part of what the user edited.
constexpr int32_t kViewCountsFirst = kListCounts + 2 * kListTalkGroups;
constexpr int32_t kViewCountsEnd = kListCounts + 2 * (kListRepeaters + 1);
// True when two images differ anywhere but in the view counts.
bool DocumentDiffers(const cmcEeprom& a, const cmcEeprom& b);

enum SystemCode : uint8_t {
    kCodeNone = 0,
    kCodeConv = 26,
    kCodeSmarTrunk = 27,
    kCodeLtr = 30,
    kCodePassport = 32,
};

// The system number of a code (26 -> 2, 27 -> 3, 30 -> 1, 32 -> 0), -1 for other codes.
int SystemOfCode(uint8_t code);
// The code of a system number 0 to 3 (0 for others).
uint8_t CodeOfSystem(int system);
// The system number of a sheet's first letter: P 0, L 1, C 2, anything else 3.
int SystemOfLetter(char letter);

// Image address of record index of a system (both checked by the caller).
constexpr int32_t RecordAddress(int system, int index) {
    return kSystems + system * kSystemSize + index * kRecordSize;
}

// Big-endian access to an image that holds the working area. Out-of-range addresses are a
// programming error (the image ends the program).
uint16_t Get16(const cmcEeprom& image, int32_t a);
uint32_t Get32(const cmcEeprom& image, int32_t a);
void Put16(cmcEeprom& image, int32_t a, uint16_t v);
void Put32(cmcEeprom& image, int32_t a, uint32_t v);

// Whether the image is large enough to hold the working area.
bool HasWorkArea(const cmcEeprom& image);

// List counts 0 to 11; other lists read 0 and ignore writes.
int ListCount(const cmcEeprom& image, int list);
void SetListCount(cmcEeprom& image, int list, int value);

// Block flags 0 to 15 and block sizes 0 to 11 (others read 0 and ignore writes).
bool Flag(const cmcEeprom& image, int n);
void SetFlag(cmcEeprom& image, int n, bool value);
int BlockSize(const cmcEeprom& image, int n);
void SetBlockSize(cmcEeprom& image, int n, int value);
// The block of a channel-list position: the first block whose running total of sizes exceeds
// the position; 16 when none does.
int BlockOf(const cmcEeprom& image, int position);

// The channel list.
struct ListEntry {
    uint8_t code;
    uint8_t index;
};
ListEntry Entry(const cmcEeprom& image, int position);
void SetEntry(cmcEeprom& image, int position, ListEntry entry);
// Entries before the first system code 0, at most 250.
int ListLength(const cmcEeprom& image);
// The position of (code, index), or 255.
int Find(const cmcEeprom& image, uint8_t code, int index);
// Writes (code, index) behind the last entry and adds 1 to list count 0; false when full.
bool Append(cmcEeprom& image, uint8_t code, int index);
// Removes the entry at position: later entries move one place up, position 249 becomes
// (0, 255), later entries of the same system have their record index lowered by 1, and list
// count 0 drops by 1. False when the position is not in the list or holds another system.
bool Remove(cmcEeprom& image, uint8_t code, int position);
// Creates a cleared channel of a system at the end of the list: the next record index of the
// system, references set to none, byte 14 set to 1; list counts 0 and 1 + system grow by one.
// Returns the record index, or -1 when the list or the system is full (at most 249 channels).
int AddChannel(cmcEeprom& image, int system);
// How many list entries have the code, and how many have another.
int EntriesOf(const cmcEeprom& image, uint8_t code);
int EntriesNotOf(const cmcEeprom& image, uint8_t code);

// Counting operations on the record of a system's channel.
int TalkGroups(const cmcEeprom& image, int system, int index);
int BlackListBits(const cmcEeprom& image, int system, int index);
// The highest repeater entry (1 to 20) whose frequency is above 0, counting from 20 down; 0
// when there is none.
int Repeaters(const cmcEeprom& image, int system, int index);

}  // namespace wa
