// The tree pane: building by indentation, the change delay, overlay marks and bank icons.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "MainTestSupport.h"
#include "clone/cells/cmcCellCapsule.h"
#include "clone/image/cmcEeprom.h"
#include "clone/ui/cuiTree.h"

namespace {

// Two tree entries, each a header line followed by a body that ends at a line of '#'. In the body,
// each leading space nests a node one level deeper. Here Top holds Folder, C and three bank nodes,
// Folder holds A and B, and Second is a second top-level node, making nine nodes in all. The empty
// entry's body ends at once.
const char* const kEntries =
    "#GI_TreeT_Empty_BasicCell\n{}\n#GI_TreeT_Empty_Body\n#\n"
    "#GI_TreeT_BasicCell\n{}\n#GI_TreeT_Body\n"
    "+{(%CallSheet:Top)(ImageIndex=0)}Top\n"
    " +{(%CallSheet:Folder)(ImageIndex=1)}Folder\n"
    "  +{(%CallSheet:A)(ImageIndex=2)}A\n"
    "  +{(%CallSheet:B)(ImageIndex=2)}B\n"
    " +{(%CallSheet:C)(ImageIndex=3)}C\n"
    " +{(%CallSheet:[St_ChBank]GI_Sheet_Bank,Bank 3)}Bank 3\n"
    " +{(%CallSheet:[St_ChBank]GI_Sheet_Bank,Bank  0)}Bank 0\n"
    " +{(%CallSheet:[St_ChBank]GI_Sheet_Bank,Bank 20)}Bank 20\n"
    "+{(%CallSheet:Second)(Flag4=1)}Second\n"
    "#\n";

// Members are built in declaration order, so the overlays, images and serve callback exist before
// the tree that takes them is made. They are destroyed in reverse order, so the tree goes before
// the panel and the callback.
struct TreeFixture : ::testing::Test {
    cellstest::Overlays overlays{kEntries};
    std::vector<QIcon> images = maintest::Pictures(12);
    QWidget panel;
    std::vector<std::string> served;
    // Records the label of each served cell, or an empty string when the capsule has no cell or
    // the cell has no label. This lets tests check which nodes the tree opened and in what order.
    cuiServeFn serve = [this](cmcCellCapsule& c) {
        served.push_back(c.cell && c.cell->label ? *c.cell->label : "");
        return uint8_t{0};
    };
    std::unique_ptr<cuiTree> tree = std::make_unique<cuiTree>(&panel, "GI_TreeT", serve, images);

    // Finds a node by its link text; the removal test relies on this returning null once the node
    // is gone.
    QTreeWidgetItem* Node(const std::string& link) { return tree->NodeOfLink(link); }
};

}  // namespace

TEST(Tree, AnEntryWhoseFirstLineIsAHeaderGivesAnEmptyTree) {
    cellstest::Overlays overlays{kEntries};
    QWidget panel;
    std::vector<QIcon> images;
    // An empty serve callback: with no node selected, the tree must not call it.
    cuiTree tree(&panel, "GI_TreeT_Empty", {}, images);
    EXPECT_TRUE(tree.Nodes().empty());
    EXPECT_EQ(tree.SelectedCell(), nullptr);
    tree.ActivateSelected();  // nothing to open
}

TEST_F(TreeFixture, NestsByIndentationAndExpandsTheFirstNode) {
    ASSERT_EQ(tree->Widget()->topLevelItemCount(), 2);
    QTreeWidgetItem* top = tree->Widget()->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Top");
    EXPECT_TRUE(top->isExpanded());
    ASSERT_EQ(top->childCount(), 5);
    EXPECT_EQ(top->child(0)->childCount(), 2);
    EXPECT_EQ(top->child(0)->child(1)->text(0), "B");
    // Nine nodes: Top, Folder, A, B, C, the three bank nodes and Second.
    EXPECT_EQ(tree->Nodes().size(), 9u);
}

TEST_F(TreeFixture, SelectionReachesTheHandlerAfterTheDelayUnlessTheSheetIsShown) {
    // The delay is kept short, and Pump waits on the callback itself rather than sleeping for a
    // fixed time.
    tree->SetChangeDelay(30);
    tree->Select(Node("C"));
    EXPECT_TRUE(served.empty()) << "not before the delay";
    ASSERT_TRUE(maintest::Pump([&] { return !served.empty(); }));
    EXPECT_EQ(served, std::vector<std::string>{"C"});
    // The sheet of the node is shown: reselecting it opens nothing.
    tree->isShown = [](const std::string& link) { return link == "C"; };
    // Activation first asks isShown with the node's link; C counts as shown, so the callback is
    // not called a second time.
    tree->ActivateSelected();
    EXPECT_EQ(served.size(), 1u);
}

TEST_F(TreeFixture, ErrorsWinOverWarningsAndCollapsedFoldersCarryTheMarksBelow) {
    QTreeWidgetItem* folder = Node("Folder");
    folder->setExpanded(false);
    // The first list holds errors and the second warnings; A is in both, and the error mark wins.
    tree->SetMarks({"A"}, {"A", "B", "C"});
    EXPECT_EQ(tree->MarkOf(Node("A")), cuiTree::kErrorMark);
    EXPECT_EQ(tree->MarkOf(Node("B")), cuiTree::kWarningMark);
    EXPECT_EQ(tree->MarkOf(Node("C")), cuiTree::kWarningMark);
    EXPECT_EQ(tree->MarkOf(folder), cuiTree::kErrorMark) << "collapsed, with an error below";
    EXPECT_EQ(tree->MarkOf(Node("Top")), cuiTree::kNoMark) << "expanded";
    EXPECT_EQ(tree->MarkOf(Node("Second")), cuiTree::kNoMark);

    // Expanded, the folder's mark moves to the nodes themselves.
    folder->setExpanded(true);
    // SetMarks runs again after the expansion change so the marks are worked out from the folder's
    // new state.
    tree->SetMarks({"A"}, {"A", "B", "C"});
    EXPECT_EQ(tree->MarkOf(folder), cuiTree::kNoMark);
    // A collapsed top node is marked for a warning deep below it.
    Node("Top")->setExpanded(false);
    // B sits two levels under Top, so its warning is carried up to the collapsed Top even though
    // Folder between them is expanded.
    tree->SetMarks({}, {"B"});
    EXPECT_EQ(tree->MarkOf(Node("Top")), cuiTree::kWarningMark);
    // Empty lists clear every mark.
    tree->SetMarks({}, {});
    for (QTreeWidgetItem* n : tree->Nodes()) EXPECT_EQ(tree->MarkOf(n), cuiTree::kNoMark);
}

TEST_F(TreeFixture, MarkedNodesShowTheMarkPicture) {
    const QImage before = Node("C")->icon(0).pixmap(16, 16).toImage();
    tree->SetMarks({"C"}, {});
    const QImage after = Node("C")->icon(0).pixmap(16, 16).toImage();
    EXPECT_NE(before, after);
    // The centre pixel of the marked icon equals the centre of the error picture, so that picture
    // is what the node now shows.
    EXPECT_EQ(after.pixelColor(8, 8),
              images[cuiTree::kErrorImage].pixmap(16, 16).toImage().pixelColor(8, 8));
}

TEST_F(TreeFixture, BankIconsFollowTheBankFlagAndItsChannels) {
    cmcEeprom image;
    image.SetSize(32736);
    image.SetByte(326, 0x10);  // bank 3 flagged (bit 7 - 3)
    // The channel counter reports two channels for bank 3 and none for any other bank.
    tree->RefreshBankIcons(image, [](int bank) { return bank == 3 ? 2 : 0; });
    // Bank 3, flagged and with channels, gets 7; bank 0, unflagged and without channels, gets 4.
    // Below, flagged without channels gives 6.
    EXPECT_EQ(cuiTree::CellOf(Node("[St_ChBank]GI_Sheet_Bank,Bank 3"))->imageIndex, 7);
    // Links are matched by exact text, so the double space in this label must be kept.
    EXPECT_EQ(cuiTree::CellOf(Node("[St_ChBank]GI_Sheet_Bank,Bank  0"))->imageIndex, 4);
    EXPECT_EQ(cuiTree::CellOf(Node("[St_ChBank]GI_Sheet_Bank,Bank 20"))->imageIndex, 4)
        << "banks above 15 have no flag";
    EXPECT_EQ(cuiTree::CellOf(Node("C"))->imageIndex, 3) << "other nodes keep their picture";
    // Byte 327 holds banks 8 to 15.
    EXPECT_EQ(cuiTree::BankImage(image, 3, 0), 6);
    // Bank 15 is bit 7 - (15 - 8) = 0 of byte 327, hence 0x01.
    image.SetByte(327, 0x01);
    EXPECT_EQ(cuiTree::BankImage(image, 15, 1), 7);
}

TEST_F(TreeFixture, RemovesTheNodesItIsToldTo) {
    // Only Second carries Flag4=1 in the entries.
    tree->RemoveNodes([](const cmcCellObj& cell) { return cell.Flag(4); });
    EXPECT_EQ(Node("Second"), nullptr);
    // Folder is removed, and A and B go with it as its children.
    tree->RemoveNodes([](const cmcCellObj& cell) { return cell.label == "Folder"; });
    EXPECT_EQ(Node("A"), nullptr) << "children go with their node";
    EXPECT_NE(Node("C"), nullptr);
}
