/*
 * Normalize first checks that both images carry a working area. In the expand direction it then
 * clears that area, lets memmap::Expand fill it and upgrades the oldest layout. Both directions
 * then take the fixed bytes from the initial image and clean the records. Only the pack direction
 * ends with memmap::Pack, whose result it returns. Most cleanup is a round trip: each entry in use
 * is loaded into an indChRecord and stored back, and only references and repeater bytes are
 * rewritten here.
 */
#include "clone/model/indNormalize.h"

#include <algorithm>
#include <cstring>

#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indWorkArea.h"

namespace normalize {

namespace {

// Address of the map revision byte; a zero there after expanding marks the oldest layout.
constexpr int32_t kMapRev = 0x0108;
// Upper bound clamped onto the 32-bit value at 0x02B4.
constexpr uint32_t kRunTimeLimit = 86399940;

// Copies first to last inclusive: 0x0000 to 0x0003 is 4 bytes.
void CopyRange(cmcEeprom& image, const cmcEeprom& initial, int32_t first, int32_t last) {
    std::memcpy(image.Data() + first, initial.Data() + first, last - first + 1);
}

// Only the bits in mask come from initial: with mask 0x88 bits 7 and 3 are copied and the other
// six keep the image's value.
void CopyBits(cmcEeprom& image, const cmcEeprom& initial, int32_t a, uint8_t mask) {
    image.SetByte(a,
                  static_cast<uint8_t>((image.GetByte(a) & ~mask) | (initial.GetByte(a) & mask)));
}

// Bytes below 0x10 become blanks; everything from 0x10 up, 0x7F and above included, stays.
void RuleA(cmcEeprom& image, int32_t a, int n) {
    for (int i = 0; i < n; ++i) {
        if (image.GetByte(a + i) < 0x10) image.SetByte(a + i, ' ');
    }
}

// Only printable ASCII, 0x20 to 0x7E, survives.
void RuleB(cmcEeprom& image, int32_t a, int n) {
    for (int i = 0; i < n; ++i) {
        const uint8_t c = image.GetByte(a + i);
        if (c < 0x20 || c > 0x7E) image.SetByte(a + i, ' ');
    }
}

// The entries in use are the list count capped at max, so a list count beyond the table never
// reaches past it; an entry whose load fails is left as it is.
void LimitEntries(cmcEeprom& image, int kind, int list, int max) {
    const int count = std::min(wa::ListCount(image, list), max);
    indChRecord r;
    for (int i = 0; i < count; ++i) {
        if (r.Load(image, kind, i, {})) r.Store(image);
    }
}

// A reference is valid when it is below the number in use, and 255 (none) stays as it is. With 3
// decoders in use, DecC 2 stays and DecC 5 becomes 255.
void CleanChannel(cmcEeprom& image, int system, int index, int listLength, int encoders,
                  int decoders) {
    indChRecord r;
    if (!r.Load(image, kKindChannel1, index, {system, system, index})) return;
    if (r.Get(indField::DecC) != 255 && static_cast<int>(r.Get(indField::DecC)) >= decoders)
        r.Set(indField::DecC, 255);
    if (r.Get(indField::EncC) != 255 && static_cast<int>(r.Get(indField::EncC)) >= encoders)
        r.Set(indField::EncC, 255);
    if (r.Get(indField::RefPos) != 255 && static_cast<int>(r.Get(indField::RefPos)) >= listLength)
        r.Set(indField::RefPos, 255);
    r.Store(image);
    // Only channels of system 1 carry the repeater bytes handled below.
    if (system != 1) return;
    const int32_t record = wa::RecordAddress(system, index);
    const int repeaters = wa::Repeaters(image, system, index);
    image.SetByte(record + rec::kRepeaterCount, static_cast<uint8_t>(repeaters));
    const uint8_t rpt = image.GetByte(record + rec::kRepeaterNo);
    // A repeater number must lie in 1 to 20, and its 32-bit value at record + 58 + 10 x number
    // must be non-zero; number 3 reads record + 88.
    if (rpt != 255 && (rpt < 1 || rpt > 20 || wa::Get32(image, record + 58 + 10 * rpt) == 0))
        image.SetByte(record + rec::kRepeaterNo, 255);
    // Repeater entries are limited through their own record kind.
    indChRecord rr;
    for (int n = 0; n < repeaters; ++n) {
        if (rr.Load(image, kKindRepeater, n, {system, system, index})) rr.Store(image);
    }
}

}  // namespace

// Normalize applies this after expanding an image whose map revision is zero, so the fixed bytes
// and record cleanup that follow see the upgraded flags.
void UpgradeOldestLayout(cmcEeprom& image) {
    image.SetByte(0x0151, image.GetByte(0x0151) & ~0x04);
    image.SetByte(0x02F0, image.GetByte(0x02F0) & ~0x40);
    image.SetByte(0x033D, 20);
    uint8_t* d = image.Data();
    for (int s = 0; s < wa::kSystemCount; ++s) {
        for (int i = 0; i < wa::kRecordsPerSystem; ++i) {
            uint8_t* r = d + wa::RecordAddress(s, i);
            r[rec::kFlags5] &= ~0x03;
            r[rec::kOne] = 1;
            if (s == 0) {
                r[rec::kPartId] = 0;
                r[rec::kPartId + 1] = 1;
            }
        }
    }
}

void TakeFixedBytes(cmcEeprom& image, const cmcEeprom& initial) {
    CopyRange(image, initial, 0x0000, 0x0003);
    CopyRange(image, initial, 0x0008, 0x000A);
    CopyRange(image, initial, 0x008A, 0x008B);
    CopyRange(image, initial, 0x0100, 0x010B);
    CopyRange(image, initial, 0x0200, 0x0257);
    CopyBits(image, initial, 0x011F, 0x88);
    CopyBits(image, initial, 0x02F3, 0x80);
    CopyRange(image, initial, 0x02F7, 0x02F7);
    CopyRange(image, initial, 0x0326, 0x0329);
    CopyBits(image, initial, 0x02D5, 0x04 | 0x01 | 0x20 | 0x10);
    CopyRange(image, initial, 0x02D4, 0x02D4);
    CopyRange(image, initial, 0x02D7, 0x02DF);
    // Each of the 12 six-byte groups from 0x0342 takes bytes 0, 3 and 4 from initial and keeps
    // bytes 1, 2 and 5; group 1 copies 0x0348 and 0x034B-0x034C.
    for (int i = 0; i < 12; ++i) {
        CopyRange(image, initial, 0x0342 + 6 * i, 0x0342 + 6 * i);
        CopyRange(image, initial, 0x0345 + 6 * i, 0x0346 + 6 * i);
    }
    image.SetByte(0x02D6, 0);
    const uint8_t level = image.GetByte(0x033D);
    if (level < 10 || level > 30) image.SetByte(0x033D, 20);
    // Bit 0x40 of 0x02D5 is derived after the masked copy above: it is set when bit 0x08 of 0x0151
    // is clear and cleared otherwise.
    const bool clear = (image.GetByte(0x0151) & 0x08) == 0;
    image.SetByte(0x02D5,
                  static_cast<uint8_t>((image.GetByte(0x02D5) & ~0x40) | (clear ? 0x40 : 0)));
    wa::Put32(image, 0x02B4, std::min(wa::Get32(image, 0x02B4), kRunTimeLimit));
    image.SetByte(0x02C6, 0x1A);
    image.SetByte(0x02C7, 0x0E);
    image.SetByte(0x02CA, 0x24);
    image.SetByte(0x02CB, 0x6F);
    RuleA(image, 0x029A, 8);
    RuleA(image, 0x02AA, 8);
    RuleA(image, 0x02A2, 8);
    RuleB(image, 0x0292, 8);
    RuleB(image, 0x025A, 8);
    RuleB(image, 0x01C0, 16);
    RuleB(image, 0x01D0, 16);
    // The 40 bytes at 0x0262 are blanked, then the two 16-byte texts, already cleaned by rule B,
    // are copied to 0x0262 and 0x0276. This leaves 0x0272-0x0275 and 0x0286-0x0289 blank.
    std::memset(image.Data() + 0x0262, ' ', 40);
    std::memcpy(image.Data() + 0x0262, image.Data() + 0x01C0, 16);
    std::memcpy(image.Data() + 0x0276, image.Data() + 0x01D0, 16);
}

void CleanRecords(cmcEeprom& image) {
    // The list length and the counts in use are taken once, before any channel is rewritten. The
    // counts are capped at the table sizes, so references are checked against entries that exist.
    const int length = wa::ListLength(image);
    const int encoders = std::min(wa::ListCount(image, wa::kListEncoders), wa::kEncoderCount);
    const int decoders = std::min(wa::ListCount(image, wa::kListDecoders), wa::kDecoderCount);
    for (int p = 0; p < length; ++p) {
        const wa::ListEntry e = wa::Entry(image, p);
        const int system = wa::SystemOfCode(e.code);
        // List entries whose code names no system, or whose index lies beyond the system's
        // records, are skipped.
        if (system >= 0 && e.index < wa::kRecordsPerSystem)
            CleanChannel(image, system, e.index, length, encoders, decoders);
    }
    LimitEntries(image, kKindEncoder, wa::kListEncoders, wa::kEncoderCount);
    LimitEntries(image, kKindDecoder, wa::kListDecoders, wa::kDecoderCount);
    LimitEntries(image, kKindStation, wa::kListStations, wa::kStationCount);
    indChRecord seed;
    // Every seed slot is visited, not only those in use.
    for (int i = 0; i < wa::kSeedCount; ++i) {
        if (seed.Load(image, kKindSeed, i, {})) seed.Store(image);
    }
}

bool Normalize(cmcEeprom& image, const cmcEeprom& initial, bool pack) {
    // Also returns false when either image lacks a working area; nothing is changed then.
    if (!wa::HasWorkArea(image) || !wa::HasWorkArea(initial)) return false;
    if (!pack) {
        // Expand expects a clear working area, so the whole area is zeroed first.
        std::memset(image.Data() + wa::kListCounts, 0, wa::kAreaSize);
        memmap::Expand(image);
        if (image.GetByte(kMapRev) == 0) UpgradeOldestLayout(image);
    }
    // Both directions take the fixed bytes and clean the records: after the expand, and before the
    // pack.
    TakeFixedBytes(image, initial);
    CleanRecords(image);
    if (!pack) return true;
    return memmap::Pack(image);
}

}  // namespace normalize
