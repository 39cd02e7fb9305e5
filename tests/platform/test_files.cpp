// Durable atomic file writes and the INI profile, on real files in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/IniProfile.h"
#include "support/TestSupport.h"

using platform::AtomicFile;
using platform::IniProfile;
using platform::testing::FileFault;
using testsupport::TempDir;

namespace {

// Clears an injected fault however the test ends.
struct ScopedFault {
    // Passes nth through to the fault hook, and the cases below use it to pick which occurrence of
    // the operation fails: Write with 3 hits the third chunk. It defaults to 1, the first
    // occurrence.
    ScopedFault(FileFault f, int nth = 1) { platform::testing::setFileFault(f, nth); }
    // Resetting in the destructor keeps a fault from leaking into later tests, even when an ASSERT
    // returns from the test early.
    ~ScopedFault() { platform::testing::setFileFault(FileFault::None); }
};

// The length is given explicitly because the embedded NUL would otherwise end the string after
// "previous": 8 + 1 + 8 + 2 + 1 = 20 bytes. The NUL, the CR LF and the high byte let a restored
// file be checked byte for byte.
const std::string kPrevious("previous\0contents\r\n\xff", 20);

// Writes three chunks through AtomicFile; false at the first step that fails.
bool writeInChunks(AtomicFile& f) {
    // The && chain short-circuits, so a failed open skips every write and the commit. Three
    // separate writes give a Write fault more than one place to strike.
    return f.open() && f.write("one,") && f.write("two,") && f.write("three") && f.commit();
}

TEST(AtomicFile, ReplacesTheFileWhole) {
    TempDir dir;
    const std::string target = dir.file("image.dat");
    ASSERT_TRUE(testsupport::writeFile(target, kPrevious));
    // A mode other than the usual default is set so the check at the end can tell whether the
    // replacement kept the old permissions.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    AtomicFile f(target);
    ASSERT_TRUE(writeInChunks(f)) << f.error();
    EXPECT_EQ(testsupport::readFile(target), "one,two,three");
    // Only the target is listed, so the temporary file used during the write did not stay beside
    // it.
    EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"image.dat"});
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // a replaced file keeps its permissions
}

// Each of the five fault cases runs once over an existing file and once with no file, ten runs in
// all. Each run gets its own TempDir, so one run's leftovers cannot affect the next.
TEST(AtomicFile, AFailureAtAnyStepLeavesThePreviousFileAndNoTemporaryFile) {
    const struct {
        FileFault fault;
        int nth;
    } cases[] = {
        {FileFault::Create, 1}, {FileFault::Write, 1},  {FileFault::Write, 3},
        {FileFault::Fsync, 1},  {FileFault::Rename, 1},
    };
    for (const auto& c : cases) {
        for (const bool hadFile : {true, false}) {
            SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(c.fault) << " at "
                                            << c.nth << (hadFile ? ", over a file" : ", new file"));
            TempDir dir;
            const std::string target = dir.file("image.dat");
            if (hadFile) {
                ASSERT_TRUE(testsupport::writeFile(target, kPrevious));
            }
            // Armed only after the previous contents are in place, so only the AtomicFile steps
            // below can meet the fault.
            ScopedFault fault(c.fault, c.nth);
            AtomicFile f(target);
            EXPECT_FALSE(writeInChunks(f));
            EXPECT_FALSE(f.error().empty());
            if (hadFile) {
                EXPECT_EQ(testsupport::readFile(target), kPrevious);
                EXPECT_EQ(testsupport::listFolder(dir.path()),
                          std::vector<std::string>{"image.dat"});
            } else {
                // With no previous file, a failure must leave the folder empty: neither a target
                // nor a temporary file.
                EXPECT_TRUE(testsupport::listFolder(dir.path()).empty());
            }
        }
    }
}

TEST(AtomicFile, RealFailuresAreReportedAndLeaveNothingBehind) {
    TempDir dir;
    // The target folder does not exist.
    std::string error;
    // The missing parent folder must be reported through the error out-parameter, not only through
    // the return value.
    EXPECT_FALSE(platform::writeFileAtomically(dir.file("missing/image.dat"), "data", &error));
    EXPECT_FALSE(error.empty());
    // The target is a folder with contents: the rename is refused.
    const std::string folder = dir.file("image.dat");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::writeFile(folder + "/inside", kPrevious));
    // Cleared so the next check proves that this second call set the error itself.
    error.clear();
    EXPECT_FALSE(platform::writeFileAtomically(folder, "data", &error));
    EXPECT_FALSE(error.empty());
    // The parent still holds only the folder and the folder's file is unchanged, so the refused
    // rename left no temporary file behind.
    EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"image.dat"});
    EXPECT_EQ(testsupport::readFile(folder + "/inside"), kPrevious);
}

TEST(AtomicFile, AnUncommittedFileChangesNothing) {
    TempDir dir;
    const std::string target = dir.file("image.dat");
    ASSERT_TRUE(testsupport::writeFile(target, kPrevious));
    {
        // Destroyed at the closing brace without a commit, which must leave the target as it was.
        AtomicFile dropped(target);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("half"));
    }
    AtomicFile discarded(target);
    ASSERT_TRUE(discarded.open());
    ASSERT_TRUE(discarded.write("half"));
    discarded.discard();
    // Once discarded, the written data cannot be committed any more.
    EXPECT_FALSE(discarded.commit());
    EXPECT_EQ(testsupport::readFile(target), kPrevious);
    EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"image.dat"});
}

// --- INI profile -------------------------------------------------------------------------------

class Profile : public ::testing::Test {
  protected:
    // Each test gets a fresh TempDir, so this file starts absent unless the test writes it.
    std::string file() const { return dir.file("PGQ58LMADJ.ini"); }
    TempDir dir;
};

TEST_F(Profile, ReadsSectionsAndKeysWithoutLetterCase) {
    // CR LF line ends, a comment line, spaces around '=' and after a value, and a line without '='
    // are all read by the cases below.
    testsupport::writeFile(file(),
                           "; settings\r\n"
                           "[Port]\r\n"
                           "Com = 3   \r\n"
                           "Baud=9600\r\n"
                           "stray text\r\n"
                           "[Other]\r\n"
                           "com=7\r\n");
    const IniProfile ini(file());
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"Port", "Com", "3"},        {"PORT", "com", "3"},  {"port", "BAUD", "9600"},
        {"Other", "Com", "7"},       {"Port", "Nope", "d"}, {"Nope", "Com", "d"},
        {"Port", "stray text", "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // "d" is the default passed to read, so a case expecting "d" also expects contains() to be
        // false. The stray line does not count as a key.
        EXPECT_EQ(ini.read(c.section, c.key, "d"), c.value);
        EXPECT_EQ(ini.contains(c.section, c.key), c.value != "d");
    }
}

TEST_F(Profile, WrittenValuesReadBackTheSameBeforeAndAfterReload) {
    // Values are trimmed at both ends and cut to 255 characters, and line breaks become spaces.
    // Example: 254 y's plus "  z" is 257 characters; cutting at 255 leaves 254 y's and a space,
    // and the trim then removes the space.
    const std::string longValue(300, 'x');
    const struct {
        std::string written;
        std::string read;
    } cases[] = {
        {"plain", "plain"},
        {"trailing   ", "trailing"},
        {"   leading", "leading"},
        {longValue, std::string(255, 'x')},
        {std::string(254, 'y') + "  z", std::string(254, 'y')},
        {"two\nlines", "two lines"},
        {"line end\r\n", "line end"},
        {"a=b;c", "a=b;c"},
        {"", ""},
    };
    IniProfile ini(file());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_TRUE(ini.write("Values", "Key", c.written)) << ini.lastError();
        EXPECT_EQ(ini.read("Values", "Key"), c.read);
        // A fresh IniProfile reads the file again, so the value must come back the same from disk
        // as from memory.
        IniProfile fresh(file());
        EXPECT_EQ(fresh.read("Values", "Key"), c.read);
    }
}

TEST_F(Profile, WritingOneKeyLeavesEveryOtherLineAsItWas) {
    const std::string longLine = "Long=" + std::string(300, 'v');
    const std::string before =
        "; comment\n[Port]\nCom = 3\n" + longLine + "\nstray text\n[ Spaced ]  \nKey=1\n";
    testsupport::writeFile(file(), before);
    IniProfile ini(file());
    ASSERT_TRUE(ini.write("port", "com", "4"));
    ASSERT_TRUE(ini.write("Port", "Added", "5"));
    ASSERT_TRUE(ini.write("New", "Key", "6"));
    // The existing key is matched ignoring letter case and rewritten in place without its spaces.
    // The added key goes after the section's last key line and before the stray line. The new
    // section is appended at the end. The 300-character line survives whole.
    EXPECT_EQ(testsupport::readFile(file()), "; comment\n[Port]\nCom=4\n" + longLine +
                                                 "\nAdded=5\nstray text\n[ Spaced ]  \nKey=1\n" +
                                                 "[New]\nKey=6\n");
    // A header with spaces inside the brackets and after them still matches the section name
    // "Spaced".
    EXPECT_EQ(ini.read("Spaced", "Key"), "1");
}

TEST_F(Profile, AFailedWriteLeavesFileAndValuesUnchanged) {
    testsupport::writeFile(file(), "[Port]\nCom=3\n");
    IniProfile ini(file());
    // Set without ScopedFault, so it is cleared by hand right after the one write it should
    // affect.
    platform::testing::setFileFault(FileFault::Fsync);
    EXPECT_FALSE(ini.write("Port", "Com", "9"));
    platform::testing::setFileFault(FileFault::None);
    EXPECT_FALSE(ini.lastError().empty());
    // The value read back stays 3, so a failed write changes neither the file nor the values held
    // in memory.
    EXPECT_EQ(ini.read("Port", "Com"), "3");
    EXPECT_EQ(testsupport::readFile(file()), "[Port]\nCom=3\n");
    EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"PGQ58LMADJ.ini"});

    // No folder exists for this profile, so the write fails and the value is not kept in memory
    // either.
    IniProfile homeless(dir.file("missing/PGQ58LMADJ.ini"));
    EXPECT_FALSE(homeless.write("Port", "Com", "9"));
    EXPECT_FALSE(homeless.lastError().empty());
    EXPECT_FALSE(homeless.contains("Port", "Com"));
}

TEST_F(Profile, FolderIsTheProgramsOwnWhenWritableElseTheUsersConfigFolder) {
    // An existing, writable folder is used as it is.
    EXPECT_EQ(IniProfile::profileFolder(dir.path()), dir.path());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    // A folder that does not exist falls back to the Vexa folder under XDG_CONFIG_HOME. The stat
    // check below shows the fallback folder was created.
    const std::string fallback = IniProfile::profileFolder(dir.file("not-there"));
    EXPECT_EQ(fallback, dir.file("config") + "/Vexa");
    struct stat st {};
    EXPECT_TRUE(stat(fallback.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace
