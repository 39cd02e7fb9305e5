// The frame driver on a bare pseudo-terminal pair, with the test playing the radio by hand:
// what an identification answer must look like, byte for byte, and when a paced write may send.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "clone/image/cmcEeprom.h"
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

Bytes FromBuff(const cmcBuff& b) {
    return Bytes(b.Ptr(), b.Ptr() + b.Length());
}

// A pseudo-terminal master, closed at the end.
class Master {
  public:
    Master() : m_fd(testsupport::openPtyMaster(&m_slave)) {}
    ~Master() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;
    bool ok() const { return m_fd >= 0; }
    const char* slave() const { return m_slave.c_str(); }
    // Appends whatever the driver has sent so far.
    void hear(Bytes& heard) const {
        uint8_t buf[256];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buf, sizeof buf)) > 0) heard.insert(heard.end(), buf, buf + n);
    }
    bool say(const Bytes& bytes) const {
        return ::write(m_fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

  private:
    std::string m_slave;  // before m_fd, which fills it
    int m_fd;
};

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
        std::string slave;
        const int master = testsupport::openPtyMaster(&slave);
        ASSERT_GE(master, 0);
        testsupport::ScopedEnv env("Q58_COM6", slave);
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
        if (!c.answer.empty()) {
            ASSERT_EQ(::write(master, c.answer.data(), c.answer.size()), ssize_t(c.answer.size()));
        }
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

// A paced write with the radio's go-ahead: nothing goes out before each FB, and each block's
// frames stop exactly at the block boundary until the next FB, however soon after it the
// driver sends.
TEST(DriverPty, PacedWriteStopsAtEveryBlockBoundaryUntilTheGoAhead) {
    Master master;
    ASSERT_TRUE(master.ok());
    testsupport::ScopedEnv env("Q58_COM6", master.slave());
    constexpr int32_t kSize = 0x0200;
    cmcEeprom image;
    image.SetSize(kSize);
    for (int32_t a = 0; a < kSize; ++a) image.SetByte(a, static_cast<uint8_t>(a * 7 + 3));
    cmcCloneDrv drv;
    drv.SetModel(0x2725, 0);
    drv.SetJobImageSize(kSize);
    drv.SetPort(6, "9600,N,8,1");
    drv.SetGoAheadFlag(true);
    drv.SetPacing(128, 96);
    // Blocks end at 0x0160 and 0x01E0 (the range's end); the range starts off a boundary.
    const cmcCldRange ranges[] = {{0x0100, 0x01DF}};
    int result = -1;
    ASSERT_TRUE(drv.StartWrite(image, ranges, [&](cmcCloneJob& job) { result = job.result; }));

    // What the radio must have heard when the driver next waits in a state with its port empty.
    Bytes heard;
    Bytes expected;
    cmcBuff frame;
    frame.ParseHex("FEFE EE EF E3 2725 0000 FD");
    expected = FromBuff(frame);
    const auto hearUpTo = [&](int state) {
        return testsupport::waitUntil(
            [&] {
                const bool waiting = drv.State() == state && drv.Comm().BytesToSend() == 0;
                master.hear(heard);
                return waiting && heard.size() >= expected.size();
            },
            5s, &ProcessEvents);
    };
    const auto addFrames = [&](int32_t from, int32_t to) {
        for (int32_t a = from; a < to; a += cmcCloneDrv::kFrameBytes) {
            cmcBuff f;
            cmcCloneDrv::BuildDataFrame(image, a, cmcCloneDrv::kFrameBytes, 0, f);
            expected = Concat(expected, FromBuff(f));
        }
    };
    const auto nothingMore = [&] {
        const size_t before = heard.size();
        return !testsupport::waitUntil(
            [&] {
                master.hear(heard);
                return heard.size() > before;
            },
            100ms, &ProcessEvents);
    };

    ASSERT_TRUE(hearUpTo(cmcCloneDrv::kAwaitFirstGoAhead));
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(nothingMore()) << "data sent before the first go-ahead";
    for (const auto& [from, to] : {std::pair{0x0100, 0x0160}, std::pair{0x0160, 0x01E0}}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(master.say({0xFB}));
        addFrames(from, to);
        ASSERT_TRUE(hearUpTo(cmcCloneDrv::kAwaitGoAhead));
        ASSERT_EQ(heard, expected);
        EXPECT_TRUE(nothingMore()) << "data sent past the block boundary";
    }
    ASSERT_TRUE(master.say({0xFB}));
    frame.Resize(0);
    frame.ParseHex("FEFE EE EF E5");
    const std::string end = cmcCloneDrv::EndText(true, 14);
    frame.Append(reinterpret_cast<const uint8_t*>(end.data()), static_cast<int32_t>(end.size()));
    frame.Append(uint8_t{0xFD});
    expected = Concat(expected, FromBuff(frame));
    ASSERT_TRUE(hearUpTo(cmcCloneDrv::kAwaitE6));
    EXPECT_EQ(heard, expected);
    ASSERT_TRUE(master.say({0xFE, 0xFE, 0xEF, 0xEE, 0xE6, 0x00, 0xFD}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result >= 0; }, 5s, &ProcessEvents));
    EXPECT_EQ(result, 0);
}
