// Drawing cells: highlight of the cursor, row-highlight cells, range rows, continuation cells,
// frame lines and marks, on screen and on paper; a repaint considers only visible cells.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "SheetTestSupport.h"

using namespace sheettest;

namespace {

const char* kEntries =
    "#TP_Paint_Style\n"
    "(FixedCols=1)(FixedRows=1)(MultiSelect=Line)\n"
    "#TP_Paint_BasicCell\n"
    "{-<WH}\n"
    "#TP_Paint_Cells\n"
    "{(Color=clYellow)}Head|{B}Frame|{(Color=clYellow)}Wide|{+(Color=clLime)}\n"
    ":(LoopFrom 4)\n"
    "{(%CL_Misc_ChNo_1Base[0])}No|{S(%CL_Mch_Text[0])}Name__|{T(%CL_Mch_FreqR[0])}Freq__|"
    "{S(%CL_Mch_FreqT[0])}Tx______\n"
    ":(LoopTo)\n"
    "#\n"
    "#TP_Big_BasicCell\n"
    "{-<WH}\n"
    "#TP_Big_Cells\n"
    ":(LoopFrom 2000)\n"
    "{S(%CL_Mch_Text[0])}Name|{(%CL_Mch_FreqR[0])}Freq\n"
    ":(LoopTo)\n"
    "#\n"
    "#TP_Small_BasicCell\n"
    "{-<WH}\n"
    "#TP_Small_Cells\n"
    ":(LoopFrom 60)\n"
    "{S(%CL_Mch_Text[0])}Name|{(%CL_Mch_FreqR[0])}Freq\n"
    ":(LoopTo)\n"
    "#\n"
    "#TP_Grey_Style\n"
    "(TitleString=Sheet title)\n"
    "#TP_Grey_BasicCell\n"
    "{-<WH}\n"
    "#TP_Grey_Cells\n"
    "{B(Color=clBtnFace)}Heading on button face|{(Color=clSilver)}Section\n"
    "{}Caption|{}Value\n"
    "#\n";

std::vector<QIcon> Marks() {
    std::vector<QIcon> icons(12);
    QPixmap warning(16, 16);
    warning.fill(QColor(255, 200, 0));
    QPixmap error(16, 16);
    error.fill(QColor(220, 0, 0));
    icons[10] = QIcon(warning);
    icons[11] = QIcon(error);
    return icons;
}

class GridPaint : public ::testing::Test {
  protected:
    Env env{kEntries};
    Handler handler;
    std::vector<QIcon> icons = Marks();

    static QImage Render(cuiGrid& g) {
        g.viewport()->repaint();
        return g.viewport()->grab().toImage();
    }
    // A point inside the cell clear of its text: near the top right corner.
    static QPoint Clear(cuiGrid& g, int c, int r) {
        const QRect rect = g.CellRect(c, r);
        return {rect.right() - 2, rect.top() + 2};
    }
};

}  // namespace

TEST_F(GridPaint, CursorRowHighlightRangeContinuationFrameAndMarks) {
    handler.marks = [](const cmcCellObj& c) -> uint8_t {
        if (c.key != CL_Mch_FreqT) return 0;
        return c.argument == 1   ? cmcCellCapsule::kMarkBit3
               : c.argument == 2 ? cmcCellCapsule::kMarkBit2
                                 : 0;
    };
    ShownSheet s("TP_Paint", handler, {640, 300}, &icons);
    cuiGrid& g = s.Grid();
    ASSERT_EQ(s.Cursor(), std::make_pair(1, 1));
    const QPalette pal = g.palette();
    const QColor highlight =
        g.hasFocus() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button);
    const QColor window = pal.color(QPalette::Base);
    QImage img = Render(g);
    auto at = [&](QPoint p) { return img.pixelColor(p * img.devicePixelRatio()); };

    EXPECT_EQ(at(Clear(g, 1, 1)), highlight) << "current cell";
    EXPECT_EQ(at(Clear(g, 2, 1)), highlight) << "row-highlight cell in the cursor row";
    EXPECT_EQ(at(Clear(g, 2, 2)), window) << "row-highlight cell elsewhere";
    EXPECT_EQ(at(Clear(g, 1, 2)), window);
    EXPECT_EQ(at(Clear(g, 0, 0)), QColor(255, 255, 0));
    EXPECT_EQ(at(Clear(g, 3, 0)), QColor(255, 255, 0)) << "continuation drawn as its left cell";
    const QRect frame = g.CellRect(1, 0);
    EXPECT_EQ(at({frame.center().x(), frame.bottom()}), QColor(128, 128, 128)) << "frame line";
    // Error mark (image 11) on argument 1, warning mark (image 10) on argument 2.
    auto markPixel = [&](int r) {
        const QRect c = g.CellRect(3, r);
        return at({c.right() - 8, c.bottom() - 1});
    };
    EXPECT_EQ(markPixel(2), QColor(220, 0, 0));
    EXPECT_EQ(markPixel(3), QColor(255, 200, 0));

    // A line range marks whole rows (not the fixed column).
    QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);
    img = Render(g);
    EXPECT_EQ(at(Clear(g, 2, 1)), highlight);
    EXPECT_EQ(at(Clear(g, 2, 2)), highlight);
    EXPECT_EQ(at(Clear(g, 2, 3)), window);
    EXPECT_EQ(at(Clear(g, 0, 2)), window) << "fixed column";

    // The draw capsule goes to the handler without notification, not interactive.
    ASSERT_FALSE(handler.paints.empty());
    EXPECT_FALSE(handler.paints.back().notify);
    EXPECT_FALSE(handler.paints.back().interactive);
}

TEST_F(GridPaint, OnPaperColouredCellsAreDarkGreyAndMarksAreDrawnShapes) {
    handler.marks = [](const cmcCellObj& c) -> uint8_t {
        return c.key == CL_Mch_FreqT && c.argument == 1 ? cmcCellCapsule::kMarkBit3 : 0;
    };
    auto sheet = cuiSheet::Create(nullptr, "TP_Paint", &icons);
    sheet->SetHandler(handler.Fn());
    sheet->SetPrinting(2, 0);
    sheet->Layout();
    ASSERT_EQ(sheet->DisplayScale(), 2);
    QImage img(800, 400, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    auto rectOf = [&](int c, int r) {
        int x = 0;
        int y = 0;
        for (int i = 0; i < c; ++i) x += sheet->ColWidth(i);
        for (int i = 0; i < r; ++i) y += sheet->RowHeight(i);
        return QRect(x, y, sheet->ColWidth(c), sheet->RowHeight(r));
    };
    for (int r = 0; r < sheet->RowCount(); ++r)
        for (int c = 0; c < sheet->ColCount(); ++c) sheet->DrawCell(p, c, r, rectOf(c, r));
    p.end();
    const QRect head = rectOf(0, 0);
    EXPECT_EQ(img.pixelColor(head.right() - 2, head.top() + 2), QColor(96, 96, 96));
    const QRect frame = rectOf(1, 0);
    EXPECT_EQ(img.pixelColor(frame.center().x(), frame.bottom()), QColor(Qt::black));
    // No cursor highlight on paper.
    const QRect name = rectOf(1, 1);
    EXPECT_EQ(img.pixelColor(name.right() - 2, name.top() + 2), QColor(Qt::white));
    // The error cross is black and lies in the lower right of the cell.
    const QRect tx = rectOf(3, 2);
    const int e = tx.height() / 2;
    const QPoint centre(tx.left() + tx.width() - e - 1 + e / 2, tx.top() + tx.height() - e / 2);
    EXPECT_EQ(img.pixelColor(centre), QColor(Qt::black));
}

TEST_F(GridPaint, RepaintCostDoesNotGrowWithRowsOutsideTheView) {
    ShownSheet small("TP_Small", handler, {300, 200});
    ShownSheet big("TP_Big", handler, {300, 200});
    Render(small.Grid());
    Render(big.Grid());
    EXPECT_GT(small.Grid().PaintedCells(), 0);
    EXPECT_EQ(big.Grid().PaintedCells(), small.Grid().PaintedCells());
    // Scrolled to the end the same.
    QTest::keyClick(&big.Grid(), Qt::Key_PageDown);
    for (int i = 0; i < 250; ++i) big.sheet->Navigate(0, 10);
    EXPECT_EQ(big.Grid().Row(), 1999);
    Render(big.Grid());
    EXPECT_LE(big.Grid().PaintedCells(), small.Grid().PaintedCells() + 2);
}

// While a clone job runs the main window is disabled; the sheet in it must stay readable, so
// its cells and title paint exactly as when enabled (the disabled colours put grey text on
// grey headings). Only the frames around them may grey out.
TEST_F(GridPaint, ADisabledSheetPaintsLikeAnEnabledOne) {
    ShownSheet s("TP_Grey", handler, {480, 200}, &icons);
    const auto label = s.window->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->text(), "Sheet title");
    const auto render = [&] {
        s.window->repaint();
        return std::pair{s.Grid().viewport()->grab().toImage(), label->grab().toImage()};
    };
    const auto enabled = render();
    s.window->setEnabled(false);
    const auto disabled = render();
    EXPECT_EQ(enabled.first, disabled.first);
    EXPECT_EQ(enabled.second, disabled.second);
}
