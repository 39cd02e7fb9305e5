/*
 * Checks the choice-list cache and the record-kind lookup, first against a small overlay text and
 * then against the program's own lists. The cache keeps one list per list name and flex key,
 * builds it once and reuses it after that. It looks up a value's text and steps through the items
 * in column order, wrapping at either end. cmcRecordKind maps a category to a record kind. For
 * channels it also asks the main window for its list number and sheet letter through cmcEvMan
 * events, so the Window helper must be subscribed before those questions can get an answer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CellsTestSupport.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcFCache.h"
#include "clone/cells/cmcRecordKind.h"

namespace {

// Each #<name>_Cells line opens a list that Step and Text name as <name>. Each following line is
// one row, and each '|' starts a column. Items carry {(%FlexN[value])} or {(%FlexN[value]:label)}.
// CL_Dummy cells hold no value but still count as a column, so T_Grid is 2 rows by 3 columns.
// T_Empty has no items.
const char* const kLists =
    "#T_Row_Cells\n"
    "{(%Flex0[2])}two|{(%Flex0[0])}zero|{(%Flex0[1])}one\n"
    "#T_Grid_Cells\n"
    "{(%CL_Dummy)}head|{(%Flex0[10]:ten)}x|{(%Flex0[30])}thirty\n"
    "{(%CL_Dummy)}head|{(%Flex0[20])}twenty|{(%Flex1[99])}other key\n"
    "#T_Empty_Cells\n"
    "#\n";

}  // namespace

TEST(ChoiceList, StepsInColumnOrderAndWraps) {
    // Lists are built from kLists here instead of from the program's overlay.
    cellstest::Overlays overlays(kLists);
    auto& cache = cmcFCache::Instance();
    int32_t v = 2;
    // The order follows the text, 2, 0, 1, and wraps: 2 → 0 → 1 → 2.
    v = cache.Step("T_Row", Flex0, v, +1);
    EXPECT_EQ(v, 0);
    v = cache.Step("T_Row", Flex0, v, +1);
    EXPECT_EQ(v, 1);
    v = cache.Step("T_Row", Flex0, v, +1);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(cache.Step("T_Row", Flex0, 2, -1), 1);
    // A value that no item has stands after the last item.
    EXPECT_EQ(cache.Step("T_Row", Flex0, 77, +1), 2);

    // Down the columns: row + rows x column.
    struct Case {
        int32_t from;
        int32_t to;
    } grid[] = {{10, 20}, {20, 30}, {30, 10}};
    // With rows = 2, 10 sits at row 0 column 1 (position 2), 20 at row 1 column 1 (3) and 30 at
    // row 0 column 2 (4). So the order is 10, 20, 30, and 30 wraps back to 10.
    for (const auto& c : grid) EXPECT_EQ(cache.Step("T_Grid", Flex0, c.from, +1), c.to) << c.from;
    // An empty list hands back the value it was given.
    EXPECT_EQ(cache.Step("T_Empty", Flex0, 5, +1), 5);
}

TEST(ChoiceList, LooksUpTextsByValue) {
    cellstest::Overlays overlays(kLists);
    auto& cache = cmcFCache::Instance();
    EXPECT_EQ(cache.Text("T_Row", Flex0, 0), "zero");
    EXPECT_EQ(cache.Text("T_Row", Flex0, 2), "two");
    // A value that no item has reads as the text "error".
    EXPECT_EQ(cache.Text("T_Row", Flex0, 3), "error");
    EXPECT_EQ(cache.Text("T_Grid", Flex0, 10), "ten");  // the label before the display text
    EXPECT_EQ(cache.Text("T_Grid", Flex0, 99), "error");
    // Lists are kept per flex key, so 99 belongs only to the Flex1 list.
    EXPECT_EQ(cache.Text("T_Grid", Flex1, 99), "other key");
    EXPECT_TRUE(cache.Has("T_Grid", Flex0, 20));

    const auto& grid = cache.Get("T_Grid", Flex0);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.columns, 3);
    // Items keep reading order (10, 30, 20), so items[2] is 20 at row 1 column 1; only Step uses
    // column order.
    ASSERT_EQ(grid.items.size(), 3u);
    EXPECT_EQ(grid.items[2].row, 1);
    EXPECT_EQ(grid.items[2].column, 1);
    // Built once: the same list object answers again.
    EXPECT_EQ(&cache.Get("T_Grid", Flex0), &grid);
    EXPECT_NE(&cache.Get("T_Grid", Flex1), &grid);
}

TEST(ChoiceList, ProgramListsHaveTheirItems) {
    // With no text given, the program's own lists are used.
    cellstest::Overlays overlays;
    auto& cache = cmcFCache::Instance();
    EXPECT_EQ(cache.Text("GI_Sheet_Sel_UserSetEnable", Flex0, 0), "Disable");
    EXPECT_EQ(cache.Text("GI_Sheet_Sel_UserSetEnable", Flex0, 1), "Enable");
    EXPECT_EQ(cache.Text("GI_Sheet_Sel_Mch_CTone", Flex0, 52), "OFF");
    EXPECT_EQ(cache.Text("GI_Sheet_Sel_Mch_CTone", Flex0, 0), "67.0");
    EXPECT_EQ(cache.Text("GI_Sheet_Sel_Mch_CTone", Flex0, 49), "254.1");
    // 51 items: OFF at value 52 and the tones at values 0 to 49.
    EXPECT_EQ(cache.Get("GI_Sheet_Sel_Mch_CTone", Flex0).items.size(), 51u);
    // Stepping walks the tones in order, OFF first.
    EXPECT_EQ(cache.Step("GI_Sheet_Sel_Mch_CTone", Flex0, 52, +1), 0);
    EXPECT_EQ(cache.Step("GI_Sheet_Sel_Mch_CTone", Flex0, 8, +1), 9);
    // After the last tone, 49, the step wraps to OFF.
    EXPECT_EQ(cache.Step("GI_Sheet_Sel_Mch_CTone", Flex0, 49, +1), 52);
    EXPECT_EQ(cache.Text("GI_Sheet_Sel_Mch_ScramCode", Flex0, 1), "Code...");
    // The 104 standard digital codes, each shown as its octal digits.
    const auto& dcs = cache.Get("GI_Sheet_Sel_Mch_Dtcs", FlexDtcs);
    ASSERT_EQ(dcs.items.size(), 104u);
    for (const auto& item : dcs.items) {
        char octal[8];
        // Each text must equal its value written as three octal digits; for example 023 (decimal
        // 19) gives "023".
        std::snprintf(octal, sizeof octal, "%03o", item.value);
        EXPECT_EQ(item.text, octal);
    }
    EXPECT_EQ(cache.Text("GI_Sheet_Sel_Mch_Dtcs", FlexDtcs, 023), "023");
    // 0754 is the last code, so stepping on wraps to the first, 023.
    EXPECT_EQ(cache.Step("GI_Sheet_Sel_Mch_Dtcs", FlexDtcs, 0754, +1), 023);
    EXPECT_EQ(cache.OverlayText("GI_AppInd_TimerOff"), "OFF");
}

namespace {

// Answers the two questions of the record kind as a main window would.
struct Window {
    int32_t listNumber = 0;
    char letter = 0;
    cmcEvMan* man = nullptr;
    // Only the two questions get an answer, and the letter is sent only when it is non-zero, so
    // letter 0 behaves like having no subscriber.
    static void OnEvent(void* user, const cmcEvent& e) {
        auto& w = *static_cast<Window*>(user);
        if (e.number == kEvAskListNumber) w.man->Answer(w.listNumber);
        if (e.number == kEvAskSheetLetter && w.letter) w.man->Answer(w.letter);
    }
};

}  // namespace

TEST(RecordKind, CategoryTableAndChannelRefinement) {
    cmcEvMan man;
    // The default state, mode 0, used for every fixed category.
    const cmcChannelListState mode0;
    struct Fixed {
        int32_t category;
        int kind;
    } fixed[] = {{CT_Null, 0},        {CT_PopupMenu, 0},      {CT_CEdit, 4},
                 {CT_2Tone_Code, 12}, {CT_UserTone, 11},      {CT_Rpt, 19},
                 {CT_MchOp, 22},      {CT_AsidBlackList, 24}, {CT_Count, 0}};
    for (const auto& f : fixed)
        EXPECT_EQ(cmcRecordKind(f.category, mode0, &man), f.kind) << f.category;

    // Nobody answers: the channel kind stays 3.
    EXPECT_EQ(cmcRecordKind(CT_Mch, mode0, &man), 3);
    // A null event manager is accepted and gives the same answer.
    EXPECT_EQ(cmcRecordKind(CT_Mch, mode0, nullptr), 3);

    Window w;
    w.man = &man;
    man.Subscribe(&Window::OnEvent, &w);
    struct Letter {
        char letter;
        int kind;
    } letters[] = {{'P', 15}, {'L', 16}, {'C', 17}, {'T', 18}, {'X', 3}};
    for (const auto& l : letters) {
        w.letter = l.letter;
        EXPECT_EQ(cmcRecordKind(CT_Mch, mode0, &man), l.kind) << l.letter;
    }
    cmcChannelListState s;
    s.mode = 1;
    w.listNumber = 3;
    // Mode 1 goes by the list number. w.letter is still 'X' from the loop, which alone gave 3, yet
    // list 3 yields 17.
    EXPECT_EQ(cmcRecordKind(CT_Mch, s, &man), 17);
    s.mode = 2;
    EXPECT_EQ(cmcRecordKind(CT_Mch, s, &man), 20);
    s.blackListWindow = true;
    // The black-list window overrides mode 2, and moving to mode 3 does not change that.
    EXPECT_EQ(cmcRecordKind(CT_Mch, s, &man), 24);
    s.mode = 3;
    EXPECT_EQ(cmcRecordKind(CT_Mch, s, &man), 24);
    s.repeaterWindow = true;
    // The repeater window wins over the black-list window: 19, not 24.
    EXPECT_EQ(cmcRecordKind(CT_Mch, s, &man), 19);
    // Categories other than channels ignore the state.
    EXPECT_EQ(cmcRecordKind(CT_SeedFreq, s, &man), 21);
    // The subscription is removed while w is still alive, so man keeps no pointer to it.
    man.Unsubscribe(&Window::OnEvent, &w);
}
