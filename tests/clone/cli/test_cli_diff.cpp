// q58clone diff as a user runs it: two clone files saved by the document, differing in what a
// user edits and in a byte that no cell shows.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "TestSupport.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indRecordKind.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CliDiff : public ::testing::Test {
  protected:
    void SetUp() override {
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        ASSERT_EQ(document.LoadInitial(testsupport::binDir() + "/PGQ58LM_0.icf"), 0);
        document.New();
    }
    struct Run {
        int status = -1;
        std::string out, err;
    };
    Run Diff(const std::string& a, const std::string& b) {
        testsupport::ChildProcess child;
        EXPECT_TRUE(child.start(testsupport::binDir() + "/q58clone", {"diff", a, b},
                                {"Q58_MESSAGE_LOG=" + messages.logPath()}));
        Run r;
        r.status = child.wait(120s);
        r.out = child.out();
        r.err = child.err();
        return r;
    }

    testsupport::TempDir dir;
    testsupport::MessageScript messages;
    indDocument document;
};

}  // namespace

TEST_F(CliDiff, OneNameOneSettingAndOneUnshownByteGiveThreeLines) {
    const std::string a = dir.file("a.icf"), b = dir.file("b.icf");
    ASSERT_EQ(document.Save(a, true), 0);

    cmcEeprom& image = document.Working();
    indChRecord r;
    ASSERT_TRUE(r.Load(image, kKindChannel1, 0, {2, 2, 0}));
    r.SetText(indField::Name, "S5B8");  // letters and digits painted alike: stored text shown
    r.Store(image);
    const uint8_t squelch = image.GetByte(274);  // squelch level, a setting
    image.SetByte(274, uint8_t(squelch + 1));
    image.SetByte(0x0300, uint8_t(image.GetByte(0x0300) ^ 0x41));  // shown by no cell
    ASSERT_EQ(document.Save(b, true), 0);

    const Run same = Diff(a, a);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");

    const Run r2 = Diff(a, b);
    EXPECT_EQ(r2.status, 1) << r2.err;
    const auto lines = Lines(r2.out);
    ASSERT_EQ(lines.size(), 3u) << r2.out;
    // Sheets as the tree names them, in its order; fields as the sheets caption them.
    EXPECT_EQ(lines[0], "Audio, display and set mode\tSquelch level (0 to 255)\t" +
                            std::to_string(squelch) + "\t" + std::to_string(squelch + 1))
        << lines[0];
    EXPECT_EQ(lines[1], "Conventional channels, row 1\tName\tCH 1\tS5B8") << lines[1];
    EXPECT_EQ(lines[2].rfind("Memory\t0x0300-0x0300\t", 0), 0u) << lines[2];

    // Swapped, the values swap; a file that cannot be opened gives its file result.
    const Run back = Diff(b, a);
    EXPECT_EQ(back.status, 1);
    ASSERT_EQ(Lines(back.out).size(), 3u) << back.out;
    EXPECT_NE(Lines(back.out)[1].find("\tS5B8\t"), std::string::npos) << back.out;
    const Run missing = Diff(a, dir.file("none.icf"));
    EXPECT_EQ(missing.status, 2);
}

TEST_F(CliDiff, ACloneCommentIsOneLineThoughTheProgramKeepsACopyOfIt) {
    const std::string a = dir.file("a.icf"), b = dir.file("b.icf");
    ASSERT_EQ(document.Save(a, true), 0);
    // Both comment lines as the sheet's cells store them; saving copies them elsewhere too.
    const std::string first = "WORKSHOP 7", second = "FLEET B";
    document.Working().WriteBlock(0x01C0, reinterpret_cast<const uint8_t*>(first.data()),
                                  int32_t(first.size()));
    document.Working().WriteBlock(0x01D0, reinterpret_cast<const uint8_t*>(second.data()),
                                  int32_t(second.size()));
    ASSERT_EQ(document.Save(b, true), 0);

    const Run r = Diff(a, b);
    EXPECT_EQ(r.status, 1) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].rfind("RX-Q58LM transceiver\tComment line 1 (16 characters)\t", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("\tWORKSHOP 7"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("RX-Q58LM transceiver\tComment line 2 (16 characters)\t", 0), 0u)
        << lines[1];
}
