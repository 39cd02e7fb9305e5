// The program as a whole: single instance, orderly close, the fatal path of a missing overlay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "platform/InstanceLock.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;

namespace {

const char* const kLockName = "Vexa PG-Q58LM APP Exclusive Mutex";

std::string ConfigFile() {
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vexa/PG-Q58LM.conf";
}

std::vector<std::string> Env() {
    return {"QT_QPA_PLATFORM=offscreen"};
}

// Whether process pid holds the program's lock, as the kernel's lock table tells: looking does
// not take the lock, so the program under test never meets the test holding it.
bool LockHeldBy(int pid) {
    struct stat st {};
    if (stat(platform::InstanceLock::lockPath(kLockName).c_str(), &st) != 0) return false;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string id, type, advisory, mode, holder, where;
        fields >> id >> type >> advisory >> mode >> holder >> where;
        if (type == "FLOCK" && holder == std::to_string(pid) && where == file) return true;
    }
    return false;
}

}  // namespace

TEST(Startup, SecondCopyEndsSilentlyAndFirstClosesInOrderOnSigterm) {
    std::remove(ConfigFile().c_str());
    testsupport::MessageScript script;
    ChildProcess first;
    ASSERT_TRUE(first.start(testsupport::binDir() + "/PGQ58LM", {}, Env()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return LockHeldBy(first.pid()); }, 20s))
        << first.err();

    ChildProcess second;
    ASSERT_TRUE(second.start(testsupport::binDir() + "/PGQ58LM", {}, Env()));
    EXPECT_EQ(second.wait(2s), 0);
    EXPECT_TRUE(second.out().empty());
    EXPECT_TRUE(script.lines().empty()) << "no message for a second copy";
    EXPECT_TRUE(first.running());
    EXPECT_FALSE(testsupport::fileExists(ConfigFile())) << "only written at exit";

    // SIGTERM closes the main window as the user would: settings are saved, exit status 0.
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(20s), 0) << first.err();
    const std::string saved = testsupport::readFile(ConfigFile());
    EXPECT_NE(saved.find("BBT=753951"), std::string::npos);
    EXPECT_NE(saved.find("[Window%20Position]"), std::string::npos);
    EXPECT_TRUE(platform::InstanceLock(kLockName).acquired()) << "the lock goes with the process";
}

TEST(Startup, MissingOverlayShowsTheGtexBoxAndExitsWithStatus3) {
    std::remove(ConfigFile().c_str());
    testsupport::TempDir dir;
    const std::string program = dir.file("PGQ58LM");
    testsupport::writeFile(program, testsupport::readFile(testsupport::binDir() + "/PGQ58LM"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);

    testsupport::MessageScript script;
    ChildProcess p;
    ASSERT_TRUE(p.start(program, {}, Env()));
    EXPECT_EQ(p.wait(20s), 3) << p.err();
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        "PGQ58LM\terror\tPGQ58LM\tGTEX Error !\\nThe index 'GI_Sys_AppTitle' was not found.\tok");
    EXPECT_FALSE(testsupport::fileExists(ConfigFile()))
        << "settings are not written after a fatal error";
}

TEST(Startup, StaleLockFileDoesNotBlockAStart) {
    // A lock file left by a copy that crashed: the file exists, nobody holds it.
    const std::string path = platform::InstanceLock::lockPath(kLockName);
    { std::ofstream(path) << "stale"; }
    ChildProcess p;
    ASSERT_TRUE(p.start(testsupport::binDir() + "/PGQ58LM", {},
                        {"QT_QPA_PLATFORM=offscreen", "Q58_STARTUP_PROBE=1"}));
    EXPECT_EQ(p.wait(20s), 0) << p.err();
    EXPECT_NE(p.out().find("shown"), std::string::npos);
}

TEST(Startup, ALockThatCannotBeUsedIsReportedAndEndsWithAnError) {
    // A folder where the lock file belongs: the program is not a second copy and must not run
    // unguarded either.
    std::remove(ConfigFile().c_str());
    const std::string path = platform::InstanceLock::lockPath(kLockName);
    std::remove(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    testsupport::MessageScript script;
    ChildProcess p;
    ASSERT_TRUE(p.start(testsupport::binDir() + "/PGQ58LM", {}, Env()));
    EXPECT_EQ(p.wait(20s), 1) << p.err();
    rmdir(path.c_str());
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "PGQ58LM\terror\tPGQ58LM\tThe program cannot start: its single-instance lock file "
              "could not be used.\\n" +
                  path + "\\nIs a directory\tok");
    EXPECT_FALSE(testsupport::fileExists(ConfigFile())) << "nothing was loaded, nothing is saved";
}
