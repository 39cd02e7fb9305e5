// The frame driver on a bare pseudo-terminal pair, with the test playing the radio by hand:
// what an identification answer must look like, byte for byte, and when a paced write may send.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "UartModel.h"
#include "clone/image/cmcEeprom.h"
#include "clone/link/cmcCloneDrv.h"
#include "clone/link/cmcTick.h"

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
    // The far end goes away (the cable is pulled).
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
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

namespace {

// The driver's time-outs read a clock the test moves by hand.
uint32_t g_now = 5000;
uint32_t FakeNow() {
    return g_now;
}

// A driver on a bare pseudo-terminal with the test as the radio, its ticks on the hand clock.
class HandRadio : public ::testing::Test {
  protected:
    static constexpr int kDefaultTimeout = 500;  // apart from every fixed time-out

    void SetUp() override {
        ASSERT_TRUE(master.ok());
        env.emplace("Q58_COM6", master.slave());
        cmcTick::SetClock(&FakeNow);
        drv.SetModel(0x2725, 0);
        drv.SetPort(6, "9600,N,8,1");
        drv.SetJobImageSize(0x0200);
        drv.SetDefaultTimeout(kDefaultTimeout);
        for (int32_t a = 0; a < 0x0200; ++a) image.SetByte(a, static_cast<uint8_t>(a * 7 + 3));
    }
    void TearDown() override { cmcTick::SetClock(nullptr); }

    cmcCloneDrv::Handler Done() {
        return [this](cmcCloneJob& job) {
            result = job.result;
            variant = job.modelVariant;
        };
    }
    // Waits for the condition. The input settles for exactly its wait after each port opening:
    // the hand clock is moved on by it whenever the driver is found flushing.
    bool Until(const std::function<bool()>& cond) {
        return testsupport::waitUntil(
            [&] {
                master.hear(heard);
                if (drv.State() == cmcCloneDrv::kFlushInput && !flushing) {
                    flushing = true;
                    g_now += cmcCloneDrv::kFlushWait;
                }
                if (drv.State() != cmcCloneDrv::kFlushInput) flushing = false;
                return cond();
            },
            5s, &ProcessEvents);
    }
    bool InState(int state) {
        return Until(
            [&] { return drv.State() == state && !heard.empty() && heard.back() == 0xFD; });
    }
    // The job goes on until one millisecond before its time-out and ends with the result at it.
    void ExpectTimeOut(int ms, int expected) {
        g_now += static_cast<uint32_t>(ms - 1);
        EXPECT_FALSE(testsupport::waitUntil([&] { return result >= 0; }, 100ms, &ProcessEvents))
            << "ended before its time-out";
        g_now += 1;
        ASSERT_TRUE(Until([&] { return result >= 0; })) << "did not end at its time-out";
        EXPECT_EQ(result, expected);
        EXPECT_FALSE(drv.Comm().IsOpen());
    }

    Master master;
    std::optional<testsupport::ScopedEnv> env;
    cmcCloneDrv drv;
    cmcEeprom image = [] {
        cmcEeprom e;
        e.SetSize(0x0200);
        return e;
    }();
    Bytes heard;
    bool flushing = false;
    int result = -1;
    uint16_t variant = 0;
};

}  // namespace

// Each waiting state has its own time-out: script 1,000 ms while items remain, identification
// answer 1,000 ms, first go-ahead the go-ahead time-out, final answer 2,000 ms, every other
// state the default; an expired wait with echo outstanding is an echo error.
TEST_F(HandRadio, ScriptItemsWaitTheScriptTimeOut) {
    drv.SetEchoFlag(true);
    drv.SetScript("(9600,N,8,1) FEFE (9600,N,8,1) FE");
    ASSERT_TRUE(drv.StartIdentify(Done()));
    ASSERT_TRUE(Until([&] { return heard.size() == 2 && drv.State() == cmcCloneDrv::kScript; }));
    ExpectTimeOut(1000, cmcCloneJob::kEcho);  // the cable gave no echo
}

TEST_F(HandRadio, TheIdentificationAnswerIsAwaitedItsOwnTimeOut) {
    ASSERT_TRUE(drv.StartIdentify(Done()));
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitE1));
    ExpectTimeOut(1000, cmcCloneJob::kNoAnswer);
}

TEST_F(HandRadio, ReceivingDataWaitsTheDefaultTimeOut) {
    const cmcCldRange ranges[] = {{0, 0xFF}, {1, 0}};
    ASSERT_TRUE(drv.StartRead(ranges, Done()));
    ASSERT_TRUE(InState(cmcCloneDrv::kReceive));
    ExpectTimeOut(kDefaultTimeout, cmcCloneJob::kNoAnswer);
}

TEST_F(HandRadio, TheFirstGoAheadWaitsTheGoAheadTimeOutAndLaterOnesTheDefault) {
    drv.SetGoAheadFlag(true);
    drv.SetGoAheadTimeout(3000);
    drv.SetPacing(128, 96);
    const cmcCldRange ranges[] = {{0x0100, 0x01DF}, {1, 0}};
    ASSERT_TRUE(drv.StartWrite(image, ranges, Done()));
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitFirstGoAhead));
    ExpectTimeOut(3000, cmcCloneJob::kNoAnswer);

    result = -1;
    heard.clear();
    ASSERT_TRUE(drv.StartWrite(image, ranges, Done()));
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitFirstGoAhead));
    ASSERT_TRUE(master.say({0xFB}));
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitGoAhead));
    ExpectTimeOut(kDefaultTimeout, cmcCloneJob::kNoAnswer);
}

TEST_F(HandRadio, TheFinalAnswerIsAwaitedItsOwnTimeOut) {
    const cmcCldRange ranges[] = {{0x0100, 0x010F}, {1, 0}};
    ASSERT_TRUE(drv.StartWrite(image, ranges, Done()));
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitE6));
    ExpectTimeOut(2000, cmcCloneJob::kNoAnswer);
}

// A port that never gets its bytes out ends the job after the default time-out, even one that
// the radio had answered well.
TEST_F(HandRadio, APortThatCannotDrainEndsTheJob) {
    testsupport::ScopedUartModel stalled(0, true);
    ASSERT_TRUE(drv.StartIdentify(Done()));
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitE1));
    ASSERT_TRUE(master.say(Identity()));
    ASSERT_TRUE(Until([&] { return drv.State() == cmcCloneDrv::kDrain; }));
    ExpectTimeOut(kDefaultTimeout, cmcCloneJob::kNoAnswer);
}

// After each opening the input settles for 100 ms in a state of its own, while the message loop
// runs on; what arrived meanwhile is discarded.
TEST_F(HandRadio, InputIsFlushedAfterTheOpeningWithoutStoppingTheLoop) {
    ASSERT_TRUE(drv.StartIdentify(Done()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return drv.State() == cmcCloneDrv::kFlushInput; }, 5s,
                                       &ProcessEvents));
    int loopRuns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++loopRuns; });
    ticker.start(1);
    // A stale answer (variant 9) from the line that was open before.
    Bytes stale = Identity();
    stale[8] = 0x09;
    ASSERT_TRUE(master.say(stale));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return drv.Comm().BytesWaiting() > 0; }, 5s, &ProcessEvents));
    g_now += cmcCloneDrv::kFlushWait - 1;
    ASSERT_TRUE(testsupport::waitUntil([&] { return loopRuns >= 5; }, 5s, &ProcessEvents));
    EXPECT_EQ(drv.State(), cmcCloneDrv::kFlushInput);
    master.hear(heard);
    EXPECT_TRUE(heard.empty()) << "E0 sent before the input settled";
    g_now += 1;
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitE1));
    EXPECT_EQ(drv.Comm().BytesWaiting(), 0);
    ASSERT_TRUE(master.say(Identity()));  // variant 1
    ASSERT_TRUE(Until([&] { return result >= 0; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(variant, 0x0001);
}

// A port that stops taking bytes in the middle of the data ends the job with the port's write
// error.
TEST_F(HandRadio, APortWriteErrorEndsTheJobWith17) {
    testsupport::ScopedUartModel uart(0);
    const cmcCldRange ranges[] = {{0x0000, 0x01FF}, {1, 0}};
    ASSERT_TRUE(drv.StartWrite(image, ranges, Done()));
    ASSERT_TRUE(Until([&] {
        return drv.State() == cmcCloneDrv::kSendData && drv.Comm().BytesToSend() > 0 &&
               drv.Frames() > 0;
    }));
    master.close();
    ASSERT_TRUE(Until([&] { return result >= 0; }));
    EXPECT_EQ(result, cmcCloneJob::kWriteError);
    EXPECT_FALSE(drv.Comm().IsOpen());
}

// While a block's echo comes back, the driver is not woken for each byte: the echo is taken in
// bulk by the next step, and only the go-ahead wakes it at once.
TEST_F(HandRadio, EchoBytesDoNotWakeTheDriverOneByOne) {
    drv.SetEchoFlag(true);
    drv.SetGoAheadFlag(true);
    drv.SetPacing(128, 96);
    const cmcCldRange ranges[] = {{0x0100, 0x015F}, {1, 0}};
    ASSERT_TRUE(drv.StartWrite(image, ranges, Done()));
    ASSERT_TRUE(InState(cmcCloneDrv::kAwaitFirstGoAhead));
    ASSERT_TRUE(master.say(heard));  // the E3 frame's echo
    const size_t e3 = heard.size();
    ASSERT_TRUE(master.say({0xFB}));
    ASSERT_TRUE(Until([&] { return drv.State() == cmcCloneDrv::kAwaitGoAhead; }));
    ASSERT_TRUE(Until([&] { return heard.size() == e3 + 6 * 46; }));  // six frames of 16 bytes
    const int64_t before = drv.InputWakeups();
    for (size_t i = e3; i < heard.size(); ++i) {
        ASSERT_TRUE(master.say({heard[i]}));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(
        Until([&] { return drv.BytesReceived() == static_cast<int64_t>(heard.size()) + 1; }));
    EXPECT_EQ(drv.InputWakeups(), before);
    ASSERT_TRUE(master.say({0xFB}));
    ASSERT_TRUE(Until([&] { return drv.State() == cmcCloneDrv::kAwaitE6; }));
    EXPECT_EQ(drv.InputWakeups(), before + 1);
}

TEST(DriverFramesDeathTest, NoFrameIsBuiltBeyondTheMemory) {
    cmcEeprom image;
    image.SetSize(0x20000);
    cmcBuff out;
    EXPECT_EXIT(cmcCloneDrv::BuildDataFrame(image, 0xFFF8, 16, 0, out),
                ::testing::ExitedWithCode(3), "Out of clone frame address");
    image.SetSize(0x8000);
    EXPECT_EXIT(cmcCloneDrv::BuildDataFrame(image, 0x7FF8, 16, 0, out),
                ::testing::ExitedWithCode(3), "Out of clone frame address");
    cmcCloneDrv drv;
    drv.SetJobImageSize(0x10000);
    drv.SetLastAddress(0x7FDF);
    const cmcCldRange beyond[] = {{0x7F00, 0x7FE0}, {1, 0}};
    EXPECT_EXIT(drv.StartWrite(image, beyond, nullptr), ::testing::ExitedWithCode(3),
                "beyond the memory");
    const cmcCldRange inside[] = {{0x7F00, 0x7FDF}, {1, 0}};
    EXPECT_EXIT(
        {
            drv.StartWrite(image, inside, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
