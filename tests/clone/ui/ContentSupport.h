#pragma once
// Reading the assembled overlay files the way the editor does, for the content checks: entries
// by key, cell lines parsed into cells with the program's own item parser, sheet links split
// into class, sheet key and parameter.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clone/cells/cmcCellObj.h"

namespace content {

// One overlay file: every entry's lines (up to the next header), in file order, and the keys
// that occur more than once.
struct Overlay {
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> entries;
    std::set<std::string> duplicates;

    bool Has(const std::string& key) const { return entries.count(key) != 0; }
    // The lines of an entry up to the first line that begins with "#".
    std::vector<std::string> Lines(const std::string& key) const;
};
Overlay ReadOverlay(const std::string& path);

// A parsed cell and where it stands.
struct Cell {
    int row = 0;
    int column = 0;
    int32_t category = CT_Count;
    int32_t key = CL_Count;
    int32_t argument = 0;
    std::string label;
    std::string text;
    std::string popupMenu;
    uint8_t layout = 0;
    uint8_t state = 0;
    int32_t imageIndex = -1;
    int level = 0;  // indentation of a "_Body" line
};

// The cells of a sheet's "_Cells" entry (directive lines skipped), parsed with the sheet's base
// cell as parent. Parse errors are collected instead of ending the program.
std::vector<Cell> SheetCells(const Overlay& ovl, const std::string& sheetKey);
// The items of a menu, tool bar or tree "_Body" entry.
std::vector<Cell> BodyCells(const Overlay& ovl, const std::string& key);
// The configuration errors reported while parsing since the last call.
std::vector<std::string> TakeParseErrors();

struct SheetLink {
    std::string cls, sheet, parameter;
};
SheetLink SplitLink(const std::string& link);

// The sheet keys that have cell definitions (entries "<key>_Cells" of a GI_Sheet_ key).
std::vector<std::string> SheetKeys(const Overlay& ovl, bool withChoiceLists);

}  // namespace content
