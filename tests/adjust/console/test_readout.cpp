// Read-out answers and line texts, and the number formats behind them.
#include <gtest/gtest.h>

#include "adjust/console/NumFormat.h"
#include "adjust/console/RigQ58LMReadOut.h"

using namespace RigQ58LMReadOut;

// '0' places always print a digit and '#' places print one only when needed, so 0.5 under
// "###.#0'C" gives ".50'C" with no leading zero. A value that rounds to zero loses its minus sign,
// so -0.001 gives ".00'C". A '%' pattern scales by 100, so 128/255 = 0.50196 gives "50.20%". A '0'
// after '#' places forces them too, so 450.1 gives "450.100000".
TEST(NumFormat, Patterns) {
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {7.4901, "##0.#0V", "7.49V"},
        {0.0, "##0.#0V", "0.00V"},
        {10.0, "##0.#0V", "10.00V"},
        {2.675, "##0.#0V", "2.68V"},
        {24.81, "###.#0'C", "24.81'C"},
        {0.5, "###.#0'C", ".50'C"},
        {-12.345, "###.#0'C", "-12.35'C"},
        {-0.001, "###.#0'C", ".00'C"},
        {128 / 255.0, "0.00%", "50.20%"},
        {768, "####0", "768"},
        {450.1, "###0.#####0", "450.100000"},
        {800, "###0.##0", "800.000"},
        {1.5, "0.##", "1.5"},
        {2.0, "0.##", "2."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumFormat::Format(c.value, c.pattern), c.text) << c.pattern;
    // PadLeft adds spaces on the left up to the width and never shortens longer text; RightCut
    // keeps the last characters.
    EXPECT_EQ(NumFormat::PadLeft("7.49V", 7), "  7.49V");
    EXPECT_EQ(NumFormat::PadLeft("12345678", 7), "12345678");
    EXPECT_EQ(NumFormat::RightCut("12345", 4), "2345");
}

// An answer is accepted only at exactly seven bytes: the four name bytes matching names, one more
// byte, then two hex digits in either case, so "fF" reads as 0xFF.
TEST(ReadOut, AnswersAreCheckedBeforeUse) {
    const std::vector<uint8_t> names{0x27, 0x25, 0x00, 0x00};
    struct Case {
        std::vector<uint8_t> answer;
        int value;  // -1: rejected
    };
    const Case cases[] = {
        {{0x27, 0x25, 0x00, 0x00, 0x03, '8', '0'}, 0x80},
        {{0x27, 0x25, 0x00, 0x00, 0x03, 'f', 'F'}, 0xFF},
        {{0x27, 0x25, 0x00, 0x00, 0x03, '8'}, -1},            // short
        {{0x27, 0x25, 0x00, 0x00, 0x03, '8', '0', '0'}, -1},  // long
        {{0x27, 0x25, 0x01, 0x00, 0x03, '8', '0'}, -1},       // other S name
        {{0x27, 0x26, 0x00, 0x00, 0x03, '8', '0'}, -1},       // other M name
        {{0x27, 0x25, 0x00, 0x00, 0x03, 'G', '0'}, -1},       // not hex
        {{}, -1},
    };
    for (const Case& c : cases) {
        const auto v = AnswerValue(c.answer, names);
        EXPECT_EQ(v ? int(*v) : -1, c.value);
    }
}

// Volt readings scale the raw byte linearly: AD channel 3 gives 128 * 5 / 255 = 2.51V and DA
// channel 1 gives 48 * 5 / 255 = 0.94V. AD channel 5 has no line, and temperature raws 0 and 255
// print as errors.
TEST(ReadOut, LineTexts) {
    EXPECT_EQ(AdLine(1, 191), "191:BFh:VIN  :  7.49V");
    EXPECT_EQ(AdLine(2, 173), "173:ADh:TEMPS: 24.81'C");
    EXPECT_EQ(AdLine(2, 0), "  0:00h:TEMPS:*Error");
    EXPECT_EQ(AdLine(2, 255), "255:FFh:TEMPS:*Error");
    EXPECT_EQ(AdLine(3, 128), "128:80h:LVIN :2.51V");
    EXPECT_EQ(AdLine(4, 5), "  5:05h:SD   :  0.10V");
    EXPECT_EQ(AdLine(5, 191), "");
    EXPECT_EQ(DaLine(1, 48), " 48:30h:BPF T1 :0.94V");
    EXPECT_EQ(DaLine(6, 128), "128:80h:MOD BAL:50.20%");
    EXPECT_EQ(DaLine(9, 255), "255:FFh:SQL Lev:5.00V");
    EXPECT_NEAR(Temperature(173), 24.81, 0.01);
    EXPECT_LT(Temperature(40), Temperature(200));  // a higher reading is warmer
}
