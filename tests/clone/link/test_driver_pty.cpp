// The frame driver on a bare pseudo-terminal pair, with the test playing the radio by hand:
// what an identification answer must look like, byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <vector>

#include "TestSupport.h"
#include "clone/link/cmcCloneDrv.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

void ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

Bytes Identity(uint8_t modelHigh = 0x27) {
    Bytes f = {0xFE, 0xFE, 0xEF, 0xEE, 0xE1, modelHigh, 0x25, 0x00, 0x01, 66};
    f.resize(f.size() + 65, 0x20);
    f.push_back(0xFD);
    return f;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(DriverPty, IdentificationAnswers) {
    Bytes oversize = {0xFE, 0xEF, 0xEE, 0xE1};
    oversize.resize(600, 0x11);
    oversize.push_back(0xFD);
    struct Case {
        const char* what;
        Bytes answer;
        int result;
    };
    const Case cases[] = {
        {"good answer", Identity(), 0},
        {"FE restarts a half-received frame", Concat({0xFE, 0xEF, 0xEE, 0xE1, 0x27}, Identity()),
         0},
        {"stray bytes before the frame", Concat({0x00, 0x55, 0x13}, Identity()), 0},
        {"model byte with a letter nibble", Identity(0xA0), 6},
        {"too short", {0xFE, 0xEF, 0xEE, 0xE1, 0x27, 0x25, 0x00, 0xFD}, 6},
        {"another command", {0xFE, 0xEF, 0xEE, 0xE6, 0x27, 0x25, 0x00, 0x00, 0x01, 0xFD}, 6},
        {"frame beyond 520 bytes", oversize, 6},
        {"nothing", {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        testsupport::ScopedEnv env("Q58_COM6", ptsname(master));
        cmcCloneDrv drv;
        drv.SetModel(0x2725, 0);
        drv.SetPort(6, "9600,N,8,1");
        drv.SetCommandPreamble(2);
        int result = -1;
        Bytes record;
        uint16_t model = 0, variant = 0;
        ASSERT_TRUE(drv.StartIdentify([&](cmcCloneJob& job) {
            result = job.result;
            model = job.modelNumber;
            variant = job.modelVariant;
            record.assign(job.record.Ptr(), job.record.Ptr() + job.record.Length());
        }));
        // The E0 frame arrives with its extra preamble; then the radio answers.
        Bytes heard;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                uint8_t buf[64];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) heard.insert(heard.end(), buf, buf + n);
                return !heard.empty() && heard.back() == 0xFD;
            },
            5s, &ProcessEvents));
        EXPECT_EQ(heard,
                  Bytes({0xFE, 0xFE, 0xFE, 0xFE, 0xEE, 0xEF, 0xE0, 0x27, 0x25, 0x00, 0x00, 0xFD}));
        if (!c.answer.empty())
            ASSERT_EQ(::write(master, c.answer.data(), c.answer.size()), ssize_t(c.answer.size()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return result >= 0; }, 5s, &ProcessEvents));
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(drv.Busy());
        EXPECT_FALSE(drv.Comm().IsOpen());
        if (c.result == 0) {
            EXPECT_EQ(model, 0x2725);
            EXPECT_EQ(variant, 0x0001);
            ASSERT_EQ(record.size(), 66u);
            EXPECT_EQ(record[0], 66);
        }
        ::close(master);
    }
}
