// Process-wide services: the single-instance lock, the uptime clock, the fatal-error exit and
// the orderly close on a signal. The other process is the helper program built for these tests.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

using platform::InstanceLock;
using testsupport::ChildProcess;
using namespace std::chrono_literals;

namespace {

const std::string kHelper = Q58_PLATFORM_HELPER;

std::string helperName() {
    return kHelper.substr(kHelper.find_last_of('/') + 1);
}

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
        EXPECT_FALSE(second.acquired());
        InstanceLock other("PGQ58LMADJ");
        EXPECT_TRUE(other.acquired());
    }
    EXPECT_TRUE(first.acquired());
}

TEST(InstanceLock, ALockHeldByAnotherProcessIsReleasedWhenItDies) {
    ChildProcess holder;
    ASSERT_TRUE(holder.start(kHelper, {"lock", "PGQ58LM-other"}));
    ASSERT_TRUE(waitForOutput(holder, "acquired")) << holder.out() << holder.err();
    EXPECT_FALSE(InstanceLock("PGQ58LM-other").acquired());
    holder.signal(SIGKILL);  // a crash: nothing is cleaned up
    EXPECT_EQ(holder.wait(10s), 128 + SIGKILL);
    EXPECT_TRUE(InstanceLock("PGQ58LM-other").acquired());
}

TEST(InstanceLock, LivesInTheRuntimeFolderElseTheTemporaryFolderPerUser) {
    testsupport::TempDir dir;
    {
        testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        EXPECT_EQ(InstanceLock::lockPath("PG Q58/LM"), dir.path() + "/PG_Q58_LM.lock");
    }
    const std::string suffix = "-" + std::to_string(getuid()) + ".lock";
    testsupport::ScopedEnv tmp("TMPDIR", dir.path());
    for (const std::string runtime : {"", "/nonexistent/runtime"}) {
        testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(InstanceLock::lockPath("PGQ58LM"), dir.path() + "/PGQ58LM" + suffix);
        InstanceLock lock("PGQ58LM");
        EXPECT_TRUE(lock.acquired());
        EXPECT_TRUE(testsupport::fileExists(lock.path()));
    }
}

TEST(Clock, UptimeIsTheMonotonicClockInMillisecondsCutTo32Bits) {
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
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(testsupport::fileExists(config + "/Vexa/PG-Q58LM-fatal.conf"));
}

TEST(CloseSignals, SigtermAndSigintCloseTheMainWindowInOrder) {
    for (const int sig : {SIGTERM, SIGINT}) {
        for (const bool duringStartUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << strsignal(sig) << (duringStartUp ? " early" : ""));
            ChildProcess child;
            std::vector<std::string> args = {"close"};
            if (duringStartUp) args.push_back(std::to_string(sig));  // raised by the helper
            ASSERT_TRUE(child.start(kHelper, args));
            ASSERT_TRUE(waitForOutput(child, "ready\n")) << child.err();
            if (!duringStartUp) child.signal(sig);
            EXPECT_EQ(child.wait(20s), 0) << child.err();
            EXPECT_EQ(child.out(), "ready\nmain window closed\nevent loop ended\n");
        }
    }
}

}  // namespace
