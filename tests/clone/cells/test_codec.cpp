// Value codecs: display of a stored value, entry of a text, stepping at both limits, and
// refused entries that leave the image as it was. Image-backed cases run as the cell handler
// does: read the field, run the codec, write back only on a change.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "CellsTestSupport.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcCodec.h"
#include "clone/cells/cmcImageField.h"
#include "clone/cells/cmcSegment.h"
#include "clone/image/cmcEeprom.h"

using cellstest::Capsule;
using cellstest::EditLog;
using cellstest::Entry;
using Cap = cmcCellCapsule;
namespace codec = cmcCodec;

namespace {

class Codec : public ::testing::Test {
  protected:
    cellstest::Overlays overlays;
    EditLog log;
    cmcEeprom image;
    uint8_t result = 0;

    void SetUp() override {
        // Filling every byte with a * 7 + 3 (taken mod 256) makes neighbouring bytes differ, so a
        // write that touches the wrong byte or bit shows up, and a test can compute the untouched
        // value of any byte.
        image.SetSize(4096);
        for (int32_t a = 0; a < image.Size(); ++a)
            image.SetByte(a, static_cast<uint8_t>(a * 7 + 3));
    }

    // Runs fn on the field's value as the handler does; true when the codec reported a change.
    bool OnField(const cmcImageField& f, const std::function<bool(int32_t&)>& fn) {
        int32_t v = f.Read(image);
        const bool changed = fn(v);
        if (changed) f.Write(image, v);
        return changed;
    }

    // Runs fn and expects no change and an image that is byte for byte the same.
    void ExpectRefused(const std::function<bool()>& fn, const std::string& what) {
        // Assign takes a full copy first, so Equal can then compare every byte of the image, not
        // just the field under test.
        cmcEeprom before;
        before.Assign(image);
        EXPECT_FALSE(fn()) << what;
        EXPECT_TRUE(image.Equal(before)) << what;
    }

    // Codecs that work on raw bytes get a pointer straight into the image data, so their writes
    // land in the image without going through a cmcImageField.
    uint8_t* At(int32_t a) { return image.Data() + a; }
};

cmcCellObj Item(int32_t key, int32_t argument) {
    cmcCellObj c;
    c.key = key;
    c.argument = argument;
    return c;
}

// A capsule answering a choice: the popup's capsule with the chosen item as its cell.
struct Choice {
    cmcCellObj item;
    cmcCellCapsule popup;
    cmcCellCapsule cap;
    // item is declared before popup and cap, so it is built before popup takes its address; cap
    // then presents popup as the answer to a choice.
    Choice(EditLog& log, int32_t key, int32_t argument) : item(Item(key, argument)) {
        popup.cell = &item;
        cap = Capsule(log);
        cap.answerSource = &popup;
        cap.answerState = Cap::kAnswerChoice;
    }
};

}  // namespace

// ---- choice ----------------------------------------------------------------------------------

TEST_F(Codec, ChoiceShowsStepsAndOpensItsList) {
    const std::string_view list = codec::kListUserSetEnable;
    int32_t v = 1;
    Cap show;  // no owner view: only the text
    show.keyCode = Cap::kKeySpace;
    // A capsule with no key handling only fills the display text; it reports no change and leaves
    // the value alone.
    EXPECT_FALSE(codec::Choice(show, v, list, result));
    EXPECT_EQ(show.displayText, "Enable");
    EXPECT_EQ(v, 1);

    v = 7;
    Cap missing;
    // Value 7 is not in the list, so the text shown is "error" rather than an entry.
    codec::Choice(missing, v, list, result);
    EXPECT_EQ(missing.displayText, "error");

    struct Step {
        int32_t key;
        int32_t from;
        int32_t to;
    } steps[] = {{Cap::kKeySpace, 0, 1},
                 {Cap::kKeySpace, 1, 0},  // wraps at the end
                 {Cap::kKeyBackspace, 0, 1},
                 {Cap::kKeyBackspace, 1, 0}};
    for (const auto& s : steps) {
        Cap c = Capsule(log, s.key);
        v = s.from;
        EXPECT_TRUE(codec::Choice(c, v, list, result));
        EXPECT_EQ(v, s.to);
    }

    Cap enter = Capsule(log, Cap::kKeyEnterAlt);
    v = 0;
    result = 0;
    // Enter changes nothing yet: it sets result to 1 and logs one selection-popup request carrying
    // the list, and the value changes only when that choice is answered.
    EXPECT_FALSE(codec::Choice(enter, v, list, result));
    EXPECT_EQ(result, 1);
    ASSERT_EQ(log.kinds.size(), 1u);
    EXPECT_EQ(log.kinds[0], cmcEditRequest::kSelectionPopup);
    EXPECT_EQ(log.lists[0], list);
}

TEST_F(Codec, ChoiceTakesAnAnsweredItemOnly) {
    // A two-bit field starting at bit 2 of byte 300; the ImageField test at the end shows how Bits
    // reads and writes.
    const cmcImageField f = cmcImageField::Bits(300, 2, 2);
    // The chosen Flex0 item's argument, 1, is the value stored.
    Choice picked(log, Flex0, 1);
    EXPECT_TRUE(OnField(f, [&](int32_t& v) {
        return codec::Choice(picked.cap, v, "GI_Sheet_Sel_UserSetEnable", result);
    }));
    EXPECT_EQ(f.Read(image), 1);

    // An answer whose cell is no list item, or that is not a choice, changes nothing; the first
    // form then shows nothing, the second shows the value.
    Choice other(log, CL_Dummy, 0);
    ExpectRefused(
        [&] {
            return OnField(f, [&](int32_t& v) {
                return codec::Choice(other.cap, v, codec::kListUserSetEnable, result);
            });
        },
        "not an item");
    EXPECT_EQ(other.cap.displayText, "");
    Choice notChosen(log, Flex0, 0);
    // A Flex0 item with a text answer state is not a choice either; in the kListShown form the
    // value's text is still shown.
    notChosen.cap.answerState = Cap::kAnswerText;
    ExpectRefused(
        [&] {
            return OnField(f, [&](int32_t& v) {
                return codec::Choice(notChosen.cap, v, codec::kListUserSetEnable, result,
                                     codec::ChoiceForm::kListShown);
            });
        },
        "second form");
    EXPECT_EQ(notChosen.cap.displayText, "Enable");

    // The code-selection form shows nothing and opens the model's popup on Enter.
    int32_t v = 1;
    Cap c = Capsule(log, Cap::kKeySpace);
    EXPECT_FALSE(
        codec::Choice(c, v, "GI_Sheet_Sel_TlkArd", result, codec::ChoiceForm::kCodeSelect));
    EXPECT_EQ(c.displayText, "");
    Cap e = Capsule(log, Cap::kKeyEnter);
    result = 0;
    // Enter opens the code-selection popup instead of the plain list popup.
    codec::Choice(e, v, "GI_Sheet_Sel_TlkArd", result, codec::ChoiceForm::kCodeSelect);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log.kinds.back(), cmcEditRequest::kCodeSelectionPopup);
    Choice code(log, Flex0, 5);
    // In this form an answered item's argument, 5, is stored as the value.
    EXPECT_TRUE(
        codec::Choice(code.cap, v, "GI_Sheet_Sel_TlkArd", result, codec::ChoiceForm::kCodeSelect));
    EXPECT_EQ(v, 5);
}

TEST_F(Codec, BitChoiceCountsBitsFromTheTop) {
    // Byte 320 is cleared first, so the single set bit shows what "bit 3" means.
    image.SetByte(320, 0x00);
    // Bit number 3 is bit 4 of the byte.
    Cap c = Capsule(log, Cap::kKeySpace);
    // Bit number n is byte n / 8, bit 7 − n % 8: number 3 gives 7 − 3 = 4, that is 0x10.
    EXPECT_TRUE(codec::BitChoice(c, At(320), 1, 3, result));
    EXPECT_EQ(image.GetByte(320), 0x10);
    EXPECT_EQ(c.displayText, "Disable");
    Cap show;
    codec::BitChoice(show, At(320), 1, 3, result);
    EXPECT_EQ(show.displayText, "Enable");
    Cap again = Capsule(log, Cap::kKeyBackspace);
    EXPECT_TRUE(codec::BitChoice(again, At(320), 2, 3, result));
    EXPECT_EQ(image.GetByte(320), 0x00);
    Cap second = Capsule(log, Cap::kKeySpace);
    // Bit number 8 is the top bit of the second byte, so byte 321 becomes its fill value with 0x80
    // toggled.
    EXPECT_TRUE(codec::BitChoice(second, At(320), 2, 8, result));
    EXPECT_EQ(image.GetByte(321), static_cast<uint8_t>((321 * 7 + 3) ^ 0x80));
    ExpectRefused(
        [&] {
            Cap beyond = Capsule(log, Cap::kKeySpace);
            // The third argument is the area length in bytes; bit 16 would be in a third byte of a
            // two-byte area, so nothing is written.
            return codec::BitChoice(beyond, At(320), 2, 16, result);
        },
        "bit beyond the area");
}

// ---- integer ---------------------------------------------------------------------------------

TEST_F(Codec, IntegerEntriesAreFilteredRoundedAndLimited) {
    struct Case {
        codec::IntParams p;
        cmcImageField field;
        const char* text;
        int32_t stored;
    } cases[] = {
        {codec::IntParams::UnsignedByte(), cmcImageField::Byte(274), "123", 123},
        {codec::IntParams::UnsignedByte(), cmcImageField::Byte(274), " 1x2y3 ", 123},
        {codec::IntParams::UnsignedByte(), cmcImageField::Byte(274), "300", 255},
        {codec::IntParams::UnsignedByte(), cmcImageField::Byte(274), "-4", 0},
        {codec::IntParams::SignedByte(), cmcImageField::SignedByte(64), "-5", -5},
        {codec::IntParams::SignedByte(), cmcImageField::SignedByte(64), "-500", -128},
        {{1, 12, 11}, cmcImageField::Byte(35), "15", 4},  // shown = stored + 11
        {{0, 2550, 0, 10, false, nullptr, true}, cmcImageField::Word(826), "125", 130},
        {{0, 2550, 0, 10, false, nullptr, true}, cmcImageField::Word(826), "124.9", 120},
        {{1, 65519}, cmcImageField::Word(140), "99999", 65519},
    };
    for (const auto& c : cases) {
        Cap e = Entry(log, c.text);
        EXPECT_TRUE(OnField(c.field, [&](int32_t& v) { return codec::Integer(e, v, c.p, result); }))
            << c.text;
        EXPECT_EQ(c.field.Read(image), c.stored) << c.text;
    }
    // The last signed entry, −500, was clamped to −128, which is stored as the byte 0x80.
    EXPECT_EQ(image.GetByte(64), 0x80);
    // Texts with no digit at all are refused and leave the byte as it was.
    for (const char* bad : {"", "abc", "-", "."}) {
        ExpectRefused(
            [&] {
                Cap e = Entry(log, bad);
                return OnField(cmcImageField::Byte(274), [&](int32_t& v) {
                    return codec::Integer(e, v, codec::IntParams::UnsignedByte(), result);
                });
            },
            std::string("integer entry '") + bad + "'");
    }
}

TEST_F(Codec, IntegerShowsStepsAndOpensTheEditor) {
    struct Show {
        codec::IntParams p;
        int32_t value;
        const char* text;
    } shows[] = {
        {codec::IntParams::UnsignedByte(), 200, "200"},
        {codec::IntParams::SignedByte(), -7, "-7"},
        {{1, 12, 11}, 4, "15"},
        {{0, 2550, 0, 10, false, nullptr, true}, 130, "130.000"},
        {{0, 2550, 0, 10, false, nullptr, true}, 5, "  5.000"},
        {{0, 9, 0, 1, false, "fixed"}, 3, "fixed"},
    };
    for (const auto& s : shows) {
        Cap c;
        int32_t v = s.value;
        EXPECT_FALSE(codec::Integer(c, v, s.p, result));
        EXPECT_EQ(c.displayText, s.text);
    }
    struct Step {
        codec::IntParams p;
        int32_t key;
        int32_t from;
        int32_t to;
    } steps[] = {
        {codec::IntParams::UnsignedByte(), Cap::kKeyBackspace, 0, 255},
        {codec::IntParams::UnsignedByte(), Cap::kKeySpace, 255, 0},
        {codec::IntParams::UnsignedByte(), Cap::kKeySpace, 7, 8},
        {codec::IntParams::SignedByte(), Cap::kKeyBackspace, -128, 127},
        {{0, 2550, 0, 10}, Cap::kKeySpace, 2550, 0},
        {{0, 2550, 0, 10}, Cap::kKeySpace, 15, 20},  // made a multiple of the step
        {{0, 2550, 0, 10}, Cap::kKeyBackspace, 0, 2550},
    };
    for (const auto& s : steps) {
        Cap c = Capsule(log, s.key);
        int32_t v = s.from;
        EXPECT_TRUE(codec::Integer(c, v, s.p, result));
        EXPECT_EQ(v, s.to) << s.from;
    }
    int32_t v = 42;
    Cap digit = Capsule(log, '7');
    result = 0;
    // A typed digit opens the in-place editor (result 2) with that character already in it and the
    // caret after it, and changes nothing itself.
    EXPECT_FALSE(codec::Integer(digit, v, codec::IntParams::UnsignedByte(), result));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(digit.displayText, "7");
    EXPECT_EQ(digit.editorSelectionStart, 1);
    EXPECT_EQ(digit.editorSelectionLength, 0);
    Cap enter = Capsule(log, Cap::kKeyEnter);
    // Enter opens the editor on the current text with all of it selected: "42", length 2.
    codec::Integer(enter, v, codec::IntParams::UnsignedByte(), result);
    EXPECT_EQ(enter.displayText, "42");
    EXPECT_EQ(enter.editorSelectionLength, 2);
    Cap minus = Capsule(log, '-');
    result = 0;
    // '-' opens the editor only for signed params; for an unsigned byte result stays 0.
    codec::Integer(minus, v, codec::IntParams::UnsignedByte(), result);
    EXPECT_EQ(result, 0);
    codec::Integer(minus, v, codec::IntParams::SignedByte(), result);
    EXPECT_EQ(result, 2);

    codec::IntParams clamp{0, 100};
    clamp.finalClamp = true;
    Cap c;
    v = 300;
    // With finalClamp, a call with no key still brings an out-of-range value back inside, 300 to
    // 100, and reports the change.
    EXPECT_TRUE(codec::Integer(c, v, clamp, result));
    EXPECT_EQ(v, 100);
}

// ---- decimal ---------------------------------------------------------------------------------

TEST_F(Codec, DecimalShowsEntersAndSteps) {
    const codec::DecParams cents{2, 2, 0, 99.99, 1, 0, true, false};
    // These values are held in millionths and shown with four decimals: 12500 shows as 0.0125.
    const codec::DecParams offset{6, 4, -99.975, 99.975, 12500, 0, true, false};
    const codec::DecParams tenths{1, 1, 0, 25.5, 1, 0, true, false};
    // This set drops trailing zeros from the display and does not step.
    const codec::DecParams trimmed{3, 3, 0, 10, 1, 3, false, true};
    struct Show {
        const codec::DecParams* p;
        int32_t value;
        const char* text;
    } shows[] = {
        {&cents, 1234, " 12.34"},         {&cents, 5, "  0.05"},
        {&offset, 12500, "  0.0125"},     {&offset, -12500, " -0.0125"},
        {&offset, -99975000, "-99.9750"}, {&tenths, 255, " 25.5"},
        {&trimmed, 1500, "  1.5"},        {&trimmed, 2000, "  2"},
        {&trimmed, 2010, "  2.01"},
    };
    for (const auto& s : shows) {
        Cap c;
        int32_t v = s.value;
        codec::Decimal(c, v, *s.p, result);
        EXPECT_EQ(c.displayText, s.text) << s.value;
    }
    struct Enter {
        const codec::DecParams* p;
        const char* text;
        int32_t stored;
    } entries[] = {
        {&cents, "12.34", 1234},    {&cents, "5.678", 568},       {&cents, "1000", 9999},
        {&offset, "1.23", 1225000}, {&offset, "-1.23", -1225000}, {&offset, "200", 99975000},
        {&tenths, "2.55", 26},
    };
    for (const auto& e : entries) {
        Cap c = Entry(log, e.text);
        const cmcImageField f = cmcImageField::Long(310, true);
        EXPECT_TRUE(OnField(f, [&](int32_t& v) { return codec::Decimal(c, v, *e.p, result); }))
            << e.text;
        EXPECT_EQ(f.Read(image), e.stored) << e.text;
    }
    ExpectRefused(
        [&] {
            // With no digit in the text the entry is refused and the signed long is left
            // untouched.
            Cap c = Entry(log, "x.y");
            return OnField(cmcImageField::Long(310, true),
                           [&](int32_t& v) { return codec::Decimal(c, v, offset, result); });
        },
        "decimal without digits");

    int32_t v = 1234;
    Cap space = Capsule(log, Cap::kKeySpace);
    EXPECT_TRUE(codec::Decimal(space, v, cents, result));
    EXPECT_EQ(v, 1235);
    v = 0;
    Cap back = Capsule(log, Cap::kKeyBackspace);
    EXPECT_TRUE(codec::Decimal(back, v, cents, result));
    // Backspace from 0 wraps to the 9999 maximum, and below, Space from the offset maximum wraps
    // to its minimum.
    EXPECT_EQ(v, 9999);
    v = 99975000;
    Cap wrap = Capsule(log, Cap::kKeySpace);
    codec::Decimal(wrap, v, offset, result);
    EXPECT_EQ(v, -99975000);

    Cap dot = Capsule(log, '.');
    v = 1234;
    codec::Decimal(dot, v, cents, result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(dot.displayText, " 12.34");
    // '.' opens the editor on " 12.34" with the caret at 4, just after the point.
    EXPECT_EQ(dot.editorSelectionStart, 4);
    EXPECT_EQ(dot.editorSelectionLength, 0);
    // Without stepping, Space opens the editor; Enter may open it empty.
    Cap noStep = Capsule(log, Cap::kKeySpace);
    v = 1500;
    result = 0;
    // This set does not step, so Space opens the editor (result 2) instead of changing the value.
    EXPECT_FALSE(codec::Decimal(noStep, v, trimmed, result));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(noStep.displayText, "  1.5");
    Cap clears = Capsule(log, Cap::kKeyEnter);
    codec::Decimal(clears, v, trimmed, result);
    // Enter here opens the editor with an empty text.
    EXPECT_EQ(clears.displayText, "");
}

// ---- timer -----------------------------------------------------------------------------------

TEST_F(Codec, TimerOffZeroAndTrimming) {
    const cmcImageField tot = cmcImageField::Byte(500);
    struct Enter {
        int32_t key;
        const char* text;
        int32_t stored;
    } entries[] = {
        {CL_Mch_Tot, "off", 0},
        {CL_Mch_Tot, "30", 30},
        {CL_Mch_Tot, " OF", 0},
        {CL_Mch_Tot, "0", 0},
        {CL_Mch_Tot, "999", 255},
        {CL_Mch_Tot, "1.9999", 2},
        {CL_DtmfDe_Idle, "0.05", 100},
        {CL_DtmfDe_Idle, "1.5", 1500},
        {CL_Timer_ResumeDelay, "2.5", 25},
        {CL_Mch_Time, "300", 30},
    };
    for (const auto& e : entries) {
        // Both bytes are reset before each case, so a word write for the idle entry and a byte
        // write for the others start from the same bytes.
        image.SetByte(500, 77);
        image.SetByte(501, 77);
        // Only the idle time gets a word field, because its values go beyond one byte.
        const cmcImageField f = e.key == CL_DtmfDe_Idle ? cmcImageField::Word(500) : tot;
        Cap c = Entry(log, e.text);
        EXPECT_TRUE(OnField(f, [&](int32_t& v) { return codec::Timer(c, v, e.key, result); }))
            << e.text;
        EXPECT_EQ(f.Read(image), e.stored) << e.text;
    }
    Cap offText;
    int32_t v = 0;
    codec::Timer(offText, v, CL_Mch_Tot, result);
    EXPECT_EQ(offText.displayText, "OFF");
    // While a key is handled, 0 is a number, trimmed by the table's zero count.
    Cap enter = Capsule(log, Cap::kKeyEnter);
    codec::Timer(enter, v, CL_Mch_Tot, result);
    EXPECT_EQ(enter.displayText, "  0.00");
    EXPECT_EQ(result, 2);

    struct Show {
        int32_t key;
        int32_t value;
        const char* text;
    } shows[] = {
        {CL_Mch_Tot, 30, " 30.00"},
        {CL_DtmfDe_Idle, 1500, "  1.500"},
        {CL_Timer_ResumeDelay, 25, "  2.500"},
        {CL_Mch_Time, 30, "300"},
        {CL_Mch_Time, 0, "OFF"},
        {CL_Timer_GroupRevert, 0, "  0.000"},  // 0 is no "off" here
    };
    for (const auto& s : shows) {
        Cap c;
        int32_t value = s.value;
        codec::Timer(c, value, s.key, result);
        EXPECT_EQ(c.displayText, s.text) << s.key;
    }

    // "off" where 0 is not off, and texts without a number, change nothing.
    struct Bad {
        int32_t key;
        const char* text;
    } bad[] = {{CL_DtmfDe_Idle, "off"}, {CL_Mch_Tot, "abc"}, {CL_Mch_Tot, "."}, {CL_Mch_No, "12"}};
    for (const auto& b : bad) {
        ExpectRefused(
            [&] {
                Cap c = Entry(log, b.text);
                return OnField(cmcImageField::Word(500), [&](int32_t& value) {
                    return codec::Timer(c, value, b.key, result);
                });
            },
            b.text);
    }
    Cap noTimer;
    v = 5;
    codec::Timer(noTimer, v, CL_Mch_No, result);
    // A key with no timer shows nothing.
    EXPECT_EQ(noTimer.displayText, "");

    struct Step {
        int32_t key;
        int32_t code;
        int32_t from;
        int32_t to;
    } steps[] = {{CL_DtmfDe_Idle, Cap::kKeyBackspace, 100, 32767},
                 {CL_DtmfDe_Idle, Cap::kKeySpace, 32767, 100},
                 {CL_Mch_Tot, Cap::kKeySpace, 0, 1}};
    for (const auto& s : steps) {
        Cap c = Capsule(log, s.code);
        int32_t value = s.from;
        EXPECT_TRUE(codec::Timer(c, value, s.key, result));
        EXPECT_EQ(value, s.to);
    }
    Cap o = Capsule(log, 'o');
    result = 0;
    // The overload that takes TimerParams directly works the same way: a typed 'o' opens the
    // editor with that character.
    codec::Timer(o, v, codec::TimerParams::Byte(10, true), result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(o.displayText, "o");
}

// ---- frequency -------------------------------------------------------------------------------

TEST(Raster, EntriesSnapOrAreRefused) {
    struct Case {
        int64_t hertz;
        int32_t onRaster;
    } cases[] = {
        {146006100, -1},         // 146.0061: nothing on the raster within 100 Hz
        {146006250, 146006250},  // 146.00625
        {146000000, 146000000}, {146005000, 146005000},
        {146007500, 146007500}, {146012000, 146012500},  // within 1 kHz: the next 2.5 kHz step
        {146003000, -1},        {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(codec::OnRaster(c.hertz), c.onRaster) << c.hertz;
    // With the second argument true, 146002500 is refused while 146006250 is accepted.
    EXPECT_EQ(codec::OnRaster(146006250, true), 146006250);
    EXPECT_EQ(codec::OnRaster(146002500, true), -1);
}

TEST_F(Codec, FrequencyEntryFillsANewChannel) {
    codec::FreqChannel ch;
    Cap e = Entry(log, "146.52");
    // false picks the receive frequency; a new channel's transmit frequency is receive plus the
    // given offset: 146520000 + 600000 = 147120000.
    EXPECT_TRUE(codec::Frequency(e, ch, false, 600000, result));
    EXPECT_EQ(ch.rx, 146520000);
    EXPECT_EQ(ch.tx, 147120000);
    EXPECT_TRUE(ch.hasValue);

    // Equal frequencies move together; unequal ones do not.
    ch.tx = ch.rx;
    Cap follow = Entry(log, "146.00625");
    EXPECT_TRUE(codec::Frequency(follow, ch, false, 0, result));
    EXPECT_EQ(ch.tx, 146006250);
    ch.tx = 150000000;
    Cap alone = Entry(log, "146.0");
    codec::Frequency(alone, ch, false, 0, result);
    EXPECT_EQ(ch.rx, 146000000);
    EXPECT_EQ(ch.tx, 150000000);

    codec::FreqChannel uhf;
    Cap high = Entry(log, "480");
    codec::Frequency(high, uhf, false, 0, result);
    EXPECT_EQ(uhf.tx, 478000000);

    for (const char* bad : {"146.0061", "0", "", "abc", "..."}) {
        // Refused entries, including an off-raster value and 0, leave both frequencies as they
        // were.
        codec::FreqChannel before = ch;
        Cap c = Entry(log, bad);
        EXPECT_FALSE(codec::Frequency(c, ch, false, 0, result)) << bad;
        EXPECT_EQ(ch.rx, before.rx) << bad;
        EXPECT_EQ(ch.tx, before.tx) << bad;
    }
    Cap tooHigh = Entry(log, "999");
    codec::FreqChannel top;
    // Entering transmit above the top limit is clamped to kMaxEnteredFrequency and not refused.
    EXPECT_TRUE(codec::Frequency(tooHigh, top, true, 0, result));
    EXPECT_EQ(top.tx, codec::kMaxEnteredFrequency);
}

TEST_F(Codec, FrequencyDisplayAndKeys) {
    codec::FreqChannel ch{146520000, 146520000, true, true};
    cmcCellCanvas canvas;
    Cap tx;
    tx.canvas = &canvas;
    // Transmit equal to receive shows as "<-", left-aligned and in olive.
    codec::Frequency(tx, ch, true, 0, result);
    EXPECT_EQ(tx.displayText, "<-");
    EXPECT_EQ(tx.textAlign, 0);
    EXPECT_TRUE(canvas.fontColourSet);
    EXPECT_EQ(canvas.fontColour, codec::kOlive);
    Cap rx;
    codec::Frequency(rx, ch, false, 0, result);
    EXPECT_EQ(rx.displayText, "146.520000");
    EXPECT_EQ(rx.textAlign, 2);
    ch.tx = 900000000;
    Cap limited;
    codec::Frequency(limited, ch, true, 0, result);
    // A stored transmit frequency above the top shows as 799.999950.
    EXPECT_EQ(limited.displayText, "799.999950");
    codec::FreqChannel empty;
    Cap none;
    codec::Frequency(none, empty, false, 0, result);
    EXPECT_EQ(none.displayText, "");

    ch.tx = 147120000;
    Cap eq = Capsule(log, '=');
    // '=' on transmit opens the editor (result 2) with the receive frequency in it.
    codec::Frequency(eq, ch, true, 0, result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(eq.displayText, "146.520000");
    Cap dot = Capsule(log, '.');
    codec::Frequency(dot, ch, false, 0, result);
    // The caret goes just after the point in "146.520000".
    EXPECT_EQ(dot.editorSelectionStart, 4);
    Cap space = Capsule(log, Cap::kKeySpace);
    // On a channel with no value, Space opens an empty editor instead of stepping.
    EXPECT_FALSE(codec::Frequency(space, empty, false, 0, result));
    EXPECT_EQ(space.displayText, "");
    EXPECT_EQ(result, 2);
    Cap digit = Capsule(log, '4');
    codec::Frequency(digit, empty, false, 0, result);
    EXPECT_EQ(digit.displayText, "4");
}

// ---- tone ------------------------------------------------------------------------------------

TEST_F(Codec, ToneShowsAnalogueDigitalAndOff) {
    using TS = codec::ToneSetting;
    struct Show {
        TS setting;
        const char* text;
    } shows[] = {
        {{TS::kOn, 12, 0}, "100.0"},
        {{0, 12, 0}, "OFF"},
        {{TS::kOn | TS::kDigital, 0, 023}, "023N"},
        {{TS::kOn | TS::kDigital | TS::kInverted, 0, 0754}, "754i"},
    };
    for (const auto& s : shows) {
        TS rx = s.setting, tx{};
        Cap c;
        codec::Tone(c, rx, tx, false, result);
        EXPECT_EQ(c.displayText, s.text);
        EXPECT_EQ(c.textAlign, 2);
    }
    TS rx{TS::kOn, 3, 0}, tx = rx;
    Cap same;
    // With the transmit flag set and transmit equal to receive, the cell shows "<-" left-aligned.
    codec::Tone(same, rx, tx, true, result);
    EXPECT_EQ(same.displayText, "<-");
    EXPECT_EQ(same.textAlign, 0);
}

TEST_F(Codec, ToneEntriesByCodeOrName) {
    using TS = codec::ToneSetting;
    struct Enter {
        const char* text;
        TS setting;
    } entries[] = {
        {"023", {TS::kOn | TS::kDigital, 0, 023}},
        {" 754i ", {TS::kOn | TS::kDigital | TS::kInverted, 0, 0754}},
        {"754N", {TS::kOn | TS::kDigital, 0, 0754}},
        {"67", {TS::kOn, 0, 0}},   // the only name beginning with 67
        {"10", {TS::kOn, 12, 0}},  // several; more than one character: the first
        {"254.1", {TS::kOn, 49, 0}},
        {"2", {TS::kOn, 40, 0}},  // 203.5 .. 254.1: several, one character: refused
    };
    for (const auto& e : entries) {
        TS rx{TS::kOn, 40, 0}, tx{};
        Cap c = Entry(log, e.text);
        const bool changed = codec::Tone(c, rx, tx, false, result);
        EXPECT_EQ(changed, std::string(e.text) != "2") << e.text;
        EXPECT_EQ(rx.flags, e.setting.flags) << e.text;
        if (e.setting.flags & TS::kDigital) {
            EXPECT_EQ(rx.code, e.setting.code) << e.text;
        } else {
            EXPECT_EQ(rx.tone, e.setting.tone) << e.text;
        }
    }
    // "088" has a non-octal digit and "0234" has four digits, so both are refused along with the
    // empty and non-numeric texts.
    for (const char* bad : {"088", "", "xyz", "0234"}) {
        TS rx{TS::kOn, 40, 0}, tx{};
        const TS before = rx;
        Cap c = Entry(log, bad);
        EXPECT_FALSE(codec::Tone(c, rx, tx, false, result)) << bad;
        EXPECT_EQ(rx, before) << bad;
    }

    // A receive change is copied to transmit when they were equal.
    TS rx{TS::kOn, 5, 0}, tx = rx;
    Choice off(log, Flex0, codec::kToneListOff);
    // The off item turns receive off and clears its tone; transmit was equal to receive, so it
    // follows.
    EXPECT_TRUE(codec::Tone(off.cap, rx, tx, false, result));
    EXPECT_EQ(rx.flags & TS::kOn, 0);
    EXPECT_EQ(rx.tone, 0);
    EXPECT_EQ(tx, rx);
    Choice tone(log, Flex0, 8);
    tx.tone = 9;
    // Transmit (9) now differs from receive, so only receive takes the chosen tone 8.
    EXPECT_TRUE(codec::Tone(tone.cap, rx, tx, false, result));
    EXPECT_EQ(rx.tone, 8);
    EXPECT_EQ(tx.tone, 9);

    // A value that names no tone changes nothing.
    Choice bogus(log, Flex0, codec::kToneListDigital);
    const TS kept = rx;
    // A Flex0 argument that names no tone changes neither setting.
    EXPECT_FALSE(codec::Tone(bogus.cap, rx, tx, false, result));
    EXPECT_EQ(rx, kept);

    // A standard code from the code list: digital, keeping the inversion.
    TS inverted{TS::kOn | TS::kDigital | TS::kInverted, 0, 023}, unused{};
    Choice dcs(log, FlexDtcs, 0754);
    // A FlexDtcs item sets the code from its argument and keeps the inverted flag, so the cell
    // shows "754i".
    EXPECT_TRUE(codec::Tone(dcs.cap, inverted, unused, false, result));
    EXPECT_EQ(inverted.code, 0754);
    EXPECT_EQ(dcs.cap.displayText, "754i");
    TS analogue{TS::kOn, 4, 0};
    Choice dcs2(log, FlexDtcs, 023);
    EXPECT_TRUE(codec::Tone(dcs2.cap, analogue, unused, false, result));
    // Picking a code for an analogue setting makes it digital but not inverted.
    EXPECT_EQ(analogue.flags, TS::kOn | TS::kDigital);

    TS digital{TS::kOn | TS::kDigital, 0, 023}, other{};
    Cap space = Capsule(log, Cap::kKeySpace);
    // Space on a digital setting toggles the inversion: "023N" becomes "023i".
    EXPECT_TRUE(codec::Tone(space, digital, other, false, result));
    EXPECT_EQ(space.displayText, "023i");
    Cap enter = Capsule(log, Cap::kKeyEnter);
    result = 0;
    codec::Tone(enter, digital, other, false, result);
    EXPECT_EQ(result, 1);
    // Enter opens the list popup for kListCTone.
    EXPECT_EQ(log.lists.back(), codec::kListCTone);
    Cap typed = Capsule(log, '1');
    codec::Tone(typed, digital, other, false, result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(typed.displayText, "1");
}

// ---- code digits -----------------------------------------------------------------------------

TEST_F(Codec, SignallingCode) {
    uint8_t* code = At(3384 % 4000);
    uint8_t count = 0;
    Cap e = Entry(log, "12ef");
    // e and f are stored as * and #, and the rest of the ten bytes is filled with spaces; count
    // takes the number of characters entered.
    EXPECT_TRUE(codec::SignalCode(e, code, 10, count, result));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 10), "12*#      ");
    EXPECT_EQ(e.displayText, "12*#");
    Cap longer = Entry(log, "0123456789abcd");
    codec::SignalCode(longer, code, 10, count, result);
    // Longer entries are cut to the ten-byte area.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(longer.displayText, "0123456789");
    Cap show;
    uint8_t big = 200;
    // A count larger than the area is limited to the area when shown.
    codec::SignalCode(show, code, 10, big, result);
    EXPECT_EQ(show.displayText, "0123456789");
    ExpectRefused(
        [&] {
            Cap c = Entry(log, "xyz");
            return codec::SignalCode(c, code, 10, count, result);
        },
        "no code characters");
    Cap blank = Entry(log, "  ");
    // An entry of spaces only is accepted and sets the count to 0, unlike "xyz", which is refused.
    EXPECT_TRUE(codec::SignalCode(blank, code, 10, count, result));
    EXPECT_EQ(count, 0);
    Cap space = Capsule(log, Cap::kKeySpace);
    result = 0;
    codec::SignalCode(space, code, 10, count, result);
    EXPECT_EQ(result, 2);
    Cap hex = Capsule(log, 'e');
    // A typed code character such as 'e' opens the editor with it.
    codec::SignalCode(hex, code, 10, count, result);
    EXPECT_EQ(hex.displayText, "e");
}

TEST_F(Codec, DigitCode) {
    uint8_t* digits = At(304);
    struct Case {
        const char* text;
        bool letters;
        const char* shown;
    } cases[] = {
        {"7", false, "0007"},     {"1f", true, "001F"},      {"1f", false, "0001"},
        {"12345", false, "1234"}, {"a-b-c-d", true, "ABCD"},
    };
    for (const auto& c : cases) {
        Cap e = Entry(log, c.text);
        EXPECT_TRUE(codec::DigitCode(e, digits, 4, c.letters, result)) << c.text;
        EXPECT_EQ(e.displayText, c.shown) << c.text;
    }
    Cap e = Entry(log, "7");
    codec::DigitCode(e, digits, 4, false, result);
    // Each byte holds a digit's value, not its character: "7" stores 0, 0, 0, 7.
    EXPECT_EQ(digits[0], 0);
    EXPECT_EQ(digits[3], 7);
    ExpectRefused(
        [&] {
            Cap c = Entry(log, "xyz");
            return codec::DigitCode(c, digits, 4, false, result);
        },
        "no digits");
    digits[1] = 40;
    Cap show;
    codec::DigitCode(show, digits, 4, false, result);
    // A byte with no digit form (40) shows as '?'.
    EXPECT_EQ(show.displayText, "0?07");
    Cap letter = Capsule(log, 'a');
    result = 0;
    codec::DigitCode(letter, digits, 4, false, result);
    // A letter opens the editor only when letters are allowed.
    EXPECT_EQ(result, 0);
    codec::DigitCode(letter, digits, 4, true, result);
    EXPECT_EQ(result, 2);
}

// ---- scrambler, run time, texts --------------------------------------------------------------

TEST_F(Codec, ScramblerCode) {
    const cmcImageField f = cmcImageField::Byte(700);
    struct Enter {
        const char* text;
        int32_t stored;
    } entries[] = {{"INV", 0}, {" inv ", 0}, {"17", 17}, {"300", 255}, {"1.5", 15}};
    for (const auto& e : entries) {
        Cap c = Entry(log, e.text);
        EXPECT_TRUE(OnField(f, [&](int32_t& v) { return codec::ScramblerCode(c, v, result); }))
            << e.text;
        EXPECT_EQ(f.Read(image), e.stored) << e.text;
    }
    ExpectRefused(
        [&] {
            Cap c = Entry(log, "abc");
            return OnField(f, [&](int32_t& v) { return codec::ScramblerCode(c, v, result); });
        },
        "scrambler text");
    int32_t v = 0;
    Cap show;
    codec::ScramblerCode(show, v, result);
    EXPECT_EQ(show.displayText, "Inv");
    v = 17;
    codec::ScramblerCode(show, v, result);
    EXPECT_EQ(show.displayText, "17");

    struct Step {
        int32_t key;
        int32_t from;
        int32_t to;
    } steps[] = {{Cap::kKeySpace, 255, 0}, {Cap::kKeyBackspace, 0, 255}, {Cap::kKeySpace, 4, 5}};
    for (const auto& s : steps) {
        Cap c = Capsule(log, s.key);
        v = s.from;
        EXPECT_TRUE(codec::ScramblerCode(c, v, result));
        EXPECT_EQ(v, s.to);
    }
    Choice inv(log, Flex0, 0);
    v = 9;
    EXPECT_TRUE(codec::ScramblerCode(inv.cap, v, result));
    EXPECT_EQ(v, 0);
    Choice number(log, Flex0, 1);
    v = 9;
    // Choosing the number item opens the in-place editor on the current value "9" rather than
    // storing anything.
    EXPECT_FALSE(codec::ScramblerCode(number.cap, v, result));
    EXPECT_EQ(log.kinds.back(), cmcEditRequest::kInPlaceEditor);
    EXPECT_EQ(log.texts.back(), "9");
    Cap enter = Capsule(log, Cap::kKeyEnter);
    result = 0;
    codec::ScramblerCode(enter, v, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log.lists.back(), codec::kListScramCode);
}

TEST_F(Codec, RunTime) {
    struct Show {
        int32_t minutes;
        const char* text;
    } shows[] = {{1440, "1:00:00"}, {0, "0:00:00"}, {1439999, "999:23:59"}, {61, "0:01:01"}};
    for (const auto& s : shows) {
        Cap c;
        int32_t v = s.minutes;
        codec::RunTime(c, v, true, result);
        EXPECT_EQ(c.displayText, s.text);
    }
    const cmcImageField f = cmcImageField::Long(692);
    Cap e = Entry(log, "2:03:04");
    EXPECT_TRUE(OnField(f, [&](int32_t& v) { return codec::RunTime(e, v, true, result); }));
    // "2:03:04" is 2 days, 3 hours and 4 minutes: 2880 + 180 + 4 = 3064 minutes.
    EXPECT_EQ(f.Read(image), 2 * 1440 + 3 * 60 + 4);
    for (const char* bad :
         {"1000:00:00", "1:24:00", "1:00:60", "1::00", "12:30", "1:2:3:4", "", "abc"}) {
        ExpectRefused(
            [&] {
                Cap c = Entry(log, bad);
                return OnField(f, [&](int32_t& v) { return codec::RunTime(c, v, true, result); });
            },
            bad);
    }
    // Read-only: no entry, olive, typed keys swallowed.
    cmcCellCanvas canvas;
    Cap ro = Entry(log, "1:00:00");
    ro.keyCode = 'x';
    ro.canvas = &canvas;
    result = 0;
    int32_t v = 5;
    // With the edit flag false, an entry is ignored, a typed key gives result 1, and the text is
    // drawn in olive.
    EXPECT_FALSE(codec::RunTime(ro, v, false, result));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(canvas.fontColour, codec::kOlive);
}

TEST_F(Codec, FixedText) {
    uint8_t* text = At(448);
    Cap e = Entry(log, "My radio\x01");
    // The control byte is dropped and the text is padded with spaces to the 16-byte area.
    EXPECT_TRUE(codec::FixedText(e, text, 16, result));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 16), "My radio        ");
    EXPECT_EQ(e.displayText, "My radio");
    Cap longer = Entry(log, "0123456789abcdefXYZ");
    codec::FixedText(longer, text, 16, result);
    EXPECT_EQ(longer.displayText, "0123456789abcdef");
    Choice pick(log, Flex0, 0);
    pick.item.label = "Label";
    // A chosen item's label is stored as the text.
    EXPECT_TRUE(codec::FixedText(pick.cap, text, 16, result));
    EXPECT_EQ(pick.cap.displayText, "Label");
    text[1] = 0x07;
    Cap show;
    codec::FixedText(show, text, 16, result);
    // A non-printing byte shows as a space, and trailing spaces are not shown.
    EXPECT_EQ(show.displayText, "L bel");
    ExpectRefused(
        [&] {
            Cap c = Capsule(log, Cap::kKeySpace);
            return codec::FixedText(c, text, 16, result);
        },
        "a key is no entry");
}

// ---- segment text ----------------------------------------------------------------------------

TEST_F(Codec, SegmentTextStoresPaintsAndEdits) {
    uint8_t* name = At(1000);
    Cap e = Entry(log, "AB.C%14");
    EXPECT_TRUE(codec::SegmentText(e, name, 8, false, At(480), result));
    // A '.' sets the top bit of the character before it, and "%14" stores the byte 0x14.
    const uint8_t expected[8] = {'A', 'B' | 0x80, 'C', 0x14, ' ', ' ', ' ', ' '};
    EXPECT_EQ(std::memcmp(name, expected, 8), 0);
    EXPECT_EQ(e.displayText, "");

    // The two bytes at 480 + 8 are painted for the stored 0x14, high byte first, giving 0x1234.
    image.SetByte(480 + 2 * 4, 0x12);
    image.SetByte(480 + 2 * 4 + 1, 0x34);
    cmcCellCanvas canvas;
    Cap paint;
    paint.canvas = &canvas;
    codec::SegmentText(paint, name, 8, false, At(480), result);
    ASSERT_EQ(canvas.segmentChars, 8);
    EXPECT_EQ(canvas.segments[0], cmcSegment::FontPattern('A'));
    EXPECT_EQ(canvas.segments[1], cmcSegment::FontPattern('B') | cmcSegment::kDot);
    EXPECT_EQ(canvas.segments[3], 0x1234);
    EXPECT_EQ(canvas.segments[4], 0);

    Cap zero = Entry(log, "AB");
    // With the fourth argument true, the padding is zero bytes instead of spaces.
    codec::SegmentText(zero, name, 8, true, At(480), result);
    EXPECT_EQ(name[2], 0);
    EXPECT_EQ(name[7], 0);

    Cap enter = Capsule(log, Cap::kKeyBackspace);
    name[2] = 0x80 | 'X';
    result = 0;
    EXPECT_FALSE(codec::SegmentText(enter, name, 8, true, At(480), result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log.kinds.back(), cmcEditRequest::kSegmentEditor);
    // The editor text writes a set top bit as a '.' after its character, and trailing zero bytes
    // are left out.
    EXPECT_EQ(log.texts.back(), "ABX.");
    Cap typed = Capsule(log, 'q');
    codec::SegmentText(typed, name, 8, true, At(480), result);
    EXPECT_EQ(log.texts.back(), "q");
    ExpectRefused(
        [&] {
            Cap c;
            // A capsule not made with Capsule cannot open the editor, so a typed key changes
            // nothing.
            c.keyCode = 'q';  // not interactive
            return codec::SegmentText(c, name, 8, false, At(480), result);
        },
        "segment display only");
}

TEST_F(Codec, ReadOnlyMarker) {
    cmcCellCanvas canvas;
    for (int32_t key : {1, int32_t{'a'}, 126}) {
        Cap c = Capsule(log, key);
        c.canvas = &canvas;
        result = 0;
        codec::ReadOnly(c, result);
        // Any key, whether a control code, a letter or '~', gives result 1.
        EXPECT_EQ(result, 1) << key;
    }
    Cap idle;
    result = 0;
    codec::ReadOnly(idle, result);
    EXPECT_EQ(result, 0);
    // No key leaves result at 0, but the text is still drawn in olive.
    EXPECT_EQ(canvas.fontColour, codec::kOlive);
}

TEST(ImageField, ReadsAndWritesOnlyItsBits) {
    cmcEeprom image;
    image.SetSize(64);
    image.SetByte(10, 0xA5);
    // Two bits starting at bit 2: 0xA5 is 1010 0101, so bits 3..2 read 01 = 1, and writing 2 makes
    // them 10, giving 1010 1001 = 0xA9.
    const cmcImageField bits = cmcImageField::Bits(10, 2, 2);
    EXPECT_EQ(bits.Read(image), 1);
    bits.Write(image, 2);
    EXPECT_EQ(image.GetByte(10), 0xA9);
    const cmcImageField word = cmcImageField::Word(20);
    // Words are stored high byte first.
    word.Write(image, 0x1234);
    EXPECT_EQ(image.GetByte(20), 0x12);
    EXPECT_EQ(image.GetByte(21), 0x34);
    const cmcImageField s = cmcImageField::Long(30, true);
    // A signed long keeps −2 through a write and read, with 0xFF in its first byte.
    s.Write(image, -2);
    EXPECT_EQ(s.Read(image), -2);
    EXPECT_EQ(image.GetByte(30), 0xFF);
    const cmcImageField sb = cmcImageField::SignedByte(40);
    sb.Write(image, -128);
    EXPECT_EQ(sb.Read(image), -128);
}
