// The settings store: load with clamps, all-or-nothing defaults, save, recent files.
#include <gtest/gtest.h>

#include <QSettings>
#include <cstdlib>

#include "TestSupport.h"
#include "clone/shell/indEnviron.h"

namespace {

// Passed as both key arguments of every indEnviron built in this file. Each instance reads the
// same settings file, so a later one sees what an earlier one saved at exit.
const char* const kKey = "Software\\Vexa\\PG-Q58LM";

// The path QSettings uses on Linux for organization "Vexa" and application "PG-Q58LM" in
// NativeFormat and UserScope. It requires XDG_CONFIG_HOME to be set in the test environment.
std::string ConfigFile() {
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vexa/PG-Q58LM.conf";
}

// A complete, valid settings file, with one value replaced or removed.
void WriteSettings(const std::string& group = {}, const std::string& key = {},
                   const char* value = nullptr) {
    // Deleting the file first matters because QSettings only adds or replaces keys. Without it, a
    // key left missing in one case would still hold the value an earlier case wrote.
    std::remove(ConfigFile().c_str());
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Vexa", "PG-Q58LM");
    // For the one group and key chosen by the caller, the replacement is stored as a string, or
    // skipped when value is null, so that key is absent from the file. Every other key gets the
    // valid value passed to put.
    auto put = [&](const char* g, const char* k, const QVariant& v) {
        if (group == g && key == k) {
            if (value) s.setValue(QString(g) + "/" + k, QString(value));
            return;
        }
        s.setValue(QString(g) + "/" + k, v);
    };
    // These are the values LoadsStoredValues expects back. The BBT value 753951 must be exactly
    // this: the BBT case in OneMissingOrBadValueGivesEveryDefault shows another number counts as
    // bad.
    put("Global", "BBT", 753951);
    put("Global", "ComPort", 3);
    put("Global", "ComSpeedHigh", 1);
    put("Global", "Current Directory", "/home/tech/radios");
    put("Global", "ClonePwd", 123456);
    put("Recent File List", "Recent0", "/home/tech/a.icf");
    put("Recent File List", "Recent1", "/home/tech/b.icf");
    put("View Option", "FontSize Percentage", 150);
    put("View Option", "Toolbar Visible", 0);
    put("Window Position", "Left", 10);
    put("Window Position", "Top", 20);
    put("Window Position", "Width", 700);
    put("Window Position", "Height", 500);
    put("Window Position", "SplitterV", 250);
    put("Setup", "ModelType", 1);
    // Flushes to disk before the test builds an indEnviron, which reads the file in the same
    // process.
    s.sync();
}

}  // namespace

TEST(Settings, LoadsStoredValues) {
    WriteSettings();
    indEnviron env("test-settings", kKey, kKey);
    ASSERT_TRUE(env.FirstInstance());
    EXPECT_EQ(env.ComPort, 3);
    EXPECT_EQ(env.ComSpeedHigh, 1);
    EXPECT_EQ(env.CurrentDirectory, "/home/tech/radios");
    EXPECT_EQ(env.ClonePwd, 123456);
    EXPECT_EQ(env.Recent.Count(), 2);
    EXPECT_EQ(env.Recent.Path(0), "/home/tech/a.icf");
    EXPECT_EQ(env.FontSizePercentage, 150);
    EXPECT_FALSE(env.ToolbarVisible);
    EXPECT_EQ(env.WinWidth, 700);
    EXPECT_EQ(env.SplitterV, 250);
    EXPECT_EQ(env.ModelType, 1);
}

// The pointer-to-member lets one table check a different field in each case. The results bound
// ComPort to 1..256, ClonePwd to 0..999999, FontSize Percentage to 25..1000 and window values to
// plus or minus 16777215.
TEST(Settings, ClampsOnLoad) {
    struct Case {
        const char* group;
        const char* key;
        const char* stored;
        int indEnviron::*field;
        int expected;
    } cases[] = {
        {"Global", "ComPort", "0", &indEnviron::ComPort, 1},
        {"Global", "ComPort", "300", &indEnviron::ComPort, 256},
        {"Global", "ComSpeedHigh", "7", &indEnviron::ComSpeedHigh, 1},
        {"Global", "ClonePwd", "-5", &indEnviron::ClonePwd, 0},
        {"Global", "ClonePwd", "1000000", &indEnviron::ClonePwd, 999999},
        {"View Option", "FontSize Percentage", "10", &indEnviron::FontSizePercentage, 25},
        {"View Option", "FontSize Percentage", "5000", &indEnviron::FontSizePercentage, 1000},
        // Within the largest window the window system takes: a position plus a size never
        // overflows.
        {"Window Position", "Width", "2147483647", &indEnviron::WinWidth, 16777215},
        {"Window Position", "Left", "-2147483648", &indEnviron::WinLeft, -16777215},
    };
    for (const auto& c : cases) {
        WriteSettings(c.group, c.key, c.stored);
        indEnviron env("test-settings", kKey, kKey);
        EXPECT_EQ(env.*c.field, c.expected) << c.key << "=" << c.stored;
        // 604182 is the ClonePwd that OneMissingOrBadValueGivesEveryDefault expects from the
        // all-defaults fallback. Not seeing it shows a clamped value did not count as bad, even
        // where ClonePwd itself was the clamped key.
        EXPECT_EQ(env.ClonePwd == 604182, false) << "other values must have loaded";
    }
    // 257 is 0x101, so keeping only the low byte leaves 1.
    WriteSettings("Setup", "ModelType", "257");
    indEnviron env("test-settings", kKey, kKey);
    EXPECT_EQ(env.ModelType, 1) << "only the low byte is kept";
}

// A single absent or unparsable key, or a BBT other than the written one, throws away every stored
// value. The defaults are ComPort 1, ClonePwd 604182, no recent files, toolbar shown and SplitterV
// 200.
TEST(Settings, OneMissingOrBadValueGivesEveryDefault) {
    struct Case {
        const char* group;
        const char* key;
        const char* value;  // nullptr: the value is missing
    } cases[] = {
        {"Window Position", "SplitterV", nullptr},
        {"Global", "ComPort", "three"},
        {"Global", "BBT", "12345"},
        {"Setup", "ModelType", nullptr},
        {"Global", "Current Directory", nullptr},
    };
    for (const auto& c : cases) {
        WriteSettings(c.group, c.key, c.value);
        indEnviron env("test-settings", kKey, kKey);
        EXPECT_EQ(env.ComPort, 1) << c.key;
        EXPECT_EQ(env.ClonePwd, 604182) << c.key;
        EXPECT_EQ(env.Recent.Count(), 0) << c.key;
        EXPECT_TRUE(env.ToolbarVisible) << c.key;
        EXPECT_EQ(env.SplitterV, 200) << c.key;
    }
}

// Recent entries are the exception to all-or-nothing. A missing Recent1 leaves ComPort at its
// stored 3 and simply yields one recent file.
TEST(Settings, MissingRecentEntriesReadAsEmpty) {
    WriteSettings("Recent File List", "Recent1", nullptr);
    indEnviron env("test-settings", kKey, kKey);
    EXPECT_EQ(env.ComPort, 3);
    EXPECT_EQ(env.Recent.Count(), 1);
}

// Left centres the window horizontally, for example (1024 - 800) / 2 = 112 and (1920 - 800) / 2 =
// 560. The size is 800x600 on the two larger screens and 720x540 on 800x600.
TEST(Settings, DefaultPlacementFollowsTheScreen) {
    struct Case {
        int sw, sh, left, top, width, height;
    } cases[] = {
        {1024, 768, 112, 50, 800, 600},
        {800, 600, 40, 18, 720, 540},
        {1920, 1080, 560, 144, 800, 600},
    };
    for (const auto& c : cases) {
        int l, t, w, h;
        indEnviron::DefaultPlacement(c.sw, c.sh, l, t, w, h);
        EXPECT_EQ(std::vector<int>({l, t, w, h}),
                  std::vector<int>({c.left, c.top, c.width, c.height}))
            << c.sw << "x" << c.sh;
    }
}

// Nothing is written while the first instance lives. The file is still absent after the second
// instance is destroyed, so only the first instance writes, at its destruction. The second
// instance's changes are dropped.
TEST(Settings, SavesEveryValueAndOnlyInTheFirstInstance) {
    std::remove(ConfigFile().c_str());
    {
        indEnviron env("test-settings", kKey, kKey);
        ASSERT_TRUE(env.FirstInstance());
        // No file exists, so placement comes from the default for 1024x768: Left 112 and Width
        // 800, as checked below.
        env.ResolvePlacement(1024, 768);
        env.ComPort = 4;
        env.Recent.AddTop("/x/one.icf");
        int extra[4] = {1, 2, 3, 4};
        env.StoreFormPos("frmChannel", 5, 6, 300, 200, extra, 0, false);
        {
            indEnviron second("test-settings", kKey, kKey);
            EXPECT_FALSE(second.FirstInstance());
            second.ComPort = 9;  // never written
        }
        EXPECT_FALSE(testsupport::fileExists(ConfigFile()));
    }
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Vexa", "PG-Q58LM");
    EXPECT_EQ(s.value("Global/BBT").toInt(), 753951);
    EXPECT_EQ(s.value("Global/ComPort").toInt(), 4);
    EXPECT_EQ(s.value("Recent File List/Recent0").toString(), "/x/one.icf");
    // All ten recent slots are written even though only one path was added.
    EXPECT_TRUE(s.contains("Recent File List/Recent9"));
    EXPECT_EQ(s.value("Window Position/Width").toInt(), 800);
    EXPECT_EQ(s.value("Window Position/Left").toInt(), 112);
    EXPECT_EQ(s.value("EditForm Position/frmChannel_Width").toInt(), 300);
    EXPECT_EQ(s.value("EditForm Position/frmChannel_WindowState").toInt(), 0);
    for (const char* k :
         {"Global/ComSpeedHigh", "Global/Current Directory", "Global/ClonePwd",
          "View Option/FontSize Percentage", "View Option/Toolbar Visible", "Window Position/Top",
          "Window Position/Height", "Window Position/SplitterV", "Setup/ModelType"}) {
        EXPECT_TRUE(s.contains(k)) << k;
    }
    // Read back: the form entry is found, the further integers are not stored.
    indEnviron again("test-settings", kKey, kKey);
    // f must stay valid after the FormPos call on the next line adds an entry. The store of form
    // entries must therefore not move existing entries when it grows.
    const auto& f = again.FormPos("frmChannel");
    EXPECT_FALSE(again.FormPos("frmUnknown").stored);
    // The first entry is still sound after a later request has added another.
    EXPECT_TRUE(f.stored);
    EXPECT_EQ(f.left, 5);
    // Only position and size come back for a form; the four extra integers passed to StoreFormPos
    // read back as -1.
    EXPECT_EQ(f.extra[0], -1);
}

TEST(Settings, DamagedFileGivesEveryDefaultAFreshFileAndABadCopy) {
    // Every value is there and readable, but one line is junk: the file is damaged, and nothing
    // of it is loaded or carried into the new file.
    WriteSettings();
    // Junk appended after a complete valid file. Every key still parses, so only the damage check
    // can reject it.
    const std::string damaged = testsupport::readFile(ConfigFile()) + "junk line\n\x01\x02[[[\n";
    testsupport::writeFile(ConfigFile(), damaged);
    {
        indEnviron env("test-settings", kKey, kKey);
        ASSERT_TRUE(env.FirstInstance());
        EXPECT_EQ(env.ComPort, 1);
        EXPECT_EQ(env.ClonePwd, 604182);
        EXPECT_EQ(env.CurrentDirectory, "");
        EXPECT_EQ(env.Recent.Count(), 0);
        EXPECT_TRUE(env.ToolbarVisible);
        EXPECT_EQ(env.ModelType, 0);
    }
    // The damaged file is kept byte for byte beside the new one, under a .bad suffix.
    EXPECT_EQ(testsupport::readFile(ConfigFile() + ".bad"), damaged);
    const std::string fresh = testsupport::readFile(ConfigFile());
    EXPECT_EQ(fresh.find("junk"), std::string::npos);
    EXPECT_EQ(fresh.find("/home/tech"), std::string::npos);
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Vexa", "PG-Q58LM");
    EXPECT_EQ(s.value("Global/BBT").toInt(), 753951) << "rewritten whole at exit";
    EXPECT_EQ(s.value("Global/ComPort").toInt(), 1);
    // Cleans up the copy so it does not remain in the config folder for later tests.
    std::remove((ConfigFile() + ".bad").c_str());
}

TEST(Settings, FolderAndRecentPathsComeBackExactly) {
    // Includes a path with bytes that are not valid UTF-8 (\xff\xfe). Each path must round-trip
    // unchanged, not just readable text.
    const std::string folder = "/home/tech/\xd0\xa0\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe";  // Cyrillic
    const std::string recent[] = {folder + "/\xd1\x84\xd0\xbb\xd0\xbe\xd1\x82.icf",
                                  "/home/tech/caf\xc3\xa9.icf", "/home/tech/raw\xff\xfe.icf"};
    std::remove(ConfigFile().c_str());
    {
        indEnviron env("test-settings", kKey, kKey);
        env.CurrentDirectory = folder;
        for (const std::string& p : recent) env.Recent.AddEnd(p);
    }
    // The file holds UTF-8 text a person can read.
    EXPECT_NE(testsupport::readFile(ConfigFile()).find(folder), std::string::npos);
    // The second round reads the file the first round's instance rewrote at its exit. This shows
    // that saving also keeps the bytes exact.
    for (int round = 0; round < 2; ++round) {  // loaded, written back at exit, loaded again
        indEnviron env("test-settings", kKey, kKey);
        EXPECT_EQ(env.CurrentDirectory, folder);
        ASSERT_EQ(env.Recent.Count(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(env.Recent.Path(i), recent[i]);
        EXPECT_EQ(env.Recent.Text(0, folder), "\xd1\x84\xd0\xbb\xd0\xbe\xd1\x82.icf");
    }
}

// The list holds at most ten paths. After twelve additions, f0 and f1 have fallen off the end,
// leaving f11 first and f2 last.
TEST(RecentFiles, KeepsTenDistinctPathsMostRecentFirst) {
    cmcRecent r;
    for (int i = 0; i < 12; ++i) r.AddTop("/d/f" + std::to_string(i) + ".icf");
    EXPECT_EQ(r.Count(), 10);
    EXPECT_EQ(r.Path(0), "/d/f11.icf");
    EXPECT_EQ(r.Path(9), "/d/f2.icf");

    // Matching ignores letter case. The old entry is removed, the new spelling goes to the top and
    // the count stays 10.
    r.AddTop("/D/F5.ICF");  // differs only in letter case: one entry, new spelling, first
    EXPECT_EQ(r.Count(), 10);
    EXPECT_EQ(r.Path(0), "/D/F5.ICF");
    int same = 0;
    for (int i = 0; i < r.Count(); ++i) same += r.Path(i) == "/d/f5.icf";
    EXPECT_EQ(same, 0);

    // AddEnd of a path already listed moves it to the end. Everything after its old place shifts
    // up, so f10 becomes index 1.
    r.AddEnd("/d/f11.icf");
    EXPECT_EQ(r.Path(9), "/d/f11.icf");
    EXPECT_EQ(r.Path(1), "/d/f10.icf");
}

// The folder is compared without regard to case or a trailing slash. Only a file directly in that
// folder is shortened; a parent folder, an empty folder or an index out of range give the full
// path or an empty string.
TEST(RecentFiles, TextShortensToTheFileNameInTheGivenFolder) {
    cmcRecent r;
    r.AddEnd("/home/tech/Radios/fleet.icf");
    struct Case {
        int index;
        const char* folder;
        const char* text;
    } cases[] = {
        {0, "/home/tech/Radios", "fleet.icf"},
        {0, "/home/tech/radios/", "fleet.icf"},
        {0, "/home/tech", "/home/tech/Radios/fleet.icf"},
        {0, "", "/home/tech/Radios/fleet.icf"},
        {1, "/home/tech/Radios", ""},
        {-1, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.Text(c.index, c.folder), c.text) << c.index << " " << c.folder;
}
