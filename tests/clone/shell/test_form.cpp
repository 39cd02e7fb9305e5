// The main form: placement on the work area, caption, size limits, image lists, maker mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include "TestSupport.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/model/indWorkArea.h"
#include "clone/shell/TForm1.h"
#include "clone/shell/TForm1Images.h"
#include "clone/shell/indEnviron.h"
#include "clone/shell/indMain.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiSetWin.h"

namespace {

const char* const kKey = "Software\\Vexa\\PG-Q58LM";

// The program's own overlays, as the build lays them beside the program.
void UseProgramOverlays() {
    static bool done = false;
    if (done) return;
    done = true;
    GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
    HelpGTex().SetFile(testsupport::binDir() + "/PGQ58LMHELP.OVL");
}

struct FormFixture : ::testing::Test {
    bool overlays = (UseProgramOverlays(), true);  // before the main object names its own
    indEnviron env{"test-form", kKey, kKey};
    indMain main{"PGQ58LM", 3385430};
};

}  // namespace

TEST(FormPlacement, PullsTheWindowBackOntoTheWorkArea) {
    const QRect work(0, 0, 1024, 738);  // a task bar of 30 pixels at the bottom
    struct Case {
        const char* name;
        QRect stored;
        QPoint expected;
    } cases[] = {
        {"inside stays", QRect(100, 50, 800, 600), QPoint(100, 50)},
        {"far right", QRect(5000, 50, 800, 600), QPoint(1024 - 16, 50)},
        {"far below", QRect(100, 3000, 800, 600), QPoint(100, 738 - 16)},
        {"wholly left", QRect(-2000, 50, 800, 600), QPoint(-800 + 16, 50)},
        {"above the top", QRect(100, -40, 800, 600), QPoint(100, 0)},
        {"partly left is kept", QRect(-500, 10, 800, 600), QPoint(-500, 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TForm1::PlaceOnWorkArea(c.stored, work).topLeft(), c.expected) << c.name;
        EXPECT_EQ(TForm1::PlaceOnWorkArea(c.stored, work).size(), c.stored.size()) << c.name;
    }
    // A work area that does not start at the origin.
    EXPECT_EQ(
        TForm1::PlaceOnWorkArea(QRect(-3000, -10, 400, 300), QRect(0, 24, 1024, 744)).topLeft(),
        QPoint(-400 + 16, 24));
}

TEST_F(FormFixture, IsCaptionedSizedAndHoldsBothImageLists) {
    TForm1 form(env, main, {});
    // The title names the document, untitled at start, and the program.
    EXPECT_EQ(form.windowTitle(),
              "Untitled - " + QString::fromStdString(GTex().GetText("GI_Sys_AppTitle")));
    EXPECT_EQ(form.minimumSize(), QSize(400, 200));
    // The lists in their fixed order: the tree's 12 and the tool bar's 13 pictures.
    using P = TForm1Images::Picture;
    const std::vector<P> tree = {P::Tree_Rig,    P::Tree_Folder01, P::Tree_Note01,
                                 P::Tree_Note02, P::Tree_Bank0,    P::Tree_Bank1,
                                 P::Tree_Bank2,  P::Tree_Bank3,    P::Tree_Bank4,
                                 P::Tree_Bank5,  P::Tree_WarnW_RB, P::Tree_WarnE_RB};
    const std::vector<P> bar = {
        P::Bar_File_New, P::Bar_File_Open, P::Bar_File_Save,  P::Bar_Com1,        P::Bar_Com2,
        P::Bar_Com3,     P::Bar_Com4,      P::Bar_Clone_Read, P::Bar_Clone_Write, P::Bar_Clone_Info,
        P::Bar_Pcg_Pen,  P::Bar_Pcg_Fill,  P::Bar_Pcg_Slider};
    ASSERT_EQ(form.TreeImages().size(), tree.size());
    ASSERT_EQ(form.ToolBarImages().size(), bar.size());
    for (const auto& [list, pictures] :
         {std::pair{&form.TreeImages(), &tree}, std::pair{&form.ToolBarImages(), &bar}}) {
        for (size_t i = 0; i < list->size(); ++i) {
            const P picture = (*pictures)[i];
            const QIcon& icon = (*list)[i];
            SCOPED_TRACE(TForm1Images::Name(picture).toStdString());
            ASSERT_FALSE(icon.isNull());
            EXPECT_TRUE(TForm1Images::Draws(icon, 16));
            // New, Open and Save may come from the desktop theme; every other entry is ours.
            const bool themed = list == &form.ToolBarImages() && i < 3;
            if (!themed) {
                EXPECT_EQ(icon.pixmap(16, 16).toImage(),
                          TForm1Images::Make(picture).pixmap(16, 16).toImage());
            }
        }
    }
    EXPECT_EQ(form.MakerPanel(), nullptr);
}

TEST(FormImages, EveryPictureIsOurSvgAndDrawsAtEverySize) {
    // Each of the 25 pictures is a file of the compiled-in resource that the SVG engine draws
    // with ink in a fair share of its square, sharp at each size (no blank or tiny picture).
    for (int i = 0; i < TForm1Images::kPictureCount; ++i) {
        const auto picture = static_cast<TForm1Images::Picture>(i);
        SCOPED_TRACE(TForm1Images::Name(picture).toStdString());
        EXPECT_TRUE(QFile::exists(TForm1Images::ResourcePath(picture)));
        const QIcon icon = TForm1Images::Make(picture);
        for (int size : {16, 24, 32}) {
            const QImage img = icon.pixmap(size, size).toImage();
            ASSERT_EQ(img.size(), QSize(size, size));
            int inked = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) inked += qAlpha(img.pixel(x, y)) > 0;
            }
            // The marks cover the lower right quarter only.
            const bool mark = picture == TForm1Images::Picture::Tree_WarnW_RB ||
                              picture == TForm1Images::Picture::Tree_WarnE_RB;
            EXPECT_GT(inked, size * size / (mark ? 8 : 4)) << size;
        }
    }
    EXPECT_EQ(TForm1Images::Name(TForm1Images::Picture::Tree_WarnE_RB), "imgIcon_Tree_WarnE_RB");
    EXPECT_EQ(TForm1Images::DrawnCount(), TForm1Images::kPictureCount);
}

TEST_F(FormFixture, MakerSwitchAsksUntilConfirmed) {
    // Cancel leaves maker mode off and a further switch asks again; after OK no more questions.
    testsupport::MessageScript script("cancel,ok");
    TForm1 form(env, main, {"PGQ58LM", "/MKRMODE", "/MkrMode", "/mkrmode", "/other"});
    EXPECT_TRUE(main.MakerMode());
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\twarning\t"), std::string::npos);
    EXPECT_NE(lines[0].find("\tcancel"), std::string::npos);
    EXPECT_NE(lines[1].find("\tok"), std::string::npos);
    ASSERT_NE(form.MakerPanel(), nullptr);
    const QFontMetrics fm(form.MakerPanel()->font());
    const QString text = QString::fromStdString(GTex().GetText("GI_StatusPanel_Maker"));
    EXPECT_EQ(form.MakerPanel()->width(), fm.horizontalAdvance(text) + fm.horizontalAdvance("XX"));
}

TEST_F(FormFixture, TypingTheAccessWordAsksForMakerMode) {
    testsupport::MessageScript script("cancel");
    TForm1 form(env, main, {});
    form.show();
    QApplication::setActiveWindow(&form);
    // Typing reaches the widget with the focus (the tree), wherever it is in the window.
    QWidget* typed = form.focusWidget() ? form.focusWidget() : &form;
    QTest::keyClicks(typed, "xxMkrModE");
    EXPECT_FALSE(main.MakerMode());
    ASSERT_EQ(script.lines().size(), 1u);
    QTest::keyClicks(typed, "mkrmod");
    EXPECT_EQ(script.lines().size(), 1u) << "six letters are not the word";
    QTest::keyClicks(typed, "e");
    EXPECT_EQ(script.lines().size(), 2u);
    EXPECT_TRUE(main.MakerMode()) << "the list was used up: the box's default, OK";
}

TEST_F(FormFixture, ClosingStoresTheNormalPlacementAlsoWhenMaximised) {
    // Start, maximise, quit, and again: the stored placement is the normal one each time, so the
    // window does not creep by its frame on every maximised quit.
    env.ResolvePlacement(1024, 768);
    env.WinLeft = 100;
    env.WinTop = 80;
    env.WinWidth = 640;
    env.WinHeight = 480;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TForm1 form(env, main, {});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (round > 0) {
            form.showMaximized();
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.size() != QSize(640, 480); }));
        }
        form.close();
        EXPECT_EQ(QRect(env.WinLeft, env.WinTop, env.WinWidth, env.WinHeight),
                  QRect(100, 80, 640, 480));
    }
}

namespace {

// One run of the program up to an open talk-group window of a Passport channel; the settings
// are written back when the run ends.
struct ProgramRun {
    indEnviron env{"test-form", kKey, kKey};
    cmcEvMan events;
    indMain main{"PGQ58LM", 3385430};
    TForm1 form{env, main, {}};

    cuiSetWin* OpenTalkGroups() {
        form.show();
        cuiMain& editor = *main.Editor();
        const int k = wa::AddChannel(editor.Document().Working(), 0);
        EXPECT_TRUE(editor.OpenSheetLink("[St_Mch]GI_Sheet_Mch,P 1"));
        editor.OpenSetWindow(indCellHost::SetWindow::TalkGroups, k);
        return editor.OpenedSetWindow();
    }
    static bool Close(cuiSetWin* window) {
        QPointer<cuiSetWin> alive(window);
        window->Accept();
        return testsupport::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return alive.isNull();
            },
            std::chrono::seconds(5), [] { QApplication::processEvents(); });
    }
};

}  // namespace

TEST(SetWindowPlacement, IsKeptInTheSettingsAndPulledBackOntoTheWorkArea) {
    UseProgramOverlays();
    std::remove((std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vexa/PG-Q58LM.conf").c_str());
    QRect placed;
    {
        ProgramRun run;
        cuiSetWin* window = run.OpenTalkGroups();
        ASSERT_NE(window, nullptr);
        placed = QRect(30, 40, window->minimumWidth() + 20, 300);
        window->move(placed.topLeft());
        window->resize(placed.size());
        ASSERT_TRUE(ProgramRun::Close(window));
    }
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Vexa", "PG-Q58LM");
    EXPECT_EQ(s.value("EditForm Position/GI_Sheet_GrpSetWin_Width").toInt(), placed.width());
    EXPECT_EQ(s.value("EditForm Position/GI_Sheet_GrpSetWin_WindowState").toInt(), 0);
    {
        // The next run opens the window where it was.
        ProgramRun run;
        cuiSetWin* window = run.OpenTalkGroups();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(QRect(window->frameGeometry().topLeft(), window->size()), placed);
        // Closed maximised: the state is kept with the normal placement.
        window->setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(ProgramRun::Close(window));
    }
    s.sync();
    EXPECT_EQ(s.value("EditForm Position/GI_Sheet_GrpSetWin_WindowState").toInt(), 2);
    EXPECT_EQ(s.value("EditForm Position/GI_Sheet_GrpSetWin_Width").toInt(), placed.width());
    {
        ProgramRun run;
        cuiSetWin* window = run.OpenTalkGroups();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
        ASSERT_TRUE(ProgramRun::Close(window));
    }
    // A placement far off the screen, stored minimised, comes back on the work area and normal.
    s.setValue("EditForm Position/GI_Sheet_GrpSetWin_Left", 5000);
    s.setValue("EditForm Position/GI_Sheet_GrpSetWin_Top", 4000);
    s.setValue("EditForm Position/GI_Sheet_GrpSetWin_WindowState", 1);
    s.sync();
    {
        ProgramRun run;
        cuiSetWin* window = run.OpenTalkGroups();
        ASSERT_NE(window, nullptr);
        const QRect work = window->screen()->availableGeometry();
        EXPECT_EQ(window->frameGeometry().topLeft(),
                  QPoint(work.right() + 1 - 16, work.bottom() + 1 - 16));
        EXPECT_EQ(window->size(), placed.size());
        EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
        ASSERT_TRUE(ProgramRun::Close(window));
    }
    // A placement larger than the work area (left on a bigger screen), or with a width that
    // reads as the largest integer: cut to the work area, so OK and Cancel stay within reach.
    for (const int width : {5000, 2147483647}) {
        SCOPED_TRACE(width);
        s.setValue("EditForm Position/GI_Sheet_GrpSetWin_Left", 30);
        s.setValue("EditForm Position/GI_Sheet_GrpSetWin_Top", 40);
        s.setValue("EditForm Position/GI_Sheet_GrpSetWin_Width", width);
        s.setValue("EditForm Position/GI_Sheet_GrpSetWin_Height", 100000);
        s.setValue("EditForm Position/GI_Sheet_GrpSetWin_WindowState", 0);
        s.sync();
        ProgramRun run;
        cuiSetWin* window = run.OpenTalkGroups();
        ASSERT_NE(window, nullptr);
        const QRect work = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(work.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        ASSERT_TRUE(ProgramRun::Close(window));
    }
}
