/*
 * Checks cmcGTex, the keyed text table over an overlay file, by writing overlay text to a
 * temporary file and reading it back through GetText, GetTextBlock and HasKey. The tests pin down
 * how reading runs on past an entry's end into the next header, that CR-LF and LF both end lines,
 * that only the first SetFile is taken, and that reading in order and a 64-line cache spare file
 * reads, as FileLineReads counts them. Lines longer than 8191 characters come back in parts. The
 * death test runs the failure path in a child process, which must exit with code 3 and leave one
 * message in the scripted log.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "clone/text/cmcGTex.h"

using testsupport::MessageScript;
using testsupport::TempDir;

namespace {

// A table over an overlay written to a temporary file.
struct Overlay {
    TempDir dir;
    std::string path;
    cmcGTex table;
    // Members are built in declaration order, so dir exists before path is made from it, and
    // SetFile gets the path only after the text is written.
    explicit Overlay(const std::string& text) : path(dir.file("T.OVL")) {
        testsupport::writeFile(path, text);
        table.SetFile(path);
    }
};

// Alpha and Beta can be found by key; the #End_Of_Ovl line hides Gamma from lookups, though
// reading past Beta's end still returns that marker line as text.
const char* const kSample =
    "#Alpha\n"
    "a0\n"
    "a1\n"
    "#\n"
    "#Beta\n"
    "b0\n"
    "b1\n"
    "#End_Of_Ovl\n"
    "#Gamma\n"
    "g0\n";

}  // namespace

TEST(GTex, ReadsLinesOfAnEntry) {
    Overlay o(kSample);
    struct Case {
        const char* key;
        int line;
        const char* text;
    } cases[] = {
        {"Alpha", 0, "a0"},    {"Alpha", 1, "a1"},
        {"Alpha", 2, "#"},      // a lone "#" is an ordinary line of the entry before it
        {"Alpha", 3, "#Beta"},  // past the entry's end reading goes on into the file
        {"Beta", 1, "b1"},     {"Beta", 2, "#End_Of_Ovl"},
        {"Alpha", 1, "a1"},  // backwards: restarts at the entry's first line
        {"Beta", 0, "b0"},
    };
    // The cases run in order on one table, so each lookup starts from where the previous one left
    // off: Beta 1 after Alpha 3 moves forward, and Alpha 1 after Beta 2 must go back.
    for (const auto& c : cases) {
        EXPECT_EQ(o.table.GetText(c.key, c.line), c.text) << c.key << " line " << c.line;
    }
}

TEST(GTex, CrLfAndLfAreBothLineEnds) {
    Overlay o("#One\r\nfirst\r\nsecond\r\n#\r\n#Two\nthird\n#End_Of_Ovl\r\n");
    EXPECT_EQ(o.table.GetText("One"), "first");
    EXPECT_EQ(o.table.GetText("One", 1), "second");
    EXPECT_EQ(o.table.GetText("One", 2), "#");
    EXPECT_EQ(o.table.GetText("Two"), "third");
    // The block stops at the lone '#' line and has no trailing line break here.
    EXPECT_EQ(o.table.GetTextBlock("One"), "first\nsecond");
}

TEST(GTex, TextBlockTrimsAndStopsAtHash) {
    Overlay o("#Msg\n  Line one  \n\tLine two\n\n#Next\nx\n#End_Of_Ovl\n");
    // Leading and trailing blanks and tabs are trimmed from each line; the empty line before #Next
    // still adds its line break, which gives the trailing \n.
    EXPECT_EQ(o.table.GetTextBlock("Msg"), "Line one\nLine two\n");
}

TEST(GTex, KeysAreCaseSensitiveAndEndOfOvlHidesTheRest) {
    Overlay o(kSample);
    EXPECT_TRUE(o.table.HasKey("Beta"));
    EXPECT_FALSE(o.table.HasKey("beta"));
    EXPECT_FALSE(o.table.HasKey("Gamma"));
    // End_Of_Ovl itself counts as a key, while Gamma after it does not.
    EXPECT_TRUE(o.table.HasKey("End_Of_Ovl"));
}

TEST(GTex, FileNameIsAcceptedOnce) {
    Overlay o(kSample);
    // The second name is refused with false, and reads still come from the first file.
    EXPECT_FALSE(o.table.SetFile("/elsewhere.OVL"));
    EXPECT_EQ(o.table.GetText("Beta"), "b0");
}

TEST(GTex, ReadingLinesInOrderDoesNotRescan) {
    std::string text = "#Long\n";
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    text += "#End_Of_Ovl\n";
    Overlay o(text);
    ASSERT_EQ(o.table.GetText("Long", 0), "line 0");
    const uint64_t before = o.table.FileLineReads();
    for (int i = 1; i < 300; ++i)
        ASSERT_EQ(o.table.GetText("Long", i), "line " + std::to_string(i));
    EXPECT_EQ(o.table.FileLineReads() - before, 299u);
}

TEST(GTex, CacheKeepsTheLast64Lines) {
    std::string text = "#K\n";
    for (int i = 0; i < 70; ++i) text += "l" + std::to_string(i) + "\n";
    text += "#End_Of_Ovl\n";
    Overlay o(text);
    for (int i = 0; i < 64; ++i) o.table.GetText("K", i);
    uint64_t reads = o.table.FileLineReads();
    o.table.GetText("K", 63);  // a cached line comes from the cache
    EXPECT_EQ(o.table.FileLineReads(), reads);
    o.table.GetText("K", 64);  // the 65th distinct line drops the least recently used: line 0
    reads = o.table.FileLineReads();
    o.table.GetText("K", 0);
    EXPECT_EQ(o.table.FileLineReads(), reads + 1);
}

TEST(GTex, DeepKeysMoveToTheFrontAndStayFindable) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "#K" + std::to_string(i) + "\nv" + std::to_string(i) + "\n";
    text += "#End_Of_Ovl\n";
    Overlay o(text);
    // Index everything, then look keys up in an order that reshuffles the index.
    EXPECT_FALSE(o.table.HasKey("missing"));
    for (int round = 0; round < 3; ++round) {
        // Three rounds over K29, K26, ..., K2 give the lookups a new order; the last loop checks
        // that all 30 keys still give their values.
        for (int i = 29; i >= 0; i -= 3) {
            EXPECT_EQ(o.table.GetText("K" + std::to_string(i)), "v" + std::to_string(i));
        }
    }
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(o.table.GetText("K" + std::to_string(i)), "v" + std::to_string(i));
}

TEST(GTex, LongLinesAreReadInParts) {
    const std::string longLine(8191 + 10, 'x');
    Overlay o("#L\n" + longLine + "\nafter\n#End_Of_Ovl\n");
    EXPECT_EQ(o.table.GetText("L", 0), std::string(8191, 'x'));
    EXPECT_EQ(o.table.GetText("L", 1), std::string(10, 'x'));
    EXPECT_EQ(o.table.GetText("L", 2), "after");
}

// The failure path ends the process: run it in a child and read the scripted message log.
TEST(GTexDeath, MissingKeyOrFileEndsWithTheGtexBox) {
    struct Case {
        const char* name;
        bool fileExists;
        const char* key;
        int line;
    } cases[] = {
        {"missing key", true, "Nope", 0},
        {"key behind End_Of_Ovl", true, "Gamma", 0},
        {"missing file", false, "GI_Sys_AppTitle", 0},
        {"line past the end of the file", true, "Beta", 5},
    };
    for (const auto& c : cases) {
        MessageScript script;
        TempDir dir;
        const std::string path = dir.file("X.OVL");
        if (c.fileExists) testsupport::writeFile(path, kSample);
        // The block runs in a child process; only exit code 3 is checked, and the empty pattern
        // accepts any stderr.
        EXPECT_EXIT(
            {
                cmcGTex t;
                t.SetFile(path);
                t.GetText(c.key, c.line);
            },
            ::testing::ExitedWithCode(3), "")
            << c.name;
        const auto lines = script.lines();
        // The message the child showed is read back in the parent from the script's log; its title
        // field is test_clone_text and its text names the key that was asked for.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find("\terror\ttest_clone_text\tGTEX Error !\\nThe index '" +
                                std::string(c.key) + "' was not found.\tok"),
                  std::string::npos)
            << lines[0];
    }
}
