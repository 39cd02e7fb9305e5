#pragma once
// A sheet: one page of the editor, a rectangle of cells shown in an owner-drawn grid. What it
// shows comes entirely from three overlay entries that share the sheet key K:
//   K_Style      groups "(...)": TitleString=, TitleColor=, TitleFont=, FixedCols=, FixedRows=,
//                NoPrint, PrintFontRatio=, MultiSelect=Cell|Line
//   K_BasicCell  the base cell every cell inherits from
//   K_Cells      the rows: cell lines, and directive lines ":(LoopFrom N)(LoopTo)(SelectON)..."
// Every paint of a cell with a key and every user action on a cell becomes a capsule served by
// the cell handler; the answer says what to draw, whether to open the in-place editor, where to
// jump and what to select.
//
// Sheet links name a sheet: "[" class "]" key "," parameter, e.g. "[St_Mch]GI_Sheet_Mch,P 1".
// Create() picks the class (plain, St_Common, or one registered with RegisterClass) and sets the
// parameter; the owner may give a restore position, then calls Show(). Destroying the sheet posts
// event 1 with the grid as value.
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"

class QFrame;
class QKeyEvent;
class QMouseEvent;
class QObject;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QWidget;
class cmcGTex;
struct cmcEvent;
class cuiGrid;
class cuiSelectPopup;

// A sheet link split into its parts.
struct cuiSheetLink {
    std::string linkClass;  // between "[" and "]"; empty when there is none
    std::string key;        // the sheet key
    std::string parameter;  // after the first ","
    bool hasParameter = false;

    static cuiSheetLink Parse(std::string_view link);
};

// Serves one capsule; notify reports the change bits to the capsule's change callback.
using cuiCellServe = std::function<uint8_t(cmcCellCapsule& capsule, bool notify)>;

class cuiSheet {
  public:
    // One grid position.
    struct Slot {
        cmcCellObj cell;
        bool lineSelectable = true;
        bool inRange = false;  // part of the range selection
        bool rowMark = false;  // row highlight in "Line" mode
    };
    // Where the user was: current cell and scroll position (-1: none).
    struct Position {
        int col = -1;
        int row = -1;
        int leftCol = -1;
        int topRow = -1;
    };
    enum MultiSelect { kSelectNone = 0, kSelectCell = 1, kSelectLine = 2 };

    using Factory = std::function<std::unique_ptr<cuiSheet>(
        QWidget* container, const cmcCellCapsule* parentCapsule, int32_t initialKey,
        int32_t initialArgument, cmcGTex& table, const std::string& sheetKey,
        const std::vector<QIcon>* images)>;

    // Builds the sheet a link names in container, with the program's overlay table; stores the
    // link text and sets the parameter. Not shown yet.
    static std::unique_ptr<cuiSheet> Create(QWidget* container, const std::string& link,
                                            const std::vector<QIcon>* images,
                                            const cmcCellCapsule* parentCapsule = nullptr,
                                            int32_t initialKey = CL_Count,
                                            int32_t initialArgument = 0);
    // Makes links of linkClass build sheets of a subclass (the channel sheet registers St_Mch).
    static void RegisterClass(const std::string& linkClass, Factory factory);

    cuiSheet(QWidget* container, const cmcCellCapsule* parentCapsule, int32_t initialKey,
             int32_t initialArgument, cmcGTex& table, std::string sheetKey,
             const std::vector<QIcon>* images);
    virtual ~cuiSheet();
    cuiSheet(const cuiSheet&) = delete;
    cuiSheet& operator=(const cuiSheet&) = delete;

    // The overridable steps, in the order a sheet is built.
    virtual void SetParameter(const std::string& parameter);
    // First layout and the controls; shows the sheet in its container.
    virtual void Show();
    virtual void StyleItem(std::string_view item);
    virtual void Directive(std::string_view directive);
    virtual void Layout();
    virtual void LoadBaseCell();
    virtual void ParseRows();
    virtual void FillCells();
    virtual void BeginRow(int row);
    virtual void BeginCell(int col, int row);
    virtual std::string PrintTitle();
    virtual bool IsPrintable();

    // ---- For the owner ----
    void SetLinkText(std::string link) { m_linkText = std::move(link); }
    const std::string& LinkText() const { return m_linkText; }
    const std::string& Key() const { return m_sheetKey; }
    const std::string& Parameter() const { return m_parameter; }
    // Before Show(): the cell and scroll position to come back to (dropped when outside the
    // grid or on a cell that is not selectable).
    void SetRestorePosition(const Position& p) { m_restore = p; }
    Position CurrentPosition() const;
    // The cell handler; the program's handler is used when none is given before Show().
    void SetHandler(cuiCellServe handler) { m_handler = std::move(handler); }
    const cuiCellServe& Handler() const { return m_handler; }
    // Selection popups: hover selects, a click or Enter chooses, navigation wraps.
    void SetPopupSelectionMode(bool on) { m_popupSelection = on; }
    bool PopupSelectionMode() const { return m_popupSelection; }
    // Told when the grid gains (true) or loses (false) the keyboard focus.
    std::function<void(bool gained)> onFocusChanged;
    // Told when a choice was made in popup-selection mode (the popup closes then), and when
    // Escape asks to close the popup without a choice.
    std::function<void()> onChosen;
    std::function<void()> onCancel;

    // The controls (nullptr before Show()).
    cuiGrid* Grid() const { return m_grid; }
    QWidget* Container() const { return m_container; }
    // Width and height the container needs to show every column and row.
    int FullWidth() const;
    int FullHeight() const;

    // ---- Cells ----
    int ColCount() const { return m_cols; }
    int RowCount() const { return m_rows; }
    // The slot at a position; outside the grid (or before layout) a fatal "Illegal Cell
    // selection".
    Slot& At(int col, int row);
    const cmcCellObj& BaseCell() const { return m_baseCell; }
    int FixedColsWanted() const { return m_fixedColsStyle; }
    int FixedRowsWanted() const { return m_fixedRowsStyle; }
    int FirstSelectableCol() const { return m_firstSelCol; }
    int FirstSelectableRow() const { return m_firstSelRow; }
    int MultiSelectMode() const { return m_multiSelect; }
    const std::string& Title() const { return m_title; }
    bool RangeShown() const { return m_rangeShown; }

    // ---- Actions (as the keys and the mouse do them) ----
    // Arrow navigation by (dx, dy) with the wrap and nearest-row/column search.
    void Navigate(int dx, int dy);
    // Moves the cursor programmatically (select handler rules apply).
    bool MoveTo(int col, int row);
    // The single path for every action on a cell; returns the handler's result byte.
    uint8_t SendCapsule(int col, int row, int32_t keyCode, int32_t command = 0,
                        const std::string* enteredText = nullptr);
    // The in-place editor on the current cell with text and selection.
    void OpenEditor(const std::string& text, int selStart, int selLength);
    // Commits (true) or drops the in-place editor's text and hides it.
    void CloseEditor(bool commit);
    bool EditorVisible() const;
    QLineEdit* Editor() const { return m_editor; }
    // Redraws the visible cells that meet the change bits' criteria for capsule c.
    void InvalidateChanged(const cmcCellCapsule& c, uint32_t changeBits);
    // The open selection popup, if any.
    cuiSelectPopup* OpenPopup() const;
    // The popup menu of the current cell (nullptr when the cell has none).
    QMenu* CellMenu() const { return m_cellMenu; }
    const std::string& CellMenuName() const { return m_cellMenuName; }
    // Rebuilds the popup menu of the current cell (forced: even when the cell did not change).
    // A changed menu posts event 10 (value 15), then event 11 with this sheet as the menu
    // object (param1, a cuiSheet*), value 15 and the menu name as data, then event 9. A
    // window that mirrors the menu (the Edit menu) calls MenuCommand(key) for a chosen item
    // and asks item states with CurrentCell() as the answer source's cell.
    void RebuildCellMenu(bool force);
    // Sends the current cell a capsule with key code 0 and the menu item's key as command.
    void MenuCommand(int32_t itemKey);
    // The state query for a popup-menu item, answered for the current cell (checked, hidden,
    // disabled, caption in caption); false when the sheet has no current cell to ask about.
    bool QueryMenuItem(cmcCellObj& item, std::string* caption);
    // The cell under the cursor (nullptr before layout).
    cmcCellObj* CurrentCell();

    // ---- Printing ----
    // Lays the sheet out for paper: display scale (printer dpi / 120, at least 1) and the print
    // font size in pixels (0: none). Call before Layout(); Show() is not used then.
    void SetPrinting(int displayScale, int printFontSize);
    bool Printing() const { return m_printing; }
    int DisplayScale() const { return m_scale; }
    int PrintFontRatio() const { return m_printFontRatio; }
    bool NoPrint() const { return m_noPrint; }
    // Column widths and row heights after Layout() (also without controls).
    int ColWidth(int col) const;
    int RowHeight(int row) const;
    // Draws one cell onto any painter (paper or an image) at rect.
    void DrawCell(QPainter& p, int col, int row, const QRect& rect);

    // ---- Program-wide settings ----
    // Global font-size percentage of the View menu (default 100).
    static void SetFontPercent(int percent);
    static int FontPercent();
    // The model designation (St_Common's Only_Pmr and Only_Lmr); default 0.
    static void SetDesignationSource(std::function<int()> source);
    // The handler sheets use when none is set (default: the program's cell handler).
    static void SetDefaultHandler(cuiCellServe handler);
    // Opens the segment editor for a request of a codec (kSegmentEditor); without one, the
    // in-place editor opens on the text.
    using SegmentEditorFn = std::function<void(cuiSheet& sheet, cmcCellCapsule& capsule,
                                               const cmcEditRequest& request)>;
    static void SetSegmentEditorOpener(SegmentEditorFn opener);

    // For tests and benchmarks: rounds of the last redirected capsule, with the uptime (ms) at
    // which each round was served.
    const std::vector<uint32_t>& RoundTimes() const { return m_roundTimes; }
    bool RoundsPending() const { return m_roundsPending; }

  protected:
    // The row table: one entry per grid row.
    struct RowEntry {
        int line = 0;
        bool lineSelectable = true;
    };
    // Base directives; subclasses call it for directives they do not know.
    void BaseDirective(std::string_view directive);
    // Parses the cells of one overlay line into a row (used by FillCells).
    void FillRow(int row, const std::string& line);
    void MeasureCell(int col, int row);

    cmcGTex& m_table;
    QPointer<QWidget> m_container;
    std::string m_sheetKey;
    std::string m_linkText;
    std::string m_parameter;
    std::unique_ptr<cmcCellCapsule> m_parentCapsule;
    int32_t m_initialKey = CL_Count;
    int32_t m_initialArgument = 0;
    const std::vector<QIcon>* m_images = nullptr;
    cuiCellServe m_handler;
    bool m_popupSelection = false;
    bool m_noPrint = false;
    std::string m_title;
    std::optional<cmcCellFont> m_titleFont;
    uint32_t m_titleColour = 0x80000011;  // clGrayText
    int m_fixedColsStyle = 0;
    int m_fixedRowsStyle = 0;
    int m_printFontRatio = 100;
    int m_multiSelect = kSelectNone;
    bool m_printing = false;
    int m_scale = 1;
    int m_printFontSize = 0;
    Position m_restore;

    std::vector<RowEntry> m_rowTable;
    // Loop state while parsing.
    int m_loopFrom = -1;
    int m_loopTo = -1;
    int m_loopCount = -1;
    bool m_lineSelectable = true;
    int m_skipLines = 0;
    int m_lineNumber = 0;
    int m_bodyLines = 0;

    int m_cols = 0;
    int m_rows = 0;
    int m_firstSelCol = 0;
    int m_firstSelRow = 0;
    int32_t m_rowVariables[cmcCellObj::kRowVariables] = {};
    cmcCellObj m_baseCell;
    std::vector<Slot> m_slots;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;

  private:
    static void OnEvent(void* self, const cmcEvent& e);
    static void OnChange(void* self, cmcCellCapsule& c, uint32_t bits);
    static void OnEdit(void* self, cmcCellCapsule& c, const cmcEditRequest& r);
    void ReadStyle();
    void BuildControls();
    void AttachGridHandlers();
    bool SelectCell(int col, int row);
    void UpdateRange(int c0, int r0, int c, int r);
    void RecomputeRowMarks();
    void ClearRange();
    bool KeyDown(QKeyEvent* e);
    void MouseDown(QMouseEvent* e);
    void MouseUp(QMouseEvent* e);
    void MouseMove(QMouseEvent* e);
    void DoubleClick(QMouseEvent* e);
    void FocusChanged(bool gained);
    // The cell under a grid point moved left over cells with state bit 1 to a selectable one.
    bool OwnerCellAt(const QPoint& pos, int* col, int* row);
    bool Selectable(int col, int row);
    bool NavigateStep(int sx, int sy, int* col, int* row);
    void MoveProgrammatically(int col, int row);
    void ScrollRules();
    void FillCapsule(cmcCellCapsule& c, int col, int row);
    void ServeRound(int round, int32_t keyCode);
    void AfterCapsule(cmcCellCapsule& c);
    void ApplyRedirect(cmcCellCapsule& c);
    void OpenSelectPopup(cmcCellCapsule& c, const std::string& link);
    bool EditorKey(QKeyEvent* e);
    QFont CellFont(const cmcCellObj& cell) const;
    void BuildMenuItems(QMenu* menu, const std::vector<std::string>& lines, size_t* at, int level);
    void RefreshMenuStates();
    void PostEvent(uint8_t n, intptr_t p1 = 0, intptr_t p2 = 0, const void* data = nullptr,
                   size_t length = 0);

    QWidget* m_root = nullptr;
    std::unique_ptr<QObject> m_timerContext;
    bool m_styleRead = false;
    bool m_destroying = false;
    Qt::KeyboardModifiers m_modifiers;
    std::vector<std::unique_ptr<cmcCellObj>> m_menuCells;
    cmcCellObj m_menuBaseCell;
    cuiGrid* m_grid = nullptr;
    QFrame* m_gridPanel = nullptr;
    QFrame* m_titlePanel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_editor = nullptr;
    int m_editorCol = -1;
    int m_editorRow = -1;
    QMenu* m_gridMenu = nullptr;
    QMenu* m_cellMenu = nullptr;
    std::string m_cellMenuName;
    int m_menuCol = -1;
    int m_menuRow = -1;
    QPointer<cuiSelectPopup> m_popup;

    cmcCellCapsule m_drawCapsule;
    cmcCellCanvas m_drawCanvas;
    int m_anchorCol = -1;
    int m_anchorRow = -1;
    int m_navCol = 0;
    int m_navRow = 0;
    bool m_movingProgrammatically = false;
    bool m_rangeShown = false;
    bool m_buttonHeld = false;
    bool m_pressSeen = false;
    bool m_extending = false;  // the last move extended the range
    bool m_rowMarksCleared = false;
    bool m_layingOut = false;
    bool m_multiEditRunning = false;
    std::vector<uint32_t> m_roundTimes;
    bool m_roundsPending = false;
};
