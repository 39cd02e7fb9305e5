#pragma once
// Field-level compare of two documents: every data cell whose shown value differs, with the
// sheet and caption the editor shows it under and both values exactly as the cell handler
// shows them, and the bytes of the radio's memory that differ but that no cell shows, as
// address ranges. Nothing that differs hides: a byte run of the radio memory counts as shown
// only when taking it alone from the second document changes one of the differing cells, or
// when it is a copy that preparing the second document for writing computes from other bytes
// (whose difference is listed in their own right). Sheets and captions are the overlay's
// (indFieldCaptions); a key that no sheet shows goes by its name on the sheet "Settings".
//
// The values are served by the real handler (key code 0, evaluate only) against each
// document in turn; the handler's host, the channel-list state and the answers to its
// questions are set up for the walk and restored afterwards.
#include <cstdint>
#include <string>
#include <vector>

class indDocument;

struct indDifference {
    // A differing cell: its place and both values; for an unshown run first and last hold its
    // radio addresses and the texts are empty.
    std::string sheet;    // as the tree names it, with ", row N" on a list sheet
    std::string caption;  // as the sheet labels the cell
    std::string link;     // the tree's link of the sheet; empty when no sheet shows the key
    std::string a;
    std::string b;
    int32_t category = 0;
    int32_t key = -1;  // -1 for an address range
    int32_t row = 0;
    char sheetLetter = 0;  // channel cells: the system's sheet letter
    int32_t first = -1;
    int32_t last = -1;

    bool IsRange() const { return key < 0; }
    // One line: sheet, caption, value A, value B, tab-separated (tabs and line ends in values
    // shown as blanks). A range: "Memory", "0xFIRST-0xLAST" and both byte runs in hex.
    std::string Line() const;
};

class indCompare {
  public:
    // Byte runs closer than this are reported as one range.
    static constexpr int32_t kRangeGap = 4;

    // The differences between two documents' working images, cells first (in walk order:
    // settings, then each system's channels, then the other lists), then address ranges.
    static std::vector<indDifference> Run(const indDocument& a, const indDocument& b);
};
