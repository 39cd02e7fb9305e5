/*
 * Builds, from the overlay text table returned by GTex(), a lookup from data keys to the sheet and
 * caption that show them. The constructor reads the tree's sheet nodes, the command popup menu,
 * each tree sheet's cell rows, and then the set-window sheets the tree does not reach. Get keeps
 * one shared instance and rebuilds it when the table object or its file name changes. Find
 * searches the nodes in tree order and then the off-tree sheets, and remembers each hit in
 * m_found. Caption, SheetName and CommandText answer from that state, while HiddenColumn is a
 * fixed table per sheet letter.
 */
#include "clone/cells/indFieldCaptions.h"

#include <memory>
#include <string_view>

#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/text/cmcGTex.h"

namespace {

constexpr const char* kTreeKey = "GI_Tree_Main_Body";
constexpr const char* kCommandMenuKey = "GI_PMenu_Mch_Body";
// The set windows' sheets, which a channel cell opens rather than the tree.
constexpr const char* kOffTreeSheets[] = {"GI_Sheet_RptSetWin", "GI_Sheet_GrpSetWin",
                                          "GI_Sheet_BlackListSetWin"};
// Caps how many lines of one text block are read; every reading loop also stops early at a line
// starting with '#'.
constexpr int kMaxLines = 10000;

// Cells whose key lies in [0, CL_Count) carry a data key; the others are plain text such as labels
// and headings.
bool HasKey(const cmcCellObj& cell) {
    return cell.key >= 0 && cell.key < CL_Count;
}

}  // namespace

// Example: "Band-\r\nwidth" loses the CR, and the break after "Band-" drops the hyphen, giving
// "Bandwidth"; "RX freq\n(MHz)" becomes "RX freq (MHz)".
std::string indFieldCaptions::OneLine(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c != '\n') {
            out += c;
            continue;
        }
        // "Band-" over "width": one word again. A hyphen between a letter and the break only.
        if (out.size() >= 2 && out.back() == '-' && out[out.size() - 2] != ' ') {
            out.pop_back();
            continue;
        }
        // A blank is added only after a non-blank, so several breaks in a row collapse to one
        // blank.
        if (!out.empty() && out.back() != ' ') out += ' ';
    }
    const size_t first = out.find_first_not_of(' ');
    // Text that is empty or all blanks gives an empty string.
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

indFieldCaptions::indFieldCaptions() {
    ReadTree();
    ReadCommands();
    // Sheets are read after ReadTree because the tree's nodes name them; the same sheet linked by
    // several nodes is read once.
    for (const Node& n : m_nodes) ReadSheet(n.sheetKey);
    for (const char* key : kOffTreeSheets) {
        // Skips set-window sheets the tree already read and those with no "_Cells" block, so
        // m_offTree holds only extra sheets that have cells.
        if (m_sheets.count(key) || !GTex().HasKey(std::string(key) + "_Cells")) continue;
        m_offTree.push_back(key);
        ReadSheet(key);
    }
}

const indFieldCaptions& indFieldCaptions::Get() {
    static std::unique_ptr<indFieldCaptions> lookup;
    static const cmcGTex* table = nullptr;
    static std::string file;
    // A different table object or a changed file name rebuilds the instance; the old one is
    // destroyed, so references from earlier calls should not be kept across a change.
    if (!lookup || table != &GTex() || file != GTex().FileName()) {
        table = &GTex();
        file = GTex().FileName();
        lookup = std::make_unique<indFieldCaptions>();
    }
    return *lookup;
}

void indFieldCaptions::ReadTree() {
    if (!GTex().HasKey(kTreeKey)) return;
    // Tree lines: indentation, "+" or "-", then the node's cell and its text.
    for (int n = 0; n < kMaxLines; ++n) {
        const std::string line = GTex().GetText(kTreeKey, n);
        if (!line.empty() && line.front() == '#') break;
        const size_t at = line.find_first_not_of(" \t+-");
        if (at == std::string::npos) continue;
        cmcCellObj cell;
        int32_t rows[cmcCellObj::kRowVariables] = {};
        cell.ParseItem(std::string_view(line).substr(at), rows);
        // Only items with a label and key CallSheet become nodes; the label holds the sheet link.
        if (!cell.label || cell.key != CallSheet) continue;
        Node node;
        node.link = *cell.label;
        // Example link "[St_Mch]GI_Sheet_Mch,P 1": the text after ']' up to the comma gives
        // sheetKey "GI_Sheet_Mch" and parameter "P 1"; with no ']' the parse starts at 0, and with
        // no comma the rest of the string is the key.
        const size_t close = node.link.find(']');
        const size_t from = close == std::string::npos ? 0 : close + 1;
        const size_t comma = node.link.find(',', from);
        node.sheetKey = node.link.substr(from, comma == std::string::npos ? comma : comma - from);
        if (comma != std::string::npos) node.parameter = node.link.substr(comma + 1);
        node.label = OneLine(cell.displayText);
        m_nodes.push_back(std::move(node));
    }
}

void indFieldCaptions::ReadCommands() {
    if (!GTex().HasKey(kCommandMenuKey)) return;
    for (int n = 0; n < kMaxLines; ++n) {
        const std::string line = GTex().GetText(kCommandMenuKey, n);
        if (!line.empty() && line.front() == '#') break;
        const size_t at = line.find_first_not_of(" \t+");
        if (at == std::string::npos) continue;
        cmcCellObj cell;
        int32_t rows[cmcCellObj::kRowVariables] = {};
        cell.ParseItem(std::string_view(line).substr(at), rows);
        // The first menu entry for a command key wins; later duplicates are ignored.
        if (!HasKey(cell) || m_commands.count(cell.key)) continue;
        std::string text;
        // Drops each accelerator '&' and keeps the character after it: "&Delete" gives "Delete",
        // "&&" gives "&"; a trailing '&' stays.
        for (size_t i = 0; i < cell.displayText.size(); ++i) {
            if (cell.displayText[i] == '&' && i + 1 < cell.displayText.size()) ++i;
            text += cell.displayText[i];
        }
        m_commands.emplace(cell.key, OneLine(text));
    }
}

void indFieldCaptions::ReadSheet(const std::string& sheetKey) {
    if (m_sheets.count(sheetKey)) return;
    // Creates the sheet's entry before checking for "_Cells", so a sheet without cells still
    // counts as read and simply shows no keys.
    auto& cells = m_sheets[sheetKey];
    const std::string key = sheetKey + "_Cells";
    if (!GTex().HasKey(key)) return;
    std::vector<std::string> heading;  // the first row's texts, by column
    bool first = true;
    int32_t rows[cmcCellObj::kRowVariables] = {};
    for (int n = 0; n < kMaxLines; ++n) {
        const std::string line = GTex().GetText(key, n);
        if (!line.empty() && line.front() == '#') break;
        if (line.empty() || line.front() == ':') continue;  // loop and selection directives
        std::vector<cmcCellObj> row;
        std::string_view rest = line;
        // Each ParseItem call takes one cell off the front of the line and returns the rest, so a
        // line yields its cells left to right.
        while (!rest.empty()) {
            row.emplace_back();
            rest = row.back().ParseItem(rest, rows);
            row.back().rowVariables = nullptr;
        }
        bool keyed = false;
        for (const cmcCellObj& c : row) keyed = keyed || HasKey(c);
        // Only the first content line can be the heading, and only when none of its cells has a
        // key; if it has keyed cells, the sheet has no heading.
        if (first && !keyed) {
            for (const cmcCellObj& c : row) heading.push_back(OneLine(c.displayText));
            first = false;
            continue;
        }
        first = false;
        std::string rowLabel;
        for (size_t col = 0; col < row.size(); ++col) {
            const cmcCellObj& c = row[col];
            if (!HasKey(c)) {
                // The row label is the last non-empty unkeyed text to the left, so a keyed cell
                // takes the nearest caption before it on its row.
                if (const std::string text = OneLine(c.displayText); !text.empty()) rowLabel = text;
                continue;
            }
            // The first cell showing a key on a sheet wins.
            if (cells.count(c.key)) continue;
            SheetCell cell;
            cell.caption = rowLabel;
            // With no row label, the heading text of the same column is used.
            if (cell.caption.empty() && col < heading.size()) cell.caption = heading[col];
            // A cell whose category is CT_Count is stored with category 0.
            cell.category = c.category == CT_Count ? 0 : c.category;
            cell.argument = c.argument;
            cell.position = n * 1000 + int32_t(col);
            cells.emplace(c.key, std::move(cell));
        }
    }
}

std::string indFieldCaptions::SheetTitle(const std::string& sheetKey) {
    const std::string key = sheetKey + "_Style";
    if (!GTex().HasKey(key)) return sheetKey;
    // Only the style's first line is searched; "(TitleString=Talk groups)" gives "Talk groups",
    // and with no ')' the rest of the line is used.
    const std::string style = GTex().GetText(key, 0);
    constexpr std::string_view kTitle = "(TitleString=";
    const size_t at = style.find(kTitle);
    if (at == std::string::npos) return sheetKey;
    const size_t from = at + kTitle.size();
    const size_t close = style.find(')', from);
    return style.substr(from, close == std::string::npos ? close : close - from);
}

const indFieldCaptions::Place* indFieldCaptions::Find(int32_t key, char letter) const {
    // Hits are cached per (key, letter) pair; misses are not, so a key no sheet shows is searched
    // again on each call.
    const auto cached = m_found.find({key, letter});
    if (cached != m_found.end()) return &cached->second;
    auto shows = [&](const std::string& sheetKey) -> const SheetCell* {
        const auto sheet = m_sheets.find(sheetKey);
        if (sheet == m_sheets.end()) return nullptr;
        const auto cell = sheet->second.find(key);
        return cell == sheet->second.end() ? nullptr : &cell->second;
    };
    auto keep = [&](const std::string& sheetKey, const std::string& link, const std::string& name,
                    const SheetCell& cell, int32_t order) {
        Place p{sheetKey,      link,          name,  cell.caption,
                cell.category, cell.argument, order, cell.position};
        // std::map keeps element addresses stable on insertion, so the returned pointers stay
        // valid as more places are cached.
        return &m_found.emplace(std::make_pair(key, letter), std::move(p)).first->second;
    };
    int32_t order = 0;
    for (const Node& n : m_nodes) {
        // order counts every node, including those skipped by the letter test, so sheetOrder is
        // the node's 1-based place in the tree.
        ++order;
        // With letter 0 every node qualifies; with 'P', only nodes whose parameter starts with
        // 'P', such as "P 1".
        if (letter && (n.parameter.empty() || n.parameter.front() != letter)) continue;
        if (const SheetCell* cell = shows(n.sheetKey))
            return keep(n.sheetKey, n.link, n.label, *cell, order);
    }
    // Off-tree sheets ignore the letter, and their order continues after the last tree node.
    for (const std::string& sheetKey : m_offTree) {
        ++order;
        if (const SheetCell* cell = shows(sheetKey))
            return keep(sheetKey, {}, SheetTitle(sheetKey), *cell, order);
    }
    return nullptr;
}

std::string indFieldCaptions::Caption(int32_t key) const {
    if (const Place* p = Find(key); p && !p->caption.empty()) return p->caption;
    std::string_view name = cmcCellNames::KeyName(key);
    // Example: "CL_Squelch" becomes "Squelch"; a name without the prefix is returned as is.
    if (name.starts_with("CL_")) name.remove_prefix(3);
    return std::string(name);
}

namespace {

bool In(int32_t k, int from, int to) {
    return k >= from && k <= to;
}

}  // namespace

bool indFieldCaptions::HiddenColumn(char letter, bool ltr, int32_t k) {
    // The ranges are inclusive; 'C' and 'T' share one set, 'G' chooses between two sets by ltr,
    // and any other letter hides nothing.
    switch (letter) {
        case 'L':
            return In(k, 100, 105) || k == 109 || In(k, 112, 123) || In(k, 126, 142) ||
                   In(k, 144, 146) || k == 148 || In(k, 157, 161) || k == 163;
        case 'P':
            return In(k, 100, 105) || k == 107 || k == 108 || k == 110 || k == 114 || k == 116 ||
                   k == 126 || k == 142 || k == 144 || k == 145 || k == 147 || k == 148 ||
                   k == 150 || k == 154 || In(k, 157, 161) || k == 163;
        case 'C':
        case 'T':
            return In(k, 107, 123) || In(k, 126, 141) || k == 146 || k == 147 || k == 149 ||
                   k == 152 || k == 153 || k == 155 || In(k, 157, 160) || k == 162 || k == 164;
        case 'G':
            return ltr ? In(k, 178, 180) : (k == 181 || k == 182 || k == 184 || k == 185);
        default:
            return false;
    }
}

std::string indFieldCaptions::CommandText(int32_t command) const {
    const auto it = m_commands.find(command);
    return it == m_commands.end() ? std::string() : it->second;
}

std::string indFieldCaptions::SheetName(const std::string& link) const {
    // Scans the nodes in tree order and returns the label of the first node whose link matches
    // exactly.
    for (const Node& n : m_nodes)
        if (n.link == link) return n.label;
    return {};
}
