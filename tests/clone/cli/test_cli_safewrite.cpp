// q58clone's safe write against the radio simulator: the backup read before the write, the
// list of the fields the write changes, and the read-back check after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "RadioSim.h"
#include "TestSupport.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDocFile.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indSafeWrite.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;
using testsupport::readFile;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The memory of a clone file, addresses 0 to 0x7FDF as stored (no model checks).
cmcEeprom Memory(const std::string& path) {
    cmcEeprom memory;
    memory.SetSize(0x10000);
    cmcCldFile file;
    file.SetImage(&memory);
    file.SetModelNumber(0x2725);
    file.SetMapRevTest([](int) { return true; });
    file.SetQuiet(true);
    EXPECT_EQ(file.Read(path), 0) << path;
    return memory;
}

class SafeWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        folder = safewrite::BackupFolder();
        std::filesystem::remove_all(folder);
    }
    struct Run {
        int status = -1;
        std::string out, err;
    };
    Run Tool(const std::vector<std::string>& args) {
        testsupport::ChildProcess child;
        EXPECT_TRUE(
            child.start(testsupport::binDir() + "/q58clone", args,
                        {"Q58_MESSAGE_LOG=" + messages.logPath(), "Q58_COM1=" + sim.linkPath()}));
        Run r;
        r.status = child.wait(180s);
        r.out = child.out();
        r.err = child.err();
        return r;
    }
    // A clone file of the radio's memory with one channel renamed and one setting changed.
    std::string Edited() {
        const std::string read = dir.file("radio.icf");
        EXPECT_EQ(Tool({"read", "-o", read}).status, 0);
        indDocument document;
        EXPECT_EQ(document.LoadInitial(testsupport::binDir() + "/PGQ58LM_0.icf"), 0);
        EXPECT_EQ(document.OpenFile(read, true), 0);
        indChRecord r;
        EXPECT_TRUE(r.Load(document.Working(), kKindChannel1, 1, {2, 2, 0}));
        r.SetText(indField::Name, "EDITED");
        r.Store(document.Working());
        document.Working().SetByte(274, uint8_t(document.Working().GetByte(274) ^ 1));
        const std::string edited = dir.file("edited.icf");
        EXPECT_EQ(document.Save(edited, true), 0);
        return edited;
    }

    std::string folder;
    testsupport::TempDir dir;
    testsupport::MessageScript messages;
    testsupport::RadioSim sim;
};

}  // namespace

TEST_F(SafeWrite, BackupChangeListAndVerifiedWrite) {
    ASSERT_TRUE(sim.start({"--esn", "00ABCDEF"})) << sim.startError();
    const std::string edited = Edited();
    const std::string before = dir.file("before.icf");
    ASSERT_EQ(Tool({"read", "-o", before}).status, 0);

    const Run r = Tool({"write", edited, "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The steps in order, the backup's path and the verified end.
    const size_t s1 = r.err.find("Step 1 of 3"), s2 = r.err.find("Step 2 of 3"),
                 s3 = r.err.find("Step 3 of 3");
    ASSERT_NE(s3, std::string::npos) << r.err;
    EXPECT_LT(s1, s2);
    EXPECT_LT(s2, s3);
    EXPECT_NE(r.err.find("Written and verified."), std::string::npos) << r.err;

    // The backup equals the radio's memory before the write.
    const auto backups = safewrite::Backups(folder, "00ABCDEF");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(std::filesystem::path(backups[0]).filename().string().rfind("00ABCDEF_", 0), 0u);
    EXPECT_NE(r.err.find(backups[0]), std::string::npos) << r.err;
    const cmcEeprom backup = Memory(backups[0]), radio = Memory(before);
    EXPECT_EQ(std::memcmp(backup.Data(), radio.Data(), 0x7FE0), 0);
    // The program opens it as it opens the file a read saved: no field differs.
    const Run same = Tool({"diff", before, backups[0]});
    EXPECT_EQ(same.status, 0) << same.out << same.err;

    // The change list names exactly the two edited fields.
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].rfind("Audio, display and set mode\tSquelch level (0 to 255)\t", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("Conventional channels, row 2\tName\t", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\tEDITED"), std::string::npos) << lines[1];

    // Writing the same again changes no field; the steps can be switched off.
    const Run again = Tool({"write", edited, "--yes", "--no-backup", "--no-verify"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err.find("Step 1"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("verified"), std::string::npos) << again.err;
    EXPECT_EQ(safewrite::Backups(folder, "00ABCDEF").size(), 1u);

    // The backup written back undoes the write: the radio holds what it held before.
    const Run undo = Tool({"write", backups[0], "--yes", "--no-backup"});
    ASSERT_EQ(undo.status, 0) << undo.err;
    const std::string after = dir.file("after.icf");
    ASSERT_EQ(Tool({"read", "-o", after}).status, 0);
    const Run back = Tool({"diff", before, after});
    EXPECT_EQ(back.status, 0) << back.out;
}

TEST_F(SafeWrite, ACorruptedStoreIsReportedWithItsAddressAndTheBackup) {
    ASSERT_TRUE(sim.start({"--fault", "corrupt-store:3"})) << sim.startError();
    const std::string edited = Edited();
    const Run r = Tool({"write", edited, "--yes"});
    EXPECT_EQ(r.status, 75) << r.err;
    EXPECT_EQ(r.err.find("Written and verified."), std::string::npos) << r.err;
    ASSERT_TRUE(sim.stop());
    // The address the radio holds wrong, found independently: the first byte of the write range
    // where the radio's memory differs from what was packed for it.
    indDocument document;
    ASSERT_EQ(document.LoadInitial(testsupport::binDir() + "/PGQ58LM_0.icf"), 0);
    ASSERT_EQ(document.OpenFile(edited, true), 0);
    cmcEeprom packed;
    ASSERT_TRUE(document.PrepareWrite(packed));
    const cmcEeprom radio = Memory(sim.savePath());
    int32_t first = -1;
    for (int32_t a = 0x0100; a <= 0x7FDF && first < 0; ++a)
        if (radio.GetByte(a) != packed.GetByte(a)) first = a;
    ASSERT_GE(first, 0x0100);
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", first);
    EXPECT_NE(r.err.find(std::string("First differing address: ") + address), std::string::npos)
        << r.err;
    const auto all = std::filesystem::directory_iterator(folder);
    std::string kept;
    for (const auto& e : all) kept = e.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(r.err.find("previous memory is kept in " + kept), std::string::npos) << r.err;
}

TEST(SafeWriteBackups, TheNewestFiftyOfEachRadioStay) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("backups");
    cmcEeprom memory;
    memory.SetSize(0x8000);
    std::string path, error, firstOther;
    ASSERT_TRUE(safewrite::SaveBackup(folder, "OTHER", memory, firstOther, error)) << error;
    std::vector<std::string> made;
    for (int i = 0; i < safewrite::kKeep + 3; ++i) {
        memory.SetByte(0x100, uint8_t(i));
        ASSERT_TRUE(safewrite::SaveBackup(folder, "00AB/CD", memory, path, error)) << error;
        made.push_back(path);
    }
    const auto kept = safewrite::Backups(folder, "00AB/CD");
    ASSERT_EQ(kept.size(), size_t(safewrite::kKeep));
    // The three oldest went; the newest is last; the other radio's backup stays.
    EXPECT_EQ(kept.front(), made[3]);
    EXPECT_EQ(kept.back(), made.back());
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("00AB_CD_", 0), 0u);
    EXPECT_EQ(safewrite::Backups(folder, "OTHER").size(), 1u);
    EXPECT_EQ(Memory(kept.back()).GetByte(0x100), uint8_t(safewrite::kKeep + 2));
    // A folder that cannot be made: the reason, no backup.
    EXPECT_FALSE(safewrite::SaveBackup(firstOther + "/sub", "X", memory, path, error));
    EXPECT_NE(error.find(firstOther), std::string::npos) << error;
}
