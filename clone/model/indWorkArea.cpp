/*
 * Reads and edits the model's working area inside a cmcEeprom image, through big-endian 16- and
 * 32-bit helpers that every other function here builds on. The channel list is a run of (code,
 * index) pairs that ends at the first code 0, so ListLength scans for that end and Find, Append,
 * Remove and EntriesOf work only within that length. AddChannel ties the pieces together: it takes
 * the system's next record index from EntriesOf, clears that record, appends the pair and raises
 * both list count 0 and the system's own count. List counts, block flags and block sizes sit at
 * fixed addresses, and their accessors ignore numbers out of range.
 */
#include "clone/model/indWorkArea.h"

#include <algorithm>
#include <cstring>

#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"

namespace wa {

// The numbers follow the order of the table in CodeOfSystem, so SystemOfCode(CodeOfSystem(s))
// gives back s for s from 0 to 3.
int SystemOfCode(uint8_t code) {
    switch (code) {
        case kCodePassport:
            return 0;
        case kCodeLtr:
            return 1;
        case kCodeConv:
            return 2;
        case kCodeSmarTrunk:
            return 3;
        default:
            return -1;
    }
}

uint8_t CodeOfSystem(int system) {
    static constexpr uint8_t kCodes[kSystemCount] = {kCodePassport, kCodeLtr, kCodeConv,
                                                     kCodeSmarTrunk};
    // Any number outside 0 to 3, negative ones included, yields kCodeNone, which AddChannel takes
    // as a refusal.
    return system >= 0 && system < kSystemCount ? kCodes[system] : uint8_t{kCodeNone};
}

int SystemOfLetter(char letter) {
    switch (letter) {
        case 'P':
            return 0;
        case 'L':
            return 1;
        case 'C':
            return 2;
        default:
            return 3;
    }
}

uint16_t Get16(const cmcEeprom& image, int32_t a) {
    // Two bytes, the high one first: 0x12 at a and 0x34 at a + 1 read as 0x1234.
    return static_cast<uint16_t>((image.GetByte(a) << 8) | image.GetByte(a + 1));
}

uint32_t Get32(const cmcEeprom& image, int32_t a) {
    // The half at a is the upper one, so the bytes 00 01 86 A0 read as 100000.
    return (uint32_t{Get16(image, a)} << 16) | Get16(image, a + 2);
}

void Put16(cmcEeprom& image, int32_t a, uint16_t v) {
    image.SetByte(a, static_cast<uint8_t>(v >> 8));
    image.SetByte(a + 1, static_cast<uint8_t>(v));
}

void Put32(cmcEeprom& image, int32_t a, uint32_t v) {
    Put16(image, a, static_cast<uint16_t>(v >> 16));
    Put16(image, a + 2, static_cast<uint16_t>(v));
}

bool HasWorkArea(const cmcEeprom& image) {
    // Every address in the header's table lies below kEnd, so an image of at least kEnd bytes
    // holds all of them.
    return image.Size() >= kEnd;
}

bool DocumentDiffers(const cmcEeprom& a, const cmcEeprom& b) {
    // Images of different sizes count as different without any bytes being compared.
    if (a.Size() != b.Size()) return true;
    // Compares the range [from, to), clipped to the image size; an empty or inverted range counts
    // as equal.
    const auto differ = [&](int32_t from, int32_t to) {
        to = std::min(to, a.Size());
        return from < to && std::memcmp(a.Data() + from, b.Data() + from, size_t(to - from)) != 0;
    };
    // Leaves out only the four bytes of list counts 8 and 9 (65552 up to 65556), so a change to
    // those two view counts alone never marks the document as changed.
    return differ(0, kViewCountsFirst) || differ(kViewCountsEnd, a.Size());
}

int ListCount(const cmcEeprom& image, int list) {
    if (list < 0 || list >= kListCountNo) return 0;
    return Get16(image, kListCounts + 2 * list);
}

void SetListCount(cmcEeprom& image, int list, int value) {
    if (list < 0 || list >= kListCountNo) return;
    Put16(image, kListCounts + 2 * list, static_cast<uint16_t>(value));
}

bool Flag(const cmcEeprom& image, int n) {
    if (n < 0 || n >= kBlockCount) return false;
    // Block 0 is the top bit: block 3 tests 1 << 12, that is 0x1000.
    return (Get16(image, kFlags) >> (15 - n)) & 1;
}

void SetFlag(cmcEeprom& image, int n, bool value) {
    if (n < 0 || n >= kBlockCount) return;
    const uint16_t bit = static_cast<uint16_t>(1u << (15 - n));
    const uint16_t old = Get16(image, kFlags);
    // Reads the word, changes one bit and writes it back, so the other fifteen flags keep their
    // values.
    Put16(image, kFlags, static_cast<uint16_t>(value ? old | bit : old & ~bit));
}

int BlockSize(const cmcEeprom& image, int n) {
    if (n < 0 || n >= kBlockCount) return 0;
    return Get16(image, kBlockSizes + 2 * n);
}

void SetBlockSize(cmcEeprom& image, int n, int value) {
    if (n < 0 || n >= 12) return;
    Put16(image, kBlockSizes + 2 * n, static_cast<uint16_t>(value));
}

// With sizes 5 and 3, position 6 passes block 0 (running total 5) and stops at block 1 (total 8);
// positions beyond every block, or all sizes zero, give 16.
int BlockOf(const cmcEeprom& image, int position) {
    int total = 0;
    for (int n = 0; n < kBlockCount; ++n) {
        total += BlockSize(image, n);
        if (total > position) return n;
    }
    return kBlockCount;
}

ListEntry Entry(const cmcEeprom& image, int position) {
    // Positions out of range read like the end marker, code 0 with index 255.
    if (position < 0 || position >= kListLength) return {kCodeNone, 255};
    const int32_t a = kChannelList + 2 * position;
    return {image.GetByte(a), image.GetByte(a + 1)};
}

void SetEntry(cmcEeprom& image, int position, ListEntry entry) {
    if (position < 0 || position >= kListLength) return;
    const int32_t a = kChannelList + 2 * position;
    image.SetByte(a, entry.code);
    image.SetByte(a + 1, entry.index);
}

int ListLength(const cmcEeprom& image) {
    // Stops at the first code 0 or after all 250 slots; entries behind a code 0 are never counted.
    int n = 0;
    while (n < kListLength && image.GetByte(kChannelList + 2 * n) != kCodeNone) ++n;
    return n;
}

int Find(const cmcEeprom& image, uint8_t code, int index) {
    const int length = ListLength(image);
    for (int p = 0; p < length; ++p) {
        const ListEntry e = Entry(image, p);
        if (e.code == code && e.index == index) return p;
    }
    // 255 means not found; it can never be a position, because positions end at 249.
    return 255;
}

bool Append(cmcEeprom& image, uint8_t code, int index) {
    const int length = ListLength(image);
    // A full list of 250 leaves both the list and its count untouched.
    if (length >= kListLength) return false;
    SetEntry(image, length, {code, static_cast<uint8_t>(index)});
    // List count 0 is kept beside the list rather than derived from the end marker; Append and
    // Remove both adjust it.
    SetListCount(image, kListChannels, ListCount(image, kListChannels) + 1);
    return true;
}

bool Remove(cmcEeprom& image, uint8_t code, int position) {
    const int length = ListLength(image);
    // The code check keeps a caller from removing another system's entry by position.
    if (position < 0 || position >= length || Entry(image, position).code != code) return false;
    // Shifts every slot up to the last one, not only up to the length, so the end marker moves up
    // too. Removing position 2 from (32,0) (30,0) (32,1) (32,2) leaves (32,0) (30,0) (32,1): the
    // later Passport entry moves up and its index drops from 2 to 1.
    for (int p = position; p + 1 < kListLength; ++p) {
        ListEntry next = Entry(image, p + 1);
        if (next.code == code && next.index > 0) --next.index;
        SetEntry(image, p, next);
    }
    // The freed last slot becomes an end entry.
    SetEntry(image, kListLength - 1, {kCodeNone, 255});
    const int count = ListCount(image, kListChannels);
    // The count never goes below 0.
    SetListCount(image, kListChannels, count > 0 ? count - 1 : 0);
    return true;
}

int AddChannel(cmcEeprom& image, int system) {
    const uint8_t code = CodeOfSystem(system);
    // The limit is 249, one below the list's 250 slots, so the Append below cannot fail.
    if (code == kCodeNone || ListLength(image) >= kChannelLimit) return -1;
    // The system's entry count is the next record index: with three Passport entries in the list,
    // the new record gets index 3.
    const int index = EntriesOf(image, code);
    if (index >= kRecordsPerSystem) return -1;
    // For example, system 1 and index 2 give 66060 + 829500 + 2 × 3318 = 902196.
    const int32_t r = RecordAddress(system, index);
    // The whole record is zeroed first; then the name is filled with spaces and the single bytes
    // below are written over it.
    std::memset(image.Data() + r, 0, kRecordSize);
    std::memset(image.Data() + r + rec::kName, ' ', rec::kNameSize);
    image.SetByte(r + 10, 255);
    image.SetByte(r + 13, 255);
    image.SetByte(r + rec::kOne, 1);
    image.SetByte(r + 15, 255);
    if (system == 1) image.SetByte(r + rec::kRepeaterNo, 255);
    if (system == 0) {
        Put16(image, r + rec::kPartId, 1);
        Put16(image, r + 38, 1);
        image.SetByte(r + 40, 1);
        Put16(image, r + 42, 1);
        image.SetByte(r + 25, 0x08);  // no time value
        image.SetByte(r + rec::kPassportFlagsCopy + 1, 0x08);
    }
    // Append raises list count 0; the next line raises the system's own count, list 1 + system.
    Append(image, code, index);
    SetListCount(image, kListSystem0 + system, ListCount(image, kListSystem0 + system) + 1);
    return index;
}

int EntriesOf(const cmcEeprom& image, uint8_t code) {
    const int length = ListLength(image);
    int n = 0;
    // Each match adds true as 1.
    for (int p = 0; p < length; ++p) n += Entry(image, p).code == code;
    return n;
}

int EntriesNotOf(const cmcEeprom& image, uint8_t code) {
    return ListLength(image) - EntriesOf(image, code);
}

namespace {
// Guards the record address arithmetic for the three record readers below.
bool ChannelOk(int system, int index) {
    return system >= 0 && system < kSystemCount && index >= 0 && index < kRecordsPerSystem;
}
}  // namespace

int TalkGroups(const cmcEeprom& image, int system, int index) {
    if (!ChannelOk(system, index)) return 0;
    const int n = image.GetByte(RecordAddress(system, index) + rec::kTrunk);
    // A stored count above rec::kTalkGroupMax is clamped to that maximum.
    return n > rec::kTalkGroupMax ? rec::kTalkGroupMax : n;
}

int BlackListBits(const cmcEeprom& image, int system, int index) {
    if (!ChannelOk(system, index)) return 0;
    const int32_t a = RecordAddress(system, index) + rec::kBlackList;
    int n = 0;
    // Sums the set bits of each byte of the black-list field: bytes 0x03 and 0x80 give 3.
    for (int i = 0; i < rec::kBlackListSize; ++i) n += __builtin_popcount(image.GetByte(a + i));
    return n;
}

int Repeaters(const cmcEeprom& image, int system, int index) {
    if (!ChannelOk(system, index)) return 0;
    const int32_t r = RecordAddress(system, index);
    // Scans from the highest entry down and returns the first with a nonzero 32-bit value at r +
    // 58 + 10n, so entry 1 is read at r + 68; unused entries below a used one still count.
    for (int n = rec::kRepeaterMax; n >= 1; --n) {
        if (Get32(image, r + 58 + 10 * n) > 0) return n;
    }
    return 0;
}

}  // namespace wa
