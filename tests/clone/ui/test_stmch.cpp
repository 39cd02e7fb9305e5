// The channel sheet: rows by the list, hidden columns per system, rows that come and go with the
// handler's channel operations without a new layout.
#include <gtest/gtest.h>

#include "MainTestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiStMch.h"

using namespace maintest;

namespace {

struct StMch : ::testing::Test {
    MainWindow w;
    cuiMain& Main() { return *w.main; }
    cuiStMch* Open(const std::string& link) {
        EXPECT_TRUE(Main().OpenSheetLink(link));
        return dynamic_cast<cuiStMch*>(Main().CurrentSheet());
    }
    // The first row holding a cell of the key, -1 when none.
    static int ColumnOf(cuiSheet& sheet, int32_t key) {
        for (int c = 0; c < sheet.ColCount(); ++c)
            for (int r = 0; r < sheet.RowCount(); ++r)
                if (sheet.At(c, r).cell.key == key) return c;
        return -1;
    }
};

}  // namespace

TEST_F(StMch, ParameterGivesLetterListAndRowsByTheEntryCount) {
    w.Build();
    cuiStMch* sheet = Open("[St_Mch]GI_Sheet_Mch,C 3");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Letter(), 'C');
    EXPECT_EQ(sheet->ListNumber(), 3);
    const int count = wa::ListCount(Main().Document().Working(), 3);
    EXPECT_EQ(sheet->EntryCount(), count);
    ASSERT_GE(sheet->FirstLoopRow(), 1);
    // Channel rows and the new-entry row, whose line cannot be selected.
    EXPECT_EQ(sheet->RowCount(), sheet->FirstLoopRow() + count + 1);
    const int last = sheet->RowCount() - 1;
    EXPECT_FALSE(sheet->At(0, last).lineSelectable);
    EXPECT_TRUE(sheet->At(0, last - 1).lineSelectable);
    EXPECT_EQ(sheet->PrintTitle(), sheet->Title() + " (Conv.)");
}

TEST_F(StMch, EachSystemHidesTheColumnsOfKeysItDoesNotUse) {
    ASSERT_EQ(CL_Mch_FreqR, 100);  // the key numbers the rule names
    ASSERT_EQ(CL_Mch_CTone_T, 105);
    w.Build();
    for (const char* link : {"[St_Mch]GI_Sheet_Mch,P 1", "[St_Mch]GI_Sheet_Mch,L 2",
                             "[St_Mch]GI_Sheet_Mch,C 3", "[St_Mch]GI_Sheet_Mch,T 4"}) {
        SCOPED_TRACE(link);
        cuiStMch* sheet = Open(link);
        ASSERT_NE(sheet, nullptr);
        const char letter = sheet->Letter();
        for (int c = 0; c < sheet->ColCount(); ++c) {
            int32_t key = CL_Count;
            for (int r = 0; r < sheet->RowCount() && key == CL_Count; ++r)
                if (sheet->At(c, r).cell.parent) key = sheet->At(c, r).cell.key;
            if (key == CL_Count || !cuiStMch::HiddenKey(letter, false, key)) continue;
            EXPECT_EQ(sheet->ColWidth(c), 0) << "key " << key;
            if (c >= 2) EXPECT_EQ(sheet->ColWidth(c - 1), 0) << "label of key " << key;
            for (int r = 0; r < sheet->RowCount(); ++r)
                EXPECT_FALSE(sheet->At(c, r).cell.state & cmcCellObj::kSelectable);
        }
        EXPECT_GT(sheet->ColWidth(ColumnOf(*sheet, CL_Mch_Text)), 0);
        if (letter == 'P')
            for (int32_t key = 100; key <= 105; ++key) {
                const int c = ColumnOf(*sheet, key);
                if (c >= 0) EXPECT_EQ(sheet->ColWidth(c), 0) << key;
            }
        if (letter == 'C') EXPECT_GT(sheet->ColWidth(ColumnOf(*sheet, CL_Mch_FreqR)), 0);
    }
}

TEST_F(StMch, InsertAndDeleteThroughThePopupMenuMoveRowsWithoutANewLayout) {
    testsupport::MessageScript messages("ok,ok,ok");
    w.Build();
    cuiStMch* sheet = Open("[St_Mch]GI_Sheet_Mch,C 3");
    ASSERT_NE(sheet, nullptr);
    const int layouts = sheet->Layouts();
    const int rows = sheet->RowCount();
    const int first = sheet->FirstLoopRow();
    ASSERT_TRUE(sheet->MoveTo(ColumnOf(*sheet, CL_Mch_Text), first));
    sheet->MenuCommand(CL_PMenu_Insert);
    ASSERT_TRUE(Pump([&] { return sheet->RowCount() == rows + 1; }));
    EXPECT_EQ(Main().CurrentSheet(), sheet);
    EXPECT_EQ(sheet->Layouts(), layouts);
    EXPECT_EQ(sheet->Grid()->RowCount(), rows + 1);
    EXPECT_EQ(wa::ListCount(Main().Document().Working(), 3), 2);
    // The new last row is the new-entry row; the one above it is a channel row again.
    EXPECT_FALSE(sheet->At(0, rows).lineSelectable);
    EXPECT_TRUE(sheet->At(0, rows - 1).lineSelectable);

    ASSERT_TRUE(sheet->MoveTo(ColumnOf(*sheet, CL_Mch_Text), first));
    sheet->MenuCommand(CL_PMenu_Delete);
    ASSERT_TRUE(Pump([&] { return sheet->RowCount() == rows; }));
    EXPECT_EQ(sheet->Layouts(), layouts);
    EXPECT_EQ(wa::ListCount(Main().Document().Working(), 3), 1);
}
