/*
 * Tests for indDataCheck and indDocFile against a memory image built to pass the strict check.
 * GoodMemory places three head bytes at 0, a maker text at 0x0100, the map revision at 0x0108 and
 * the model at 0x010A. It also writes a big-endian end pointer U at 0x0422 and the closing text at
 * U + 504. Each case spoils one of these fields and checks what the relaxed and strict forms of
 * Bad report. Further tests cover the newer-data flag, the comment text, and how Save and Open
 * refuse a file whose end pointer carries a write beyond 0x7FDF.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDataCheck.h"
#include "clone/image/indDocFile.h"
#include "clone/text/cmcGTex.h"

namespace {

constexpr int32_t kSize = 0x10000;

// Memory that passes the strict check: head, maker text, model, end pointer and closing text.
void GoodMemory(cmcEeprom& image, uint16_t u = 0x0500) {
    image.SetSize(kSize);
    const uint8_t head[] = {0x27, 0x21, 0x01};
    image.WriteBlock(0, head, 3);
    image.WriteBlock(0x0100, reinterpret_cast<const uint8_t*>("VEXA Inc"), 8);
    image.SetByte(0x0108, 3);
    image.SetByte(0x010A, 0x27);
    image.SetByte(0x010B, 0x25);
    // U is stored high byte first; with the default 0x0500 the closing text starts at 0x06F8.
    image.SetByte(0x0422, static_cast<uint8_t>(u >> 8));
    image.SetByte(0x0423, static_cast<uint8_t>(u));
    image.WriteBlock(u + 504, reinterpret_cast<const uint8_t*>("VEXA Inc"), 8);
}

}  // namespace

TEST(DataCheck, RelaxedAndStrictForms) {
    struct Case {
        const char* what;
        int32_t address;
        uint8_t value;
        bool badRelaxed;
        bool badStrict;
    };
    // The relaxed form catches only the head bytes and a map revision above 3. The strict form
    // also checks the maker text, the model byte and all 8 bytes of the closing text.
    const Case cases[] = {
        {"good memory", 0x0003, 0x00, false, false},
        {"wrong head byte 0", 0x0000, 0x28, true, true},
        {"wrong head byte 2", 0x0002, 0x02, true, true},
        {"map revision 3", 0x0108, 3, false, false},
        {"map revision 4", 0x0108, 4, true, true},
        {"maker text missing", 0x0100, 'v', false, true},
        {"model byte wrong", 0x010B, 0x26, false, true},
        {"closing text missing", 0x0500 + 504, 0, false, true},
        {"closing text last byte", 0x0500 + 511, 'C', false, true},
    };
    for (const Case& c : cases) {
        cmcEeprom image;
        GoodMemory(image);
        // The "good memory" case writes 0 to 0x0003, which no check reads.
        image.SetByte(c.address, c.value);
        EXPECT_EQ(indDataCheck::Bad(image, false), c.badRelaxed) << c.what;
        EXPECT_EQ(indDataCheck::Bad(image, true), c.badStrict) << c.what;
    }
}

TEST(DataCheck, ClosingTextBeyondTheImageIsBadNotACrash) {
    cmcEeprom image;
    GoodMemory(image);
    // U = 0xFFFF puts the closing text at 0x101F7, past the 0x10000-byte image, so the check must
    // stop at the image end.
    image.SetByte(0x0422, 0xFF);  // U + 504 lies past the end of the image
    image.SetByte(0x0423, 0xFF);
    EXPECT_TRUE(indDataCheck::Bad(image, true));
}

TEST(DataCheck, NewerDataNeedsTheLockoutAndAGenerationAboveOne) {
    struct Case {
        uint8_t generation;
        bool lockout;
        bool newer;
    };
    const Case cases[] = {
        {0, true, false}, {1, true, false}, {2, true, true}, {2, false, false}, {0xFF, true, true}};
    for (const Case& c : cases) {
        cmcEeprom image;
        GoodMemory(image);
        image.SetByte(0x01B8, c.generation);
        EXPECT_EQ(indDataCheck::Newer(image, c.lockout), c.newer) << int(c.generation);
    }
}

TEST(DocFile, CommentJoinsTheTwoTextsWithoutTrailingBlanks) {
    cmcEeprom image;
    GoodMemory(image);
    // Two 16-byte texts at 0x01C0 and 0x01D0, each padded with blanks. Comment drops the trailing
    // blanks of each and joins the two.
    image.WriteBlock(0x01C0, reinterpret_cast<const uint8_t*>("ABC             DEF             "),
                     32);
    EXPECT_EQ(indDocFile::Comment(image), "ABCDEF");
    image.SetByte(0x01C1, 0x07);  // not printable: a blank
    EXPECT_EQ(indDocFile::Comment(image), "A CDEF");
}

TEST(DocFile, SavedFileOpensAndAFailedCheckLeavesTheImage) {
    testsupport::TempDir dir;
    cmcEeprom image;
    GoodMemory(image);
    ASSERT_EQ(indDocFile::Save(dir.file("a.icf"), image, true), 0);
    cmcEeprom loaded;
    loaded.SetSize(kSize);
    ASSERT_EQ(indDocFile::Open(dir.file("a.icf"), loaded, true), 0);
    for (int32_t a = 0; a <= 0x7FDF; ++a) ASSERT_EQ(loaded.GetByte(a), image.GetByte(a)) << a;

    // Save writes the file even though this image fails the check; the refusal happens only on
    // Open.
    image.SetByte(0, 0x00);  // fails the relaxed check
    ASSERT_EQ(indDocFile::Save(dir.file("b.icf"), image, true), 0);
    cmcEeprom target;
    target.SetSize(kSize);
    target.SetByte(5, 0x55);
    // Result 8 leaves the target as it was: byte 5 keeps 0x55, and byte 0 keeps the 0 that SetSize
    // gave it.
    EXPECT_EQ(indDocFile::Open(dir.file("b.icf"), target, true), 8);
    EXPECT_EQ(target.GetByte(5), 0x55);
    EXPECT_EQ(target.GetByte(0), 0x00);
}

// A file whose end pointer would carry a clone write beyond 0x7FDF is refused with a message of
// its own; the largest end pointer that keeps the write inside is taken.
TEST(DocFile, AnEndPointerThatLeavesTheMemoryIsRefused) {
    // The texts of the end-pointer message come from this overlay file.
    GTex().SetFile(testsupport::sourceDir() + "/res/PGQ58LM.OVL");
    testsupport::TempDir dir;
    testsupport::MessageScript messages;
    struct Case {
        uint16_t u;
        int32_t writeEnd;
        int result;
    };
    // 0x7DDF is the largest U whose write ends at 0x7FDF; one more already gives a write end of
    // 0x805F.
    const Case cases[] = {{0x7DDF, 0x7FDF, 0}, {0x7DE0, 0x805F, 8}, {0xFFFF, 0x1025F, 8}};
    for (const Case& c : cases) {
        cmcEeprom image;
        GoodMemory(image);
        image.SetByte(0x0422, static_cast<uint8_t>(c.u >> 8));
        image.SetByte(0x0423, static_cast<uint8_t>(c.u));
        EXPECT_EQ(indDataCheck::WriteEnd(image), c.writeEnd) << c.u;
        EXPECT_EQ(indDataCheck::WriteFits(image), c.result == 0) << c.u;
        ASSERT_EQ(indDocFile::Save(dir.file("u.icf"), image, true), 0);
        cmcEeprom loaded;
        loaded.SetSize(kSize);
        EXPECT_EQ(indDocFile::Open(dir.file("u.icf"), loaded), c.result) << c.u;
    }
    const std::vector<std::string> lines = messages.lines();
    // One message for each of the two refused files, none for the accepted one.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("The file's end-of-memory pointer lies beyond the transceiver's memory "
                            "(addresses 0000 to 7FDF)"),
                  std::string::npos)
            << line;
    }
}
