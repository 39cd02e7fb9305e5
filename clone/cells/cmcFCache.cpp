/*
 * Builds and keeps the choice lists and overlay texts that cmcFCache serves. Get looks up
 * "<name>#<key>" in the hash index; on a miss Build reads the overlay lines, parses every item,
 * and stores the list. Lists and texts are held through unique_ptr, so a returned reference stays
 * valid as later entries are added, until Clear drops them all. Text and Has search a list's value
 * order, and Step walks its column order.
 */
#include "clone/cells/cmcFCache.h"

#include <algorithm>
#include <charconv>

#include "clone/cells/cmcCellObj.h"
#include "clone/text/cmcGTex.h"

namespace {

// "<name>#<key>" in a buffer of the caller, so that a look-up allocates nothing.
class IndexName {
  public:
    // Holds "<name>#<key>", for example "Tone#7". The buffer keeps 16 bytes beyond the name for
    // "#" and a 32-bit number. A longer name goes to m_long. m_view points into this object's own
    // storage, so it stays valid only while the object itself is used in place.
    IndexName(std::string_view name, int32_t key) {
        if (name.size() + 16 > sizeof m_buf) {
            m_long.assign(name);
            m_long += '#';
            m_long += std::to_string(key);
            m_view = m_long;
            return;
        }
        std::copy(name.begin(), name.end(), m_buf);
        char* p = m_buf + name.size();
        *p++ = '#';
        p = std::to_chars(p, m_buf + sizeof m_buf, key).ptr;
        m_view = std::string_view(m_buf, static_cast<size_t>(p - m_buf));
    }
    std::string_view view() const { return m_view; }

  private:
    char m_buf[160];
    std::string m_long;
    std::string_view m_view;
};

}  // namespace

// Created on the first call and kept until the program ends.
cmcFCache& cmcFCache::Instance() {
    static cmcFCache cache;
    return cache;
}

const std::string& cmcFCache::ErrorText() {
    static const std::string kError = "error";
    return kError;
}

// A reference from an earlier Get, Text or OverlayText no longer refers to live storage after
// this.
void cmcFCache::Clear() {
    m_index = cmcHash();
    m_lists.clear();
    m_textIndex = cmcHash();
    m_texts.clear();
}

const cmcFCache::List& cmcFCache::Get(std::string_view name, int32_t itemKey) {
    const IndexName index(name, itemKey);
    // The index maps the name to the list's position in m_lists.
    if (const int64_t* v = m_index.Find(index.view())) return *m_lists[static_cast<size_t>(*v)];
    return Build(index.view(), name, itemKey);
}

const cmcFCache::List& cmcFCache::Build(std::string_view indexName, std::string_view name,
                                        int32_t itemKey) {
    // The position is taken before push_back, so it is the slot this list will fill. A failed
    // insert is reported, but the list is still built and returned.
    if (!m_index.Insert(indexName, static_cast<int64_t>(m_lists.size()))) {
        cmcCellErrors::Report("Overlapped Hash2 table.");
    }
    auto list = std::make_unique<List>();
    const std::string key = std::string(name) + "_Cells";
    cmcCellObj scratch;
    int32_t rowVariables[cmcCellObj::kRowVariables] = {};
    // Reads line after line up to the first line that begins with "#". An empty line does not end
    // the list and still counts as a row.
    for (int32_t row = 0;; ++row) {
        const std::string line = GTex().GetText(key, row);
        if (!line.empty() && line[0] == '#') break;
        list->rows = row + 1;
        std::string_view rest = line;
        int32_t column = 0;
        do {
            // ParseItem returns the unparsed rest of the line. The do-while parses at least once,
            // so an empty line makes one item attempt in column 0. The row variables are zeroed
            // once and shared by all rows.
            rest = scratch.ParseItem(rest, rowVariables);
            if (scratch.key == itemKey) {
                list->items.push_back({row, column, scratch.argument,
                                       scratch.label ? *scratch.label : scratch.displayText});
            }
            ++column;
        } while (!rest.empty());
        list->columns = std::max(list->columns, column);
    }
    const auto n = static_cast<int32_t>(list->items.size());
    list->byValue.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) list->byValue[static_cast<size_t>(i)] = i;
    list->byColumn = list->byValue;
    const auto& items = list->items;
    // The sort is stable, so items with the same value keep their read order, and Text then finds
    // the first one read.
    std::stable_sort(list->byValue.begin(), list->byValue.end(),
                     [&](int32_t a, int32_t b) { return items[a].value < items[b].value; });
    const int64_t rows = list->rows;
    // Column-major order; the key is 64-bit. With rows = 3, row 2 of column 0 gives 2 and row 0 of
    // column 1 gives 3, so the walk goes down each column before moving to the next.
    auto columnOrder = [&](int32_t i) { return items[i].row + rows * items[i].column; };
    std::stable_sort(list->byColumn.begin(), list->byColumn.end(),
                     [&](int32_t a, int32_t b) { return columnOrder(a) < columnOrder(b); });
    m_lists.push_back(std::move(list));
    return *m_lists.back();
}

const std::string& cmcFCache::Text(std::string_view name, int32_t itemKey, int32_t value) {
    const List& list = Get(name, itemKey);
    // The first item in value order whose value is not below the requested value.
    const auto it = std::lower_bound(
        list.byValue.begin(), list.byValue.end(), value,
        [&](int32_t index, int32_t v) { return list.items[static_cast<size_t>(index)].value < v; });
    if (it == list.byValue.end() || list.items[static_cast<size_t>(*it)].value != value) {
        return ErrorText();
    }
    return list.items[static_cast<size_t>(*it)].text;
}

bool cmcFCache::Has(std::string_view name, int32_t itemKey, int32_t value) {
    // Compares addresses, not contents, so an item whose own text is "error" still counts as
    // present.
    return &Text(name, itemKey, value) != &ErrorText();
}

int32_t cmcFCache::Step(std::string_view name, int32_t itemKey, int32_t value, int step) {
    const List& list = Get(name, itemKey);
    const auto count = static_cast<int64_t>(list.byColumn.size());
    if (count == 0) return value;
    int64_t i = 0;
    while (i < count && list.items[static_cast<size_t>(list.byColumn[i])].value != value) ++i;
    // Wrapping clamps to the ends rather than taking a remainder. With count = 5 and a missing
    // value, a step of 1 gives 6 and then item 0, and a step of -1 gives item 4. A step of 2 from
    // index 4 also lands on 0.
    i += step;
    if (i >= count) i = 0;
    if (i < 0) i = count - 1;
    return list.items[static_cast<size_t>(list.byColumn[static_cast<size_t>(i)])].value;
}

const std::string& cmcFCache::OverlayText(std::string_view key) {
    // The text is read once and kept in its own string, so the returned reference survives later
    // additions.
    if (const int64_t* v = m_textIndex.Find(key)) return *m_texts[static_cast<size_t>(*v)];
    m_textIndex.Insert(key, static_cast<int64_t>(m_texts.size()));
    m_texts.push_back(std::make_unique<std::string>(GTex().GetText(std::string(key))));
    return *m_texts.back();
}
