#pragma once
// Choice lists: the items of an overlay list ("<name>_Cells") whose key is the item key, each
// with its row, column, value (the item's argument) and text (its label, else its display
// text). A list is parsed once, on first use, and kept; look-ups are binary searches over the
// items ordered by value, and stepping walks the items down the columns.
//
// The cache also keeps single overlay texts that codecs show on every repaint, so that showing
// them reads nothing and allocates nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clone/cells/cmcCellNames.h"

// The index of choice lists: a name table of the same kind.
using cmcHash2 = cmcHash;

class cmcFCache {
  public:
    struct Item {
        int32_t row = 0;
        int32_t column = 0;
        int32_t value = 0;
        std::string text;
    };
    struct List {
        int32_t rows = 0;
        int32_t columns = 0;
        std::vector<Item> items;        // in the order read
        std::vector<int32_t> byValue;   // item indices ordered by value
        std::vector<int32_t> byColumn;  // item indices ordered by row + rows x column
    };

    // The list of name for items of itemKey, built on first use.
    const List& Get(std::string_view name, int32_t itemKey = Flex0);
    // The text of the item with the value, or "error".
    const std::string& Text(std::string_view name, int32_t itemKey, int32_t value);
    // Whether an item has the value.
    bool Has(std::string_view name, int32_t itemKey, int32_t value);
    // The value step places after value in column order, wrapping at both ends. A value that
    // no item has counts as standing after the last item. An empty list keeps the value.
    int32_t Step(std::string_view name, int32_t itemKey, int32_t value, int step);

    // Line 0 of an overlay entry, read once.
    const std::string& OverlayText(std::string_view key);

    // Forgets every list and text (for tests that switch overlays).
    void Clear();

    // The cache the program uses.
    static cmcFCache& Instance();

    static const std::string& ErrorText();

  private:
    const List& Build(std::string_view indexName, std::string_view name, int32_t itemKey);

    cmcHash2 m_index;  // "<name>#<item key>" -> list
    std::vector<std::unique_ptr<List>> m_lists;
    cmcHash m_textIndex;
    std::vector<std::unique_ptr<std::string>> m_texts;
};
