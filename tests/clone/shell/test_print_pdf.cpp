// PGQ58LM --print-pdf OUT.pdf FILE: a clone file printed (Print All) into a PDF without a window,
// from the initial file and from a radio's memory read off the simulator; failures exit with the
// file's result code and say why on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "clone/ui/PrintTestSupport.h"
#include "support/RadioSim.h"

using namespace printtest;

namespace {

const std::string kProgram = testsupport::binDir() + "/PGQ58LM";

struct PdfRun {
    int status = -1;
    std::string err;
};

PdfRun PrintPdf(const std::vector<std::string>& args) {
    testsupport::ChildProcess child;
    std::vector<std::string> all = {"--print-pdf"};
    all.insert(all.end(), args.begin(), args.end());
    PdfRun r;
    if (!child.start(kProgram, all)) return r;
    r.status = child.wait(std::chrono::seconds(120));
    r.err = child.err();
    return r;
}

// The first page from `from` on whose title starts with title.
size_t IndexOf(const std::vector<std::string>& titles, const std::string& title, size_t from = 0) {
    for (size_t i = from; i < titles.size(); ++i)
        if (titles[i].rfind(title, 0) == 0) return i;
    return std::string::npos;
}

}  // namespace

TEST(PrintPdf, TheInitialFilePrintsEverySheetWithHeaderAndFooter) {
    testsupport::TempDir dir;
    const std::string out = dir.file("initial.pdf");
    const PdfRun r = PrintPdf({out, testsupport::binDir() + "/PGQ58LM_0.icf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto pages = PdfPages(out);
    ASSERT_GT(pages.size(), 5u);
    EXPECT_EQ(PdfPageCount(out), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_FALSE(FirstWords(pages[i]).empty()) << "page " << i;
        EXPECT_EQ(Count(pages[i], "PG-Q58LM Rev. 1.0"), 1u) << "page " << i;
        EXPECT_EQ(Count(pages[i], "VEXA Inc."), 1u) << "page " << i;
    }
    // The initial file holds no trunked channels: no set-window sheets.
    const auto titles = PageTitles(out);
    EXPECT_EQ(IndexOf(titles, "Talk groups"), std::string::npos);
    EXPECT_EQ(IndexOf(titles, "Repeaters"), std::string::npos);
}

TEST(PrintPdf, ARadiosMemoryPrintsTheSetWindowsAfterItsTrunkedChannels) {
    testsupport::RadioSim sim;
    ASSERT_TRUE(sim.start({"--channels", "60"})) << sim.startError();
    ASSERT_TRUE(sim.stop());
    testsupport::TempDir dir;
    // A user's path is used as it is, not converted.
    const std::string out = dir.file("Funkger\xC3\xA4t 7.pdf");
    const PdfRun r = PrintPdf({out, sim.savePath()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto titles = PageTitles(out);
    ASSERT_FALSE(titles.empty());
    // Passport: the channel sheet, then talk groups, then black lists; then LTR with repeaters
    // and talk groups.
    const size_t passport = IndexOf(titles, "Channels (Passport)");
    const size_t groups = IndexOf(titles, "Talk groups (Passport - CH: 1)", passport);
    const size_t black = IndexOf(titles, "ASID black list (Passport - CH: 1)", passport);
    const size_t ltr = IndexOf(titles, "Channels (LTR)", passport);
    const size_t repeaters = IndexOf(titles, "Repeaters (LTR - CH: 1)", ltr);
    const size_t ltrGroups = IndexOf(titles, "Talk groups (LTR - CH: 1)", ltr);
    for (size_t at : {passport, groups, black, ltr, repeaters, ltrGroups})
        ASSERT_NE(at, std::string::npos);
    EXPECT_LT(passport, groups);
    EXPECT_LT(groups, black);
    EXPECT_LT(black, ltr);
    EXPECT_LT(ltr, repeaters);
    EXPECT_LT(repeaters, ltrGroups);
    // No talk-group sheet among the black lists, no repeaters among the LTR talk groups.
    for (size_t i = black; i < ltr; ++i)
        EXPECT_EQ(titles[i].rfind("ASID black list (Passport", 0), 0u) << "page " << i;
    for (size_t i = ltrGroups; i < titles.size(); ++i)
        EXPECT_NE(titles[i].rfind("Repeaters", 0), 0u) << "page " << i;
}

TEST(PrintPdf, FailuresExitWithTheirCodeAndSayWhy) {
    testsupport::TempDir dir;
    const std::string initial = testsupport::binDir() + "/PGQ58LM_0.icf";
    const std::string garbage = dir.file("garbage.icf");
    testsupport::writeFile(garbage, "this is not a clone file\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // part of standard error
    } cases[] = {
        {{dir.file("a.pdf"), dir.file("missing.icf")}, 1, "could not be processed"},
        {{dir.file("b.pdf"), garbage}, -2, "could not be processed"},
        {{dir.file("no/such/folder/c.pdf"), initial}, 74, "no/such/folder/c.pdf"},
        {{dir.file("d.pdf")}, 2, "usage"},
    };
    for (const Case& c : cases) {
        const PdfRun r = PrintPdf(c.args);
        if (c.status == -2) {
            EXPECT_GT(r.status, 0) << c.args[1];
            EXPECT_LT(r.status, 10) << c.args[1];
        } else {
            EXPECT_EQ(r.status, c.status) << c.args[0];
        }
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status != 74) EXPECT_FALSE(testsupport::fileExists(c.args[0])) << c.args[0];
    }
}
