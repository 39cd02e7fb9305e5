// The warning check list: the built-in checks over the working image and the overlay checks
// served through the handler, on a real document.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "HandlerFixture.h"
#include "clone/cells/indDataChecks.h"
#include "clone/cells/indWarnCheck.h"

using namespace handlertest;

namespace {

// These are offsets inside a channel record. The name starts 16 bytes in, and the byte at 268
// holds the talk-group count, which Complete sets to 1 and one spoil case clears.
constexpr int32_t kName = 16;
constexpr int32_t kTalkGroupCount = 268;

// Writes text into exactly n bytes from a, padding with blanks and cutting anything longer. An
// empty text gives an all-blank field, which the checks report as a blank name.
void PutText(cmcEeprom& image, int32_t a, const std::string& text, int n) {
    for (int i = 0; i < n; ++i)
        image.SetByte(a + i, i < int(text.size()) ? uint8_t(text[size_t(i)]) : uint8_t(' '));
}

// Fixture for the built-in checks. It starts from the handler fixture's image and sets byte 832 to
// 0, which the first test shows every system needs once it has channels.
class WarnCheck : public Handler {
  protected:
    void SetUp() override {
        Handler::SetUp();
        Image().SetByte(832, 0);  // a first special channel is set
    }
    // A complete channel of a system: named, with a frequency, one talk group and (LTR) a
    // repeater and repeater number.
    int Complete(int system) {
        // k must be a record index of that system. A negative result fails the test but is still
        // returned, and every field below is written at a fixed offset from that record's address.
        const int k = wa::AddChannel(Image(), system);
        EXPECT_GE(k, 0);
        const int32_t r = wa::RecordAddress(system, k);
        PutText(Image(), r + kName, "CHAN", 8);
        // System 0 keeps its frequency at offset 30, and systems 2 and 3 keep theirs at 28. In
        // system 1, offset 28 is a single repeater-number byte, and the repeater frequency is at
        // 68.
        if (system == 0) wa::Put32(Image(), r + 30, 451000000);
        if (system >= 2) wa::Put32(Image(), r + 28, 452000000);
        // Systems 0 and 1 also need one talk group: count 1, the two bytes at 302 and 303, an
        // eight-character tag at 304 and an ID of 7 at 2802. The spoil cases below clear each of
        // these in turn.
        if (system <= 1) {
            Image().SetByte(r + kTalkGroupCount, 1);
            Image().SetByte(r + 302, 0x01);
            Image().SetByte(r + 303, 0x02);
            PutText(Image(), r + 304, "GROUP", 8);
            wa::Put16(Image(), r + 2802, 7);
        }
        if (system == 1) {
            wa::Put32(Image(), r + 68, 453000000);  // repeater 1
            Image().SetByte(r + 28, 1);
        }
        return k;
    }
    // An empty line list runs the built-in checks alone, without any overlay lines.
    indWarnResult RunBuiltIn() { return indWarnCheck::Run(std::vector<std::string>{}, Image()); }
};

}  // namespace

TEST_F(WarnCheck, EmptyAndCompleteDocumentsPass) {
    // No channel at all: no system fails, whatever the first special channel says.
    Image().SetByte(832, 0xFF);
    indWarnResult result = RunBuiltIn();
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_TRUE(result.errors.empty());
    Image().SetByte(832, 0);
    for (int s = 0; s < 4; ++s) Complete(s);
    result = RunBuiltIn();
    EXPECT_EQ(result.errorCount, 0) << (result.errors.empty() ? "" : result.errors.front());
    // With channels and no first special channel every system fails, once each.
    Image().SetByte(832, 0xFF);
    result = RunBuiltIn();
    // Errors come one per system in system order. Each links to the channel sheet with the
    // system's letter and its number counted from 1.
    EXPECT_EQ(result.errorCount, 4);
    EXPECT_EQ(result.errors,
              (std::vector<std::string>{"[St_Mch]GI_Sheet_Mch,P 1", "[St_Mch]GI_Sheet_Mch,L 2",
                                        "[St_Mch]GI_Sheet_Mch,C 3", "[St_Mch]GI_Sheet_Mch,T 4"}));
}

TEST_F(WarnCheck, SecondSeedFrequencyZeroIsOneError) {
    // Seeds are 32-bit values from kSeeds on, and only the first ListCount of them are read. With
    // a count of 2, the zero at index 1 is reported once as a link to the seed sheet.
    wa::SetListCount(Image(), wa::kListSeeds, 2);
    wa::Put32(Image(), wa::kSeeds, 0x12345678);
    wa::Put32(Image(), wa::kSeeds + 4, 0);
    indWarnResult result = RunBuiltIn();
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_EQ(result.errors, std::vector<std::string>{"[St_Mch]GI_Sheet_SeedFreq,S 5"});
    // Two zero seeds still give the sheet one error; beyond the count nothing is looked at.
    wa::Put32(Image(), wa::kSeeds, 0);
    EXPECT_EQ(RunBuiltIn().errorCount, 1);
    wa::SetListCount(Image(), wa::kListSeeds, 0);
    EXPECT_EQ(RunBuiltIn().errorCount, 0);
}

// Two station entries are counted, ten bytes apart. Setting the first byte of the second one to 0
// turns a passing image into exactly one error for the station-text sheet.
TEST_F(WarnCheck, StationTextWithoutIdIsAnError) {
    wa::SetListCount(Image(), wa::kListStations, 2);
    Image().SetByte(wa::kStations, 5);
    Image().SetByte(wa::kStations + 10, 6);
    EXPECT_EQ(RunBuiltIn().errorCount, 0);
    Image().SetByte(wa::kStations + 10, 0);
    EXPECT_EQ(RunBuiltIn().errors, std::vector<std::string>{"[St_Mch]GI_Sheet_AsidText,A 10"});
}

// Each case starts from a fresh image with one complete channel in every system. It adds a second
// complete channel to one system and spoils a single field of it. The result must be exactly that
// system's link, so the check must look past the first record and must not blame any other system.
TEST_F(WarnCheck, EachIncompleteChannelFailsItsSystemOnly) {
    struct Case {
        const char* what;
        int system;
        void (*spoil)(cmcEeprom& image, int32_t record);
    };
    const Case cases[] = {
        {"blank name", 2, [](cmcEeprom& m, int32_t r) { PutText(m, r + kName, "", 8); }},
        {"Passport without frequency", 0, [](cmcEeprom& m, int32_t r) { wa::Put32(m, r + 30, 0); }},
        {"SmarTrunk without frequency", 3,
         [](cmcEeprom& m, int32_t r) { wa::Put32(m, r + 28, 0); }},
        {"no talk group", 0, [](cmcEeprom& m, int32_t r) { m.SetByte(r + kTalkGroupCount, 0); }},
        {"talk group ID 0", 0, [](cmcEeprom& m, int32_t r) { wa::Put16(m, r + 2802, 0); }},
        {"LTR talk group low ID byte 0", 1,
         [](cmcEeprom& m, int32_t r) { wa::Put16(m, r + 2802, 0x0100); }},
        {"talk-group bytes 0", 1, [](cmcEeprom& m, int32_t r) { wa::Put16(m, r + 302, 0); }},
        {"blank tag", 0, [](cmcEeprom& m, int32_t r) { PutText(m, r + 304, "", 8); }},
        {"flag 6 with unset first group", 0,
         [](cmcEeprom& m, int32_t r) {
             // Bit 6 of byte 7 is an error together with 0xFFFF in the first group's bytes.
             m.SetByte(r + 7, 0x40);
             wa::Put16(m, r + 302, 0xFFFF);
         }},
        {"flag 0 with fewer than three groups", 1,
         [](cmcEeprom& m, int32_t r) { m.SetByte(r + 6, 1); }},
        {"LTR repeater number 21", 1, [](cmcEeprom& m, int32_t r) { m.SetByte(r + 28, 21); }},
        {"LTR repeater number 0", 1, [](cmcEeprom& m, int32_t r) { m.SetByte(r + 28, 0); }},
        {"LTR repeater with the top bit only", 1,
         [](cmcEeprom& m, int32_t r) { wa::Put32(m, r + 68, 0x80001234); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modeltest::FreshImage(Image());
        // FreshImage resets the image, so the 0 that SetUp writes to 832 must be written again for
        // each case.
        Image().SetByte(832, 0);
        for (int s = 0; s < 4; ++s) Complete(s);
        // The spoilt channel is the system's second one: the check goes past the first.
        const int k = Complete(c.system);
        c.spoil(Image(), wa::RecordAddress(c.system, k));
        const indWarnResult result = RunBuiltIn();
        // SystemLink gives the same link strings the first test lists, one per system.
        EXPECT_EQ(result.errors, std::vector<std::string>{indWarnCheck::SystemLink(c.system)});
    }
}

// The two first lines name check cells and the link each one reports. List entry 0 is first named,
// so the operation check adds nothing to the built-in count. Clearing its name then adds exactly
// one error, and that error comes before the built-in ones.
TEST_F(WarnCheck, OverlayChecksAreServedThroughTheHandler) {
    Populate();
    windows.listNumber = 0;
    const std::vector<std::string> lines = {"{(%CL_Check_Mch_Opration:[St_Mch]GI_Sheet_MchOp,O 0)}",
                                            "{(%CL_Check_Program_Key:[St_Common]GI_Sheet_Keys)}",
                                            "#", "never read"};
    indChRecord r;
    // Load reads list entry 0 into r. The image changes only when Store writes it back.
    ASSERT_TRUE(r.Load(Image(), kKindListEntry, 0, {}));
    r.SetText(indField::Name, "NAME");
    r.Store(Image());
    const int builtIn = RunBuiltIn().errorCount;
    EXPECT_EQ(indWarnCheck::Run(lines, Image()).errorCount, builtIn);
    r.SetText(indField::Name, "");
    r.Store(Image());
    const indWarnResult result = indWarnCheck::Run(lines, Image());
    EXPECT_EQ(result.errorCount, RunBuiltIn().errorCount + 1);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors.front(), "[St_Mch]GI_Sheet_MchOp,O 0");
    // The overlay's own list names the same check.
    const auto overlay = indWarnCheck::OverlayLines();
    ASSERT_FALSE(overlay.empty());
    EXPECT_EQ(overlay.front(), lines.front());
}

TEST_F(WarnCheck, ADocumentOutsideTheEditorGetsAHostForTheRun) {
    // RunOnDocument works without an editor host: it supplies one for the run and leaves Host()
    // null again afterwards. The fixture's host is put back at the end for the tests that follow.
    indActiveCell::SetHost(nullptr);
    indDocument document;
    modeltest::FreshImage(document.Working());
    document.Working().SetByte(832, 0);
    wa::SetListCount(document.Working(), wa::kListSeeds, 1);
    EXPECT_EQ(indWarnCheck::RunOnDocument(document).errorCount, 1);
    EXPECT_EQ(indActiveCell::Host(), nullptr);
    indActiveCell::SetHost(&host);
}

// ---- checks of the tone settings, signalling codes, keys and channel-list positions ------------

namespace {

// These are the offsets of the receive and transmit tone words in a channel record. In the cases
// below, 0x4000 marks a tone number, 0x8000 an octal digital code with 0x1000 giving the inverted
// form, and a word with neither kind bit set is off.
constexpr int32_t kToneR = 38, kToneT = 40;
// The first encoder and decoder entries; SetUp fills one of each.
constexpr int32_t kEnc0 = wa::kEncoders, kDec0 = wa::kDecoders;
// The first conventional and SmarTrunk channels.
constexpr int32_t kConv = wa::RecordAddress(2, 0), kSmar = wa::RecordAddress(3, 0);

// Keys are six bytes apart from 835, and each key's function is the 16-bit word at its start. The
// findings call key 2 the P0 key and key 7 key B.
void PutKey(cmcEeprom& m, int key, int function) {
    wa::Put16(m, 835 + 6 * key, uint16_t(function));
}

// Fixture for indDataChecks: a document that passes every check cell, so each case below can spoil
// one thing and expect one finding.
class OwnChecks : public WarnCheck {
  protected:
    // Every system with a complete channel; the conventional one with a tone and a standard
    // code; one encoder and one decoder entry with good codes; every key unassigned.
    void SetUp() override {
        WarnCheck::SetUp();
        for (int s = 0; s < 4; ++s) Complete(s);
        wa::Put16(Image(), wa::RecordAddress(2, 0) + kToneR, 0x4000 | 8);  // 88.5
        wa::Put16(Image(), wa::RecordAddress(2, 0) + kToneT, 0x8000 | 023);
        wa::SetListCount(Image(), wa::kListEncoders, 1);
        // Encoder 1 has a code length of 3 at +12 and the digits "12*" from +13, blank padded. A
        // bad byte past that length is not read.
        Image().SetByte(kEnc0 + 12, 3);
        PutText(Image(), kEnc0 + 13, "12*", 10);
        wa::SetListCount(Image(), wa::kListDecoders, 1);
        Image().SetByte(kDec0 + 7, 0x40);  // primary code of four digits, no secondary
        PutText(Image(), kDec0 + 9, "AB#0", 10);
        // With 255 at +4 to +6 the decoder passes. The cases show that +5 picks the encoder that
        // answers, counted from 0.
        for (int a = 4; a <= 6; ++a) Image().SetByte(kDec0 + a, 255);
    }
};

// The check cells of the overlay list and the link each one reports.
struct CheckCell {
    // Index 0 of kCells is the operation check, 1 to 4 the tone-and-code check, and 5 the key
    // check. For tones the argument matches the system in the link: 2 gives C 3 and 3 gives T 4.
    // Arguments 5 and 6 give the DTMF sheets.
    int32_t key;
    int32_t argument;
    const char* link;
};
const CheckCell kCells[] = {
    {CL_Check_Mch_Opration, 0, "[St_Mch]GI_Sheet_MchOp,O 0"},
    {CL_Check_User_Tone_Encode, 2, "[St_Mch]GI_Sheet_Mch,C 3"},
    {CL_Check_User_Tone_Encode, 3, "[St_Mch]GI_Sheet_Mch,T 4"},
    {CL_Check_User_Tone_Encode, 5, "[St_Mch]GI_Sheet_DtmfEnc,D 6"},
    {CL_Check_User_Tone_Encode, 6, "[St_Mch]GI_Sheet_DtmfDec,E 7"},
    {CL_Check_Program_Key, 0, "[St_Common]GI_Sheet_Keys"},
};

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// Each case starts from the passing base, spoils one thing, runs only its cell's check and
// compares the worst severity. It then runs the full list and requires the cell's link among the
// errors or warnings exactly as that severity says. The first detail of that link must be the
// first finding's text.
TEST_F(OwnChecks, EachSettingFailsItsOwnCheckWithItsSeverity) {
    using S = indDataChecks::Severity;
    struct Case {
        const char* what;
        int cell;  // index into kCells
        S expected;
        const char* finding;  // part of the finding's text
        void (*spoil)(cmcEeprom& m);
    };
    // Tone numbers up to 49 are in the table and 50 is past it. A word that is off passes whatever
    // number it holds, and a bad tone on a record the channel list does not use is not read.
    const Case cases[] = {
        // Tone squelch of conventional and SmarTrunk channels.
        {"receive tone past the tone table", 1, S::kError, "receive uses tone number 50",
         [](cmcEeprom& m) { wa::Put16(m, kConv + kToneR, 0x4000 | 50); }},
        {"SmarTrunk transmit tone 255", 2, S::kError, "tone number 255",
         [](cmcEeprom& m) { wa::Put16(m, kSmar + kToneT, 0x40FF); }},
        {"the last tone of the table", 1, S::kPass, nullptr,
         [](cmcEeprom& m) { wa::Put16(m, kConv + kToneR, 0x4000 | 49); }},
        {"non-standard digital code", 1, S::kWarning, "digital code 024",
         [](cmcEeprom& m) { wa::Put16(m, kConv + kToneT, 0x8000 | 024); }},
        {"inverted standard code", 1, S::kPass, nullptr,
         [](cmcEeprom& m) { wa::Put16(m, kConv + kToneT, 0x9000 | 0754); }},
        {"code with bits above the three digits", 2, S::kWarning, "bits above",
         [](cmcEeprom& m) { wa::Put16(m, kSmar + kToneR, 0x8000 | 0x200 | 023); }},
        {"tone off with a stale number", 1, S::kPass, nullptr,
         [](cmcEeprom& m) { wa::Put16(m, kConv + kToneR, 0x00FF); }},
        {"bad tone on a channel not in use", 1, S::kPass, nullptr,
         [](cmcEeprom& m) { wa::Put16(m, wa::RecordAddress(2, 1) + kToneR, 0x40FF); }},
        // DTMF encoders and decoders.
        {"encoder code with E", 3, S::kError, "encoder 1 code holds 0x45",
         [](cmcEeprom& m) { m.SetByte(kEnc0 + 14, 'E'); }},
        {"encoder without code", 3, S::kWarning, "sends nothing",
         [](cmcEeprom& m) { m.SetByte(kEnc0 + 12, 0); }},
        {"bad character past the code's length", 3, S::kPass, nullptr,
         [](cmcEeprom& m) { m.SetByte(kEnc0 + 13 + 5, 0); }},
        {"decoder disable code with a blank", 4, S::kError, "disable code holds 0x20",
         [](cmcEeprom& m) {
             m.SetByte(kDec0 + 8, 0x02);
             PutText(m, kDec0 + 39, "1 ", 10);
         }},
        {"decoder without primary code", 4, S::kWarning, "never answers",
         [](cmcEeprom& m) { m.SetByte(kDec0 + 7, 0x00); }},
        {"decoder answering with an unused encoder", 4, S::kWarning, "encoder 3",
         [](cmcEeprom& m) { m.SetByte(kDec0 + 5, 2); }},
        {"decoder answering with encoder 1", 4, S::kPass, nullptr,
         [](cmcEeprom& m) { m.SetByte(kDec0 + 5, 0); }},
        // Keys.
        {"unknown key function", 5, S::kWarning, "P0 key holds function 99",
         [](cmcEeprom& m) { PutKey(m, 2, 99); }},
        {"group keys with channels of other systems", 5, S::kPass, nullptr,
         [](cmcEeprom& m) {
             // Group keys pass while systems 0 and 1, the only ones given talk groups, still have
             // channels, even though other systems have channels too.
             PutKey(m, 0, indDataChecks::kKeyGroupUp);
             PutKey(m, 1, indDataChecks::kKeyGroupDown);
         }},
        {"group key without Passport or LTR channels", 5, S::kWarning, "no Passport or LTR channel",
         [](cmcEeprom& m) {
             PutKey(m, 6, indDataChecks::kKeyGroupUp);
             // List 1 + s holds the channels of system s, so clearing lists 1 and 2 empties
             // systems 0 and 1.
             wa::SetListCount(m, 1, 0);
             wa::SetListCount(m, 2, 0);
         }},
        {"emergency key without an emergency code", 5, S::kWarning, "key B is \"Emergency\"",
         [](cmcEeprom& m) { PutKey(m, 7, indDataChecks::kKeyEmergency); }},
        {"emergency key with an emergency code", 5, S::kPass, nullptr,
         [](cmcEeprom& m) {
             PutKey(m, 7, indDataChecks::kKeyEmergency);
             m.SetByte(kEnc0 + 1, 1);
         }},
        {"call key without encoders", 5, S::kWarning, "no DTMF encoder entry",
         [](cmcEeprom& m) {
             PutKey(m, 3, indDataChecks::kKeyCall);
             wa::SetListCount(m, wa::kListEncoders, 0);
         }},
        {"man-down key with man-down off", 5, S::kWarning, "man-down function is off",
         [](cmcEeprom& m) { PutKey(m, 11, indDataChecks::kKeyManDown); }},
        {"man-down key with man-down on", 5, S::kPass, nullptr,
         [](cmcEeprom& m) {
             PutKey(m, 11, indDataChecks::kKeyManDown);
             // Bit 4 of byte 338 turns man-down on. Bit 5 of the same byte puts the revert channel
             // in use, as the last case shows.
             m.SetByte(338, 0x10);
         }},
        {"home key without home channel", 5, S::kWarning, "home channel",
         [](cmcEeprom& m) {
             PutKey(m, 4, indDataChecks::kKeyHomeChannel);
             m.SetByte(833, 255);
         }},
        {"scan key with every channel out of the scan", 5, S::kWarning, "scan",
         [](cmcEeprom& m) {
             PutKey(m, 5, indDataChecks::kKeyScan);
             // Bit 5 of byte 4 in each system's first record takes that channel out of the scan.
             for (int s = 0; s < 4; ++s) m.SetByte(wa::RecordAddress(s, 0) + 4, 0x20);
         }},
        {"tone squelch key without tones", 5, S::kWarning, "tone or code",
         [](cmcEeprom& m) {
             PutKey(m, 5, indDataChecks::kKeyToneSquelch);
             // A 32-bit zero at the receive offset clears both tone words, since the transmit word
             // starts two bytes later.
             wa::Put32(m, kConv + kToneR, 0);
         }},
        {"system keys with one system", 5, S::kWarning, "only one system",
         [](cmcEeprom& m) {
             PutKey(m, 5, indDataChecks::kKeySystemUp);
             // Clearing lists 1, 2 and 4 leaves channels only in system 2.
             for (int l : {1, 2, 4}) wa::SetListCount(m, l, 0);
         }},
        {"rotary on groups without trunked channels", 5, S::kWarning, "rotary selector",
         [](cmcEeprom& m) {
             m.SetByte(337, 0x08);
             wa::SetListCount(m, 1, 0);
             wa::SetListCount(m, 2, 0);
         }},
        // Channel list. Names in the radio's character set: a dotted character has bit 7 set,
        // codes 16 to 31 are the user-defined characters; only blanks and zeros are no name.
        {"name of dotted digits and user-defined characters", 0, S::kPass, nullptr,
         [](cmcEeprom& m) { PutText(m, kConv + kName, "\xB1\xB2\x10\x11", 8); }},
        {"name of blanks and zeros", 0, S::kError, "list entry 3 has no name",
         [](cmcEeprom& m) { PutText(m, kConv + kName, std::string(3, '\0'), 8); }},
        {"finding naming a channel of dotted digits", 1, S::kError, "channel 1 \"1.2.\" receive",
         [](cmcEeprom& m) {
             // The finding names the channel by number and by its name in the editing form, so
             // 0xB1 0xB2 appear as "1.2.". Byte 832 at 8 is reported as list entry 9, counted from
             // 1.
             PutText(m, kConv + kName, "\xB1\xB2", 8);
             wa::Put16(m, kConv + kToneR, 0x4000 | 50);
         }},
        {"priority channel past the list", 0, S::kError, "priority channel is list entry 9",
         [](cmcEeprom& m) { m.SetByte(832, 8); }},
        {"scan start past the list", 0, S::kWarning, "first scan start",
         [](cmcEeprom& m) { m.SetByte(910, 4); }},
        {"revert position past the list while unused", 0, S::kPass, nullptr,
         [](cmcEeprom& m) { m.SetByte(328, 100); }},
        {"revert position past the list in use", 0, S::kWarning, "revert channel",
         [](cmcEeprom& m) {
             m.SetByte(328, 100);
             m.SetByte(338, 0x20);
         }},
    };
    // The document as set up passes every check.
    for (const CheckCell& c : kCells)
        EXPECT_TRUE(indDataChecks::Run(c.key, c.argument, Image()).empty()) << c.link;
    // Run with the image alone adds the overlay's check cells to the built-in ones and counts
    // warnings as well as errors.
    const indWarnResult clean = indWarnCheck::Run(Image());
    EXPECT_EQ(clean.errorCount + clean.warningCount, 0)
        << (clean.errors.empty() ? "" : clean.errors.front())
        << (clean.warnings.empty() ? "" : clean.warnings.front());
    cmcEeprom base;
    base.Assign(Image());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from base, so the spoils never add up.
        Image().Assign(base);
        c.spoil(Image());
        const CheckCell& cell = kCells[c.cell];
        const auto findings = indDataChecks::Run(cell.key, cell.argument, Image());
        EXPECT_EQ(indDataChecks::Worst(findings), c.expected);
        if (c.finding) {
            ASSERT_FALSE(findings.empty());
            EXPECT_NE(findings.front().what.find(c.finding), std::string::npos)
                << findings.front().what;
        }
        // Served through the handler from the overlay's list: the mark lands on the sheet.
        const indWarnResult result = indWarnCheck::Run(Image());
        EXPECT_EQ(Has(result.errors, cell.link), c.expected == S::kError);
        EXPECT_EQ(Has(result.warnings, cell.link), c.expected == S::kWarning);
        if (c.expected != S::kPass) {
            const auto& links = c.expected == S::kError ? result.errors : result.warnings;
            const auto& details =
                c.expected == S::kError ? result.errorDetails : result.warningDetails;
            // errorDetails and warningDetails run parallel to their link lists, with one detail
            // list per link.
            ASSERT_EQ(details.size(), links.size());
            // The detail list of the cell's link must start with the same first finding that the
            // direct run gave.
            const size_t at =
                size_t(std::find(links.begin(), links.end(), cell.link) - links.begin());
            ASSERT_FALSE(details[at].empty());
            EXPECT_EQ(details[at].front(), findings.front().what);
        }
    }
}

// For each designation, BuildUp makes a new document starting from the folder binDir. The result
// must have no errors and no warnings, and the overlay must carry at least six lines, as many as
// kCells has.
TEST_F(WarnCheck, NewDocumentsOfBothDesignationsPassEveryCheck) {
    for (int designation : {0, 1}) {
        SCOPED_TRACE(designation);
        host.document.SetInitialFolder(testsupport::binDir());
        host.document.BuildUp(designation);
        const indWarnResult result = indWarnCheck::Run(Image());
        EXPECT_EQ(result.errorCount, 0) << (result.errors.empty() ? "" : result.errors.front());
        EXPECT_EQ(result.warningCount, 0)
            << (result.warnings.empty() ? "" : result.warnings.front());
        EXPECT_GE(indWarnCheck::OverlayLines().size(), 6u);
    }
}

TEST_F(WarnCheck, ChecksOfAnyBytesStayInsideTheImage) {
    // A clone file can hold any bytes: list counts up to 65535, list entries and references
    // naming anything. Every check reads only inside the image (a read outside ends the
    // program) and reports what it found.
    std::mt19937 random(7);
    // The fixed seed 7 makes every round repeatable. Each round fills 0x100 to 0x3FF, the list
    // counts, the first 64 bytes of every record and everything from kSeeds to kEnd with random
    // bytes. Odd rounds then set every list count to 0xFFFF.
    for (int round = 0; round < 12; ++round) {
        uint8_t* d = Image().Data();
        for (int32_t a = 0x0100; a < 0x0400; ++a) d[a] = uint8_t(random());
        for (int32_t a = wa::kListCounts; a < wa::kSystems; ++a) d[a] = uint8_t(random());
        for (int s = 0; s < wa::kSystemCount; ++s)
            for (int k = 0; k < wa::kRecordsPerSystem; ++k)
                for (int32_t at = 0; at < 64; ++at)
                    d[wa::RecordAddress(s, k) + at] = uint8_t(random());
        for (int32_t a = wa::kSeeds; a < wa::kEnd; ++a) d[a] = uint8_t(random());
        if (round % 2)  // counts at their largest
            for (int list = 0; list < wa::kListCountNo; ++list)
                wa::SetListCount(Image(), list, 0xFFFF);
        // The results of the direct runs are not compared: each must just return without reading
        // outside the image.
        for (const int32_t argument : {2, 3, 5, 6})
            indDataChecks::Run(CL_Check_User_Tone_Encode, argument, Image());
        indDataChecks::Run(CL_Check_Program_Key, 0, Image());
        indDataChecks::Run(CL_Check_Mch_Opration, 0, Image());
        const indWarnResult result = indWarnCheck::Run(Image());
        // In these seeded rounds the random bytes leave at least one error, and each reported link
        // keeps its own details entry.
        EXPECT_GT(result.errorCount, 0);
        EXPECT_EQ(result.errorDetails.size(), result.errors.size());
        EXPECT_EQ(result.warningDetails.size(), result.warnings.size());
    }
}
