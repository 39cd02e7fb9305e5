// The warning check list in the editor: marks in the tree, the refresh after an edit and the
// refusal of a clone write while errors stand.
#include <gtest/gtest.h>

#include <QTreeWidgetItem>

#include "MainTestSupport.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiTree.h"
#include "platform/Clock.h"

using namespace maintest;

namespace {

constexpr const char* kSeedLink = "[St_Mch]GI_Sheet_SeedFreq,S 5";

// A node that is missing reads as unmarked, which is why the first test asserts the node exists
// before relying on this.
cuiTree::Mark MarkOfLink(cuiMain& main, const std::string& link) {
    QTreeWidgetItem* node = main.Tree()->NodeOfLink(link);
    return node ? main.Tree()->MarkOf(node) : cuiTree::kNoMark;
}

}  // namespace

TEST(WarnList, AnEditMarksItsSheetAboutAQuarterSecondLater) {
    MainWindow w;
    w.Build();
    cuiMain& main = *w.main;
    ASSERT_NE(main.Tree()->NodeOfLink(kSeedLink), nullptr);
    // Before any edit the check returns 0 and the seed sheet carries no mark.
    EXPECT_EQ(main.RunWarningCheck(), 0);
    EXPECT_EQ(MarkOfLink(main, kSeedLink), cuiTree::kNoMark);

    cmcEeprom& image = main.Document().Working();
    // Two seeds are listed and the second is zero, which the check marks as an error on the seed
    // sheet.
    wa::SetListCount(image, wa::kListSeeds, 2);
    wa::Put32(image, wa::kSeeds, 0x01020304);
    wa::Put32(image, wa::kSeeds + 4, 0);
    const uint32_t start = platform::uptimeMs();
    main.StartWarningRefresh();
    // A single pass of events must not yet mark the sheet, because the refresh runs only after its
    // delay.
    QApplication::processEvents();
    EXPECT_EQ(MarkOfLink(main, kSeedLink), cuiTree::kNoMark) << "marked at once";
    ASSERT_TRUE(Pump([&] { return MarkOfLink(main, kSeedLink) == cuiTree::kErrorMark; }));
    // At least 200 ms pass before the mark appears, and the unrelated sheet stays unmarked.
    EXPECT_GE(platform::uptimeMs() - start, 200u);
    EXPECT_EQ(MarkOfLink(main, "[St_Mch]GI_Sheet_Mch,P 1"), cuiTree::kNoMark);

    // Corrected, the mark goes with the next check.
    wa::Put32(image, wa::kSeeds + 4, 0x05060708);
    // Running the check directly, with no delay, is enough to clear the corrected sheet's mark.
    EXPECT_EQ(main.RunWarningCheck(), 0);
    EXPECT_EQ(MarkOfLink(main, kSeedLink), cuiTree::kNoMark);
}

TEST(WarnList, ACloneWriteIsRefusedWhileErrorsStand) {
    // Built with no answers, the script collects the message lines that the refused write shows.
    testsupport::MessageScript messages;
    MainWindow w;
    w.Build();
    cuiMain& main = *w.main;
    main.Document().Working().SetByte(832, 0xFF);  // channels, but no first special channel
    // The check returns 4, and a clone write is then refused with a message naming the errors.
    EXPECT_EQ(main.RunWarningCheck(), 4);
    EXPECT_FALSE(main.CmdCloneWrite());
    ASSERT_FALSE(messages.lines().empty());
    EXPECT_NE(messages.lines().back().find("warning check found errors"), std::string::npos)
        << messages.lines().back();
}

TEST(WarnList, AWarningOfTheKeyCheckMarksItsNodeAndTellsWhy) {
    MainWindow w;
    w.Build();
    cuiMain& main = *w.main;
    const std::string keys = "[St_Common]GI_Sheet_Keys";
    // Slot 6 of the 16-bit entries starting at 835 is at 835 + 6 * 2 = 847.
    wa::Put16(main.Document().Working(), 835 + 6 * 2, 24);  // P0 "Man Down", man-down off
    EXPECT_EQ(main.RunWarningCheck(), 0) << "a warning does not refuse a write";
    EXPECT_EQ(MarkOfLink(main, keys), cuiTree::kWarningMark);
    QTreeWidgetItem* node = main.Tree()->NodeOfLink(keys);
    ASSERT_NE(node, nullptr);
    // The tooltip of the marked node carries the text of the warning.
    EXPECT_EQ(node->toolTip(0).toStdString(),
              "P0 key is \"Man Down\", but the man-down function is off");
    // Mended, the mark and its note go.
    main.Document().Working().SetByte(338, 0x10);
    EXPECT_EQ(main.RunWarningCheck(), 0);
    EXPECT_EQ(MarkOfLink(main, keys), cuiTree::kNoMark);
    // The mended check clears both the mark and the tooltip.
    EXPECT_TRUE(node->toolTip(0).isEmpty());
}
