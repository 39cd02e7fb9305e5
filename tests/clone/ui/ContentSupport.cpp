/*
 * Test helpers that read an overlay file into a map of entries and parse sheet and body lines into
 * Cell records with cmcCellObj::ParseItem. SheetCells and BodyCells each install CollectError as
 * cmcCellErrors' handler, so parse errors build up in g_errors until TakeParseErrors hands them
 * over. Both first parse the first line of the key's _BasicCell entry into a base cell that every
 * item is parsed against. SplitLink and SheetKeys work only on strings and on the key order.
 */
#include "ContentSupport.h"

#include <fstream>

#include "clone/text/cmcGTex.h"

namespace content {

namespace {
// Grows over every parse; only TakeParseErrors empties it.
std::vector<std::string> g_errors;
void CollectError(const std::string& text) {
    g_errors.push_back(text);
}

bool StartsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

Cell FromObj(const cmcCellObj& c, int row, int column) {
    Cell out;
    out.row = row;
    out.column = column;
    out.category = c.category;
    out.key = c.key;
    out.argument = c.argument;
    // A cell without a label gives an empty string.
    out.label = c.label.value_or("");
    out.text = c.displayText;
    out.popupMenu = c.PopupMenuName();
    out.layout = c.layout;
    out.state = c.state;
    out.imageIndex = c.imageIndex;
    return out;
}
}  // namespace

std::vector<std::string> Overlay::Lines(const std::string& key) const {
    std::vector<std::string> out;
    auto it = entries.find(key);
    if (it == entries.end()) return out;
    for (const auto& l : it->second) {
        // A lone '#' stops the entry here, because ReadOverlay takes it as an ordinary line and
        // not as a header.
        if (!l.empty() && l[0] == '#') break;
        out.push_back(l);
    }
    return out;
}

Overlay ReadOverlay(const std::string& path) {
    Overlay o;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string>* current = nullptr;
    while (std::getline(in, line)) {
        // A header needs '#' and at least one more character, so '#' on its own stays a content
        // line of the current entry.
        if (line.size() >= 2 && line[0] == '#') {
            const std::string key = line.substr(1);
            // Nothing after End_Of_Ovl is read, so later entries are neither in entries nor in
            // order.
            if (key == "End_Of_Ovl") break;
            // A repeated key goes into duplicates and again into order; its lines are cleared, so
            // only the last occurrence's lines remain.
            if (o.entries.count(key)) o.duplicates.insert(key);
            o.order.push_back(key);
            current = &o.entries[key];
            current->clear();
            continue;
        }
        // Lines before the first header belong to no entry and are dropped.
        if (current) current->push_back(line);
    }
    return o;
}

std::vector<Cell> SheetCells(const Overlay& ovl, const std::string& sheetKey) {
    cmcCellErrors::SetHandler(&CollectError);
    std::vector<Cell> out;
    // One zeroed array is passed to every ParseItem call of the sheet, base line included.
    int32_t vars[cmcCellObj::kRowVariables] = {};
    cmcCellObj base;
    const auto baseLines = ovl.Lines(sheetKey + "_BasicCell");
    if (!baseLines.empty()) base.ParseItem(baseLines[0], vars);
    int row = 0;
    for (const auto& line : ovl.Lines(sheetKey + "_Cells")) {
        // Lines starting with ':' are skipped and do not count as a row.
        if (!line.empty() && line[0] == ':') continue;
        std::string_view rest = line;
        int column = 0;
        cmcCellObj cell;
        while (!rest.empty()) {
            // ParseItem returns what is left of the line after one item, so a line with three
            // items gives columns 0, 1 and 2 of one row.
            rest = cell.ParseItem(rest, vars, &base);
            out.push_back(FromObj(cell, row, column++));
        }
        ++row;
    }
    return out;
}

std::vector<Cell> BodyCells(const Overlay& ovl, const std::string& key) {
    cmcCellErrors::SetHandler(&CollectError);
    std::vector<Cell> out;
    int32_t vars[cmcCellObj::kRowVariables] = {};
    cmcCellObj base;
    const auto baseLines = ovl.Lines(key + "_BasicCell");
    if (!baseLines.empty()) base.ParseItem(baseLines[0], vars);
    int row = 0;
    for (const auto& line : ovl.Lines(key + "_Body")) {
        const size_t plus = line.find('+');
        // A line counts as indented when its first non-blank character is '+'; for "  +Item", plus
        // is 2, the item parsed is "Item" and the level is 2.
        const bool indented = plus != std::string::npos && line.find_first_not_of(' ') == plus;
        std::string_view item = indented ? std::string_view(line).substr(plus + 1) : line;
        cmcCellObj cell;
        cell.ParseItem(item, vars, &base);
        Cell c = FromObj(cell, row++, 0);
        c.level = indented ? static_cast<int>(plus) : 0;
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> TakeParseErrors() {
    std::vector<std::string> out;
    // The swap hands over the collected errors and leaves the global list empty for the next
    // parse.
    out.swap(g_errors);
    return out;
}

SheetLink SplitLink(const std::string& link) {
    SheetLink l;
    const size_t comma = link.find(',');
    // "[Cls]Sheet,param" gives cls "Cls", sheet "Sheet" and parameter "param"; without a comma the
    // whole link is the name, and without '[' before ']' the whole name is the sheet.
    std::string name = link.substr(0, comma);
    if (comma != std::string::npos) l.parameter = link.substr(comma + 1);
    const size_t open = name.find('['), close = name.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        l.cls = name.substr(open + 1, close - open - 1);
        l.sheet = name.substr(close + 1);
    } else {
        l.sheet = name;
    }
    return l;
}

std::vector<std::string> SheetKeys(const Overlay& ovl, bool withChoiceLists) {
    std::vector<std::string> out;
    const std::string suffix = "_Cells";
    for (const auto& key : ovl.order) {
        // Only keys longer than "_Cells" that start with GI_Sheet_ and end with _Cells count:
        // "GI_Sheet_Main_Cells" yields "GI_Sheet_Main".
        if (!StartsWith(key, "GI_Sheet_") || key.size() <= suffix.size() ||
            key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string sheet = key.substr(0, key.size() - suffix.size());
        // Choice-list sheets, keys starting GI_Sheet_Sel_, are left out unless asked for.
        if (!withChoiceLists && StartsWith(sheet, "GI_Sheet_Sel_")) continue;
        out.push_back(sheet);
    }
    return out;
}

}  // namespace content
