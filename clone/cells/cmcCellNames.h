#pragma once
// Cell categories, cell keys and colours by name. Overlay definitions name them; the program
// works with their numbers. All three lists live in cmcCellNames.def, from which both the
// enumerations below and the name tables are built, so numbers and names cannot drift apart.
//
// Names are turned into numbers through chained hash tables of 1031 buckets (cmcHash), entered
// on first use. An unknown category or key name is a configuration error that ends the program.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Category numbers (CT_ names, index = position); CT_Count (20) means none.
enum cmcCategory : int32_t {
#define CMC_CELL_CATEGORY(name, kind) name,
#include "clone/cells/cmcCellNames.def"
#undef CMC_CELL_CATEGORY
    CT_Count
};

// Key numbers (CL_ and Flex names, index = position); CL_Count (596) means none.
enum cmcCellKey : int32_t {
#define CMC_CELL_KEY(name) name,
#include "clone/cells/cmcCellNames.def"
#undef CMC_CELL_KEY
    CL_Count
};

static_assert(CT_Count == 20, "the cell model knows 20 categories");
static_assert(CL_Count == 596, "the cell model knows 596 keys");

// A chained hash table of names and numbers. New entries go to the head of their bucket.
class cmcHash {
  public:
    static constexpr uint32_t kBuckets = 1031;

    // The bucket of a name: over the name's bytes as signed characters, h = 2h + s + c with the
    // step s starting at half the bucket count; s is halved when the next character (the
    // terminating zero counts) is odd, and set back to half the bucket count when it reaches 0.
    static uint32_t Bucket(std::string_view name, uint32_t buckets = kBuckets);

    cmcHash() : m_buckets(kBuckets) {}
    // Adds a name; false (and nothing added) when the name is already there.
    bool Insert(std::string_view name, int64_t value);
    // The value of a name, or nullptr.
    const int64_t* Find(std::string_view name) const;
    bool Empty() const { return m_count == 0; }
    size_t Count() const { return m_count; }
    // The names of one bucket, head first (for tests).
    std::vector<std::string> BucketNames(uint32_t bucket) const;

  private:
    struct Entry {
        std::string name;
        int64_t value;
        std::unique_ptr<Entry> next;
    };
    std::vector<std::unique_ptr<Entry>> m_buckets;
    size_t m_count = 0;
};

namespace cmcCellNames {

// Category number of a name: an empty name gives CT_Count; an unknown one ends the program
// ("Cannot use the specified category.\n'<name>'").
int32_t CategoryNumber(std::string_view name);
// Key number of a name: an empty name gives CL_Count; an unknown one ends the program
// ("Cannot use the specified cell.\n'<name>'").
int32_t KeyNumber(std::string_view name);
// Colour of a name (0x00BBGGRR, or 0x80000000 + a system colour index); false when unknown.
bool Colour(std::string_view name, uint32_t* colour);

// Names by number (empty outside the lists).
std::string_view CategoryName(int32_t category);
std::string_view KeyName(int32_t key);
// The record kind the cell handler loads for a cell of the category, straight from the list;
// the run-time refinement of kind 3 is cmcRecordKind (cmcRecordKind.h). A category outside 0 to
// 20 ends the program ("Unknown Cell Category. (<n>)"); 20 (none) has kind 0.
int TableRecordKind(int32_t category);

constexpr int kColourCount = 38;
std::string_view ColourName(int index);

}  // namespace cmcCellNames

// Configuration errors of the cell model: a box captioned with the executable's file name and
// exit status 3, through the platform's fatal-error service. A handler may be installed for
// tools that feed the parser arbitrary text (the fuzz target): it then sees the text instead and
// the cell model goes on with "none" for the failed name or number.
namespace cmcCellErrors {
using Handler = void (*)(const std::string& text);
void SetHandler(Handler handler);
bool HasHandler();
// Reports a configuration error; returns only when a handler is installed.
void Report(const std::string& text);
}  // namespace cmcCellErrors
