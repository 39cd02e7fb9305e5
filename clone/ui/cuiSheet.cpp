/*
 * Builds a grid sheet from text-table lines and drives it. Create picks the class from the link's
 * bracketed class name: a registered factory, St_Common or the plain sheet. Show reads the style,
 * builds the title and grid, parses the _Cells lines into rows with loops and directives, fills
 * and measures each cell and places the cursor. Keyed cells are drawn through the handler using
 * one reused capsule. Keys, clicks, menu commands and editor text reach the handler as capsules
 * from SendCapsule; the answers can open the editor or a popup, clear the range, or redirect to
 * further timed rounds. Range flags and row marks live in the slots.
 */
#include "clone/ui/cuiSheet.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcSegment.h"
#include "clone/cells/indActiveCell.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiPaint.h"
#include "clone/ui/cuiSelectPopup.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

namespace {

// DrawCell counts a cell with this colour or kWhite as plain: white paper in print and a grey
// frame line on screen.
constexpr uint32_t kClWindow = 0x80000005;
constexpr uint32_t kWhite = 0xFFFFFF;
// A cell key equal to CL_Count means the cell has no key; such cells skip the handler when drawn
// and still take a blank text.
constexpr int32_t kNoKey = CL_Count;
constexpr int32_t kNoCategory = CT_Count;
// Sent to the handler when Left or Right could not move the cursor.
constexpr int32_t kKeyLeftStuck = 0x2500;
constexpr int32_t kKeyRightStuck = 0x2700;
// PageUp and PageDown take ten navigation steps between selectable cells, not ten grid rows.
constexpr int kPageRows = 10;
// Maximum length of the text in the in-place editor.
constexpr int kEditorMaxChars = 1024;
// Pauses before the first further rounds of a redirected key code, in ms.
constexpr int kRoundPauses[] = {30, 24, 18, 12, 6};
// A handler that keeps naming key codes forever must not hang the program.
constexpr int kMaxRounds = 1000;
// Event numbers.
constexpr uint8_t kSheetEvSheetGone = 1;
constexpr uint8_t kSheetEvStatus = 4;
constexpr uint8_t kSheetEvRefreshCommands = 9;
constexpr uint8_t kSheetEvMenuClear = 10;
constexpr uint8_t kSheetEvMenuFill = 11;
constexpr uint8_t kSheetEvCurrentCellQuery = 12;
constexpr uint8_t kSheetEvListsChanged = 13;
constexpr uint8_t kSheetEvEntryChanged = 16;
constexpr uint8_t kSheetEvEntriesFrom = 18;
constexpr uint8_t kSheetEvCellMoved = 19;
constexpr uint8_t kSheetEvCommitEditors = 21;
// Posted with the menu-clear and menu-fill events.
constexpr intptr_t kEditMenuKey = CL_Menu_Edit_Top;

// Set through SetFontPercent (1..1000) and added to the base cell as a percent font item unless a
// print font size is set.
int g_fontPercent = 100;
// Read by the St_Common Only_Pmr and Only_Lmr directives; when unset the designation counts as 0.
std::function<int()> g_designation;
// Show uses this handler when none is set, and indActiveCell::Serve when this one is empty too.
cuiCellServe g_defaultHandler;
cuiSheet::SegmentEditorFn g_segmentEditor;

// Maps a link class to its factory; Create skips an entry whose factory is empty.
std::map<std::string, cuiSheet::Factory>& Registry() {
    static std::map<std::string, cuiSheet::Factory> r;
    return r;
}

// A prefix longer than s gives false, because substr clamps to the text's length.
bool StartsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// The "(...)" groups of a text, in order.
std::vector<std::string_view> Groups(std::string_view text) {
    std::vector<std::string_view> out;
    size_t at = 0;
    // An unclosed "(" ends the scan, so "(a)(b" gives only "a". Groups do not nest: "(a(b)c)"
    // gives "a(b".
    while ((at = text.find('(', at)) != std::string_view::npos) {
        const size_t end = text.find(')', at + 1);
        if (end == std::string_view::npos) break;
        out.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

// "FixedCols=2" gives "2", and "NoPrint" gives an empty view.
std::string_view ValueOf(std::string_view item) {
    const auto eq = item.find('=');
    return eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
}

// atoi reads leading digits and gives 0 for non-numeric text: "12x" is 12, "x" is 0.
int Number(std::string_view s) {
    return std::atoi(std::string(s).c_str());
}

// Whether a cell meets the change criteria of bits for a served (category, key, argument).
bool Matches(const cmcCellObj& cell, uint32_t bits, int32_t category, int32_t key,
             int32_t argument) {
    // Each set bit adds one test, and any passing test matches. 0x01 needs key and argument, 0x02
    // category, 0x04 key, 0x08 argument (with the served category set and the cell keyed), 0x10
    // same category with the argument within one, 0x20 any keyed cell, 0x40 argument at least,
    // 0x80 argument at most.
    const bool hasKey = cell.key != kNoKey;
    const bool argCriteria = category != kNoCategory && hasKey;
    if ((bits & 0x01) && cell.key == key && cell.argument == argument) return true;
    if ((bits & 0x02) && cell.category == category) return true;
    if ((bits & 0x04) && cell.key == key) return true;
    if ((bits & 0x08) && argCriteria && cell.argument == argument) return true;
    // The difference is taken in 64 bits, so arguments near the int32 limits cannot overflow.
    // Served argument 5 matches cells with 4, 5 or 6.
    if ((bits & 0x10) && hasKey && cell.category == category &&
        std::abs(int64_t{cell.argument} - argument) <= 1)
        return true;
    if ((bits & 0x20) && hasKey) return true;
    if ((bits & 0x40) && argCriteria && cell.argument >= argument) return true;
    if ((bits & 0x80) && argCriteria && cell.argument <= argument) return true;
    return false;
}

// Accepts only text that the single-byte code page holds, so nothing typed is lost.
class AnsiValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Text survives only if it converts to the single-byte code page and back unchanged; anything
    // else is refused as typed.
    State validate(QString& input, int&) const override {
        return platform::fromAnsi(platform::toAnsi(input)) == input ? Acceptable : Invalid;
    }
};

// Hands the events of a watched object to a function; true swallows them.
class FunctionFilter : public QObject {
  public:
    // The parent is the watched editor, so the filter dies with it.
    FunctionFilter(QObject* parent, std::function<bool(QEvent*)> fn)
        : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override { return m_fn(e); }

  private:
    std::function<bool(QEvent*)> m_fn;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Links and classes

cuiSheetLink cuiSheetLink::Parse(std::string_view link) {
    // "[St_Mch]GI_X,R 9" gives class "St_Mch", key "GI_X" and parameter "R 9". "abc]Key" gives key
    // "Key", and a plain "Key" gives key "Key". The first comma splits, so a comma can never be
    // part of the key.
    cuiSheetLink l;
    std::string_view name = link;
    if (const auto comma = link.find(','); comma != std::string_view::npos) {
        name = link.substr(0, comma);
        l.parameter = std::string(link.substr(comma + 1));
        l.hasParameter = true;
    }
    const auto open = name.find('[');
    if (open != std::string_view::npos) {
        const auto close = name.find(']', open + 1);
        // With no closing bracket, as in "[Cls", the rest becomes the class and the key stays
        // empty.
        if (close == std::string_view::npos) {
            l.linkClass = std::string(name.substr(open + 1));
            return l;
        }
        l.linkClass = std::string(name.substr(open + 1, close - open - 1));
        l.key = std::string(name.substr(close + 1));
    } else {
        const auto close = name.find(']');
        l.key = std::string(close == std::string_view::npos ? name : name.substr(close + 1));
    }
    return l;
}

namespace {

// St_Common: lines only for one model designation.
class cuiSheetCommon : public cuiSheet {
  public:
    using cuiSheet::cuiSheet;
    // "Only_Pmr N" skips the next N cell lines when the designation is 0, and "Only_Lmr N" skips
    // them when it is not. The count starts at offset 9, just past the prefix and its blank; for
    // example, "Only_Pmr 3" with designation 0 drops the three following lines in ParseRows,
    // directive lines included.
    void Directive(std::string_view d) override {
        const bool pmr = StartsWith(d, "Only_Pmr ");
        const bool lmr = StartsWith(d, "Only_Lmr ");
        if (!pmr && !lmr) {
            cuiSheet::Directive(d);
            return;
        }
        const int designation = g_designation ? g_designation() : 0;
        if ((pmr && designation == 0) || (lmr && designation != 0))
            m_skipLines = std::max(0, Number(d.substr(9)));
    }
};

}  // namespace

std::unique_ptr<cuiSheet> cuiSheet::Create(QWidget* container, const std::string& link,
                                           const std::vector<QIcon>* images,
                                           const cmcCellCapsule* parentCapsule, int32_t initialKey,
                                           int32_t initialArgument) {
    const cuiSheetLink l = cuiSheetLink::Parse(link);
    std::unique_ptr<cuiSheet> sheet;
    // The registry is asked first, so a registered factory can even replace St_Common.
    if (auto it = Registry().find(l.linkClass); it != Registry().end() && it->second) {
        sheet = it->second(container, parentCapsule, initialKey, initialArgument, GTex(), l.key,
                           images);
    } else if (l.linkClass == "St_Common") {
        sheet = std::make_unique<cuiSheetCommon>(container, parentCapsule, initialKey,
                                                 initialArgument, GTex(), l.key, images);
    } else {
        sheet = std::make_unique<cuiSheet>(container, parentCapsule, initialKey, initialArgument,
                                           GTex(), l.key, images);
    }
    // Every class gets the full link text and the parameter after construction.
    sheet->SetLinkText(link);
    sheet->SetParameter(l.parameter);
    return sheet;
}

void cuiSheet::RegisterClass(const std::string& linkClass, Factory factory) {
    Registry()[linkClass] = std::move(factory);
}

void cuiSheet::SetFontPercent(int percent) {
    g_fontPercent = std::clamp(percent, 1, 1000);
}
int cuiSheet::FontPercent() {
    return g_fontPercent;
}
void cuiSheet::SetDesignationSource(std::function<int()> source) {
    g_designation = std::move(source);
}
void cuiSheet::SetDefaultHandler(cuiCellServe handler) {
    g_defaultHandler = std::move(handler);
}
void cuiSheet::SetSegmentEditorOpener(SegmentEditorFn opener) {
    g_segmentEditor = std::move(opener);
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

cuiSheet::cuiSheet(QWidget* container, const cmcCellCapsule* parentCapsule, int32_t initialKey,
                   int32_t initialArgument, cmcGTex& table, std::string sheetKey,
                   const std::vector<QIcon>* images)
    : m_table(table),
      m_container(container),
      m_sheetKey(std::move(sheetKey)),
      m_initialKey(initialKey),
      m_initialArgument(initialArgument),
      m_images(images),
      m_timerContext(std::make_unique<QObject>()) {
    // The sheet keeps its own copy of the capsule; capsules sent from here use it as their answer
    // source.
    if (parentCapsule) m_parentCapsule = std::make_unique<cmcCellCapsule>(*parentCapsule);
    if (auto* ev = cmcEvMan::Instance()) ev->Subscribe(&cuiSheet::OnEvent, this);
}

cuiSheet::~cuiSheet() {
    // Set first: FocusChanged, OnEvent, RebuildCellMenu and the editor's focus filter test it
    // while the widgets are torn down.
    m_destroying = true;
    m_timerContext.reset();  // pending rounds die with it
    // The popup goes before the grid it belongs to.
    if (m_popup) delete m_popup.data();
    // The event carries the grid pointer, which is the owner given to selection popups.
    PostEvent(kSheetEvSheetGone, reinterpret_cast<intptr_t>(m_grid));
    if (auto* ev = cmcEvMan::Instance()) ev->Unsubscribe(&cuiSheet::OnEvent, this);
    // Deleting the root also deletes its children.
    delete m_root;  // grid, panels, editor and menus
}

// Without an event manager nothing is posted.
void cuiSheet::PostEvent(uint8_t n, intptr_t p1, intptr_t p2, const void* data, size_t length) {
    if (auto* ev = cmcEvMan::Instance()) ev->Post(n, p1, p2, data, length);
}

void cuiSheet::SetParameter(const std::string& parameter) {
    m_parameter = parameter;
}

// ---------------------------------------------------------------------------------------------
// Style, base cell, rows

void cuiSheet::ReadStyle() {
    // Set before reading, so a sheet without a style key also counts as read and Layout does not
    // try again.
    m_styleRead = true;
    const std::string key = m_sheetKey + "_Style";
    if (!m_table.HasKey(key)) return;
    const std::string line = m_table.GetText(key, 0);
    for (std::string_view g : Groups(line)) StyleItem(g);
}

void cuiSheet::StyleItem(std::string_view item) {
    const std::string_view value = ValueOf(item);
    if (StartsWith(item, "TitleString")) {
        // An empty TitleString value keeps the previous title, and an empty title builds no title
        // panel.
        if (!value.empty()) m_title = std::string(value);
    } else if (StartsWith(item, "TitleColor")) {
        uint32_t c = 0;
        // An unknown colour name keeps the previous title colour.
        if (cmcCellNames::Colour(value, &c)) m_titleColour = c;
    } else if (StartsWith(item, "TitleFont")) {
        if (!m_titleFont) m_titleFont = cmcCellFont{};
        m_titleFont->ApplyFields(value);
    } else if (StartsWith(item, "FixedCols")) {
        // Negative counts become 0; Show also caps them at one less than the column and row count.
        m_fixedColsStyle = std::max(0, Number(value));
    } else if (StartsWith(item, "FixedRows")) {
        m_fixedRowsStyle = std::max(0, Number(value));
    } else if (StartsWith(item, "NoPrint")) {
        m_noPrint = true;
    } else if (StartsWith(item, "PrintFontRatio")) {
        m_printFontRatio = Number(value);
    } else if (StartsWith(item, "MultiSelect")) {
        // "Cell" or "Line" turns range selection on; any other value turns it off.
        m_multiSelect = value == "Cell" ? kSelectCell : value == "Line" ? kSelectLine : kSelectNone;
    }
}

void cuiSheet::LoadBaseCell() {
    // A font item follows the table line: a fixed size when printing with one, such as
    // "{(Font=,,,9,,,)}", otherwise the percent form, such as "{(Font=,,,%120,,,)}" for 120
    // percent.
    const std::string key = m_sheetKey + "_BasicCell";
    std::string line = m_table.HasKey(key) ? m_table.GetText(key, 0) : std::string();
    char buf[64];
    if (m_printFontSize > 0)
        std::snprintf(buf, sizeof buf, "{(Font=,,,%d,,,)}", m_printFontSize);
    else
        std::snprintf(buf, sizeof buf, "{(Font=,,,%%%d,,,)}", g_fontPercent);
    line += buf;
    // In print, a ratio other than 100 adds a second percent item on top, such as "%80".
    if (m_printing && m_printFontRatio != 100) {
        std::snprintf(buf, sizeof buf, "{(Font=,,,%%%d,,,)}", m_printFontRatio);
        line += buf;
    }
    // Parsing writes into the row variables, so they start from zero before the base cell is read.
    std::fill(std::begin(m_rowVariables), std::end(m_rowVariables), 0);
    m_baseCell = cmcCellObj();
    m_baseCell.ParseItem(line, m_rowVariables, nullptr);
}

void cuiSheet::BaseDirective(std::string_view d) {
    if (StartsWith(d, "LoopFrom")) {
        // "LoopFrom N": the count follows a blank; without one the directive is ignored.
        if (d.size() > 9 && d[8] == ' ') {
            m_loopFrom = m_lineNumber;
            m_loopCount = std::max(1, Number(d.substr(9)));
        }
    } else if (StartsWith(d, "LoopTo")) {
        // LoopTo records the line number; ParseRows closes the loop on the same directive line.
        m_loopTo = m_lineNumber;
    } else if (StartsWith(d, "SelectON")) {
        // SelectON and SelectOFF apply to the rows parsed after them.
        m_lineSelectable = true;
    } else if (StartsWith(d, "SelectOFF")) {
        m_lineSelectable = false;
    }
}

void cuiSheet::Directive(std::string_view directive) {
    BaseDirective(directive);
}

// Lines are read until one starts with '#'. Directive lines start with ':' and make no row. The
// lines between LoopFrom and LoopTo form the body, which is appended count-1 more times with the
// current selectability; for example, "LoopFrom 3", one body line L and "LoopTo" give rows L, L,
// L.
void cuiSheet::ParseRows() {
    m_loopFrom = m_loopTo = m_loopCount = -1;
    m_cols = 0;
    m_rowTable.clear();
    m_lineSelectable = true;
    m_bodyLines = 0;
    const std::string key = m_sheetKey + "_Cells";
    const bool present = m_table.HasKey(key);
    // A missing _Cells key reads no line at all, leaving zero rows for the fatal check below.
    for (int n = 0; present; ++n) {
        const std::string line = m_table.GetText(key, n);
        if (!line.empty() && line[0] == '#') break;
        m_lineNumber = n;
        // Skipped lines count every kind of line, directives and loop markers included.
        if (m_skipLines > 0) {
            --m_skipLines;
            continue;
        }
        if (!line.empty() && line[0] == ':') {
            for (std::string_view g : Groups(std::string_view(line).substr(1))) Directive(g);
            if (m_loopFrom >= 0 && m_loopTo >= 0 && m_loopCount > 0) {
                // The body is the last m_bodyLines rows. If LoopFrom and LoopTo sit on one
                // directive line, the body is empty and nothing repeats.
                const size_t body = std::min<size_t>(m_bodyLines, m_rowTable.size());
                const size_t start = m_rowTable.size() - body;
                for (int k = 1; k < m_loopCount; ++k)
                    for (size_t i = 0; i < body; ++i)
                        m_rowTable.push_back({m_rowTable[start + i].line, m_lineSelectable});
                m_loopFrom = m_loopTo = m_loopCount = -1;
                m_bodyLines = 0;
            }
            continue;
        }
        // Items are counted by parsing the line into a scratch cell; the line with the most items
        // sets the column count.
        int cells = 0;
        cmcCellObj scratch;
        std::string_view rest = line;
        while (!rest.empty()) {
            rest = scratch.ParseItem(rest, nullptr, nullptr, true);
            ++cells;
        }
        m_cols = std::max(m_cols, cells);
        m_rowTable.push_back({n, m_lineSelectable});
        // m_bodyLines counts only rows after LoopFrom and before LoopTo; any row outside a loop
        // resets it.
        if (m_loopFrom >= 0 && m_loopTo < 0)
            ++m_bodyLines;
        else
            m_bodyLines = 0;
    }
    m_rows = static_cast<int>(m_rowTable.size());
    // A sheet with no columns or no rows stops the program.
    if (m_cols == 0 || m_rows == 0) platform::fatalError("Illegal Cell assign");
}

// Style, base cell and rows come first, because the slot array, column widths and row heights are
// sized from the parsed counts. Widths and heights start at m_scale and grow in MeasureCell.
void cuiSheet::Layout() {
    if (!m_styleRead) ReadStyle();
    LoadBaseCell();
    ParseRows();
    m_slots.assign(static_cast<size_t>(m_cols) * m_rows, Slot{});
    m_colWidths.assign(m_cols, m_scale);
    m_rowHeights.assign(m_rows, m_scale);
    // INT_MAX marks "none found"; a sheet without selectable cells falls back to 0.
    m_firstSelCol = INT_MAX;
    m_firstSelRow = INT_MAX;
    FillCells();
    if (m_firstSelCol == INT_MAX) m_firstSelCol = 0;
    if (m_firstSelRow == INT_MAX) m_firstSelRow = 0;
}

// Hooks for derived sheets, called before each row and each cell is filled.
void cuiSheet::BeginRow(int) {}
void cuiSheet::BeginCell(int, int) {}

// Rows are filled in order with shared row variables, so values set by earlier rows carry into
// later ones.
void cuiSheet::FillCells() {
    std::fill(std::begin(m_rowVariables), std::end(m_rowVariables), 0);
    int prevCells = 0;
    for (int r = 0; r < m_rows; ++r) {
        BeginRow(r);
        const RowEntry& entry = m_rowTable[r];
        const bool lineSel = m_multiSelect != kSelectNone && entry.lineSelectable;
        // Only a one-line loop body gives two adjacent rows from the same source line. With an
        // argument of 0 repeated three times, the arguments become 0, 1, 2. A longer body
        // alternates lines, so its rows are parsed again from the text.
        if (r > 0 && entry.line == m_rowTable[r - 1].line) {
            // A repeated one-line loop body: the row above, one argument further.
            for (int c = 0; c < prevCells; ++c) {
                // Only columns up to prevCells are copied; the rest stay default.
                At(c, r).cell = At(c, r - 1).cell;
                ++At(c, r).cell.argument;
            }
            // The copied row skips MeasureCell, so it inherits the height of the row above.
            m_rowHeights[r] = m_rowHeights[r - 1];
        } else {
            FillRow(r, m_table.GetText(m_sheetKey + "_Cells", entry.line));
            prevCells = 0;
            // prevCells is one past the last cell with a parent, so default slots after it are not
            // copied into repeats.
            for (int c = 0; c < m_cols; ++c)
                if (At(c, r).cell.parent) prevCells = c + 1;
        }
        // Rows are line-selectable only when MultiSelect is on and the row was parsed under
        // SelectON.
        for (int c = 0; c < m_cols; ++c) At(c, r).lineSelectable = lineSel;
    }
}

// A line with fewer items than m_cols leaves its remaining slots default.
void cuiSheet::FillRow(int r, const std::string& line) {
    std::string_view rest = line;
    for (int c = 0; c < m_cols && !rest.empty(); ++c) {
        BeginCell(c, r);
        cmcCellObj& cell = At(c, r).cell;
        rest = cell.ParseItem(rest, m_rowVariables, &m_baseCell);
        // The cell does not keep a pointer to the sheet's shared row variables.
        cell.rowVariables = nullptr;
        MeasureCell(c, r);
        // Column and row minima are tracked separately, so they need not be one cell: selectable
        // cells at (3,1) and (1,4) give column 1 and row 1.
        if (cell.state & cmcCellObj::kSelectable) {
            m_firstSelCol = std::min(m_firstSelCol, c);
            m_firstSelRow = std::min(m_firstSelRow, r);
        }
    }
}

// The cell's font is used, else the base cell's, else a default one. In print, a nonzero height
// becomes a pixel size of at least 1.
QFont cuiSheet::CellFont(const cmcCellObj& cell) const {
    const cmcCellFont& f = cell.font         ? *cell.font
                           : m_baseCell.font ? *m_baseCell.font
                                             : cmcCellFont{};
    QFont q = cuiPaint::Font(f);
    if (m_printing && f.height != 0) q.setPixelSize(std::max(1, std::abs(f.height)));
    return q;
}

// Only cells marked to widen or heighten are measured. A column grows to the text width plus
// 8*scale, and a row to lines times line height plus 2*scale; two lines of a 13-pixel font at
// scale 1 give 28.
void cuiSheet::MeasureCell(int c, int r) {
    const cmcCellObj& cell = At(c, r).cell;
    if (!(cell.layout & (cmcCellObj::kWiden | cmcCellObj::kHeighten))) return;
    const QFontMetrics fm(CellFont(cell));
    const QStringList lines = platform::fromAnsi(cell.displayText).split('\n');
    int w = 0;
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    const int h = fm.height() * static_cast<int>(lines.size());
    if (cell.layout & cmcCellObj::kWiden)
        m_colWidths[c] = std::max(m_colWidths[c], w + 8 * m_scale);
    if (cell.layout & cmcCellObj::kHeighten)
        m_rowHeights[r] = std::max(m_rowHeights[r], h + 2 * m_scale);
}

// Out-of-range access stops the program, so callers such as Selectable check bounds first.
cuiSheet::Slot& cuiSheet::At(int col, int row) {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows || m_slots.empty())
        platform::fatalError("Illegal Cell selection");
    return m_slots[static_cast<size_t>(row) * m_cols + col];
}

// Once the grid exists, its widths win over the measured ones.
int cuiSheet::ColWidth(int col) const {
    if (m_grid) return m_grid->ColWidth(col);
    return col >= 0 && col < static_cast<int>(m_colWidths.size()) ? m_colWidths[col] : 0;
}

int cuiSheet::RowHeight(int row) const {
    if (m_grid) return m_grid->RowHeight(row);
    return row >= 0 && row < static_cast<int>(m_rowHeights.size()) ? m_rowHeights[row] : 0;
}

std::string cuiSheet::PrintTitle() {
    return m_title;
}
bool cuiSheet::IsPrintable() {
    return !m_noPrint;
}

// The scale is at least 1; it multiplies the text insets, the measured padding and the starting
// sizes.
void cuiSheet::SetPrinting(int displayScale, int printFontSize) {
    m_printing = true;
    m_scale = std::max(1, displayScale);
    m_printFontSize = printFontSize;
}

// ---------------------------------------------------------------------------------------------
// Controls

void cuiSheet::Show() {
    // Handler fallbacks: the handler given to the sheet, then the default handler, then
    // indActiveCell::Serve.
    if (!m_handler) m_handler = g_defaultHandler;
    if (!m_handler) m_handler = &indActiveCell::Serve;
    // m_layingOut keeps DrawCell from painting while the grid is resized and filled.
    m_layingOut = true;
    // The style must be read before BuildControls, which needs the title; Layout then skips
    // reading it again.
    ReadStyle();
    BuildControls();
    Layout();
    m_grid->SetDimensions(m_cols, m_rows);
    for (int c = 0; c < m_cols; ++c) m_grid->SetColWidth(c, m_colWidths[c]);
    for (int r = 0; r < m_rows; ++r) m_grid->SetRowHeight(r, m_rowHeights[r]);
    // Fixed counts leave at least one scrolling column and row.
    m_grid->SetFixed(std::min(m_cols - 1, m_fixedColsStyle),
                     std::min(m_rows - 1, m_fixedRowsStyle));
    m_grid->SetScrollBarsOn(true);
    // The base cell's colour paints the grid viewport, behind cells that do not fill it
    // themselves.
    const QColor background = cuiPaint::Colour(m_baseCell.colour, m_grid->palette());
    QPalette pal = m_grid->palette();
    pal.setColor(QPalette::Window, background);
    m_grid->viewport()->setPalette(pal);
    m_gridPanel->setFont(CellFont(m_baseCell));
    AttachGridHandlers();

    // Start on the first selectable cell, then where the user was or the initial cell.
    MoveProgrammatically(0, 0);
    // The first selectable cell in row-major order. MoveProgrammatically skips SelectCell's events
    // and range handling.
    for (int i = 0; i < m_cols * m_rows; ++i) {
        if (Selectable(i % m_cols, i / m_cols)) {
            MoveProgrammatically(i % m_cols, i / m_cols);
            break;
        }
    }
    // Zero steps: no move, only ScrollRules, which brings the leading columns and rows into view.
    Navigate(0, 0);
    const Position& p = m_restore;
    // The restored position and scroll are used only when they are in range and selectable;
    // otherwise the first selectable cell with the initial key and argument is used.
    if (p.col >= 0 && p.row >= 0 && p.col < m_cols && p.row < m_rows && Selectable(p.col, p.row)) {
        m_grid->SetLeftCol(p.leftCol);
        m_grid->SetTopRow(p.topRow);
        MoveProgrammatically(p.col, p.row);
    } else if (m_initialKey != kNoKey) {
        for (int i = 0; i < m_cols * m_rows; ++i) {
            const cmcCellObj& cell = At(i % m_cols, i / m_cols).cell;
            if (Selectable(i % m_cols, i / m_cols) && cell.key == m_initialKey &&
                cell.argument == m_initialArgument) {
                MoveProgrammatically(i % m_cols, i / m_cols);
                break;
            }
        }
    }
    // The restore position is used once.
    m_restore = Position{};
    m_navCol = m_grid->Col();
    m_navRow = m_grid->Row();
    // The grid stays disabled when the cursor does not rest on a selectable cell, for example in a
    // sheet of labels only; disabled grids send no key codes.
    m_grid->setEnabled(Selectable(m_grid->Col(), m_grid->Row()));
    m_layingOut = false;
    m_grid->InvalidateAll();
    m_root->show();
    // Forced, so the menu is built even though the grid may not have focus yet.
    RebuildCellMenu(true);
}

void cuiSheet::BuildControls() {
    m_root = new QWidget(m_container);
    auto* rootLayout = new QVBoxLayout(m_root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    // The root joins the container's layout, or a new margin-free layout when the container has
    // none.
    if (m_container) {
        if (QLayout* l = m_container->layout()) {
            l->addWidget(m_root);
        } else {
            auto* containerLayout = new QVBoxLayout(m_container);
            containerLayout->setContentsMargins(0, 0, 0, 0);
            containerLayout->addWidget(m_root);
        }
    }
    if (!m_title.empty()) {
        m_titlePanel = new QFrame(m_root);
        m_titlePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_titlePanel->setLineWidth(2);
        auto* l = new QVBoxLayout(m_titlePanel);
        l->setContentsMargins(2, 0, 2, 0);
        m_titleLabel = new QLabel(m_titlePanel);
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setText(platform::fromAnsi(m_title));
        m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (m_titleFont) m_titleLabel->setFont(cuiPaint::Font(*m_titleFont));
        QPalette p = m_titleLabel->palette();
        p.setColor(QPalette::Window, cuiPaint::Colour(m_titleColour, p));
        if (m_titleFont) p.setColor(QPalette::WindowText, cuiPaint::Colour(m_titleFont->colour, p));
        // The disabled colours copy the active ones, so a greyed-out sheet keeps its title
        // readable.
        for (const auto role : {QPalette::Window, QPalette::WindowText})
            p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
        m_titleLabel->setPalette(p);
        m_titleLabel->setAutoFillBackground(true);
        l->addWidget(m_titleLabel);
        // The title panel is one text line high plus 2 for the frame and 8 of padding.
        m_titlePanel->setFixedHeight(QFontMetrics(m_titleLabel->font()).height() + 2 + 8);
        rootLayout->addWidget(m_titlePanel);
    }
    m_gridPanel = new QFrame(m_root);
    // A popup grid gets a thin raised frame with a 2-pixel border inside; a normal sheet gets a
    // 2-pixel sunken frame.
    if (m_popupSelection) {
        m_gridPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        m_gridPanel->setLineWidth(1);
    } else {
        m_gridPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_gridPanel->setLineWidth(2);
    }
    auto* gl = new QVBoxLayout(m_gridPanel);
    // The popup's border inside its frame.
    const int border = m_popupSelection ? 2 : 0;
    gl->setContentsMargins(border, border, border, border);
    m_grid = new cuiGrid(m_gridPanel);
    gl->addWidget(m_grid);
    rootLayout->addWidget(m_gridPanel, 1);
    // The grid menu is one of the owners that the current-cell query answers for.
    m_gridMenu = new QMenu(m_grid);
}

void cuiSheet::AttachGridHandlers() {
    m_grid->onDrawCell = [this](QPainter& p, int c, int r, const QRect& rect) {
        DrawCell(p, c, r, rect);
    };
    m_grid->onSelectCell = [this](int c, int r) { return SelectCell(c, r); };
    m_grid->onKeyDown = [this](QKeyEvent* e) { return KeyDown(e); };
    // Key-up only records the modifiers, so UpdateRange sees Shift released.
    m_grid->onKeyUp = [this](QKeyEvent* e) {
        m_modifiers = e->modifiers();
        return false;
    };
    // Typed key codes reach the handler only while the grid is enabled.
    m_grid->onKeyPress = [this](int code) {
        if (m_grid->isEnabled()) SendCapsule(m_grid->Col(), m_grid->Row(), code);
    };
    m_grid->onMouseDown = [this](QMouseEvent* e) { MouseDown(e); };
    m_grid->onMouseUp = [this](QMouseEvent* e) { MouseUp(e); };
    m_grid->onMouseMove = [this](QMouseEvent* e) { MouseMove(e); };
    m_grid->onDoubleClick = [this](QMouseEvent* e) { DoubleClick(e); };
    m_grid->onFocusIn = [this] { FocusChanged(true); };
    m_grid->onFocusOut = [this] { FocusChanged(false); };
}

// When visible, this is the form width plus what the viewport cannot show: a container of 500 with
// content 700 in a 460 viewport gives 740. Before layout, it is the column total plus the frame
// and border margins.
int cuiSheet::FullWidth() const {
    if (!m_grid) return 0;
    if (m_grid->isVisible()) {
        const int form = m_container ? m_container->width() : m_root->width();
        return form + m_grid->ContentWidth() - m_grid->viewport()->width();
    }
    // Not laid out yet: the grid's columns inside the panel's frame and border.
    const QMargins frame = m_gridPanel->contentsMargins();
    const QMargins border = m_gridPanel->layout()->contentsMargins();
    return m_grid->ContentWidth() + frame.left() + frame.right() + border.left() + border.right();
}

// Before layout the title panel is added; once visible, the container height already includes it.
int cuiSheet::FullHeight() const {
    if (!m_grid) return 0;
    if (m_grid->isVisible()) {
        const int form = m_container ? m_container->height() : m_root->height();
        return form + m_grid->ContentHeight() - m_grid->viewport()->height();
    }
    const QMargins frame = m_gridPanel->contentsMargins();
    const QMargins border = m_gridPanel->layout()->contentsMargins();
    return m_grid->ContentHeight() + frame.top() + frame.bottom() + border.top() + border.bottom() +
           (m_titlePanel ? m_titlePanel->height() : 0);
}

cuiSheet::Position cuiSheet::CurrentPosition() const {
    if (!m_grid) return {};
    return {m_grid->Col(), m_grid->Row(), m_grid->LeftCol(), m_grid->TopRow()};
}

// Null before the grid or slots exist.
cmcCellObj* cuiSheet::CurrentCell() {
    if (!m_grid || m_slots.empty()) return nullptr;
    return &At(m_grid->Col(), m_grid->Row()).cell;
}

// ---------------------------------------------------------------------------------------------
// Cursor, navigation, range selection

bool cuiSheet::Selectable(int col, int row) {
    // Bounds are checked before At, so out-of-range cells count as not selectable instead of
    // stopping the program.
    return col >= 0 && row >= 0 && col < m_cols && row < m_rows &&
           (At(col, row).cell.state & cmcCellObj::kSelectable);
}

// The flag makes SelectCell accept the move at once, without events, range updates or a menu
// rebuild.
void cuiSheet::MoveProgrammatically(int col, int row) {
    if (!m_grid) return;
    m_movingProgrammatically = true;
    m_grid->MoveTo(col, row, false);
    m_movingProgrammatically = false;
}

// Standing still succeeds without asking the grid.
bool cuiSheet::MoveTo(int col, int row) {
    if (!m_grid) return false;
    if (col == m_grid->Col() && row == m_grid->Row()) return true;
    return m_grid->MoveTo(col, row, true);
}

// The grid asks before moving, and false refuses the move. The status event goes out even for
// refused moves. A shown range refuses cells that are not line-selectable. The cell-moved event
// carries the new cell's category, key and argument. The editor closes without committing.
bool cuiSheet::SelectCell(int col, int row) {
    if (m_movingProgrammatically) return true;
    const char* empty = "";
    if (auto* ev = cmcEvMan::Instance()) ev->Send(kSheetEvStatus, 0x80000008, 0x8000000F, empty, 0);
    if (!Selectable(col, row)) return false;
    if (m_rangeShown && !At(col, row).lineSelectable) return false;
    const int c0 = m_grid->Col();
    const int r0 = m_grid->Row();
    if (col != c0 || row != r0) {
        const cmcCellObj& cell = At(col, row).cell;
        const int32_t locator[3] = {cell.category, cell.key, cell.argument};
        PostEvent(kSheetEvCellMoved, 0, 0, locator, sizeof locator);
    }
    // The range is updated only when the old cursor is a valid cell.
    if (c0 >= 0 && r0 >= 0 && c0 < m_cols && r0 < m_rows) UpdateRange(c0, r0, col, row);
    m_navCol = col;
    m_navRow = row;
    if (EditorVisible()) CloseEditor(false);
    // The menu follows once the grid stands on the new cell.
    QTimer::singleShot(0, m_timerContext.get(), [this] { RebuildCellMenu(false); });
    return true;
}

// Clears the range flags and row marks of every slot and repaints the whole grid.
void cuiSheet::ClearRange() {
    for (Slot& s : m_slots) s.inRange = s.rowMark = false;
    m_rangeShown = false;
    if (m_grid) m_grid->InvalidateAll();
}

void cuiSheet::UpdateRange(int c0, int r0, int c, int r) {
    // Shift counts when seen in the last key or mouse event or held now.
    const bool shift = ((m_modifiers | QGuiApplication::keyboardModifiers()) & Qt::ShiftModifier);
    const bool extend = shift || m_buttonHeld;
    Slot& from = At(c0, r0);
    Slot& to = At(c, r);
    const bool moved = c != c0 || r != r0;
    // A range move needs MultiSelect and a real move, or an already shown range, and both cells
    // must be line-selectable.
    const bool rangeMove = ((m_multiSelect != kSelectNone && moved) || m_rangeShown) &&
                           from.lineSelectable && to.lineSelectable;
    // A range starts where extending began: at the source of the first extending move, not at
    // the cell a plain move came from.
    if (!rangeMove || !extend || m_anchorCol < 0 || !m_extending) {
        // The anchor moves to the source cell unless an extension is continuing. With Shift+Down
        // from (2,3) to (2,4) and on to (2,5), the anchor stays at (2,3) and rows 3..5 of column 2
        // are in the range.
        m_anchorCol = c0;
        m_anchorRow = r0;
    }
    // Not extended while the handler runs a multi-row edit, so its range stays as it is.
    m_extending = rangeMove && extend && !m_multiEditRunning;
    if (m_multiEditRunning) m_buttonHeld = false;
    // Only a range that grows, shrinks or vanishes needs more than the two cursor rows, which
    // the grid repaints itself.
    const bool wide = m_rangeShown || (!m_multiEditRunning && extend && rangeMove);
    // The loop covers the bounding box of the anchor, the old cell and the new cell, so cells
    // leaving the range are cleared in the same pass.
    if (!m_multiEditRunning && extend && rangeMove) {
        const int left = std::min({m_anchorCol, c0, c});
        const int right = std::max({m_anchorCol, c0, c});
        const int top = std::min({m_anchorRow, r0, r});
        const int bottom = std::max({m_anchorRow, r0, r});
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                At(x, y).inRange = x >= std::min(m_anchorCol, c) && x <= std::max(m_anchorCol, c) &&
                                   y >= std::min(m_anchorRow, r) && y <= std::max(m_anchorRow, r);
        m_rangeShown = true;
    } else if (m_rangeShown) {
        for (Slot& s : m_slots) s.inRange = s.rowMark = false;
        m_rangeShown = false;
    } else {
        // A plain move clears only the cell it leaves.
        from.inRange = false;
        from.rowMark = false;
    }
    // The target cell is always marked, so a single cursor cell counts as a range of one.
    to.inRange = true;
    RecomputeRowMarks();
    if (m_grid && wide) m_grid->InvalidateAll();
}

// Rows are marked only with Line selection: any range cell in a row marks that row's non-fixed
// columns. m_rowMarksCleared avoids clearing every slot on each move while no range is shown.
void cuiSheet::RecomputeRowMarks() {
    if (!m_rangeShown) {
        if (!m_rowMarksCleared) {
            for (Slot& s : m_slots) s.rowMark = false;
            m_rowMarksCleared = true;
        }
        return;
    }
    if (m_multiSelect != kSelectLine) return;
    m_rowMarksCleared = false;
    const int fixed = m_grid ? m_grid->FixedCols() : 0;
    for (int r = 0; r < m_rows; ++r) {
        bool any = false;
        for (int c = 0; c < m_cols && !any; ++c) any = At(c, r).inRange;
        for (int c = fixed; c < m_cols; ++c) At(c, r).rowMark = any;
    }
}

bool cuiSheet::NavigateStep(int sx, int sy, int* col, int* row) {
    // Wrapping applies only to a popup without scroll bars. In a 3x2 sheet, Right from (2,0) goes
    // to (0,1), and Left from (0,0) goes to (2,1). At most cols*rows cells are tried.
    const bool wrap = m_popupSelection && !m_grid->HasScrollBars();
    int c = *col;
    int r = *row;
    if (wrap) {
        for (int i = 0; i < m_cols * m_rows; ++i) {
            c = (c + sx + m_cols) % m_cols;
            r = (r + sy + m_rows) % m_rows;
            if (sx != 0 && c == (sx > 0 ? 0 : m_cols - 1) && sy == 0)
                r = (r + sx + m_rows) % m_rows;
            if (Selectable(c, r)) {
                *col = c;
                *row = r;
                return true;
            }
        }
        return false;
    }
    // The first selectable cell along the straight line in the step direction.
    for (c += sx, r += sy; c >= 0 && r >= 0 && c < m_cols && r < m_rows; c += sx, r += sy) {
        if (Selectable(c, r)) {
            *col = c;
            *row = r;
            return true;
        }
    }
    // Popups stop at the edge instead of jumping to another row or column.
    if (m_popupSelection) return false;
    // Beyond the current position: the selectable cell nearest the remembered row or column.
    if (sx != 0) {
        // In the next column that has any selectable cell, the row nearest the remembered row is
        // taken, with ties going to the upper row; the column case below works the same way.
        for (int x = *col + sx; x >= 0 && x < m_cols; x += sx) {
            int best = -1;
            for (int y = 0; y < m_rows; ++y)
                if (Selectable(x, y) &&
                    (best < 0 || std::abs(y - m_navRow) < std::abs(best - m_navRow)))
                    best = y;
            if (best >= 0) {
                *col = x;
                *row = best;
                return true;
            }
        }
    } else {
        for (int y = *row + sy; y >= 0 && y < m_rows; y += sy) {
            int best = -1;
            for (int x = 0; x < m_cols; ++x)
                if (Selectable(x, y) &&
                    (best < 0 || std::abs(x - m_navCol) < std::abs(best - m_navCol)))
                    best = x;
            if (best >= 0) {
                *col = best;
                *row = y;
                return true;
            }
        }
    }
    return false;
}

// dx and dy give a number of steps between selectable cells, not grid cells. The walk stops at the
// first step that finds nothing and keeps the cell last reached; the grid move still goes through
// SelectCell.
void cuiSheet::Navigate(int dx, int dy) {
    if (!m_grid || m_slots.empty()) return;
    int c = m_grid->Col();
    int r = m_grid->Row();
    const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    const int sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < steps; ++i)
        if (!NavigateStep(sx, sy, &c, &r)) break;
    m_navCol = c;
    m_navRow = r;
    if (c != m_grid->Col() || r != m_grid->Row()) m_grid->MoveTo(c, r, true);
    m_navCol = c;
    m_navRow = r;
    ScrollRules();
}

// Reaching the first selectable column or row scrolls back to the fixed edge, so the headings
// before it show: with firstSelRow 2, standing on row 2 sets the top row to the fixed row count.
void cuiSheet::ScrollRules() {
    if (m_grid->Col() <= m_firstSelCol) m_grid->SetLeftCol(m_grid->FixedCols());
    if (m_grid->Row() <= m_firstSelRow) m_grid->SetTopRow(m_grid->FixedRows());
}

// ---------------------------------------------------------------------------------------------
// Keys and mouse

bool cuiSheet::KeyDown(QKeyEvent* e) {
    // Any key closes the editor without committing. True means the key was handled and the grid
    // does nothing more with it.
    m_modifiers = e->modifiers();
    if (EditorVisible()) CloseEditor(false);
    const char* empty = "";
    if (auto* ev = cmcEvMan::Instance()) ev->Send(kSheetEvStatus, 0x80000008, 0x8000000F, empty, 0);
    const int col = m_grid->Col();
    const int row = m_grid->Row();
    switch (e->key()) {
        case Qt::Key_Escape:
            // Escape cancels only a popup that has a cancel function; otherwise the grid gets the
            // key.
            if (m_popupSelection && onCancel) {
                onCancel();
                return true;
            }
            return false;
        case Qt::Key_PageUp:
            Navigate(0, -kPageRows);
            return true;
        case Qt::Key_PageDown:
            Navigate(0, kPageRows);
            return true;
        // Home and End are swallowed without moving.
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool left = e->key() == Qt::Key_Left;
            Navigate(left ? -1 : 1, 0);
            // When Left or Right did not move the cursor, for example on the last selectable
            // column, the handler gets the matching stuck code.
            if (m_grid->Col() == col && m_grid->Row() == row)
                SendCapsule(col, row, left ? kKeyLeftStuck : kKeyRightStuck);
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Ctrl+Up and Ctrl+Down are swallowed; the keypad modifier is ignored in this test.
            if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) return true;
            Navigate(0, e->key() == Qt::Key_Up ? -1 : 1);
            return true;
        default:
            break;
    }
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12) {
        // F1 sends (0x70 + 0) * 256 = 0x7000, and F12 sends 0x7B00.
        SendCapsule(col, row, (0x70 + (e->key() - Qt::Key_F1)) * 256);
        return true;
    }
    return false;
}

bool cuiSheet::OwnerCellAt(const QPoint& pos, int* col, int* row) {
    int c = 0;
    int r = 0;
    // Walks left over row-highlight cells to the owning selectable cell: a click on column 3, with
    // columns 2 and 3 row-highlight and column 1 selectable, gives column 1. The walk stops at
    // column 0 or at a cell that is not row-highlight.
    if (!m_grid->CellAt(pos, &c, &r)) return false;
    while (!Selectable(c, r) && c > 0 && (At(c, r).cell.state & cmcCellObj::kRowHighlight)) --c;
    *col = c;
    *row = r;
    return true;
}

void cuiSheet::MouseDown(QMouseEvent* e) {
    m_modifiers = e->modifiers();
    m_pressSeen = true;
    // Left and other buttons only mark a held button for range extension. The right button moves
    // to the cell, unless a range is shown so it survives, and then pops the cell menu.
    if (e->button() != Qt::RightButton) {
        m_buttonHeld = true;
        return;
    }
    int c = 0;
    int r = 0;
    if (!OwnerCellAt(e->position().toPoint(), &c, &r)) return;
    if (!m_rangeShown) MoveTo(c, r);
    RebuildCellMenu(false);
    if (m_cellMenu) m_cellMenu->popup(e->globalPosition().toPoint());
}

void cuiSheet::MouseUp(QMouseEvent* e) {
    m_buttonHeld = false;
    // Only a click inside the popup chooses: the release of the click that opened it does not.
    const bool pressed = m_pressSeen;
    m_pressSeen = false;
    // In a popup, a left release after a press seen inside it works like a double click on the
    // current cell.
    if (m_popupSelection && e->button() == Qt::LeftButton && pressed) DoubleClick(e);
}

void cuiSheet::MouseMove(QMouseEvent* e) {
    // Hovering moves the cursor only in popups, and not while the editor has focus.
    if (!m_popupSelection) return;
    if (m_editor && m_editor->hasFocus()) return;
    int c = 0;
    int r = 0;
    if (m_grid->CellAt(e->position().toPoint(), &c, &r) &&
        (c != m_grid->Col() || r != m_grid->Row()))
        MoveTo(c, r);
}

void cuiSheet::DoubleClick(QMouseEvent* e) {
    int c = 0;
    int r = 0;
    if (!OwnerCellAt(e->position().toPoint(), &c, &r)) return;
    // Only a click on the current cell sends the alternate Enter, so the first click of a double
    // click must already have moved there.
    if (c == m_grid->Col() && r == m_grid->Row()) SendCapsule(c, r, cmcCellCapsule::kKeyEnterAlt);
}

void cuiSheet::FocusChanged(bool gained) {
    if (m_destroying) return;
    if (gained) {
        RebuildCellMenu(true);
    } else {
        // On losing focus the menu is dropped and the edit menu cleared, so the next gain of focus
        // forces a rebuild.
        delete m_cellMenu;
        m_cellMenu = nullptr;
        m_cellMenuName.clear();
        m_menuCol = m_menuRow = -1;
        PostEvent(kSheetEvMenuClear, kEditMenuKey);
        PostEvent(kSheetEvRefreshCommands);
    }
    m_grid->InvalidateAll();
    if (onFocusChanged) onFocusChanged(gained);
}

// ---------------------------------------------------------------------------------------------
// Sending capsules

void cuiSheet::FillCapsule(cmcCellCapsule& cap, int col, int row) {
    // Change and edit requests from the handler come back to this sheet through these callbacks.
    cap.answerSource = m_parentCapsule.get();
    cap.ownerView = m_grid;
    cap.cell = &At(col, row).cell;
    cap.changeCallback = &cuiSheet::OnChange;
    cap.changeData = this;
    cap.editCallback = &cuiSheet::OnEdit;
    cap.editData = this;
    // The selection spans the arguments of the range cells that share the current cell's key: rows
    // with arguments 3..6 give {true, 3, 6}. Range cells of other keys are ignored.
    if (m_multiSelect != kSelectNone && m_rangeShown) {
        // The rows of the range, as the arguments of the cells of the current key.
        const int32_t key = cap.cell->key;
        bool any = false;
        int32_t first = 0;
        int32_t last = 0;
        for (const Slot& s : m_slots) {
            if (!s.inRange && !s.rowMark) continue;
            if (s.cell.key != key) continue;
            if (!any || s.cell.argument < first) first = s.cell.argument;
            if (!any || s.cell.argument > last) last = s.cell.argument;
            any = true;
        }
        if (any) cap.selection = {true, first, last};
    }
}

uint8_t cuiSheet::SendCapsule(int col, int row, int32_t keyCode, int32_t command,
                              const std::string* enteredText) {
    if (!m_handler || m_slots.empty()) return 0;
    cmcCellCapsule cap;
    FillCapsule(cap, col, row);
    cap.keyCode = keyCode;
    cap.command = command;
    if (enteredText) {
        // Text from the editor goes as an answer with key code 0.
        cap.answerState = cmcCellCapsule::kAnswerText;
        cap.keyCode = 0;
        cap.enteredText = *enteredText;
    }
    // In a popup, Enter or a click answers the capsule that opened the popup, and nothing goes to
    // the cell itself.
    if (m_popupSelection &&
        (keyCode == cmcCellCapsule::kKeyEnter || keyCode == cmcCellCapsule::kKeyEnterAlt)) {
        // A choice: the capsule that opened the popup is answered with this item.
        uint8_t result = 0;
        if (m_parentCapsule) {
            // A copy of the opener's capsule; its answer source is the local capsule, valid only
            // during this call.
            cmcCellCapsule choice = *m_parentCapsule;
            choice.answerSource = &cap;
            choice.answerState = cmcCellCapsule::kAnswerChoice;
            // Without an opener capsule nothing is sent, but the chosen callback still runs.
            result = m_handler(choice, true);
        }
        PostEvent(kSheetEvRefreshCommands);
        if (onChosen) onChosen();
        return result;
    }
    // Round timing starts again with this call's time.
    m_roundTimes.assign(1, platform::uptimeMs());
    // The channel operations act on the selected rows; the range stays as it is meanwhile.
    m_multiEditRunning = command >= CL_PMenu_Copy && command <= CL_PMenu_Insert;
    const uint8_t result = m_handler(cap, true);
    m_multiEditRunning = false;
    // The redirect moves the cursor first, so an editor that result 2 opens appears at the new
    // cell.
    ApplyRedirect(cap);
    if (result == 1) ClearRange();
    if (result == 2)
        OpenEditor(cap.displayText, cap.editorSelectionStart, cap.editorSelectionLength);
    // A redirect with a key code starts further rounds, and AfterCapsule then runs at the end of
    // the last round instead of here.
    if (cap.redirect.key != kNoKey && cap.redirect.keyCode != 0) {
        ServeRound(0, cap.redirect.keyCode);
        return result;
    }
    AfterCapsule(cap);
    return result;
}

void cuiSheet::ApplyRedirect(cmcCellCapsule& cap) {
    if (cap.redirect.key == kNoKey || !m_grid) return;
    // The first selectable cell in row-major order whose key is the redirect key and whose
    // category and argument are the served ones.
    for (int i = 0; i < m_cols * m_rows; ++i) {
        const cmcCellObj& cell = At(i % m_cols, i / m_cols).cell;
        if ((cell.state & cmcCellObj::kSelectable) && cell.key == cap.redirect.key &&
            cell.category == cap.servedCategory && cell.argument == cap.servedArgument) {
            MoveTo(i % m_cols, i / m_cols);
            return;
        }
    }
}

void cuiSheet::ServeRound(int round, int32_t keyCode) {
    // Further rounds at the new position: the first five after a repaint and a short pause,
    // so the user sees the cursor travel; the rest at once.
    m_roundsPending = true;
    // Checks again when it runs, since a delayed round can outlive the grid or slots.
    auto serve = [this, round, keyCode] {
        m_roundsPending = false;
        if (m_slots.empty() || !m_grid) return;
        m_roundTimes.push_back(platform::uptimeMs());
        cmcCellCapsule cap;
        FillCapsule(cap, m_grid->Col(), m_grid->Row());
        cap.keyCode = keyCode;
        const uint8_t result = m_handler(cap, true);
        ApplyRedirect(cap);
        if (result == 1) ClearRange();
        if (result == 2)
            OpenEditor(cap.displayText, cap.editorSelectionStart, cap.editorSelectionLength);
        // Rounds are numbered 0..999; round 999 finishes with AfterCapsule even if the handler
        // redirects again.
        if (cap.redirect.key != kNoKey && cap.redirect.keyCode != 0 && round + 1 < kMaxRounds) {
            ServeRound(round + 1, cap.redirect.keyCode);
            return;
        }
        AfterCapsule(cap);
    };
    // Rounds 0 to 4 repaint and wait 30, 24, 18, 12 and 6 ms, 90 ms in all. Later rounds run at
    // once, nested in the call.
    if (round < static_cast<int>(std::size(kRoundPauses))) {
        if (m_grid) m_grid->InvalidateAll();
        QTimer::singleShot(kRoundPauses[round], Qt::PreciseTimer, m_timerContext.get(), serve);
    } else {
        serve();
    }
}

void cuiSheet::AfterCapsule(cmcCellCapsule& cap) {
    if (m_multiSelect != kSelectNone && m_grid) {
        // The handler's new selection marks the cells of the current key whose arguments lie in
        // [first, last], added to any existing marks. The anchor row goes to the opposite end:
        // selection 8..4 with the cursor on argument 4 puts the anchor on argument 8.
        if (cap.newSelection.set) {
            const int32_t key = cap.cell ? cap.cell->key : kNoKey;
            const int32_t first = std::min(cap.newSelection.first, cap.newSelection.last);
            const int32_t last = std::max(cap.newSelection.first, cap.newSelection.last);
            const int32_t currentArg = CurrentCell() ? CurrentCell()->argument : 0;
            const int32_t opposite = currentArg == last ? first : last;
            for (int r = 0; r < m_rows; ++r) {
                for (int c = 0; c < m_cols; ++c) {
                    Slot& s = At(c, r);
                    if (s.cell.key == key && s.cell.argument >= first && s.cell.argument <= last)
                        s.inRange = true;
                    if (s.cell.key == key && s.cell.argument == opposite) m_anchorRow = r;
                }
            }
            m_anchorCol = m_grid->Col();
            m_rangeShown = true;
            RecomputeRowMarks();
        } else {
            // Without a new selection the range is cleared, and the cursor cell becomes a fresh
            // one-cell anchor.
            for (Slot& s : m_slots) s.inRange = s.rowMark = false;
            m_rangeShown = false;
            RecomputeRowMarks();
            m_anchorCol = m_grid->Col();
            m_anchorRow = m_grid->Row();
            At(m_anchorCol, m_anchorRow).inRange = true;
        }
        m_grid->InvalidateAll();
    }
    PostEvent(kSheetEvRefreshCommands);
}

void cuiSheet::OnChange(void* self, cmcCellCapsule& c, uint32_t bits) {
    static_cast<cuiSheet*>(self)->InvalidateChanged(c, bits);
}

// Only visible cells are tested: the fixed columns and rows plus the scrolled area up to the last
// visible column and row.
void cuiSheet::InvalidateChanged(const cmcCellCapsule& c, uint32_t bits) {
    if (!m_grid || m_slots.empty()) return;
    const int lastCol = m_grid->LastVisibleCol();
    const int lastRow = m_grid->LastVisibleRow();
    auto row = [&](int r) {
        auto col = [&](int x) {
            if (Matches(At(x, r).cell, bits, c.servedCategory, c.servedKey, c.servedArgument))
                m_grid->InvalidateCell(x, r);
        };
        for (int x = 0; x < m_grid->FixedCols(); ++x) col(x);
        for (int x = m_grid->LeftCol(); x <= lastCol; ++x) col(x);
    };
    for (int r = 0; r < m_grid->FixedRows(); ++r) row(r);
    for (int r = m_grid->TopRow(); r <= lastRow; ++r) row(r);
}

void cuiSheet::OnEdit(void* self, cmcCellCapsule& c, const cmcEditRequest& r) {
    auto* s = static_cast<cuiSheet*>(self);
    switch (r.kind) {
        // The editor opens only when the request is for the current cell.
        case cmcEditRequest::kInPlaceEditor:
            if (c.cell == s->CurrentCell())
                s->OpenEditor(std::string(r.text), r.selectionStart, r.selectionLength);
            break;
        case cmcEditRequest::kSelectionPopup:
            s->OpenSelectPopup(c, std::string(r.list));
            break;
        case cmcEditRequest::kCodeSelectionPopup:
            // Code choices open the named sheet through the St_Mch class.
            s->OpenSelectPopup(c, "[St_Mch]" + std::string(r.list));
            break;
        case cmcEditRequest::kSegmentEditor:
            // An installed segment-editor opener takes the request; otherwise it falls back to the
            // plain editor on the current cell.
            if (g_segmentEditor)
                g_segmentEditor(*s, c, r);
            else if (c.cell == s->CurrentCell())
                s->OpenEditor(std::string(r.text), r.selectionStart, r.selectionLength);
            break;
    }
}

cuiSelectPopup* cuiSheet::OpenPopup() const {
    return m_popup.data();
}

void cuiSheet::OpenSelectPopup(cmcCellCapsule& c, const std::string& link) {
    if (!m_grid) return;
    // One popup at a time: a new request deletes the old one.
    if (m_popup) delete m_popup.data();
    int col = m_grid->Col();
    int row = m_grid->Row();
    // The asking cell is found by pointer; when none matches, the popup goes under the cursor
    // cell.
    for (int i = 0; i < m_cols * m_rows; ++i)
        if (&At(i % m_cols, i / m_cols).cell == c.cell) {
            col = i % m_cols;
            row = i / m_cols;
            break;
        }
    QRect cell = m_grid->CellRect(col, row);
    // The cell rectangle in global coordinates, as the popup expects.
    cell.moveTopLeft(m_grid->viewport()->mapToGlobal(cell.topLeft()));
    // The popup answers later, outside the call that opened it: its copy of the capsule reports
    // changes to this sheet, not to a wrapper that lived only for that call.
    cmcCellCapsule asking = c;
    asking.changeCallback = &cuiSheet::OnChange;
    asking.changeData = this;
    m_popup = new cuiSelectPopup(asking, link, cell, m_images, m_handler, m_grid);
}

// ---------------------------------------------------------------------------------------------
// In-place editor

bool cuiSheet::EditorVisible() const {
    return m_editor && m_editor->isVisible();
}

void cuiSheet::OpenEditor(const std::string& text, int selStart, int selLength) {
    if (!m_grid || m_slots.empty()) return;
    // Opening the editor clears any range.
    ClearRange();
    const int col = m_grid->Col();
    const int row = m_grid->Row();
    const QRect cell = m_grid->CellRect(col, row);
    // A hidden or zero-sized cell gets no editor.
    if (cell.width() < 1 || cell.height() < 1) return;
    // Created once and reused; hidden until positioned.
    if (!m_editor) {
        m_editor = new QLineEdit(m_gridPanel);
        m_editor->setFrame(false);
        m_editor->setMaxLength(kEditorMaxChars);
        m_editor->setValidator(new AnsiValidator(m_editor));
        m_editor->setTextMargins(0, 0, 0, 0);
        m_editor->setContentsMargins(0, 0, 0, 0);
        m_editor->installEventFilter(new FunctionFilter(m_editor, [this](QEvent* e) {
            if (e->type() == QEvent::KeyPress) return EditorKey(static_cast<QKeyEvent*>(e));
            // Leaving the editor commits it (a popup menu over it is not leaving).
            if (e->type() == QEvent::FocusOut && m_editorCol >= 0 && !m_destroying &&
                static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
                CloseEditor(true);
            return false;
        }));
        m_editor->hide();
    }
    const cmcCellObj& c = At(col, row).cell;
    const QFont font = CellFont(c);
    m_editor->setFont(font);
    const int textH = QFontMetrics(font).height();
    QRect r = cell.translated(m_grid->viewport()->mapTo(m_gridPanel, QPoint(0, 0)));
    // A cell taller than one text line gets a one-line editor aligned like the cell's text: a
    // 30-pixel cell with 16-pixel text, centred, starts at top+7.
    if (textH < r.height()) {
        const int v = c.AlignV();
        const int top = v == 1   ? r.top() + (r.height() - textH) / 2
                        : v == 2 ? r.bottom() - 1 - textH
                                 : r.top();
        r = QRect(r.left(), top, r.width(), textH);
    }
    m_editor->setGeometry(r);
    m_editor->setAlignment(c.AlignH() == 2   ? Qt::AlignRight
                           : c.AlignH() == 1 ? Qt::AlignHCenter
                                             : Qt::AlignLeft);
    m_editor->setText(platform::fromAnsi(text));  // also clears undo
    // A negative selection start or length becomes 0.
    m_editor->setSelection(std::max(0, selStart), std::max(0, selLength));
    m_editorCol = col;
    m_editorRow = row;
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_grid->InvalidateAll();
}

// The position is cleared before hiding, so the focus-out filter, which needs m_editorCol >= 0,
// does not commit a second time. The text is sent only after the editor is gone.
void cuiSheet::CloseEditor(bool commit) {
    if (!EditorVisible()) return;
    const int col = m_editorCol;
    const int row = m_editorRow;
    const std::string text = platform::toAnsi(m_editor->text());
    const bool hadFocus = m_editor->hasFocus();
    m_editorCol = m_editorRow = -1;
    m_editor->hide();
    // Focus returns to the grid only if the editor had it.
    if (hadFocus && m_grid) m_grid->setFocus(Qt::OtherFocusReason);
    if (m_grid) m_grid->InvalidateAll();
    if (commit && col >= 0 && row >= 0) SendCapsule(col, row, 0, 0, &text);
}

// True swallows the key in the editor; false lets it type.
bool cuiSheet::EditorKey(QKeyEvent* e) {
    const char* empty = "";
    if (auto* ev = cmcEvMan::Instance()) ev->Send(kSheetEvStatus, 0x80000008, 0x8000000F, empty, 0);
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CloseEditor(true);
            return true;
        case Qt::Key_Escape:
            CloseEditor(false);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            CloseEditor(true);
            Navigate(0, e->key() == Qt::Key_Up ? -1 : 1);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            CloseEditor(true);
            // The editor is closed first, so KeyDown pages the grid.
            KeyDown(e);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Popup menu of the current cell

void cuiSheet::RebuildCellMenu(bool force) {
    // Without force, it rebuilds only while the grid has focus and the cursor has moved. A menu
    // with the same name is kept and only a command refresh is posted.
    if (!m_grid || m_slots.empty() || m_destroying) return;
    if (!m_grid->hasFocus() && !force) return;
    const int col = m_grid->Col();
    const int row = m_grid->Row();
    if (!force && col == m_menuCol && row == m_menuRow) return;
    m_menuCol = col;
    m_menuRow = row;
    const std::string& name = At(col, row).cell.PopupMenuName();
    if (m_cellMenu && name == m_cellMenuName) {
        PostEvent(kSheetEvRefreshCommands);
        return;
    }
    delete m_cellMenu;
    m_cellMenu = nullptr;
    m_menuCells.clear();
    m_cellMenuName = name;
    PostEvent(kSheetEvMenuClear, kEditMenuKey);
    if (!name.empty()) {
        m_cellMenu = new QMenu(m_grid);
        const std::string base = name + "_BasicCell";
        m_menuBaseCell = cmcCellObj();
        // The menu's own base cell supplies defaults for its items.
        if (m_table.HasKey(base)) m_menuBaseCell.ParseItem(m_table.GetText(base, 0));
        std::vector<std::string> lines;
        const std::string body = name + "_Body";
        // Menu lines run until one starts with '#'.
        if (m_table.HasKey(body)) {
            for (int n = 0;; ++n) {
                std::string l = m_table.GetText(body, n);
                if (!l.empty() && l[0] == '#') break;
                lines.push_back(std::move(l));
            }
        }
        size_t at = 0;
        BuildMenuItems(m_cellMenu, lines, &at, -1);
        // Item states are asked of the handler each time the menu is about to show.
        QObject::connect(m_cellMenu, &QMenu::aboutToShow, m_cellMenu,
                         [this] { RefreshMenuStates(); });
        // The fill event carries this sheet, the edit-menu key and the menu name.
        PostEvent(kSheetEvMenuFill, reinterpret_cast<intptr_t>(this), kEditMenuKey, name.data(),
                  name.size());
    }
    PostEvent(kSheetEvRefreshCommands);
}

void cuiSheet::BuildMenuItems(QMenu* menu, const std::vector<std::string>& lines, size_t* at,
                              int level) {
    QAction* last = nullptr;
    while (*at < lines.size()) {
        const std::string& line = lines[*at];
        // The position of '+' is the item's level: "+Copy", "+Edit", " +Cut", " +Paste", "+Close"
        // give Copy, Edit with a submenu of Cut and Paste, then Close. Lines without '+' are
        // skipped.
        const auto plus = line.find('+');
        if (plus == std::string::npos) {
            ++*at;
            continue;
        }
        const int lv = static_cast<int>(plus);
        if (level < 0) level = lv;
        // A shallower line is left unread for the caller's level.
        if (lv < level) return;
        if (lv > level) {
            if (last) {
                auto* sub = new QMenu(menu);
                last->setMenu(sub);
                BuildMenuItems(sub, lines, at, lv);
            } else {
                // A deeper line with no item before it is dropped.
                ++*at;
            }
            continue;
        }
        ++*at;
        auto cell = std::make_unique<cmcCellObj>();
        cell->ParseItem(std::string_view(line).substr(plus + 1), nullptr, &m_menuBaseCell);
        const QString caption = platform::fromAnsi(cell->displayText);
        // A caption of "-" makes a separator, and the next deeper line cannot nest under it.
        if (caption == "-") {
            menu->addSeparator();
            last = nullptr;
            continue;
        }
        last = menu->addAction(caption);
        const int32_t key = cell->key;
        // The action holds a raw pointer to its cell, which m_menuCells owns until the next
        // rebuild.
        last->setData(QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(cell.get())));
        QObject::connect(last, &QAction::triggered, menu, [this, key] { MenuCommand(key); });
        m_menuCells.push_back(std::move(cell));
    }
}

bool cuiSheet::QueryMenuItem(cmcCellObj& item, std::string* caption) {
    if (!m_handler || !m_grid || m_slots.empty() || !CurrentCell()) return false;
    cmcCellCapsule owner;
    FillCapsule(owner, m_grid->Col(), m_grid->Row());
    // The answer bits are cleared first, so each query reports states afresh; the handler is
    // called as a query, not as an action.
    item.state &= ~(cmcCellObj::kChecked | cmcCellObj::kHidden | cmcCellObj::kDisabled |
                    cmcCellObj::kHasCaption);
    cmcCellCapsule q;
    q.answerSource = &owner;
    q.cell = &item;
    m_handler(q, false);
    if (caption) *caption = q.displayText;
    return true;
}

void cuiSheet::RefreshMenuStates() {
    if (!m_cellMenu) return;
    QList<QAction*> actions = m_cellMenu->actions();
    // Submenu actions are appended to the list while it is walked by index, so every nesting level
    // is visited. Separators carry no cell pointer and are skipped.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        if (a->menu()) {
            for (QAction* sub : a->menu()->actions()) actions.push_back(sub);
        }
        auto* cell = reinterpret_cast<cmcCellObj*>(static_cast<uintptr_t>(a->data().toULongLong()));
        std::string caption;
        if (!cell || !QueryMenuItem(*cell, &caption)) continue;
        // An item is checkable only while checked, so unchecked items show no check box.
        a->setCheckable(cell->state & cmcCellObj::kChecked);
        a->setChecked(cell->state & cmcCellObj::kChecked);
        a->setVisible(!(cell->state & cmcCellObj::kHidden));
        a->setEnabled(!(cell->state & cmcCellObj::kDisabled));
        if ((cell->state & cmcCellObj::kHasCaption) && !caption.empty())
            a->setText(platform::fromAnsi(caption));
    }
}

void cuiSheet::MenuCommand(int32_t itemKey) {
    if (!m_grid || m_slots.empty()) return;
    // The menu item's key goes as the command, with key code 0, for the current cell.
    SendCapsule(m_grid->Col(), m_grid->Row(), 0, itemKey);
}

// ---------------------------------------------------------------------------------------------
// Events of the event manager

void cuiSheet::OnEvent(void* self, const cmcEvent& e) {
    auto* s = static_cast<cuiSheet*>(self);
    if (s->m_destroying || !s->m_grid || s->m_slots.empty()) return;
    cmcCellCapsule c;
    switch (e.number) {
        case kSheetEvCurrentCellQuery: {
            // Answers with the current cell only when the query names this sheet, its cell menu or
            // its grid menu.
            const auto owner = e.param1;
            if (owner == reinterpret_cast<intptr_t>(s) ||
                owner == reinterpret_cast<intptr_t>(s->m_cellMenu) ||
                owner == reinterpret_cast<intptr_t>(s->m_gridMenu))
                if (auto* ev = cmcEvMan::Instance())
                    ev->Answer(reinterpret_cast<intptr_t>(s->CurrentCell()));
            break;
        }
        case kSheetEvListsChanged:
            // Bit 0x20 repaints every visible keyed cell.
            s->InvalidateChanged(c, 0x20);
            break;
        case kSheetEvEntryChanged:
            c.servedCategory = 0;
            // Repaints visible cells whose argument equals the event's first parameter.
            c.servedArgument = static_cast<int32_t>(e.param1);
            s->InvalidateChanged(c, 0x08);
            break;
        case kSheetEvEntriesFrom:
            c.servedCategory = 0;
            // Repaints visible cells whose argument is at least the event's first parameter.
            c.servedArgument = static_cast<int32_t>(e.param1);
            s->InvalidateChanged(c, 0x40);
            break;
        case kSheetEvCommitEditors:
            s->CloseEditor(true);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing a cell

void cuiSheet::DrawCell(QPainter& p, int col, int row, const QRect& rectIn) {
    // Nothing is painted while Show is laying out or before the slots exist.
    if (m_layingOut || m_slots.empty()) return;
    if (rectIn.width() < 1 || rectIn.height() < 1) return;
    QRect rect = rectIn;
    int c = col;
    // A continuation cell draws its owner widened to the left: column 3 continuing column 2, 40
    // pixels wide, is drawn as column 2 starting 40 pixels further left.
    while (c > 0 && (At(c, row).cell.layout & cmcCellObj::kContinuation)) {
        --c;
        rect.setLeft(rect.left() - ColWidth(c));
    }
    Slot& slot = At(c, row);
    const cmcCellObj& cell = slot.cell;
    const bool screen = !m_printing;
    const int curCol = m_grid ? m_grid->Col() : -1;
    const int curRow = m_grid ? m_grid->Row() : -1;
    bool highlighted = false;
    if (screen) {
        // On the cursor's row, a row-highlight cell lights up when walking left through
        // row-highlight cells reaches a selectable cell.
        highlighted = slot.inRange || slot.rowMark || (c == curCol && row == curRow);
        if (!highlighted && row == curRow && (cell.state & cmcCellObj::kRowHighlight)) {
            for (int k = c; k >= 0; --k) {
                const cmcCellObj& w = At(k, row).cell;
                if (w.state & cmcCellObj::kSelectable) {
                    highlighted = true;
                    break;
                }
                if (!(w.state & cmcCellObj::kRowHighlight)) break;
            }
        }
    }
    // A sheet greyed out while a clone job runs stays readable: its cells keep the colours
    // of an active sheet (the disabled group can put grey text on grey headings).
    QPalette pal = m_grid ? m_grid->palette() : QApplication::palette();
    pal.setCurrentColorGroup(QPalette::Active);

    // Background.
    const bool plainColour = cell.colour == kClWindow || cell.colour == kWhite;
    QColor bg;
    QColor fg;
    bool onHighlight = false;
    bool onButtonFace = false;
    bool darkPaper = false;
    if (!screen) {
        // In print, plain cells stay white and any other colour becomes dark grey paper with white
        // text.
        darkPaper = !plainColour;
        bg = darkPaper ? QColor(96, 96, 96) : QColor(Qt::white);
    } else if (!highlighted || EditorVisible()) {
        // While the editor is open, highlighted cells show their own colours.
        bg = cuiPaint::Colour(cell.colour, pal);
    } else if ((m_grid && m_grid->hasFocus()) || m_popupSelection) {
        // The highlight colour is used with focus or in a popup; otherwise the cell takes the
        // button face.
        bg = pal.color(QPalette::Highlight);
        onHighlight = true;
    } else {
        bg = pal.color(QPalette::Button);
        onButtonFace = true;
    }
    // White print paper is left unfilled.
    if (screen || bg != QColor(Qt::white)) p.fillRect(rect, bg);
    // The frame is a one-pixel line on the bottom edge: white on coloured cells, grey on plain
    // screen cells, black on plain print.
    if (cell.layout & cmcCellObj::kFrame) {
        QColor line = !plainColour ? QColor(Qt::white)
                      : screen     ? QColor(128, 128, 128)
                                   : QColor(Qt::black);
        p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
    }

    // Text and its colour, from the handler for cells with a key.
    const cmcCellFont& cf = cell.font         ? *cell.font
                            : m_baseCell.font ? *m_baseCell.font
                                              : cmcCellFont{};
    fg = cuiPaint::Colour(cf.colour, pal);
    const std::string* text = &cell.displayText;
    static const std::string kBlank = " ";
    // Without a handler, a keyed cell with no text still draws a blank.
    if (text->empty() && cell.key != kNoKey) text = &kBlank;
    int align = cell.AlignH();
    uint8_t result = 0;
    // The capsule is reused for every cell, so each field is reset here. With the callbacks null,
    // a draw query can neither report changes nor open an editor.
    cmcCellCapsule& cap = m_drawCapsule;
    if (cell.key != kNoKey && m_handler) {
        m_drawCanvas = cmcCellCanvas{};
        cap.answerSource = m_parentCapsule.get();
        cap.ownerView = nullptr;
        cap.cell = &slot.cell;
        cap.canvas = &m_drawCanvas;
        cap.keyCode = 0;
        cap.command = 0;
        cap.answerState = 0;
        cap.resultBits = 0;
        cap.markPosition = 0;
        cap.textAlign = -1;
        cap.redirect = {};
        cap.selection = {};
        cap.newSelection = {};
        cap.changeCallback = nullptr;
        cap.editCallback = nullptr;
        // Asked as a query: the handler supplies text, alignment, colour, segments and marks.
        m_handler(cap, false);
        result = cap.resultBits;
        text = &cap.displayText;
        if (cap.textAlign >= 0) align = cap.textAlign;
        if (m_drawCanvas.fontColourSet) fg = cuiPaint::Colour(m_drawCanvas.fontColour, pal);
    }
    // On the highlight, the highlighted-text colour overrides the handler's colour.
    if (onHighlight) fg = pal.color(QPalette::HighlightedText);
    if (!screen) {
        fg = darkPaper ? QColor(Qt::white) : QColor(Qt::black);
    } else if (onButtonFace) {
        // Faint text would vanish into the button face: it takes the window colour, or a darker
        // grey where the theme's window colour is too close to the face to be read on it.
        if (fg == pal.color(QPalette::Button) || fg == QColor(192, 192, 192) ||
            fg == pal.color(QPalette::Disabled, QPalette::Text)) {
            const int face = pal.color(QPalette::Button).lightness();
            const QColor window = pal.color(QPalette::Base);
            const QColor dark = pal.color(QPalette::Dark);
            fg = std::abs(window.lightness() - face) >= std::abs(dark.lightness() - face) ? window
                                                                                          : dark;
        }
    }

    const int s = m_scale;
    const int right = rect.left() + rect.width();   // exclusive edges, as the placement
    const int bottom = rect.top() + rect.height();  // rules count them
    int textEnd = rect.left();
    // Segment characters fill the whole cell, and textEnd moves to the right edge so marks do not
    // overlap them.
    if (m_drawCanvas.segmentChars > 0 && cell.key != kNoKey) {
        const auto& g = cmcSegment::OverlayGeometry();
        const auto lay =
            cmcSegment::Layout::Fit(g, rect.width(), rect.height(), m_drawCanvas.segmentChars);
        p.save();
        p.translate(rect.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        for (int i = 0; i < m_drawCanvas.segmentChars; ++i)
            for (int seg = 0; seg < cmcSegment::kSegments; ++seg) {
                if (!(m_drawCanvas.segments[i] & (1u << seg))) continue;
                QPolygonF poly;
                for (const auto& pt : lay.Polygon(g, i, seg)) poly << QPointF(pt.x, pt.y);
                p.drawPolygon(poly);
            }
        p.restore();
        textEnd = right;
    } else if (!text->empty()) {
        p.setFont(CellFont(cell));
        p.setPen(fg);
        const QFontMetrics fm(p.font(), p.device());
        const QStringList lines = platform::fromAnsi(*text).split('\n');
        const int lineH = fm.height();
        const int textH = lineH * static_cast<int>(lines.size());
        int y = rect.top() + s;
        // Centred text starts halfway down: top 0, height 20 and two 8-pixel lines give (20 + 1 -
        // 0 - 16) / 2 = 2. Bottom alignment leaves s pixels below.
        if (cell.AlignV() == 1) y = rect.top() + (bottom + 1 - rect.top() - textH) / 2;
        if (cell.AlignV() == 2) y = bottom - textH - s;
        for (const QString& l : lines) {
            const int w = fm.horizontalAdvance(l);
            int x = rect.left() + 4 * s;
            // Centred and right-aligned lines use the same exclusive right edge; right-aligned
            // text keeps a 4*s inset.
            if (align == 1) x = rect.left() + (right + 1 - rect.left() - w) / 2;
            if (align == 2) x = right - w - 4 * s + 1;
            p.drawText(x, y + fm.ascent(), l);
            textEnd = std::max(textEnd, x + w);
            y += lineH;
        }
    }

    // Error and warning marks at the cell's bottom edge.
    const bool error = result & cmcCellCapsule::kMarkBit3;
    const bool warning = result & cmcCellCapsule::kMarkBit2;
    // Marks need at least twelve images, since image 10 is the warning and image 11 the error.
    if ((error || warning) && m_images && m_images->size() > 11) {
        // A mark is 16 pixels on screen and half the cell height, at least 2, in print.
        const int e = screen ? 16 : std::max(2, rect.height() / 2);
        int pos = cap.markPosition;
        // Position 0 becomes 1 (left) for right-aligned text and 3 otherwise. Position 3 moves
        // left to where the text ends when that comes first.
        if (pos == 0) pos = align == 2 ? 1 : 3;
        int x = pos == 1 ? rect.left() + e / 8 : right - e - 1;
        if (pos == 3 && textEnd < x) x = textEnd;
        const QRect m(x, bottom - e, e, e);
        if (screen) {
            (*m_images)[error ? 11 : 10].paint(&p, m);
        } else if (error) {
            // A filled twelve-corner cross.
            const double a = e / 4.0;
            // A plus-shaped twelve-corner polygon with arms a quarter of e wide, rotated 45
            // degrees around the mark's centre into an X.
            const double l = m.left();
            const double t = m.top();
            QPolygonF cross;
            cross << QPointF(l + a, t) << QPointF(l + 3 * a, t) << QPointF(l + 3 * a, t + a)
                  << QPointF(l + e, t + a) << QPointF(l + e, t + 3 * a)
                  << QPointF(l + 3 * a, t + 3 * a) << QPointF(l + 3 * a, t + e)
                  << QPointF(l + a, t + e) << QPointF(l + a, t + 3 * a) << QPointF(l, t + 3 * a)
                  << QPointF(l, t + a) << QPointF(l + a, t + a);
            QTransform rot;
            rot.translate(m.center().x(), m.center().y());
            rot.rotate(45);
            rot.translate(-m.center().x(), -m.center().y());
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(rot.map(cross));
            p.restore();
        } else {
            // A white triangle with a black outline, a bar and a dot.
            p.save();
            QPolygonF tri;
            tri << QPointF(m.left() + e / 2.0, m.top()) << QPointF(m.left() + e, m.top() + e)
                << QPointF(m.left(), m.top() + e);
            p.setPen(QPen(Qt::black, e / 16 + 1));
            p.setBrush(Qt::white);
            p.drawPolygon(tri);
            const double cx = m.left() + e / 2.0;
            p.fillRect(QRectF(cx - e / 16.0 - 0.5, m.top() + e * 0.35, e / 8.0 + 1, e * 0.35),
                       Qt::black);
            p.fillRect(QRectF(cx - e / 16.0 - 0.5, m.top() + e * 0.78, e / 8.0 + 1, e / 8.0 + 1),
                       Qt::black);
            p.restore();
        }
    }

    // A row-highlight neighbour shares this cell's highlight.
    if (screen && m_grid && c + 1 < m_cols &&
        (At(c + 1, row).cell.state & cmcCellObj::kRowHighlight)) {
        // The right neighbour is repainted when it lies outside the current paint area, so its row
        // highlight follows this cell's.
        const QRect next = m_grid->CellRect(c + 1, row);
        if (!next.isEmpty() && !m_grid->PaintingRect().contains(next))
            m_grid->InvalidateCell(c + 1, row);
    }
}
