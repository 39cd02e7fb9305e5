// Sheets: links, classes and the layout read from the overlay (style, base cell, rows with
// loop and selection directives), start position and the fatal layout errors.
#include <gtest/gtest.h>

#include "SheetTestSupport.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiPaint.h"

using namespace sheettest;

namespace {

// Each "#Key_Part" section runs to the next "#" line; TL_Missing has no section, which the death
// test relies on.
const char* kEntries =
    "#TL_Loop_Style\n"
    "(TitleString=Loops)(FixedCols=9)(FixedRows=1)(MultiSelect=Line)(NoPrint)\n"
    "#TL_Loop_BasicCell\n"
    "{-<WH}\n"
    "#TL_Loop_Cells\n"
    "Head|H2|H3\n"
    ":(LoopFrom 3)\n"
    "{S(%CL_Mch_Text[5])}row|{(%CL_Mch_FreqR[5])}f\n"
    ":(LoopTo)\n"
    ":(SelectOFF)\n"
    "tail|t\n"
    "#\n"
    "#TL_Zero_BasicCell\n"
    "{WH}\n"
    "#TL_Zero_Cells\n"
    "Head\n"
    ":(LoopFrom 0)\n"
    "{S(%CL_Mch_Text[1])}once\n"
    ":(LoopTo)\n"
    "#\n"
    "#TL_NoCount_Cells\n"
    "{WH}Head\n"
    ":(LoopFrom)\n"
    "{S(%CL_Mch_Text[1])}once\n"
    ":(LoopTo)\n"
    "#\n"
    "#TL_Vars_Cells\n"
    ":(LoopFrom 2)\n"
    "{(@ch0++)S(%CL_Mch_Text[@ch0])}a\n"
    "{(%CL_Mch_FreqR[@ch0])}b\n"
    ":(LoopTo)\n"
    "#\n"
    "#TL_Common_Cells\n"
    "a|b\n"
    ":(Only_Pmr 1)\n"
    "{S}pmr-only\n"
    ":(Only_Lmr 1)\n"
    "{S}lmr-only\n"
    "c|d\n"
    "#\n"
    "#TL_Empty_Cells\n"
    "#\n"
    "#TL_Static_Cells\n"
    "{WH}one|{WH}two\n"
    "#\n"
    "#TL_Pos_Style\n"
    "(FixedCols=1)(FixedRows=1)\n"
    "#TL_Pos_BasicCell\n"
    "{-<WH}\n"
    "#TL_Pos_Cells\n"
    "No|A|B\n"
    ":(LoopFrom 40)\n"
    "{(%CL_Misc_ChNo_1Base[0])}0|{S(%CL_Mch_Text[0])}Name|{S(%CL_Mch_FreqR[0])}Freq\n"
    ":(LoopTo)\n"
    "#\n";

class SheetLayout : public ::testing::Test {
  protected:
    Env env{kEntries};
    Handler handler;
};

}  // namespace

// A link is "[class]key,parameter"; only the first comma splits, so "S 5,x" is all parameter. A
// trailing comma still sets hasParameter with an empty parameter. Without a "[" the text up to "]"
// is dropped and the class stays empty.
TEST(SheetLink, SplitsClassKeyAndParameter) {
    struct Case {
        const char* link;
        const char* cls;
        const char* key;
        const char* parameter;
        bool hasParameter;
    };
    const Case cases[] = {
        {"[St_Mch]GI_Sheet_Mch,P 1", "St_Mch", "GI_Sheet_Mch", "P 1", true},
        {"GI_Sheet_Common", "", "GI_Sheet_Common", "", false},
        {"[St_Common]GI_Sheet_X", "St_Common", "GI_Sheet_X", "", false},
        {"GI_Sheet_Y,", "", "GI_Sheet_Y", "", true},
        {"[St_Mch]GI_Sheet_SeedFreq,S 5,x", "St_Mch", "GI_Sheet_SeedFreq", "S 5,x", true},
        {"Key]Rest", "", "Rest", "", false},
    };
    for (const Case& c : cases) {
        const cuiSheetLink l = cuiSheetLink::Parse(c.link);
        EXPECT_EQ(l.linkClass, c.cls) << c.link;
        EXPECT_EQ(l.key, c.key) << c.link;
        EXPECT_EQ(l.parameter, c.parameter) << c.link;
        EXPECT_EQ(l.hasParameter, c.hasParameter) << c.link;
    }
}

TEST_F(SheetLayout, OneLineLoopBodyRepeatsAsCopiesWithRisingArguments) {
    ShownSheet s("TL_Loop,param", handler);
    cuiSheet& sh = *s.sheet;
    EXPECT_EQ(sh.Parameter(), "param");
    EXPECT_EQ(sh.LinkText(), "TL_Loop,param");
    // One heading row, three loop copies and the tail make 5 rows; the SelectOFF line adds none.
    // The heading's three fields give 3 columns.
    ASSERT_EQ(sh.RowCount(), 5);
    ASSERT_EQ(sh.ColCount(), 3);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(sh.At(0, r).cell.key, CL_Mch_Text);
        // The body's argument 5 rises by one per copy: rows 1 to 3 hold 5, 6 and 7.
        EXPECT_EQ(sh.At(0, r).cell.argument, 4 + r) << r;
        EXPECT_EQ(sh.At(1, r).cell.argument, 4 + r) << r;
        EXPECT_EQ(sh.RowHeight(r), sh.RowHeight(1));
    }
    EXPECT_EQ(sh.At(0, 4).cell.displayText, "tail");
    // Line-selectable in "Line" mode until SelectOFF.
    EXPECT_TRUE(sh.At(0, 3).lineSelectable);
    EXPECT_FALSE(sh.At(0, 4).lineSelectable);
    // Style items.
    EXPECT_EQ(sh.Title(), "Loops");
    EXPECT_EQ(sh.MultiSelectMode(), cuiSheet::kSelectLine);
    EXPECT_FALSE(sh.IsPrintable());
    // FixedCols beyond the columns: one column less than there are.
    EXPECT_EQ(s.Grid().FixedCols(), 2);
    EXPECT_EQ(s.Grid().FixedRows(), 1);
    // The first selectable cell is current.
    EXPECT_EQ(s.Cursor(), std::make_pair(0, 1));
}

TEST_F(SheetLayout, LoopCountsZeroAndMissingKeepTheBodyOnce) {
    // LoopFrom 0 and LoopFrom with no count both keep one copy of the body, so each sheet has the
    // heading plus one row, with argument 1.
    for (const char* key : {"TL_Zero", "TL_NoCount"}) {
        ShownSheet s(key, handler);
        EXPECT_EQ(s.sheet->RowCount(), 2) << key;
        EXPECT_EQ(s.sheet->At(0, 1).cell.argument, 1) << key;
    }
}

TEST_F(SheetLayout, MultiLineLoopBodyIsParsedAgainWithTheRowVariables) {
    ShownSheet s("TL_Vars", handler);
    ASSERT_EQ(s.sheet->RowCount(), 4);
    const int expected[] = {1, 1, 2, 2};
    // Each pass parses both body lines again; the first line's @ch0++ raises the variable before
    // the second reads it, so the passes give arguments 1,1 and then 2,2.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(s.sheet->At(0, r).cell.argument, expected[r]) << r;
}

TEST_F(SheetLayout, CommonSheetSkipsTheLinesOfTheOtherDesignation) {
    for (int designation : {0, 1}) {
        // Designation 0 keeps the Only_Lmr line and 1 keeps the Only_Pmr line, so each common
        // sheet has a|b, one kept line and c|d.
        cuiSheet::SetDesignationSource([designation] { return designation; });
        ShownSheet s("[St_Common]TL_Common", handler);
        ASSERT_EQ(s.sheet->RowCount(), 3) << designation;
        EXPECT_EQ(s.sheet->At(0, 1).cell.displayText, designation == 0 ? "lmr-only" : "pmr-only");
    }
    // The source is reset so that no later sheet depends on it.
    cuiSheet::SetDesignationSource({});
    // A plain sheet ignores the directives.
    ShownSheet plain("TL_Common", handler);
    EXPECT_EQ(plain.sheet->RowCount(), 4);
}

TEST_F(SheetLayout, WidenAndHeightenMeasureTheTextAndOthersStayOneUnit) {
    ShownSheet s("TL_Static", handler);
    const QFontMetrics fm(cuiPaint::Font(*s.sheet->BaseCell().font));
    // A W cell is as wide as its text plus 8 and an H row as tall as the font plus 2; "one" is
    // measured with the base cell's font.
    EXPECT_EQ(s.sheet->ColWidth(0), fm.horizontalAdvance("one") + 8);
    EXPECT_EQ(s.sheet->RowHeight(0), fm.height() + 2);
    ShownSheet z("TL_Zero", handler);
    // TL_Zero's base cell {WH} applies to cells without their own directives, so the heading cell
    // is measured too.
    EXPECT_EQ(
        z.sheet->ColWidth(0),
        QFontMetrics(cuiPaint::Font(*z.sheet->BaseCell().font)).horizontalAdvance("Head") + 8);
}

TEST_F(SheetLayout, SheetWithoutSelectableCellHasADisabledGrid) {
    ShownSheet s("TL_Static", handler);
    // TL_Static has no S cell, so nothing can be selected and the grid is disabled; TL_Loop has S
    // cells and stays enabled.
    EXPECT_FALSE(s.Grid().isEnabled());
    ShownSheet l("TL_Loop", handler);
    EXPECT_TRUE(l.Grid().isEnabled());
}

TEST_F(SheetLayout, RestorePositionThenInitialCell) {
    {
        ShownSheet s("TL_Pos", handler, {400, 200}, nullptr, [](cuiSheet& sh) {
            // The restored cursor (2,30) lies inside the 41-row grid and is applied. The top row
            // kept lies above the cursor row and below row 2.
            sh.SetRestorePosition({2, 30, 1, 25});
        });
        EXPECT_EQ(s.Cursor(), std::make_pair(2, 30));
        const cuiSheet::Position p = s.sheet->CurrentPosition();
        EXPECT_EQ(p.col, 2);
        EXPECT_EQ(p.row, 30);
        EXPECT_LE(p.topRow, 30);
        EXPECT_GT(p.topRow, 1);
    }
    {
        // Outside the grid: dropped, the initial cell wins.
        auto w = std::make_unique<QWidget>();
        w->resize(400, 200);
        // Key CL_Mch_FreqR with argument 7 picks the initial cell: Freq is column 2, and argument
        // 7 is the eighth loop row, row 8 after the heading.
        auto sh = cuiSheet::Create(w.get(), "TL_Pos", nullptr, nullptr, CL_Mch_FreqR, 7);
        sh->SetHandler(handler.Fn());
        // Column 5 and row 99 lie outside the 3 by 41 grid, so this position is dropped.
        sh->SetRestorePosition({5, 99, 1, 1});
        sh->Show();
        EXPECT_EQ(sh->Grid()->Col(), 2);
        EXPECT_EQ(sh->Grid()->Row(), 8);
    }
}

TEST_F(SheetLayout, DestroyingPostsEventOneWithTheGrid) {
    struct Log {
        std::vector<std::pair<int, intptr_t>> events;
        static void On(void* d, const cmcEvent& e) {
            static_cast<Log*>(d)->events.emplace_back(e.number, e.param1);
        }
    } log;
    env.Events().Subscribe(&Log::On, &log);
    intptr_t grid = 0;
    {
        ShownSheet s("TL_Loop", handler);
        grid = reinterpret_cast<intptr_t>(s.sheet->Grid());
    }
    // Event 1 arrives after the sheet is destroyed rather than during it, so the test waits for
    // it; param1 carries the destroyed grid's address.
    ASSERT_TRUE(WaitFor([&] {
        for (auto& e : log.events)
            if (e.first == 1 && e.second == grid) return true;
        return false;
    }));
    // The log is a local, so it has to be unsubscribed before it goes out of scope.
    env.Events().Unsubscribe(&Log::On, &log);
}

using SheetLayoutDeathTest = SheetLayout;

TEST_F(SheetLayoutDeathTest, EmptyCellsOrOutsideAccessEndTheProgram) {
    // The threadsafe style runs each death statement in a fresh run of the test binary instead of
    // forking the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShownSheet("TL_Empty", handler), ::testing::ExitedWithCode(3),
                "Illegal Cell assign");
    EXPECT_EXIT(ShownSheet("TL_Missing", handler), ::testing::ExitedWithCode(3),
                "Illegal Cell assign");
    // TL_Static has two columns, so column 2 is out of range.
    EXPECT_EXIT(
        {
            ShownSheet s("TL_Static", handler);
            s.sheet->At(2, 0);
        },
        ::testing::ExitedWithCode(3), "Illegal Cell selection");
}

namespace {

// A sheet class of its own, as the channel sheet registers one.
class CountingSheet : public cuiSheet {
  public:
    using cuiSheet::cuiSheet;
    void SetParameter(const std::string& p) override {
        cuiSheet::SetParameter(p);
        // The letter is the parameter's first character: "X 3" gives 'X', and an empty parameter
        // gives '?'.
        letter = p.empty() ? '?' : p[0];
    }
    void BeginRow(int) override { ++rows; }
    void BeginCell(int, int) override { ++cells; }
    std::string PrintTitle() override { return "counted " + std::string(1, letter); }
    char letter = 0;
    int rows = 0;
    int cells = 0;
};

}  // namespace

TEST_F(SheetLayout, RegisteredClassBuildsTheSheetOfItsLinks) {
    cuiSheet::RegisterClass(
        "St_Count",
        [](QWidget* container, const cmcCellCapsule* parent, int32_t key, int32_t arg,
           cmcGTex& table, const std::string& sheetKey, const std::vector<QIcon>* images) {
            return std::make_unique<CountingSheet>(container, parent, key, arg, table, sheetKey,
                                                   images);
        });
    ShownSheet s("[St_Count]TL_Loop,X 3", handler);
    auto* counted = dynamic_cast<CountingSheet*>(s.sheet.get());
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->letter, 'X');
    EXPECT_EQ(counted->rows, 5);
    // The heading row has 3 cells, the one parsed loop body 2 and the tail 2; the two copied loop
    // rows call BeginRow but no BeginCell.
    EXPECT_EQ(counted->cells, 3 + 2 + 2);  // parsed rows only; copied rows take the row above
    EXPECT_EQ(counted->PrintTitle(), "counted X");
    // Registering an empty factory removes the class, so later sheets do not build CountingSheet.
    cuiSheet::RegisterClass("St_Count", {});
}
