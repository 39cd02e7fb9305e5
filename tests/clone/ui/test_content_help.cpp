// The help window: a context number opens its page at its anchor; unknown numbers and missing
// pages fall back safely.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTextBrowser>
#include <QWidget>

#include "TestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiHelpTopic.h"

namespace {
class HelpWindow : public ::testing::Test {
  protected:
    // Both overlays are loaded before every test, and the contents path is the binary folder
    // joined with the first text of GI_Sys_MyHelpFile.
    void SetUp() override {
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        HelpGTex().SetFile(testsupport::binDir() + "/PGQ58LMHELP.OVL");
        m_contents = testsupport::binDir() + "/" + GTex().GetText("GI_Sys_MyHelpFile");
    }
    // Deletes the one help window after each test, so the next test starts with none; Window() is
    // nullptr when no window is open.
    void TearDown() override { delete cuiHelpTopic::Window(); }
    std::string m_contents;
};
}  // namespace

TEST_F(HelpWindow, ContextOfACellOpensItsSheetPageAtItsAnchor) {
    // Context 1000 + key resolves to the page of the key's sheet, with the key's name as its
    // anchor.
    const auto target = cuiHelpTopic::Resolve(m_contents, 1000 + CL_SetM_SqlLev);
    EXPECT_EQ(QFileInfo(QString::fromStdString(target.file)).fileName(), "setmode.html");
    EXPECT_EQ(target.anchor, "CL_SetM_SqlLev");
    ASSERT_TRUE(cuiHelpTopic::Show(target, m_contents));
    ASSERT_NE(cuiHelpTopic::Browser(), nullptr);
    const QUrl shown = cuiHelpTopic::Browser()->source();
    EXPECT_EQ(QFileInfo(shown.toLocalFile()).fileName(), "setmode.html");
    EXPECT_EQ(shown.fragment(), "CL_SetM_SqlLev");
    EXPECT_TRUE(cuiHelpTopic::Browser()->toPlainText().contains("Squelch level"));
    EXPECT_EQ(cuiHelpTopic::Window()->windowTitle(), "Audio, display and user set mode");
    // A second topic reuses the window, and Back returns to the first.
    QWidget* window = cuiHelpTopic::Window();
    // Context 2000 + 6 gives anchor KeyFn_6 in the same window, and its history then allows going
    // back.
    ASSERT_TRUE(cuiHelpTopic::Show(cuiHelpTopic::Resolve(m_contents, 2000 + 6), m_contents));
    EXPECT_EQ(cuiHelpTopic::Window(), window);
    EXPECT_EQ(cuiHelpTopic::Browser()->source().fragment(), "KeyFn_6");
    EXPECT_TRUE(cuiHelpTopic::Browser()->isBackwardAvailable());
}

TEST_F(HelpWindow, UnknownContextGivesTheContentsAndAMissingPageShowsNothing) {
    // Zero, negative and out-of-range numbers all fall back to the contents file with no anchor.
    for (int32_t context : {0, -5, 999999}) {
        const auto target = cuiHelpTopic::Resolve(m_contents, context);
        EXPECT_EQ(target.file, m_contents) << context;
        EXPECT_TRUE(target.anchor.empty()) << context;
    }
    // Show reports false for a missing page and opens no window, which the check that follows
    // confirms.
    EXPECT_FALSE(
        cuiHelpTopic::Show({testsupport::binDir() + "/help/no-such-page.html", ""}, m_contents));
    EXPECT_EQ(cuiHelpTopic::Window(), nullptr);
}
