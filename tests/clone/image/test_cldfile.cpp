/*
 * Tests for cmcCldFile, which reads and writes the text clone file. The file holds a head line of
 * model number and variant in hex, '#' lines such as Comment and MapRev, then data lines made of a
 * four-digit address, a two-digit byte count and the bytes, each line ended by CR LF. Each test
 * binds a cmcCldFile to a patterned cmcEeprom, writes or hand-builds a file in a temporary folder,
 * and reads it back. It then checks the numbered result code, the image bytes and which addresses
 * count as loaded. A failed read must leave the image exactly as it was, a failed write must leave
 * the previous file, and Report must turn each nonzero code into its own warning.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/text/cmcGTex.h"
#include "platform/AtomicFile.h"

using testsupport::MessageScript;
using testsupport::TempDir;

namespace {

// Written into the head line as "2725", followed by the variant "0000".
constexpr uint16_t kModel = 0x2725;
constexpr int32_t kImageSize = 0x20000;
// A range whose start lies above its end, here (1, 0), ends the list. 0x0000 to 0x7FDF is 0x7FE0
// bytes, which at 16 bytes a line makes 2046 data lines.
const cmcCldRange kWholeMemory[] = {{0x0000, 0x7FDF}, {1, 0}};

// The overlay texts the messages are built from, read from the program's own overlay file.
class OverlayEnvironment : public ::testing::Environment {
  public:
    // Registered once for the whole test binary, so the message texts are loaded before any test
    // runs.
    void SetUp() override { GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL"); }
};
const auto* const kOverlay = ::testing::AddGlobalTestEnvironment(new OverlayEnvironment);

// An image with a recognisable pattern in every byte.
void Pattern(cmcEeprom& image, uint8_t seed) {
    image.SetSize(kImageSize);
    // Each byte is a*7+seed cut to 8 bits; for example a = 2 with seed 0x30 gives 0x3E. Two
    // different seeds give images that differ, so a byte the reader left alone shows.
    for (int32_t a = 0; a < kImageSize; ++a) image.SetByte(a, static_cast<uint8_t>(a * 7 + seed));
}

// A clone file object for this model that accepts map revisions up to 3.
struct CloneFile {
    cmcEeprom image;
    cmcCldFile file;
    // Starts below -1, the value Read passes when the file has no MapRev line, so that a test that
    // was never called also shows.
    int seenMapRev = -100;
    CloneFile() {
        Pattern(image, 0x30);
        file.SetImage(&image);
        file.SetModelNumber(kModel);
        file.SetModelVariant(0);
        file.SetQuiet(true);
        // Accepts revisions 3 and below; "#MapRev=4" then gives result 5.
        file.SetMapRevTest([this](int rev) {
            seenMapRev = rev;
            return rev <= 3;
        });
    }
};

std::string Head() {
    return "27250000\r\n#Comment=\r\n#MapRev=3\r\n";
}

// Builds one data line by hand; for example DataLine(0x10, {0xAA, 0xBB}) gives "001002AABB\r\n".
std::string DataLine(int address, const std::vector<uint8_t>& bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X%02X", address, static_cast<unsigned>(bytes.size()));
    std::string line = buf;
    for (const uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
    }
    return line + "\r\n";
}

// The message the object shows for a result, as the scripted log holds it, written out.
std::string LoggedMessage(int result) {
    // Indexed by the result code. Index 0 stays empty because result 0 is success and shows
    // nothing.
    static const char* const kTexts[] = {
        "",
        "The file cannot be opened.",
        "The file could not be written. The previous file was left unchanged.",
        "The file was made for a different transceiver model.",
        "The file was made for a different version of this transceiver model.",
        "The file's data layout revision is not supported by this program.",
        "The file is damaged or is not a clone file.",
        "The file does not contain all the data this program needs.",
        ("The file contains data this transceiver cannot take: addresses outside its memory, or "
         "settings that fail the data check."),
        "The file was made by a newer version of this program.",
    };
    // The scripted log holds the message as tab-separated fields, with the line breaks of the head
    // text written as escaped "\n".
    return std::string(
               "\twarning\tPG-Q58LM Cloning Software\tThe file could not be "
               "processed.\\n\\n") +
           kTexts[result] + "\tok";
}

}  // namespace

TEST(CldFile, WritesAlignedLinesInTheDocumentedLayout) {
    TempDir dir;
    CloneFile c;
    c.file.SetComment("MY RADIO");
    c.file.SetMapRev(3);
    // 0x05 to 0x12 is cut at the 16-byte grid into 11 bytes at 0x0005 and 3 bytes at 0x0010. The
    // range after (1, 0) is never written.
    const cmcCldRange ranges[] = {{0x0005, 0x0012}, {1, 0}, {0x20, 0x2F}};
    ASSERT_EQ(c.file.Write(dir.file("a.icf"), ranges), 0);
    std::string expected = "27250000\r\n#Comment=MY RADIO\r\n#MapRev=3\r\n";
    std::vector<uint8_t> first;
    for (int32_t a = 5; a < 16; ++a) first.push_back(c.image.GetByte(a));
    expected += DataLine(0x0005, first);
    expected +=
        DataLine(0x0010, {c.image.GetByte(0x10), c.image.GetByte(0x11), c.image.GetByte(0x12)});
    EXPECT_EQ(testsupport::readFile(dir.file("a.icf")), expected);  // nothing after the (1, 0) end
}

TEST(CldFile, WholeMemoryRoundTripsThrough2046Lines) {
    TempDir dir;
    CloneFile out;
    out.file.SetComment("line\nbreak");  // written as one line so that the file reads back
    out.file.SetMapRev(3);
    ASSERT_EQ(out.file.Write(dir.file("m.icf"), kWholeMemory), 0);
    const std::string text = testsupport::readFile(dir.file("m.icf"));
    size_t lines = 0;
    for (const char ch : text) lines += ch == '\n';
    // Three head lines plus 0x7FE0 / 16 = 2046 data lines.
    EXPECT_EQ(lines, 3u + 2046u);
    EXPECT_NE(text.find("#Comment=line break\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n7FD010"), std::string::npos);  // last line: 0x7FD0, 16 bytes

    CloneFile in;
    // The reader's own pattern uses a different seed, so the loop below can tell bytes the file
    // wrote from bytes it left alone.
    Pattern(in.image, 0x99);
    ASSERT_EQ(in.file.Read(dir.file("m.icf"), kWholeMemory), 0);
    EXPECT_EQ(in.seenMapRev, 3);
    for (int32_t a = 0; a < kImageSize; ++a) {
        const uint8_t expected =
            a <= 0x7FDF ? out.image.GetByte(a) : static_cast<uint8_t>(a * 7 + 0x99);
        ASSERT_EQ(in.image.GetByte(a), expected) << a;  // bytes outside the file stay as they were
    }
    // Loaded answers from the map built while reading: 0x7FDF came from the file and 0x7FE0 did
    // not.
    EXPECT_TRUE(in.file.Loaded(0x7FDF));
    EXPECT_FALSE(in.file.Loaded(0x7FE0));
}

TEST(CldFile, ReadResultsAndFailedReadsLeaveTheImageAlone) {
    const std::string full255 = DataLine(0x0100, std::vector<uint8_t>(255, 0xAB));  // 516 + CR LF
    // Inserting "00" at index 6, right after the address and count, puts 256 bytes under a count
    // of 0xFF, 518 characters in all.
    std::string long518 = full255;
    long518.insert(6, "00");
    struct Case {
        const char* name;
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"empty file", "", 6},
        {"head without line end", "27250000", 6},
        {"head with a letter", "2725000A\r\n", 6},
        {"head too long", "272500000\r\n", 6},
        {"other model", "27260000\r\n#MapRev=3\r\n" + DataLine(0, {1}), 3},
        {"other variant", "27250001\r\n#MapRev=3\r\n" + DataLine(0, {1}), 4},
        {"map revision refused", "27250000\r\n#MapRev=4\r\n" + DataLine(0, {1}), 5},
        {"only a head", "27250000\n", 0},
        {"bare line feeds", "27250000\n#MapRev=3\n0000021122\n", 0},
        {"empty line", Head() + "\r\n", 6},
        {"count of zero", Head() + "00000000\r\n", 6},
        {"last line without its end", Head() + "0000021122", 6},
        {"lower-case digits", Head() + "0000021a2b\r\n", 0},
        {"not a digit", Head() + "00000211G2\r\n", 6},
        {"count disagrees", Head() + "000003112233445566\r\n", 6},
        {"count 255 in 516 characters", Head() + full255, 0},
        {"518 characters", Head() + long518, 6},
        {"line over the read limit", Head() + std::string(800, '0') + "\r\n", 6},
        {"comment anywhere", Head() + DataLine(0, {1}) + "#note\r\n" + DataLine(1, {2}), 0},
        {"address above the clone memory", "27250000\r\n#MapRev=3\r\n" + DataLine(0xFFF0, {1, 2}),
         0},
        {"binary data", Head() + std::string("\x00\xFF\x01\n", 4), 6},
        {"good lines then a bad one", Head() + DataLine(0, {9, 9}) + DataLine(16, {9}) + "zz\r\n",
         6},
    };
    // Each case below gets a fresh CloneFile and a snapshot of its image.
    TempDir dir;
    for (const Case& k : cases) {
        CloneFile c;
        cmcEeprom before;
        before.Assign(c.image);
        testsupport::writeFile(dir.file("r.icf"), k.text);
        EXPECT_EQ(c.file.Read(dir.file("r.icf")), k.result) << k.name;
        // Even "good lines then a bad one" must leave the image unchanged, so no byte is stored
        // before the whole file has passed.
        if (k.result != 0) {
            EXPECT_TRUE(c.image.Equal(before)) << k.name;
        }
    }
}

TEST(CldFile, DataBeyondASmallImageIsRefused) {
    TempDir dir;
    CloneFile c;
    // 0x20 bytes: the line at 0x18 with 8 bytes ends at 0x1F and fits, while the line at 0x1C with
    // 5 bytes reaches 0x20, one past the end.
    c.image.SetSize(0x20);
    c.file.SetImage(&c.image);
    testsupport::writeFile(dir.file("r.icf"), Head() + DataLine(0x18, std::vector<uint8_t>(8, 1)) +
                                                  DataLine(0x1C, std::vector<uint8_t>(5, 1)));
    EXPECT_EQ(c.file.Read(dir.file("r.icf")), 8);
    // SetSize cleared the image to 0, so this shows that even the line that fit was not applied.
    EXPECT_EQ(c.image.GetByte(0x18), 0);
}

TEST(CldFile, LaterLineForTheSameAddressWins) {
    TempDir dir;
    CloneFile c;
    // The second line overlaps byte 1 of the first; only that byte changes.
    testsupport::writeFile(dir.file("r.icf"), Head() + DataLine(0, {1, 2, 3}) + DataLine(1, {7}));
    ASSERT_EQ(c.file.Read(dir.file("r.icf")), 0);
    EXPECT_EQ(c.image.GetByte(0), 1);
    EXPECT_EQ(c.image.GetByte(1), 7);
    EXPECT_EQ(c.image.GetByte(2), 3);
}

TEST(CldFile, MapRevisionAsTheTestSeesIt) {
    struct Case {
        const char* lines;
        int seen;
    };
    const Case cases[] = {
        {"#Comment=x\r\n", -1},  // no MapRev line: stays -1
        {"#MapRev=2\r\n", 2},
        {"#MapRev=\r\n", 0},
        {"#MapRev=99999999999\r\n", 2147483647},
        {"#MapRev=1\r\n#MapRev=3\r\n", 3},  // the last one before the first data line counts
    };
    TempDir dir;
    for (const Case& k : cases) {
        CloneFile c;
        testsupport::writeFile(dir.file("r.icf"),
                               std::string("27250000\r\n") + k.lines + DataLine(0, {1}));
        c.file.Read(dir.file("r.icf"));
        EXPECT_EQ(c.seenMapRev, k.seen) << k.lines;
    }
    CloneFile none;
    // An empty test refuses every revision, giving result 5 as a refused revision does.
    none.file.SetMapRevTest({});  // without a test every data line is refused
    testsupport::writeFile(dir.file("r.icf"), Head() + DataLine(0, {1}));
    EXPECT_EQ(none.file.Read(dir.file("r.icf")), 5);
}

TEST(CldFile, HeadTestDecidesInsteadOfTheModelCodes) {
    TempDir dir;
    // Neither the model 1234 nor the variant 0056 matches this CloneFile, so only the head test
    // can let the file through.
    testsupport::writeFile(dir.file("r.icf"), "12340056\r\n#MapRev=3\r\n" + DataLine(0, {1}));
    struct Case {
        bool accept;
        int error;
        int result;
    };
    // When the head test refuses, a nonzero error it sets (9) is the result; an error left at 0
    // falls back to 3, the other-model result.
    const Case cases[] = {{true, 0, 0}, {false, 9, 9}, {false, 0, 3}};
    for (const Case& k : cases) {
        CloneFile c;
        uint16_t number = 0, variant = 0;
        c.file.SetHeadTest([&](uint16_t n, uint16_t v, int& error) {
            number = n;
            variant = v;
            error = k.error;
            return k.accept;
        });
        EXPECT_EQ(c.file.Read(dir.file("r.icf")), k.result);
        EXPECT_EQ(number, 0x1234);
        EXPECT_EQ(variant, 0x0056);
    }
}

TEST(CldFile, CompletenessAgainstTheRangeList) {
    TempDir dir;
    // 16 bytes at 0x10 and 2 bytes at 0x40. A third byte at 0x40 reaches 0x42, which is outside
    // both ranges and gives result 8 rather than 7.
    const cmcCldRange wanted[] = {{0x10, 0x1F}, {0x40, 0x41}, {1, 0}};
    struct Case {
        const char* name;
        std::string body;
        int result;
    };
    const Case cases[] = {
        {"exactly the ranges", DataLine(0x10, std::vector<uint8_t>(16, 1)) + DataLine(0x40, {1, 2}),
         0},
        {"one byte missing", DataLine(0x10, std::vector<uint8_t>(15, 1)) + DataLine(0x40, {1, 2}),
         7},
        {"one byte too many",
         DataLine(0x10, std::vector<uint8_t>(16, 1)) + DataLine(0x40, {1, 2, 3}), 8},
        {"nothing at all", "", 7},
    };
    for (const Case& k : cases) {
        CloneFile c;
        cmcEeprom before;
        before.Assign(c.image);
        testsupport::writeFile(dir.file("r.icf"), Head() + k.body);
        EXPECT_EQ(c.file.Read(dir.file("r.icf"), wanted), k.result) << k.name;
        if (k.result != 0) {
            EXPECT_TRUE(c.image.Equal(before)) << k.name;
        }
        // The maps survive the read for a further check by the caller.
        EXPECT_EQ(c.file.CheckComplete(wanted), k.result) << k.name;
    }
    cmcCldFile unbound;
    // A file that never read anything has loaded nothing, so every wanted range is missing.
    EXPECT_EQ(unbound.CheckComplete(wanted), 7);
}

TEST(CldFile, FailedWriteKeepsThePreviousFile) {
    using platform::testing::FileFault;
    struct Case {
        const char* name;
        FileFault fault;
        int nth;
        bool targetIsFolder;
        int result;
    };
    // A refused temporary file gives 1 (cannot be opened); every later failure gives 2 (could not
    // be written). nth picks which occurrence of the operation fails.
    const Case cases[] = {
        {"temporary file refused", FileFault::Create, 1, false, 1},
        {"first write fails", FileFault::Write, 1, false, 2},
        {"a later write fails", FileFault::Write, 2, false, 2},
        {"fsync fails", FileFault::Fsync, 1, false, 2},
        {"rename refused", FileFault::Rename, 1, false, 2},
        {"rename over a folder", FileFault::None, 1, true, 2},
    };
    for (const Case& k : cases) {
        TempDir dir;
        const std::string target = dir.file("keep.icf");
        const std::string previous = "27250000\r\n#Comment=old\r\n#MapRev=3\r\n0000011E\r\n";
        if (k.targetIsFolder) {
            // A folder at the target's name makes the final rename fail without any injected
            // fault.
            ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
        } else {
            testsupport::writeFile(target, previous);
        }
        CloneFile c;
        platform::testing::setFileFault(k.fault, k.nth);
        EXPECT_EQ(c.file.Write(target, kWholeMemory), k.result) << k.name;
        // Cleared before the checks, so that reading the target back is not itself faulted.
        platform::testing::setFileFault(FileFault::None);
        if (!k.targetIsFolder) {
            EXPECT_EQ(testsupport::readFile(target), previous) << k.name;
        }
        // Only the target remains: the temporary file is removed on every failure.
        EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"keep.icf"})
            << k.name;
    }
}

TEST(CldFile, WhatCannotBeOpenedGivesResult1) {
    TempDir dir;
    CloneFile c;
    EXPECT_EQ(c.file.Write(dir.file("no/such.icf"), kWholeMemory), 1);
    EXPECT_EQ(c.file.Read(dir.file("missing.icf")), 1);
    EXPECT_EQ(c.file.Read(dir.path()), 1);   // a folder
    // An endless device is refused with the same result as a missing file rather than being read
    // forever.
    EXPECT_EQ(c.file.Read("/dev/zero"), 1);  // a device that never ends
}

TEST(CldFile, LongCommentStillReadsBack) {
    TempDir dir;
    CloneFile c;
    // 2000 characters, well past the 800-character data line that fails with 6 above, still reads
    // back with result 0.
    c.file.SetComment(std::string(2000, 'c'));
    ASSERT_EQ(c.file.Write(dir.file("c.icf"), kWholeMemory), 0);
    EXPECT_EQ(c.file.Read(dir.file("c.icf"), kWholeMemory), 0);
}

TEST(CldFile, EveryResultShowsItsOwnWarningOnce) {
    MessageScript script;
    cmcCldFile file;
    // Codes 0 and 10 add no line, so line i-1 of the log belongs to result i.
    for (int result = 0; result <= 10; ++result) file.Report(result);
    const std::vector<std::string> lines = script.lines();
    ASSERT_EQ(lines.size(), 9u);  // nothing for 0 and for an unknown code
    for (int result = 1; result <= 9; ++result) {
        const std::string& line = lines[static_cast<size_t>(result - 1)];
        EXPECT_NE(line.find(LoggedMessage(result)), std::string::npos) << line;
    }
    // Keys differ per result, so no two messages are alike.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i - 1], lines[i]);
}

TEST(CldFile, ReadAndWriteReportTheirOwnFailures) {
    TempDir dir;
    MessageScript script;
    CloneFile c;
    // With quiet off, only the failed read adds a line; the write and read that succeed add none.
    c.file.SetQuiet(false);
    EXPECT_EQ(c.file.Read(dir.file("missing.icf")), 1);
    EXPECT_EQ(c.file.Write(dir.file("ok.icf"), kWholeMemory), 0);
    EXPECT_EQ(c.file.Read(dir.file("ok.icf"), kWholeMemory), 0);
    const std::vector<std::string> lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(LoggedMessage(cmcCldFile::kFileOpen)), std::string::npos);
}
