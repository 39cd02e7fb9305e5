// A walk over every node of the tree with a populated document, on the offscreen platform: each
// sheet opens, every data cell shows a text (never the "not handled" mark), no caption or value
// is wider than its column in the cell's own font, and F1 on the sheet's first data cell leads
// to a help page and an anchor that exist.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/indActiveCell.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiHelpTopic.h"
#include "clone/ui/cuiMain.h"
#include "clone/ui/cuiPaint.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSheet.h"

namespace {

// Data keys whose field the cell handler does not show yet (it treats them as fields this
// model lacks); each must leave the list once it shows a value.
const std::set<int32_t> kShowsNothingYet = {CL_5TRx_EmerCancel};

// The main window with the help request recorded instead of shown.
class WalkMain : public cuiMain {
  public:
    using cuiMain::cuiMain;
    void ShowHelp(const std::string& helpFile, int32_t context) override {
        helpAsked = true;
        this->helpFile = helpFile;
        this->context = context;
    }
    bool helpAsked = false;
    std::string helpFile;
    int32_t context = -1;
};

void PutText(cmcEeprom& img, int32_t a, const char* text, int n) {
    for (int i = 0; i < n; ++i) img.SetByte(a + i, static_cast<uint8_t>(*text ? *text++ : ' '));
}

// One entry in every list the sheets show: a channel of each system (with a repeater for the
// LTR one), a seed frequency, a station text, a DTMF encoder and decoder.
void Populate(cmcEeprom& img) {
    for (int system = 0; system < 4; ++system) {
        const int index = wa::AddChannel(img, system);
        ASSERT_GE(index, 0);
        const int32_t r = wa::RecordAddress(system, index);
        PutText(img, r + 16, "WALK CH", 8);
        if (system == 0) {
            wa::Put32(img, r + 30, 851012500);
            wa::Put32(img, r + 34, 851037500);
        } else if (system == 1) {
            wa::Put32(img, r + 68, 460100000);
            img.SetByte(r + 28, 1);
        } else {
            wa::Put32(img, r + 28, 146520000);
            wa::Put32(img, r + 32, 146520000);
        }
    }
    wa::Put32(img, 3384210, 851000000);
    wa::SetListCount(img, 5, 1);
    img.SetByte(3384410, 5);
    PutText(img, 3384412, "STATION", 8);
    wa::SetListCount(img, 10, 1);
    PutText(img, 3384510 + 25, "ENCODE", 8);
    img.SetByte(3384510 + 12, 3);
    PutText(img, 3384510 + 13, "123", 3);
    wa::SetListCount(img, 6, 1);
    PutText(img, 3384850 + 50, "DECODE", 8);
    wa::SetListCount(img, 7, 1);
    PutText(img, 448, "WALK COMMENT ONE", 16);
    PutText(img, 464, "WALK COMMENT TWO", 16);
    PutText(img, 602, "12345678", 8);
    PutText(img, 658, "PASSWORD", 8);
    for (int i = 0; i < 16; ++i) wa::Put16(img, 480 + 2 * i, 0x003F);  // user characters: "0"
}

bool HasAnchor(const std::string& file, const std::string& anchor) {
    if (!testsupport::fileExists(file)) return false;
    return anchor.empty() ||
           testsupport::readFile(file).find("id=\"" + anchor + "\"") != std::string::npos;
}

// What a cell shows, as the sheet asks the handler when it paints the cell.
struct Shown {
    std::string text;
    bool segments = false;
};
Shown Serve(cmcCellObj& cell) {
    cmcCellCanvas canvas;
    cmcCellCapsule cap;
    cap.cell = &cell;
    cap.canvas = &canvas;
    indActiveCell::Serve(cap, false);
    return {cap.displayText, canvas.segmentChars > 0};
}

int TextWidth(const cmcCellObj& cell, const cmcCellObj& base, const std::string& text) {
    const cmcCellFont& cf = cell.font ? *cell.font : base.font ? *base.font : cmcCellFont{};
    const QFontMetrics fm(cuiPaint::Font(cf));
    int widest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(line.c_str())));
    return widest;
}

class ContentWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        HelpGTex().SetFile(testsupport::binDir() + "/PGQ58LMHELP.OVL");
    }
    void TearDown() override {
        // Queued events are delivered so the manager's timer stops and can go.
        testsupport::waitUntil([&] { return !m_events.RoundScheduled(); }, std::chrono::seconds(2),
                               [] { QApplication::processEvents(); });
    }
    cmcEvMan m_events;
    cuiSettings m_settings;
};

}  // namespace

TEST_F(ContentWalk, EverySheetOfTheTreeShowsFittingTextsAndHelpForItsFirstDataCell) {
    QMainWindow form;
    WalkMain main("PGQ58LM", indDocument::kImageSize, m_settings);
    main.SetMakerMode(true);  // the maker sheets too
    main.BuildUI(form, {}, {});
    Populate(main.Document().Working());
    const auto links = main.TreeLinks();
    ASSERT_FALSE(links.empty());
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(main.OpenSheetLink(link));
        cuiSheet* sheet = main.CurrentSheet();
        ASSERT_NE(sheet, nullptr);
        const bool settingSheet = link.rfind("[St_Common]", 0) == 0;
        int firstCol = -1, firstRow = -1;
        for (int row = 0; row < sheet->RowCount(); ++row) {
            for (int col = 0; col < sheet->ColCount(); ++col) {
                cmcCellObj& cell = sheet->At(col, row).cell;
                const int width = sheet->ColWidth(col);
                if (width <= 0 || (cell.layout & cmcCellObj::kContinuation)) continue;
                std::string text = cell.displayText;
                bool segments = false;
                if (cell.key != CL_Count) {
                    const Shown s = Serve(cell);
                    text = s.text;
                    segments = s.segments;
                    const std::string where = std::string(cmcCellNames::KeyName(cell.key)) +
                                              " row " + std::to_string(row);
                    EXPECT_EQ(text.find("*Yet*"), std::string::npos) << where;
                    // A data cell shows its value as text, or as segments.
                    if (settingSheet && cell.key >= CL_KDisp_Key_Conv_LeftUp && !segments) {
                        if (kShowsNothingYet.count(cell.key))
                            EXPECT_TRUE(text.empty())
                                << where << " shows a value now: take it off the list";
                        else
                            EXPECT_FALSE(text.empty()) << where;
                    }
                    if (firstCol < 0 && (cell.state & cmcCellObj::kSelectable))
                        firstCol = col, firstRow = row;
                }
                if (segments || text.empty()) continue;
                EXPECT_LE(TextWidth(cell, sheet->BaseCell(), text) + 8, width)
                    << "\"" << text << "\" is wider than column " << col << " (row " << row << ")";
            }
        }
        if (firstCol < 0) continue;  // a note sheet
        // Help on the first data cell, as the help item of its popup menu (shortcut F1) asks.
        ASSERT_TRUE(sheet->MoveTo(firstCol, firstRow));
        main.helpAsked = false;
        sheet->MenuCommand(CL_PMenu_Help);
        testsupport::waitUntil([&] { return main.helpAsked; }, std::chrono::seconds(2),
                               [] { QApplication::processEvents(); });
        ASSERT_TRUE(main.helpAsked);
        EXPECT_GT(main.context, 0);
        // The handler names the help file beside the running program; the pages of this build
        // are in the bin folder.
        const std::string name = GTex().GetText("GI_Sys_MyHelpFile");
        ASSERT_GE(main.helpFile.size(), name.size());
        ASSERT_EQ(main.helpFile.substr(main.helpFile.size() - name.size()), name);
        const auto target = cuiHelpTopic::Resolve(testsupport::binDir() + "/" + name, main.context);
        EXPECT_TRUE(HasAnchor(target.file, target.anchor)) << target.file << "#" << target.anchor;
        EXPECT_NE(target.file, main.helpFile)
            << "context " << main.context << " leads to the contents page only";
    }
}
