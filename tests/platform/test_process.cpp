// Process-wide services: the single-instance lock, the uptime clock, the fatal-error exit and
// the orderly close on a signal. The other process is the helper program built for these tests.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

using platform::InstanceLock;
using testsupport::ChildProcess;
using namespace std::chrono_literals;

namespace {

// The helper program's path, taken from the Q58_PLATFORM_HELPER macro.
const std::string kHelper = Q58_PLATFORM_HELPER;

std::string helperName() {
    // The part after the last '/'; with no '/', npos + 1 is 0 and the whole path is returned. The
    // helper logs its boxes under this name.
    return kHelper.substr(kHelper.find_last_of('/') + 1);
}

// Stops waiting early if the child exits, then checks once more, so a child that ended without
// printing the text gives false at once instead of after 20 s.
bool waitForOutput(ChildProcess& child, const std::string& text) {
    return testsupport::waitUntil(
               [&] { return child.out().find(text) != std::string::npos || !child.running(); },
               20s) &&
           child.out().find(text) != std::string::npos;
}

TEST(InstanceLock, OnlyTheFirstInstanceHoldsTheLock) {
    InstanceLock first("PGQ58LM");
    ASSERT_TRUE(first.acquired()) << first.path();
    {
        InstanceLock second("PGQ58LM");
        // A second lock on the same name fails even within one process, while a different name is
        // unaffected.
        EXPECT_FALSE(second.acquired());
        InstanceLock other("PGQ58LMADJ");
        EXPECT_TRUE(other.acquired());
    }
    // Destroying the second lock must not release the first one's hold.
    EXPECT_TRUE(first.acquired());
}

TEST(InstanceLock, ALockHeldByAnotherProcessIsReleasedWhenItDies) {
    ChildProcess holder;
    ASSERT_TRUE(holder.start(kHelper, {"lock", "PGQ58LM-other"}));
    ASSERT_TRUE(waitForOutput(holder, "acquired")) << holder.out() << holder.err();
    EXPECT_FALSE(InstanceLock("PGQ58LM-other").acquired());
    holder.signal(SIGKILL);  // a crash: nothing is cleaned up
    // ChildProcess reports a kill as 128 plus the signal: 128 + 9 = 137 for SIGKILL.
    EXPECT_EQ(holder.wait(10s), 128 + SIGKILL);
    // The lock is free again although the holder never released it, because the lock ends with the
    // process that held it.
    EXPECT_TRUE(InstanceLock("PGQ58LM-other").acquired());
}

TEST(InstanceLock, OnlyALockHeldByARunningCopyMeansAlreadyRunning) {
    testsupport::TempDir dir;
    // A private runtime folder makes the lock path known, so the test can put things in its place.
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const std::string path = InstanceLock::lockPath("PGQ58LM-fail");
    {
        InstanceLock first("PGQ58LM-fail");
        InstanceLock second("PGQ58LM-fail");
        EXPECT_EQ(second.state(), InstanceLock::State::HeldElsewhere);
        // A lock held by another copy is not an error, so error() stays empty.
        EXPECT_TRUE(second.error().empty());
    }
    // Removes the leftover lock file so each case below can put a folder or a link in its place.
    std::remove(path.c_str());

    // Locks that cannot be used at all fail with the reason, and are not "already running".
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* reason;
    } cases[] = {
        {"a folder in the lock file's place", [&] { mkdir(path.c_str(), 0700); }, "Is a directory"},
        {"a link in the lock file's place",
         [&] { ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), path.c_str()), 0); },
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        InstanceLock lock("PGQ58LM-fail");
        EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
        EXPECT_FALSE(lock.acquired());
        EXPECT_FALSE(lock.heldElsewhere());
        EXPECT_EQ(lock.error(), c.reason);
        EXPECT_EQ(lock.failureText(),
                  "The program cannot start: its single-instance lock file could not be used.\n" +
                      path + "\n" + c.reason);
        // Both calls are made so whichever kind of entry the case left is removed.
        rmdir(path.c_str());
        unlink(path.c_str());
    }
    EXPECT_FALSE(testsupport::fileExists(dir.file("elsewhere"))) << "a link is never followed";

    // No runtime folder, and a temporary folder that does not exist.
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    // With XDG_RUNTIME_DIR empty, the lock goes to TMPDIR, which is missing here, so opening the
    // lock fails.
    testsupport::ScopedEnv tmp("TMPDIR", dir.file("missing"));
    InstanceLock lock("PGQ58LM-fail");
    EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
    EXPECT_EQ(lock.error(), "No such file or directory");
}

TEST(InstanceLock, LivesInTheRuntimeFolderElseTheTemporaryFolderPerUser) {
    testsupport::TempDir dir;
    {
        testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        // Spaces and '/' in the name become '_': "PG Q58/LM" gives "PG_Q58_LM.lock".
        EXPECT_EQ(InstanceLock::lockPath("PG Q58/LM"), dir.path() + "/PG_Q58_LM.lock");
    }
    const std::string suffix = "-" + std::to_string(getuid()) + ".lock";
    testsupport::ScopedEnv tmp("TMPDIR", dir.path());
    for (const std::string runtime : {"", "/nonexistent/runtime"}) {
        testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        // An empty or nonexistent runtime folder both fall back to TMPDIR with the user id added;
        // for uid 1000 the file is "PGQ58LM-1000.lock".
        EXPECT_EQ(InstanceLock::lockPath("PGQ58LM"), dir.path() + "/PGQ58LM" + suffix);
        InstanceLock lock("PGQ58LM");
        EXPECT_TRUE(lock.acquired());
        EXPECT_TRUE(testsupport::fileExists(lock.path()));
    }
}

TEST(UnexpectedError, AnExceptionInTheEventLoopIsShownAndTheProgramEndsInOrder) {
    // Set before the child starts, because the child's error box is expected in this script's log.
    testsupport::MessageScript script;
    ChildProcess child;
    ASSERT_TRUE(child.start(kHelper, {"throw"}));
    EXPECT_EQ(child.wait(30s), 4) << child.err();  // GuardedApplication::kUnexpectedErrorStatus
    // The window closes before the loop ends and the Trace destructor runs last, so the program
    // unwinds in order. The box takes its caption from the display name and adds a closing
    // sentence after a blank line.
    EXPECT_EQ(child.out(), "main window closed\nevent loop ended with 4\ndestructor ran\n");
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], helperName() +
                            "\terror\tHelper Title\tbad value in /tmp/?\\n\\nThe program will "
                            "now close.\tok");
}

TEST(Clock, UptimeIsTheMonotonicClockInMillisecondsCutTo32Bits) {
    // 64-bit milliseconds, so the reference readings do not wrap themselves.
    const auto monotonicMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u +
               static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    };
    const uint64_t before = monotonicMs();
    const uint32_t up = platform::uptimeMs();
    const uint64_t after = monotonicMs();
    // Wrap arithmetic: the uptime lies between the two readings' low 32 bits, even across a wrap.
    EXPECT_LE(static_cast<uint32_t>(up - static_cast<uint32_t>(before)),
              static_cast<uint32_t>(after - before));
}

TEST(FatalError, ShowsAnErrorBoxExitsWithStatusThreeAndSavesNothing) {
    testsupport::MessageScript script;
    ChildProcess child;
    ASSERT_TRUE(child.start(kHelper, {"fatal", "Overlay file missing.\nReinstall."}));
    EXPECT_EQ(child.wait(20s), platform::kFatalExitStatus) << child.err();
    const std::string name = helperName();
    EXPECT_EQ(script.lines(), std::vector<std::string>{name + "\terror\t" + name +
                                                       "\tOverlay file missing.\\nReinstall.\tok"});
    // No destructor, no exit handler, and the pending setting never reached the disk.
    EXPECT_EQ(child.out(), "");
    // The helper's settings would land under XDG_CONFIG_HOME, in the Vexa folder, named after the
    // application name it passes.
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(testsupport::fileExists(config + "/Vexa/PG-Q58LM-fatal.conf"));
}

TEST(CloseSignals, SigtermAndSigintCloseTheMainWindowInOrder) {
    for (const int sig : {SIGTERM, SIGINT}) {
        for (const bool duringStartUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << strsignal(sig) << (duringStartUp ? " early" : ""));
            ChildProcess child;
            std::vector<std::string> args = {"close"};
            // In the early case the helper raises the signal before the application and window
            // exist, yet the window must still close after "ready".
            if (duringStartUp) args.push_back(std::to_string(sig));  // raised by the helper
            ASSERT_TRUE(child.start(kHelper, args));
            ASSERT_TRUE(waitForOutput(child, "ready\n")) << child.err();
            // In the early case nothing is sent here: the signal raised during start-up must close
            // the window by itself.
            if (!duringStartUp) child.signal(sig);
            EXPECT_EQ(child.wait(20s), 0) << child.err();
            EXPECT_EQ(child.out(), "ready\nmain window closed\nevent loop ended\n");
        }
    }
}

}  // namespace
