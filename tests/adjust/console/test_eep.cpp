// Memory interpretation: channel records, the middle-bandwidth choice, the base frequency and
// the parameter listing of a known image.
#include <gtest/gtest.h>

#include <sstream>

#include "adjust/console/clsIndEep_RigQ58LM.h"
#include "adjust/link/clsCmcEeprom.h"

namespace {

void put32(clsCmcEeprom& m, int64_t at, uint32_t v) {
    // Stores v high byte first across four addresses: 1A2B3C4Dh goes in as 1A 2B 3C 4D.
    for (int i = 0; i < 4; ++i) m.WriteByte(at + i, static_cast<uint8_t>(v >> (24 - 8 * i)));
}

// Alignment values of a known transceiver.
clsCmcEeprom knownImage() {
    clsCmcEeprom m;
    // Address and value pairs written into the image; the listing test below expects what these
    // give.
    const std::pair<int, uint8_t> bytes[] = {
        {0x30, 0x11},  {0x31, 0x94}, {0x33, 0x60}, {0x34, 0x30}, {0x35, 0x38}, {0x36, 0x40},
        {0x38, 0x02},  {0x39, 0xFE}, {0x3A, 0x03}, {0x3B, 0xFF}, {0x3C, 0x80}, {0x3D, 0x81},
        {0x41, 0x04},  {0x42, 0x70}, {0x43, 0x82}, {0x48, 0xFC}, {0x49, 0x60}, {0x4A, 0x83},
        {0x4F, 0x02},  {0x50, 0x68}, {0x51, 0x84}, {0x80, 0x50}, {0x82, 0xC0}, {0x83, 0x40},
        {0x84, 0xA0},  {0x87, 0x7F}, {0x8C, 0x03}, {0x8D, 0x00}, {0x8E, 0x01}, {0x8F, 0x80},
        {0x112, 0x05},
    };
    for (const auto& [a, v] : bytes) m.WriteByte(a, v);
    // Frequency slants: byte 55h + n holds n - 21 (the 42 bytes run from -21 to 20).
    for (int n = 0; n < 42; ++n) m.WriteByte(0x55 + n, static_cast<uint8_t>(n - 21));
    return m;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    // A trailing piece without CR LF fails this check, so the listing must end every line, the
    // last one included.
    EXPECT_EQ(from, text.size()) << "text after the last line end";
    return out;
}

std::string num4(int v) {
    std::string s = std::to_string(v);
    // Right-aligns in four columns and leaves longer numbers whole: -21 becomes " -21".
    return std::string(4 - std::min<size_t>(4, s.size()), ' ') + s;
}

}  // namespace

TEST(Eep, ParameterListingOfAKnownImage) {
    const clsCmcEeprom image = knownImage();
    const clsIndEep_RigQ58LM eep(image);
    std::vector<std::string> expected = {
        "                POW HI Level:  192", "               POW Low Level:   80",
        "                 BAL W Level:  130", "                 BAL N Level:  131",
        "                 MOD W Level:  112", "                 MOD N Level:   96",
        "             CTCS/DTCS Level:   96", "                   SQL Level:    5",
        "                   REF Level:  127", "              BPF Correction:   64",
        "                BPF T1 Level:   48", "                BPF T2 Level:   56",
        "                RX LVA Level:  128", "                TX LVA Level:  129",
    };
    // Slant groups and their first byte's offset from 55h; each band adds 6.
    const std::pair<const char*, int> groups[] = {
        {"       MOD Slant(Freq) Band", 3}, {"      Tone Slant(Freq) Band", 2},
        {"       POW Slant(Freq) Band", 5}, {"       BAL Slant(Freq) Band", 4},
        {"    Rx LVA Slant(Freq) Band", 0}, {"    Tx LVA Slant(Freq) Band", 1}};
    // Band b of a group is byte 55h + first + 6b, which holds first + 6b - 21: MOD band 0 is byte
    // 58h, holding -18.
    for (const auto& [label, first] : groups)
        for (int band = 0; band < 7; ++band)
            expected.push_back(label + std::to_string(band) + ": " + num4(first + 6 * band - 21));
    const std::vector<std::string> tail = {
        "        MOD Slant(Temp) Area:    3",        "       Tone Slant(Temp) Area:   -2",
        "        SQL Slant(Temp) Area:    2",        "        BAL Slant(Temp) Area:   -1",
        "           Tone W Correction:    4",        "           Tone N Correction:   -4",
        "              Base Frequency:  450.000MHz", "               RSSI L0 Level:   64",
        "               RSSI L2 Level:  160",        "                    LSD Wide:      768",
        "                  LSD Narrow:      384",
    };
    expected.insert(expected.end(), tail.begin(), tail.end());
    const std::vector<std::string> got = lines(eep.RigQ58LMEep_DispPara());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
    // A slant byte F6h is -10, right-aligned.
    EXPECT_EQ(got[14 + 7 * 2 + 1], "       POW Slant(Freq) Band1:  -10");
}

TEST(Eep, MiddleBandwidthPicksTheAlternativeAddressPerLine) {
    clsCmcEeprom image = knownImage();
    const clsIndEep_RigQ58LM eep(image);
    EXPECT_FALSE(eep.RigQ58LMEep_GetMid());
    // Bit 7 of 155h makes the W lines read other bytes: MOD W becomes 104 and BAL W 132, instead
    // of 112 and 130.
    image.WriteByte(0x155, 0x80);
    EXPECT_TRUE(eep.RigQ58LMEep_GetMid());
    const std::string text = eep.RigQ58LMEep_DispPara();
    EXPECT_NE(text.find("                 MOD W Level:  104\r\n"), std::string::npos);
    EXPECT_NE(text.find("                 BAL W Level:  132\r\n"), std::string::npos);
    EXPECT_NE(text.find("           Tone W Correction:    2\r\n"), std::string::npos);
    // The narrow ones stay.
    EXPECT_NE(text.find("                 MOD N Level:   96\r\n"), std::string::npos);
}

TEST(Eep, BaseFrequencyUpToEightHundredMegahertz) {
    clsCmcEeprom image;
    const clsIndEep_RigQ58LM eep(image);
    struct Case {
        uint8_t hi, lo;
        uint32_t hz;
        const char* line;
    };
    // The big-endian value at 30h and 31h times 100 kHz: 1F40h is 8000, giving 800 MHz. 1F41h and
    // FFFFh go past 800 MHz and read as 0, while 0001h gives 0.1 MHz.
    for (const Case& c : {Case{0x1F, 0x40, 800000000u, "              Base Frequency:  800.000MHz"},
                          Case{0x1F, 0x41, 0u, "              Base Frequency:    0.000MHz"},
                          Case{0x00, 0x01, 100000u, "              Base Frequency:    0.100MHz"},
                          Case{0xFF, 0xFF, 0u, "              Base Frequency:    0.000MHz"}}) {
        image.WriteByte(0x30, c.hi);
        image.WriteByte(0x31, c.lo);
        EXPECT_EQ(eep.ReadBaseFreqBlock(), c.hz);
        EXPECT_NE(eep.RigQ58LMEep_DispPara().find(std::string(c.line) + "\r\n"), std::string::npos)
            << c.line;
    }
}

TEST(Eep, ChannelRecords) {
    clsCmcEeprom image;
    const clsIndEep_RigQ58LM eep(image);
    // Records start at 600h, 32 bytes per channel: receive frequency at +4, transmit frequency at
    // +8, the mode and power byte at +12, and inhibit as 80h in the first receive byte.
    const int64_t c = 0x600;
    // Channel 0: 450.1 MHz both ways, wide, high. Channel 1: inhibited receive, rest zero.
    // Channel 2: all zero. Channel 3: 451.5 / 456.5 MHz, narrow, low.
    put32(image, c + 4, 450100000);
    put32(image, c + 8, 450100000);
    image.WriteByte(c + 32 + 4, 0x80);
    put32(image, c + 96 + 4, 451500000);
    put32(image, c + 96 + 8, 456500000);
    image.WriteByte(c + 96 + 12, 0x14);
    // The appear check takes the address of the receive field; channel 2, all zero, is absent, and
    // -1 is out of range.
    EXPECT_TRUE(eep.RigQ58LMEep_GetChAppear(c + 4, 0));
    EXPECT_TRUE(eep.RigQ58LMEep_GetChAppear(c + 4, 1));  // inhibited counts as present
    EXPECT_FALSE(eep.RigQ58LMEep_GetChAppear(c + 4, 2));
    EXPECT_TRUE(eep.RigQ58LMEep_GetChAppear(c + 4, 3));
    EXPECT_FALSE(eep.RigQ58LMEep_GetChAppear(c + 4, -1));
    EXPECT_TRUE(eep.Check_Inh(c + 32 + 4));
    EXPECT_EQ(eep.RigQ58LMEep_GetChFreqRxReal(c + 4, 3), 451500000u);
    EXPECT_EQ(eep.RigQ58LMEep_GetChFreqTxReal(c + 8, 3), 456500000u);
    // 14h at +12 gives power 2 and the mode flag set; channel 0's zero byte gives power 0 with the
    // flag clear.
    EXPECT_EQ(eep.RigQ58LMEep_GetChRFPower(c, 3), 2);
    EXPECT_TRUE(eep.RigQ58LMEep_GetChMode(c, 3));
    EXPECT_EQ(eep.RigQ58LMEep_GetChRFPower(c, 0), 0);
    EXPECT_FALSE(eep.RigQ58LMEep_GetChMode(c, 0));
    // Names count from one, so channel 8 is shown as "9".
    EXPECT_EQ(eep.RigQ58LMEep_GetChName(8), "9");
    // Reads past the image's end give zeros, not a crash.
    EXPECT_FALSE(eep.RigQ58LMEep_GetChAppear(0x7FD0, 10));
    // Nothing was written at the LSD bytes, so the value reads as 0.
    EXPECT_EQ(eep.ReadLSD(true), 0);
}
