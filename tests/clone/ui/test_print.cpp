// Printing: margins, page planning, one sheet split into column and row pages that repeat the
// fixed parts, the font shrunk to fit, Print All with the set-window sheets of trunked channels,
// Cancel, and the command line that prints a clone file to PDF. Pages are checked through the
// PDF itself (poppler's pdfinfo and pdftotext).
#include <gtest/gtest.h>

#include <QMenu>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <memory>

#include "MainTestSupport.h"
#include "PrintTestSupport.h"
#include "SheetTestSupport.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indRecordKind.h"
#include "clone/model/indWorkArea.h"
#include "clone/ui/cuiMenu.h"
#include "clone/ui/cuiPrint.h"
#include "clone/ui/cuiPrintSession.h"
#include "clone/ui/cuiStMch.h"

using namespace sheettest;
using namespace printtest;

namespace {

const char* kEntries =
    "#TP_Wide_Style\n"
    "(TitleString=Wide sheet)(FixedCols=1)(FixedRows=1)\n"
    "#TP_Wide_BasicCell\n"
    "{-<WH}\n"
    "#TP_Wide_Cells\n"
    "Fixhead|ColA_wwwwwwwwwwwwwwwwww|ColB_wwwwwwwwwwwwwwwwww|ColC_wwwwwwwwwwwwwwwwww|"
    "ColD_wwwwwwwwwwwwwwwwww|ColE_wwwwwwwwwwwwwwwwww|ColF_wwwwwwwwwwwwwwwwww\n"
    "Rowhead|a|b|c|d|e|f\n"
    "#\n"
    "#TP_Tall_Style\n"
    "(TitleString=Tall sheet)(FixedRows=1)\n"
    "#TP_Tall_BasicCell\n"
    "{-<WH}\n"
    "#TP_Tall_Cells\n"
    "Tophead|Second\n"
    ":(LoopFrom 90)\n"
    "{(%CL_Mch_Text[0])}Row_000|{(%CL_Mch_FreqR[0])}Value\n"
    ":(LoopTo)\n"
    "#\n"
    "#TP_Snug_Style\n"
    "(TitleString=Snug sheet)\n"
    "#TP_Snug_BasicCell\n"
    "{-<WH}\n"
    "#TP_Snug_Cells\n"
    "Snug_wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
    "#\n"
    "#TP_Spans_Style\n"
    "(TitleString=Spans)(FixedCols=1)(FixedRows=1)\n"
    "#TP_Spans_BasicCell\n"
    "{-<WH}\n"
    "#TP_Spans_Cells\n"
    "F|Alone|Pair_heading|{+}\n"
    "R|a_wwwwwwwwwwwwwwwwwwwwwww|x_wwwwwww|y_wwwwwwwwwwwwwwwwwwwww\n"
    "#\n"
    "#TP_NoPrint_Style\n"
    "(TitleString=Hidden)(NoPrint)\n"
    "#TP_NoPrint_Cells\n"
    "Nothing\n"
    "#\n";

// A PDF printer at 120 dots per inch (display scale 1) on a page of the given size.
struct PdfTarget {
    testsupport::TempDir dir;
    std::string path = dir.file("out.pdf");
    QPrinter printer{QPrinter::HighResolution};
    cuiPrintRect rect;

    explicit PdfTarget(QSizeF millimetres, int dpi = 120) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        printer.setResolution(dpi);
        printer.setPageSize(QPageSize(millimetres, QPageSize::Millimeter));
        printer.setFullPage(true);
        rect = cuiPrintMargins(GTex().GetText("GI_Sys_Printer_Margins", 0), dpi, printer.width(),
                               printer.height());
    }
};

// Keyed cells show "<key name initial><argument>", e.g. "Row_7".
cuiCellServe RowHandler() {
    return [](cmcCellCapsule& c, bool) -> uint8_t {
        if (c.cell) {
            c.displayText =
                (c.cell->key == CL_Mch_Text ? "Row_" : "Val_") + std::to_string(c.cell->argument);
        }
        return 0;
    };
}

class Print : public ::testing::Test {
  protected:
    Env env{kEntries};
    Host host;
};

}  // namespace

TEST(PrintMargins, MillimetresBecomePrinterPixelsTruncated) {
    struct Case {
        const char* text;
        int dpi, width, height;
        cuiPrintRect want;
    } cases[] = {
        // 10 mm at 600 dpi: 236.22 pixels.
        {"10,10,10,10", 600, 4960, 7016, {236, 236, 4723, 6779}},
        {"15,20,0,5", 300, 2480, 3508, {177, 236, 2480, 3448}},
        // Missing and bad values count as no margin; nothing is read past the text.
        {"", 600, 1000, 2000, {0, 0, 1000, 2000}},
        {"x,10", 254, 1000, 2000, {0, 100, 1000, 2000}},
        {"-5,1e9,nan,3", 254, 1000, 2000, {0, 0, 1000, 1970}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cuiPrintMargins(c.text, c.dpi, c.width, c.height), c.want) << c.text;
}

TEST(PrintPlan, PagesRepeatTheFixedPartAndNeverCutASpan) {
    using V = std::vector<cuiPrintSpan>;
    // Fixed 10; room for 30 more on each page.
    EXPECT_EQ(cuiPlanPages({10, 10, 10, 10, 10, 10, 10}, 1, 40), (V{{1, 3}, {4, 3}}));
    // An entry wider than the page still gets a page of its own.
    EXPECT_EQ(cuiPlanPages({10, 100, 10}, 1, 40), (V{{1, 1}, {2, 1}}));
    // Nothing beyond the fixed part: no pages.
    EXPECT_EQ(cuiPlanPages({10}, 1, 40), V{});
    // Entry 4 continues entry 3: the first page ends before 3 instead of between them.
    auto spans = [](int i) { return i == 4; };
    EXPECT_EQ(cuiPlanPages({10, 10, 10, 10, 10}, 1, 40, spans), (V{{1, 2}, {3, 2}}));
    // A span that cannot be kept whole (the page would be empty) is cut.
    auto always = [](int i) { return i >= 2; };
    EXPECT_EQ(cuiPlanPages({10, 10, 10, 10}, 1, 25, always), (V{{1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(Print, AWideSheetIsSplitIntoColumnPagesEachWithTheFixedColumn) {
    PdfTarget pdf({105, 148});  // A6
    {
        cuiSheetPrinter printer(pdf.printer, 120);
        const int pages = printer.PrintLink("TP_Wide", pdf.rect);
        EXPECT_GT(pages, 1);
        printer.End();
        EXPECT_EQ(PdfPageCount(pdf.path), pages);
    }
    const auto pages = PdfPages(pdf.path);
    ASSERT_GT(pages.size(), 1u);
    std::string all;
    for (const std::string& page : pages) {
        EXPECT_EQ(FirstWords(page), "Wide sheet");
        EXPECT_NE(page.find("PG-Q58LM Rev. 1.0"), std::string::npos);
        EXPECT_NE(page.find("VEXA Inc."), std::string::npos);
        EXPECT_NE(page.find("Fixhead"), std::string::npos);
        EXPECT_NE(page.find("Rowhead"), std::string::npos);
        all += page;
    }
    // Every other column exactly once, in order.
    size_t last = 0;
    for (const char* col : {"ColA", "ColB", "ColC", "ColD", "ColE", "ColF"}) {
        EXPECT_EQ(Count(all, col), 1u) << col;
        const size_t at = all.find(col);
        EXPECT_GT(at, last) << col;
        last = at;
    }
}

TEST_F(Print, ATallSheetIsSplitIntoRowPagesEachWithTheFixedRow) {
    PdfTarget pdf({105, 148});
    cuiSheetPrinter printer(pdf.printer, 120);
    printer.SetHandler(RowHandler());
    const int pages = printer.PrintLink("TP_Tall", pdf.rect);
    printer.End();
    ASSERT_GT(pages, 1);
    const auto texts = PdfPages(pdf.path);
    ASSERT_EQ(static_cast<int>(texts.size()), pages);
    std::string all;
    for (const std::string& page : texts) {
        EXPECT_EQ(Count(page, "Tophead"), 1u);
        all += page;
    }
    for (int r = 0; r < 90; ++r) {
        const std::string row = "Row_" + std::to_string(r) + " ";
        EXPECT_EQ(Count(all, row), 1u) << row;
    }
    // A row page is full before the next begins: the font was not shrunk.
    EXPECT_EQ(printer.LastFontSize(), 9 * 120 / 72);
}

TEST_F(Print, ASheetSlightlyTooLargeIsPrintedOnOnePageWithASmallerFont) {
    const int font = 9 * 120 / 72;
    int width = 0;
    {
        std::vector<QIcon> none;
        auto sheet = cuiSheet::Create(nullptr, "TP_Snug", &none);
        sheet->SetHandler(RowHandler());
        sheet->SetPrinting(1, font);
        sheet->Layout();
        width = sheet->ColWidth(0);
    }
    ASSERT_GT(width, 100);
    // The content is 5% narrower than the sheet (margins of 15 mm each side).
    const double mm = width * 0.95 * 25.4 / 120 + 30.0;
    PdfTarget pdf({mm, 148});
    ASSERT_LT(pdf.rect.Width(), width);
    cuiSheetPrinter printer(pdf.printer, 120);
    EXPECT_EQ(printer.PrintLink("TP_Snug", pdf.rect), 1);
    printer.End();
    EXPECT_LT(printer.LastFontSize(), font);
    EXPECT_GT(printer.LastFontSize(), font / 2);
    const auto texts = PdfPages(pdf.path);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Snug_"), std::string::npos);
}

TEST_F(Print, ColumnPagesNeverEndInsideASpanningHeading) {
    // A page wide enough for the fixed column, "a", "x" and half of "y": without the heading
    // that spans x and y the first page would end between them.
    std::vector<int> w;
    {
        std::vector<QIcon> none;
        auto sheet = cuiSheet::Create(nullptr, "TP_Spans", &none);
        sheet->SetPrinting(1, 9 * 120 / 72);
        sheet->Layout();
        for (int c = 0; c < 4; ++c) w.push_back(sheet->ColWidth(c));
    }
    const int content = w[0] + w[1] + w[2] + w[3] / 2;
    ASSERT_LE(w[0] + w[2] + w[3], content);
    PdfTarget pdf({(content + 0.5) * 25.4 / 120 + 30.0, 148});
    cuiSheetPrinter printer(pdf.printer, 120);
    ASSERT_EQ(printer.PrintLink("TP_Spans", pdf.rect), 2);
    printer.End();
    const auto texts = PdfPages(pdf.path);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("a_w"), std::string::npos);
    EXPECT_EQ(texts[0].find("x_w"), std::string::npos);
    for (const char* s : {"Pair_heading", "x_w", "y_w"})
        EXPECT_NE(texts[1].find(s), std::string::npos) << s;
}

TEST_F(Print, ASheetThatIsNotPrintablePrintsNothing) {
    PdfTarget pdf({105, 148});
    cuiSheetPrinter printer(pdf.printer, 120);
    EXPECT_EQ(printer.PrintLink("TP_NoPrint", pdf.rect), 0);
    EXPECT_FALSE(printer.PagePrinted());
}

TEST_F(Print, PrintAllFollowsPassportChannelsWithTalkGroupsThenBlackLists) {
    cuiStMch::Register();
    cmcEeprom& image = host.Document().Working();
    ASSERT_EQ(wa::ListCount(image, wa::kListSystem0), 0);
    // Two Passport channels with talk groups and blocked ASIDs.
    for (int i = 0; i < 2; ++i) {
        const int ch = wa::AddChannel(image, 0);
        ASSERT_EQ(ch, i);
        const int32_t r = wa::RecordAddress(0, ch);
        image.SetByte(r + rec::kName, 'A');
        image.SetByte(r + rec::kTrunk, static_cast<uint8_t>(2 + i));
        image.SetByte(r + rec::kBlackList, 0x40);
        // The talk groups carry IDs that the sheet must show.
        for (int t = 0; t < 2 + i; ++t) {
            indChRecord g;
            g.Load(image, kKindTalkGroup, t, {0, 0, ch});
            g.Set(indField::GrpRxId, uint32_t(100 + t));
            g.SetText(indField::GrpTag, "TG" + std::to_string(i) + std::to_string(t));
            g.Store(image);
        }
    }
    wa::SetListCount(image, wa::kListTalkGroups, 7);
    cmcEeprom before;
    before.Assign(image);
    PdfTarget pdf({297, 210}, 150);
    cuiSheetPrinter printer(pdf.printer, 150);
    cuiPrintJob job(printer, image, {"TP_Wide", "[St_Mch]GI_Sheet_Mch,P 1", "TP_Tall"}, pdf.rect);
    job.RunToEnd();
    EXPECT_FALSE(job.Active());

    const auto texts = PdfPages(pdf.path);
    ASSERT_EQ(texts.size(), printer.PageTitles().size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(FirstWords(texts[i]), Squeezed(printer.PageTitles()[i])) << "page " << i;
    const std::vector<std::string> want = {"Wide sheet",
                                           "Channels (Passport)",
                                           "Talk groups (Passport - CH:  1)",
                                           "Talk groups (Passport - CH:  2)",
                                           "ASID black list (Passport - CH:  1)",
                                           "ASID black list (Passport - CH:  2)",
                                           "Tall sheet"};
    EXPECT_EQ(printer.SheetTitles(), want);
    // The second channel's talk-group sheet lists its three talk groups.
    std::string groups;
    for (size_t i = 0; i < texts.size(); ++i)
        if (printer.PageTitles()[i] == want[3]) groups += texts[i];
    // (Tags are drawn in the display's segment form, the IDs as text.)
    for (const char* id : {" 100 ", " 101 ", " 102 "})
        EXPECT_EQ(Count(groups, id), 1u) << id << "\n" << groups;
    EXPECT_EQ(Count(groups, " 103 "), 0u) << groups;
    // Afterwards the channel-list state, the set window's channel and the list counts are those
    // of the main window again: printing changes nothing in the document.
    EXPECT_EQ(ChannelListState().mode, 0);
    EXPECT_EQ(cuiStMch::WindowChannel(), -1);
    EXPECT_EQ(wa::ListCount(image, wa::kListTalkGroups), 7);
    EXPECT_TRUE(image.Equal(before));
}

TEST_F(Print, CancelStopsEveryFurtherSheet) {
    PdfTarget pdf({105, 148});
    cuiSheetPrinter printer(pdf.printer, 120);
    bool abort = false;
    printer.SetAbortFlag(&abort);
    cuiPrintJob job(printer, host.Document().Working(), {"TP_Snug", "TP_Wide", "TP_Tall"},
                    pdf.rect);
    ASSERT_TRUE(job.Step());
    const int before = printer.Pages();
    EXPECT_EQ(before, 1);
    abort = true;
    job.RunToEnd();
    EXPECT_FALSE(job.Active());
    EXPECT_EQ(printer.Pages(), before);
    EXPECT_EQ(PdfPageCount(pdf.path), before);
}

// ---- Printing from the main window ------------------------------------------------------------

namespace {

struct MainPrint {
    maintest::MainWindow w;
    testsupport::TempDir dir;
    std::string path = dir.file("job.pdf");
    int setups = 0;

    MainPrint() {
        w.Build();
        w.main->PrintSession().setupDialog = [this](QPrinter& p, QWidget*) {
            ++setups;
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(path));
            p.setResolution(150);
            return true;
        };
        EXPECT_TRUE(w.main->OpenSheetLink(w.main->TreeLinks().front()));
    }
    cuiPrintSession& Session() { return w.main->PrintSession(); }
    // Runs the periodic task until the job ends; the number of steps.
    int RunOut() {
        int steps = 0;
        while (Session().Active() && steps < 10000) {
            w.main->RunPeriodicStep();
            ++steps;
        }
        return steps;
    }
};

}  // namespace

TEST(PrintFromMain, PrintAllPrintsOneSheetPerTickWhileTheWindowIsDisabled) {
    MainPrint m;
    const size_t sheets = m.w.main->TreeLinks().size();
    ASSERT_TRUE(m.w.main->StartPrint(true));
    EXPECT_EQ(m.setups, 1);
    EXPECT_FALSE(m.w.form->isEnabled());
    EXPECT_FALSE(m.w.main->QueryClose());
    ASSERT_NE(m.Session().Dialog(), nullptr);
    EXPECT_TRUE(m.Session().Dialog()->isVisible());
    EXPECT_EQ(m.Session().PagesPrinted(), 0);
    // No trunked channels in the initial file: one tree node per step, then the end.
    EXPECT_EQ(m.RunOut(), static_cast<int>(sheets) + 1);
    EXPECT_TRUE(m.w.form->isEnabled());
    EXPECT_EQ(m.Session().Dialog(), nullptr);
    EXPECT_GT(m.Session().PagesPrinted(), static_cast<int>(sheets) / 2);
    EXPECT_EQ(PdfPageCount(m.path), m.Session().PagesPrinted());
}

TEST(PrintFromMain, PrintCurrentPrintsTheShownSheetOnly) {
    MainPrint m;
    const std::string title = m.w.main->CurrentSheet()->PrintTitle();
    ASSERT_TRUE(m.w.main->StartPrint(false));
    EXPECT_EQ(m.RunOut(), 2);
    const auto titles = PageTitles(m.path);
    ASSERT_FALSE(titles.empty());
    for (const std::string& t : titles) EXPECT_EQ(t, title);
}

TEST(PrintFromMain, CancelInThePrintingDialogStopsEveryFurtherSheet) {
    MainPrint m;
    ASSERT_TRUE(m.w.main->StartPrint(true));
    m.w.main->RunPeriodicStep();
    const int pages = m.Session().PagesPrinted();
    ASSERT_GT(pages, 0);
    ASSERT_NE(m.Session().CancelButton(), nullptr);
    m.Session().CancelButton()->click();
    EXPECT_TRUE(m.Session().Aborted());
    m.RunOut();
    EXPECT_FALSE(m.Session().Active());
    EXPECT_TRUE(m.w.form->isEnabled());
    EXPECT_EQ(m.Session().PagesPrinted(), pages);
    EXPECT_EQ(PdfPageCount(m.path), pages);
}

TEST(PrintFromMain, NothingStartsWithoutAPrinterASheetOrTheSetup) {
    MainPrint m;
    // The setup dialog cancelled.
    m.Session().setupDialog = [&](QPrinter&, QWidget*) {
        ++m.setups;
        return false;
    };
    EXPECT_FALSE(m.w.main->StartPrint(true));
    EXPECT_EQ(m.setups, 1);
    EXPECT_TRUE(m.w.form->isEnabled());
    EXPECT_EQ(m.Session().Dialog(), nullptr);
    // No printer: the box, and no setup.
    {
        testsupport::MessageScript script;
        m.Session().printerAvailable = [] { return false; };
        EXPECT_FALSE(m.w.main->StartPrint(false));
        EXPECT_EQ(m.setups, 1);
        const auto lines = script.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("No printer is set up"), std::string::npos) << lines[0];
        m.Session().printerAvailable = {};
    }
    // No sheet shown.
    m.w.main->CloseSheet();
    EXPECT_FALSE(m.w.main->StartPrint(true));
    EXPECT_EQ(m.setups, 1);
    EXPECT_FALSE(testsupport::fileExists(m.path));
}

TEST(PrintFromMain, APrinterThatRefusesTheDocumentIsReported) {
    MainPrint m;
    m.path = m.dir.file("no/such/folder/job.pdf");
    testsupport::MessageScript script;
    ASSERT_TRUE(m.w.main->StartPrint(false));
    m.RunOut();
    EXPECT_FALSE(m.Session().Active());
    EXPECT_TRUE(m.w.form->isEnabled());
    EXPECT_EQ(m.Session().PagesPrinted(), 0);
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not be printed"), std::string::npos) << lines[0];
}

TEST(PrintFromMain, ThePreviewFollowsPrintAllInItsMenuAndIsEnabledWithIt) {
    MainPrint m;
    QAction* printAll = m.w.main->Menu()->Action(CL_Menu_File_Print_All);
    ASSERT_NE(printAll, nullptr);
    QMenu* file = nullptr;
    for (QObject* o : printAll->associatedObjects())
        if ((file = qobject_cast<QMenu*>(o))) break;
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    const qsizetype at = items.indexOf(printAll);
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, items.size());
    QAction* preview = items[at + 1];
    EXPECT_EQ(preview->objectName(), "PrintPreview");
    EXPECT_EQ(preview->text(), "Print Pre&view...");
    printAll->setEnabled(false);
    EXPECT_FALSE(preview->isEnabled());
    printAll->setEnabled(true);
    EXPECT_TRUE(preview->isEnabled());
}
