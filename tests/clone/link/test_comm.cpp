// The serial port on a bare pseudo-terminal pair: the test holds the master side, the far end
// of the cable, and COM7 resolves to the slave side.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <vector>

#include "TestSupport.h"
#include "UartModel.h"
#include "clone/link/cmcComm.h"

using namespace std::chrono_literals;

namespace {

// SetUp points Q58_COM7 at the pseudo-terminal's slave path, so Open(7, ...) reaches the test's
// far end.
constexpr int kPort = 7;

class CommPty : public ::testing::Test {
  protected:
    void SetUp() override {
        master = testsupport::openPtyMaster(&path);
        ASSERT_GE(master, 0);
        // Held by pointer so the variable is set only once the slave path is known, and it lasts
        // as long as the fixture.
        env = std::make_unique<testsupport::ScopedEnv>("Q58_COM7", path);
    }
    void TearDown() override {
        // Tests that close the master themselves set it to -1 so it is not closed twice.
        if (master >= 0) ::close(master);
    }
    std::vector<uint8_t> ReceiveAtFarEnd(size_t count) {
        // Reads from the master are appended until at least count bytes arrive or 5 s pass.
        // Whatever was gathered is returned, which may be fewer than count on time-out.
        std::vector<uint8_t> got;
        testsupport::waitUntil(
            [&] {
                uint8_t buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) got.insert(got.end(), buf, buf + n);
                return got.size() >= count;
            },
            5s, [] { QCoreApplication::processEvents(); });
        return got;
    }

    int master = -1;
    std::string path;
    std::unique_ptr<testsupport::ScopedEnv> env;
};

}  // namespace

TEST(CommSettings, SettingsTextGivesTheLine) {
    struct Case {
        const char* text;
        int baud;
        int dataBits;
        int stopBits;
        bool parityCheck;
    };
    // Data bits are kept within 4 to 8 (9 gives 8, 3 gives 4), and "1.5" stop bits become 2.
    // Parity letters are case-insensitive: O and M ask for the parity check, while N and E do not.
    // A bare "4800" gives 4800 baud, 4 data bits and 1 stop bit.
    const Case cases[] = {
        {"9600,N,8,1", 9600, 8, 1, false}, {"38400,n,8,1", 38400, 8, 1, false},
        {"9600,N,9,1", 9600, 8, 1, false}, {"9600,N,3,1", 9600, 4, 1, false},
        {"9600,N,7,2", 9600, 7, 2, false}, {"9600,N,8,1.5", 9600, 8, 2, false},
        {"9600,O,8,1", 9600, 8, 1, true},  {"9600,m,8,1", 9600, 8, 1, true},
        {"9600,E,8,1", 9600, 8, 1, false}, {"4800", 4800, 4, 1, false},
    };
    for (const Case& c : cases) {
        bool parityCheck = false;
        const platform::SerialSettings s = cmcComm::ParseSettings(c.text, &parityCheck);
        EXPECT_EQ(s.baud, c.baud) << c.text;
        EXPECT_EQ(s.dataBits, c.dataBits) << c.text;
        EXPECT_EQ(s.stopBits, c.stopBits) << c.text;
        EXPECT_EQ(parityCheck, c.parityCheck) << c.text;
        EXPECT_EQ(s.parity, 'N') << c.text;  // the line never carries parity
        EXPECT_FALSE(s.dtr) << c.text;
        EXPECT_TRUE(s.rts) << c.text;
    }
}

// The master side reports the slave's settings: 38400, eight data bits, no parity, one stop bit,
// and no hardware flow control.
TEST_F(CommPty, OpensTheResolvedDeviceWithItsLineSettings) {
    cmcComm comm;
    ASSERT_TRUE(comm.Open(kPort, "38400,N,8,1"));
    EXPECT_EQ(comm.DevicePath(), path);
    termios tio{};
    ASSERT_EQ(tcgetattr(master, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B38400);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
}

TEST_F(CommPty, SecondOpenFailsAndKeepsTheFirstConnection) {
    cmcComm comm;
    ASSERT_TRUE(comm.Open(kPort, "9600,N,8,1"));
    // The refused second open leaves the first connection and its 9600 baud in place, and writes
    // still reach the far end.
    EXPECT_FALSE(comm.Open(kPort, "38400,N,8,1"));
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.Baud(), 9600);
    const uint8_t bytes[] = {0xFE, 0xFD};
    comm.Write(bytes, 2);
    EXPECT_EQ(ReceiveAtFarEnd(2), std::vector<uint8_t>({0xFE, 0xFD}));
}

TEST_F(CommPty, WriteHandsTheQueueOverInChunksOfAtMost1024Bytes) {
    cmcComm comm;
    ASSERT_TRUE(comm.Open(kPort, "9600,N,8,1"));
    std::vector<uint8_t> data(3000);
    // The varying byte pattern makes the far-end comparison catch reordered or dropped bytes.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    comm.Write(data.data(), static_cast<int32_t>(data.size()));
    // The first chunk went at once; the pump takes the rest 1,024 bytes at a time.
    std::vector<int32_t> left = {comm.BytesToSend()};
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            // Each distinct value is recorded, so the list shows the steps 3000 - 1024 = 1976,
            // then 952, then 0.
            if (comm.BytesToSend() != left.back()) left.push_back(comm.BytesToSend());
            return comm.BytesToSend() == 0;
        },
        5s));
    EXPECT_EQ(left, std::vector<int32_t>({3000 - 1024, 3000 - 2048, 0}));
    EXPECT_EQ(ReceiveAtFarEnd(3000), data);
    EXPECT_FALSE(comm.WriteError());
}

// On a line whose output queue has not run empty (a modelled UART that sends nothing), the pump
// hands over no further chunk, and the bytes still to send count the device's queue.
TEST_F(CommPty, ThePumpWaitsForTheDevicesQueueToRunEmpty) {
    testsupport::ScopedUartModel stalled(0, true);
    cmcComm comm;
    ASSERT_TRUE(comm.Open(kPort, "9600,N,8,1"));
    std::vector<uint8_t> data(1500, 0x55);
    comm.Write(data.data(), static_cast<int32_t>(data.size()));
    // The count is 1500: the 1,024 bytes already handed to the stalled device still count, plus
    // 476 still queued.
    EXPECT_EQ(comm.BytesToSend(), 1500);
    EXPECT_EQ(ReceiveAtFarEnd(1024).size(), 1024u);
    // For 200 ms no byte beyond the first chunk may reach the far end.
    EXPECT_FALSE(testsupport::waitUntil(
        [&] {
            uint8_t byte = 0;
            return ::read(master, &byte, 1) > 0;
        },
        200ms, [] { QCoreApplication::processEvents(); }))
        << "a second chunk while the device's queue was not empty";
    EXPECT_EQ(comm.BytesToSend(), 1500);
    EXPECT_FALSE(comm.WriteError());
}

TEST_F(CommPty, ReadTakesWhatWaitsWithoutBlocking) {
    cmcComm comm;
    ASSERT_TRUE(comm.Open(kPort, "9600,N,8,1"));
    uint8_t buf[8] = {};
    // Read never blocks: with nothing waiting it returns 0. Otherwise it returns the smaller of
    // the request and what waits, here 3 of 5 and then the remaining 2.
    EXPECT_EQ(comm.Read(buf, 8), 0);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(::write(master, bytes, 5), 5);
    // The wait lets all five bytes cross the pseudo-terminal before the reads.
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.BytesWaiting() == 5; }, 5s));
    EXPECT_EQ(comm.Read(buf, 3), 3);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(comm.Read(buf, 8), 2);
    EXPECT_EQ(buf[1], 5);
    comm.Close();
    // After Close, both Read and BytesWaiting report 0.
    EXPECT_EQ(comm.Read(buf, 8), 0);
    EXPECT_EQ(comm.BytesWaiting(), 0);
}

// The input watch calls only while it is on and the port open, once per arrival that the
// owner reads, and not for a hung-up line that has nothing to read.
TEST_F(CommPty, InputWatchCallsWhileOnAndOpen) {
    cmcComm comm;
    int calls = 0;
    // The callback reads what arrived; each call drains the line so the next arrival can be
    // counted as a separate call.
    comm.SetInputReady([&] {
        ++calls;
        uint8_t buf[16];
        comm.Read(buf, sizeof buf);
    });
    // Negative checks use a 50 ms bound; positive ones allow 5 s.
    const auto called = [&](int n, std::chrono::milliseconds bound) {
        return testsupport::waitUntil([&] { return calls >= n; }, bound,
                                      [] { QCoreApplication::processEvents(); });
    };
    const uint8_t byte = 0xFB;
    ASSERT_TRUE(comm.Open(kPort, "9600,N,8,1"));
    ASSERT_EQ(::write(master, &byte, 1), 1);
    EXPECT_FALSE(called(1, 50ms)) << "watching starts off";
    comm.WatchInput(true);
    EXPECT_TRUE(called(1, 5s)) << "input already waiting";
    ASSERT_EQ(::write(master, &byte, 1), 1);
    EXPECT_TRUE(called(2, 5s));
    comm.WatchInput(false);
    ASSERT_EQ(::write(master, &byte, 1), 1);
    EXPECT_FALSE(called(3, 50ms)) << "watching off";
    comm.WatchInput(true);
    EXPECT_TRUE(called(3, 5s));
    comm.Close();
    // Turning the watch on while the port is closed produces no calls.
    comm.WatchInput(true);
    ASSERT_EQ(::write(master, &byte, 1), 1);
    EXPECT_FALSE(called(4, 50ms)) << "port closed";
    ASSERT_TRUE(comm.Open(kPort, "9600,N,8,1"));
    comm.WatchInput(true);
    ::close(master);
    master = -1;
    EXPECT_FALSE(called(4, 50ms)) << "hung-up line";
    comm.Close();
}

TEST_F(CommPty, AVanishedFarEndSetsTheWriteError) {
    cmcComm comm;
    ASSERT_TRUE(comm.Open(kPort, "9600,N,8,1"));
    ::close(master);
    master = -1;
    const uint8_t bytes[] = {0xFE, 0xFE, 0xFD};
    comm.Write(bytes, 3);
    EXPECT_TRUE(comm.WriteError());
    comm.Close();
    EXPECT_FALSE(comm.WriteError());
}

TEST(CommOpen, FailuresNameTheDeviceAndTheReason) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("plain"), "x");
    struct Case {
        std::string path;
        platform::SerialOpenError error;
        const char* words;
    };
    // A missing path gives NotFound and a plain file gives NotATerminal. Each error text names the
    // port and the path as "COM9 (path)" together with the reason.
    const Case cases[] = {
        {dir.file("missing"), platform::SerialOpenError::NotFound, "does not exist"},
        {dir.file("plain"), platform::SerialOpenError::NotATerminal, "is not a serial device"},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv env("Q58_COM9", c.path);
        cmcComm comm;
        EXPECT_FALSE(comm.Open(9, "9600,N,8,1"));
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_EQ(comm.OpenError(), c.error) << c.path;
        EXPECT_NE(comm.OpenErrorText().find("COM9 (" + c.path + ")"), std::string::npos)
            << comm.OpenErrorText();
        EXPECT_NE(comm.OpenErrorText().find(c.words), std::string::npos) << comm.OpenErrorText();
    }
}

TEST_F(CommPty, AFarEndThatFallsBehindIsWaitedForUntilTheWriteTimeOut) {
    cmcComm comm;
    ASSERT_TRUE(comm.Open(kPort, "38400,N,8,1"));
    // Far more than the terminal holds: the device soon takes chunks only in part.
    std::vector<uint8_t> data(256 * 1024);
    // Period 251 does not divide 1,024, so a chunk repeated or dropped at a chunk boundary would
    // not line up with the expected data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
    comm.Write(data.data(), static_cast<int32_t>(data.size()));
    int32_t last = comm.BytesToSend();
    int same = 0;  // polls without progress
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            // The counter resets on any progress or once the queue is empty, so 20 polls without
            // progress while bytes remain show a stall that is not yet a write error.
            same = (comm.BytesToSend() == last && last > 0) ? same + 1 : 0;
            last = comm.BytesToSend();
            return same >= 20;
        },
        5s));
    EXPECT_FALSE(comm.WriteError());
    // Reading at the far end lets the rest through, with no error.
    EXPECT_EQ(ReceiveAtFarEnd(data.size()), data);
    EXPECT_EQ(comm.BytesToSend(), 0);
    EXPECT_FALSE(comm.WriteError());
    // A far end that never reads again fails the write once its time-out has passed
    // (1,024 x 2 ms + 3 s at 38400 baud).
    comm.Write(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return comm.WriteError();
        },
        15s));
}
