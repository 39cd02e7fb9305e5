/*
 * Draws a spreadsheet-like grid on a scroll area, with a width for each column and a height for
 * each row. Leading fixed columns and rows never scroll, and the scrolling part's first shown
 * column and row are m_leftCol and m_topRow. Geometry helpers (ColX, RowY, CellRect, CellAt,
 * LastVisibleCol/Row) convert between cells and viewport pixels. Painting, key, mouse and focus
 * handling are passed to the on... callbacks. The scroll bars count columns and rows past the
 * fixed band: UpdateScrollBars writes the state into the bars under m_syncingBars, and
 * scrollContentsBy reads a user's move back. Changes to sizes or fixed counts re-clamp the scroll
 * position and repaint.
 */
#include "clone/ui/cuiGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/QtPlatform.h"

// The paint handler fills the whole viewport, so Qt's background fill is off. A scroll step is one
// column or row, and tracking moves the view while a thumb is dragged.
cuiGrid::cuiGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
}

cuiGrid::~cuiGrid() = default;

// New columns and rows get the default size, while existing sizes stay. SetFixed re-clamps the
// fixed counts and the scroll position to the new size, and the cursor is clamped, landing on 0
// for an empty grid.
void cuiGrid::SetDimensions(int cols, int rows) {
    cols = std::max(0, cols);
    rows = std::max(0, rows);
    m_colWidths.resize(cols, m_defaultColWidth);
    m_rowHeights.resize(rows, m_defaultRowHeight);
    SetFixed(m_fixedCols, m_fixedRows);
    m_col = std::clamp(m_col, 0, std::max(0, cols - 1));
    m_row = std::clamp(m_row, 0, std::max(0, rows - 1));
    UpdateScrollBars();
    viewport()->update();
}

// Resets every existing column and row to the new defaults, dropping any sizes set one by one.
void cuiGrid::SetDefaultSizes(int colWidth, int rowHeight) {
    m_defaultColWidth = std::max(0, colWidth);
    m_defaultRowHeight = std::max(0, rowHeight);
    std::fill(m_colWidths.begin(), m_colWidths.end(), m_defaultColWidth);
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), m_defaultRowHeight);
    UpdateScrollBars();
    viewport()->update();
}

// An out-of-range column is ignored and a negative width becomes 0; a zero-width column is skipped
// when painting.
void cuiGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= ColCount()) return;
    m_colWidths[col] = std::max(0, width);
    UpdateScrollBars();
    viewport()->update();
}

void cuiGrid::SetRowHeight(int row, int height) {
    if (row < 0 || row >= RowCount()) return;
    m_rowHeights[row] = std::max(0, height);
    UpdateScrollBars();
    viewport()->update();
}

int cuiGrid::ColWidth(int col) const {
    return col >= 0 && col < ColCount() ? m_colWidths[col] : 0;
}

int cuiGrid::RowHeight(int row) const {
    return row >= 0 && row < RowCount() ? m_rowHeights[row] : 0;
}

// At most count-1 columns are fixed, so one can still scroll: five columns and a request for 9
// give 4.
void cuiGrid::SetFixed(int cols, int rows) {
    m_fixedCols = std::clamp(cols, 0, std::max(0, ColCount() - 1));
    m_fixedRows = std::clamp(rows, 0, std::max(0, RowCount() - 1));
    m_leftCol = std::clamp(m_leftCol, m_fixedCols, std::max(m_fixedCols, MaxLeftCol()));
    m_topRow = std::clamp(m_topRow, m_fixedRows, std::max(m_fixedRows, MaxTopRow()));
    UpdateScrollBars();
    viewport()->update();
}

int cuiGrid::ContentWidth() const {
    int w = 0;
    for (int c : m_colWidths) w += c;
    return w;
}

int cuiGrid::ContentHeight() const {
    int h = 0;
    for (int r : m_rowHeights) h += r;
    return h;
}

int cuiGrid::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < m_fixedCols; ++c) w += m_colWidths[c];
    return w;
}

int cuiGrid::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < m_fixedRows; ++r) h += m_rowHeights[r];
    return h;
}

// Walks back from the last column until the widths exceed the room. Example, with at most two
// fixed columns: room 100 and widths of 40 for columns 2 to 4. Column 4 makes 40, column 3 makes
// 80 and column 2 makes 120, so the answer is 3. When all columns fit, the answer is the first
// scrolling column.
int cuiGrid::MaxLeftCol() const {
    // The smallest left column from which the remaining columns fit the view.
    const int room = viewport()->width() - FixedWidth();
    int used = 0;
    int c = ColCount() - 1;
    for (; c >= m_fixedCols; --c) {
        used += m_colWidths[c];
        if (used > room) break;
    }
    return std::max(m_fixedCols, std::min(c + 1, ColCount() - 1));
}

int cuiGrid::MaxTopRow() const {
    const int room = viewport()->height() - FixedHeight();
    int used = 0;
    int r = RowCount() - 1;
    for (; r >= m_fixedRows; --r) {
        used += m_rowHeights[r];
        if (used > room) break;
    }
    return std::max(m_fixedRows, std::min(r + 1, RowCount() - 1));
}

// Fixed columns are placed from 0, and scrolling ones from the fixed band's right edge, counting
// from m_leftCol. A column scrolled off to the left gets an x below the band's edge.
int cuiGrid::ColX(int col) const {
    if (col < m_fixedCols) {
        int x = 0;
        for (int c = 0; c < col; ++c) x += m_colWidths[c];
        return x;
    }
    int x = FixedWidth();
    if (col >= m_leftCol) {
        for (int c = m_leftCol; c < col; ++c) x += m_colWidths[c];
    } else {
        for (int c = col; c < m_leftCol; ++c) x -= m_colWidths[c];
    }
    return x;
}

int cuiGrid::RowY(int row) const {
    if (row < m_fixedRows) {
        int y = 0;
        for (int r = 0; r < row; ++r) y += m_rowHeights[r];
        return y;
    }
    int y = FixedHeight();
    if (row >= m_topRow) {
        for (int r = m_topRow; r < row; ++r) y += m_rowHeights[r];
    } else {
        for (int r = row; r < m_topRow; ++r) y -= m_rowHeights[r];
    }
    return y;
}

// The column whose right edge first reaches the viewport edge, i.e. the last one at least partly
// shown, capped at the last column; -1 when there are no columns.
int cuiGrid::LastVisibleCol() const {
    const int w = viewport()->width();
    int x = FixedWidth();
    int c = m_leftCol;
    for (; c < ColCount(); ++c) {
        x += m_colWidths[c];
        if (x >= w) break;
    }
    return std::min(c, ColCount() - 1);
}

int cuiGrid::LastVisibleRow() const {
    const int h = viewport()->height();
    int y = FixedHeight();
    int r = m_topRow;
    for (; r < RowCount(); ++r) {
        y += m_rowHeights[r];
        if (y >= h) break;
    }
    return std::min(r, RowCount() - 1);
}

// Empty for a cell out of range, scrolled off to the left or top, or outside the viewport;
// InvalidateCell relies on this to skip such cells.
QRect cuiGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
    if (col >= m_fixedCols && col < m_leftCol) return {};
    if (row >= m_fixedRows && row < m_topRow) return {};
    const QRect r(ColX(col), RowY(row), m_colWidths[col], m_rowHeights[row]);
    if (!r.intersects(viewport()->rect())) return {};
    return r;
}

// Searches the fixed band first, then continues from its right edge through the scrolling columns.
// Example: with one fixed column of 30 and m_leftCol 5 of width 50, x 40 falls in column 5. A
// point past the last column or row gives false and leaves col and row untouched.
bool cuiGrid::CellAt(const QPoint& pos, int* col, int* row) const {
    if (pos.x() < 0 || pos.y() < 0) return false;
    int c = -1;
    int x = 0;
    for (int i = 0; i < m_fixedCols; ++i) {
        if (pos.x() < x + m_colWidths[i]) {
            c = i;
            break;
        }
        x += m_colWidths[i];
    }
    if (c < 0) {
        for (int i = m_leftCol; i < ColCount(); ++i) {
            if (pos.x() < x + m_colWidths[i]) {
                c = i;
                break;
            }
            x += m_colWidths[i];
        }
    }
    int r = -1;
    int y = 0;
    for (int i = 0; i < m_fixedRows; ++i) {
        if (pos.y() < y + m_rowHeights[i]) {
            r = i;
            break;
        }
        y += m_rowHeights[i];
    }
    if (r < 0) {
        for (int i = m_topRow; i < RowCount(); ++i) {
            if (pos.y() < y + m_rowHeights[i]) {
                r = i;
                break;
            }
            y += m_rowHeights[i];
            // The row search stops once it passes the viewport's bottom.
            if (y > viewport()->height()) break;
        }
    }
    if (c < 0 || r < 0) return false;
    *col = c;
    *row = r;
    return true;
}

void cuiGrid::InvalidateCell(int col, int row) {
    const QRect r = CellRect(col, row);
    if (!r.isEmpty()) viewport()->update(r);
}

void cuiGrid::InvalidateAll() {
    viewport()->update();
}

// With ask set, onSelectCell may veto the move. A refused or out-of-range move changes nothing and
// returns false.
bool cuiGrid::MoveTo(int col, int row, bool ask) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
    if (ask && onSelectCell && !onSelectCell(col, row)) return false;
    const int oldCol = m_col;
    const int oldRow = m_row;
    m_col = col;
    m_row = row;
    if (oldRow != row) {
        // Row highlights follow the cursor row: repaint both rows.
        for (int c = 0; c < ColCount(); ++c) {
            InvalidateCell(c, oldRow);
            InvalidateCell(c, row);
        }
    } else {
        // On the same row, only the old and new cells repaint.
        InvalidateCell(oldCol, oldRow);
        InvalidateCell(col, row);
    }
    ScrollIntoView(col, row);
    return true;
}

// A fixed column or row never scrolls the view on its axis.
void cuiGrid::ScrollIntoView(int col, int row) {
    int left = m_leftCol;
    int top = m_topRow;
    if (col >= m_fixedCols) {
        if (col < left) {
            left = col;
        } else {
            // Scroll right until the column's right edge fits.
            const int room = viewport()->width() - FixedWidth();
            int width = 0;
            for (int c = left; c <= col; ++c) width += m_colWidths[c];
            // Drops columns from the left until the span up to col fits. It stops at col itself,
            // so a column wider than the room becomes the left column. Example: room 100, left 2
            // and columns 2 to 4 of 40: the span of 120 exceeds 100, so left becomes 3 with 80.
            while (left < col && width > room) {
                width -= m_colWidths[left];
                ++left;
            }
        }
    }
    if (row >= m_fixedRows) {
        if (row < top) {
            top = row;
        } else {
            const int room = viewport()->height() - FixedHeight();
            int height = 0;
            for (int r = top; r <= row; ++r) height += m_rowHeights[r];
            while (top < row && height > room) {
                height -= m_rowHeights[top];
                ++top;
            }
        }
    }
    if (left != m_leftCol) SetLeftCol(left);
    if (top != m_topRow) SetTopRow(top);
}

// Clamped to the range from the fixed count to the last column. Listeners hear of a change through
// onTopLeftChanged, and an unchanged value does nothing.
void cuiGrid::SetLeftCol(int col) {
    col = std::clamp(col, m_fixedCols, std::max(m_fixedCols, ColCount() - 1));
    if (col == m_leftCol) return;
    m_leftCol = col;
    UpdateScrollBars();
    viewport()->update();
    if (onTopLeftChanged) onTopLeftChanged();
}

void cuiGrid::SetTopRow(int row) {
    row = std::clamp(row, m_fixedRows, std::max(m_fixedRows, RowCount() - 1));
    if (row == m_topRow) return;
    m_topRow = row;
    UpdateScrollBars();
    viewport()->update();
    if (onTopLeftChanged) onTopLeftChanged();
}

// Off hides both bars, but their ranges are still updated.
void cuiGrid::SetScrollBarsOn(bool on) {
    m_scrollBarsOn = on;
    const auto policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    UpdateScrollBars();
}

// True when the bars are on and either range allows scrolling.
bool cuiGrid::HasScrollBars() const {
    return m_scrollBarsOn &&
           (horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0);
}

// The bar value is m_leftCol minus the fixed count: one fixed column and m_leftCol 4 give 3.
// m_syncingBars is set because changing a bar's range or value makes the scroll area call
// scrollContentsBy, which would otherwise write the bar back into m_leftCol.
void cuiGrid::UpdateScrollBars() {
    m_syncingBars = true;
    const int maxLeft = std::max(m_fixedCols, MaxLeftCol());
    const int maxTop = std::max(m_fixedRows, MaxTopRow());
    horizontalScrollBar()->setRange(0, maxLeft - m_fixedCols);
    // The page step is the number of columns shown past the left one, and at least 1.
    horizontalScrollBar()->setPageStep(std::max(1, LastVisibleCol() - m_leftCol));
    horizontalScrollBar()->setValue(std::min(m_leftCol, maxLeft) - m_fixedCols);
    verticalScrollBar()->setRange(0, maxTop - m_fixedRows);
    verticalScrollBar()->setPageStep(std::max(1, LastVisibleRow() - m_topRow));
    verticalScrollBar()->setValue(std::min(m_topRow, maxTop) - m_fixedRows);
    m_syncingBars = false;
}

// Pixel deltas are ignored; the bar values are turned back into m_leftCol and m_topRow.
void cuiGrid::scrollContentsBy(int, int) {
    if (m_syncingBars) return;
    // The thumbs track: the view follows the bars' values at once.
    const int left = m_fixedCols + horizontalScrollBar()->value();
    const int top = m_fixedRows + verticalScrollBar()->value();
    bool changed = false;
    if (left != m_leftCol) {
        m_leftCol = left;
        changed = true;
    }
    if (top != m_topRow) {
        m_topRow = top;
        changed = true;
    }
    if (!changed) return;
    viewport()->update();
    if (onTopLeftChanged) onTopLeftChanged();
}

// A new viewport size changes how far the grid can scroll, so the position is re-clamped; no
// onTopLeftChanged is sent.
void cuiGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    m_leftCol = std::clamp(m_leftCol, m_fixedCols, std::max(m_fixedCols, MaxLeftCol()));
    m_topRow = std::clamp(m_topRow, m_fixedRows, std::max(m_fixedRows, MaxTopRow()));
    UpdateScrollBars();
}

void cuiGrid::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QRect dirty = e->rect();
    const QRegion region = e->region();
    const QRect view = viewport()->rect();
    // m_paintedCells counts the cells handed to onDrawCell in this paint. m_painting holds the
    // dirty rectangle only during the paint, and Done's destructor clears it on every return.
    m_paintedCells = 0;
    m_painting = dirty;
    struct Done {
        QRect& r;
        ~Done() { r = QRect(); }
    } done{m_painting};
    // Area right of the last column and below the last row.
    p.fillRect(view, viewport()->palette().color(QPalette::Window));
    // Without a draw callback, the viewport stays the plain window colour.
    if (!onDrawCell) return;
    // Paints columns c0..c1 of rows r0..r1 and stops past the viewport. Rows outside the dirty
    // rectangle, cells outside the dirty region and zero-size cells are skipped. Each call gets
    // its cell's clip and a saved painter state, so onDrawCell cannot draw outside its cell or
    // leave painter changes behind.
    auto paintRange = [&](int c0, int c1, int r0, int r1) {
        int y = RowY(r0);
        for (int r = r0; r <= r1 && y < view.height(); ++r) {
            const int h = m_rowHeights[r];
            if (h > 0 && y + h > dirty.top() && y <= dirty.bottom()) {
                int x = ColX(c0);
                for (int c = c0; c <= c1 && x < view.width(); ++c) {
                    const int w = m_colWidths[c];
                    const QRect cell(x, y, w, h);
                    if (w > 0 && region.intersects(cell)) {
                        p.save();
                        p.setClipRect(cell.intersected(view));
                        onDrawCell(p, c, r, cell);
                        p.restore();
                        ++m_paintedCells;
                    }
                    x += w;
                }
            }
            y += h;
        }
    };
    const int lastCol = ColCount() - 1;
    const int lastRow = RowCount() - 1;
    if (lastCol < 0 || lastRow < 0) return;
    const int visCol = LastVisibleCol();
    const int visRow = LastVisibleRow();
    // Scrolling area, then the fixed bands over it.
    if (m_leftCol <= lastCol && m_topRow <= lastRow)
        paintRange(m_leftCol, visCol, m_topRow, visRow);
    if (m_fixedRows > 0 && m_leftCol <= lastCol) paintRange(m_leftCol, visCol, 0, m_fixedRows - 1);
    if (m_fixedCols > 0 && m_topRow <= lastRow) paintRange(0, m_fixedCols - 1, m_topRow, visRow);
    // The corner is painted last, on top of both fixed bands.
    if (m_fixedCols > 0 && m_fixedRows > 0) paintRange(0, m_fixedCols - 1, 0, m_fixedRows - 1);
}

// onKeyDown returning true takes the key. Otherwise, typed text goes to onKeyPress byte by byte in
// the single-byte code page; text that does not survive the round trip is dropped but still
// accepted. Keys with no text, such as arrows, reach the scroll area.
void cuiGrid::keyPressEvent(QKeyEvent* e) {
    if (onKeyDown && onKeyDown(e)) {
        e->accept();
        return;
    }
    const QString text = e->text();
    if (!text.isEmpty() && onKeyPress) {
        const std::string bytes = platform::toAnsi(text);
        // Only characters the single-byte code page can hold become key codes.
        if (platform::fromAnsi(bytes) == text) {
            for (char ch : bytes) onKeyPress(static_cast<uint8_t>(ch));
        }
        e->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void cuiGrid::keyReleaseEvent(QKeyEvent* e) {
    if (onKeyUp && onKeyUp(e)) {
        e->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(e);
}

void cuiGrid::mousePressEvent(QMouseEvent* e) {
    // Focus is taken first so that keys follow a click. A left click on a scrolling cell moves the
    // cursor and starts a drag. Clicks on fixed cells only reach onMouseDown, which is called for
    // every press.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) {
        int c = 0;
        int r = 0;
        if (CellAt(e->position().toPoint(), &c, &r) && c >= m_fixedCols && r >= m_fixedRows) {
            m_dragging = true;
            if (c != m_col || r != m_row) MoveTo(c, r);
        }
    }
    if (onMouseDown) onMouseDown(e);
}

void cuiGrid::mouseReleaseEvent(QMouseEvent* e) {
    m_dragging = false;
    if (onMouseUp) onMouseUp(e);
}

void cuiGrid::mouseMoveEvent(QMouseEvent* e) {
    // While dragging with the left button held, the cursor follows the pointer over scrolling
    // cells.
    if (m_dragging && (e->buttons() & Qt::LeftButton)) {
        int c = 0;
        int r = 0;
        if (CellAt(e->position().toPoint(), &c, &r) && c >= m_fixedCols && r >= m_fixedRows &&
            (c != m_col || r != m_row)) {
            MoveTo(c, r);
        }
    }
    if (onMouseMove) onMouseMove(e);
}

void cuiGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (onDoubleClick) onDoubleClick(e);
}

void cuiGrid::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    if (onFocusIn) onFocusIn();
}

void cuiGrid::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    // A popup menu of the grid taking the keyboard does not count as leaving.
    if (e->reason() == Qt::PopupFocusReason) return;
    if (onFocusOut) onFocusOut();
}
