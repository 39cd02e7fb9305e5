#pragma once
// The owner-drawn grid of a sheet: columns and rows of individual widths and heights, fixed
// columns on the left and fixed rows on top that stay put while the rest scrolls cell by cell,
// and nothing drawn by the grid itself: every visible cell is handed to the attached draw
// handler. Only cells inside the viewport are ever considered, so a repaint costs the same for
// ten rows or ten thousand.
//
// The grid keeps a current cell. Moving it (by the owner, a click or a drag with the left button
// held) first asks the attached select handler, which may refuse the move. Keys, typed
// characters, mouse buttons, double clicks and focus changes are reported to attached handlers
// before the grid does anything of its own; a key handler that answers true swallows the key.
#include <QAbstractScrollArea>
#include <functional>
#include <vector>

class QPainter;

class cuiGrid : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit cuiGrid(QWidget* parent = nullptr);
    ~cuiGrid() override;

    // Draws one cell into rect (viewport coordinates, clipped to the cell by the caller).
    using DrawCellFn = std::function<void(QPainter& p, int col, int row, const QRect& rect)>;
    // Whether the current cell may move to (col, row).
    using SelectCellFn = std::function<bool(int col, int row)>;
    // A key went down; true swallows it (no typed character follows).
    using KeyFn = std::function<bool(QKeyEvent* e)>;
    // A typed character (Windows-1252 byte; Enter 13, Backspace 8, Escape 27 included).
    using CharFn = std::function<void(int code)>;
    using MouseFn = std::function<void(QMouseEvent* e)>;
    using NotifyFn = std::function<void()>;

    DrawCellFn onDrawCell;
    SelectCellFn onSelectCell;
    NotifyFn onTopLeftChanged;
    NotifyFn onFocusIn;
    NotifyFn onFocusOut;
    KeyFn onKeyDown;
    KeyFn onKeyUp;
    CharFn onKeyPress;
    MouseFn onMouseDown;  // after a left click has moved the current cell
    MouseFn onMouseUp;
    MouseFn onMouseMove;
    MouseFn onDoubleClick;

    // Size. New columns and rows take the default width and height.
    void SetDimensions(int cols, int rows);
    int ColCount() const { return static_cast<int>(m_colWidths.size()); }
    int RowCount() const { return static_cast<int>(m_rowHeights.size()); }
    void SetDefaultSizes(int colWidth, int rowHeight);
    void SetColWidth(int col, int width);
    void SetRowHeight(int row, int height);
    int ColWidth(int col) const;
    int RowHeight(int row) const;
    // Fixed columns and rows, each at most count - 1.
    void SetFixed(int cols, int rows);
    int FixedCols() const { return m_fixedCols; }
    int FixedRows() const { return m_fixedRows; }
    // Sum of all column widths and of all row heights.
    int ContentWidth() const;
    int ContentHeight() const;

    // Current cell.
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    // Moves the current cell; with ask set the select handler may refuse. Scrolls it into view.
    // False when refused or outside the grid.
    bool MoveTo(int col, int row, bool ask = true);

    // Scrolling: the first scrolling column and row shown after the fixed ones.
    int LeftCol() const { return m_leftCol; }
    int TopRow() const { return m_topRow; }
    void SetLeftCol(int col);
    void SetTopRow(int row);
    // The last column and row at least partly visible.
    int LastVisibleCol() const;
    int LastVisibleRow() const;
    // Both scroll bars on (as needed) or always off.
    void SetScrollBarsOn(bool on);
    bool ScrollBarsOn() const { return m_scrollBarsOn; }
    // Whether a scroll bar is showing.
    bool HasScrollBars() const;

    // A cell's rectangle in viewport coordinates (where it would be drawn; empty when the cell
    // is scrolled out of view).
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false outside every cell.
    bool CellAt(const QPoint& pos, int* col, int* row) const;
    void InvalidateCell(int col, int row);
    void InvalidateAll();

    // While a paint runs: the area being painted (empty otherwise).
    const QRect& PaintingRect() const { return m_painting; }
    // How many cells the last paint handed to the draw handler.
    int PaintedCells() const { return m_paintedCells; }

    // The grid takes the size its owner gives it (a popup may be smaller than a scroll area
    // would like).
    QSize minimumSizeHint() const override { return {0, 0}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    // X of a column's left edge and Y of a row's top edge in the viewport (scrolled columns
    // and rows left of / above the view give positions at or before the fixed area's edge).
    int ColX(int col) const;
    int RowY(int row) const;
    int FixedWidth() const;
    int FixedHeight() const;
    // Largest left column and top row that still fill the view.
    int MaxLeftCol() const;
    int MaxTopRow() const;
    void UpdateScrollBars();
    void ScrollIntoView(int col, int row);

    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_fixedCols = 0;
    int m_fixedRows = 0;
    int m_col = 0;
    int m_row = 0;
    int m_leftCol = 0;
    int m_topRow = 0;
    bool m_scrollBarsOn = true;
    bool m_dragging = false;
    bool m_syncingBars = false;
    int m_paintedCells = 0;
    QRect m_painting;
};
