// The segment text window and the character editor.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "MainTestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcSegment.h"
#include "clone/image/cmcEeprom.h"
#include "clone/ui/cuiCharEdit.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSegText.h"
#include "clone/ui/cuiSheet.h"

using namespace maintest;

namespace {

// Widgets that called deleteLater are destroyed only when DeferredDelete events are sent. The
// QPointer turns null once its widget is gone, which is what the lambda reports.
bool Gone(const QPointer<QWidget>& alive) {
    return Pump([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    });
}

// Three counted segments: a clickable one, one that is not (negative count), another clickable.
cuiCharEdit::SegmentSet Triangles() {
    // The lines give a count, then "|"-separated triangles. Comment lines and the "0" line give no
    // segment, and "#" ends the list, so the line after it is never read. Spaces inside a point
    // are accepted.
    return cuiCharEdit::SegmentSet::FromTriangleLines({
        "1|(0,0)(10,0)(0,10)",
        "-1|( 20 , 0 )(30,0)(20,10)",
        "// a comment line is not counted",
        "0",
        "2|(0,20)(10,20)(0,30)|(10,20)(10,30)(0,30)",
        "#",
        "1|(50,50)(60,50)(50,60)",
    });
}

// The comparison is exact and includes alpha, because qRgb sets alpha to 0xFF. Any grey, coloured
// or transparent pixel fails.
bool AllWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
}

}  // namespace

TEST(CharEdit, SegmentsFromTheTriangleLines) {
    cellstest::Overlays overlays;
    const cuiCharEdit::SegmentSet set = Triangles();
    ASSERT_EQ(set.segments.size(), 3u);
    EXPECT_TRUE(set.segments[0].clickable);
    EXPECT_FALSE(set.segments[1].clickable);
    EXPECT_EQ(set.segments[2].triangles.size(), 2u);
    EXPECT_EQ(set.minX, 0);
    // The bounds cover every segment read, including the unclickable one. Its x reaches 30 and
    // segment 2's y reaches 30. The (50,50) line lies after "#", so it does not count.
    EXPECT_EQ(set.maxX, 30);
    EXPECT_EQ(set.maxY, 30);
    // The overlay's outlines give one segment per pattern bit, the dot first.
    EXPECT_EQ(cuiCharEdit::SegmentSet::FromOverlay().segments.size(), 15u);
}

TEST(CharEdit, ClicksSwitchOnlyClickableSegmentsAndOkReturnsThePattern) {
    cellstest::Overlays overlays;
    QWidget main;
    uint32_t result = 0xFFFF;
    int commits = 0;
    auto* editor = new cuiCharEdit(
        &main, 0,
        [&](uint32_t p) {
            result = p;
            ++commits;
        },
        Triangles());
    // While the editor is open, the parent window is disabled; it is enabled again after Accept.
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(AllWhite(editor->Render())) << "an all-clear pattern is all white";
    EXPECT_DOUBLE_EQ(editor->Scale(), 6.0);
    // Outside every segment: nothing changes.
    EXPECT_FALSE(editor->ClickAt(QPoint(180, 180)));
    EXPECT_EQ(editor->Pattern(), 0u);
    // The segment with a negative count is neither switched nor drawn.
    const QPoint hidden = editor->ToScreen(QPoint(22, 2));
    EXPECT_FALSE(editor->ClickAt(hidden));
    // Segment 0 stands for bit 2, segment 2 for bit 0.
    EXPECT_TRUE(editor->ClickAt(editor->ToScreen(QPoint(2, 2))));
    EXPECT_EQ(editor->Pattern(), 4u);
    EXPECT_TRUE(editor->ClickAt(editor->ToScreen(QPoint(8, 28))));
    EXPECT_EQ(editor->Pattern(), 5u);
    const QImage drawn = editor->Render();
    // At scale 6 the two-pixel nudge is a third of a unit, so the sample stays inside the
    // triangle.
    EXPECT_EQ(drawn.pixel(editor->ToScreen(QPoint(2, 2)) + QPoint(2, 2)), qRgb(0, 0, 0));
    EXPECT_EQ(drawn.pixel(hidden + QPoint(2, 2)), qRgb(255, 255, 255));
    QPointer<QWidget> alive(editor);
    // The second Accept adds no commit: the callback runs once with pattern 5.
    editor->Accept();
    editor->Accept();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(result, 5u);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(Gone(alive));
}

TEST(CharEdit, AnInitialPatternLightsItsSegments) {
    cellstest::Overlays overlays;
    // 0b101 sets bits 0 and 2, which light segments 2 and 0. Segment 1 stays off.
    auto* editor = new cuiCharEdit(nullptr, 0b101, {}, Triangles());
    EXPECT_TRUE(editor->Segments().segments[0].on);
    EXPECT_FALSE(editor->Segments().segments[1].on);
    EXPECT_TRUE(editor->Segments().segments[2].on);
    QPointer<QWidget> alive(editor);
    editor->Reject();
    EXPECT_TRUE(Gone(alive));
}

TEST(SegText, DoubleClickInsertsAtTheCaretAndFocusesTheText) {
    MainWindow w;
    w.Build();
    std::vector<std::string> commits;
    auto* window = new cuiSegText(
        "AB", false, nullptr, nullptr, [&](const std::string& t) { commits.push_back(t); },
        nullptr);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    cuiSheet* sheet = window->Sheet();
    ASSERT_NE(sheet, nullptr);
    window->TextBox()->setCursorPosition(1);
    int col = -1, row = -1;
    // The break leaves only the inner loop. The outer loop stops because its condition tests col <
    // 0.
    for (int r = 0; r < sheet->RowCount() && col < 0; ++r)
        for (int c = 0; c < sheet->ColCount(); ++c)
            if (sheet->At(c, r).cell.key == Flex0 && sheet->At(c, r).cell.argument == 'C') {
                col = c;
                row = r;
                break;
            }
    ASSERT_GE(col, 0);
    ASSERT_TRUE(sheet->MoveTo(col, row));
    sheet->Grid()->setFocus();
    const QPoint centre = sheet->Grid()->CellRect(col, row).center();
    // The caret sits between A and B, so the double-clicked 'C' goes in there, giving "ACB", and
    // the caret moves past it to 2.
    QTest::mouseDClick(sheet->Grid()->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(window->TextBox()->text(), "ACB");
    EXPECT_EQ(window->TextBox()->cursorPosition(), 2);
    EXPECT_TRUE(Pump([&] { return window->TextBox()->hasFocus(); }));
    // Space on the sheet inserts too; Enter commits once.
    sheet->Grid()->setFocus();
    // Space inserts the selected cell's character, 'C', at caret 2, giving "ACCB".
    QTest::keyClick(sheet->Grid(), Qt::Key_Space);
    EXPECT_EQ(window->TextBox()->text(), "ACCB");
    QPointer<QWidget> alive(window);
    QTest::keyClick(window->TextBox(), Qt::Key_Return);
    // After Return has already committed, this extra Commit adds nothing, so the list holds one
    // entry.
    window->Commit();
    EXPECT_EQ(commits, std::vector<std::string>{"ACCB"});
    EXPECT_TRUE(Gone(alive));
}

TEST(SegText, EscapeInTheTextBoxLeavesTheNameUnchanged) {
    MainWindow w;
    w.Build();
    int commits = 0;
    auto* window = new cuiSegText(
        "NAME", true, nullptr, nullptr, [&](const std::string&) { ++commits; }, nullptr);
    window->show();
    // With the second argument true, the whole initial text starts selected.
    EXPECT_EQ(window->TextBox()->selectedText(), "NAME");
    window->TextBox()->setText("OTHER");
    QPointer<QWidget> alive(window);
    // Escape closes and deletes the window without calling the commit callback.
    QTest::keyClick(window->TextBox(), Qt::Key_Escape);
    EXPECT_TRUE(Gone(alive));
    EXPECT_EQ(commits, 0);
}

TEST(SegText, CharacterCellsAreDrawnAsTheDisplaysSegments) {
    MainWindow w;
    w.Build();
    // User-defined character 16 has the top segment only.
    cmcEeprom& image = w.main->Document().Working();
    // Character 16's two bytes, 0x00 then 0x01, give pattern 0x0001, which is the one expected for
    // code 16 below.
    image.SetByte(cmcSegment::kUserCharBase, 0x00);
    image.SetByte(cmcSegment::kUserCharBase + 1, 0x01);
    auto* window = new cuiSegText("", false, nullptr, nullptr, {}, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    cuiSheet* sheet = window->Sheet();
    ASSERT_NE(sheet, nullptr);
    auto find = [&](int code) {
        for (int r = 0; r < sheet->RowCount(); ++r)
            for (int c = 0; c < sheet->ColCount(); ++c)
                if (sheet->At(c, r).cell.key == Flex0 && sheet->At(c, r).cell.argument == code)
                    return sheet->Grid()->CellRect(c, r);
        return QRect();
    };
    // The cursor stays off the cells looked at, so that they are drawn unselected.
    for (int r = 0; r < sheet->RowCount(); ++r)
        for (int c = 0; c < sheet->ColCount(); ++c)
            if (sheet->At(c, r).cell.key == Flex0 && sheet->At(c, r).cell.argument == 31)
                ASSERT_TRUE(sheet->MoveTo(c, r));
    const QImage shot = sheet->Grid()->viewport()->grab().toImage();
    const QRgb paper = qRgb(255, 255, 255);
    // A pixel whose grey value is below 128 counts as a lit segment.
    auto dark = [&](QPoint p) { return qGray(shot.pixel(p)) < 128; };
    const cmcSegment::Geometry& g = cmcSegment::OverlayGeometry();
    struct Case {
        int code;
        uint16_t pattern;
    };
    for (const Case& c : {Case{'A', cmcSegment::FontPattern('A')},
                          Case{'7', cmcSegment::FontPattern('7')}, Case{16, 0x0001}}) {
        SCOPED_TRACE(c.code);
        const QRect cell = find(c.code);
        ASSERT_TRUE(cell.isValid());
        // The segment polygons are fitted to the cell's own width and height, and the average of
        // each polygon's vertices is used as the point to sample.
        const auto layout = cmcSegment::Layout::Fit(g, cell.width(), cell.height(), 1);
        int lit = 0;
        for (int s = 0; s < cmcSegment::kSegments; ++s) {
            const auto poly = layout.Polygon(g, 0, s);
            if (poly.empty()) continue;
            float x = 0, y = 0;
            for (const auto& pt : poly) {
                x += pt.x;
                y += pt.y;
            }
            const QPoint centre =
                cell.topLeft() + QPoint(int(x / float(poly.size())), int(y / float(poly.size())));
            // Bit s of the pattern says whether segment s is lit. The lit count must be above
            // zero, so each case checks at least one dark segment, not only blank ones.
            const bool on = c.pattern & (1u << s);
            EXPECT_EQ(dark(centre), on) << "segment " << s;
            lit += on;
        }
        EXPECT_GT(lit, 0);
    }
    // The blank character: nothing at all inside its cell.
    const QRect blank = find(' ');
    ASSERT_TRUE(blank.isValid());
    // Two pixels are skipped at each edge, which leaves the cell's border out of the check.
    for (int y = blank.top() + 2; y < blank.bottom() - 1; ++y)
        for (int x = blank.left() + 2; x < blank.right() - 1; ++x)
            ASSERT_EQ(shot.pixel(x, y), paper) << x << "," << y;
    QPointer<QWidget> alive(window);
    // Cancel closes and deletes the window; no commit callback was given.
    window->Cancel();
    EXPECT_TRUE(Gone(alive));
}
