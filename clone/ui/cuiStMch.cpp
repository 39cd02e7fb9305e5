/*
 * Implements the St_Mch sheet, whose rows follow one list of the working image. SetParameter
 * decodes the letter, the list number and the channel, and counts the list's entries. During the
 * parse, Directive sizes the count-less loop from that count, and ParseRows then pads the row
 * table to the prepared rows. Layout lays out the whole padded table before cutting m_rows back to
 * the rows actually shown, so OnMchEvent can later grow or shrink the shown rows inside the
 * prepared ones without parsing again. Every instance reads the set-window channel and system kept
 * in this file's two globals, so SetWindowChannel has to run before a set window's sheets take
 * their parameter.
 */
#include "clone/ui/cuiStMch.h"

#include <algorithm>
#include <cstdio>

#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/indActiveCell.h"
#include "clone/cells/indFieldCaptions.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiGrid.h"

namespace {

// Shared by every channel sheet; -1 means no set window is open, and then the system is ignored
// too (ComputeEntryCount uses system 0).
int g_windowChannel = -1;
int g_windowSystem = 0;

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Skips leading spaces and commas, then reads decimal digits; returns -1 when no digit follows,
// e.g. " 8" gives 8, ",12x" gives 12 and "" gives -1.
int NumberAfter(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
    int n = -1;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) n = (n < 0 ? 0 : n * 10) + (s[i] - '0');
    return n;
}

// Null when there is no cell host or the image has no work area; callers count null as zero
// entries.
const cmcEeprom* Image() {
    indCellHost* host = indActiveCell::Host();
    if (!host) return nullptr;
    const cmcEeprom& image = host->Document().Working();
    return wa::HasWorkArea(image) ? &image : nullptr;
}

// Any letter other than P, L and C maps to SmarTrunk, so the result is never null.
const char* SystemName(char letter) {
    switch (letter) {
        case 'P':
            return "Passport";
        case 'L':
            return "LTR";
        case 'C':
            return "Conv.";
        default:
            return "SmarTrunk";
    }
}

bool IsSetWindowLetter(char letter) {
    return letter == 'G' || letter == 'R' || letter == 'B';
}

}  // namespace

// Adds a factory under the link class St_Mch that builds a cuiStMch from the sheet's construction
// arguments.
void cuiStMch::Register() {
    cuiSheet::RegisterClass(
        "St_Mch",
        [](QWidget* container, const cmcCellCapsule* parent, int32_t key, int32_t argument,
           cmcGTex& table, const std::string& sheetKey, const std::vector<QIcon>* images) {
            return std::unique_ptr<cuiSheet>(
                new cuiStMch(container, parent, key, argument, table, sheetKey, images));
        });
}

void cuiStMch::SetWindowChannel(int channel, int system) {
    g_windowChannel = channel;
    g_windowSystem = system;
}
int cuiStMch::WindowChannel() {
    return g_windowChannel;
}
int cuiStMch::WindowSystem() {
    return g_windowSystem;
}

cuiStMch::cuiStMch(QWidget* container, const cmcCellCapsule* parentCapsule, int32_t initialKey,
                   int32_t initialArgument, cmcGTex& table, const std::string& sheetKey,
                   const std::vector<QIcon>* images)
    : cuiSheet(container, parentCapsule, initialKey, initialArgument, table, sheetKey, images) {
    // The handler gets this sheet as its self pointer; the destructor unsubscribes the same pair,
    // and both steps are skipped when no event manager exists.
    if (auto* ev = cmcEvMan::Instance()) ev->Subscribe(&cuiStMch::OnMchEvent, this);
}

cuiStMch::~cuiStMch() {
    if (auto* ev = cmcEvMan::Instance()) ev->Unsubscribe(&cuiStMch::OnMchEvent, this);
}

bool cuiStMch::HiddenKey(char letter, bool ltr, int32_t k) {
    return indFieldCaptions::HiddenColumn(letter, ltr, k);
}

// Talk groups and repeaters are counted per channel, so they need m_channel within one system's
// records, else 0; the system is the set window's, or 0 without one. Other lists are counted
// whole, and a negative list number or a missing image gives 0.
int cuiStMch::ComputeEntryCount() const {
    const cmcEeprom* image = Image();
    if (!image || m_list < 0) return 0;
    const int system = g_windowChannel >= 0 ? g_windowSystem : 0;
    const bool channelOk = m_channel >= 0 && m_channel < wa::kRecordsPerSystem;
    if (m_list == wa::kListTalkGroups)
        return channelOk ? wa::TalkGroups(*image, system, m_channel) : 0;
    if (m_list == wa::kListRepeaters)
        return channelOk ? wa::Repeaters(*image, system, m_channel) : 0;
    return wa::ListCount(*image, m_list);
}

// Parameter "G 8" gives letter G and list 8; "P" alone gives list -1 and so 0 entries. The channel
// comes from the open set window, else from the argument the parent capsule served, else 0. The
// entry count is computed last because it reads all three.
void cuiStMch::SetParameter(const std::string& parameter) {
    cuiSheet::SetParameter(parameter);
    m_letter = parameter.empty() ? 0 : parameter[0];
    m_list = parameter.empty() ? -1 : NumberAfter(std::string_view(parameter).substr(1));
    if (g_windowChannel >= 0)
        m_channel = g_windowChannel;
    else
        m_channel = m_parentCapsule ? m_parentCapsule->servedArgument : 0;
    m_entryCount = ComputeEntryCount();
}

void cuiStMch::StyleItem(std::string_view item) {
    cuiSheet::StyleItem(item);
    // Only set-window sheets (letter G, R or B while a channel is open) change their title.
    if (g_windowChannel < 0 || !IsSetWindowLetter(m_letter)) return;
    // Both title items end with the set-window colour, replacing whatever colour the base class
    // just read from the item.
    if (StartsWith(item, "TitleString") || StartsWith(item, "TitleColor")) {
        if (StartsWith(item, "TitleString")) {
            char buf[512];
            // E.g. title Groups, system 1 and channel 4 give " Groups (LTR - CH:  5)": the channel
            // is shown counted from 1 and padded to three places, and any system other than 1
            // reads Passport.
            std::snprintf(buf, sizeof buf, " %s (%s - CH:%3d)", m_title.c_str(),
                          g_windowSystem == 1 ? "LTR" : "Passport", m_channel + 1);
            m_title = buf;
        }
        m_titleColour = 0x0000FFFF;  // yellow
    }
}

void cuiStMch::Directive(std::string_view d) {
    // The count follows the ten-letter keyword; a missing count gives -1, which max turns into 0.
    // Lines are skipped only while the channel-list state's mode is 0.
    if (StartsWith(d, "Only_Print")) {
        if (ChannelListState().mode == 0) m_skipLines = std::max(0, NumberAfter(d.substr(10)));
        return;
    }
    // Both are tested because SelectOFF does not start with SelectON.
    if (StartsWith(d, "SelectON") || StartsWith(d, "SelectOFF")) return;
    if (StartsWith(d, "LoopFrom")) {
        // Remembers the row-table size at the first LoopFrom; ParseRows and RemoveRows take this
        // as the row where the loop begins.
        if (m_firstLoopRow < 0) m_firstLoopRow = static_cast<int>(m_rowTable.size());
        // A space after the keyword followed by more text, as in "LoopFrom 5", is an explicit
        // count left to the base class; only the bare form is sized here.
        if (d.size() > 9 && d[8] == ' ') {
            BaseDirective(d);
            return;
        }
        int count = -1;
        const cmcEeprom* image = Image();
        // A printout repeats exactly the entries. On screen, lists that take new entries get one
        // extra row, e.g. 3 entries give 4 rows, the last being the new-entry row.
        if (m_printing) {
            count = m_entryCount;
        } else {
            switch (m_letter) {
                case 'A':
                case 'C':
                case 'D':
                case 'E':
                case 'G':
                case 'L':
                case 'P':
                case 'R':
                case 'S':
                case 'T':
                    count = m_entryCount + 1;
                    m_newEntryRow = true;
                    break;
                case 'O':
                    count = m_entryCount;
                    break;
                case 'X':
                    // X and Y count the encoder and decoder lists and Z the whole channel list,
                    // independent of m_list.
                    count = image ? wa::ListCount(*image, wa::kListEncoders) : 0;
                    break;
                case 'Y':
                    count = image ? wa::ListCount(*image, wa::kListDecoders) : 0;
                    break;
                case 'Z':
                    count = image ? wa::ListLength(*image) : 0;
                    break;
                default:
                    break;
            }
        }
        // Only O, X, Y and Z can reach 0 here, since the new-entry letters always add one.
        // Skipping one line drops the loop body, so an empty list shows no row.
        if (count == 0 && !m_printing) {
            m_skipLines = 1;  // nothing to show: the body line goes
            return;
        }
        // Letters not listed above leave count at -1, so no loop values are set; a printed empty
        // list sets none either.
        if (count > 0) {
            m_loopRows = count;
            m_loopFrom = m_lineNumber;
            m_loopCount = count;
        }
        return;
    }
    BaseDirective(d);
}

void cuiStMch::ParseRows() {
    m_firstLoopRow = -1;
    m_newEntryRow = false;
    m_loopRows = 0;
    // Refreshed before the base parse because Directive sizes the loop from it during that parse.
    m_entryCount = ComputeEntryCount();
    cuiSheet::ParseRows();
    // The parsed rows are the ones shown; the prepared rows added below stay beyond m_shownRows
    // until AddRows reaches them.
    m_shownRows = m_rows;
    const int first = std::max(m_firstLoopRow, 0);
    for (RowEntry& r : m_rowTable) r.lineSelectable = true;
    int closed = -1;  // the row that is not line-selectable
    // With the loop starting at row 2 and 3 entries, the closed row is row 5, the extra fourth
    // loop row. For O the same index is the first row after the loop, and for X, Y and Z it is the
    // last loop row. Printing leaves every row line-selectable.
    if (!m_printing && m_firstLoopRow >= 0) {
        if (m_newEntryRow || m_letter == 'O')
            closed = first + m_entryCount;
        else if (m_letter == 'X' || m_letter == 'Y' || m_letter == 'Z')
            closed = first + m_loopRows - 1;
    }
    if (closed >= 0 && closed < m_rows) m_rowTable[closed].lineSelectable = false;
    // Prepared rows: each a copy of the row above, one argument further.
    while (static_cast<int>(m_rowTable.size()) < kPreparedRows)
        m_rowTable.push_back({m_rowTable.back().line, false});
    // m_rows covers all prepared rows so that the base Layout builds cells for them; Layout then
    // cuts it back to m_shownRows.
    m_rows = static_cast<int>(m_rowTable.size());
}

void cuiStMch::HideColumns() {
    // ltr matters only for talk-group sheets: mode 3 of the channel-list state, else the set
    // window's system 1, else a sheet letter of L reported through the event manager.
    bool ltr = false;
    if (m_letter == 'G') {
        ltr = ChannelListState().mode == 3 ||
              (g_windowChannel >= 0 ? g_windowSystem == 1
                                    : AskSheetLetter(cmcEvMan::Instance()) == 'L');
    }
    std::vector<bool> hidden(static_cast<size_t>(m_cols), false);
    // A column hides when any row holds a parented cell whose key the letter hides. The column to
    // its left hides with it, but column 0 is never hidden as a neighbour.
    for (int c = 0; c < m_cols; ++c) {
        bool hide = false;
        for (int r = 0; r < m_rows && !hide; ++r) {
            const cmcCellObj& cell = At(c, r).cell;
            hide = cell.parent && HiddenKey(m_letter, ltr, cell.key);
        }
        if (!hide) continue;
        hidden[static_cast<size_t>(c)] = true;
        if (c >= 2) hidden[static_cast<size_t>(c - 1)] = true;
    }
    // Runs while m_rows still counts the prepared rows, so rows added later already have these
    // columns unselectable.
    for (int c = 0; c < m_cols; ++c) {
        if (!hidden[static_cast<size_t>(c)]) continue;
        m_colWidths[static_cast<size_t>(c)] = 0;
        for (int r = 0; r < m_rows; ++r) At(c, r).cell.state &= ~cmcCellObj::kSelectable;
    }
}

// Talk-around rows are trimmed and columns hidden over the full prepared table, and only then is
// m_rows cut to the shown rows.
void cuiStMch::Layout() {
    ++m_layouts;
    cuiSheet::Layout();
    if (TalkAroundSheet()) EndTalkAroundRows();
    HideColumns();
    m_rows = m_shownRows;
}

// A count of 0 or less adds one row, and adding stops at the prepared limit. The old last row
// becomes line-selectable only when multi-select is on, the new last row becomes the new-entry row
// and copies the height of the row above, and each added row counts as one more entry.
void cuiStMch::AddRows(int count) {
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (m_rows >= kPreparedRows) break;
        const bool lineSel = m_multiSelect != kSelectNone;
        for (int c = 0; c < m_cols; ++c) At(c, m_rows - 1).lineSelectable = lineSel;
        ++m_rows;
        ++m_entryCount;
        for (int c = 0; c < m_cols; ++c) At(c, m_rows - 1).lineSelectable = false;
        m_rowHeights[static_cast<size_t>(m_rows - 1)] =
            m_rowHeights[static_cast<size_t>(m_rows - 2)];
        if (cuiGrid* grid = Grid()) {
            grid->SetDimensions(m_cols, m_rows);
            grid->SetRowHeight(m_rows - 1, m_rowHeights[static_cast<size_t>(m_rows - 1)]);
        }
    }
    if (cuiGrid* grid = Grid()) grid->InvalidateAll();
}

void cuiStMch::RemoveRows(int count, bool jump) {
    // Never removes the loop's first row (row 0 without a loop): keep is that row's index plus
    // one.
    const int keep = std::max(m_firstLoopRow, 0) + 1;
    cuiGrid* grid = Grid();
    int col = grid ? grid->Col() : 0;
    int row = grid ? grid->Row() : 0;
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (m_rows <= keep) break;
        // The row that will be last becomes the non-selectable new-entry row before the count
        // drops.
        for (int c = 0; c < m_cols; ++c) At(c, m_rows - 2).lineSelectable = false;
        --m_rows;
        m_entryCount = std::max(0, m_entryCount - 1);
        if (grid) grid->SetDimensions(m_cols, m_rows);
        // The cursor row moves up once per row actually removed, e.g. from 7 to 5 for two rows,
        // never below 0.
        row = std::max(row - 1, 0);
    }
    if (jump && grid && m_cols > 0) {
        col = std::clamp(col, 0, m_cols - 1);
        row = std::clamp(row, 0, m_rows - 1);
        const cmcCellObj& cell = At(col, row).cell;
        // With count 0 the target argument is one above that of the cell now under the cursor;
        // otherwise it is the same. If no cell matches, the cursor just goes to the clamped
        // position.
        if (!JumpTo(cell.category, cell.key, cell.argument + (count == 0 ? 1 : 0)))
            MoveTo(col, row);
    }
    if (grid) grid->InvalidateAll();
}

// Scans row by row and moves to the first parented cell matching all three values; false when none
// matches.
bool cuiStMch::JumpTo(int32_t category, int32_t key, int32_t argument) {
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c) {
            const cmcCellObj& cell = At(c, r).cell;
            if (cell.parent && cell.category == category && cell.key == key &&
                cell.argument == argument)
                return MoveTo(c, r);
        }
    return false;
}

// Out-of-range positions, entries whose code maps to no system, and indexes beyond one system's
// records all count as unnamed. Otherwise the byte 16 past the channel's record address decides: a
// space or zero means unnamed.
bool cuiStMch::NamedChannel(const cmcEeprom* image, int position) {
    if (!image || position < 0 || position >= wa::ListLength(*image)) return false;
    const wa::ListEntry e = wa::Entry(*image, position);
    const int system = wa::SystemOfCode(e.code);
    if (system < 0 || e.index >= wa::kRecordsPerSystem) return false;
    const uint8_t first = image->GetByte(wa::RecordAddress(system, e.index) + 16);
    return first != ' ' && first != 0;
}

// Scans from max(from, 0) up to but not including the last position. The last position is returned
// when nothing earlier is named, whether or not it is named itself, e.g. with named positions 13
// and 40 and from 14 the result is 40.
int cuiStMch::NextNamedChannel(const cmcEeprom* image, int from) {
    constexpr int kLast = wa::kListLength - 1;
    for (int p = std::max(from, 0); p < kLast; ++p)
        if (NamedChannel(image, p)) return p;
    return kLast;
}

// Cells outside the channel list's positions are left alone, and a cell already on a named channel
// keeps its argument.
void cuiStMch::MoveToNamedChannels(int row) {
    const cmcEeprom* image = Image();
    for (int c = 0; c < m_cols; ++c) {
        cmcCellObj& cell = At(c, row).cell;
        if (cell.parent && cell.argument >= 0 && cell.argument < wa::kListLength)
            cell.argument = NextNamedChannel(image, cell.argument);
    }
}

void cuiStMch::BeginRow(int row) {
    // A row is settled before the next one copies it, so the copies walk on from named channel
    // to named channel.
    if (TalkAroundSheet() && row > 0) MoveToNamedChannels(row - 1);
}

void cuiStMch::EndTalkAroundRows() {
    // BeginRow settles only the rows above the current one, so the last row is settled here.
    MoveToNamedChannels(m_rows - 1);
    // The channel position a row names (-1: none in it).
    auto position = [this](int r) {
        for (int c = 0; c < m_cols; ++c) {
            const cmcCellObj& cell = At(c, r).cell;
            if (cell.parent && cell.argument >= 0 && cell.argument < wa::kListLength)
                return static_cast<int>(cell.argument);
        }
        return -1;
    };
    const cmcEeprom* image = Image();
    // The shown rows end at the first row whose position is unnamed or not beyond the position of
    // the row above; rows that name no position are passed over. E.g. two rows that both ran into
    // the last position cut the list at the second of them.
    for (int r = std::max(m_firstLoopRow, 0); r < m_shownRows; ++r) {
        const int p = position(r);
        if (p < 0) continue;
        const bool named = NamedChannel(image, p);
        const bool further = r == 0 || position(r - 1) < p;
        if (!named || !further) {
            m_shownRows = r;
            break;
        }
    }
}

// Talk groups go only to G sheets and repeaters only to G or R sheets; any other list goes to a
// sheet showing that list, whatever its letter.
bool cuiStMch::TakesListEvent(int list) const {
    if (list != m_list) return false;
    if (list == wa::kListTalkGroups) return m_letter == 'G';
    if (list == wa::kListRepeaters) return m_letter == 'G' || m_letter == 'R';
    return true;
}

void cuiStMch::OnMchEvent(void* self, const cmcEvent& e) {
    auto* s = static_cast<cuiStMch*>(self);
    // self is the sheet given to Subscribe; events are ignored until the sheet has a grid.
    if (!s->Grid()) return;
    cmcEvMan* ev = cmcEvMan::Instance();
    switch (e.number) {
        case kEvInsertRow:
        case kEvRemoveRow: {
            // Single-row events carry a list descriptor in param1, and the row is removed without
            // moving the cursor.
            const auto* d = reinterpret_cast<const indListDescriptor*>(e.param1);
            if (!d || !s->TakesListEvent(d->list)) return;
            if (e.number == kEvInsertRow)
                s->AddRows(1);
            else
                s->RemoveRows(1, false);
            break;
        }
        case kEvAddRows:
        case kEvRemoveRows:
            // param1 is the row count and param2 the list number; removal here moves the cursor.
            if (!s->TakesListEvent(static_cast<int>(e.param2))) return;
            if (e.number == kEvAddRows)
                s->AddRows(static_cast<int>(e.param1));
            else
                s->RemoveRows(static_cast<int>(e.param1), true);
            break;
        case kEvListNumber:
            // A set window's sheet answers for its own list; channel sheets leave it to the
            // main window, which answers for the sheet it shows.
            if (ev && g_windowChannel >= 0 && IsSetWindowLetter(s->m_letter)) ev->Answer(s->m_list);
            break;
        case kEvCurrentChannel:
            // The channel is answered as stored, counted from 0, while titles show it counted from
            // 1.
            if (ev && g_windowChannel >= 0 && IsSetWindowLetter(s->m_letter))
                ev->Answer(s->m_channel);
            break;
        default:
            break;
    }
}

std::string cuiStMch::PrintTitle() {
    char buf[512];
    // Set-window sheets print a heading from the text table chosen by letter, B or any other
    // letter taking the black-list key, followed by system and channel as in StyleItem but without
    // the leading space. The main channel sheet adds the system name; other sheets print their
    // title.
    if (g_windowChannel >= 0 && IsSetWindowLetter(m_letter)) {
        const char* key = m_letter == 'R'   ? "GI_AppInd_RptSheet_Printer_Head"
                          : m_letter == 'G' ? "GI_AppInd_GrpSheet_Printer_Head"
                                            : "GI_AppInd_BlackListSheet_Printer_Head";
        std::snprintf(buf, sizeof buf, "%s (%s - CH:%3d)", m_table.GetTextBlock(key).c_str(),
                      g_windowSystem == 1 ? "LTR" : "Passport", m_channel + 1);
        return buf;
    }
    if (m_sheetKey == "GI_Sheet_Mch") {
        std::snprintf(buf, sizeof buf, "%s (%s)", m_title.c_str(), SystemName(m_letter));
        return buf;
    }
    return m_title;
}

bool cuiStMch::IsPrintable() {
    // A sheet with no entries, e.g. a list count of 0 or a list number of -1, is never printed.
    return !m_noPrint && m_entryCount >= 1;
}
