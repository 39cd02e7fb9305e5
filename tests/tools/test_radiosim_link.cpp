// The radiosim program driven through its pseudo-terminal with raw frames, as the cloning
// program and the adjust utility will drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "RawLink.h"
#include "support/RadioSim.h"
#include "support/TestSupport.h"
#include "tools/radiosim/DefaultMemory.h"
#include "tools/radiosim/IdentRecord.h"
#include "tools/radiosim/SimImageFile.h"

using namespace rawlink;
using testsupport::RadioSim;

namespace {

const radiosim::Memory kDefault = radiosim::buildDefaultMemory(radiosim::kDefaultChannels, 3);
const uint16_t kReadEnd = radiosim::readEnd(kDefault, 3);
const std::string kEndText = "Vexa Inc.";

// A started simulator and an open port on it.
class Radio : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& options = {}) {
        ASSERT_TRUE(sim.start(options)) << sim.startError();
        ASSERT_TRUE(link.open(sim.linkPath())) << link.device().lastErrorText();
    }
    // Sends a frame and takes its echo.
    void send(const Bytes& frame) {
        link.send(frame);
        ASSERT_TRUE(link.echo(frame)) << "no echo";
    }
    // E0, and the E1 frame that answers it.
    Bytes identify() {
        send(modelFrame(0xE0));
        return link.frame();
    }
    // The identification record inside an E1 frame (FE EF EE E1 model variant record FD).
    static Bytes recordOf(const Bytes& e1) {
        if (e1.size() < 10) return {};
        return Bytes(e1.begin() + 8, e1.end() - 1);
    }
    struct ReadResult {
        std::vector<Record> records;
        Bytes end;  // the E5 frame
    };
    // Collects the answer to E2: E4 records up to the E5 frame.
    ReadResult collectRead() {
        ReadResult r;
        for (;;) {
            const Bytes f = link.frame();
            if (f.size() < 4) break;
            if (f[3] == 0xE5) {
                r.end = f;
                break;
            }
            r.records.push_back(decodeRecord(f));
        }
        return r;
    }
    // Reads the memory back through E2 (no password, 9600 baud).
    radiosim::Memory readBack() {
        send(modelFrame(0xE2));
        radiosim::Memory m(radiosim::kMemorySize, 0);
        for (const Record& r : collectRead().records)
            std::copy(r.data.begin(), r.data.end(), m.begin() + r.address);
        return m;
    }
    // Proves that nothing came from the radio since the last taken byte: a fresh E0 is echoed
    // and answered at once, with nothing in between.
    void expectSilence() {
        send(modelFrame(0xE0));
        const Bytes e1 = link.frame();
        ASSERT_GE(e1.size(), 4u);
        EXPECT_EQ(e1[3], 0xE1);
    }
    static std::string endText(const Bytes& e5) {
        if (e5.size() < 5) return {};
        return std::string(e5.begin() + 4, e5.end() - 1);
    }

    RadioSim sim;
    RawLink link;
};

std::string countText(size_t frames) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", unsigned(frames % 256));
    return kEndText + text;
}

}  // namespace

TEST_F(Radio, AnswersIdentificationWithModelVariantAndRecord) {
    start({"--variant", "0100", "--designation", "1"});
    const Bytes e1 = identify();
    ASSERT_GE(e1.size(), 8u);
    EXPECT_EQ(Bytes(e1.begin(), e1.begin() + 8), hex("FE EF EE E1 27 25 01 00"));
    const Bytes record = recordOf(e1);
    ASSERT_EQ(record.size(), 66u);
    EXPECT_EQ(record[0], 66);
    EXPECT_EQ(record[35], 3);
    EXPECT_EQ(record[48], 0x01);
    char last[5];
    std::snprintf(last, sizeof last, "%04X", radiosim::lastUsedAddress(kDefault));
    EXPECT_EQ(std::string(record.begin() + 50, record.begin() + 54), last);
}

TEST_F(Radio, IgnoresFramesForOtherModelsAndOtherAddresses) {
    start();
    send(modelFrame(0xE0, 0x2726));
    send(hex("FE FE EF EE E0 27 25 00 00 FD"));  // from the radio's side: not for it
    send(modelFrame(0xE2, 0x2726));
    expectSilence();
}

TEST_F(Radio, FullReadSendsCheckedRecordsOfTheWholeUsedMemory) {
    start();
    send(modelFrame(0xE2));
    const ReadResult r = collectRead();
    ASSERT_EQ(r.records.size(), size_t(kReadEnd + 1) / 16);
    uint16_t expected = 0;
    for (const Record& rec : r.records) {
        ASSERT_TRUE(rec.wellFormed);
        EXPECT_TRUE(rec.checksumOk) << rec.address;
        EXPECT_EQ(rec.address, expected);
        ASSERT_EQ(rec.data.size(), 16u);
        EXPECT_TRUE(std::equal(rec.data.begin(), rec.data.end(), kDefault.begin() + expected));
        expected = uint16_t(expected + 16);
    }
    EXPECT_EQ(endText(r.end), countText(r.records.size()));
}

TEST_F(Radio, MapRevisionZeroReadsTheWholeMemoryWithCountModulo256) {
    start({"--map-rev", "0"});
    EXPECT_EQ(recordOf(identify())[35], 0);
    send(modelFrame(0xE2));
    const ReadResult r = collectRead();
    ASSERT_EQ(r.records.size(), 2046u);
    EXPECT_EQ(r.records.back().address, 0x7FD0);
    EXPECT_EQ(endText(r.end), kEndText + "FE");  // 2046 mod 256 = 0xFE
}

// The write of the cloning program: link script with write mode, E3 and go-ahead, records
// paced by FB at every block boundary, E5 with the count, E6 00; the memory then reads back
// changed, and the saved image holds it.
TEST_F(Radio, FullWriteIsAcceptedAndReadsBack) {
    start({"--write-delay", "1"});
    radiosim::Memory image = kDefault;
    std::memcpy(&image[0x01C0], "WRITTEN BY TEST ", 16);
    image[0x0300] = 0x99;
    const uint32_t u = (uint32_t{image[0x0422]} << 8) | image[0x0423];
    const uint32_t writeEnd = 128 * ((u + 0x220) / 128) + 0x5F;

    send(linkFrame(0x55, '0', '1'));
    send(modelFrame(0xE3));
    ASSERT_EQ(link.byte(), 0xFB);
    size_t frames = 0;
    std::vector<uint32_t> pauses;
    for (uint32_t a = 0x0100; a <= writeEnd; a += 16) {
        send(dataFrame(uint16_t(a), Bytes(image.begin() + a, image.begin() + a + 16)));
        ++frames;
        if ((a + 16) % 128 == 96) {
            ASSERT_EQ(link.byte(), 0xFB) << "no go-ahead after " << a;
            pauses.push_back(a + 16);
        }
    }
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(pauses.front(), 0x0160u);
    EXPECT_EQ(pauses.back(), writeEnd + 1);
    const std::string count = countText(frames);
    send(toRadio(0xE5, Bytes(count.begin(), count.end())));
    EXPECT_EQ(link.frame(), hex("FE EF EE E6 00 FD"));
    EXPECT_TRUE(link.pending().empty());

    const radiosim::Memory back = readBack();
    EXPECT_EQ(std::memcmp(&back[0x01C0], "WRITTEN BY TEST ", 16), 0);
    EXPECT_EQ(back[0x0300], 0x99);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + kReadEnd + 1, image.begin()));

    ASSERT_TRUE(sim.stop());
    radiosim::Memory saved;
    std::string error;
    ASSERT_TRUE(radiosim::SimImageFile::read(sim.savePath(), saved, &error)) << error;
    EXPECT_EQ(saved, image);
}

// Anything wrong in a write gives E6 01, and the memory stays as it was.
TEST_F(Radio, FaultyWriteIsRefusedAsAWhole) {
    struct Case {
        const char* what;
        uint8_t checksumError;
        int countError;
        bool badText;
    };
    const Case cases[] = {{"bad checksum", 1, 0, false},
                          {"wrong count", 0, 1, false},
                          {"wrong end text", 0, 0, true}};
    start({"--write-delay", "0"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send(linkFrame(0x55, '0', '1'));
        send(modelFrame(0xE3));
        ASSERT_EQ(link.byte(), 0xFB);
        send(dataFrame(0x0100, Bytes(16, 0x41)));
        send(dataFrame(0x0110, Bytes(16, 0x42), c.checksumError));
        std::string end = countText(2 + size_t(c.countError));
        if (c.badText) end[0] = 'v';
        send(toRadio(0xE5, Bytes(end.begin(), end.end())));
        EXPECT_EQ(link.frame(), hex("FE EF EE E6 01 FD"));
        const radiosim::Memory back = readBack();
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + kReadEnd + 1, kDefault.begin()));
    }
}

TEST_F(Radio, WriteNeedsWriteModeAndReadNeedsReadMode) {
    start();
    send(modelFrame(0xE3));  // read mode: no go-ahead
    send(linkFrame(0x55, '0', '1'));
    send(modelFrame(0xE2));  // write mode: no memory
    send(linkFrame(0x55, '0', '0'));
    expectSilence();
}

// With a clone password set, E2 is answered only after the six right digits.
TEST_F(Radio, PasswordGuardsTheRead) {
    start({"--password", "000042"});
    EXPECT_EQ(recordOf(identify())[48] & 0x20, 0x20);
    struct Case {
        const char* digits;  // nullptr: none sent
        bool answered;
    };
    const Case cases[] = {{nullptr, false},
                          {"000043", false},
                          {"420000", false},
                          {"000042", true},
                          {"9000042", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits ? c.digits : "none");
        if (c.digits)
            for (const char* d = c.digits; *d; ++d) send(linkFrame(0x99, '0', *d));
        send(linkFrame(0x55, '0', '0'));
        send(modelFrame(0xE2));
        if (c.answered) {
            const ReadResult r = collectRead();
            EXPECT_EQ(r.records.size(), size_t(kReadEnd + 1) / 16);
            EXPECT_EQ(endText(r.end), countText(r.records.size()));
        } else {
            expectSilence();
        }
    }
}

// The speed model of the link script: 01 "09" heard at 9600 moves the radio to 38400, 01 "27"
// heard at 38400 brings it back; a frame at the other speed is only echoed.
TEST_F(Radio, ChangesSpeedOnlyOnFramesHeardAtItsOwnSpeed) {
    start();
    ASSERT_TRUE(link.setBaud(38400));
    send(linkFrame(0x01, '2', '7'));  // the script's first frame: noise at 9600
    send(modelFrame(0xE0));           // not heard either
    ASSERT_TRUE(link.setBaud(9600));
    expectSilence();
    send(linkFrame(0x01, '0', '9'));
    ASSERT_TRUE(link.setBaud(38400));
    EXPECT_GE(identify().size(), 8u);  // answered at 38400
    send(modelFrame(0xE2));
    EXPECT_EQ(collectRead().records.size(), size_t(kReadEnd + 1) / 16);
    // A finished transfer leaves the radio at 9600 again.
    ASSERT_TRUE(link.setBaud(9600));
    expectSilence();
    send(linkFrame(0x01, '0', '9'));
    ASSERT_TRUE(link.setBaud(38400));
    send(linkFrame(0x01, '2', '7'));
    ASSERT_TRUE(link.setBaud(9600));
    expectSilence();
    const std::string trace = sim.trace();
    EXPECT_NE(trace.find("pc>radio 38400 FE FE EE EF E0 27 25 00 00 FD (not heard: radio at 9600)"),
              std::string::npos);
    EXPECT_NE(trace.find("radio>pc 38400 FE FE EF EE E1"), std::string::npos);
}

TEST_F(Radio, AdjustReadOutsAnswerWithTheReading) {
    start();
    auto readOut = [&](uint8_t channel) -> int {
        send(adjustFrame(0x03, channel));
        const Bytes f = link.frame();
        if (f.size() != 12 || f[3] != 0xE8) return -1;
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 9), hex("FE EF EE E8 27 25 00 00 03"));
        return int(std::stoul(std::string(f.begin() + 9, f.begin() + 11), nullptr, 16));
    };
    EXPECT_EQ(readOut(0), 191);     // VIN about 7.5 V
    send(adjustFrame(0x06, 0x00));  // RX LVA, no answer
    const int low = readOut(5);
    send(adjustFrame(0x06, 0xFF));
    EXPECT_GT(readOut(5), low);     // LVIN follows it
    send(adjustFrame(0x13, 0x5A));  // BPF T1
    EXPECT_EQ(readOut(16), 0x5A);   // D/A read-out of the value set
    // Setting commands change the memory that a later read sends.
    const radiosim::Memory back = readBack();
    EXPECT_EQ(back[0x3C], 0xFF);
    EXPECT_EQ(back[0x34], 0x5A);
}

TEST_F(Radio, StopsCleanlySavesAndRemovesItsLink) {
    start({"--channels", "5"});
    ASSERT_TRUE(sim.stop());
    EXPECT_FALSE(testsupport::fileExists(sim.linkPath()));
    radiosim::Memory saved;
    std::string error;
    ASSERT_TRUE(radiosim::SimImageFile::read(sim.savePath(), saved, &error)) << error;
    EXPECT_EQ(saved, radiosim::buildDefaultMemory(5, 3));
    const std::string text = testsupport::readFile(sim.savePath());
    EXPECT_EQ(text.rfind("27250000\r\n#Comment=RADIOSIMDEFAULT MEMORY\r\n#MapRev=3\r\n", 0), 0u);
}

TEST_F(Radio, StartsFromAnImageFile) {
    radiosim::Memory image = kDefault;
    std::memcpy(&image[0x01C0], "FROM A FILE     ", 16);
    const std::string path = sim.file("start.cld");
    std::string error;
    ASSERT_TRUE(radiosim::SimImageFile::write(path, image, 0, &error)) << error;
    start({"--image", path});
    const Bytes record = recordOf(identify());
    ASSERT_GE(record.size(), 18u);
    EXPECT_EQ(std::string(record.begin() + 2, record.begin() + 18), "FROM A FILE     ");
}

TEST(RadioSimProgram, RefusesABadImageFileAndBadOptions) {
    testsupport::TempDir dir;
    const std::string bad = dir.file("bad.cld");
    ASSERT_TRUE(testsupport::writeFile(bad, "27250000\r\n#MapRev=3\r\n00001027ZZ\r\n"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--image", bad},
                                                 {"--image", dir.file("missing.cld")},
                                                 {"--fault", "bogus"}}) {
        testsupport::ChildProcess p;
        ASSERT_TRUE(p.start(testsupport::binDir() + "/radiosim", args));
        EXPECT_EQ(p.wait(std::chrono::seconds(10)), 2) << args[1];
        EXPECT_NE(p.err().find("radiosim:"), std::string::npos);
    }
}

// Faults of the identification answer and of the cable, each with a fresh radio.
TEST_F(Radio, FaultNoEchoLeavesOutTheEchoOfTheNthFrame) {
    start({"--fault", "no-echo:2"});
    EXPECT_GE(identify().size(), 8u);  // frame 1: echoed
    link.send(modelFrame(0xE0));       // frame 2: not echoed, answered
    const Bytes e1 = link.frame();
    ASSERT_GE(e1.size(), 4u);
    EXPECT_EQ(e1[3], 0xE1);
    EXPECT_GE(identify().size(), 8u);  // frame 3: echoed again
}

TEST_F(Radio, FaultNoEchoAlwaysSilencesTheCable) {
    start({"--fault", "no-echo"});
    link.send(modelFrame(0xE0));
    Bytes skipped;
    const Bytes e1 = link.frame(std::chrono::seconds(5), &skipped);
    EXPECT_TRUE(skipped.empty());
    ASSERT_GE(e1.size(), 4u);
    EXPECT_EQ(e1[3], 0xE1);
}

TEST_F(Radio, FaultNoAnswerWithholdsTheNthAnswer) {
    start({"--fault", "no-answer:1"});
    send(modelFrame(0xE0));  // unanswered
    expectSilence();         // the second one is answered, and nothing came before it
}

TEST_F(Radio, FaultsOfTheIdentificationAnswer) {
    struct Case {
        const char* fault;
        size_t recordLength;
        uint8_t modelLow;
        uint8_t mapRevision;
    };
    const Case cases[] = {
        {"wrong-model", 66, 0x26, 3}, {"short-record", 40, 0x25, 3}, {"map-rev-4", 66, 0x25, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        RadioSim radio;
        RawLink port;
        ASSERT_TRUE(radio.start({"--fault", std::string(c.fault) + ":2"}));
        ASSERT_TRUE(port.open(radio.linkPath()));
        for (int n = 1; n <= 3; ++n) {
            port.send(modelFrame(0xE0));
            ASSERT_TRUE(port.echo(modelFrame(0xE0)));
            const Bytes e1 = port.frame();
            ASSERT_GE(e1.size(), 8u + 36u);
            const bool spoiled = n == 2;
            EXPECT_EQ(e1[5], spoiled ? c.modelLow : 0x25);
            EXPECT_EQ(e1.size() - 9, spoiled ? c.recordLength : 66u);
            EXPECT_EQ(e1[8], e1.size() - 9);  // the record's length byte stays consistent
            EXPECT_EQ(e1[8 + 35], spoiled ? c.mapRevision : 3);
        }
    }
}

TEST_F(Radio, FaultDropByteShortensTheNthFrame) {
    start({"--fault", "drop-byte:1"});
    const Bytes e1 = identify();
    ASSERT_GE(e1.size(), 9u);
    const size_t whole = 4 + 4 + 66 + 1;  // FE EF EE E1, model and variant, record, FD
    EXPECT_EQ(e1.size(), whole - 1);
    EXPECT_EQ(identify().size(), whole);
}

TEST_F(Radio, FaultGarbageComesBetweenFramesAndFramesStillParse) {
    start({"--fault", "garbage"});
    send(modelFrame(0xE0));
    Bytes skipped;
    const Bytes e1 = link.frame(std::chrono::seconds(5), &skipped);
    ASSERT_FALSE(skipped.empty());
    for (uint8_t b : skipped) EXPECT_TRUE(b != 0xFE && b != 0xFD);
    ASSERT_GE(e1.size(), 4u);
    EXPECT_EQ(e1[3], 0xE1);
}

TEST_F(Radio, FaultSlowDelaysTheAnswer) {
    start({"--fault", "slow:1", "--slow-ms", "300"});
    const auto t0 = std::chrono::steady_clock::now();
    send(modelFrame(0xE0));
    const Bytes e1 = link.frame();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    ASSERT_GE(e1.size(), 4u);
    EXPECT_NE(sim.trace().find("(after 300 ms)"), std::string::npos);
}

// Faults of the read.
TEST_F(Radio, FaultsOfTheRead) {
    {
        RadioSim radio;
        RawLink port;
        ASSERT_TRUE(radio.start({"--fault", "bad-checksum:3"}));
        ASSERT_TRUE(port.open(radio.linkPath()));
        port.send(modelFrame(0xE2));
        ASSERT_TRUE(port.echo(modelFrame(0xE2)));
        for (int n = 1; n <= 4; ++n) {
            const Record r = decodeRecord(port.frame());
            ASSERT_TRUE(r.wellFormed);
            EXPECT_EQ(r.checksumOk, n != 3) << n;
        }
    }
    {
        start({"--fault", "wrong-count"});
        send(modelFrame(0xE2));
        const ReadResult r = collectRead();
        EXPECT_EQ(endText(r.end), countText(r.records.size() + 1));
    }
}

// Faults of the write: FA instead of FB, and E6 01 for a good write (memory unchanged).
TEST_F(Radio, FaultsOfTheWrite) {
    start({"--fault", "refuse:2", "--fault", "e6-01:1", "--write-delay", "0"});
    send(linkFrame(0x55, '0', '1'));
    send(modelFrame(0xE3));
    EXPECT_EQ(link.byte(), 0xFB);
    for (uint16_t a = 0x0100; a < 0x0160; a += 16) send(dataFrame(a, Bytes(16, 0x33)));
    EXPECT_EQ(link.byte(), 0xFA);  // the second go-ahead
    const std::string count = countText(6);
    send(toRadio(0xE5, Bytes(count.begin(), count.end())));
    EXPECT_EQ(link.frame(), hex("FE EF EE E6 01 FD"));
    const radiosim::Memory back = readBack();
    EXPECT_EQ(back[0x0100], kDefault[0x0100]);
}

// The cloning program's identify and read jobs as its link script builds them (high speed on,
// clone password 42), on a radio that paces its bytes at the line speed.
TEST_F(Radio, CloneProgramSequenceWithHighSpeedPasswordAndWireTime) {
    start({"--wire-time", "--password", "000042"});
    auto speedFrame = [](char p1, char p2) {
        Bytes f(18, 0xFE);  // twenty FE bytes in all
        const Bytes rest = linkFrame(0x01, p1, p2);
        f.insert(f.end(), rest.begin(), rest.end());
        return f;
    };
    auto withPreamble = [](size_t count, const Bytes& frame) {
        Bytes f(count, 0xFE);
        f.insert(f.end(), frame.begin(), frame.end());
        return f;
    };
    // Identify job: script, then E0 at 9600 with 12 preamble bytes.
    ASSERT_TRUE(link.setBaud(38400));
    send(speedFrame('2', '7'));
    ASSERT_TRUE(link.setBaud(9600));
    send(linkFrame(0x55, '0', '0'));
    ASSERT_TRUE(link.setBaud(38400));
    send(speedFrame('2', '7'));
    ASSERT_TRUE(link.setBaud(9600));
    send(withPreamble(12, modelFrame(0xE0)));
    const Bytes record = recordOf(link.frame());
    ASSERT_EQ(record.size(), 66u);
    EXPECT_EQ(record[48] & 0x20, 0x20);

    // Read job: script with password and speed change, then E2 at 38400 with 48 preamble bytes.
    ASSERT_TRUE(link.setBaud(38400));
    send(speedFrame('2', '7'));
    ASSERT_TRUE(link.setBaud(9600));
    for (char d : std::string("000042")) send(linkFrame(0x99, '0', d));
    send(linkFrame(0x55, '0', '0'));
    send(speedFrame('0', '9'));
    ASSERT_TRUE(link.setBaud(38400));
    send(withPreamble(48, modelFrame(0xE2)));
    const ReadResult r = collectRead();
    const uint16_t end =
        uint16_t(std::stoul(std::string(record.begin() + 50, record.begin() + 54), nullptr, 16));
    ASSERT_EQ(r.records.size(), size_t((end & 0xFFF0) + 16) / 16);
    for (const Record& rec : r.records) EXPECT_TRUE(rec.checksumOk);
    EXPECT_EQ(endText(r.end), countText(r.records.size()));
}
