// Pictures of the channel sheet with an error mark in the tree, the talk-group window of a
// Passport channel and the talk-around popup, with the program's own pictures, for looking at
// them. Runs only when Q58_SCREENSHOT_DIR names a folder (under a virtual X server).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>
#include <cstdlib>

#include "TestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/model/indWorkArea.h"
#include "clone/shell/TForm1.h"
#include "clone/shell/indEnviron.h"
#include "clone/shell/indMain.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSetWin.h"
#include "clone/ui/cuiSheet.h"
#include "clone/ui/cuiTree.h"

namespace {

// Both key arguments of indEnviron, as in the settings tests.
const char* const kKey = "Software\\Vexa\\PG-Q58LM";

// Pumps Qt events until cond holds or ms passes. With the default condition, which is never true,
// it just lets the window process events for 600 ms.
bool Settle(
    const std::function<bool()>& cond = [] { return false; }, int ms = 600) {
    return testsupport::waitUntil(cond, std::chrono::milliseconds(ms),
                                  [] { QApplication::processEvents(); });
}

// Writes exactly eight bytes. The pointer advances only while it is not at the terminator, so
// shorter names are padded with spaces and longer ones cut to eight.
void PutName(cmcEeprom& img, int32_t at, const char* name) {
    for (int i = 0; i < 8; ++i) img.SetByte(at + i, static_cast<uint8_t>(*name ? *name++ : ' '));
}

// Only system 0, used below for the Passport channel, also gets two 32-bit frequencies, the second
// 5000000 above the first.
int AddChannel(cmcEeprom& img, int system, const char* name, uint32_t frequency) {
    const int k = wa::AddChannel(img, system);
    const int32_t r = wa::RecordAddress(system, k);
    PutName(img, r + 16, name);
    if (system == 0) {
        wa::Put32(img, r + 30, frequency);
        wa::Put32(img, r + 34, frequency + 5000000);
    }
    return k;
}

// Returns the first column whose cell in that row has the given key, or -1 when the row has none.
int Column(cuiSheet& sheet, int row, int32_t key) {
    for (int c = 0; c < sheet.ColCount(); ++c)
        if (sheet.At(c, row).cell.key == key) return c;
    return -1;
}

}  // namespace

TEST(SetWinShots, ChannelSheetWithAnErrorMarkAndThePassportTalkGroupWindow) {
    const char* dir = std::getenv("Q58_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "Q58_SCREENSHOT_DIR names no folder";
    const QString out = QString::fromLocal8Bit(dir) + "/setwin-";
    // The overlay files are loaded before any window is built.
    GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
    HelpGTex().SetFile(testsupport::binDir() + "/PGQ58LMHELP.OVL");
    indEnviron env("test-shots", kKey, kKey);
    cmcEvMan events;
    indMain main("PGQ58LM", 3385430);
    TForm1 form(env, main, {});
    form.resize(1150, 720);
    form.show();
    cuiMain& editor = *main.Editor();
    cmcEeprom& img = editor.Document().Working();

    // LTR channels, one with repeater number 21 (a fault of the LTR system).
    const char* ltr[] = {"DISPATCH", "YARD", "FIRE 1"};
    for (int n = 0; n < 3; ++n) {
        const int k = AddChannel(img, 1, ltr[n], 0);
        // The third channel gets 21 at offset 28, the value the comment above calls a fault; the
        // others get 1 and 2. Frequencies step by 25000 at offsets 68, 78 and 88.
        img.SetByte(wa::RecordAddress(1, k) + 28, static_cast<uint8_t>(n == 2 ? 21 : n + 1));
        wa::Put32(img, wa::RecordAddress(1, k) + 58 + 10 * (n + 1), 451000000 + 25000 * n);
    }
    // A Passport channel with talk groups: the first the priority group, the last at the top.
    const int k = AddChannel(img, 0, "PASSPORT", 452125000);
    const int32_t r = wa::RecordAddress(0, k);
    wa::Put16(img, r + 26, 5);  // minimum ID below the floor of 10
    wa::Put16(img, r + 42, 150);
    const char* tags[] = {"NORTH", "SOUTH", "DEPOT"};
    img.SetByte(r + 268, 3);
    for (int g = 0; g < 3; ++g) {
        wa::Put16(img, r + 302 + 10 * g, static_cast<uint16_t>(100 + 100 * g));
        wa::Put16(img, r + 2802 + 2 * g, static_cast<uint16_t>(100 + 100 * g));
        PutName(img, r + 304 + 10 * g, tags[g]);
    }
    // Sets the top bit in a byte of the first and the third group's ten-byte entries. The OR keeps
    // the ASCII name byte underneath.
    img.SetByte(r + 307, img.GetByte(r + 307) | 0x80);
    img.SetByte(r + 328, img.GetByte(r + 328) | 0x80);

    // Runs before the tree is shown, so the error mark is present when the picture is taken.
    editor.RunWarningCheck();
    const std::string ltrLink = "[St_Mch]GI_Sheet_Mch,L 2";
    QTreeWidget* tree = editor.Tree()->Widget();
    tree->expandAll();
    tree->setCurrentItem(editor.Tree()->NodeOfLink(ltrLink));
    Settle([&] { return editor.CurrentSheet() && editor.CurrentSheet()->LinkText() == ltrLink; },
           2000);
    // The sheet is current by now; this extra pause lets it finish painting before the grab.
    Settle();
    EXPECT_EQ(editor.CurrentSheet()->LinkText(), ltrLink);
    EXPECT_TRUE(form.grab().save(out + "channel-sheet-error.png"));

    // The talk-group window, opened from the channel's talk-group cell.
    ASSERT_TRUE(editor.OpenSheetLink("[St_Mch]GI_Sheet_Mch,P 1"));
    cuiSheet* sheet = editor.CurrentSheet();
    ASSERT_NE(sheet, nullptr);
    int row = -1;
    // The wanted row is the first one for channel k whose first cell has a parent and which has a
    // talk-group column.
    for (int rr = 0; rr < sheet->RowCount() && row < 0; ++rr)
        if (sheet->At(0, rr).cell.argument == k && sheet->At(0, rr).cell.parent &&
            Column(*sheet, rr, CL_Mch_TlkGrp) >= 0)
            row = rr;
    ASSERT_GE(row, 0);
    const int col = Column(*sheet, row, CL_Mch_TlkGrp);
    ASSERT_TRUE(sheet->MoveTo(col, row));
    sheet->SendCapsule(col, row, 13);
    cuiSetWin* window = editor.OpenedSetWindow();
    ASSERT_NE(window, nullptr);
    Settle();
    EXPECT_TRUE(window->grab().save(out + "talkgroups-passport.png"));
    // QPointer becomes null once the window is deleted. This lets the wait end as soon as Accept
    // has closed and destroyed it.
    QPointer<cuiSetWin> alive(window);
    window->Accept();
    Settle([&] { return alive.isNull(); }, 2000);

    // The talk-around popup of the same channel.
    sheet = editor.CurrentSheet();
    ASSERT_NE(sheet, nullptr);
    const int around = Column(*sheet, row, CL_Mch_PassPort_TlkArd);
    ASSERT_GE(around, 0);
    ASSERT_TRUE(sheet->MoveTo(around, row));
    sheet->SendCapsule(around, row, 13);
    Settle();
    ASSERT_NE(sheet->OpenPopup(), nullptr);
    EXPECT_TRUE(sheet->OpenPopup()->grab().save(out + "talkaround-popup.png"));
}
