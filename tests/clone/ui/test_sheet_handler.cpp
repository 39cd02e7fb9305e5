// A sheet driven by the program's own cell handler: typed text, a stepped choice and a choice
// made in a selection popup reach the document's image and come back on screen.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "SheetTestSupport.h"
#include "clone/ui/cuiSelectPopup.h"

using namespace sheettest;

namespace {

const char* kEntries =
    "#TR_Real_BasicCell\n"
    "{-<WH}\n"
    "#TR_Real_Cells\n"
    "Comment|{S(%CL_Comm_CloneComment1)}WWWWWWWWWWWWWWWW\n"
    "Ringer|{S(%CL_SetM_RingerOn)}WWWWWWWW\n"
    "Backlight|{S(%CL_SetM_Backlight)}WWWWWWWW\n"
    "#\n";

// What the handler shows for a cell now.
std::string Shown(cmcCellObj& cell) {
    cmcCellCapsule c;
    c.cell = &cell;
    indActiveCell::Serve(c, false);
    return c.displayText;
}

}  // namespace

TEST(SheetWithHandler, TypedTextSteppedChoiceAndPopupChoiceReachTheImage) {
    Env env(kEntries);
    Host host;
    ShownSheet s("TR_Real", RealHandler());
    cuiGrid& g = s.Grid();
    cuiSheet& sh = *s.sheet;
    ASSERT_EQ(s.Cursor(), std::make_pair(1, 0));

    // Enter opens the in-place editor on the comment; Enter commits it.
    QTest::keyClick(&g, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return sh.EditorVisible(); }));
    sh.Editor()->selectAll();
    QTest::keyClicks(sh.Editor(), "HELLO");
    QTest::keyClick(sh.Editor(), Qt::Key_Return);
    EXPECT_FALSE(sh.EditorVisible());
    EXPECT_EQ(Shown(sh.At(1, 0).cell).substr(0, 5), "HELLO");
    EXPECT_EQ(host.Document().Working().GetByte(448), 'H');

    // Space steps the on/off choice.
    QTest::keyClick(&g, Qt::Key_Down);
    ASSERT_EQ(s.Cursor(), std::make_pair(1, 1));
    const std::string before = Shown(sh.At(1, 1).cell);
    const int bit = host.Document().Working().GetByte(287) & 0x10;
    QTest::keyClick(&g, Qt::Key_Space);
    EXPECT_NE(host.Document().Working().GetByte(287) & 0x10, bit);
    EXPECT_NE(Shown(sh.At(1, 1).cell), before);

    // Enter on the backlight opens its choice list; the item chosen is stored.
    QTest::keyClick(&g, Qt::Key_Down);
    QTest::keyClick(&g, Qt::Key_Return);
    cuiSelectPopup* popup = sh.OpenPopup();
    ASSERT_NE(popup, nullptr);
    cuiGrid& list = *popup->Sheet()->Grid();
    // Walk to "Key only" (value 3) and choose it.
    for (int i = 0; i < 4 && popup->Sheet()->CurrentCell()->argument != 3; ++i)
        QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(popup->Sheet()->CurrentCell()->argument, 3);
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return sh.OpenPopup() == nullptr; }));
    EXPECT_EQ(host.Document().Working().GetByte(286) & 0x03, 3);
    EXPECT_EQ(Shown(sh.At(1, 2).cell), "Key only");
}
