// The serial control on a bare pseudo-terminal, and the serial form's port handling and flags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "AdjustTestSupport.h"
#include "Frames.h"
#include "adjust/link/Common.h"
#include "adjust/link/frmCom.h"
#include "adjust/link/frmMain.h"

using namespace adjusttest;
using namespace std::chrono_literals;

namespace {

// Collects the event code, the first argument of each OnComm emission, in the order they came.
std::vector<int> events(const QSignalSpy& spy) {
    std::vector<int> out;
    for (const auto& args : spy) out.push_back(args.at(0).toInt());
    return out;
}

}  // namespace

TEST(SerialCtl, SettingsTextIsParsedOrRefused) {
    clsCmcSerialCtl c;
    // The text is baud, parity letter, data bits and stop bits; a lower-case parity is stored
    // upper-case.
    EXPECT_TRUE(c.setSettings("9600,N,8,1"));
    EXPECT_EQ(c.Settings(), "9600,N,8,1");
    EXPECT_TRUE(c.setSettings("38400,e,7,2"));
    EXPECT_EQ(c.Settings(), "38400,E,7,2");
    // Refused: a baud rate outside the accepted set, parity X, 9 data bits, 3 stop bits, a missing
    // field, a non-number and an empty text.
    for (const char* bad :
         {"9601,N,8,1", "9600,X,8,1", "9600,N,9,1", "9600,N,8,3", "9600,N,8", "fast,N,8,1", ""}) {
        EXPECT_FALSE(c.setSettings(bad)) << bad;
    }
    // A refused text leaves the last accepted settings in force.
    EXPECT_EQ(c.Settings(), "38400,E,7,2");
}

TEST(SerialCtl, OpensByNumberAndMovesBytesBothWays) {
    PtyPair pty;
    // The variable for port 3 names the device, so opening port 3 reaches the pseudo-terminal, as
    // the path check shows.
    testsupport::ScopedEnv env("Q58_COM3", pty.slavePath());
    clsCmcSerialCtl c;
    c.setCommPort(3);
    // With a threshold of 1, arriving bytes raise a receive event.
    c.setRThreshold(1);
    QSignalSpy spy(&c, &clsCmcSerialCtl::OnComm);
    ASSERT_TRUE(c.setPortOpen(true)) << c.lastOpenError();
    EXPECT_EQ(c.portPath(), pty.slavePath());

    c.Output({0xFE, 0xFE, 0xEE, 0xEF, 0xFD});
    EXPECT_EQ(pty.readAtLeast(5, 2s), (Bytes{0xFE, 0xFE, 0xEE, 0xEF, 0xFD}));

    ASSERT_TRUE(pty.write({1, 2, 3}));
    ASSERT_TRUE(waitFor([&] { return !spy.isEmpty(); }, 2s));
    EXPECT_EQ(events(spy).front(), clsCmcSerialCtl::comEvReceive);
    EXPECT_EQ(c.InBufferCount(), 3);
    // Input takes all waiting bytes and empties the buffer.
    EXPECT_EQ(c.Input(), (Bytes{1, 2, 3}));
    EXPECT_EQ(c.InBufferCount(), 0);

    c.setPortOpen(false);
    EXPECT_FALSE(c.PortOpen());
    c.Output({1});  // nothing happens on a closed port
    EXPECT_TRUE(pty.readAll().empty());
}

TEST(SerialCtl, InputLenLimitsEachTake) {
    PtyPair pty;
    testsupport::ScopedEnv env("Q58_COM1", pty.slavePath());
    clsCmcSerialCtl c;
    // Each Input call takes at most 2 bytes, so 3 waiting bytes come out as 2, then 1.
    c.setInputLen(2);
    ASSERT_TRUE(c.setPortOpen(true));
    ASSERT_TRUE(pty.write({1, 2, 3}));
    // Waits until all three bytes are buffered, so the split below depends only on the input
    // length.
    ASSERT_TRUE(waitFor([&] { return c.InBufferCount() == 3; }, 2s));
    EXPECT_EQ(c.Input(), (Bytes{1, 2}));
    EXPECT_EQ(c.Input(), (Bytes{3}));
}

TEST(SerialCtl, ReceiveOverflowIsReported) {
    PtyPair pty;
    testsupport::ScopedEnv env("Q58_COM1", pty.slavePath());
    clsCmcSerialCtl c;
    // The buffer size is set before opening, because a change while open is refused.
    c.setInBufferSize(16);
    c.setRThreshold(0);  // nobody takes the bytes
    QSignalSpy spy(&c, &clsCmcSerialCtl::OnComm);
    ASSERT_TRUE(c.setPortOpen(true));
    c.setInBufferSize(1000);  // refused while open
    EXPECT_EQ(c.InBufferSize(), 16);
    ASSERT_TRUE(pty.write(Bytes(100, 0x55)));
    ASSERT_TRUE(waitFor([&] { return !spy.isEmpty(); }, 2s));
    // Exactly one event and no receive event: 100 bytes overflow the 16-byte buffer, which then
    // holds 16 of them.
    EXPECT_EQ(events(spy), std::vector<int>{clsCmcSerialCtl::comEventRxOver});
    EXPECT_EQ(c.Input().size(), 16u);
}

TEST(SerialCtl, TransmitBufferLimitDropsTheExcess) {
    PtyPair pty;
    testsupport::ScopedEnv env("Q58_COM1", pty.slavePath());
    clsCmcSerialCtl c;
    c.setOutBufferSize(8);
    QSignalSpy spy(&c, &clsCmcSerialCtl::OnComm);
    ASSERT_TRUE(c.setPortOpen(true));
    // 5 bytes fit the 8-byte output buffer, so no event is raised.
    c.Output(Bytes(5, 1));
    EXPECT_TRUE(spy.isEmpty());
    // Draining the pseudo-terminal empties the output before the larger write.
    pty.readAtLeast(5, 2s);
    c.Output(Bytes(20, 2));
    // 20 bytes exceed the 8-byte buffer: one full event, and only 8 bytes reach the other side.
    EXPECT_EQ(events(spy), std::vector<int>{clsCmcSerialCtl::comEventTxFull});
    EXPECT_EQ(pty.readAtLeast(8, 2s).size(), 8u);
}

TEST(SerialCtl, MissingDeviceCannotBeOpened) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv env("Q58_COM1", dir.file("ttyGone"));
    clsCmcSerialCtl c;
    EXPECT_FALSE(c.setPortOpen(true));
    EXPECT_FALSE(c.PortOpen());
    // The error text names the missing device.
    EXPECT_NE(c.lastOpenError().find("ttyGone"), std::string::npos);
}

TEST(SerialCtl, HangUpOfTheOtherSideIsSurvived) {
    PtyPair pty;
    testsupport::ScopedEnv env("Q58_COM1", pty.slavePath());
    clsCmcSerialCtl c;
    c.setRThreshold(1);
    QSignalSpy spy(&c, &clsCmcSerialCtl::OnComm);
    ASSERT_TRUE(c.setPortOpen(true));
    // After the other side hangs up no event is raised and no bytes appear; writing and closing
    // afterwards must not fail the test.
    pty.closeMaster();
    runEventsFor(100ms);
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(c.InBufferCount(), 0);
    c.Output({1, 2, 3});
    c.setPortOpen(false);
}

// --- the serial form ------------------------------------------------------------------------

class SerialForm : public ::testing::Test {
  protected:
    // Members are built in this order, so the pseudo-terminal and folder exist before the
    // variables naming them are set and before the form is made: COM1 leads to the
    // pseudo-terminal, COM2 to a device that is not there.
    PtyPair pty;
    testsupport::TempDir dir;
    testsupport::ScopedEnv env1{"Q58_COM1", pty.slavePath()};
    testsupport::ScopedEnv env2{"Q58_COM2", dir.file("no-port")};
    frmCom com{dir.path()};
};

TEST_F(SerialForm, PortNumbersOutside1To10AreIgnored) {
    // Only 1 to 10 are taken; 0 and 11 leave the number at 4.
    com.setcomPortNum(4);
    com.setcomPortNum(0);
    EXPECT_EQ(com.comPortNum(), 4);
    com.setcomPortNum(11);
    EXPECT_EQ(com.comPortNum(), 4);
    com.setcomPortNum(10);
    EXPECT_EQ(com.comPortNum(), 10);
}

TEST_F(SerialForm, RefusedPortNumberIsNotReplacedByTheOldOne) {
    com.setcomPortNum(1);
    com.setcomPortNum(12);
    // Although the refused 12 does not replace 1, opening fails rather than falling back to COM1,
    // which the pseudo-terminal would serve.
    com.setcomOpen(true);
    EXPECT_FALSE(com.comOpen());
    EXPECT_TRUE(com.errCannotOpen());
}

TEST_F(SerialForm, OpenFailureSetsTheFlagAndStillResetsTheDriver) {
    com.setcomPortNum(2);
    com.setcomOpen(true);
    EXPECT_FALSE(com.comOpen());
    EXPECT_TRUE(com.errCannotOpen());
    EXPECT_TRUE(com.totalError());
    // A failed open leaves the driver stopped.
    EXPECT_FALSE(com.cld3D.Running());
    com.Reset();
    // Reset clears the flag and sets the port number back to 1.
    EXPECT_FALSE(com.errCannotOpen());
    EXPECT_EQ(com.comPortNum(), 1);
}

TEST_F(SerialForm, OpeningAnOpenPortKeepsItsOutputAndResetsTheDriver) {
    com.setcomOpen(true);
    ASSERT_TRUE(com.comOpen());
    // Opening applies 9600 baud, no parity, 8 data bits and 1 stop bit.
    EXPECT_EQ(com.MsCom.Settings(), "9600,N,8,1");
    com.cld3D.setworkMode(clsCmcCld3Drv::kIdentify);
    const Bytes payload = Common::HexTextToBytes("E0 2725 0000");
    // The five payload bytes go out framed as ten, two FE, EE, EF, the payload and FD, which is
    // why ten bytes are read back below.
    ASSERT_EQ(com.cld3D.Send(payload), 0);
    ASSERT_TRUE(com.cld3D.Running());
    // Opening again while open stops the running exchange but keeps the port and raises no open
    // error.
    com.setcomOpen(true);
    EXPECT_TRUE(com.comOpen());
    EXPECT_FALSE(com.cld3D.Running());
    EXPECT_FALSE(com.errCannotOpen());
    // The frame written before is not thrown away.
    EXPECT_EQ(pty.readAtLeast(10, 2s), echoOf(payload));
}

TEST_F(SerialForm, OverflowClosesThePort) {
    com.setcomOpen(true);
    ASSERT_TRUE(com.comOpen());
    // The overflow event is raised directly on the control's signal; the form answers by closing
    // the port and setting both flags.
    emit com.MsCom.OnComm(clsCmcSerialCtl::comEventRxOver);
    EXPECT_TRUE(com.errOverflow());
    EXPECT_FALSE(com.comOpen());
    EXPECT_TRUE(com.totalError());
}

TEST_F(SerialForm, RealOverflowOfASmallBuffer) {
    com.setcomOpen(false);
    // Set while the port is closed, because the size is refused while open; 64 bytes then overflow
    // the 8-byte buffer with no receive event to drain it.
    com.MsCom.setInBufferSize(8);
    com.MsCom.setRThreshold(0);
    com.setcomOpen(true);
    ASSERT_TRUE(com.comOpen());
    ASSERT_TRUE(pty.write(Bytes(64, 0x30)));
    ASSERT_TRUE(waitFor([&] { return com.errOverflow(); }, 2s));
    EXPECT_FALSE(com.comOpen());
}

TEST_F(SerialForm, LineErrorsDropThePartialFrame) {
    com.setcomOpen(true);
    com.cld3D.setworkMode(clsCmcCld3Drv::kIdentify);
    const Bytes payload = Common::HexTextToBytes("E0 2725 0000");
    ASSERT_EQ(com.cld3D.Send(payload), 0);
    // The echo of the sent frame is fed first, as the link reads its own frame back before the
    // answer.
    com.cld3D.read(echoOf(payload));
    const Bytes answer = wire(e1Frame());
    com.cld3D.read(Bytes(answer.begin(), answer.begin() + 20));
    // A line error after the first 20 answer bytes must throw them away, so the remaining bytes
    // alone form no frame.
    emit com.MsCom.OnComm(clsCmcSerialCtl::comEventFrame);
    com.cld3D.read(Bytes(answer.begin() + 20, answer.end()));
    EXPECT_TRUE(com.cld3D.Running());  // the rest alone is no frame
    EXPECT_TRUE(com.cld3D.ansInfo().empty());
}

TEST_F(SerialForm, ReceivedBytesReachTheDriverAtOnce) {
    com.setcomOpen(true);
    com.cld3D.setworkMode(clsCmcCld3Drv::kIdentify);
    const Bytes payload = Common::HexTextToBytes("E0 2725 0000");
    ASSERT_EQ(com.cld3D.Send(payload), 0);
    Bytes reply = echoOf(payload);
    const Bytes answer = wire(e1Frame());
    reply.insert(reply.end(), answer.begin(), answer.end());
    // Echo and answer arrive in one write.
    ASSERT_TRUE(pty.write(reply));
    // The poll timer is not running: only the data notification can deliver them.
    ASSERT_TRUE(waitFor([&] { return !com.cld3D.Running(); }, 2s));
    EXPECT_EQ(com.cld3D.ansInfo(), e1Frame());
}

// --- the flags as the user sees them ----------------------------------------------------------

TEST(SerialFormMessages, CannotOpenIsReportedOnceWithThePortNumberAndTheReason) {
    // The default fixture points COM1 at a device name in its folder that does not exist.
    AdjustFixture fx;  // COM1 does not exist
    fx.prog().main().cmd00[0]->click();
    ASSERT_TRUE(waitFor([&] { return !fx.boxes().empty(); }, 3s));
    runEventsFor(200ms);
    const auto boxes = fx.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "PG-Q58LM ADJ Rev.1.0");
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(
        boxes[0].text,
        logged("Cannot access COM 1.\r\n\r\nCheck the following:\r\n- The COM port settings.\r\n"
               "- Cloning cable connections.\r\n- Transceiver power is ON.\r\n\r\nThe serial "
               "device " +
               fx.folder().file("no-such-port-1") + " does not exist. Is the cable plugged in?"));
    // The flags are cleared once the message is shown.
    EXPECT_FALSE(fx.prog().com().totalError());
    EXPECT_FALSE(fx.prog().seq().OpRunning());
}

TEST(SerialFormMessages, OverflowDuringAReadIsReported) {
    PtyPair pty;
    AdjustFixture fx(pty.slavePath());
    fx.prog().main().cmd00[0]->click();
    ASSERT_TRUE(fx.prog().com().comOpen());
    ASSERT_TRUE(fx.prog().seq().OpRunning());
    // The overflow event arrives while the read is running.
    emit fx.prog().com().MsCom.OnComm(clsCmcSerialCtl::comEventRxOver);
    EXPECT_FALSE(fx.prog().com().comOpen());
    ASSERT_TRUE(waitFor([&] { return !fx.boxes().empty(); }, 3s));
    runEventsFor(200ms);
    const auto boxes = fx.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        logged("COM buffer overflow.\r\n\r\nCheck the following:\r\n- The COM port settings.\r\n"
               "- Cloning cable connections.\r\n- Transceiver power is ON."));
    EXPECT_FALSE(fx.prog().seq().OpRunning());
    // The overflow flag too is cleared after the message.
    EXPECT_FALSE(fx.prog().com().errOverflow());
}

TEST(SerialFormMessages, PortNumberBeyond10IsNotOpenedAsAnotherPort) {
    PtyPair pty;
    AdjustFixture fx(pty.slavePath());  // COM1 would open
    // Written before building, so the program starts with port 12 stored.
    testsupport::writeFile(fx.folder().file("PGQ58LMADJ.rs"), "[OPTION]\nComPort=12\n");
    fx.build();
    fx.prog().main().cmd00[0]->click();
    EXPECT_FALSE(fx.prog().com().comOpen());
    ASSERT_TRUE(waitFor([&] { return !fx.boxes().empty(); }, 3s));
    runEventsFor(200ms);
    const auto boxes = fx.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        logged("Cannot access COM 12.\r\n\r\nCheck the following:\r\n- The COM port settings.\r\n"
               "- Cloning cable connections.\r\n- Transceiver power is ON.\r\n\r\nCOM12 is no "
               "port number (1 to 10)."));
    // Nothing was written to COM1's pseudo-terminal.
    EXPECT_TRUE(pty.readAll().empty());
}

// --- the poll timer ----------------------------------------------------------------------------

TEST(PollTimer, RestsWhileThePortIsClosedAndIdleAndRunsWhileItIsOpen) {
    PtyPair pty;  // a line on which nobody answers
    AdjustFixture fx(pty.slavePath());
    frmCom& com = fx.prog().com();
    frmMain& main = fx.prog().main();
    EXPECT_TRUE(com.polling()) << "started with the program";
    ASSERT_TRUE(waitFor([&] { return !com.polling(); }, 2s)) << "the first idle tick stops it";

    // Choosing a port wakes it for a tick, so the label follows; then it rests again.
    main.mnuOptSelCom_Click(2);
    EXPECT_TRUE(com.polling());
    ASSERT_TRUE(waitFor([&] { return !com.polling(); }, 2s));
    EXPECT_EQ(main.lblComBusy->text(), "COM 2: CLOSE");
    main.mnuOptSelCom_Click(1);
    ASSERT_TRUE(waitFor([&] { return !com.polling(); }, 2s));

    // Connect opens the port: from then on the timer runs at its 50 ms, until the exchange
    // fails (no echo) and the port is closed again.
    main.cmd00[0]->click();
    EXPECT_TRUE(com.comOpen());
    EXPECT_TRUE(com.polling());
    // While the port is open the interval is the form's poll constant.
    EXPECT_EQ(com.timSolid.interval(), frmCom::kPollMs);
    QElapsedTimer open;
    open.start();
    // Checks the timer on every pass, for up to 10 s, until the failed exchange closes the port;
    // each pass waits at most 20 ms for events.
    while (com.comOpen() && open.elapsed() < 10000) {
        EXPECT_TRUE(com.polling()) << "never rests while the port is open";
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    EXPECT_FALSE(com.comOpen());
    ASSERT_TRUE(waitFor([&] { return !fx.boxes().empty(); }, 3s));
    // The first 22 characters are "Cannot access COM port", the link's no-echo text, not the
    // "Cannot access COM 1." text of a failed open.
    EXPECT_EQ(fx.boxes()[0].text.substr(0, 22), "Cannot access COM port");
    ASSERT_TRUE(waitFor([&] { return !com.polling(); }, 2s)) << "rests again after the failure";
    EXPECT_EQ(main.lblComBusy->text(), "COM 1: CLOSE");
}
