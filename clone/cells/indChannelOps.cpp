// Channel edit operations of list rows: Copy, Paste, Carry Up and Down, Clear, Delete and Insert
// over whole entries of one record kind, with the references between the tables kept
// consistent, and the removal and insertion of single entries that move the later ones.
#include <algorithm>
#include <array>
#include <vector>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcClipCh.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/indCellCall.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indDocument.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indWorkArea.h"

namespace {

using Cap = cmcCellCapsule;
using F = indField;

// The number of entries of a kind in use.
int EntryCount(const cmcEeprom& image, int kind, const indRecordContext& context) {
    // Fixed tables give their full size whether or not entries are used, talk groups are counted
    // for the context's channel, and every other kind reads the count of its list from ListOfKind;
    // a kind with no list counts 0.
    if (kind == kKindUserChar) return 16;
    if (kind == kKindBlackList) return 128;
    if (kind == kKindRepeater) return rec::kRepeaterMax;
    if (kind == kKindTalkGroup)
        return wa::TalkGroups(image, context.channelSystem, context.channel);
    const int list = ListOfKind(kind, context.system);
    return list >= 0 ? wa::ListCount(image, list) : 0;
}

// Talk groups keep their count in the trunk byte of the context channel's record and, because
// ListOfKind also gives them a list, in that list's count too; a kind with no list and not a talk
// group is left unchanged.
void SetEntryCount(cmcEeprom& image, int kind, const indRecordContext& context, int count) {
    if (kind == kKindTalkGroup) {
        const int32_t r = wa::RecordAddress(context.channelSystem, context.channel);
        image.SetByte(r + rec::kTrunk, static_cast<uint8_t>(count));
    }
    const int list = ListOfKind(kind, context.system);
    if (list >= 0) wa::SetListCount(image, list, count);
}

// Copies entry `from` over entry `to` of the same kind.
void MoveEntry(cmcEeprom& image, int kind, int from, int to, const indRecordContext& context) {
    // Channel kinds copy the raw record of the context's system byte for byte; other kinds go
    // through a one-entry clip, and nothing is written when Take fails.
    if (IsChannelKind(kind)) {  // channels move whole, with their talk groups and black lists
        std::vector<uint8_t> bytes(wa::kRecordSize);
        image.ReadBlock(wa::RecordAddress(context.system, from), bytes.data(), wa::kRecordSize);
        image.WriteBlock(wa::RecordAddress(context.system, to), bytes.data(), wa::kRecordSize);
        return;
    }
    // A local clip is used so that the shared clipboard that Copy fills through
    // cmcClipCh::Instance keeps its contents.
    cmcClipCh scratch;
    if (scratch.Take(image, kind, from, 1, context)) scratch.Put(image, kind, to, 1, context);
}

// ---- references between the tables ---------------------------------------------------------

// Where references to entries of a kind are kept: the channel byte (records in use) and, for
// encoder entries, the three response references of every decoder entry.
int ReferenceByte(int kind) {
    // The offset within each channel record where a reference to an entry of this kind is stored;
    // -1 means the kind has no references and RenumberReferences leaves the image unchanged.
    switch (kind) {
        case kKindListEntry:
            return 10;
        case kKindEncoder:
            return 15;
        case kKindDecoder:
            return 13;
        default:
            return -1;
    }
}

// map takes an old entry index and returns the new one; a stored 255 means no reference and is
// never passed to map.
template <typename Map>
void RenumberReferences(cmcEeprom& image, int kind, Map map) {
    const int offset = ReferenceByte(kind);
    if (offset < 0) return;
    auto fix = [&](int32_t at) {
        const uint8_t m = image.GetByte(at);
        if (m == 255) return;
        const int v = map(m);
        // Any mapped value outside 0..254 is stored as 255, so a map that returns 255 or -1 turns
        // the reference into none.
        image.SetByte(at, static_cast<uint8_t>(v < 0 || v > 254 ? 255 : v));
    };
    for (int system = 0; system < wa::kSystemCount; ++system) {
        // List 1 + system holds the count of that system's records, capped at the records a system
        // can hold, so only records in use are rewritten.
        const int n = std::min(wa::ListCount(image, 1 + system), wa::kRecordsPerSystem);
        for (int i = 0; i < n; ++i) fix(wa::RecordAddress(system, i) + offset);
    }
    if (kind == kKindEncoder) {
        for (int d = 0; d < wa::kDecoderCount; ++d) {
            const int32_t base = wa::kDecoders + wa::kDecoderSize * d;
            // Decoder bytes 4 to 6 are the three response references to encoder entries.
            for (int r = 4; r <= 6; ++r) fix(base + r);
        }
    }
}

// The special positions of the channel list.
struct Specials {
    // The image addresses that hold channel-list positions. Remember records which channel each
    // one names and Restore looks that channel up again after the list has been rearranged, so the
    // specials follow their channels rather than their old positions.
    static constexpr int kCount = 5;
    static constexpr int32_t kAt[kCount] = {kSpecialFirst, kSpecialSecond, kHeld910, kHeld911,
                                            kHeld328};
    std::array<wa::ListEntry, kCount> pair{};
    std::array<bool, kCount> set{};

    void Remember(const cmcEeprom& image) {
        for (int i = 0; i < kCount; ++i) {
            const uint8_t p = image.GetByte(kAt[i]);
            // A byte at or above the list length names no position; the fifth special counts only
            // while bit 0x20 of its flag byte is set.
            set[i] = p < wa::kListLength && (i != 4 || (image.GetByte(kHeld328Flag) & 0x20));
            if (set[i]) pair[i] = wa::Entry(image, p);
        }
    }
    void Restore(cmcEeprom& image) const {
        for (int i = 0; i < kCount; ++i) {
            if (!set[i]) continue;
            const int p = wa::Find(image, pair[i].code, pair[i].index);
            image.SetByte(kAt[i], static_cast<uint8_t>(p));
        }
    }
};

// A channel-list position was removed: references to it become none, later ones move up.
void ListPositionRemoved(cmcEeprom& image, int position) {
    // Example with position 3 removed: a reference to 3 becomes 255, 5 becomes 4, and 2 stays 2.
    RenumberReferences(image, kKindListEntry, [position](int m) {
        return m == position ? 255 : (m > position ? m - 1 : m);
    });
    for (int32_t at : Specials::kAt) {
        const int m = image.GetByte(at);
        // The held position is ignored unless bit 0x20 of its flag byte marks it as set.
        if (at == kHeld328 && !(image.GetByte(kHeld328Flag) & 0x20)) continue;
        if (m == 255) continue;
        if (m == position) {
            image.SetByte(at, 255);
        } else if (m > position && m < wa::kListLength) {
            image.SetByte(at, static_cast<uint8_t>(m - 1));
        }
    }
}

// ---- one entry ------------------------------------------------------------------------------

uint32_t RemoveAt(cmcEeprom& image, int kind, int p, const indRecordContext& context) {
    // A list position is resolved to the channel kind of the system its code names, and that
    // channel is removed; its list position then goes as part of the channel removal.
    if (kind == kKindListEntry) {  // a list position stands for the channel it names
        if (p < 0 || p >= wa::ListLength(image)) return 0;
        const wa::ListEntry e = wa::Entry(image, p);
        indRecordContext c = context;
        c.system = wa::SystemOfCode(e.code);
        if (c.system < 0) return 0;
        return RemoveAt(image, kKindChannel15 + c.system, e.index, c);
    }
    const int count = EntryCount(image, kind, context);
    // Out-of-range positions change nothing and report no change bits.
    if (p < 0 || p >= count) return 0;
    if (IsChannelKind(kind)) {
        const uint8_t code = wa::CodeOfSystem(context.system);
        // The list position is looked up before the records move, while index p still names the
        // channel being removed.
        const int position = wa::Find(image, code, p);
        // Each later record moves down one, the freed last record is cleared to defaults and the
        // count drops by one.
        for (int i = p; i + 1 < count; ++i) MoveEntry(image, kind, i + 1, i, context);
        ClearEntry(image, kind, count - 1, context);
        SetEntryCount(image, kind, context, count - 1);
        // A channel that no list position names (255) leaves the list and its references
        // untouched.
        if (position != 255) {
            wa::Remove(image, code, position);
            ListPositionRemoved(image, position);
        }
        return kChangeAll;
    }
    for (int i = p; i + 1 < count; ++i) MoveEntry(image, kind, i + 1, i, context);
    ClearEntry(image, kind, count - 1, context);
    // Repeaters and user characters are fixed tables whose count never changes; their last entry
    // is only cleared.
    if (kind != kKindRepeater && kind != kKindUserChar)
        SetEntryCount(image, kind, context, count - 1);
    // References to the removed entry become none and references to later entries move down one.
    RenumberReferences(image, kind, [p](int m) { return m == p ? 255 : (m > p ? m - 1 : m); });
    return kChangeAll;
}

bool InsertAt(cmcEeprom& image, int kind, int p, const indRecordContext& context) {
    // List positions and black-list bits cannot be inserted; the caller sees false.
    if (kind == kKindListEntry || kind == kKindBlackList) return false;
    const int count = EntryCount(image, kind, context);
    const indKindLimit limit = KindLimit(kind);
    const bool fixed = kind == kKindRepeater || kind == kKindUserChar;
    // Example for a fixed table of 8 entries: n is 7, entries p..6 move to p+1..7 and the old
    // entry 7 is lost.
    const int n = fixed ? count - 1 : count;  // the last entry of a fixed table falls off
    // A position equal to n appends; a counted table already past its limit's last index refuses.
    if (p < 0 || p > n || (!fixed && count > limit.last)) return false;
    if (IsChannelKind(kind)) {
        int total = 0;
        // Lists 1 to 4 are the channel counts of the four systems, summed against the overall
        // channel limit; the combined channel list must also have room for one more position.
        for (int l = 1; l <= 4; ++l) total += wa::ListCount(image, l);
        if (total >= wa::kChannelLimit || wa::ListLength(image) >= wa::kListLength) return false;
    }
    // Entries move from the top down so that none is overwritten before it has been copied.
    for (int i = n; i > p; --i) MoveEntry(image, kind, i - 1, i, context);
    ClearEntry(image, kind, p, context);
    if (!fixed) SetEntryCount(image, kind, context, count + 1);
    if (IsChannelKind(kind)) {
        const uint8_t code = wa::CodeOfSystem(context.system);
        const int length = wa::ListLength(image);
        // Positions naming this system's channels at or after p are raised by one so that they
        // still name the same channels after the shift; the new channel is then appended at the
        // end of the list.
        for (int i = 0; i < length; ++i) {
            wa::ListEntry e = wa::Entry(image, i);
            if (e.code == code && e.index >= p) {
                ++e.index;
                wa::SetEntry(image, i, e);
            }
        }
        wa::Append(image, code, p);
    } else {
        // References to entries at or after p move up one, keeping them on the entries they named.
        RenumberReferences(image, kind, [p](int m) { return m >= p ? m + 1 : m; });
    }
    return true;
}

// ---- the operations -------------------------------------------------------------------------

struct Range {
    // Both ends are inclusive.
    int first;
    int last;
    int Count() const { return last - first + 1; }
};

// A selection made in either direction is put in ascending order; without one, the range is the
// single row under the argument.
Range RangeOf(const indCall& call) {
    const Cap& cap = call.cap;
    if (cap.selection.set) {
        return {std::min(cap.selection.first, cap.selection.last),
                std::max(cap.selection.first, cap.selection.last)};
    }
    return {call.argument, call.argument};
}

void Select(Cap& cap, int first, int last) {
    cap.newSelection.set = true;
    cap.newSelection.first = first;
    cap.newSelection.last = last;
}

// True when any row in the range loads and has an identity, which is what makes Paste and Delete
// ask before overwriting.
bool InUse(indCall& call, int first, int last) {
    for (int i = first; i <= last; ++i) {
        indChRecord r;
        if (r.Load(*call.image, call.kind, i, call.context) && r.Identity()) return true;
    }
    return false;
}

void SendRow(indCall& call, uint8_t event, int position) {
    // The list object's address is sent as the event's first value so receivers can tell which
    // list changed.
    if (call.events) call.events->Send(event, reinterpret_cast<intptr_t>(&call.list), position);
}

// Nothing happens unless the row under the argument lies within first..last; the selection is
// clipped to that window before it is copied to the shared clipboard.
void Copy(indCall& call, int first, int last) {
    const int a = call.argument;
    if (a < first || a > last) return;
    Range r = RangeOf(call);
    r.first = std::max(r.first, first);
    r.last = std::min(r.last, last);
    if (r.last < r.first) return;
    cmcClipCh::Instance().Take(*call.image, call.kind, r.first, r.Count(), call.context);
    Select(call.cap, r.first, r.last);
    ShowStatus(call.events, "GI_AppMess_S_Copy");
}

int Paste(indCall& call, int first, int last) {
    const int a = call.argument;
    cmcClipCh& clip = cmcClipCh::Instance();
    if (a < first || a > last || !clip.CanTake(call.kind)) return 0;
    // Example: a clip of 5 entries pasted at row 8 with last row 10 gives a count of 3.
    int count = std::min(clip.Count(), last - a + 1);
    cmcEeprom& image = *call.image;
    if (InUse(call, a, a + count - 1) && !AskOkCancel("GI_AppMess_Conv_Overwrite")) return 0;
    // Channel-list positions name channels: a paste overwrites positions in use only.
    if (call.kind == kKindListEntry) count = std::min(count, wa::ListLength(image) - a);
    if (count <= 0) return 0;
    int added = 0;
    const bool counted = IsListKind(call.kind);
    // For kinds without a count, have is set past the paste so the growing loop below never runs.
    const int have = counted ? EntryCount(image, call.kind, call.context) : a + count;
    // The list grows one row at a time, channels through AddChannel (stopping at the first
    // refusal), other kinds by raising the count, and each new row is announced.
    for (int i = have; i < a + count; ++i) {
        if (IsChannelKind(call.kind)) {
            if (wa::AddChannel(image, call.context.system) < 0) break;
        } else {
            SetEntryCount(image, call.kind, call.context, i + 1);
        }
        SendRow(call, kEvInsertRow, i);
        ++added;
    }
    // Only rows that exist now take entries: a list that could not grow keeps its end.
    if (counted) count = std::min(count, EntryCount(image, call.kind, call.context) - a);
    if (count <= 0) {
        ShowOverflow();
        return added;
    }
    clip.Put(image, call.kind, a, count, call.context);
    // A single entry posts its own row change; more than one posts a change of all lists.
    if (call.events) {
        if (count == 1)
            call.events->Post(kEvEntryChanged, a);
        else
            call.events->Post(kEvListsChanged);
    }
    Select(call.cap, a, a + count - 1);
    ShowStatus(call.events, "GI_AppMess_S_Paste");
    // The return value is the number of rows added, not the number pasted.
    return added;
}

void Carry(indCall& call, int first, int last, int f) {
    Range r = RangeOf(call);
    const int used = EntryCount(*call.image, call.kind, call.context);
    // Counted kinds and list positions cannot carry past the last entry in use.
    if (IsListKind(call.kind) || call.kind == kKindListEntry) last = std::min(last, used - 1);
    if (r.first < first || r.last > last) return;
    // A block already at the window's end cannot move further that way.
    if (f > 0 && r.last >= last) return;
    if (f < 0 && r.first <= first) return;
    cmcEeprom& image = *call.image;
    const int e = r.first, d = r.last, n = r.Count();
    // References are renumbered before the data moves. Example with rows 3..5 carried down (f +1):
    // 3..5 become 4..6 and the neighbour 6 becomes 3.
    RenumberReferences(image, call.kind, [&](int m) {
        if (m >= e && m <= d) return m + f;
        if (f > 0 && m == d + 1) return m - n;
        if (f < 0 && m == e - 1) return m + n;
        return m;
    });
    Specials specials;
    // Carrying list positions would leave the special addresses naming the wrong channels, so they
    // are remembered here and looked up again after the swap.
    if (call.kind == kKindListEntry) specials.Remember(image);
    // Two local clips swap the block with its neighbour without touching the shared clipboard.
    cmcClipCh moved, neighbour;
    moved.Take(image, call.kind, e, n, call.context);
    neighbour.Take(image, call.kind, f > 0 ? d + 1 : e - 1, 1, call.context);
    moved.Put(image, call.kind, e + f, n, call.context);
    neighbour.Put(image, call.kind, f > 0 ? e : d, 1, call.context);
    if (call.kind == kKindListEntry) specials.Restore(image);
    Select(call.cap, e + f, d + f);
}

void Clear(indCall& call, int first, int last) {
    // List positions and kinds that are not editable cannot be cleared; the entries are reset to
    // defaults in place after confirmation, not removed.
    if (!KindLimit(call.kind).editable || call.kind == kKindListEntry) return;
    Range r = RangeOf(call);
    r.first = std::max(r.first, first);
    r.last = std::min(r.last, last);
    if (r.last < r.first) return;
    if (!AskOkCancel("GI_AppMess_Conv_Clear")) return;
    for (int i = r.first; i <= r.last; ++i) {
        ClearEntry(*call.image, call.kind, i, call.context);
        if (call.events) call.events->Post(kEvEntryChanged, i);
    }
    ShowStatus(call.events, "GI_AppMess_S_Clear");
}

// The channel-list position of an entry of a channel or list kind (255 when none).
int PositionOf(const indCall& call, int index) {
    // A list row is its own position when it lies within the list; non-channel kinds have none
    // (255).
    if (call.kind == kKindListEntry) return index < wa::ListLength(*call.image) ? index : 255;
    if (!IsChannelKind(call.kind)) return 255;
    return wa::Find(*call.image, wa::CodeOfSystem(call.context.system), index);
}

void Delete(indCall& call, int first, int last) {
    if (!KindLimit(call.kind).editable) return;
    cmcEeprom& image = *call.image;
    Range r = RangeOf(call);
    r.first = std::max(r.first, first);
    // The range is clipped to entries in use and, for list positions, to the list length.
    r.last = std::min(r.last, std::min(last, EntryCount(image, call.kind, call.context) - 1));
    if (call.kind == kKindListEntry) r.last = std::min(r.last, wa::ListLength(image) - 1);
    if (r.last < r.first) return;
    if (InUse(call, r.first, r.last) && !AskOkCancel("GI_AppMess_Conv_Delete")) return;
    bool second = false, held328 = false;
    // Every position is checked before anything is removed: a range holding the first special or
    // either of the two held positions is refused as a whole, while the second special and the
    // flagged held position are only noted.
    for (int i = r.first; i <= r.last; ++i) {
        const int p = PositionOf(call, i);
        if (p == 255) continue;
        if (image.GetByte(kSpecialFirst) == p || image.GetByte(kHeld910) == p ||
            image.GetByte(kHeld911) == p) {
            ShowError("GI_AppMess_ChErr_DelPrio");
            return;
        }
        second = second || image.GetByte(kSpecialSecond) == p;
        held328 = held328 || ((image.GetByte(kHeld328Flag) & 0x20) && image.GetByte(kHeld328) == p);
    }
    // Removal runs from the last row to the first so that the indices not yet removed stay valid.
    for (int i = r.last; i >= r.first; --i) {
        RemoveAt(image, call.kind, i, call.context);
        SendRow(call, kEvRemoveRow, i);
    }
    // The second special channel and the held position pass to the entry that moved into the
    // range's first row.
    const int heir = PositionOf(call, r.first);
    if (second) image.SetByte(kSpecialSecond, static_cast<uint8_t>(heir));
    if (held328) {
        if (heir != 255) {
            image.SetByte(kHeld328, static_cast<uint8_t>(heir));
        } else {
            // With no heir the held position is cleared together with its flag bit.
            image.SetByte(kHeld328, 0);
            image.SetByte(kHeld328Flag, image.GetByte(kHeld328Flag) & ~0x20);
        }
    }
    call.changeBits |= kChangeAll | kChangeKey;
    ShowStatus(call.events, "GI_AppMess_S_Delete");
}

void Insert(indCall& call, int first, int last) {
    if (!KindLimit(call.kind).editable) return;
    const Range r = RangeOf(call);
    if (r.first < first) return;
    cmcEeprom& image = *call.image;
    for (int i = r.first; i <= r.last; ++i) {
        const int count = EntryCount(image, call.kind, call.context);
        // Insertion stops at the first row that would push the count past the window's last row or
        // that InsertAt refuses; rows inserted before that stay.
        if (count - 1 >= last || !InsertAt(image, call.kind, i, call.context)) {
            ShowOverflow();
            break;
        }
        SendRow(call, kEvInsertRow, i);
    }
    call.changeBits |= kChangeAll | kChangeKey;
    Select(call.cap, r.first, r.last);
    ShowStatus(call.events, "GI_AppMess_S_Insert");
}

void RunOperation(indCall& call, int32_t command, int first, int last) {
    // Commands other than these seven do nothing.
    switch (command) {
        case CL_PMenu_Copy:
            Copy(call, first, last);
            break;
        case CL_PMenu_Paste:
            Paste(call, first, last);
            break;
        case CL_PMenu_CarryUp:
            Carry(call, first, last, -1);
            break;
        case CL_PMenu_CarryDown:
            Carry(call, first, last, +1);
            break;
        case CL_PMenu_Clear:
            Clear(call, first, last);
            break;
        case CL_PMenu_Delete:
            Delete(call, first, last);
            break;
        case CL_PMenu_Insert:
            Insert(call, first, last);
            break;
        default:
            break;
    }
}

}  // namespace

bool IsListKind(int kind) {
    // The kinds that Paste, Carry and Delete treat as counted, bounding them by the entries in
    // use.
    return kind == 5 || kind == 6 || (kind >= 15 && kind <= 21) || kind == 23 || kind == 24;
}

int ListOfKind(int kind, int system) {
    switch (kind) {
        case kKindEncoder:
            return wa::kListEncoders;
        case kKindDecoder:
            return wa::kListDecoders;
        case kKindStation:
            return wa::kListStations;
        case kKindTalkGroup:
            return wa::kListTalkGroups;
        case kKindRepeater:
            return wa::kListRepeaters;
        case kKindSeed:
            return wa::kListSeeds;
        case kKindListEntry:
            return wa::kListChannels;
        default:
            // Channel kinds map to lists 1 to 4 by system; any other kind, or a system outside
            // 0..3, has no list.
            return IsChannelKind(kind) && system >= 0 && system < 4 ? 1 + system : -1;
    }
}

void ClearEntry(cmcEeprom& image, int kind, int index, const indRecordContext& context) {
    cmcEntrySpan spans[2];
    int n = 0;
    if (!EntrySpans(kind, index, context, image, spans, &n)) return;
    for (int s = 0; s < n; ++s) {
        if (kind == kKindBlackList) {
            // Black-list entries are single bits, highest bit first: index 10 gives 10 % 8 = 2 and
            // the mask 0x80 >> 2 = 0x20.
            const uint8_t mask = static_cast<uint8_t>(0x80u >> (index % 8));
            image.SetByte(spans[s].address, image.GetByte(spans[s].address) & ~mask);
            continue;
        }
        if (kind == kKindListEntry) {
            // A list position is emptied by writing 0 and then 255 in its second byte rather than
            // by zeroing both.
            image.SetByte(spans[s].address, 0);
            image.SetByte(spans[s].address + 1, 255);
            continue;
        }
        std::vector<uint8_t> zero(static_cast<size_t>(spans[s].size), 0);
        image.WriteBlock(spans[s].address, zero.data(), spans[s].size);
    }
    indChRecord r;
    // After zeroing, defaults are written through the record; a kind whose record does not load
    // stays all zero.
    if (!r.Load(image, kind, index, context)) return;
    switch (kind) {
        case kKindEncoder:
            image.SetByte(wa::kEncoders + wa::kEncoderSize * index, 48);
            for (F f :
                 {F::EncPttDly, F::EncFirstDig, F::EncSpcialDig, F::EncDigTime, F::EncInterDig})
                r.Set(f, 100);
            r.Set(F::EncChNo, 255);
            break;
        case kKindDecoder:
            image.SetByte(wa::kDecoders + wa::kDecoderSize * index, 49);
            r.Set(F::DecResP, 255);
            r.Set(F::DecResS, 255);
            r.Set(F::DecResD, 255);
            r.Set(F::DecIdle, 5000);
            r.Set(F::DecChNo, 255);
            break;
        case kKindRepeater:
            r.Set(F::RptRxDat, 1);
            break;
        case kKindTalkGroup:
            r.Set(F::GrpScan, 0);
            break;
        default:
            if (!IsChannelKind(kind)) break;
            r.Set(F::RefPos, 255);
            r.Set(F::DecC, 255);
            r.Set(F::EncC, 255);
            r.Set(F::One, 1);
            // System 0 channels get the further field defaults below, and system 1 channels clear
            // their Rpt reference to none.
            if (r.System() == 0) {
                r.Set(F::PartTG, 32000);
                r.Set(F::Time, 0);
                r.Set(F::RssiMin, 18);
                r.Set(F::RssiPfd, 22);
                r.Set(F::RssiLockBk, 26);
                r.Set(F::PreemptRssi, 30);
                r.Set(F::RssiLoss, 20);
                r.Set(F::RssiEna, 1);
                r.Set(F::RssiAve, 1);
                r.Set(F::RssiArea, 1);
                r.Set(F::DfaSub, 2);
            }
            if (r.System() == 1) r.Set(F::Rpt, 255);
            break;
    }
    r.Store(image);
}

int ChannelOperation(indCall& call, int first, int last) {
    const int32_t command = call.cap.command;
    // Insert is refused before anything runs when the memory check for the category and system
    // fails.
    if (command == CL_PMenu_Insert &&
        !MemoryCheck(*call.image, call.category, call.context.system)) {
        ShowOverflow();
        return 0;
    }
    // Pasting on the new row when it is the list's last row is refused as an overflow.
    if (command == CL_PMenu_Paste && call.newRow && last == call.list.last) {
        ShowOverflow();
        return 0;
    }
    cmcEeprom& image = *call.image;
    // The snapshot lets a failed repack put the whole image back as it was before the operation.
    cmcEeprom snapshot;
    snapshot.Assign(image);
    const int before = wa::ListCount(image, 0);
    RunOperation(call, command, first, last);
    const bool rebuild = command == CL_PMenu_Paste || command == CL_PMenu_CarryUp ||
                         command == CL_PMenu_CarryDown || command == CL_PMenu_Delete ||
                         command == CL_PMenu_Insert;
    // Operations that move or add entries repack the memory map, except for seeds and when nothing
    // changed; on failure the image is restored, the row reselected and an overflow shown.
    if (rebuild && call.kind != kKindSeed && image.Differs(snapshot)) {
        if (!memmap::Pack(image)) {
            image.Assign(snapshot);
            if (call.events)
                call.events->Send(kEvReselect, call.argument,
                                  reinterpret_cast<intptr_t>(&call.list));
            ShowOverflow();
            return 0;
        }
    }
    // kChangeKey is set whenever the image ended up different from the snapshot.
    if (image.Differs(snapshot)) call.changeBits |= kChangeKey;
    if (command == CL_PMenu_Paste || command == CL_PMenu_Delete || command == CL_PMenu_Insert) {
        if (call.events) call.events->Post(kEvListsChanged);
    }
    // The growth of list 0's count, never negative, so deletions report 0.
    return std::max(0, wa::ListCount(image, 0) - before);
}

// ---- the public single-entry functions --------------------------------------------------------

namespace {

// The active host's working image is used only when it has a work area; the channel comes from the
// first answer to the current-channel question, or 0 when none answers, and kind is not used.
bool HostContext(int kind, cmcEeprom** image, indRecordContext* context) {
    indCellHost* host = indActiveCell::Host();
    if (!host) return false;
    *image = &host->Document().Working();
    if (!wa::HasWorkArea(**image)) return false;
    cmcEvMan* events = cmcEvMan::Instance();
    context->system = CurrentSystem(events);
    context->channelSystem = context->system;
    const auto answers = events ? events->Ask(kEvCurrentChannel) : std::vector<cmcEvAns>();
    context->channel = answers.empty() ? 0 : static_cast<int>(answers.front().object);
    (void)kind;
    return true;
}

}  // namespace

uint32_t indActiveCell::RemoveEntry(int kind, int position, int count) {
    cmcEeprom* image = nullptr;
    indRecordContext context;
    // position must lie below count; the result is RemoveAt's change bits, or 0 when nothing is
    // removed.
    if (!HostContext(kind, &image, &context) || position >= count) return 0;
    return RemoveAt(*image, kind, position, context);
}

uint32_t indActiveCell::InsertEntry(int kind, int position, int count) {
    cmcEeprom* image = nullptr;
    indRecordContext context;
    // position may equal count, which appends; success reports every change bit.
    if (!HostContext(kind, &image, &context) || position > count) return 0;
    return InsertAt(*image, kind, position, context) ? kChangeAll : 0;
}
