// The clone sequences against the radio simulator on a pseudo-terminal: real termios, real
// echo, the simulator's own memory and its faults.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>

#include "RadioSim.h"
#include "TestSupport.h"
#include "UartModel.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/link/indCloneMan.h"
#include "clone/link/indCloneSeq.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;

namespace {

constexpr int32_t kImageSize = 0x10000;

void ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The memory a clone file holds (the simulator's saved memory).
bool LoadMemory(const std::string& path, cmcEeprom& image) {
    image.SetSize(kImageSize);
    cmcCldFile file;
    file.SetImage(&image);
    file.SetModelNumber(0x2725);
    file.SetModelVariant(0);
    file.SetMapRevTest([](int) { return true; });
    file.SetQuiet(true);
    return file.Read(path) == 0;
}

// The first line of the simulator's frame log that holds the text.
std::string TraceLine(const std::string& trace, const std::string& text) {
    const size_t at = trace.find(text);
    if (at == std::string::npos) return {};
    const size_t begin = trace.rfind('\n', at);
    const size_t end = trace.find('\n', at);
    return trace.substr(begin == std::string::npos ? 0 : begin + 1,
                        end - (begin == std::string::npos ? 0 : begin + 1));
}

struct Outcome {
    int result = -1;
    bool cancelled = false;
    cmcEeprom image;
};

class CloneSim : public ::testing::Test {
  protected:
    void SetUp() override { GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL"); }

    bool Start(const std::vector<std::string>& options) {
        if (!sim.start(options)) {
            ADD_FAILURE() << sim.startError();
            return false;
        }
        port.emplace("Q58_COM1", sim.linkPath());
        man.SetSettingsSource([this] { return settings; });
        return true;
    }
    bool Wait(const Outcome& o) {
        return testsupport::waitUntil([&] { return o.result >= 0 && !man.Busy(); }, 60s,
                                      &ProcessEvents);
    }
    indCloneSeq::Done Into(Outcome& o) {
        return [&o](cmcCloneJob& job, bool cancelled) {
            o.result = job.result;
            o.cancelled = cancelled;
            if (job.result == 0 && job.kind != cmcCloneJob::kIdentify) o.image.Assign(job.image);
        };
    }
    Outcome Read(bool askAnswer = true) {
        Outcome o;
        EXPECT_TRUE(seq.StartRead(
            kImageSize, [askAnswer] { return askAnswer; }, Into(o)));
        EXPECT_TRUE(Wait(o));
        return o;
    }
    Outcome Write(const cmcEeprom& image, bool makerMode = false) {
        Outcome o;
        EXPECT_TRUE(seq.StartWrite(image, makerMode, nullptr, Into(o)));
        EXPECT_TRUE(Wait(o));
        return o;
    }
    Outcome Identify() {
        Outcome o;
        EXPECT_TRUE(seq.StartIdentify(Into(o)));
        EXPECT_TRUE(Wait(o));
        return o;
    }

    testsupport::RadioSim sim;
    testsupport::MessageScript messages;
    std::optional<testsupport::ScopedEnv> port;
    indCloneSettings settings{1, false, 604182};
    indCloneMan man;
    indCloneSeq seq{man};
};

}  // namespace

TEST_F(CloneSim, FullReadAtBothSpeedsGivesTheRadiosMemory) {
    for (const bool highSpeed : {false, true}) {
        SCOPED_TRACE(highSpeed ? "38400 baud" : "9600 baud");
        testsupport::RadioSim radio;
        ASSERT_TRUE(radio.start({"--channels", "40"})) << radio.startError();
        testsupport::ScopedEnv env("Q58_COM1", radio.linkPath());
        settings.highSpeed = highSpeed;
        man.SetSettingsSource([this] { return settings; });
        const Outcome o = Read();
        ASSERT_EQ(o.result, 0);
        EXPECT_FALSE(man.Driver().Comm().IsOpen());
        const int32_t end = indCloneSeq::ReadEnd(seq.Record());
        EXPECT_GT(end, 0x0800);
        EXPECT_EQ(man.Driver().DataBytes(), end + 1);
        ASSERT_TRUE(radio.stop());
        cmcEeprom memory;
        ASSERT_TRUE(LoadMemory(radio.savePath(), memory));
        for (int32_t a = 0; a <= end; ++a) ASSERT_EQ(o.image.GetByte(a), memory.GetByte(a)) << a;
        for (int32_t a = end + 1; a < 0x8000; ++a) ASSERT_EQ(o.image.GetByte(a), 0) << a;
        // The transfer frames travelled at the chosen speed.
        const std::string trace = radio.trace();
        const std::string speed = highSpeed ? " 38400 " : " 9600 ";
        EXPECT_NE(TraceLine(trace, "EE EF E2 27 25 00 00 FD").find(speed), std::string::npos);
        EXPECT_NE(TraceLine(trace, "FE FE EF EE E4").find("radio>pc" + speed), std::string::npos);
    }
    EXPECT_TRUE(messages.lines().empty());
}

TEST_F(CloneSim, WriteLandsInTheRadioByteForByte) {
    ASSERT_TRUE(Start({"--channels", "20"}));
    const Outcome before = Read();
    ASSERT_EQ(before.result, 0);
    cmcEeprom image;
    image.Assign(before.image);
    const char comment[] = "WRITTEN BY TEST ";
    image.WriteBlock(0x01C0, reinterpret_cast<const uint8_t*>(comment), 16);
    image.SetByte(0x0050, 0x99);  // below the write range: must not travel
    cmcEeprom source;
    source.Assign(image);
    const Outcome w = Write(image);
    ASSERT_EQ(w.result, 0);
    EXPECT_TRUE(image.Equal(source));  // the caller's image is not touched
    EXPECT_FALSE(man.Driver().Comm().IsOpen());
    ASSERT_TRUE(sim.stop());
    cmcEeprom memory;
    ASSERT_TRUE(LoadMemory(sim.savePath(), memory));
    const int32_t end = indCloneSeq::WriteEnd(image);
    for (int32_t a = 0x0100; a <= end; ++a) ASSERT_EQ(memory.GetByte(a), image.GetByte(a)) << a;
    EXPECT_EQ(memory.GetByte(0x0050), before.image.GetByte(0x0050));
    // Pacing: the radio's go-ahead came after every block boundary the write crossed.
    const std::string trace = sim.trace();
    size_t goAheads = 0;
    for (size_t at = trace.find("radio>pc 9600 FB"); at != std::string::npos;
         at = trace.find("radio>pc 9600 FB", at + 1))
        ++goAheads;
    int boundaries = 0;
    for (int32_t a = 0x0100 + 16; a <= end + 1; a += 16) boundaries += (a % 128 == 96);
    EXPECT_EQ(goAheads, static_cast<size_t>(boundaries + 1));  // plus the one after E3
    EXPECT_TRUE(messages.lines().empty());
}

TEST_F(CloneSim, ClonePasswordPaths) {
    struct Case {
        const char* what;
        int password;
        bool confirm;
        int result;
        bool cancelled;
    };
    const Case cases[] = {
        {"right password", 42, true, 0, false},
        {"wrong password", 43, true, 5, false},
        {"password declined", 42, false, 0, true},
    };
    for (const Case& c : cases) {
        testsupport::RadioSim radio;
        ASSERT_TRUE(radio.start({"--password", "000042"})) << radio.startError();
        testsupport::ScopedEnv env("Q58_COM1", radio.linkPath());
        settings.clonePwd = c.password;
        man.SetSettingsSource([this] { return settings; });
        const Outcome o = Read(c.confirm);
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.cancelled, c.cancelled) << c.what;
        EXPECT_TRUE(seq.PasswordSet()) << c.what;
        EXPECT_FALSE(man.Driver().Comm().IsOpen()) << c.what;
    }
    // Only the wrong password showed a message: the radio said nothing.
    ASSERT_EQ(messages.lines().size(), 1u);
    EXPECT_NE(messages.lines()[0].find(GTex().GetText("GI_Mess_CloneErr_Head", 5)),
              std::string::npos);
}

TEST_F(CloneSim, AScriptWithoutTheSpeedChangeFailsAtHighSpeed) {
    ASSERT_TRUE(Start({}));
    cmcCloneDrv& drv = man.Driver();
    drv.SetModel(0x2725, 0);
    drv.SetJobImageSize(kImageSize);
    // The radio is never told to go to 38400 baud, but the transfer runs there.
    drv.SetScript(indCloneMan::BuildScript(false, false, false, 0x2725, 0));
    drv.SetPort(1, "38400,N,8,1");
    drv.SetCommandPreamble(48);
    drv.SetEchoFlag(true);
    const cmcCldRange ranges[] = {{0, 0x00FF}, {1, 0}};
    int result = -1;
    ASSERT_TRUE(drv.StartRead(ranges, [&](cmcCloneJob& job) { result = job.result; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result >= 0; }, 30s, &ProcessEvents));
    EXPECT_EQ(result, cmcCloneJob::kNoAnswer);
    EXPECT_NE(sim.trace().find("not heard: radio at 9600"), std::string::npos);
}

// A write whose range would leave the memory does not start: the oldest layout takes its end
// pointer from directory entry 7, which no file check has seen.
TEST_F(CloneSim, AWriteBeyondTheMemoryEndsBeforeAnyData) {
    ASSERT_TRUE(Start({"--map-rev", "0"}));
    const Outcome read = Read();
    ASSERT_EQ(read.result, 0);
    cmcEeprom image;
    image.Assign(read.image);
    image.SetByte(0x0416, 0x7D);
    image.SetByte(0x0417, 0xE0);  // write end 0x805F
    const Outcome w = Write(image);
    EXPECT_EQ(w.result, cmcCloneJob::kWriteRange);
    EXPECT_EQ(sim.trace().find("EE EF E3"), std::string::npos) << "the write started";
    ASSERT_EQ(messages.lines().size(), 1u);
    EXPECT_NE(messages.lines()[0].find("beyond the end of the transceiver's memory"),
              std::string::npos)
        << messages.lines()[0];
    // Entry 7 one below: the write fits and lands.
    image.SetByte(0x0417, 0xDF);
    EXPECT_EQ(Write(image).result, 0);
}

namespace {

// How the port's output queue behaves: a pseudo-terminal's (always empty), or a real UART's
// that drains at the line speed, with or without an adapter FIFO the count does not see.
struct Line {
    const char* name;
    bool uart;
    int fifo;
};

std::string LineName(const ::testing::TestParamInfo<Line>& info) {
    return info.param.name;
}

void PrintTo(const Line& line, std::ostream* os) {
    *os << line.name;
}

class CloneWrite : public CloneSim, public ::testing::WithParamInterface<Line> {
  protected:
    void SetUp() override {
        CloneSim::SetUp();
        if (GetParam().uart) uart.emplace(GetParam().fifo);
    }
    void TearDown() override { uart.reset(); }

    // Every address of the memory that a write may reach holds a byte of its own, so that a
    // byte written where it should not be shows.
    static void Pattern(cmcEeprom& image, int32_t from, int32_t to) {
        for (int32_t a = from; a <= to; ++a) image.SetByte(a, static_cast<uint8_t>(a * 13 + 5));
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    std::optional<testsupport::ScopedUartModel> uart;
};

}  // namespace

// The write sequence at both speeds: every byte of the range lands, the radio's go-ahead came
// after every block boundary, and the job ends well on a line whose queue drains slowly.
TEST_P(CloneWrite, LandsByteForByteAtBothSpeeds) {
    for (const bool highSpeed : {false, true}) {
        SCOPED_TRACE(highSpeed ? "38400 baud" : "9600 baud");
        testsupport::RadioSim radio;
        ASSERT_TRUE(radio.start({})) << radio.startError();
        testsupport::ScopedEnv env("Q58_COM1", radio.linkPath());
        settings.highSpeed = highSpeed;
        man.SetSettingsSource([this] { return settings; });
        const Outcome before = Read();
        ASSERT_EQ(before.result, 0);
        cmcEeprom image;
        image.Assign(before.image);
        const int32_t end = indCloneSeq::WriteEnd(image);
        Pattern(image, 0x0430, end);  // leaves the directory and the end pointer alone
        const Outcome w = Write(image);
        ASSERT_EQ(w.result, 0);
        ASSERT_TRUE(radio.stop());
        cmcEeprom memory;
        ASSERT_TRUE(LoadMemory(radio.savePath(), memory));
        for (int32_t a = 0x0100; a <= end; ++a) ASSERT_EQ(memory.GetByte(a), image.GetByte(a)) << a;
        const std::string trace = radio.trace();
        int boundaries = 0;
        for (int32_t a = 0x0100 + 16; a <= end + 1; a += 16) boundaries += (a % 128 == 96);
        const std::string speed = highSpeed ? " 38400 FB" : " 9600 FB";
        EXPECT_EQ(Count(trace, "radio>pc" + speed), static_cast<size_t>(boundaries + 1));
        EXPECT_EQ(Count(trace, "EF EE E6 00 FD"), 1u);
    }
    EXPECT_TRUE(messages.lines().empty());
}

// The whole memory, 0x0000 to 0x7FDF, in maker mode: 2,046 frames and 256 blocks.
TEST_P(CloneWrite, TheWholeMemoryInMakerMode) {
    ASSERT_TRUE(Start({"--write-delay", "0"}));
    settings.highSpeed = true;
    const Outcome before = Read();
    ASSERT_EQ(before.result, 0);
    cmcEeprom image;
    image.Assign(before.image);
    Pattern(image, 0x0000, 0x7FDF);
    image.SetByte(0x0422, 0x7D);
    image.SetByte(0x0423, 0xDF);  // the largest end pointer whose write stays in the memory
    ASSERT_EQ(indCloneSeq::WriteEnd(image), 0x7FDF);
    const Outcome w = Write(image, true);
    ASSERT_EQ(w.result, 0);
    EXPECT_EQ(man.Driver().Frames(), 2046);
    EXPECT_EQ(man.Driver().DataBytes(), 0x7FE0);
    ASSERT_TRUE(sim.stop());
    cmcEeprom memory;
    ASSERT_TRUE(LoadMemory(sim.savePath(), memory));
    for (int32_t a = 0; a <= 0x7FDF; ++a) ASSERT_EQ(memory.GetByte(a), image.GetByte(a)) << a;
}

// Ranges that start and end off the 16-byte grid, the last one two bytes long: the frames at
// their ends carry only the bytes of the range, and the frame that ends the list goes out even
// when the port's queue held it back.
TEST_P(CloneWrite, RangesEndWithShortFrames) {
    ASSERT_TRUE(Start({}));
    const Outcome before = Read();
    ASSERT_EQ(before.result, 0);
    const int32_t readEnd = indCloneSeq::ReadEnd(seq.Record());
    cmcEeprom image;
    image.Assign(before.image);
    Pattern(image, 0x0000, 0x7FDF);
    const cmcCldRange ranges[] = {{0x0105, 0x0234}, {0x0300, 0x0301}, {1, 0}};
    int result = -1;
    ASSERT_TRUE(man.StartWrite(image, ranges, [&](cmcCloneJob& job) { result = job.result; }));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return result >= 0 && !man.Busy(); }, 60s, &ProcessEvents));
    ASSERT_EQ(result, 0);
    const std::string trace = sim.trace();
    // 0x0105 with 11 bytes first, 0x0230 with 5 bytes last, 0x0300 with 2.
    EXPECT_NE(trace.find(" EE EF E4 30 31 30 35 30 42 "), std::string::npos);
    EXPECT_NE(trace.find(" EE EF E4 30 32 33 30 30 35 "), std::string::npos);
    EXPECT_NE(trace.find(" EE EF E4 30 33 30 30 30 32 "), std::string::npos);
    ASSERT_TRUE(sim.stop());
    cmcEeprom memory;
    ASSERT_TRUE(LoadMemory(sim.savePath(), memory));
    for (int32_t a = 0; a <= readEnd; ++a) {
        const bool inside = (a >= 0x0105 && a <= 0x0234) || (a >= 0x0300 && a <= 0x0301);
        ASSERT_EQ(memory.GetByte(a), (inside ? image : before.image).GetByte(a)) << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, CloneWrite,
                         ::testing::Values(Line{"PseudoTerminal", false, 0},
                                           Line{"UartNoFifo", true, 0},
                                           Line{"UartFifo128", true, 128}),
                         LineName);

TEST_F(CloneSim, EveryFaultEndsInItsResultAndOneMessage) {
    enum Job { kIdentifyJob, kReadJob, kWriteJob };
    struct Case {
        const char* fault;
        Job job;
        int result;
    };
    const Case cases[] = {
        {"no-echo", kIdentifyJob, 4},       {"no-answer", kIdentifyJob, 5},
        {"slow", kIdentifyJob, 5},          {"wrong-model", kIdentifyJob, 11},
        {"short-record", kIdentifyJob, 11}, {"map-rev-4", kIdentifyJob, 14},
        {"drop-byte:1", kIdentifyJob, 11},  {"drop-byte:2", kReadJob, 6},
        {"bad-checksum:3", kReadJob, 6},    {"wrong-count", kReadJob, 7},
        {"no-answer:2", kReadJob, 5},       {"garbage", kReadJob, 0},
        {"refuse:2", kWriteJob, 6},         {"e6-01", kWriteJob, 10},
        {"no-echo:4", kWriteJob, 4},        {"wrong-model", kReadJob, 11},
        {"wrong-model", kWriteJob, 11},     {"map-rev-4", kReadJob, 14},
    };
    cmcEeprom toWrite;
    {
        testsupport::RadioSim radio;
        ASSERT_TRUE(radio.start({})) << radio.startError();
        testsupport::ScopedEnv env("Q58_COM1", radio.linkPath());
        man.SetSettingsSource([this] { return settings; });
        const Outcome o = Read();
        ASSERT_EQ(o.result, 0);
        toWrite.Assign(o.image);
        toWrite.WriteBlock(0x01C0, reinterpret_cast<const uint8_t*>("NOT ACCEPTED    "), 16);
    }
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        testsupport::RadioSim radio;
        ASSERT_TRUE(radio.start({"--fault", c.fault})) << radio.startError();
        testsupport::ScopedEnv env("Q58_COM1", radio.linkPath());
        const Outcome o = c.job == kIdentifyJob ? Identify()
                          : c.job == kReadJob   ? Read()
                                                : Write(toWrite);
        EXPECT_EQ(o.result, c.result);
        EXPECT_FALSE(man.Driver().Comm().IsOpen());
        // A transceiver that failed its identification is neither read nor written.
        if (c.result == 11 || c.result == 14) {
            EXPECT_EQ(radio.trace().find("EE EF E2"), std::string::npos);
            EXPECT_EQ(radio.trace().find("EE EF E3"), std::string::npos);
        }
        if (o.result == 0 && c.job == kReadJob) continue;
        const std::vector<std::string> lines = messages.lines();
        ASSERT_EQ(lines.size(), shown + 1);
        EXPECT_NE(lines.back().find(GTex().GetText("GI_Mess_CloneErr_Head", c.result)),
                  std::string::npos)
            << lines.back();
        shown = lines.size();
        ASSERT_TRUE(radio.stop());
        if (c.job == kWriteJob) {
            // The radio kept its memory: nothing was accepted.
            cmcEeprom memory;
            ASSERT_TRUE(LoadMemory(radio.savePath(), memory));
            EXPECT_EQ(std::memcmp(memory.Data() + 0x01C0, "RADIOSIM", 8), 0);
        }
    }
}

TEST_F(CloneSim, TheOldestLayoutIsReadWholeAndAdaptedBeforeAWrite) {
    ASSERT_TRUE(Start({"--map-rev", "0"}));
    const Outcome read = Read();
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(seq.MapRevision(), 0);
    EXPECT_EQ(man.Driver().DataBytes(), 0x7FE0);  // the whole memory, whatever bytes 50-53 say
    cmcEeprom image;
    image.Assign(read.image);
    image.SetByte(0x0108, 3);  // as the editor would pack it
    const Outcome w = Write(image);
    ASSERT_EQ(w.result, 0);
    EXPECT_EQ(image.GetByte(0x0108), 3);  // the caller's image stays as it was
    ASSERT_TRUE(sim.stop());
    cmcEeprom memory;
    ASSERT_TRUE(LoadMemory(sim.savePath(), memory));
    EXPECT_EQ(memory.GetByte(0x0108), 0);
    EXPECT_EQ(memory.GetByte(0x0422), image.GetByte(0x0416));
    EXPECT_EQ(memory.GetByte(0x0423), image.GetByte(0x0417));
    for (int32_t a = 0x0414; a < 0x0418; ++a) EXPECT_EQ(memory.GetByte(a), 0) << a;
}
