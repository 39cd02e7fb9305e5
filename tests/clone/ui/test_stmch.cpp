// The channel sheet: rows by the list, hidden columns per system, rows that come and go with the
// handler's channel operations without a new layout.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "MainTestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/indActiveCell.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiStMch.h"
#include "clone/ui/cuiTree.h"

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

namespace {

// A sheet with a count-less loop between a heading and a closing line, for the loop counts of
// the letters that count other lists.
const char* const kLoopSheet =
    "#TS_Loop_Style\n"
    "(FixedRows=1)(MultiSelect=Line)\n"
    "#TS_Loop_BasicCell\n"
    "{-<WH}\n"
    "#TS_Loop_Cells\n"
    "No|Name\n"
    ":(LoopFrom)\n"
    "{S(%CT_MchOp.CL_MchOp_No[0])}000|{S(%CT_MchOp.CL_MchOp_Text[0])}Name\n"
    ":(LoopTo)\n"
    "End|End\n"
    "#\n";

void Name(cmcEeprom& image, int system, int index, const char* name) {
    for (int i = 0; i < 8; ++i)
        image.SetByte(wa::RecordAddress(system, index) + 16 + i,
                      static_cast<uint8_t>(*name ? *name++ : ' '));
}

}  // namespace

TEST(StMchLoop, OXYAndZCountTheirListsAndCloseTheirLastRow) {
    struct Case {
        const char* parameter;
        int list;  // the list whose count is set (-1: the channel list gets the channels)
        int count;
        bool closesLast;  // the last loop row is not line-selectable (else the row after it)
    } cases[] = {
        {"O 0", 0, 3, false}, {"O 0", 0, 0, false}, {"X 6", 6, 4, true},  {"X 6", 6, 0, true},
        {"Y 7", 7, 2, true},  {"Y 7", 7, 0, true},  {"Z 0", -1, 3, true}, {"Z 0", -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " count " + std::to_string(c.count));
        MainWindow w(kLoopSheet);
        w.Build();
        cmcEeprom& image = w.main->Document().Working();
        // The initial document holds one channel; the lists counted start empty.
        for (int l = 0; l <= 7; ++l) wa::SetListCount(image, l, 0);
        while (wa::ListLength(image) > 0) wa::Remove(image, wa::Entry(image, 0).code, 0);
        if (c.list >= 0)
            wa::SetListCount(image, c.list, c.count);
        else
            for (int i = 0; i < c.count; ++i) wa::AddChannel(image, 2);
        if (c.list == 0) ASSERT_EQ(wa::ListCount(image, 0), c.count);
        ASSERT_TRUE(w.main->OpenSheetLink(std::string("[St_Mch]TS_Loop,") + c.parameter));
        auto* sheet = dynamic_cast<cuiStMch*>(w.main->CurrentSheet());
        ASSERT_NE(sheet, nullptr);
        const int first = sheet->FirstLoopRow();
        ASSERT_EQ(first, 1);
        // A count of 0 skips the loop's line: the heading and the closing line remain.
        EXPECT_EQ(sheet->RowCount(), 2 + c.count);
        EXPECT_EQ(sheet->At(0, sheet->RowCount() - 1).cell.displayText, "End");
        for (int r = first; r < first + c.count; ++r) {
            const bool closed = c.closesLast && r == first + c.count - 1;
            EXPECT_EQ(sheet->At(0, r).lineSelectable, !closed) << "row " << r;
        }
        if (!c.closesLast) EXPECT_FALSE(sheet->At(0, first + c.count).lineSelectable);
    }
}

TEST_F(StMch, RemovingRowsByEvent35MovesTheCursorByTheCount) {
    w.Build();
    cmcEeprom& image = Main().Document().Working();
    for (int i = 0; i < 5; ++i) wa::AddChannel(image, 2);
    struct Case {
        int cursorArgument;
        int count;  // event 35 value 1 (0 meaning one row)
        int rowsRemoved;
        int expectedArgument;
    } cases[] = {
        {3, 0, 1, 3},  // one row: the cursor stays on its row, now the next entry
        {3, 1, 1, 2},  // a count: up by the count
        {4, 2, 2, 2},
        {0, 1, 1, 0},  // nothing above the first entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("argument " + std::to_string(c.cursorArgument) + " count " +
                     std::to_string(c.count));
        cuiStMch* sheet = Open("[St_Mch]GI_Sheet_Mch,C 3");
        ASSERT_NE(sheet, nullptr);
        const int first = sheet->FirstLoopRow();
        const int col = ColumnOf(*sheet, CL_Mch_Text);
        const int rows = sheet->RowCount();
        ASSERT_TRUE(sheet->MoveTo(col, first + c.cursorArgument));
        // Another list's event changes nothing.
        w.events.Send(cuiStMch::kEvRemoveRows, c.count, 2);
        EXPECT_EQ(sheet->RowCount(), rows);
        w.events.Send(cuiStMch::kEvRemoveRows, c.count, 3);
        EXPECT_EQ(sheet->RowCount(), rows - c.rowsRemoved);
        EXPECT_EQ(sheet->Grid()->RowCount(), rows - c.rowsRemoved);
        const cmcCellObj* cell = sheet->CurrentCell();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->key, CL_Mch_Text);
        EXPECT_EQ(cell->argument, c.expectedArgument);
        // The last row is the new-entry row again.
        EXPECT_FALSE(sheet->At(0, sheet->RowCount() - 1).lineSelectable);
        EXPECT_TRUE(sheet->At(0, sheet->RowCount() - 2).lineSelectable);
        Main().CloseSheet();
    }
}

TEST(StMchTalkAround, PopupListsTheNamedChannelsInListOrder) {
    const std::string blank = "        ";
    struct Case {
        const char* name;
        std::vector<std::string> names;  // channels at positions 0, 1, ...
        std::vector<int> shown;          // the positions the popup lists after "OFF"
    } cases[] = {
        {"blanks skipped", {"ALPHA", blank, "BRAVO", " LEADING", "CHARLIE"}, {0, 2, 4}},
        {"first named late", {blank, blank, "ONLY"}, {2}},
        {"none named", {blank, " LEADING"}, {}},
        {"no channels", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w;
        w.Build();
        cmcEeprom& image = w.main->Document().Working();
        while (wa::ListLength(image) > 0) wa::Remove(image, wa::Entry(image, 0).code, 0);
        for (const std::string& n : c.names) Name(image, 0, wa::AddChannel(image, 0), n.c_str());
        QWidget container;
        std::unique_ptr<cuiSheet> popup =
            cuiSheet::Create(&container, "[St_Mch]GI_Sheet_Sel_TlkArd", nullptr);
        ASSERT_NE(popup, nullptr);
        popup->Show();
        ASSERT_EQ(popup->RowCount(), 1 + static_cast<int>(c.shown.size()));
        EXPECT_EQ(popup->At(0, 0).cell.argument, 255);  // "OFF" stays
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(popup->At(0, static_cast<int>(i) + 1).cell.argument, c.shown[i]) << i;
    }
    // Positions move forward at most to 249.
    MainWindow w;
    w.Build(false);
    const cmcEeprom& image = w.main->Document().Working();
    EXPECT_EQ(cuiStMch::NextNamedChannel(&image, 200), 249);
    EXPECT_EQ(cuiStMch::NextNamedChannel(&image, 0), 0);  // the initial channel is named
}

TEST_F(StMch, ChoosingATalkAroundChannelStoresItsPositionAndShowsIt) {
    w.Build();
    cmcEeprom& image = Main().Document().Working();
    while (wa::ListLength(image) > 0) wa::Remove(image, wa::Entry(image, 0).code, 0);
    const char* names[] = {"ALPHA", "        ", "CHARLIE"};
    for (const char* n : names) Name(image, 0, wa::AddChannel(image, 0), n);
    cuiStMch* sheet = Open("[St_Mch]GI_Sheet_Mch,P 1");
    ASSERT_NE(sheet, nullptr);
    const int col = ColumnOf(*sheet, CL_Mch_PassPort_TlkArd);
    ASSERT_GE(col, 0);
    ASSERT_GT(sheet->ColWidth(col), 0);
    const int row = sheet->FirstLoopRow();
    ASSERT_TRUE(sheet->MoveTo(col, row));
    sheet->SendCapsule(col, row, 13);
    cuiSelectPopup* popup = sheet->OpenPopup();
    ASSERT_NE(popup, nullptr);
    cuiSheet* list = popup->Sheet();
    ASSERT_EQ(list->RowCount(), 3);
    ASSERT_TRUE(list->MoveTo(0, 2));  // "  3 CHARLIE"
    QPointer<cuiSelectPopup> open(popup);
    QTest::keyClick(list->Grid(), Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return open.isNull() || !open->isVisible(); }));
    EXPECT_EQ(image.GetByte(wa::RecordAddress(0, 0) + 10), 2);
    sheet = dynamic_cast<cuiStMch*>(Main().CurrentSheet());
    ASSERT_NE(sheet, nullptr);
    cmcCellObj cell = sheet->At(col, row).cell;
    cmcCellCapsule cap;
    cap.cell = &cell;
    indActiveCell::Serve(cap, false);
    EXPECT_EQ(cap.displayText, "  3 CHARLIE");
}

// The tree's list sheets count the rows of their own list: seed frequencies, station texts,
// encoders and decoders each keep a count of their own, and a sheet showing another list's
// count would hide entries in use or offer rows that are not.
TEST_F(StMch, TreeListSheetsShowTheirOwnListsEntries) {
    w.Build();
    struct Case {
        const char* link;
        int list;
        int count;
    } cases[] = {
        {"[St_Mch]GI_Sheet_SeedFreq,S 5", wa::kListSeeds, 3},
        {"[St_Mch]GI_Sheet_AsidText,A 10", wa::kListStations, 2},
        {"[St_Mch]GI_Sheet_DtmfEnc,D 6", wa::kListEncoders, 4},
        {"[St_Mch]GI_Sheet_DtmfDec,E 7", wa::kListDecoders, 1},
    };
    cmcEeprom& image = Main().Document().Working();
    for (const Case& c : cases) wa::SetListCount(image, c.list, c.count);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_NE(Main().Tree()->NodeOfLink(c.link), nullptr) << "not a link of the tree";
        cuiStMch* sheet = Open(c.link);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->EntryCount(), c.count);
        EXPECT_EQ(sheet->RowCount(), sheet->FirstLoopRow() + c.count + 1);
    }
}
