// The serial device on a real pseudo-terminal pair: the test holds the master side (the far
// end of the cable) and its own descriptor on the slave side, to look at the terminal state.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/SerialDevice.h"
#include "support/TestSupport.h"

using platform::SerialDevice;
using platform::SerialOpenError;
using platform::SerialSettings;
using namespace std::chrono_literals;

namespace {

class PtyPair : public ::testing::Test {
  protected:
    // The observer is opened before any device exists. Terminal settings belong to the terminal,
    // not the descriptor, so making it raw here also makes the slave raw. Bytes the far end sends
    // before the device opens are then neither echoed back to the master nor changed by input
    // processing.
    void SetUp() override {
        master = testsupport::openPtyMaster(&path);
        ASSERT_GE(master, 0);
        // Opened before the device takes the terminal exclusively.
        observer = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(observer, 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(observer, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(observer, TCSANOW, &tio), 0);
    }
    // A test that closes the master sets it to -1, so it is not closed a second time here.
    void TearDown() override {
        if (observer >= 0) ::close(observer);
        if (master >= 0) ::close(master);
    }

    void sendFromFarEnd(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Polls the non-blocking master every few milliseconds and appends whatever arrived. Reads
    // with nothing waiting return -1 and are skipped. After 5 s it returns what it has, which may
    // be fewer than count; a single read can also take it past count.
    std::vector<uint8_t> receiveAtFarEnd(size_t count) {
        std::vector<uint8_t> got;
        testsupport::waitUntil(
            [&] {
                uint8_t buf[512];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) got.insert(got.end(), buf, buf + n);
                return got.size() >= count;
            },
            5s);
        return got;
    }
    // Exact equality: if more bytes arrived than expected, the wait fails rather than passing
    // early.
    bool waitForWaiting(SerialDevice& dev, int count) {
        return testsupport::waitUntil([&] { return dev.bytesWaiting() == count; }, 5s);
    }
    // The observer is another descriptor on the same terminal, so it sees the flag the device set.
    // If the ioctl fails, -1 stays, which matches neither 0 nor 1 in the tests.
    int exclusiveFlag() const {
        int excl = -1;
        ioctl(observer, TIOCGEXCL, &excl);
        return excl;
    }

    int master = -1;
    int observer = -1;
    std::string path;
};

// The 256 values 0 to 255 in order, so the control characters that input or output processing
// would swallow or change are all included.
std::vector<uint8_t> allByteValues() {
    std::vector<uint8_t> v(256);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i);
    return v;
}

// speed is the termios code expected in both directions. parity holds only the PARODD and CMSPAR
// bits, because the pseudo-terminal clears PARENB.
struct LineCase {
    SerialSettings settings;
    speed_t speed;
    tcflag_t parity;  // PARODD and CMSPAR as set
    bool twoStops;
};

// A pseudo-terminal forces eight data bits and clears the parity enable bit; the rest of the line
// settings it keeps as set.
TEST_F(PtyPair, OpenAppliesLineSettingsRawAndWithoutFlowControl) {
    // The letter picks the bits. 'E' expects neither bit, 'O' expects PARODD, 'M' expects PARODD |
    // CMSPAR, and lower-case 's' expects CMSPAR alone, so the letter's case does not matter.
    const LineCase cases[] = {
        {{9600, 'N', 8, 1}, B9600, 0, false},
        {{19200, 'E', 7, 2}, B19200, 0, true},
        {{4800, 'O', 8, 1}, B4800, PARODD, false},
        {{115200, 'M', 6, 1}, B115200, PARODD | CMSPAR, false},
        {{1200, 's', 5, 2}, B1200, CMSPAR, true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.settings.baud);
        SerialDevice dev;
        ASSERT_TRUE(dev.open(path, c.settings)) << dev.lastErrorText();
        termios tio{};
        ASSERT_EQ(tcgetattr(dev.fd(), &tio), 0);
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parity);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        // VMIN and VTIME both zero make a read return at once with whatever is waiting, which the
        // read tests below rely on.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
        // A pseudo-terminal has no modem lines; that is no failure.
        EXPECT_FALSE(dev.modemLinesSet());
    }
}

TEST_F(PtyPair, ConfigureChangesSettingsAndKeepsThemWhenRefused) {
    SerialDevice dev;
    ASSERT_TRUE(dev.open(path, {9600, 'N', 8, 1}));
    ASSERT_TRUE(dev.configure({19200, 'O', 8, 2}));
    // 12345 has no termios speed code, so it is refused. The device stays open with the 19200, odd
    // parity, two-stop settings from the previous call, as the checks below show.
    EXPECT_FALSE(dev.configure({12345, 'N', 8, 1}));
    EXPECT_EQ(dev.lastError(), SerialOpenError::BadSettings);
    EXPECT_TRUE(dev.isOpen());
    termios tio{};
    ASSERT_EQ(tcgetattr(dev.fd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(tio.c_cflag & (PARODD | CSTOPB), static_cast<tcflag_t>(PARODD | CSTOPB));
}

TEST_F(PtyPair, EveryByteValuePassesUnchangedBothWaysWithoutEcho) {
    SerialDevice dev;
    ASSERT_TRUE(dev.open(path, {}));
    const std::vector<uint8_t> bytes = allByteValues();

    sendFromFarEnd(bytes);
    ASSERT_TRUE(waitForWaiting(dev, 256));
    // The buffer is larger than the 256 bytes sent, so any extra byte returned would show. It is
    // then cut to the count read.
    std::vector<uint8_t> got(300);
    got.resize(dev.read(got.data(), got.size()));
    EXPECT_EQ(got, bytes);

    ASSERT_EQ(dev.write(bytes.data(), bytes.size()), 256);
    EXPECT_EQ(receiveAtFarEnd(256), bytes);
    // Nothing came back to us: the device does not echo what the far end sent.
    EXPECT_EQ(dev.bytesWaiting(), 0);
}

TEST_F(PtyPair, ReadTakesWhatWaitsWithoutBlocking) {
    SerialDevice dev;
    ASSERT_TRUE(dev.open(path, {}));
    uint8_t buf[16];
    EXPECT_EQ(dev.bytesWaiting(), 0);
    EXPECT_EQ(dev.read(buf, sizeof buf), 0u);  // returns at once with nothing

    sendFromFarEnd({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(waitForWaiting(dev, 10));
    EXPECT_EQ(dev.read(buf, 4), 4u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(dev.bytesWaiting(), 6);
    // The 4-byte read left 6 bytes. This read returns exactly those, 5 to 10, so buf[5] is the
    // last byte sent.
    EXPECT_EQ(dev.read(buf, sizeof buf), 6u);
    EXPECT_EQ(buf[5], 10);
    EXPECT_EQ(dev.read(buf, sizeof buf), 0u);
}

TEST_F(PtyPair, PurgeDropsWaitingInputAndOpenStartsEmpty) {
    // Bytes the far end sent before the device was opened are stale.
    sendFromFarEnd({0xAA, 0xBB, 0xCC});
    // FIONREAD on the observer proves the three bytes reached the slave's input queue before the
    // open. So the zero after the open comes from the open discarding them, not from them arriving
    // late.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            int n = 0;
            return ioctl(observer, FIONREAD, &n) == 0 && n == 3;
        },
        5s));
    SerialDevice dev;
    ASSERT_TRUE(dev.open(path, {}));
    EXPECT_EQ(dev.bytesWaiting(), 0);

    sendFromFarEnd({1, 2, 3, 4});
    ASSERT_TRUE(waitForWaiting(dev, 4));
    dev.purge(false, true);  // the transmit side only: the input stays
    EXPECT_EQ(dev.bytesWaiting(), 4);
    dev.purge(true, false);
    EXPECT_EQ(dev.bytesWaiting(), 0);
    uint8_t buf[8];
    EXPECT_EQ(dev.read(buf, sizeof buf), 0u);
}

TEST_F(PtyPair, OutputQueueIsEmptyOnceTheFarEndHasTheBytes) {
    SerialDevice dev;
    // A closed device reports an empty output queue instead of failing.
    EXPECT_EQ(dev.outputQueue(), 0);  // closed
    ASSERT_TRUE(dev.open(path, {}));
    const std::vector<uint8_t> bytes(100, 0x55);
    ASSERT_EQ(dev.write(bytes.data(), bytes.size()), 100);
    EXPECT_EQ(receiveAtFarEnd(100).size(), 100u);
    // Polled, because the queue reaches zero only after the far end has read the bytes.
    EXPECT_TRUE(testsupport::waitUntil([&] { return dev.outputQueue() == 0; }, 5s));
}

TEST_F(PtyPair, ExclusiveModeHoldsWhileOpenAndIsClearedOnClose) {
    SerialDevice dev;
    // Before any open the flag is clear. It is then expected set while open, clear after close,
    // and clear after the open refused for speed 12345.
    ASSERT_EQ(exclusiveFlag(), 0);
    ASSERT_TRUE(dev.open(path, {}));
    EXPECT_EQ(exclusiveFlag(), 1);
    dev.close();
    EXPECT_FALSE(dev.isOpen());
    // The observer keeps the terminal open, so exclusive mode would outlive a plain close.
    EXPECT_EQ(exclusiveFlag(), 0);

    // A refused open leaves no exclusive mode behind either.
    EXPECT_FALSE(dev.open(path, {12345}));
    EXPECT_EQ(exclusiveFlag(), 0);
    EXPECT_FALSE(dev.isOpen());
}

// Opens path in a child process running as an unprivileged user (the tests run as root, who
// may open an exclusive terminal anyway) and returns the child's open result.
SerialOpenError openAsOtherUser(const std::string& path) {
    // The child reports the open result as its exit status, so every SerialOpenError value must
    // fit in 0 to 255. Status 100 is kept for a failed change of user.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is changed first: after setuid to an unprivileged user the process can no
        // longer change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        SerialDevice dev;
        dev.open(path, {});
        _exit(static_cast<int>(dev.lastError()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal, or one that could not change user, is reported as Other.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return SerialOpenError::Other;
    return static_cast<SerialOpenError>(WEXITSTATUS(status));
}

TEST_F(PtyPair, AnotherUserIsRefusedTheOpenDeviceOrTheDeviceItMayNotUse) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    SerialDevice dev;
    ASSERT_TRUE(dev.open(path, {}));
    // Mode 0620 gives others no read or write, so the other user gets PermissionDenied. With 0666
    // the permissions allow it, and the device's exclusive mode gives Busy. After close the same
    // open succeeds.
    ASSERT_EQ(chmod(path.c_str(), 0620), 0);
    EXPECT_EQ(openAsOtherUser(path), SerialOpenError::PermissionDenied);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(openAsOtherUser(path), SerialOpenError::Busy);
    dev.close();
    EXPECT_EQ(openAsOtherUser(path), SerialOpenError::None);

    // The message for a permission problem names the device's group.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const struct group* g = getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    const std::string text = platform::describeOpenError(SerialOpenError::PermissionDenied, path);
    EXPECT_NE(text.find(path), std::string::npos);
    EXPECT_NE(text.find(std::string("'") + g->gr_name + "'"), std::string::npos) << text;
}

TEST_F(PtyPair, WriteReportsAFailureWhenTheFarEndIsGone) {
    SerialDevice dev;
    ASSERT_TRUE(dev.open(path, {}));
    ::close(master);
    master = -1;
    const uint8_t byte = 0x42;
    // With the master closed, the slave side has hung up, and the device's write must report -1
    // instead of a byte count.
    EXPECT_EQ(dev.write(&byte, 1), -1);
}

TEST_F(PtyPair, OpenTwiceIsRefusedAndKeepsTheFirst) {
    SerialDevice dev;
    ASSERT_TRUE(dev.open(path, {}));
    EXPECT_FALSE(dev.open(path, {}));
    EXPECT_EQ(dev.lastError(), SerialOpenError::AlreadyOpen);
    EXPECT_TRUE(dev.isOpen());
}

// A missing file gives NotFound. A regular file and /dev/null both open but are no terminal. In
// each case both the stored text and describeOpenError must name the path.
TEST(SerialDevice, OpenFailuresSayWhy) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("plain"), "not a terminal");
    const struct {
        std::string path;
        SerialOpenError error;
    } cases[] = {
        {dir.file("ttyUSB9"), SerialOpenError::NotFound},
        {dir.file("plain"), SerialOpenError::NotATerminal},
        {"/dev/null", SerialOpenError::NotATerminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SerialDevice dev;
        EXPECT_FALSE(dev.open(c.path, {}));
        EXPECT_FALSE(dev.isOpen());
        EXPECT_EQ(dev.lastError(), c.error);
        EXPECT_NE(dev.lastErrorText().find(c.path), std::string::npos);
        EXPECT_NE(platform::describeOpenError(c.error, c.path).find(c.path), std::string::npos);
    }
}

// Each call on a device never opened returns its empty result (0, -1 or false); purge and close
// must simply return.
TEST(SerialDevice, ClosedDeviceDoesNothing) {
    SerialDevice dev;
    uint8_t buf[4] = {};
    EXPECT_EQ(dev.bytesWaiting(), 0);
    EXPECT_EQ(dev.read(buf, sizeof buf), 0u);
    EXPECT_EQ(dev.write(buf, sizeof buf), -1);
    EXPECT_FALSE(dev.configure({}));
    dev.purge(true, true);
    dev.close();
}

}  // namespace
