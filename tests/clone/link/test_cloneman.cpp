// The clone manager and sequences without a radio: link scripts, driver preparation, progress,
// ranges, the identify and read handlers and the clone error message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>

#include "TestSupport.h"
#include "clone/image/cmcEeprom.h"
#include "clone/link/indCloneMan.h"
#include "clone/link/indCloneSeq.h"
#include "clone/text/cmcGTex.h"

using namespace std::chrono_literals;

namespace {

// The function-local static makes SetFile run only on the first call in the process, so every
// later test that calls this reuses the overlay already loaded from the binary directory.
void UseOverlay() {
    static const bool set = GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
    (void)set;
}

// The bytes a script's hexadecimal text between two settings items gives.
std::string Hex(const std::string& text) {
    // The text is parsed into a buffer and written back as unseparated uppercase byte pairs, the
    // form the expected frames below are written in, so the comparison does not depend on how the
    // script lays out its bytes.
    cmcBuff b;
    b.ParseHex(text);
    std::string s;
    char two[3];
    for (int32_t i = 0; i < b.Length(); ++i) {
        // The three-character buffer holds the two hex digits plus the terminating null.
        std::snprintf(two, sizeof two, "%02X", b.Element(i));
        s += two;
    }
    return s;
}

const std::string kFe20(40, 'F');

// A space-padded 66-byte identify record: byte 0 holds the length 66, byte 35 the map revision,
// and bytes 50 to 53 four characters of the last address; memcpy copies exactly four, so
// lastAddress needs at least four characters.
std::vector<uint8_t> IdentRecord(int mapRev, const char* lastAddress) {
    std::vector<uint8_t> r(66, ' ');
    r[0] = 66;
    r[35] = static_cast<uint8_t>(mapRev);
    std::memcpy(&r[50], lastAddress, 4);
    return r;
}

}  // namespace

TEST(CloneScript, SpeedChangesPasswordAndTransferMode) {
    // The two speed frames differ only in the two bytes before the closing FD.
    const std::string speed27 = "EEEFE827250000013237FD";
    const std::string speed09 = "EEEFE827250000013039FD";
    // Twenty FE bytes, written as 40 hex characters, go in front of the frame.
    auto fe20 = [](const std::string& frame) {
        std::string s;
        for (int i = 0; i < 20; ++i) s += "FE";
        return s + frame;
    };
    // Items: settings in parentheses, frames as the bytes they give.
    auto items = [](const std::string& script) {
        // The script is split into items: a parenthesised settings text is kept as it stands, and
        // the text up to the next '(' is normalised through Hex.
        std::vector<std::string> out;
        size_t at = 0;
        while (at < script.size()) {
            if (script[at] == '(') {
                const size_t close = script.find(')', at);
                out.push_back(script.substr(at, close - at + 1));
                at = close + 1;
            } else {
                const size_t open = script.find('(', at);
                // When no further '(' exists, open is npos; substr clamps the length to the rest
                // of the script, and at jumps to the end so the loop stops.
                out.push_back(Hex(script.substr(at, open - at)));
                at = open == std::string::npos ? script.size() : open;
            }
        }
        return out;
    };
    {
        SCOPED_TRACE("read at normal speed, password 42");
        // Read at normal speed: speed frame at 38400, then at 9600 the password frames and a mode
        // frame ending 30 30, then back at 38400 the same speed frame.
        const auto got = items(indCloneMan::BuildScript(false, true, false, 0x2725, 42));
        std::string pwd;
        // The password 42 is padded to six digits, one frame per digit; the digit '4' gives a
        // frame ending 99 30 34 FD, the mark that the manager test looks for as " 99 30".
        for (char d : std::string("000042"))
            pwd += "FEFEEEEFE827250000993" + std::string(1, '0') + "3" + std::string(1, d) + "FD";
        const std::vector<std::string> want = {"(38400,N,8,1)", fe20(speed27),
                                               "(9600,N,8,1)",  pwd + "FEFEEEEFE827250000553030FD",
                                               "(38400,N,8,1)", fe20(speed27)};
        EXPECT_EQ(got, want);
    }
    {
        SCOPED_TRACE("write at high speed");
        // Write at high speed: no password frames, a mode frame ending 30 31, and a final speed
        // frame that is speed09, sent at 9600.
        const auto got = items(indCloneMan::BuildScript(true, false, true, 0x2725, 42));
        const std::vector<std::string> want = {"(38400,N,8,1)", fe20(speed27),
                                               "(9600,N,8,1)",  "FEFEEEEFE827250000553031FD",
                                               "(9600,N,8,1)",  fe20(speed09)};
        EXPECT_EQ(got, want);
    }
}

TEST(CloneScript, ProgressFigure) {
    struct Case {
        int64_t done, total;
        int k;
    };
    // The cases match done × 33 / total rounded down: 97 × 33 / 100 = 32.01 gives 32, and 16368 ×
    // 33 / 32736 = 16.5 gives 16. A zero total gives 0.
    const Case cases[] = {{0, 100, 0}, {50, 100, 16},      {97, 100, 32},     {100, 100, 33},
                          {5, 0, 0},   {32736, 32736, 33}, {16368, 32736, 16}};
    for (const Case& c : cases) EXPECT_EQ(indCloneMan::Progress(c.done, c.total), c.k) << c.done;
}

TEST(CloneSeq, ReadAndWriteRanges) {
    struct Read {
        int mapRev;
        const char* last;
        int32_t end;
    };
    // The first three address characters are read as hex digits and the low nibble is forced to F:
    // "1234" gives 0x123F, lower-case "12ab" gives 0x12AF, and the non-hex 'G' counts as 0, giving
    // 0x120F. Map revision 0 ignores the address and gives 0x7FDF.
    const Read reads[] = {{3, "1234", 0x123F},
                          {3, "12ab", 0x12AF},
                          {3, "12G4", 0x120F},
                          {0, "1234", 0x7FDF},
                          {1, "0631", 0x063F}};
    for (const Read& r : reads)
        EXPECT_EQ(indCloneSeq::ReadEnd(IdentRecord(r.mapRev, r.last)), r.end) << r.last;

    cmcEeprom image;
    image.SetSize(0x8000);
    image.SetByte(0x0422, 0x10);  // U = 0x1000
    // With byte 0x0422 set to 0x10, the write end works out to 0x125F.
    EXPECT_EQ(indCloneSeq::WriteEnd(image), 0x125F);
    const auto normal = indCloneSeq::WriteRanges(image, false);
    EXPECT_EQ(normal[0].first, 0x0100);
    EXPECT_EQ(normal[0].last, 0x125F);
    // The second range ends below its start, the same empty-range form as the {1, 0} terminator
    // the manager test passes.
    EXPECT_LT(normal[1].last, normal[1].first);
    // With the flag set, the first range starts at 0x0000 instead of 0x0100.
    EXPECT_EQ(indCloneSeq::WriteRanges(image, true)[0].first, 0x0000);
}

TEST(CloneSeq, OldestLayoutAdaptation) {
    cmcEeprom image;
    image.SetSize(0x8000);
    // Byte 0x0108 is set to 3, and a four-byte entry at 0x0414 carries 0x05 0x80 in its last two
    // bytes. After adaptation, 0x0108 is cleared, 0x0422 and 0x0423 take those two bytes, and the
    // entry is zeroed.
    image.SetByte(0x0108, 3);
    const uint8_t entry7[] = {47, 2, 0x05, 0x80};
    image.WriteBlock(0x0414, entry7, 4);
    image.SetByte(0x0422, 0x06);
    indCloneSeq::AdaptToOldestLayout(image);
    EXPECT_EQ(image.GetByte(0x0108), 0);
    EXPECT_EQ(image.GetByte(0x0422), 0x05);
    EXPECT_EQ(image.GetByte(0x0423), 0x80);
    for (int32_t a = 0x0414; a < 0x0418; ++a) EXPECT_EQ(image.GetByte(a), 0) << a;
}

TEST(CloneSeq, IdentifyHandler) {
    struct Case {
        const char* what;
        uint16_t model;
        int length;      // record bytes received
        int lengthByte;  // record byte 0
        int mapRev;
        int result;
    };
    // Result 0 accepts the record, including map revision 0. Result 11 rejects it: another model,
    // fewer than 66 bytes, or a byte 0 that does not equal the received length. Result 14 rejects
    // map revision 4.
    const Case cases[] = {
        {"good", 0x2725, 66, 66, 3, 0},          {"longer record", 0x2725, 80, 80, 3, 0},
        {"oldest layout", 0x2725, 66, 66, 0, 0}, {"other model", 0x2726, 66, 66, 3, 11},
        {"short record", 0x2725, 40, 40, 3, 11}, {"length byte wrong", 0x2725, 66, 65, 3, 11},
        {"newer layout", 0x2725, 66, 66, 4, 14},
    };
    for (const Case& c : cases) {
        indCloneMan man;
        indCloneSeq seq(man);
        cmcCloneJob job;
        job.modelNumber = c.model;
        job.modelVariant = 0x0001;
        std::vector<uint8_t> r(static_cast<size_t>(c.length), ' ');
        r[0] = static_cast<uint8_t>(c.lengthByte);
        r[35] = static_cast<uint8_t>(c.mapRev);
        job.record.Assign(r.data(), c.length);
        EXPECT_EQ(seq.CheckIdentity(job), c.result) << c.what;
        // A record is kept for every result but 11, so a 14 still leaves one. A longer record is
        // cut to 66 bytes, and the variant comes from the job.
        EXPECT_EQ(seq.HasRecord(), c.result != 11) << c.what;
        if (seq.HasRecord()) {
            EXPECT_EQ(seq.Record().size(), 66u) << c.what;
            EXPECT_EQ(seq.Variant(), 0x0001) << c.what;
        }
    }
}

TEST(CloneSeq, ReadHandlerUsesTheStrictCheckAndTheNewerDataTest) {
    UseOverlay();  // its lock-out of newer data is on
    cmcEeprom image;
    image.SetSize(0x8000);
    const uint8_t head[] = {0x27, 0x21, 0x01};
    image.WriteBlock(0, head, 3);
    // With only the three head bytes, the check returns 15.
    EXPECT_EQ(indCloneSeq::CheckRead(image), 15);  // relaxed form alone is not enough
    image.WriteBlock(0x0100, reinterpret_cast<const uint8_t*>("VEXA Inc"), 8);
    // The same eight-byte text at 0x0100 and at 0x0300 + 504, the model bytes 0x27 0x25 at
    // 0x010A/0x010B, and 0x0422 = 3 together make the check pass.
    image.SetByte(0x010A, 0x27);
    image.SetByte(0x010B, 0x25);
    image.SetByte(0x0422, 0x03);
    image.WriteBlock(0x0300 + 504, reinterpret_cast<const uint8_t*>("VEXA Inc"), 8);
    EXPECT_EQ(indCloneSeq::CheckRead(image), 0);
    // Byte 0x01B8 = 2 trips the overlay's lock-out of newer data and gives 16.
    image.SetByte(0x01B8, 2);
    EXPECT_EQ(indCloneSeq::CheckRead(image), 16);
}

TEST(CloneMessage, HeadLineAndCheckLinesByResult) {
    UseOverlay();
    cmcGTex& t = GTex();
    auto check = [&](std::initializer_list<int> lines) {
        std::string s;
        // Lines are joined with "\n" and no leading newline; s.empty() keeps the first line bare.
        for (int l : lines) s += (s.empty() ? "" : "\n") + t.GetText("GI_Mess_CloneErr_Check", l);
        return s;
    };
    // Result 0 gives an empty message. Every other result gives its head text, a blank line, and a
    // result-specific set of check lines, except 16, which gives the head text alone.
    EXPECT_EQ(indCloneMan::ErrorMessage(0, 1), "");
    EXPECT_EQ(indCloneMan::ErrorMessage(5, 1),
              t.GetText("GI_Mess_CloneErr_Head", 5) + "\n\n" + check({0, 1, 2, 3}));
    EXPECT_EQ(indCloneMan::ErrorMessage(10, 1),
              t.GetText("GI_Mess_CloneErr_Head", 10) + "\n\n" + check({0, 2, 3}));
    EXPECT_EQ(indCloneMan::ErrorMessage(11, 1),
              t.GetText("GI_Mess_CloneErr_Head", 11) + "\n\n" + check({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(indCloneMan::ErrorMessage(14, 1),
              t.GetText("GI_Mess_CloneErr_Head", 14) + "\n\n" + check({0, 4, 5}));
    EXPECT_EQ(indCloneMan::ErrorMessage(16, 1), t.GetText("GI_Mess_CloneErr_Head", 16));
    EXPECT_EQ(indCloneMan::ErrorMessage(3, 1),
              t.GetText("GI_Mess_CloneErr_Head", 3) + "\n\n" + check({0, 1, 2, 3}));
    // An echo error is about the computer's own bytes, not an answer of the transceiver.
    const std::string echo = indCloneMan::ErrorMessage(4, 1);
    EXPECT_EQ(echo.rfind("The bytes this computer sent did not come back over the cable", 0), 0u)
        << echo;
    EXPECT_EQ(indCloneMan::ErrorMessage(18, 1),
              "The data to write reaches beyond the end of the transceiver's memory. Nothing was "
              "written.");
    // The second argument is the port number, so 4 names COM4. The extra text follows on its own
    // line before the blank line.
    const std::string port = indCloneMan::ErrorMessage(2, 4, "COM4 (/dev/x): gone");
    EXPECT_EQ(port.rfind("Cannot open the serial port COM4.\nCOM4 (/dev/x): gone\n\n", 0), 0u)
        << port;
}

TEST(CloneMan, PreparationPerJobAndOneMessageForAFailedJob) {
    UseOverlay();
    testsupport::TempDir dir;
    // COM5 resolves to a file that does not exist, so every job fails when it opens the port.
    // Result 2 and one error message are expected per job.
    testsupport::ScopedEnv port("Q58_COM5", dir.file("no-such-device"));
    testsupport::MessageScript messages;
    struct Case {
        const char* what;
        int kind;
        bool highSpeed;
        const char* link;
        int preamble;
        int defaultTimeout;
        int goAheadTimeout;
        bool password;
    };
    // Identify keeps 9600 and preamble 12 even with high speed set. A read at high speed uses
    // 38400 and preamble 48. Only the write has a 2000 default time-out and a 20000 go-ahead
    // time-out. Only reads carry password frames.
    const Case cases[] = {
        {"identify ignores high speed", 1, true, "9600,N,8,1", 12, 1000, -1, false},
        {"read at high speed", 2, true, "38400,N,8,1", 48, 1000, -1, true},
        {"read at normal speed", 2, false, "9600,N,8,1", 12, 1000, -1, true},
        {"write", 3, false, "9600,N,8,1", 12, 2000, 20000, false},
    };
    int ended = 0;
    for (const Case& c : cases) {
        indCloneMan man;
        man.SetModel(0x2725, 0);
        man.SetJobImageSize(0x8000);
        man.SetSettingsSource([&c] { return indCloneSettings{5, c.highSpeed, 42}; });
        int opened = 0, closed = 0;
        // The first view callback counts as opened and the third as closed. Identify never reaches
        // the first, but every job reaches the third once.
        man.SetView({[&](int) { ++opened; }, [](int) {}, [&] { ++closed; }});
        cmcEeprom image;
        image.SetSize(0x8000);
        // One real range of 0x01FF - 0x0100 + 1 = 256 bytes, which is the TotalBytes checked
        // below, ended by the {1, 0} terminator.
        const cmcCldRange ranges[] = {{0x0100, 0x01FF}, {1, 0}};
        int result = -1;
        auto done = [&](cmcCloneJob& job) { result = job.result; };
        if (c.kind == 1) {
            ASSERT_TRUE(man.StartIdentify(done));
        }
        if (c.kind == 2) {
            ASSERT_TRUE(man.StartRead(ranges, done));
        }
        if (c.kind == 3) {
            ASSERT_TRUE(man.StartWrite(image, ranges, done));
        }
        // A second start while a job runs is refused.
        EXPECT_FALSE(man.StartIdentify(done)) << c.what;  // one job at a time
        const cmcCloneDrv& d = man.Driver();
        EXPECT_EQ(d.Port(), 5) << c.what;
        EXPECT_EQ(d.LinkSettings(), c.link) << c.what;
        EXPECT_EQ(d.CommandPreamble(), c.preamble) << c.what;
        EXPECT_EQ(d.DefaultTimeout(), c.defaultTimeout) << c.what;
        if (c.goAheadTimeout > 0) {
            EXPECT_EQ(d.GoAheadTimeout(), c.goAheadTimeout) << c.what;
        }
        EXPECT_TRUE(d.EchoFlag() && d.CountFlag() && d.GoAheadFlag()) << c.what;
        EXPECT_EQ(d.LastAddress(), 0x7FDF);  // no frame beyond the transceiver's memory
        EXPECT_EQ(d.BlockSize(), 128);
        EXPECT_EQ(d.BlockPhase(), 96);
        EXPECT_EQ(d.Script().find(" 99 30") != std::string::npos, c.password) << c.what;
        EXPECT_EQ(man.TotalBytes(), c.kind == 1 ? 0 : 256) << c.what;
        // The wait pumps the Qt event loop between checks so the job's completion can be
        // delivered. The port is already reported closed by then.
        ASSERT_TRUE(testsupport::waitUntil([&] { return result >= 0; }, 5s,
                                           [] { QCoreApplication::processEvents(); }));
        EXPECT_EQ(result, 2) << c.what;
        EXPECT_FALSE(man.Busy());
        EXPECT_FALSE(d.Comm().IsOpen());
        EXPECT_EQ(opened, c.kind == 1 ? 0 : 1) << c.what;
        EXPECT_EQ(closed, 1) << c.what;
        ++ended;
        // The message script collects lines across iterations, so the count equals the number of
        // jobs ended, one line per failed job.
        ASSERT_EQ(messages.lines().size(), static_cast<size_t>(ended));
        const std::string line = messages.lines().back();
        EXPECT_NE(line.find("\terror\t"), std::string::npos) << line;
        EXPECT_NE(line.find("COM5 (" + dir.file("no-such-device") + ")"), std::string::npos)
            << line;
        EXPECT_NE(line.find("does not exist"), std::string::npos) << line;
    }
}
