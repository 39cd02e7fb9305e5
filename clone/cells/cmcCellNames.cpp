/*
 * Builds the category, key and colour name tables from cmcCellNames.def and turns names into
 * numbers through cmcHash tables filled on first use. Category and key names share one table. Each
 * list is entered the first time its own lookup runs. The lookups check the prefix and the list
 * position, so a name from the other list is not accepted. Colours have a separate table, filled
 * when it is first found empty. Unknown names and duplicate entries go to cmcCellErrors::Report,
 * which calls an installed handler or the platform's fatal-error service.
 */
#include "clone/cells/cmcCellNames.h"

#include <array>

#include "platform/Messages.h"

namespace {

// Built from the .def entries in order, so an entry's position is its category number.
constexpr std::array<std::string_view, CT_Count> kCategoryNames = {
#define CMC_CELL_CATEGORY(name, kind) #name,
#include "clone/cells/cmcCellNames.def"
#undef CMC_CELL_CATEGORY
};

// Parallel to kCategoryNames: the record kind of each category, at the same index.
constexpr std::array<int, CT_Count> kCategoryKinds = {
#define CMC_CELL_CATEGORY(name, kind) kind,
#include "clone/cells/cmcCellNames.def"
#undef CMC_CELL_CATEGORY
};

constexpr std::array<std::string_view, CL_Count> kKeyNames = {
#define CMC_CELL_KEY(name) #name,
#include "clone/cells/cmcCellNames.def"
#undef CMC_CELL_KEY
};

struct NamedColour {
    std::string_view name;
    uint32_t value;
};
constexpr NamedColour kColours[] = {
#define CMC_CELL_COLOUR(name, value) {#name, value},
#include "clone/cells/cmcCellNames.def"
#undef CMC_CELL_COLOUR
};
// Keeps the .def colour list and kColourCount in step at compile time.
static_assert(std::size(kColours) == cmcCellNames::kColourCount);

cmcCellErrors::Handler g_errorHandler = nullptr;

// The category and key names share one table, as their prefixes keep them apart; the colours
// have a table of their own.
struct NameTables {
    cmcHash names;
    bool categoriesEntered = false;
    bool keysEntered = false;
    cmcHash colours;
};

// A function-local static, built once per process on the first lookup.
NameTables& Tables() {
    static NameTables tables;
    return tables;
}

void Enter(cmcHash& table, std::string_view name, int64_t value) {
    // A duplicate name is reported; with a handler installed the call returns and the first entry
    // stays.
    if (!table.Insert(name, value)) cmcCellErrors::Report("Overlapped Hash table.");
}

}  // namespace

// Example with "AB": half is 515. 'A' gives h = 0+515+65 = 580, and the next byte 'B' (66) is
// even, so s stays. 'B' gives h = 1160+515+66 = 1741, and the terminator counts as 0, which is
// even. The bucket is 1741 % 1031 = 710. Long names wrap in unsigned arithmetic, and bytes above
// 127 add as negative values.
uint32_t cmcHash::Bucket(std::string_view name, uint32_t buckets) {
    const uint32_t half = buckets / 2;
    uint32_t h = 0;
    uint32_t s = half;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<int32_t>(static_cast<signed char>(name[i]));
        h = 2 * h + s + static_cast<uint32_t>(c);
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0u;
        if (next & 1u) {
            s /= 2;
            if (s == 0) s = half;
        }
    }
    return h % buckets;
}

bool cmcHash::Insert(std::string_view name, int64_t value) {
    // The lookup comes first so a second entry can never shadow the first.
    if (Find(name)) return false;
    auto& head = m_buckets[Bucket(name)];
    auto entry = std::make_unique<Entry>();
    entry->name.assign(name);
    entry->value = value;
    // The new entry takes over the old chain, so the newest name is the head of its bucket.
    entry->next = std::move(head);
    head = std::move(entry);
    ++m_count;
    return true;
}

const int64_t* cmcHash::Find(std::string_view name) const {
    for (const Entry* e = m_buckets[Bucket(name)].get(); e; e = e->next.get()) {
        if (e->name == name) return &e->value;
    }
    return nullptr;
}

std::vector<std::string> cmcHash::BucketNames(uint32_t bucket) const {
    std::vector<std::string> names;
    // A bucket number out of range gives an empty list.
    if (bucket >= m_buckets.size()) return names;
    for (const Entry* e = m_buckets[bucket].get(); e; e = e->next.get()) names.push_back(e->name);
    return names;
}

namespace cmcCellNames {

int32_t CategoryNumber(std::string_view name) {
    // An empty name means none and is not reported.
    if (name.empty()) return CT_Count;
    auto& t = Tables();
    // Categories are entered on the first category lookup, apart from keys, so either list can be
    // used first.
    if (!t.categoriesEntered) {
        t.categoriesEntered = true;
        for (int32_t i = 0; i < CT_Count; ++i) Enter(t.names, kCategoryNames[i], i);
    }
    // Keys share the table: a key name is not a category.
    if (const int64_t* v = t.names.Find(name);
        v && name.starts_with("CT_") && *v < CT_Count && kCategoryNames[*v] == name) {
        // A key whose number is below CT_Count would pass the range test, so the name comparison
        // with kCategoryNames is what rejects it.
        return static_cast<int32_t>(*v);
    }
    cmcCellErrors::Report("Cannot use the specified category.\n'" + std::string(name) + "'");
    return CT_Count;
}

int32_t KeyNumber(std::string_view name) {
    if (name.empty()) return CL_Count;
    auto& t = Tables();
    if (!t.keysEntered) {
        t.keysEntered = true;
        for (int32_t i = 0; i < CL_Count; ++i) Enter(t.names, kKeyNames[i], i);
    }
    // A category name maps to a number below 20, which is also a valid key number, so the name
    // comparison with kKeyNames rejects it.
    if (const int64_t* v = t.names.Find(name); v && *v < CL_Count && kKeyNames[*v] == name) {
        return static_cast<int32_t>(*v);
    }
    cmcCellErrors::Report("Cannot use the specified cell.\n'" + std::string(name) + "'");
    // This is reached only when a handler is installed; otherwise Report does not return.
    return CL_Count;
}

bool Colour(std::string_view name, uint32_t* colour) {
    auto& t = Tables();
    if (t.colours.Empty()) {
        for (const auto& c : kColours) Enter(t.colours, c.name, c.value);
    }
    const int64_t* v = t.colours.Find(name);
    if (!v) return false;
    // A null colour pointer is allowed for testing whether a name is known.
    if (colour) *colour = static_cast<uint32_t>(*v);
    return true;
}

std::string_view CategoryName(int32_t category) {
    return category >= 0 && category < CT_Count ? kCategoryNames[category] : std::string_view();
}

std::string_view KeyName(int32_t key) {
    return key >= 0 && key < CL_Count ? kKeyNames[key] : std::string_view();
}

int TableRecordKind(int32_t category) {
    // CT_Count itself is accepted and gives kind 0 without a report.
    if (category < 0 || category > CT_Count) {
        cmcCellErrors::Report("Unknown Cell Category. (" + std::to_string(category) + ")");
        return 0;
    }
    return category == CT_Count ? 0 : kCategoryKinds[category];
}

std::string_view ColourName(int index) {
    return index >= 0 && index < kColourCount ? kColours[index].name : std::string_view();
}

}  // namespace cmcCellNames

namespace cmcCellErrors {

void SetHandler(Handler handler) {
    g_errorHandler = handler;
}

bool HasHandler() {
    return g_errorHandler != nullptr;
}

void Report(const std::string& text) {
    if (g_errorHandler) {
        g_errorHandler(text);
        return;
    }
    // Without a handler, the error ends the program.
    platform::fatalError(text);
}

}  // namespace cmcCellErrors
