// The profile file: typed values, defaults, limits, and what the program keeps in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>

#include "AdjustTestSupport.h"
#include "adjust/link/clsCmcProfileIO.h"

using testsupport::TempDir;

namespace {

// Builds a profile reader for the given folder, file name and section; tests that need another
// section pass it here or switch it later.
clsCmcProfileIO profileIn(const TempDir& dir, const std::string& section = "OPTION") {
    clsCmcProfileIO p;
    p.setPath(dir.path());
    p.setName("PGQ58LMADJ.rs");
    p.setSection(section);
    return p;
}

}  // namespace

TEST(Profile, NamesAndFolder) {
    clsCmcProfileIO p;
    // The default file name when none is set.
    EXPECT_EQ(p.Name(), "Profile.INI");
    TempDir dir;
    p.SetCurrentPath(dir.path());
    // The folder is kept with a trailing slash, so a file name can be appended directly, as the
    // next check shows.
    EXPECT_EQ(p.Path(), dir.path() + "/");
    p.setName("PGQ58LMADJ.rs");
    EXPECT_EQ(p.GetMyProfile(), dir.path() + "/PGQ58LMADJ.rs");
}

TEST(Profile, UnwritableProgramFolderFallsBackToTheUserConfigFolder) {
    TempDir dir;
    std::string locked = dir.file("program");
    // Mode 0500 lets the owner read and enter the folder but not write in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    // Folder modes do not bind a privileged user; a folder that is not there is never writable.
    if (access(locked.c_str(), W_OK) == 0) locked = dir.file("not-there");
    const TempDir config;
    // Points the user config folder at a temporary one for this scope, so the fallback lands where
    // the test can look.
    testsupport::ScopedEnv env("XDG_CONFIG_HOME", config.path());
    clsCmcProfileIO p;
    p.SetCurrentPath(locked);
    // The fallback is a fixed subfolder of the config folder, again ending in a slash.
    EXPECT_EQ(p.Path(), config.path() + "/Vexa/");
}

TEST(Profile, ValuesRoundTripInTheirTextForms) {
    TempDir dir;
    clsCmcProfileIO p = profileIn(dir);
    EXPECT_TRUE(p.saveData("I16", int16_t{-12}));
    EXPECT_TRUE(p.saveData("I32", int32_t{70000}));
    EXPECT_TRUE(p.saveData("U8", uint8_t{255}));
    EXPECT_TRUE(p.saveData("F", 2.5f));
    EXPECT_TRUE(p.saveData("D", 0.1));
    EXPECT_TRUE(p.saveData("T", std::string("  inner  blanks  ")));
    EXPECT_TRUE(p.saveData("B1", true));
    EXPECT_TRUE(p.saveData("B0", false));
    // The date-time is written as year.month.day-hour:minute:second with zero-padded fields, as
    // the expected line shows.
    EXPECT_TRUE(p.saveData("When", ProfileDateTime{2004, 3, 1, 12, 30, 5}));

    const std::string file = testsupport::readFile(p.GetMyProfile());
    // Each line is looked for anywhere in the file, so key order is not checked; booleans are
    // written as 1 and 0.
    for (const char* line : {"I16=-12\n", "I32=70000\n", "U8=255\n", "F=2.5\n", "D=0.1\n", "B1=1\n",
                             "B0=0\n", "When=2004.03.01-12:30:05\n"}) {
        EXPECT_NE(file.find(line), std::string::npos) << line;
    }

    int16_t i16 = 0;
    int32_t i32 = 0;
    uint8_t u8 = 0;
    float f = 0;
    double d = 0;
    std::string t;
    bool b1 = false, b0 = true;
    ProfileDateTime when;
    EXPECT_TRUE(p.loadData("I16", i16));
    EXPECT_TRUE(p.loadData("I32", i32));
    EXPECT_TRUE(p.loadData("U8", u8));
    EXPECT_TRUE(p.loadData("F", f));
    EXPECT_TRUE(p.loadData("D", d));
    EXPECT_TRUE(p.loadData("T", t));
    EXPECT_TRUE(p.loadData("B1", b1));
    EXPECT_TRUE(p.loadData("B0", b0));
    EXPECT_TRUE(p.loadData("When", when));
    EXPECT_EQ(i16, -12);
    EXPECT_EQ(i32, 70000);
    EXPECT_EQ(u8, 255);
    EXPECT_EQ(f, 2.5f);
    // The double 0.1 comes back equal, so its text form keeps enough digits to restore the same
    // value.
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(t, "inner  blanks");  // blanks around a value do not survive
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b0);
    EXPECT_EQ(when, (ProfileDateTime{2004, 3, 1, 12, 30, 5}));
}

TEST(Profile, StoredTextsConvertOrLeaveTheValueAlone) {
    TempDir dir;
    clsCmcProfileIO p = profileIn(dir);
    struct Case {
        const char* text;
        bool ok;
        int16_t value;  // after loading into an int16_t that held 7
    };
    // A leading plus and trailing blanks are accepted; 32768, one past the int16_t maximum, a
    // fraction and a stray letter are refused, and the value stays 7.
    const Case numeric[] = {
        {"3", true, 3},      {"-32768", true, -32768}, {"+12", true, 12}, {"3   ", true, 3},
        {"32768", false, 7}, {"3x", false, 7},         {"abc", false, 7}, {"3.5", false, 7},
    };
    for (const Case& c : numeric) {
        testsupport::writeFile(p.GetMyProfile(), std::string("[OPTION]\nK=") + c.text + "\n");
        int16_t v = 7;
        EXPECT_EQ(p.loadData("K", v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }

    struct BoolCase {
        const char* text;
        bool value;
    };
    for (const BoolCase& c :
         {BoolCase{"0", false}, BoolCase{"1", true}, BoolCase{"no", true}, BoolCase{"-1", true}}) {
        testsupport::writeFile(p.GetMyProfile(), std::string("[OPTION]\nK=") + c.text + "\n");
        bool v = !c.value;
        EXPECT_TRUE(p.loadData("K", v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }

    struct DateCase {
        const char* text;
        bool ok;
    };
    // Refused: a one-digit second, 30 February, month 13, hour 24 and a trailing letter; on
    // refusal the value keeps its start.
    for (const DateCase& c :
         {DateCase{"2004.03.01-12:30:05", true}, DateCase{"2004.03.01-12:30:5", false},
          DateCase{"2004.02.30-12:30:05", false}, DateCase{"2004.13.01-12:30:05", false},
          DateCase{"2004.03.01-24:00:00", false}, DateCase{"2004.03.01-12:30:05x", false}}) {
        testsupport::writeFile(p.GetMyProfile(), std::string("[OPTION]\nK=") + c.text + "\n");
        // The start value differs from the parsed one, so the check below shows whether the load
        // changed it.
        ProfileDateTime v{1999, 1, 1, 0, 0, 0};
        EXPECT_EQ(p.loadData("K", v), c.ok) << c.text;
        EXPECT_EQ(v == (ProfileDateTime{2004, 3, 1, 12, 30, 5}), c.ok) << c.text;
    }
}

TEST(Profile, MissingKeysGiveTheDefault) {
    TempDir dir;
    clsCmcProfileIO p = profileIn(dir);
    int16_t v = 9;
    // With no file the given default is stored and the load counts as a success.
    EXPECT_TRUE(p.loadData("ComPort", v, int16_t{1}));  // no file at all
    EXPECT_EQ(v, 1);
    v = 9;
    EXPECT_TRUE(p.loadData("ComPort", v));  // the current value is the default
    EXPECT_EQ(v, 9);
    std::string s = "x";
    // An empty text default counts as nothing obtained: false comes back and the text is left
    // alone.
    EXPECT_FALSE(p.loadData("Name", s, std::string()));  // nothing obtained
    EXPECT_EQ(s, "x");
    // Loading alone never creates the file.
    EXPECT_FALSE(testsupport::fileExists(p.GetMyProfile()));
}

TEST(Profile, UnsupportedOrMismatchedTypesAreRefused) {
    TempDir dir;
    clsCmcProfileIO p = profileIn(dir);
    // Saving refuses long long and char, unlike the types tried above.
    EXPECT_FALSE(p.saveData("L", 5LL));
    EXPECT_FALSE(p.saveData("C", 'c'));
    int16_t v = 4;
    EXPECT_FALSE(p.loadData("K", v, 1));  // an int default for a 16-bit value
    EXPECT_EQ(v, 4);
    long long l = 3;
    EXPECT_FALSE(p.loadData("K", l));
    // The refused saves did not create the file either.
    EXPECT_FALSE(testsupport::fileExists(p.GetMyProfile()));
}

TEST(Profile, LongTextsAreCutAt255Characters) {
    TempDir dir;
    clsCmcProfileIO p = profileIn(dir);
    const std::string longText(300, 'a');
    EXPECT_TRUE(p.saveData("Long", longText));
    std::string back;
    EXPECT_TRUE(p.loadData("Long", back));
    // 300 characters go in and the first 255 come back.
    EXPECT_EQ(back, std::string(255, 'a'));
}

TEST(Profile, SectionsKeepTheirOwnKeys) {
    TempDir dir;
    // The same key is stored in two sections, and each load sees only the value of the current
    // section.
    clsCmcProfileIO p = profileIn(dir, "PG-Q58LM ADJ Rev.1.0");
    EXPECT_TRUE(p.saveData("ComPort", int16_t{4}));
    p.setSection("OPTION");
    EXPECT_TRUE(p.saveData("ComPort", int16_t{2}));
    int16_t v = 0;
    EXPECT_TRUE(p.loadData("ComPort", v));
    EXPECT_EQ(v, 2);
    p.setSection("PG-Q58LM ADJ Rev.1.0");
    EXPECT_TRUE(p.loadData("ComPort", v));
    EXPECT_EQ(v, 4);
}

// --- the program's own settings ---------------------------------------------------------------

TEST(ProgramProfile, WithoutAFileThePortIs1AndTheExitWritesTheDefaults) {
    // Each fixture gives the program its own folder, so no profile exists at start.
    adjusttest::AdjustFixture fx;
    EXPECT_EQ(fx.prog().main().ComPortNo(), 1);
    EXPECT_EQ(fx.prog().main().ComAutoRelease(), 0);
    const std::string path = fx.folder().file("PGQ58LMADJ.rs");
    EXPECT_FALSE(testsupport::fileExists(path));
    fx.prog().main().close();
    // Closing writes both settings even though neither was changed.
    EXPECT_EQ(testsupport::readFile(path), "[OPTION]\nComPort=1\nComAutoRelease=0\n");
}

TEST(ProgramProfile, StoredValuesAreUsedAtStart) {
    struct Case {
        const char* file;
        int16_t port;
        int16_t release;
        int checkedPort;  // 0: none checked
        uint32_t hold;
    };
    // A stored release of 2 gives a 2000 ms hold; section and key names match in any case; port 12
    // is kept but checks none of menu entries 1 to 4; texts that do not convert leave the defaults
    // 1 and 0.
    const Case cases[] = {
        {"[OPTION]\nComPort=3\nComAutoRelease=2\n", 3, 2, 3, 2000},
        {"[option]\ncomport=4\n", 4, 0, 4, 0},
        {"[OPTION]\nComPort=12\n", 12, 0, 0, 0},
        {"[OPTION]\nComPort=three\nComAutoRelease=x\n", 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        adjusttest::AdjustFixture fx;
        testsupport::writeFile(fx.folder().file("PGQ58LMADJ.rs"), c.file);
        // Building after the file is written makes the program read it at start; the destroy at
        // the end of each pass lets the next one build afresh.
        fx.build();
        frmMain& m = fx.prog().main();
        EXPECT_EQ(m.ComPortNo(), c.port) << c.file;
        EXPECT_EQ(m.ComAutoRelease(), c.release) << c.file;
        EXPECT_EQ(fx.prog().seq().comHoldReload(), c.hold) << c.file;
        // The menu checks are set on a tick, so one is run before they are read.
        m.task();
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(m.mnuOptSelCom[static_cast<size_t>(i)]->isChecked(), i == c.checkedPort);
        fx.destroy();
    }
}

TEST(ProgramProfile, ChangedSettingsAreWrittenAtExit) {
    adjusttest::AdjustFixture fx;
    fx.prog().main().mnuOptSelCom[2]->trigger();
    fx.prog().main().mnuOptionSelAutoRelease[5]->trigger();
    // Leaving through the menu writes the changed port and release.
    fx.prog().main().mnuFileExit->trigger();
    EXPECT_EQ(testsupport::readFile(fx.folder().file("PGQ58LMADJ.rs")),
              "[OPTION]\nComPort=2\nComAutoRelease=5\n");
    fx.build();
    EXPECT_EQ(fx.prog().main().ComPortNo(), 2);
    // Release 5 gives a 5000 ms hold, a thousand per step as with 2 above.
    EXPECT_EQ(fx.prog().seq().comHoldReload(), 5000u);
}
