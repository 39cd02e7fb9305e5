// Set windows: header bar, snapshot and Cancel confirmation, placement per sheet key, the main
// window disabled while one is open.
#include <gtest/gtest.h>

#include <QPushButton>

#include "MainTestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/indActiveCell.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSetWin.h"
#include "clone/ui/cuiStMch.h"

using namespace maintest;

namespace {

// Waits until a closed window has been deleted (deferred deletes run outside nested loops).
bool Gone(const QPointer<cuiSetWin>& alive) {
    // A QPointer turns null only after the window's destructor has run, so posting the pending
    // DeferredDelete events on each pass lets the predicate become true as soon as the closed
    // window is actually deleted.
    return Pump([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    });
}

// Each test owns a fresh MainWindow and calls w.Build() before anything else; Main() and Image()
// reach the document's working image through w.main.
struct SetWin : ::testing::Test {
    MainWindow w;
    cuiMain& Main() { return *w.main; }
    cmcEeprom& Image() { return Main().Document().Working(); }
    // A named channel of a system, shown in its channel sheet.
    int Channel(int system, const char* name) {
        // AddChannel gives the index of the new record in the system's list, negative when none
        // could be added; the name goes into the record from offset 16, at most 8 bytes, stopping
        // early at the terminator, so "LTR" writes only 3 bytes.
        const int k = wa::AddChannel(Image(), system);
        EXPECT_GE(k, 0);
        for (int i = 0; name[i] && i < 8; ++i)
            Image().SetByte(wa::RecordAddress(system, k) + 16 + i, static_cast<uint8_t>(name[i]));
        // System 1 opens the channel sheet with parameter "L 2"; every other system opens the one
        // with "P 1".
        EXPECT_TRUE(Main().OpenSheetLink(system == 1 ? "[St_Mch]GI_Sheet_Mch,L 2"
                                                     : "[St_Mch]GI_Sheet_Mch,P 1"));
        return k;
    }
    // The window comes back from what the main window reports as opened, so a failed open yields
    // null, and each test asserts on that before using it.
    cuiSetWin* Open(indCellHost::SetWindow kind, int channel) {
        Main().OpenSetWindow(kind, channel);
        return Main().OpenedSetWindow();
    }
    // The QPointer is taken before Accept because the window may be deleted once it is accepted;
    // the ASSERT inside this void helper only returns from the helper.
    void Close(cuiSetWin* window) {
        QPointer<cuiSetWin> alive(window);
        window->Accept();
        ASSERT_TRUE(Gone(alive));
    }
};

}  // namespace

TEST_F(SetWin, PassportTalkGroupWindowNamesTheChannelAndLimitsTheIdFloor) {
    w.Build();
    const int k = Channel(0, "PASSPORT");
    wa::Put16(Image(), wa::RecordAddress(0, k) + 26, 5);
    cuiSetWin* window = Open(indCellHost::SetWindow::TalkGroups, k);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ChannelName(), "PASSPORT");
    const auto texts = window->HeaderTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[1].endsWith(" 10")) << texts[1].toStdString();
    // While a set window is open the main form is disabled and the channel list is in mode 2; both
    // come back to enabled and mode 0 once the window is gone.
    EXPECT_FALSE(w.form->isEnabled());
    EXPECT_EQ(ChannelListState().mode, 2);
    ASSERT_NE(window->Sheet(), nullptr);
    EXPECT_EQ(window->Sheet()->Letter(), 'G');
    EXPECT_EQ(window->Sheet()->Channel(), k);
    // An unchanged record closes at once, and everything is as before.
    QPointer<cuiSetWin> alive(window);
    // With no change against the snapshot, Cancel returns true without asking anything.
    EXPECT_TRUE(window->Cancel());
    ASSERT_TRUE(Gone(alive));
    EXPECT_TRUE(w.form->isEnabled());
    EXPECT_EQ(ChannelListState().mode, 0);
    EXPECT_EQ(cuiStMch::WindowChannel(), -1);
}

TEST_F(SetWin, CancelAfterAnEditAsksAndKeepsTheWindowUntilConfirmed) {
    // The scripted message boxes answer "cancel" to the first question and "ok" to the second,
    // which the two Cancel calls below consume in that order.
    testsupport::MessageScript messages("cancel,ok");
    w.Build();
    const int k = Channel(1, "LTR");
    cuiSetWin* window = Open(indCellHost::SetWindow::Repeaters, k);
    ASSERT_NE(window, nullptr);
    const int32_t repeater1 = wa::RecordAddress(1, k) + 68;
    const uint32_t before = wa::Get32(Image(), repeater1);
    // Writing straight into the image counts as an edit, because Changed compares the record with
    // the snapshot taken when the window opened.
    wa::Put32(Image(), repeater1, 453125000);
    EXPECT_TRUE(window->Changed());
    // Answering "cancel" to the question keeps the window open and the new value in the image.
    EXPECT_FALSE(window->Cancel());
    EXPECT_EQ(Main().OpenedSetWindow(), window);
    EXPECT_EQ(wa::Get32(Image(), repeater1), 453125000u);
    ASSERT_EQ(messages.lines().size(), 1u);
    EXPECT_NE(messages.lines()[0].find("repeater list of this channel has been changed"),
              std::string::npos)
        << messages.lines()[0];
    QPointer<cuiSetWin> alive(window);
    // The second answer, "ok", closes the window and puts the snapshot back, so the repeater
    // returns to the value it had before.
    EXPECT_TRUE(window->Cancel());
    ASSERT_TRUE(Gone(alive));
    EXPECT_EQ(wa::Get32(Image(), repeater1), before);
}

TEST_F(SetWin, ReopeningTheRepeaterWindowRestoresPlaceAndCursor) {
    // Placements are kept across tests, so they are cleared to make this window's first opening
    // use no stored place.
    cuiSetWin::Placements().clear();
    w.Build();
    const int k = Channel(1, "LTR");
    wa::Put32(Image(), wa::RecordAddress(1, k) + 68, 453000000);
    wa::Put32(Image(), wa::RecordAddress(1, k) + 78, 454000000);
    cuiSetWin* window = Open(indCellHost::SetWindow::Repeaters, k);
    ASSERT_NE(window, nullptr);
    // The width stays above the minimum so that the window does not clamp it.
    const QRect place(120, 90, window->minimumWidth() + 60, 420);
    window->setGeometry(place);
    cuiStMch* sheet = window->Sheet();
    ASSERT_NE(sheet, nullptr);
    bool moved = false;
    // The search starts at the bottom-right cell and works toward the first selectable cell,
    // stopping at the first cell MoveTo accepts, so the cursor ends up away from where it started.
    for (int r = sheet->RowCount() - 1; r > sheet->FirstSelectableRow() && !moved; --r)
        for (int c = sheet->ColCount() - 1; c > sheet->FirstSelectableCol() && !moved; --c)
            moved = sheet->MoveTo(c, r);
    ASSERT_TRUE(moved);
    const cuiSheet::Position cursor = sheet->CurrentPosition();
    // The geometry is read back after setGeometry, and the reopened window is compared with this
    // value rather than with place.
    const QRect shown = window->geometry();
    Close(window);

    window = Open(indCellHost::SetWindow::Repeaters, k);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), shown);
    EXPECT_EQ(window->Sheet()->CurrentPosition().col, cursor.col);
    EXPECT_EQ(window->Sheet()->CurrentPosition().row, cursor.row);
    Close(window);
}

TEST_F(SetWin, PassportTalkGroupCellsShowTheirTexts) {
    w.Build();
    const int k = Channel(0, "PASSPORT");
    const int32_t r = wa::RecordAddress(0, k);
    // Two talk groups: the first the priority group, the second at the top of the ID range.
    Image().SetByte(r + 268, 2);
    for (int g = 0; g < 2; ++g) {
        wa::Put16(Image(), r + 302 + 10 * g, static_cast<uint16_t>(100 * (g + 1)));
        wa::Put16(Image(), r + 2802 + 2 * g, static_cast<uint16_t>(100 * (g + 1)));
        for (int i = 0; i < 8; ++i)
            Image().SetByte(r + 304 + 10 * g + i, static_cast<uint8_t>("DISPATCH"[i]));
    }
    Image().SetByte(r + 307, Image().GetByte(r + 307) | 0x80);
    Image().SetByte(r + 318, Image().GetByte(r + 318) | 0x80);
    // The count of the open window's talk groups is left over from another channel.
    wa::SetListCount(Image(), wa::kListTalkGroups, 0);
    cuiSetWin* window = Open(indCellHost::SetWindow::TalkGroups, k);
    ASSERT_NE(window, nullptr);
    cuiStMch* sheet = window->Sheet();
    ASSERT_NE(sheet, nullptr);
    const int first = sheet->FirstLoopRow();
    ASSERT_EQ(sheet->RowCount(), first + 3);
    // Looks a key up in the first loop row and gives -1 when no column there holds it.
    auto column = [&](int32_t key) {
        for (int c = 0; c < sheet->ColCount(); ++c)
            if (sheet->At(c, first).cell.key == key) return c;
        return -1;
    };
    // What a cell shows when painted: its text, or how many characters it draws as segments.
    auto shown = [&](int32_t key, int row) {
        const int c = column(key);
        EXPECT_GE(c, 0) << "key " << key;
        if (c < 0) return std::string("?");
        cmcCellObj cell = sheet->At(c, row).cell;
        cmcCellCanvas canvas;
        cmcCellCapsule cap;
        cap.cell = &cell;
        cap.canvas = &canvas;
        indActiveCell::Serve(cap, false);
        // Tag cells draw their text as segments, so those cases expect "segments 8" instead of a
        // text.
        return canvas.segmentChars > 0 ? "segments " + std::to_string(canvas.segmentChars)
                                       : cap.displayText;
    };
    struct Case {
        int row;
        int32_t key;
        const char* text;
    } cases[] = {
        {0, CL_Grp_No, "  1"},    {0, CL_Grp_Tag, "segments 8"}, {0, CL_Grp_PriTG, "Pri"},
        {0, CL_Grp_IdTop, ""},    {0, CL_Grp_IdAtr, "GRP"},      {0, CL_Grp_RxId, "100"},
        {1, CL_Grp_No, "  2"},    {1, CL_Grp_Tag, "segments 8"}, {1, CL_Grp_PriTG, ""},
        {1, CL_Grp_IdTop, "Top"}, {1, CL_Grp_IdAtr, "GRP"},      {1, CL_Grp_TxId, "<-"},
        {2, CL_Grp_No, "  3"},  // the new-entry row
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.key, first + c.row), c.text) << "row " << c.row << " key " << c.key;
    Close(window);
}

// A first opening (no placement kept) switches the sheet's scroll bars on, is at least as wide
// as four buttons and never shrinks below eight header bars.
TEST_F(SetWin, FirstOpeningHasScrollBarsAndMinimumSize) {
    cuiSetWin::Placements().clear();
    w.Build();
    const int k = Channel(1, "LTR");
    cuiSetWin* window = Open(indCellHost::SetWindow::Repeaters, k);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Sheet(), nullptr);
    EXPECT_TRUE(window->Sheet()->Grid()->ScrollBarsOn());
    EXPECT_EQ(window->minimumHeight(), 8 * cuiSetWin::kHeaderHeight);
    // Asking for 10 by 10 leaves the window at least at its minimum width and at eight header
    // heights.
    window->resize(10, 10);
    EXPECT_GE(window->width(), window->minimumWidth());
    EXPECT_GE(window->height(), 8 * cuiSetWin::kHeaderHeight);
    Close(window);
}
