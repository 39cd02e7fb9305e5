/*
 * Maps clipboard entries of each record kind onto byte spans of an EEPROM image, and copies them
 * out of the image and back into it. EntrySpans is the one place that turns a kind and an index
 * into addresses, so Take and Put agree on the layout. Both stop at the first index it rejects.
 * Entries are held as raw byte vectors, except black-list entries, which hold a single 0 or 1 for
 * their bit.
 */
#include "clone/cells/cmcClipCh.h"

#include "clone/image/cmcEeprom.h"
#include "clone/model/indWorkArea.h"

// Fixed-size kinds place an entry at base + size × index after a bound check. For example, user
// character 3 spans the 2 bytes at kUserChars + 6. Repeaters, talk groups and black-list bits live
// inside the record chosen by context.channelSystem and context.channel. Every other channel kind
// takes index itself as the record number in context.system.
bool EntrySpans(int kind, int index, const indRecordContext& context, const cmcEeprom& image,
                cmcEntrySpan spans[2], int* count) {
    *count = 1;
    const auto channelOk = [](int system, int i) {
        return system >= 0 && system < wa::kSystemCount && i >= 0 && i < wa::kRecordsPerSystem;
    };
    if (index < 0) return false;
    switch (kind) {
        case kKindUserChar:
            if (index >= 16) return false;
            spans[0] = {wa::kUserChars + 2 * index, 2};
            return true;
        case kKindEncoder:
            if (index >= wa::kEncoderCount) return false;
            spans[0] = {wa::kEncoders + wa::kEncoderSize * index, wa::kEncoderSize};
            return true;
        case kKindDecoder:
            if (index >= wa::kDecoderCount) return false;
            spans[0] = {wa::kDecoders + wa::kDecoderSize * index, wa::kDecoderSize};
            return true;
        case kKindSeed:
            if (index >= wa::kSeedCount) return false;
            spans[0] = {wa::kSeeds + 4 * index, 4};
            return true;
        case kKindStation:
            if (index >= wa::kStationCount) return false;
            spans[0] = {wa::kStations + wa::kStationSize * index, wa::kStationSize};
            return true;
        case kKindListEntry:
            if (index >= wa::kListLength) return false;
            spans[0] = {wa::kChannelList + 2 * index, 2};
            return true;
        case kKindRepeater:
        case kKindTalkGroup:
        case kKindBlackList: {
            if (!channelOk(context.channelSystem, context.channel)) return false;
            const int32_t r = wa::RecordAddress(context.channelSystem, context.channel);
            if (kind == kKindRepeater) {
                if (index >= rec::kRepeaterMax) return false;
                spans[0] = {r + rec::kRepeaters + rec::kRepeaterSize * index, rec::kRepeaterSize};
            } else if (kind == kKindTalkGroup) {
                if (index >= rec::kTalkGroupMax) return false;
                spans[0] = {r + rec::kTalkGroups + rec::kTalkGroupSize * index,
                            rec::kTalkGroupSize};
                // A talk group's second span is its 2-byte receive ID, kept in a separate table of
                // the same record, so one entry carries both pieces.
                spans[1] = {r + rec::kTalkGroupIds + 2 * index, 2};
                *count = 2;
            } else {
                if (index >= 128) return false;
                // Eight entries share a byte; Take and Put pick the bit with 0x80 >> (index % 8),
                // so entry 10 is bit 0x20 of byte 1.
                spans[0] = {r + rec::kBlackList + index / 8, 1};  // one bit of it
            }
            return true;
        }
        default:
            if (!IsChannelKind(kind) || !channelOk(context.system, index)) return false;
            // The first 4 bytes of the record are skipped, so a paste never overwrites the
            // target's directory head.
            spans[0] = {wa::RecordAddress(context.system, index) + 4, wa::kRecordSize - 4};
            (void)image;
            return true;
    }
}

bool cmcClipCh::Take(const cmcEeprom& image, int kind, int first, int count,
                     const indRecordContext& context) {
    m_entries.clear();
    m_kind = kind;
    for (int i = first; i < first + count; ++i) {
        cmcEntrySpan spans[2];
        int n = 0;
        // A run that crosses the end of its table is taken only up to that end.
        if (!EntrySpans(kind, i, context, image, spans, &n)) break;
        std::vector<uint8_t> bytes;
        for (int s = 0; s < n; ++s) {
            if (kind == kKindBlackList) {
                bytes.push_back((image.GetByte(spans[s].address) >> (7 - i % 8)) & 1);
                continue;
            }
            const size_t at = bytes.size();
            bytes.resize(at + static_cast<size_t>(spans[s].size));
            image.ReadBlock(spans[s].address, bytes.data() + at, spans[s].size);
        }
        m_entries.push_back(std::move(bytes));
    }
    return !m_entries.empty();
}

// Entry k goes to index first + k, so entries taken at one position can be pasted at another.
// Writing stops at count, at the number of held entries, or at the first index without a place.
int cmcClipCh::Put(cmcEeprom& image, int kind, int first, int count,
                   const indRecordContext& context) const {
    int written = 0;
    for (int k = 0; k < count && k < Count(); ++k) {
        const int i = first + k;
        cmcEntrySpan spans[2];
        int n = 0;
        if (!EntrySpans(kind, i, context, image, spans, &n)) break;
        const std::vector<uint8_t>& bytes = m_entries[static_cast<size_t>(k)];
        size_t at = 0;
        for (int s = 0; s < n; ++s) {
            if (kind == kKindBlackList) {
                const auto mask = static_cast<uint8_t>(0x80u >> (i % 8));
                const uint8_t old = image.GetByte(spans[s].address);
                image.SetByte(spans[s].address,
                              bytes.empty() || !bytes[0] ? (old & ~mask) : (old | mask));
                continue;
            }
            if (at + static_cast<size_t>(spans[s].size) > bytes.size()) break;
            image.WriteBlock(spans[s].address, bytes.data() + at, spans[s].size);
            at += static_cast<size_t>(spans[s].size);
        }
        ++written;
    }
    return written;
}

cmcClipCh& cmcClipCh::Instance() {
    static cmcClipCh clip;
    return clip;
}
