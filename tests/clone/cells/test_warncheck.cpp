// The warning check list: the built-in checks over the working image and the overlay checks
// served through the handler, on a real document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandlerFixture.h"
#include "clone/cells/indWarnCheck.h"

using namespace handlertest;

namespace {

constexpr int32_t kName = 16;
constexpr int32_t kTalkGroupCount = 268;

void PutText(cmcEeprom& image, int32_t a, const std::string& text, int n) {
    for (int i = 0; i < n; ++i)
        image.SetByte(a + i, i < int(text.size()) ? uint8_t(text[size_t(i)]) : uint8_t(' '));
}

class WarnCheck : public Handler {
  protected:
    void SetUp() override {
        Handler::SetUp();
        Image().SetByte(832, 0);  // a first special channel is set
    }
    // A complete channel of a system: named, with a frequency, one talk group and (LTR) a
    // repeater and repeater number.
    int Complete(int system) {
        const int k = wa::AddChannel(Image(), system);
        EXPECT_GE(k, 0);
        const int32_t r = wa::RecordAddress(system, k);
        PutText(Image(), r + kName, "CHAN", 8);
        if (system == 0) wa::Put32(Image(), r + 30, 451000000);
        if (system >= 2) wa::Put32(Image(), r + 28, 452000000);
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
    EXPECT_EQ(result.errorCount, 4);
    EXPECT_EQ(result.errors,
              (std::vector<std::string>{"[St_Mch]GI_Sheet_Mch,P 1", "[St_Mch]GI_Sheet_Mch,L 2",
                                        "[St_Mch]GI_Sheet_Mch,C 3", "[St_Mch]GI_Sheet_Mch,T 4"}));
}

TEST_F(WarnCheck, SecondSeedFrequencyZeroIsOneError) {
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

TEST_F(WarnCheck, StationTextWithoutIdIsAnError) {
    wa::SetListCount(Image(), wa::kListStations, 2);
    Image().SetByte(wa::kStations, 5);
    Image().SetByte(wa::kStations + 10, 6);
    EXPECT_EQ(RunBuiltIn().errorCount, 0);
    Image().SetByte(wa::kStations + 10, 0);
    EXPECT_EQ(RunBuiltIn().errors, std::vector<std::string>{"[St_Mch]GI_Sheet_AsidText,A 10"});
}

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
        Image().SetByte(832, 0);
        for (int s = 0; s < 4; ++s) Complete(s);
        // The spoilt channel is the system's second one: the check goes past the first.
        const int k = Complete(c.system);
        c.spoil(Image(), wa::RecordAddress(c.system, k));
        const indWarnResult result = RunBuiltIn();
        EXPECT_EQ(result.errors, std::vector<std::string>{indWarnCheck::SystemLink(c.system)});
    }
}

TEST_F(WarnCheck, OverlayChecksAreServedThroughTheHandler) {
    Populate();
    windows.listNumber = 0;
    const std::vector<std::string> lines = {"{(%CL_Check_Mch_Opration:[St_Mch]GI_Sheet_MchOp,O 0)}",
                                            "{(%CL_Check_Program_Key:[St_Common]GI_Sheet_Keys)}",
                                            "#", "never read"};
    indChRecord r;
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
    indActiveCell::SetHost(nullptr);
    indDocument document;
    modeltest::FreshImage(document.Working());
    document.Working().SetByte(832, 0);
    wa::SetListCount(document.Working(), wa::kListSeeds, 1);
    EXPECT_EQ(indWarnCheck::RunOnDocument(document).errorCount, 1);
    EXPECT_EQ(indActiveCell::Host(), nullptr);
    indActiveCell::SetHost(&host);
}
