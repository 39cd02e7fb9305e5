// The document: initial files, open and save with their checks, repeater data, the save
// question, normalise.
#include <gtest/gtest.h>

#include <cstring>

#include "ModelFixtures.h"
#include "TestSupport.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/indDataCheck.h"
#include "clone/image/indDocFile.h"
#include "clone/model/indDocument.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indNormalize.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "tools/mkinitial/InitialData.h"

using namespace modeltest;
using testsupport::readFile;

namespace {

class Document : public ::testing::Test {
  protected:
    void SetUp() override {
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        doc.SetInitialFolder(testsupport::binDir());
        doc.BuildUp(0);
    }
    // A clone file of the working image with one byte changed (written without the model).
    std::string FileWith(int32_t address, uint8_t value, const char* name = "x.icf") {
        cmcEeprom image;
        image.Assign(doc.Working());
        image.SetByte(address, value);
        const std::string path = dir.file(name);
        EXPECT_EQ(indDocFile::Save(path, image, true), 0);
        return path;
    }
    // Adds a conventional channel to the working area through its record.
    void Edit() { AddChannel(doc.Working(), 2, "EDIT", 452000000); }

    testsupport::TempDir dir;
    indDocument doc;
};

}  // namespace

TEST_F(Document, InitialFilesOfBothDesignationsAreGoodCloneFiles) {
    for (int d : {0, 1}) {
        SCOPED_TRACE(d);
        const std::string path = doc.InitialFilePath(d);
        EXPECT_EQ(doc.LoadInitial(path), 0);
        const cmcEeprom& initial = doc.Initial();
        EXPECT_FALSE(indDataCheck::Bad(initial, true));
        EXPECT_FALSE(indDataCheck::Newer(initial, true));
        EXPECT_EQ(wa::ListLength(initial), 1);
        indChRecord r;
        ASSERT_TRUE(r.Load(initial, kKindListEntry, 0, {}));
        EXPECT_EQ(r.Get(indField::Nar), d == 1 ? 1u : 0u);
        // The file is what the generator builds.
        cmcEeprom built;
        ASSERT_TRUE(initialdata::Build(d, built));
        EXPECT_EQ(std::memcmp(built.Data(), initial.Data(), 0x7FE0), 0);
        // Opened and saved again, the initial file does not change.
        indDocument other;
        other.SetInitialFolder(testsupport::binDir());
        other.BuildUp(d);
        ASSERT_EQ(other.OpenFile(path, true), 0);
        const std::string saved = dir.file("again.icf");
        ASSERT_EQ(other.Save(saved, true), 0);
        EXPECT_EQ(readFile(saved), readFile(path));
    }
}

// The key code bytes of keys A to F come from the initial file on every open and save; a
// change of a key's function writes the same codes, so a saved file keeps them.
TEST_F(Document, KeyCodesOfKeysAToFSurviveSaveAndOpen) {
    for (int d : {0, 1}) {
        SCOPED_TRACE(d);
        indDocument other;
        other.SetInitialFolder(testsupport::binDir());
        other.BuildUp(d);
        for (int k = 0; k < 6; ++k) other.Working().SetByte(870 + 6 * k, 74 + k);
        const std::string saved = dir.file("keys.icf");
        ASSERT_EQ(other.Save(saved, true), 0);
        indDocument back;
        back.SetInitialFolder(testsupport::binDir());
        back.BuildUp(d);
        ASSERT_EQ(back.OpenFile(saved, true), 0);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(back.Working().GetByte(870 + 6 * k), 74 + k) << k;
    }
}

TEST_F(Document, AMissingInitialFileEndsTheProgram) {
    indDocument other;
    other.SetInitialFolder(dir.path());
    EXPECT_EXIT(other.LoadInitialOrDie(1), ::testing::ExitedWithCode(3),
                "Cannot open '.*/PGQ58LM_1.icf'.");
    // A bad one (map revision 4) is refused as well.
    std::string text = readFile(doc.InitialFilePath(0));
    text.replace(text.find("MapRev=3"), 8, "MapRev=4");
    ASSERT_TRUE(testsupport::writeFile(dir.file("PGQ58LM_0.icf"), text));
    EXPECT_EQ(other.LoadInitial(dir.file("PGQ58LM_0.icf")), cmcCldFile::kMapRev);
    EXPECT_EXIT(other.LoadInitialOrDie(0), ::testing::ExitedWithCode(3), "Cannot open '");
}

TEST_F(Document, OpenUsesTheRelaxedCheckAndTheNewerDataTest) {
    // Without "VEXA Inc" at 0x0100 the file opens; the same memory fails the strict check that
    // a clone read applies.
    const std::string noMaker = FileWith(0x0100, 'v', "nomaker.icf");
    ASSERT_EQ(doc.OpenFile(noMaker, true), 0);
    EXPECT_EQ(doc.Name(), noMaker);
    EXPECT_FALSE(doc.Modified());
    cmcEeprom raw;
    raw.SetSize(indDocument::kImageSize);
    ASSERT_EQ(indDocFile::Open(noMaker, raw, true), 0);
    EXPECT_TRUE(indDataCheck::Bad(raw, true));
    // The maker text is one of the bytes taken from the initial image.
    EXPECT_EQ(std::memcmp(doc.Working().Data() + 0x0100, "VEXA Inc", 8), 0);

    // Newer data (generation 2) is refused while the overlay locks it out ("1" as shipped).
    const std::string newer = FileWith(0x01B8, 2, "newer.icf");
    EXPECT_EQ(doc.OpenFile(newer, true), cmcCldFile::kNewer);
    EXPECT_EQ(doc.Name(), noMaker);  // the document stays as it was
    EXPECT_TRUE(indDataCheck::LockoutNewerData());
    cmcEeprom image;
    image.SetSize(0x10000);
    image.SetByte(0x01B8, 2);
    EXPECT_FALSE(indDataCheck::Newer(image, false));

    const std::string bad = FileWith(0x0001, 0x22, "bad.icf");
    EXPECT_EQ(doc.OpenFile(bad, true), cmcCldFile::kData);
}

TEST_F(Document, SaveTakesTheCommentFromTheTwoTexts) {
    cmcEeprom& w = doc.Working();
    std::memcpy(w.Data() + 0x01C0, "ABC             DEF             ", 32);
    const std::string path = dir.file("comment.icf");
    ASSERT_EQ(doc.Save(path, true), 0);
    EXPECT_EQ(readFile(path).substr(0, 28), "27250000\r\n#Comment=ABCDEF\r\n#");
}

TEST_F(Document, ModifiedFollowsEditsSavesAndReads) {
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.Title(), "Untitled - PG-Q58LM Cloning Software");
    Edit();
    EXPECT_TRUE(doc.Modified());
    const std::string path = dir.file("doc.icf");
    ASSERT_EQ(doc.Save(path, true), 0);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.Title(), "doc.icf - PG-Q58LM Cloning Software");
    EXPECT_EQ(doc.CurrentDirectory(), dir.path());

    // A failed save leaves the document modified and named as it was.
    Edit();
    EXPECT_EQ(doc.Save(dir.file("no/such/folder/x.icf"), true), cmcCldFile::kFileOpen);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.Name(), path);

    // Opening the saved file gives back its channels.
    ASSERT_EQ(doc.OpenFile(path, true), 0);
    EXPECT_EQ(wa::ListLength(doc.Working()), 2);
    EXPECT_FALSE(doc.Modified());

    // A clone read replaces the memory: modified and untitled, even with the same data.
    cmcEeprom read;
    read.Assign(doc.Working());
    doc.TakeRead(read);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.Name(), "");

    doc.New();
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(doc.Working().Equal(doc.Initial()));
}

TEST_F(Document, SaveQuestion) {
    int dialogs = 0;
    auto saveAs = [&](bool give) {
        return [&, give](std::string& path) {
            ++dialogs;
            path = dir.file("asked.icf");
            return give;
        };
    };
    // Unchanged: passes at once, no box.
    {
        testsupport::MessageScript script("cancel");
        EXPECT_EQ(doc.SaveQuestion(false, saveAs(true)), indDocument::Outcome::Yes);
        EXPECT_TRUE(script.lines().empty());
    }
    Edit();
    struct Case {
        const char* answer;
        bool another;
        bool dialogGives;
        indDocument::Outcome outcome;
        int dialogs;
    };
    const Case cases[] = {
        {"no", false, true, indDocument::Outcome::No, 0},
        {"cancel", false, true, indDocument::Outcome::Cancel, 0},
        {"yes", false, false, indDocument::Outcome::Cancel, 1},  // untitled: save as, declined
        {"yes", false, true, indDocument::Outcome::Yes, 1},
    };
    for (const Case& c : cases) {
        testsupport::MessageScript script(c.answer);
        dialogs = 0;
        EXPECT_EQ(doc.SaveQuestion(c.another, saveAs(c.dialogGives)), c.outcome) << c.answer;
        EXPECT_EQ(dialogs, c.dialogs) << c.answer;
        const auto lines = script.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("save the changes to Untitled?"), std::string::npos) << lines[0];
    }
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.Name(), dir.file("asked.icf"));
    // Named and modified: Yes saves under the name; the flag asks about another file.
    Edit();
    {
        testsupport::MessageScript script("yes");
        dialogs = 0;
        EXPECT_EQ(doc.SaveQuestion(true, saveAs(true)), indDocument::Outcome::Yes);
        EXPECT_EQ(dialogs, 1);
        ASSERT_EQ(script.lines().size(), 1u);
        EXPECT_NE(script.lines()[0].find("another file"), std::string::npos);
    }
}

TEST_F(Document, RepeaterDataSavesAndOpensTheRepeatersOfAChannel) {
    cmcEeprom& w = doc.Working();
    const int l = AddChannel(w, 1, "LTR", 0);
    AddRepeaters(w, 1, l, 6);
    const std::string path = dir.file("rpt.icf");
    cmcEeprom before;
    before.Assign(w);
    ASSERT_EQ(doc.SaveRepeaterData(path, 1, l, true), 0);
    EXPECT_TRUE(w.Equal(before));  // saving leaves the working image alone
    EXPECT_NE(readFile(path).find("#Comment=Repeater Data\r\n#MapRev=3\r\n"), std::string::npos);

    const int other = AddChannel(w, 1, "OTHER", 0);
    ASSERT_EQ(doc.OpenRepeaterData(path, 1, other, true), 0);
    EXPECT_EQ(wa::Repeaters(w, 1, other), 6);
    EXPECT_EQ(std::memcmp(w.Data() + wa::RecordAddress(1, other) + 68,
                          w.Data() + wa::RecordAddress(1, l) + 68, 200),
              0);

    // A file without a map revision is refused; a clone file without one would open.
    std::string text = readFile(path);
    text.erase(text.find("#MapRev=3\r\n"), 11);
    ASSERT_TRUE(testsupport::writeFile(dir.file("norev.icf"), text));
    EXPECT_EQ(doc.OpenRepeaterData(dir.file("norev.icf"), 1, other, true), cmcCldFile::kMapRev);
    std::string clone = readFile(FileWith(0x0003, 0));
    clone.erase(clone.find("#MapRev=3\r\n"), 11);
    ASSERT_TRUE(testsupport::writeFile(dir.file("clonenorev.icf"), clone));
    EXPECT_EQ(doc.OpenFile(dir.file("clonenorev.icf"), true), 0);
}

TEST_F(Document, RepeaterDataThatNoLongerFitsIsRolledBack) {
    cmcEeprom& w = doc.Working();
    // Fill the region below 0x1FDE with channels until twenty repeaters no longer fit.
    const int l = AddChannel(w, 1, "LTR", 0);
    AddRepeaters(w, 1, l, 20);
    const std::string path = dir.file("rpt20.icf");
    ASSERT_EQ(doc.SaveRepeaterData(path, 1, l, true), 0);
    AddRepeaters(w, 1, l, 0);
    std::memset(w.Data() + wa::RecordAddress(1, l) + 68, 0, 200);
    while (wa::ListLength(w) < 240) wa::AddChannel(w, 2);
    AddEntries(w, 10, 10, 0);
    cmcEeprom packed;
    packed.Assign(w);
    ASSERT_TRUE(memmap::Pack(packed));
    cmcEeprom before;
    before.Assign(w);
    testsupport::MessageScript script;
    EXPECT_EQ(doc.OpenRepeaterData(path, 1, l, false), indDocument::kOverflow);
    EXPECT_TRUE(w.Equal(before));
    ASSERT_EQ(script.lines().size(), 1u);
    EXPECT_NE(script.lines()[0].find("does not fit"), std::string::npos);
}

TEST_F(Document, ChangeOfDesignationLoadsItsInitialFile) {
    EXPECT_FALSE(doc.ChangeDesignation(0, true));  // already current
    {
        testsupport::MessageScript script("cancel");
        EXPECT_FALSE(doc.ChangeDesignation(1, true));
        EXPECT_EQ(script.lines().size(), 1u);
        EXPECT_EQ(doc.Designation(), 0);
    }
    Edit();
    {
        testsupport::MessageScript script("ok");
        EXPECT_TRUE(doc.ChangeDesignation(1, true));
    }
    EXPECT_EQ(doc.Designation(), 1);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(std::memcmp(doc.Working().Data() + 0x01C0, "RX-Q58LM-N", 10), 0);
    // Without confirmation only the initial image changes.
    Edit();
    EXPECT_TRUE(doc.ChangeDesignation(0, false));
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(std::memcmp(doc.Initial().Data() + 0x01C0, "RX-Q58LM  ", 10), 0);
}

TEST_F(Document, NormaliseUpgradesTheOldestLayoutAndTakesTheProgramsBytes) {
    cmcEeprom image;
    image.Assign(doc.Working());
    const int p = AddChannel(image, 0, "P", 460000000);
    ASSERT_TRUE(normalize::Normalize(image, doc.Initial(), true));
    image.SetByte(0x0108, 0);  // the oldest layout
    const int32_t rp = wa::RecordAddress(0, p);
    image.SetByte(0x0151, 0x04);  // bit 0x08 clear: 0x02D5 bit 0x40 set
    image.SetByte(0x033D, 99);
    image.SetByte(0x0000 + 3, 0x55);
    wa::Put32(image, 0x02B4, 90000000);
    std::memcpy(image.Data() + 0x0292, "AB\x01\x7F\x80xyz", 8);
    std::memcpy(image.Data() + 0x029A, "AB\x01\x0F\x10xyz", 8);
    std::memcpy(image.Data() + 0x01C0, "FIRST\tTEXT      SECOND TEXT     ", 32);
    // The Passport channel's directory item as the radio has it: record byte 5 with bits 0-1.
    image.SetByte(memmap::Directory(image, 0).pointer + 0x200 + 24 * 1 + 5, 0x03);
    ASSERT_TRUE(normalize::Normalize(image, doc.Initial(), false));
    EXPECT_EQ(image.GetByte(rp + 5) & 0x03, 0);
    EXPECT_EQ(image.GetByte(rp + 14), 1);
    EXPECT_EQ(wa::Get16(image, rp + 26), 1);
    EXPECT_EQ(image.GetByte(0x0151) & 0x04, 0);
    EXPECT_EQ(image.GetByte(0x033D), 20);
    EXPECT_EQ(image.GetByte(0x0108), 3);  // from the initial image
    EXPECT_EQ(image.GetByte(0x0003), doc.Initial().GetByte(0x0003));
    EXPECT_EQ(image.GetByte(0x02D5) & 0x40, 0x40);
    EXPECT_EQ(wa::Get32(image, 0x02B4), 86399940u);
    EXPECT_EQ(std::memcmp(image.Data() + 0x0292, "AB   xyz", 8), 0);     // rule B
    EXPECT_EQ(std::memcmp(image.Data() + 0x029A, "AB  \x10xyz", 8), 0);  // rule A
    EXPECT_EQ(std::memcmp(image.Data() + 0x0262, "FIRST TEXT          SECOND TEXT         ", 40),
              0);
    EXPECT_EQ(image.GetByte(0x02C6), 0x1A);
    EXPECT_EQ(image.GetByte(0x02CB), 0x6F);
}

TEST_F(Document, RecordCleanUpsFollowTheFieldMeanings) {
    cmcEeprom& w = doc.Working();
    const int c = AddChannel(w, 2, "C", 450000000);
    const int l = AddChannel(w, 1, "L", 0);
    AddRepeaters(w, 1, l, 3);
    AddEntries(w, 2, 1, 0);
    indChRecord r;
    r.Load(w, kKindChannel1, c, {2, 2, 0});
    r.Set(indField::EncC, 1);  // exists
    r.Set(indField::DecC, 4);  // beyond the one decoder
    r.Set(indField::RefPos, 9);
    r.Store(w);
    w.SetByte(wa::RecordAddress(1, l) + 28, 5);   // repeater 5 has no frequency
    w.SetByte(wa::RecordAddress(1, l) + 58, 17);  // a repeater count that is wrong
    normalize::CleanRecords(w);
    r.Load(w, kKindChannel1, c, {2, 2, 0});
    EXPECT_EQ(r.Get(indField::EncC), 1u);
    EXPECT_EQ(r.Get(indField::DecC), 255u);
    EXPECT_EQ(r.Get(indField::RefPos), 255u);
    EXPECT_EQ(w.GetByte(wa::RecordAddress(1, l) + 28), 255);
    EXPECT_EQ(w.GetByte(wa::RecordAddress(1, l) + 58), 3);
}

TEST_F(Document, AReadOfTheRadiosSizeIsExpandedIntoTheWorkingArea) {
    cmcEeprom full;
    full.Assign(doc.Working());
    AddChannel(full, 3, "ST", 450000000);
    AddChannel(full, 0, "PP", 460000000);
    ASSERT_TRUE(normalize::Normalize(full, doc.Initial(), true));
    cmcEeprom radio;
    radio.SetSize(0x7FE0);
    radio.WriteBlock(0, full.Data(), 0x7FE0);
    doc.TakeRead(radio);
    EXPECT_EQ(doc.Working().Size(), indDocument::kImageSize);
    EXPECT_EQ(wa::ListLength(doc.Working()), 3);
    EXPECT_EQ(wa::Entry(doc.Working(), 1).code, wa::kCodeSmarTrunk);
    EXPECT_TRUE(doc.Modified());
}

TEST_F(Document, OpeningAsksAboutUnsavedChanges) {
    const std::string path = dir.file("Open.icf");
    ASSERT_EQ(doc.Save(path, true), 0);
    const std::string other = dir.file("other.icf");
    ASSERT_EQ(indDocFile::Save(other, doc.Working(), true), 0);
    int dialogs = 0;
    auto saveAs = [&](std::string& p) {
        ++dialogs;
        p = dir.file("copy.icf");
        return true;
    };
    // The open file again, named in other letter case: Yes saves to another file first.
    Edit();
    {
        testsupport::MessageScript script("yes");
        // Saved as copy.icf first; OPEN.ICF itself does not exist on this file system.
        EXPECT_EQ(doc.OpenAsking(dir.file("OPEN.ICF"), saveAs), cmcCldFile::kFileOpen);
        EXPECT_EQ(dialogs, 1);
        ASSERT_EQ(script.lines().size(), 2u);  // the question, then the failed open
        EXPECT_NE(script.lines()[0].find("another file"), std::string::npos);
        EXPECT_TRUE(testsupport::fileExists(dir.file("copy.icf")));
    }
    // Another file: the question names the document, and Yes saves under its name.
    Edit();
    {
        testsupport::MessageScript script("yes");
        EXPECT_EQ(doc.OpenAsking(other, saveAs), 0);
        EXPECT_EQ(dialogs, 1);
        ASSERT_EQ(script.lines().size(), 1u);
        EXPECT_NE(script.lines()[0].find("to copy.icf?"), std::string::npos) << script.lines()[0];
        EXPECT_EQ(doc.Name(), other);
    }
    Edit();
    {
        testsupport::MessageScript script("cancel");
        EXPECT_EQ(doc.OpenAsking(path, saveAs), indDocument::kCancelled);
        EXPECT_EQ(doc.Name(), other);
    }
}
