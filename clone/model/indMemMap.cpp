/*
 * Converts an image's expanded working area into the radio's packed layout and back. Pack builds a
 * Packer, which lists the channels and zeroes the data region and the directory. It then writes
 * each directory entry's items one after another from kDataStart, moving one write position and
 * setting a sticky overflow flag when an item passes its limit. Expand reads the directory,
 * rebuilds the channel list and the records from entries 0 and 9, then fills repeaters, trunk
 * data, talk groups, seeds and the three tables, reading only through Region. Both pair records
 * with items through the same running numbers over Passport and LTR channels.
 */
#include "clone/model/indMemMap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indWorkArea.h"

namespace memmap {

namespace {

constexpr char kMaker[] = "VEXA Inc";
constexpr int32_t kRegionEnd = 0x7FE0;  // the radio's memory ends before this address
// The tag byte SetDir writes into each directory entry, indexed by entry.
constexpr uint8_t kTags[kEntries] = {22, 24, 40, 46, 33, 48, 49, 47, 34, 26, 99};

// Directory pointers are 16-bit offsets from kPointerBase; Expand adds kPointerBase back to get
// the address.
uint16_t PointerOf(int32_t address) {
    return static_cast<uint16_t>(address - kPointerBase);
}

// Stores v high byte first, the order Get16, Directory and Region::Word read.
void Put16(uint8_t* d, int32_t a, uint16_t v) {
    d[a] = static_cast<uint8_t>(v >> 8);
    d[a + 1] = static_cast<uint8_t>(v);
}

uint16_t Get16(const uint8_t* d, int32_t a) {
    return static_cast<uint16_t>((d[a] << 8) | d[a + 1]);
}

// Each directory entry is four bytes at kDirectory + 4 × entry: the entry's tag from kTags, the
// count, and the big-endian pointer to its data.
void SetDir(uint8_t* d, int entry, uint8_t count, int32_t address) {
    const int32_t at = kDirectory + 4 * entry;
    d[at] = kTags[entry];
    d[at + 1] = count;
    Put16(d, at + 2, PointerOf(address));
}

// One channel of the list as pack and expand see it.
struct Channel {
    int system;    // 0 to 3
    int index;     // record index
    uint8_t code;  // the radio's code: 27 written as 26
    int trunkNo;   // running number over Passport and LTR channels, -1 for others
    int ltrNo;     // running number over LTR channels, -1 for others
    uint8_t* record;
};

// Walks the working list in order and skips entries whose code names no system or whose index is
// past the system's records. SmarTrunk channels are listed with the conventional code; Blocks
// records them through the block flags instead, and Expand restores the code from those flags.
std::vector<Channel> ChannelsOf(cmcEeprom& image) {
    std::vector<Channel> list;
    uint8_t* d = image.Data();
    const int length = wa::ListLength(image);
    int trunk = 0, ltr = 0;
    for (int j = 0; j < length; ++j) {
        const wa::ListEntry e = wa::Entry(image, j);
        const int system = wa::SystemOfCode(e.code);
        if (system < 0 || e.index >= wa::kRecordsPerSystem) continue;
        Channel c{system, e.index, e.code == wa::kCodeSmarTrunk ? uint8_t(wa::kCodeConv) : e.code,
                  -1,     -1,      d + wa::RecordAddress(system, e.index)};
        // Example: systems 1, 2, 0, 1 get trunkNo 0, -1, 1, 2 and ltrNo 0, -1, -1, 1.
        if (system == 0 || system == 1) c.trunkNo = trunk++;
        if (system == 1) c.ltrNo = ltr++;
        list.push_back(c);
    }
    return list;
}

// Holds the write position and the overflow flag that all steps of one Run share.
class Packer {
  public:
    explicit Packer(cmcEeprom& image) : m_image(image), m_d(image.Data()) {}

    // The steps must run in this order because each appends at m_pos where the previous one
    // stopped, and zeroing first leaves every byte not written as 0. A step that overflows stops
    // its own items, but the later steps still run; the result is false when any step overflowed.
    bool Run() {
        std::memset(m_d + kDataStart, 0, kDataSize);
        std::memset(m_d + kDirectory, 0, 4 * kEntries);
        m_channels = ChannelsOf(m_image);
        m_pos = kDataStart;
        Blocks();
        Entry0();
        Entry1();
        Entries2And3();
        Entry4();
        Tables();
        Entry8();
        Entry9();
        Closing();
        return !m_overflow;
    }

  private:
    // The item ending at end fits when end is at most limit; a miss sets the overflow flag, which
    // nothing clears.
    bool Fits(int32_t end, int32_t limit) {
        if (end <= limit) return true;
        m_overflow = true;
        return false;
    }

    // Splits the channel list into runs of SmarTrunk and other channels, one block per run, flags
    // the SmarTrunk blocks and counts each block's channels as a big-endian word. Example: systems
    // 2, 2, 3, 3, 0 give block sizes 2, 2, 1, with only block 1 flagged.
    void Blocks() {
        std::memset(m_d + wa::kFlags, 0, 2);
        std::memset(m_d + wa::kBlockSizes, 0, 2 * wa::kBlockCount);
        int block = -1;
        bool smar = false;
        for (size_t j = 0; j < m_channels.size(); ++j) {
            const bool isSmar = m_channels[j].system == 3;
            if (j == 0 || isSmar != smar) ++block;
            smar = isSmar;
            if (block >= wa::kBlockCount) {  // the block table cannot tell the systems apart
                m_overflow = true;
                return;
            }
            if (isSmar) wa::SetFlag(m_image, block, true);
            const int32_t at = wa::kBlockSizes + 2 * block;
            Put16(m_d, at, static_cast<uint16_t>(Get16(m_d, at) + 1));
        }
    }

    // One item per listed channel: the record's first kDirItem bytes, with the first four replaced
    // by the one-based position, the code, the zero-based position and the trunk number (255 for
    // channels without one).
    void Entry0() {
        SetDir(m_d, 0, static_cast<uint8_t>(m_channels.size()), m_pos);
        for (size_t j = 0; j < m_channels.size(); ++j) {
            const Channel& c = m_channels[j];
            uint8_t* item = m_d + m_pos;
            std::memcpy(item, c.record, rec::kDirItem);
            item[0] = static_cast<uint8_t>(j + 1);
            item[1] = c.code;
            item[2] = static_cast<uint8_t>(j);
            item[3] = c.trunkNo >= 0 ? static_cast<uint8_t>(c.trunkNo) : 255;
            m_pos += rec::kDirItem;
        }
    }

    // Writes the pointer table of the items that started at starts; the directory entry points
    // at the table.
    void Table(int entry, const std::vector<int32_t>& starts, int32_t limit) {
        SetDir(m_d, entry, static_cast<uint8_t>(starts.size()), m_pos);
        for (int32_t s : starts) {
            Put16(m_d, m_pos, PointerOf(s));
            m_pos += 2;
        }
        if (m_pos >= limit) m_overflow = true;
    }

    // Only LTR channels (system 1) get an item: the repeater head followed by n repeaters, n being
    // the record's repeater count capped at kRepeaterMax. Byte 1 holds ltrNo + 1, which Expand
    // uses to find the channel again.
    void Entry1() {
        std::vector<int32_t> starts;
        bool any = false;
        for (const Channel& c : m_channels) {
            if (c.system != 1) continue;
            any = true;
            const int n = std::min<int>(c.record[rec::kRepeaterCount], rec::kRepeaterMax);
            const int32_t size = rec::kRepeaterHeadSize + rec::kRepeaterSize * n;
            if (!Fits(m_pos + size, kLowLimit)) break;
            uint8_t* item = m_d + m_pos;
            std::memcpy(item, c.record + rec::kRepeaterHead, rec::kRepeaterHeadSize);
            item[0] = 24;
            item[1] = static_cast<uint8_t>(c.ltrNo + 1);
            item[2] = static_cast<uint8_t>(n);
            std::memcpy(item + rec::kRepeaterHeadSize, c.record + rec::kRepeaters,
                        rec::kRepeaterSize * n);
            starts.push_back(m_pos);
            m_pos += size;
        }
        // Table overflows at m_pos >= limit, so kLowLimit + 1 gives the same bound as Fits: the
        // pointer table may end exactly at kLowLimit.
        if (any) Table(1, starts, kLowLimit + 1);
    }

    // Entry 2 always gets count 5 and 150 bytes left zero by Run's memset. Entry 3 copies all
    // kSeedCount seeds but counts only the non-zero ones, at least 1: three non-zero seeds give 3,
    // none gives 1.
    void Entries2And3() {
        SetDir(m_d, 2, 5, m_pos);
        if (!Fits(m_pos + 150, kLowLimit)) return;
        m_pos += 150;
        const uint8_t* seeds = m_d + wa::kSeeds;
        int nonZero = 0;
        for (int i = 0; i < wa::kSeedCount; ++i) {
            const uint8_t* s = seeds + 4 * i;
            nonZero += (s[0] | s[1] | s[2] | s[3]) != 0;
        }
        SetDir(m_d, 3, static_cast<uint8_t>(std::max(nonZero, 1)), m_pos);
        if (!Fits(m_pos + 4 * wa::kSeedCount, kLowLimit)) return;
        std::memcpy(m_d + m_pos, seeds, 4 * wa::kSeedCount);
        m_pos += 4 * wa::kSeedCount;
    }

    // Trunk data of kTrunkSize bytes for each channel with a trunk number, reached through a
    // pointer table in trunk-number order, which Expand pairs with the k-th trunk channel.
    void Entry4() {
        std::vector<int32_t> starts;
        bool any = false;
        for (const Channel& c : m_channels) {
            if (c.trunkNo < 0) continue;
            any = true;
            if (!Fits(m_pos + rec::kTrunkSize, kLowLimit)) break;
            std::memcpy(m_d + m_pos, c.record + rec::kTrunk, rec::kTrunkSize);
            starts.push_back(m_pos);
            m_pos += rec::kTrunkSize;
        }
        if (any) Table(4, starts, kLowLimit + 1);
    }

    void Tables() {
        struct T {
            int entry;
            int list;
            int32_t from;
            int32_t size;
            int count;
            int tag;
        };
        const T tables[] = {
            {5, wa::kListEncoders, wa::kEncoders, wa::kEncoderSize, wa::kEncoderCount, 48},
            {6, wa::kListDecoders, wa::kDecoders, wa::kDecoderSize, wa::kDecoderCount, 49},
            {7, wa::kListStations, wa::kStations, wa::kStationSize, wa::kStationCount, -1},
        };
        for (const T& t : tables) {
            // The count is the working list's low byte, capped at the table's size; items are
            // copied as one run with no pointer table, and the entry is written even when nothing
            // fits.
            const int want = std::min(wa::ListCount(m_image, t.list) & 0xFF, t.count);
            const int32_t start = m_pos;
            int written = 0;
            for (int i = 0; i < want; ++i) {
                if (!Fits(m_pos + t.size, kLowLimit)) break;
                std::memcpy(m_d + m_pos, m_d + t.from + t.size * i, t.size);
                // Encoders and decoders get their tag in the first byte; stations keep their own
                // first byte.
                if (t.tag >= 0) m_d[m_pos] = static_cast<uint8_t>(t.tag);
                m_pos += t.size;
                ++written;
            }
            SetDir(m_d, t.entry, static_cast<uint8_t>(written), start);
        }
    }

    // For each trunk channel, m talk-group ids of two bytes followed by m talk groups, m being the
    // first byte of its trunk data capped at kTalkGroupMax. These items are bounded by kHighLimit
    // rather than kLowLimit.
    void Entry8() {
        std::vector<int32_t> starts;
        bool any = false;
        for (const Channel& c : m_channels) {
            if (c.trunkNo < 0) continue;
            any = true;
            const int m = std::min<int>(c.record[rec::kTrunk], rec::kTalkGroupMax);
            const int32_t start = m_pos;
            bool fits = true;
            for (int k = 0; k < m && fits; ++k) {
                fits = Fits(m_pos + 10, kHighLimit);
                if (fits) {
                    std::memcpy(m_d + m_pos, c.record + rec::kTalkGroupIds + 2 * k, 2);
                    m_pos += 2;
                }
            }
            for (int k = 0; k < m && fits; ++k) {
                fits = Fits(m_pos + 18, kHighLimit);
                if (fits) {
                    std::memcpy(m_d + m_pos, c.record + rec::kTalkGroups + rec::kTalkGroupSize * k,
                                rec::kTalkGroupSize);
                    m_pos += rec::kTalkGroupSize;
                }
            }
            // A channel whose talk groups did not all fit gets no pointer, and no later channel's
            // talk groups are written.
            if (!fits) break;
            starts.push_back(start);
        }
        if (any) Table(8, starts, 0x7FD7);
    }

    // One companion item per channel in list order, stopping at the first that does not fit; the
    // count is the number written. Bytes 0 to 2 take the code, the position and, for LTR channels,
    // the LTR number.
    void Entry9() {
        const int32_t start = m_pos;
        std::vector<int32_t> items(m_channels.size(), -1);
        size_t written = 0;
        for (size_t w = 0; w < m_channels.size(); ++w) {
            const Channel& c = m_channels[w];
            if (!Fits(m_pos + 40, kHighLimit)) break;
            uint8_t* item = m_d + m_pos;
            std::memcpy(item, c.record + rec::kCompanion, rec::kCompanionSize);
            item[0] = c.code;
            item[1] = static_cast<uint8_t>(w);
            if (c.system == 1) item[2] = static_cast<uint8_t>(c.ltrNo);
            // For Passport channels bytes 26 and 27 hold the black-list pointer, zero until one is
            // written below.
            if (c.system == 0) item[26] = item[27] = 0;
            items[w] = m_pos;
            m_pos += rec::kCompanionSize;
            written = w + 1;
        }
        SetDir(m_d, 9, static_cast<uint8_t>(written), start);
        // Black lists follow all companion items; only Passport channels with a non-zero list get
        // one, and items[w] tells where to patch its pointer. Expand reads a zero pointer as no
        // list.
        for (size_t w = 0; w < written; ++w) {
            const Channel& c = m_channels[w];
            if (c.system != 0) continue;
            const uint8_t* list = c.record + rec::kBlackList;
            if (std::all_of(list, list + rec::kBlackListSize, [](uint8_t b) { return b == 0; }))
                continue;
            if (!Fits(m_pos + 24, kHighLimit)) return;
            std::memcpy(m_d + m_pos, list, rec::kBlackListSize);
            Put16(m_d, items[w] + 26, PointerOf(m_pos));
            m_pos += rec::kBlackListSize;
        }
    }

    // Closes the data with the eight bytes of kMaker when they fit; entry 10 then points just past
    // the last byte written, with count 156.
    void Closing() {
        if (Fits(m_pos + 8, kHighLimit)) {
            std::memcpy(m_d + m_pos, kMaker, 8);
            m_pos += 8;
        }
        SetDir(m_d, 10, 156, m_pos);
    }

    cmcEeprom& m_image;
    uint8_t* m_d;
    std::vector<Channel> m_channels;
    int32_t m_pos = kDataStart;
    bool m_overflow = false;
};

// Reads of the radio's region that never leave it: bytes outside read as 0.
class Region {
  public:
    explicit Region(const uint8_t* d) : m_d(d) {}
    void Copy(uint8_t* to, int32_t from, int32_t n) const {
        for (int32_t i = 0; i < n; ++i) to[i] = Byte(from + i);
    }
    // Any address outside 0 to kRegionEnd reads as 0, so a pointer from a damaged directory yields
    // zeros rather than bytes past the radio's region.
    uint8_t Byte(int32_t a) const { return a >= 0 && a < kRegionEnd ? m_d[a] : 0; }
    uint16_t Word(int32_t a) const { return static_cast<uint16_t>((Byte(a) << 8) | Byte(a + 1)); }

  private:
    const uint8_t* m_d;
};

}  // namespace

// Reads the four bytes SetDir wrote: tag, count and big-endian pointer.
DirEntry Directory(const cmcEeprom& image, int entry) {
    const int32_t at = kDirectory + 4 * entry;
    return {image.GetByte(at), image.GetByte(at + 1),
            static_cast<uint16_t>((image.GetByte(at + 2) << 8) | image.GetByte(at + 3))};
}

// False without a work area or on overflow; after an overflow the region holds only what fit.
bool Pack(cmcEeprom& image) {
    if (!wa::HasWorkArea(image)) return false;
    return Packer(image).Run();
}

// Does nothing without a work area. Records are rebuilt in the order entry 0 lists them, each
// system's records numbered from 0 in that order.
void Expand(cmcEeprom& image) {
    if (!wa::HasWorkArea(image)) return;
    uint8_t* d = image.Data();
    const Region r(d);
    std::array<DirEntry, kEntries> dir;
    for (int e = 0; e < kEntries; ++e) dir[e] = Directory(image, e);
    auto address = [&dir](int e) { return int32_t{dir[e].pointer} + kPointerBase; };

    // Channels: directory items give the list, companion items complete the records.
    std::vector<Channel> channels;
    std::array<int, wa::kSystemCount> perSystem{};
    const int n = std::min<int>(dir[0].count, wa::kListLength);
    int trunk = 0, ltr = 0;
    for (int j = 0; j < n; ++j) {
        const int32_t item = address(0) + rec::kDirItem * j;
        uint8_t code = r.Byte(item + 1);
        int system = wa::SystemOfCode(code);
        // A conventional code in a block flagged by Pack marks a SmarTrunk channel.
        if (code == wa::kCodeConv && wa::Flag(image, wa::BlockOf(image, j))) {
            system = 3;
            code = wa::kCodeSmarTrunk;
        }
        // Channels of unknown codes stay in the vector with no record, so position w still matches
        // companion item w.
        Channel c{system, -1, code, -1, -1, nullptr};
        if (system >= 0) {
            c.index = perSystem[system]++;
            c.record = d + wa::RecordAddress(system, c.index);
            r.Copy(c.record, item, rec::kDirItem);
            if (system == 0 || system == 1) c.trunkNo = trunk++;
            if (system == 1) c.ltrNo = ltr++;
        }
        channels.push_back(c);
    }
    // The list holds only the channels of known systems, in order.
    {
        int p = 0;
        for (const Channel& c : channels) {
            // Known channels take their rebuilt index; the rest of the list is cleared to
            // kCodeNone.
            if (c.system >= 0) wa::SetEntry(image, p++, {c.code, static_cast<uint8_t>(c.index)});
        }
        const int listed = p;
        for (; p < wa::kListLength; ++p) wa::SetEntry(image, p, {wa::kCodeNone, 0});
        p = listed;
        wa::SetListCount(image, wa::kListChannels, p);
        for (int s = 0; s < wa::kSystemCount; ++s)
            wa::SetListCount(image, wa::kListSystem0 + s, perSystem[s]);
    }

    // Companion items are matched by position, capped at the number of channels read from entry 0.
    const int companions = std::min<int>(dir[9].count, static_cast<int>(channels.size()));
    for (int w = 0; w < companions; ++w) {
        const Channel& c = channels[w];
        if (!c.record) continue;
        const int32_t item = address(9) + rec::kCompanionSize * w;
        r.Copy(c.record + rec::kCompanion, item, rec::kCompanionSize);
        if (c.system != 0) continue;
        // Passport records take bytes 24 and 25 from the copy at kPassportFlagsCopy, and bytes 26
        // and 27 of the item as the black-list pointer.
        c.record[24] = c.record[rec::kPassportFlagsCopy];
        c.record[25] = c.record[rec::kPassportFlagsCopy + 1];
        const uint16_t black = r.Word(item + 26);
        if (black) r.Copy(c.record + rec::kBlackList, black + kPointerBase, rec::kBlackListSize);
    }

    // Returns the first channel with a record whose running number, chosen by pick, equals k; null
    // when there is none.
    auto nth = [&channels](auto pick, int k) -> const Channel* {
        for (const Channel& c : channels) {
            if (c.record && pick(c) == k) return &c;
        }
        return nullptr;
    };
    // Entry 1: repeater heads and repeaters, by the LTR running number in each item.
    for (int i = 0; i < dir[1].count; ++i) {
        const int32_t item = r.Word(address(1) + 2 * i) + kPointerBase;
        // Items carry ltrNo + 1; an item naming no LTR channel is skipped.
        const Channel* c = nth([](const Channel& x) { return x.ltrNo; }, r.Byte(item + 1) - 1);
        if (!c) continue;
        const int count = std::min<int>(r.Byte(item + 2), rec::kRepeaterMax);
        r.Copy(c->record + rec::kRepeaterHead, item, rec::kRepeaterHeadSize);
        r.Copy(c->record + rec::kRepeaters, item + rec::kRepeaterHeadSize,
               rec::kRepeaterSize * count);
    }
    // Entries 4 and 8: trunk data and talk groups, by the running number over Passport and LTR.
    for (int k = 0; k < dir[4].count; ++k) {
        // Running out of trunk channels ends the loop; the remaining pointers have no record to
        // fill.
        const Channel* c = nth([](const Channel& x) { return x.trunkNo; }, k);
        if (!c) break;
        r.Copy(c->record + rec::kTrunk, r.Word(address(4) + 2 * k) + kPointerBase, rec::kTrunkSize);
    }
    for (int k = 0; k < dir[8].count; ++k) {
        const Channel* c = nth([](const Channel& x) { return x.trunkNo; }, k);
        if (!c) break;
        const int32_t item = r.Word(address(8) + 2 * k) + kPointerBase;
        // m is read from the trunk data the entry 4 loop just copied, so that loop must run first;
        // it is the same count Pack used to size the item.
        const int m = std::min<int>(c->record[rec::kTrunk], rec::kTalkGroupMax);
        r.Copy(c->record + rec::kTalkGroupIds, item, 2 * m);
        r.Copy(c->record + rec::kTalkGroups, item + 2 * m, rec::kTalkGroupSize * m);
    }

    // Seeds and the three tables.
    r.Copy(d + wa::kSeeds, address(3), 4 * wa::kSeedCount);
    // All-zero seeds give a list count of 0, although Pack always writes at least 1 into the
    // directory.
    const bool noSeeds = std::all_of(d + wa::kSeeds, d + wa::kSeeds + 4 * wa::kSeedCount,
                                     [](uint8_t b) { return b == 0; });
    // The count of a damaged directory is held to the fifty seeds the radio has.
    wa::SetListCount(image, wa::kListSeeds,
                     noSeeds ? 0 : std::min<int>(dir[3].count, wa::kSeedCount));
    struct T {
        int entry;
        int list;
        int32_t to;
        int32_t size;
        int max;
    };
    const T tables[] = {
        {5, wa::kListEncoders, wa::kEncoders, wa::kEncoderSize, wa::kEncoderCount},
        {6, wa::kListDecoders, wa::kDecoders, wa::kDecoderSize, wa::kDecoderCount},
        {7, wa::kListStations, wa::kStations, wa::kStationSize, wa::kStationCount},
    };
    for (const T& t : tables) {
        // A count above the table's capacity is cut to it; items are read as one contiguous run,
        // as Tables in the Packer wrote them.
        const int count = std::min<int>(dir[t.entry].count, t.max);
        r.Copy(d + t.to, address(t.entry), t.size * count);
        wa::SetListCount(image, t.list, count);
    }
}

}  // namespace memmap
