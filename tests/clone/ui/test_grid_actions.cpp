// The grid in use: navigation and keys, capsules with redirect rounds, range selection, the
// in-place editor, the cell's popup menu, selection popups and redraw requests.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "SheetTestSupport.h"
#include "clone/ui/cuiSelectPopup.h"

using namespace sheettest;

namespace {

// Sheet definitions in the overlay text format. In TG_Nav, row 1 has selectable Name and Freq
// cells and a plain "x" in column 3, while row 2 adds a selectable Tx cell that names the menu
// TG_Menu. TG_List repeats one data row 30 times under a header and allows line ranges. TG_Choice
// is the 2 by 2 list used as a selection popup, and TG_Menu holds the Copy and Paste items.
const char* kEntries =
    "#TG_Nav_Style\n"
    "(FixedCols=1)(FixedRows=1)\n"
    "#TG_Nav_BasicCell\n"
    "{-<WH}\n"
    "#TG_Nav_Cells\n"
    "No|A|B|C\n"
    "{(%CL_Misc_ChNo_1Base[0])}1|{S(%CL_Mch_Text[0])}Name|{S(%CL_Mch_FreqR[0])}Freq|x\n"
    "{(%CL_Misc_ChNo_1Base[1])}2|{S(%CL_Mch_Text[1])}Name|{S(%CL_Mch_FreqR[1])}Freq|"
    "{S(%CL_Mch_FreqT[1])(PopupMenu=TG_Menu)}Tx\n"
    "#\n"
    "#TG_List_Style\n"
    "(MultiSelect=Line)(FixedCols=1)(FixedRows=1)\n"
    "#TG_List_BasicCell\n"
    "{-<WH}\n"
    "#TG_List_Cells\n"
    "No|Name|Freq\n"
    ":(LoopFrom 30)\n"
    "{(%CL_Misc_ChNo_1Base[0])}000|{S(%CT_Mch.CL_Mch_Text[0])}Name|"
    "{S(%CT_Mch.CL_Mch_FreqR[0])}Freq\n"
    ":(LoopTo)\n"
    "#\n"
    "#TG_Choice_BasicCell\n"
    "{-<WH}\n"
    "#TG_Choice_Cells\n"
    "{S(%Flex0[0])}Zero|{S(%Flex0[1])}One\n"
    "{S(%Flex0[2])}Two|{S(%Flex0[3])}Three\n"
    "#\n"
    "#TG_Menu_BasicCell\n"
    "{}\n"
    "#TG_Menu_Body\n"
    "+{(%CL_PMenu_Copy)}&Copy\n"
    "+{(%CL_PMenu_Paste)}&Paste\n"
    "#\n";

// Each test builds its environment from kEntries. The handler records every capsule it serves
// (calls, paints, key codes) and can be given an answer function.
class Grid : public ::testing::Test {
  protected:
    Env env{kEntries};
    Handler handler;

    // processEvents runs any work the key queued, so that assertions see its effects.
    static void Key(cuiGrid& g, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(&g, k, m);
        QApplication::processEvents();
    }
    // The result is in viewport coordinates, which is what the mouse events sent to g.viewport()
    // expect.
    static QPoint Centre(cuiGrid& g, int c, int r) { return g.CellRect(c, r).center(); }
};

// Events of the event manager, recorded.
struct EventLog {
    std::vector<cmcEvent> events;
    // This has the plain-function form that Subscribe takes; d must be the EventLog that was
    // passed along with it.
    static void On(void* d, const cmcEvent& e) { static_cast<EventLog*>(d)->events.push_back(e); }
    bool Has(int number) const {
        for (auto& e : events)
            if (e.number == number) return true;
        return false;
    }
};

}  // namespace

// The cursor starts on the first selectable cell, (1,1). Column 3 of row 1 is the plain "x", so
// the second Right jumps to (3,2). With no column further right, the key goes to that cell as
// 0x2700 and the cursor stays; at the left edge the same happens with 0x2500.
TEST_F(Grid, ArrowsMoveBetweenSelectableCellsAndStuckKeysGoToTheCell) {
    ShownSheet s("TG_Nav", handler);
    cuiGrid& g = s.Grid();
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 1));
    Key(g, Qt::Key_Right);
    EXPECT_EQ(s.Cursor(), std::make_pair(2, 1));
    // Nothing selectable right of it in this row: the nearest row's cell further right.
    Key(g, Qt::Key_Right);
    EXPECT_EQ(s.Cursor(), std::make_pair(3, 2));
    EXPECT_TRUE(handler.KeyCodes().empty());
    // No column further right at all: the cell receives 0x2700 and the cursor stays.
    Key(g, Qt::Key_Right);
    EXPECT_EQ(s.Cursor(), std::make_pair(3, 2));
    ASSERT_EQ(handler.KeyCodes(), std::vector<int32_t>{0x2700});
    EXPECT_EQ(handler.calls.back().key, CL_Mch_FreqT);
    // Left edge: 0x2500.
    Key(g, Qt::Key_Left);
    Key(g, Qt::Key_Left);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 2));
    Key(g, Qt::Key_Left);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 2));
    EXPECT_EQ(handler.KeyCodes().back(), 0x2500);
    // Up one row; Ctrl+Up is swallowed; Home and End do nothing.
    Key(g, Qt::Key_Up);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 1));
    Key(g, Qt::Key_Down, Qt::ControlModifier);
    Key(g, Qt::Key_End);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 1));
    // Only the two edge key codes were served; Up, Ctrl+Down and End produced no capsule.
    EXPECT_EQ(handler.calls.size(), 2u);
}

TEST_F(Grid, FunctionKeysAndTypedCharactersBecomeCapsules) {
    ShownSheet s("TG_Nav", handler);
    cuiGrid& g = s.Grid();
    Key(g, Qt::Key_F1);
    Key(g, Qt::Key_F12);
    QTest::keyClicks(&g, "a5");
    Key(g, Qt::Key_Return);
    Key(g, Qt::Key_Space);
    Key(g, Qt::Key_Backspace);
    // Function keys go out in the high byte, counting from 0x70 for F1, so F12 is 0x70 + 11 =
    // 0x7B, sent as 0x7B00. Typed characters and Return, Space and Backspace go out as their
    // character codes 13, 32 and 8.
    const std::vector<int32_t> expected{0x7000, 0x7B00, 'a', '5', 13, 32, 8};
    EXPECT_EQ(handler.KeyCodes(), expected);
    for (const Served& c : handler.calls) {
        EXPECT_TRUE(c.interactive);
        EXPECT_TRUE(c.notify);
        EXPECT_EQ(c.key, CL_Mch_Text);
    }
}

// The 400 by 300 view does not show all 30 data rows, so paging must scroll. PageDown goes from
// row 1 to 11, then 21, then stops at 30, the last row. PageUp goes from 30 to 20, then 10, then
// stops at 1.
TEST_F(Grid, PageKeysMoveTenRowsAndStopAtTheEdge) {
    ShownSheet s("TG_List", handler, {400, 300});
    cuiGrid& g = s.Grid();
    Key(g, Qt::Key_PageDown);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 11));
    Key(g, Qt::Key_PageDown);
    Key(g, Qt::Key_PageDown);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 30));
    EXPECT_GE(g.LastVisibleRow(), 30);
    EXPECT_GT(g.TopRow(), 1);
    Key(g, Qt::Key_PageUp);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 20));
    Key(g, Qt::Key_PageUp);
    Key(g, Qt::Key_PageUp);
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 1));
    // At the first selectable row the view is back at the top.
    EXPECT_EQ(g.TopRow(), 1);
}

TEST_F(Grid, RepeatedKeyRoundsPauseThirtyToSixMillisecondsThenNone) {
    ShownSheet s("TG_List", handler);
    int rounds = 0;
    // Every capsule redirects the key code to the other cell of the row, eight rounds in all.
    handler.answer = [&](cmcCellCapsule& c) -> uint8_t {
        // The test rounds++ < 9 holds for rounds 1 to 8, giving eight redirects; the ninth round
        // sets none and ends the chain, so there are 9 rounds in all.
        if (++rounds < 9) {
            c.redirect.key = c.cell->key == CL_Mch_Text ? CL_Mch_FreqR : CL_Mch_Text;
            c.redirect.keyCode = c.keyCode;
        }
        return 0;
    };
    QTest::keyClick(&s.Grid(), Qt::Key_A);
    // The first round is served at once; the others wait on the event loop.
    EXPECT_EQ(rounds, 1);
    // No events have been processed since the click, so only the first round has run and the rest
    // are queued.
    EXPECT_TRUE(s.sheet->RoundsPending());
    ASSERT_TRUE(WaitFor([&] { return rounds == 9; }));
    const std::vector<uint32_t>& t = s.sheet->RoundTimes();
    ASSERT_EQ(t.size(), 9u);
    const uint32_t pauses[] = {30, 24, 18, 12, 6};
    // The first five gaps shrink by 6 ms each, from 30 ms down to 6 ms, and each is a lower bound.
    // From the sixth gap (t[6] - t[5]) on, the rounds follow with no pause, checked as under 5 ms.
    for (int i = 0; i < 5; ++i) EXPECT_GE(t[i + 1] - t[i], pauses[i]) << i;
    for (int i = 6; i < 9; ++i) EXPECT_LT(t[i] - t[i - 1], 5u) << i;
    // Each round at the redirect's cell of the same row.
    EXPECT_EQ(handler.calls[1].key, CL_Mch_FreqR);
    EXPECT_EQ(handler.calls[2].key, CL_Mch_Text);
    // Redirects serve another cell of the row without moving the cursor.
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 1));
}

// Two Shift+Down presses from row 1 cover grid rows 1 to 3. The range is marked on the data cells,
// but the row mark leaves out the fixed column 0.
TEST_F(Grid, ShiftAndDragExtendTheLineRangeAndAPlainMoveClearsIt) {
    EventLog log;
    env.Events().Subscribe(&EventLog::On, &log);
    ShownSheet s("TG_List", handler);
    cuiGrid& g = s.Grid();
    Key(g, Qt::Key_Down, Qt::ShiftModifier);
    Key(g, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(s.sheet->RangeShown());
    for (int r = 1; r <= 3; ++r) {
        EXPECT_TRUE(s.sheet->At(1, r).inRange) << r;
        EXPECT_TRUE(s.sheet->At(2, r).rowMark) << r;
        EXPECT_FALSE(s.sheet->At(0, r).rowMark) << "fixed column";
    }
    EXPECT_FALSE(s.sheet->At(1, 4).inRange);
    // A capsule now carries the selected rows (as arguments).
    cmcCellCapsule seen;
    handler.answer = [&](cmcCellCapsule& c) -> uint8_t {
        seen = c;
        return 0;
    };
    Key(g, Qt::Key_F5);
    EXPECT_TRUE(seen.selection.set);
    // The capsule reports grid rows 1 to 3 as 0 to 2, one less because of the single fixed row.
    EXPECT_EQ(seen.selection.first, 0);
    EXPECT_EQ(seen.selection.last, 2);
    handler.answer = {};
    // A plain move ends the range; extending again starts from where the cursor stands.
    Key(g, Qt::Key_Down, Qt::ShiftModifier);
    Key(g, Qt::Key_Down);
    EXPECT_FALSE(s.sheet->RangeShown());
    EXPECT_FALSE(s.sheet->At(2, 2).rowMark);
    ASSERT_EQ(s.Cursor(), std::make_pair(1, 5));
    Key(g, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(s.sheet->At(1, 4).inRange);
    EXPECT_TRUE(s.sheet->At(1, 5).inRange);
    EXPECT_TRUE(s.sheet->At(1, 6).inRange);
    Key(g, Qt::Key_Down);
    // Dragging with the left button held extends from the press.
    QTest::mousePress(g.viewport(), Qt::LeftButton, {}, Centre(g, 1, 2));
    // The move is built by hand so that it carries LeftButton in its held buttons, which is the
    // held state the drag extends on; the button field is NoButton, as for any move.
    QMouseEvent move(QEvent::MouseMove, QPointF(Centre(g, 1, 4)),
                     QPointF(g.viewport()->mapToGlobal(Centre(g, 1, 4))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &move);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, Centre(g, 1, 4));
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 4));
    EXPECT_TRUE(s.sheet->At(1, 2).inRange);
    EXPECT_TRUE(s.sheet->At(1, 3).inRange);
    EXPECT_TRUE(s.sheet->At(1, 4).inRange);
    EXPECT_FALSE(s.sheet->At(1, 1).inRange);
    // Cell moves were announced with the cell's locator.
    ASSERT_TRUE(WaitFor([&] { return log.Has(19); }));
    // The manager belongs to the fixture and outlives log, so the subscription is removed before
    // log goes out of scope.
    env.Events().Unsubscribe(&EventLog::On, &log);
}

// newSelection counts rows from 0, so 3 to 5 become grid rows 4 to 6 after the fixed row. A later
// answer that sets no selection ends the range.
TEST_F(Grid, AnswerRangeJoinsTheSelectionAndPlainAnswersReanchor) {
    ShownSheet s("TG_List", handler);
    handler.answer = [](cmcCellCapsule& c) -> uint8_t {
        c.newSelection = {true, 3, 5};
        return 0;
    };
    Key(s.Grid(), Qt::Key_F2);
    EXPECT_TRUE(s.sheet->RangeShown());
    for (int r = 4; r <= 6; ++r) EXPECT_TRUE(s.sheet->At(1, r).inRange) << r;
    EXPECT_TRUE(s.sheet->At(2, 5).rowMark);
    handler.answer = {};
    Key(s.Grid(), Qt::Key_F2);
    EXPECT_FALSE(s.sheet->RangeShown());
    EXPECT_FALSE(s.sheet->At(1, 5).inRange);
}

// Answer 2 opens the editor with the answer's text and selection: start 1 and length 2 of "abc"
// selects "bc". Typed text replaces that selection, so "XY" is dropped by Escape, which serves no
// commit (answerState 1). Typing "Z" and pressing Return commits "aZ" with key code 0.
TEST_F(Grid, EditorOpensOnResultTwoEscapeKeepsTheValueEnterCommits) {
    ShownSheet s("TG_Nav", handler);
    cuiGrid& g = s.Grid();
    handler.answer = [](cmcCellCapsule& c) -> uint8_t {
        if (c.keyCode != 13) return 0;
        c.displayText = "abc";
        c.editorSelectionStart = 1;
        c.editorSelectionLength = 2;
        return 2;
    };
    Key(g, Qt::Key_Return);
    ASSERT_TRUE(s.sheet->EditorVisible());
    QLineEdit* e = s.sheet->Editor();
    EXPECT_EQ(e->text(), "abc");
    EXPECT_EQ(e->selectionStart(), 1);
    EXPECT_EQ(e->selectedText(), "bc");
    EXPECT_TRUE(e->hasFocus());
    EXPECT_FALSE(e->hasFrame());
    EXPECT_EQ(e->maxLength(), 1024);
    QTest::keyClicks(e, "XY");
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_FALSE(s.sheet->EditorVisible());
    EXPECT_TRUE(g.hasFocus());
    for (const Served& c : handler.calls) EXPECT_NE(c.answerState, 1);

    Key(g, Qt::Key_Return);
    ASSERT_TRUE(s.sheet->EditorVisible());
    QTest::keyClicks(e, "Z");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(s.sheet->EditorVisible());
    ASSERT_EQ(handler.calls.back().answerState, 1);
    EXPECT_EQ(handler.calls.back().enteredText, "aZ");
    EXPECT_EQ(handler.calls.back().keyCode, 0);
    EXPECT_EQ(handler.calls.back().key, CL_Mch_Text);

    // Only text that the program's single-byte character set holds can be typed.
    Key(g, Qt::Key_Return);
    e->clear();
    // The euro sign fits the program's character set and arrives in the entered text as byte 0x80.
    // The omega does not fit, so the editor drops it.
    for (QChar ch : QString::fromUtf8("\u20ac5\u03a9")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(e, &press);
    }
    EXPECT_EQ(e->text(), QString::fromUtf8("\u20ac5"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(handler.calls.back().enteredText,
              "\x80"
              "5");

    // Down commits and moves one row.
    Key(g, Qt::Key_Return);
    QTest::keyClicks(e, "Q");
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(handler.calls.back().enteredText, "aQ");
    EXPECT_EQ(s.Cursor(), std::make_pair(1, 2));
}

// Length 2 from the default start selects all of "12", so "34" replaces it. The commit goes to the
// cell that opened the editor, (1,1) with argument 0, while the cursor follows the click to (2,2).
TEST_F(Grid, ClickingElsewhereCommitsTheEditorToItsOwnCell) {
    ShownSheet s("TG_Nav", handler);
    cuiGrid& g = s.Grid();
    handler.answer = [](cmcCellCapsule& c) -> uint8_t {
        if (c.keyCode != 13) return 0;
        c.displayText = "12";
        c.editorSelectionLength = 2;
        return 2;
    };
    Key(g, Qt::Key_Return);
    ASSERT_TRUE(s.sheet->EditorVisible());
    QTest::keyClicks(s.sheet->Editor(), "34");
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, Centre(g, 2, 2));
    EXPECT_FALSE(s.sheet->EditorVisible());
    ASSERT_FALSE(handler.calls.empty());
    const Served& commit = handler.calls.back();
    EXPECT_EQ(commit.answerState, 1);
    EXPECT_EQ(commit.enteredText, "34");
    EXPECT_EQ(commit.key, CL_Mch_Text);
    EXPECT_EQ(commit.argument, 0);
    EXPECT_EQ(s.Cursor(), std::make_pair(2, 2));
}

TEST_F(Grid, EditCallbackOpensTheEditorOnlyForTheCurrentCell) {
    ShownSheet s("TG_Nav", handler);
    handler.answer = [&](cmcCellCapsule& c) -> uint8_t {
        cmcEditRequest r;
        r.kind = cmcEditRequest::kInPlaceEditor;
        r.text = "typed";
        r.selectionStart = 5;
        // Pointing the capsule at (2,2) while the cursor stands on (1,1) shows that a request for
        // any cell but the current one is dropped.
        if (c.keyCode == 'x') c.cell = &s.sheet->At(2, 2).cell;  // another cell: ignored
        c.RequestEdit(r);
        return 1;
    };
    QTest::keyClicks(&s.Grid(), "x");
    EXPECT_FALSE(s.sheet->EditorVisible());
    QTest::keyClicks(&s.Grid(), "t");
    ASSERT_TRUE(s.sheet->EditorVisible());
    EXPECT_EQ(s.sheet->Editor()->text(), "typed");
    // selectionStart 5 with no length puts the caret at the end of "typed".
    EXPECT_EQ(s.sheet->Editor()->cursorPosition(), 5);
}

TEST_F(Grid, SelectionPopupChoosesOnReleaseAndEscapeCancels) {
    ShownSheet s("TG_Nav", handler);
    handler.answer = [](cmcCellCapsule& c) -> uint8_t {
        // Only the first Return, with answerState 0, opens the popup, so the choice served back to
        // the same handler does not open it again.
        if (c.keyCode != 13 || c.answerState) return 0;
        cmcEditRequest r;
        r.kind = cmcEditRequest::kSelectionPopup;
        r.list = "TG_Choice";
        c.RequestEdit(r);
        return 1;
    };
    Key(s.Grid(), Qt::Key_Return);
    cuiSelectPopup* popup = s.sheet->OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    cuiSheet* list = popup->Sheet();
    ASSERT_TRUE(list->PopupSelectionMode());
    // The whole list fits: no scroll bars, navigation wraps.
    EXPECT_FALSE(list->Grid()->HasScrollBars());
    EXPECT_EQ(list->Grid()->Col(), 0);
    // From (0,0), Left wraps to the last cell, (1,1).
    QTest::keyClick(list->Grid(), Qt::Key_Left);
    EXPECT_EQ(std::make_pair(list->Grid()->Col(), list->Grid()->Row()), std::make_pair(1, 1));
    // Placed under the cell.
    const QRect cell =
        s.Grid().CellRect(1, 1).translated(s.Grid().viewport()->mapToGlobal(QPoint()));
    EXPECT_EQ(popup->geometry().top(), cell.bottom() + 1);
    EXPECT_EQ(popup->geometry().left(), cell.left() + 8);

    // Hover moves the cursor, releasing the left button chooses.
    cuiGrid& lg = *list->Grid();
    QTest::mouseMove(lg.viewport(), Centre(lg, 1, 0));
    EXPECT_EQ(lg.Col(), 1);
    EXPECT_EQ(lg.Row(), 0);
    const size_t before = handler.calls.size();
    // A release without a press in the popup (the end of the click that opened it) chooses
    // nothing.
    QTest::mouseRelease(lg.viewport(), Qt::LeftButton, {}, Centre(lg, 1, 0));
    EXPECT_EQ(handler.calls.size(), before);
    QTest::mousePress(lg.viewport(), Qt::LeftButton, {}, Centre(lg, 1, 0));
    QTest::mouseRelease(lg.viewport(), Qt::LeftButton, {}, Centre(lg, 1, 0));
    // The press and release on (1,0) choose "One", which is Flex0[1], so the answer argument is 1.
    ASSERT_EQ(handler.calls.size(), before + 1);
    const Served& choice = handler.calls.back();
    EXPECT_EQ(choice.answerState, cmcCellCapsule::kAnswerChoice);
    EXPECT_EQ(choice.key, CL_Mch_Text);  // the cell that opened the popup
    EXPECT_EQ(choice.answerKey, Flex0);
    EXPECT_EQ(choice.answerArgument, 1);
    // The popup closes after the choice is served, through the event loop, so the test waits for
    // it.
    ASSERT_TRUE(WaitFor([&] { return s.sheet->OpenPopup() == nullptr; }));

    // Escape closes without a choice.
    Key(s.Grid(), Qt::Key_Return);
    popup = s.sheet->OpenPopup();
    ASSERT_NE(popup, nullptr);
    const size_t calls = handler.calls.size();
    QTest::keyClick(popup->Sheet()->Grid(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return s.sheet->OpenPopup() == nullptr; }));
    EXPECT_EQ(handler.calls.size(), calls);

    // Event 21 closes it too.
    Key(s.Grid(), Qt::Key_Return);
    ASSERT_NE(s.sheet->OpenPopup(), nullptr);
    // The popup closes only once event 21 is delivered, hence the wait.
    env.Events().Post(21);
    ASSERT_TRUE(WaitFor([&] { return s.sheet->OpenPopup() == nullptr; }));
}

TEST(SelectPopup, PlacementBelowAboveOrAgainstTheWorkArea) {
    const QRect work(0, 0, 1000, 800);
    struct Case {
        QSize size;
        QRect cell;
        QRect expected;
    };
    // The work area is 1000 by 800. Case 1 puts the popup below the cell (top 100 + 20 = 120) and
    // 8 pixels in (left 108). In case 2, 720 + 100 passes 800, so the popup goes above: 700 - 100
    // = 600. In case 3, 700 fits neither below nor above, so its top is 800 - 700 = 100. In case
    // 4, 908 + 200 passes 1000, so the left is 1000 - 200 = 800. In case 5, the 200 width fits in
    // the 900 pixels left of the cell, so the left is 900 - 200 = 700.
    const Case cases[] = {
        // Below the cell, 8 pixels in.
        {{200, 100}, {100, 100, 80, 20}, {108, 120, 200, 100}},
        // No room below: above the cell.
        {{200, 100}, {100, 700, 80, 20}, {108, 600, 200, 100}},
        // Neither: against the bottom.
        {{200, 700}, {100, 300, 80, 20}, {108, 100, 200, 700}},
        // Past the right edge: aligned to it.
        {{200, 100}, {900, 100, 80, 20}, {800, 120, 200, 100}},
        // Against the bottom and right, and narrower than the room left of the cell: left of it.
        {{200, 700}, {900, 300, 80, 20}, {700, 100, 200, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cuiSelectPopup::Place(c.size, c.cell, work), c.expected) << c.cell.y();
    bool bars = true;
    // Fit caps the size to the work area and sets bars only when a side had to be cut: a height of
    // 2000 becomes 800.
    EXPECT_EQ(cuiSelectPopup::Fit({300, 200}, work, &bars), QSize(300, 200));
    EXPECT_FALSE(bars);
    EXPECT_EQ(cuiSelectPopup::Fit({300, 2000}, work, &bars), QSize(300, 800));
    EXPECT_TRUE(bars);
}

// As these cases expect, event 16 with value 2 repaints only cells with argument 2, event 18 with
// value 5 repaints arguments 5 and up, and event 13 repaints all. Each paint is checked against
// LastVisibleRow, so no cell below the view is repainted.
TEST_F(Grid, RedrawRequestsRepaintOnlyTheMatchingVisibleCells) {
    ShownSheet s("TG_List", handler, {400, 200});
    ASSERT_TRUE(WaitFor([&] { return !handler.paints.empty(); }));
    struct Case {
        uint8_t event;
        intptr_t value;
        std::function<bool(const Served&)> expected;
    };
    const Case cases[] = {
        {16, 2, [](const Served& p) { return p.argument == 2; }},
        {18, 5, [](const Served& p) { return p.argument >= 5; }},
        {13, 0, [](const Served&) { return true; }},
    };
    for (const Case& c : cases) {
        // Paints still queued from the previous case are flushed before the list is cleared, so
        // they cannot count for this one.
        QApplication::processEvents();
        handler.paints.clear();
        env.Events().Post(c.event, c.value);
        ASSERT_TRUE(WaitFor([&] { return !handler.paints.empty(); })) << int(c.event);
        QApplication::processEvents();
        for (const Served& p : handler.paints)
            EXPECT_TRUE(c.expected(p)) << int(c.event) << " " << p.argument;
        // Only visible rows: never a row past the view.
        for (const Served& p : handler.paints) EXPECT_LE(p.argument, s.Grid().LastVisibleRow());
    }
}

TEST_F(Grid, ChangeCallbackCriteriaOverTheVisibleCells) {
    ShownSheet s("TG_List", handler, {400, 200});
    ASSERT_TRUE(WaitFor([&] { return !handler.paints.empty(); }));
    cmcCellCapsule c;
    c.servedCategory = CT_Mch;
    c.servedKey = CL_Mch_Text;
    c.servedArgument = 3;
    struct Case {
        uint32_t bits;
        std::function<bool(const Served&)> expected;
    };
    // As the cases expect around the served cell (CL_Mch_Text, argument 3): 0x01 matches both key
    // and argument, 0x04 the key only, 0x08 the argument only, 0x10 arguments 2 to 4 outside the
    // number column, and 0x80 arguments up to 3.
    const Case cases[] = {
        {0x01, [](const Served& p) { return p.key == CL_Mch_Text && p.argument == 3; }},
        {0x04, [](const Served& p) { return p.key == CL_Mch_Text; }},
        {0x08, [](const Served& p) { return p.argument == 3; }},
        {0x10,
         [](const Served& p) {
             return p.key != CL_Misc_ChNo_1Base && p.argument >= 2 && p.argument <= 4;
         }},
        {0x80, [](const Served& p) { return p.argument <= 3; }},
    };
    for (const Case& k : cases) {
        QApplication::processEvents();
        handler.paints.clear();
        s.sheet->InvalidateChanged(c, k.bits);
        ASSERT_TRUE(WaitFor([&] { return !handler.paints.empty(); })) << k.bits;
        for (const Served& p : handler.paints)
            EXPECT_TRUE(k.expected(p)) << k.bits << " " << p.key << ":" << p.argument;
    }
}

TEST_F(Grid, CellPopupMenuIsMirroredThroughEventsTenAndEleven) {
    EventLog log;
    env.Events().Subscribe(&EventLog::On, &log);
    ShownSheet s("TG_Nav", handler);
    cuiGrid& g = s.Grid();
    // Onto the cell that names a menu.
    Key(g, Qt::Key_Down);
    Key(g, Qt::Key_Right);
    Key(g, Qt::Key_Right);
    ASSERT_EQ(s.Cursor(), std::make_pair(3, 2));
    // Reaching the cell that names TG_Menu builds the Edit menu and posts event 11, which carries
    // the sheet pointer, 15 and the menu name; the checks below rely on it.
    ASSERT_TRUE(WaitFor([&] { return s.sheet->CellMenu() != nullptr && log.Has(11); }));
    EXPECT_EQ(s.sheet->CellMenuName(), "TG_Menu");
    for (const cmcEvent& e : log.events)
        if (e.number == 11) {
            EXPECT_EQ(e.param1, reinterpret_cast<intptr_t>(s.sheet.get()));
            EXPECT_EQ(e.param2, 15);
            EXPECT_EQ(e.Text(), "TG_Menu");
        }
    const auto actions = s.sheet->CellMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "&Copy");
    // Choosing an item sends the current cell the item's key as command.
    actions[1]->trigger();
    ASSERT_FALSE(handler.calls.empty());
    EXPECT_EQ(handler.calls.back().command, CL_PMenu_Paste);
    EXPECT_EQ(handler.calls.back().keyCode, 0);
    EXPECT_EQ(handler.calls.back().key, CL_Mch_FreqT);
    // Leaving the cell for one without a menu clears the Edit menu.
    log.events.clear();
    Key(g, Qt::Key_Left);
    // Moving to (2,2), which names no menu, posts event 10 and drops the menu.
    ASSERT_TRUE(WaitFor([&] { return log.Has(10); }));
    EXPECT_EQ(s.sheet->CellMenu(), nullptr);
    env.Events().Unsubscribe(&EventLog::On, &log);
}

TEST_F(Grid, RightClickSelectsTheCellAndDoubleClickActivatesIt) {
    ShownSheet s("TG_Nav", handler);
    cuiGrid& g = s.Grid();
    // A right press alone moves the cursor. A double click then serves the cell with key code 256.
    QTest::mousePress(g.viewport(), Qt::RightButton, {}, Centre(g, 2, 2));
    EXPECT_EQ(s.Cursor(), std::make_pair(2, 2));
    QTest::mouseRelease(g.viewport(), Qt::RightButton, {}, Centre(g, 2, 2));
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, Centre(g, 2, 2));
    ASSERT_FALSE(handler.calls.empty());
    EXPECT_EQ(handler.calls.back().keyCode, 256);
    EXPECT_EQ(handler.calls.back().key, CL_Mch_FreqR);
}
