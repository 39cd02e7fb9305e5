#pragma once
// Where the editor shows each data key, in the words of its sheets: the sheet as the tree names
// it and the caption the sheet gives the key's cell. Both come from the overlay: the tree's
// nodes (label and sheet link) and each sheet's cell rows. A cell's caption is the text left of
// it on its row (a settings sheet: "Squelch level (0 to 255)"), else, on a list sheet, the
// heading above its column ("Name"); a heading broken over two lines reads as one ("RX freq
// (MHz)", a word split at a hyphen joined again). The compare, the safe write's change list and
// the names of undo steps use it; it needs no window.
//
// Sheets the tree does not open (the set windows of a channel) are read too and named by their
// title.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class indFieldCaptions {
  public:
    struct Place {
        std::string sheetKey;  // "GI_Sheet_Mch"
        std::string link;      // the tree's link, "[St_Mch]GI_Sheet_Mch,P 1"; empty off the tree
        std::string sheet;     // "Passport channels"
        std::string caption;   // "Name"
        int32_t category = 0;  // the cell's category and argument as the sheet gives them
        int32_t argument = 0;
        int32_t sheetOrder = 0;  // the sheet's place in the tree (off the tree: after it)
        int32_t position = 0;    // the cell's place on its sheet, rows first
    };

    // Reads the tree and the sheets from the program's overlay table (GTex).
    indFieldCaptions();
    // The lookup over the program's overlay, read on first use (again when the table's file
    // changed).
    static const indFieldCaptions& Get();

    // Where key shows: the first sheet in tree order that shows it (with a sheet letter, the
    // first whose link parameter starts with it), then the sheets off the tree. nullptr when no
    // sheet shows the key.
    const Place* Find(int32_t key, char letter = 0) const;
    // The caption of key, or its name without "CL_" when no sheet shows it.
    std::string Caption(int32_t key) const;
    // The tree's label of a sheet link; empty when the tree has no such node.
    std::string SheetName(const std::string& link) const;
    // The text of a channel command as the sheets' popup menu names it ("Delete"), without its
    // accelerator mark; empty when the menu has no such entry.
    std::string CommandText(int32_t command) const;

    // Whether the channel sheet of a system (its link letter: P, L, C, T; G the talk groups,
    // of an LTR channel when ltr) hides the column of a key: the systems share one layout and
    // each shows only the fields it has.
    static bool HiddenColumn(char letter, bool ltr, int32_t key);

    // A sheet's title as its style gives it (TitleString); the sheet key when it has none.
    static std::string SheetTitle(const std::string& sheetKey);

    // How a cell text reads on one line: line breaks as blanks, a word split by "-" and a break
    // joined, blanks at the ends dropped.
    static std::string OneLine(const std::string& text);

  private:
    struct Node {
        std::string link;
        std::string sheetKey;
        std::string parameter;
        std::string label;
    };
    struct SheetCell {
        std::string caption;
        int32_t category = 0;
        int32_t argument = 0;
        int32_t position = 0;
    };
    void ReadTree();
    void ReadCommands();
    void ReadSheet(const std::string& sheetKey);

    std::vector<Node> m_nodes;  // tree order
    std::map<int32_t, std::string> m_commands;
    std::vector<std::string> m_offTree;
    // sheet key -> (key -> its cell)
    std::map<std::string, std::map<int32_t, SheetCell>> m_sheets;
    // Places built on demand are kept here so that Find can hand out pointers.
    mutable std::map<std::pair<int32_t, char>, Place> m_found;
};
