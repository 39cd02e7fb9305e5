#pragma once
// The channel clipboard: a copy of a run of entries of one record kind, taken from an image and
// put back into one. The program keeps one for Copy and Paste for as long as it runs; the
// channel operations use further objects of the class as scratch (carrying, clearing).
//
// An entry is the bytes the kind keeps for one index (indChRecord.h): a channel's whole record
// except its directory head (bytes 0-3, which pack writes), an encoder, decoder, station or seed
// entry, a user character, a repeater's 10 bytes, a talk group's 10 bytes with its receive ID,
// a channel-list pair, or one black-list bit.
#include <cstdint>
#include <vector>

#include "clone/model/indChRecord.h"

class cmcEeprom;

class cmcClipCh {
  public:
    // Copies count entries from first on; false (and nothing held) when none is addressable.
    bool Take(const cmcEeprom& image, int kind, int first, int count,
              const indRecordContext& context);
    // Writes the held entries from first on, at most count of them; the number written.
    int Put(cmcEeprom& image, int kind, int first, int count,
            const indRecordContext& context) const;
    // Whether the clipboard holds entries that fit the kind.
    bool CanTake(int kind) const { return !m_entries.empty() && kind == m_kind; }
    int Count() const { return static_cast<int>(m_entries.size()); }
    int Kind() const { return m_kind; }
    void Clear() { m_entries.clear(); }

    // The program's clipboard.
    static cmcClipCh& Instance();

  private:
    int m_kind = 0;
    std::vector<std::vector<uint8_t>> m_entries;
};

// The image spans of one entry of a kind (at most two); false when the entry has no place.
struct cmcEntrySpan {
    int32_t address = 0;
    int32_t size = 0;
};
bool EntrySpans(int kind, int index, const indRecordContext& context, const cmcEeprom& image,
                cmcEntrySpan spans[2], int* count);
