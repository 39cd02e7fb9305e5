// The cloning program's settings file: QSettings' INI file under $XDG_CONFIG_HOME, integers that
// read as absent when they are not integers, and a damaged file kept aside as ".bad".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

using platform::SettingsStore;

namespace {

// Each test uses its own application name: QSettings caches files by name within a process.
class Settings : public ::testing::Test {
  protected:
    // The application name combines a fixed prefix with the running test's name, so each test gets
    // its own file. mkdir failing because the folder already exists is harmless.
    void SetUp() override {
        app = std::string("PG-Q58LM-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir((std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vexa").c_str(), 0700);
        unlink(file().c_str());  // from an earlier run of the same test
    }
    // The expected location: the configuration home, the organisation's folder, then the
    // application name with ".conf".
    std::string path(const std::string& application) const {
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vexa/" + application + ".conf";
    }
    std::string file() const { return path(app); }
    std::string app;
};

TEST_F(Settings, FileIsTheUsersIniFileNamedAfterOrganisationAndApplication) {
    SettingsStore store("Vexa", "PG-Q58LM");
    EXPECT_EQ(store.fileName(), path("PG-Q58LM"));
}

// readInt accepts a sign and surrounding blanks (" 7 " gives 7). It refuses trailing text, the 0x
// notation, a value beyond int range (99999999999 exceeds 2147483647), a comma list and an empty
// value. A missing key or group is also absent.
TEST_F(Settings, IntegersThatDoNotReadAsIntegersAreAbsent) {
    testsupport::writeFile(file(),
                           "[Options]\n"
                           "plain=12\n"
                           "negative=-5\n"
                           "blanks= 7 \n"
                           "text=12abc\n"
                           "empty=\n"
                           "hex=0x10\n"
                           "huge=99999999999\n"
                           "list=1, 2\n");
    SettingsStore store("Vexa", app);
    const struct {
        const char* key;
        std::optional<int> value;
    } cases[] = {
        {"plain", 12},          {"negative", -5},        {"blanks", 7},
        {"text", std::nullopt}, {"empty", std::nullopt}, {"hex", std::nullopt},
        {"huge", std::nullopt}, {"list", std::nullopt},  {"missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.readInt("Options", c.key), c.value);
    }
    EXPECT_EQ(store.readInt("Nowhere", "plain"), std::nullopt);
    // Values that are not integers do not make the file count as damaged.
    EXPECT_FALSE(store.damaged());
}

TEST_F(Settings, WrittenValuesSurviveTheFile) {
    // The strings use the INI file's own syntax: commas, '=', a leading ';', outer blanks,
    // "@Variant(", backslash, quotes, a newline and the empty string. They also include a lone
    // non-ASCII byte and byte sequences that are not valid UTF-8, which must all come back
    // unchanged.
    const std::string strings[] = {
        "plain",
        "a, b",
        "key=value",
        "; not a comment",
        "  padded  ",
        "caf\xe9",
        "@Variant(",
        "back\\slash",
        "\"quoted\"",
        "two\nlines",
        "",
        "/home/tech/\xd0\xa0\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe",  // Cyrillic
        "/tmp/\xff\xfe-not-utf8",
        "/tmp/\xc3("};
    {
        SettingsStore store("Vexa", app);
        for (size_t i = 0; i < std::size(strings); ++i) {
            store.writeString("Text", "s" + std::to_string(i), strings[i]);
        }
        store.writeInt("Port", "Com", 3);
        store.writeInt("Port", "Offset", -40);
        ASSERT_TRUE(store.sync());
    }
    // Read back from disk: a changed time stamp makes QSettings parse the file again.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
    SettingsStore again("Vexa", app);
    for (size_t i = 0; i < std::size(strings); ++i) {
        SCOPED_TRACE(strings[i]);
        EXPECT_EQ(again.readString("Text", "s" + std::to_string(i)), strings[i]);
    }
    EXPECT_EQ(again.readInt("Port", "Com"), 3);
    EXPECT_EQ(again.readInt("Port", "Offset"), -40);
    // readString, like readInt, gives nullopt for a key that is not there.
    EXPECT_EQ(again.readString("Port", "Missing"), std::nullopt);
    // UTF-8 text stays readable in the file.
    EXPECT_NE(testsupport::readFile(file()).find("/home/tech/\xd0\xa0\xd0\xb0\xd0\xb4"),
              std::string::npos);
}

TEST_F(Settings, ADamagedFileIsKeptAsBadAndTheStoreStartsEmpty) {
    const std::string cases[] = {
        "[Port]\nCom=3\n[Window\nLeft=10\n",                  // a group header without its end
        "[Port]\nCom=3\nnot a setting\n[Window]\nLeft=10\n",  // a line without '='
        "[Port]\nCom=3\n# comment\n[Window]\nLeft=10\n",      // a comment QSettings does not know
        "[Port]\nCom=3\n\x01\x02\xff\xfe\n[Window]\nLeft=10\n",  // binary garbage
    };
    int n = 0;
    for (const std::string& damaged : cases) {
        SCOPED_TRACE(damaged);
        // Each case gets its own application name (app plus the case index), so QSettings' cache
        // by name cannot carry one case into the next.
        const std::string application = app + std::to_string(n++);
        const std::string name = path(application);
        testsupport::writeFile(name, damaged);
        {
            // Opening moves the damaged file aside byte for byte under ".bad" and removes the
            // original. The store then reads none of the values that were in it.
            SettingsStore store("Vexa", application);
            EXPECT_TRUE(store.damaged());
            EXPECT_EQ(testsupport::readFile(name + ".bad"), damaged);
            EXPECT_FALSE(testsupport::fileExists(name));
            EXPECT_EQ(store.readInt("Port", "Com"), std::nullopt);
            EXPECT_EQ(store.readInt("Window", "Left"), std::nullopt);
            store.writeInt("Port", "Baud", 9600);
            EXPECT_TRUE(store.sync());
        }
        SettingsStore reopened("Vexa", application);
        EXPECT_FALSE(reopened.damaged());
        EXPECT_EQ(reopened.readInt("Port", "Baud"), 9600);
        EXPECT_EQ(reopened.readInt("Port", "Com"), std::nullopt);
        EXPECT_EQ(testsupport::readFile(name + ".bad"), damaged);
        // After the rewrite the file holds only what was written since the move. The ".bad" copy
        // is kept as it was.
        EXPECT_EQ(testsupport::readFile(name), "[Port]\nBaud=9600\n") << "nothing carried over";
    }
}

TEST_F(Settings, AReadOnlyStoreReadsNothingOfADamagedFileAndLeavesItAlone) {
    const std::string damaged = "[Port]\nCom=3\nnot a setting\n";
    testsupport::writeFile(file(), damaged);
    // The third argument opens the store read-only. It still reports the damage and reads nothing,
    // but neither moves nor rewrites the file.
    SettingsStore store("Vexa", app, true);
    EXPECT_TRUE(store.damaged());
    EXPECT_EQ(store.readInt("Port", "Com"), std::nullopt);
    EXPECT_EQ(testsupport::readFile(file()), damaged);
    EXPECT_FALSE(testsupport::fileExists(file() + ".bad"));
}

TEST_F(Settings, SyncReportsAFileThatCannotBeWrittenAndRecovers) {
    SettingsStore store("Vexa", app);
    // A folder at the file's path makes the write fail. Once the folder is removed, the next sync
    // writes the later value, so one failed sync does not stop the store.
    ASSERT_EQ(mkdir(file().c_str(), 0700), 0);  // a folder where the file belongs
    store.writeInt("Port", "Com", 3);
    EXPECT_FALSE(store.sync());
    ASSERT_EQ(rmdir(file().c_str()), 0);
    store.writeInt("Port", "Com", 4);
    EXPECT_TRUE(store.sync());
    EXPECT_NE(testsupport::readFile(file()).find("Com=4"), std::string::npos);
}

TEST_F(Settings, ASoundFileIsNotMovedAside) {
    // A ';' comment line and a blank line are accepted, unlike the '#' line that counts as damage
    // above.
    const std::string sound = "; written by hand\n[Port]\nCom=3\n\n[Window]\nLeft=10\n";
    testsupport::writeFile(file(), sound);
    SettingsStore store("Vexa", app);
    EXPECT_FALSE(store.damaged());
    EXPECT_FALSE(testsupport::fileExists(file() + ".bad"));
    EXPECT_EQ(store.readInt("Window", "Left"), 10);
}

}  // namespace
