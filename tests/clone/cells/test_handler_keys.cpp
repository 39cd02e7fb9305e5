// The data keys: every value lands in exactly its own bits of the image (or of the working
// record), and the side effects that go with some keys.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "HandlerFixture.h"
#include "clone/model/indChRecord.h"

using namespace handlertest;

namespace {

// One byte of the image, or of a record, together with the bits a key may change in it.
struct Bits {
    int32_t address;
    uint8_t mask;
};

// How the value is changed: a step with Space, or an entered text.
std::vector<Bits> Span(int32_t address, int n) {
    // Span(448, 16) covers the whole bytes 448 to 463.
    std::vector<Bits> v;
    for (int i = 0; i < n; ++i) v.push_back({address + i, 0xFF});
    return v;
}

struct SettingCase {
    int32_t key;
    std::vector<Bits> bits;  // where the key's value may change the image, and nothing else
    // The text to type into the cell; null means the value is stepped once with Space.
    const char* entered = nullptr;
};

// clang-format off
const SettingCase kSettingCases[] = {
    {CL_KDisp_Key_Conv_LeftUp, {{835, 0xFF}, {836, 0xFF}}},
    {CL_KDisp_Key_Conv_P3, {{865, 0xFF}, {866, 0xFF}}},
    {CL_KDisp_Key_Conv_A, {{870, 0xFF}, {871, 0xFF}, {872, 0xFF}}},
    {CL_KDisp_Key_Conv_F, {{900, 0xFF}, {901, 0xFF}, {902, 0xFF}}},
    {CL_KDisp_RotarySel, {{337, 0x08}}},
    {CL_KDisp_Tenkey_DTMF, {{337, 0x04}}},
    {CL_KDisp_Ptt_OverTone, {{752, 0x40}}},
    {CL_SetM_Backlight, {{286, 0x03}}},
    {CL_SetM_RingerOn, {{287, 0x10}}},
    {CL_SetM_BeepOn, {{755, 0x08}}},
    {CL_SetM_BeepLev, {{273, 0x4F}}},
    {CL_SetM_SqlLev, {{274, 0xFF}}},
    {CL_SetM_AudioFilt, {{286, 0x0C}}},
    {CL_SetM_MicGain, {{276, 0xFF}}},
    {CL_SetM_BattVolDisp, {{287, 0x40}}},
    {CL_SetM_SysInfoDisp, {{287, 0x20}}},
    {CL_USetM_Backlight, {{320, 0x80}}},
    {CL_USetM_SqlLev, {{320, 0x10}}},
    {CL_USetM_RunTime, {{320, 0x01}}},
    {CL_Comm_UserPassword, {{304, 0xFF}, {305, 0xFF}}, "1234"},
    {CL_Comm_DealerPasscode, {{306, 0xFF}, {307, 0xFF}, {308, 0xFF}}, "654321"},
    {CL_Comm_PwrOnPassword, {{341, 0x20}}},
    {CL_Comm_AtResetTimer_A, {{368, 0xFF}}},
    {CL_Comm_CloneComment1, Span(448, 16), "ABC"},
    {CL_Comm_CloneComment2, Span(464, 16), "XY"},
    {CL_Comm_Scrm_Type, {{309, 0x08}}},
    {CL_Comm_Scrm_SyncCapture, {{309, 0xC0}}},
    {CL_Comm_Scrm_GroupCode, {{309, 0x03}}},
    {CL_Comm_Scrm_TStartTiming, {{309, 0x30}}},
    {CL_Comm_PwrSave_Timer1, {{432, 0xFF}}},
    {CL_Comm_ManDown_ON, {{338, 0x10}}},
    {CL_Comm_Siren_Timer, {{435, 0xFF}}},
    {CL_Comm_TRDataOut, {{339, 0x04}}},
    {CL_Comm_RevertPwrUp, {{753, 0x04}}},
    {CL_Comm_InvTxData, {{752, 0x02}}},
    {CL_Comm_InvRxData, {{752, 0x01}}},
    {CL_Comm_NumHangBit, {{767, 0xFF}}},
    {CL_Comm_Pp_OfsType, {{340, 0x18}}},
    {CL_Comm_Pp_OfsFreq, {{310, 0xFF}, {311, 0xFF}, {312, 0xFF}, {313, 0xFF}}, "1.25"},
    {CL_Comm_OdoMeterWr, {{754, 0x80}}},
    {CL_Comm_BattBeep, {{755, 0x80}}},
    {CL_Comm_RssiLosTone, {{744, 0x02}}},
    {CL_Timer_ResumeDelay, {{790, 0xFF}}},
    {CL_Timer_GroupRevert, {{788, 0xFF}, {789, 0xFF}}, "2"},
    {CL_Timer_ScanInterval, {{914, 0xFF}, {915, 0xFF}}, "1"},
    {CL_Trunk_HandMelody, {{820, 0xFF}}},
    {CL_Trunk_ReacquireTime, {{826, 0xFF}}, "120"},
    {CL_Trunk_RoamingWait, {{830, 0xFF}, {831, 0xFF}}, "3"},
    {CL_Field_ResetMelody, {{601, 0xFF}}},
    {CL_Field_RunTimeLimitEnable, {{755, 0x20}}},
    {CL_Field_RunTimeLimit, Span(692, 4), "0:10:00"},
    {CL_Field_PwrOnPassword, Span(658, 8), "12"},
    {CL_Field_SerialNum, Span(602, 8), "7"},
    {CL_Field_IgnitionSw, {{286, 0x10}}},
    {CL_Exp_Emer_StartRepeat, {{363, 0xFF}}},
    {CL_Exp_ClShift, {{340, 0x03}}},
    {CL_Exp_BattTypeChange, {{340, 0x04}, {339, 0x02}}},
    {CL_Exp_PttSw, {{341, 0x40}}},
    {CL_ScanList_ScanMode, {{436, 0x2F}}},
    {CL_ScanList_PwrSave, {{436, 0x10}}},
    {CL_ScanComm_PwrOnScan, {{339, 0x80}}},
    {CL_5TRx_AutoTxTimer, {{371, 0xFF}}},
    {CL_Maker_SqlDelay_Op, {{11, 0x80}}},
    {CL_Maker_Dtcs_RxPolar, {{11, 0x20}}},
    {CL_Maker_Dtcs_Decode, {{35, 0xFF}}},
    {CL_Maker_ON_Timer2, {{39, 0xFF}}},
    {CL_Maker_IfFreq, {{16, 0xFF}, {17, 0xFF}, {18, 0xFF}, {19, 0xFF}}, "-0.5"},
    {CL_Maker_Pll_Type, {{11, 0x03}}},
    {CL_Maker_Pll_Reference, {{20, 0xFF}, {21, 0xFF}, {22, 0xFF}, {23, 0xFF}}, "12.8"},
    {CL_Maker_SetModeAccess, {{11, 0x08}}},
    {CL_Maker_RxMuteSelect, {{11, 0x10}}},
    {CL_Maker_mSFBW, {{50, 0xFF}}},
    {CL_Maker_mBFRQ, {{48, 0xFF}, {49, 0xFF}}},
    {CL_Maker_mSQLM2, {{78, 0xFF}}},
    {CL_Maker_mCTNB6, {{123, 0xFF}}},
    {CL_Maker_mBPFM, {{54, 0xFF}}},
    {CL_Maker_mRFPV2, {{130, 0xFF}}},
    {CL_Maker_mRSSISL, {{134, 0xFF}}},
    {CL_Maker_mLSDN, {{142, 0xFF}, {143, 0xFF}}, "4660"},
};
// clang-format on

bool Allowed(const std::vector<Bits>& bits, int32_t address, uint8_t changed) {
    // Only the first entry for an address counts, and the change passes when no bit outside its
    // mask flipped. An address with no entry fails, so a change to any unlisted byte fails the
    // test.
    for (const Bits& b : bits)
        if (b.address == address) return (changed & ~b.mask) == 0;
    return false;
}

}  // namespace

TEST_F(Handler, SettingKeysChangeOnlyTheirOwnBits) {
    Populate();
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(std::string(cmcCellNames::KeyName(c.key)));
        cmcEeprom before;
        before.Assign(Image());
        // Cases with a text type it in; the others press Space once, which steps a choice to its
        // next item.
        const Served s = c.entered ? Enter(CT_Null, c.key, 0, c.entered)
                                   : Key(CT_Null, c.key, 0, cmcCellCapsule::kKeySpace);
        EXPECT_EQ(s.text.find("*Yet*"), std::string::npos);
        const std::vector<int32_t> diff = Differences(before, Image());
        // Each case must change something, so a key that ignores its input fails too.
        EXPECT_FALSE(diff.empty()) << "the value did not change";
        for (int32_t a : diff) {
            // XOR of the old and new byte gives the bits that changed.
            EXPECT_TRUE(Allowed(c.bits, a, before.GetByte(a) ^ Image().GetByte(a)))
                << "byte " << a << " changed from " << int(before.GetByte(a)) << " to "
                << int(Image().GetByte(a));
        }
    }
}

TEST_F(Handler, BeepLevelOf105StoresLevel5AndTheFlag) {
    Populate();
    // The bits 0x30 are set beforehand to show that the key touches only 0x4F.
    Image().SetByte(273, 0x30);
    // 105 is level 5 plus the 0x40 flag. It is stored as 0x30 | 0x40 | 5 = 0x75 and shown as "Vol.
    // 5".
    Choose(CT_Null, CL_SetM_BeepLev, 0, 105);
    EXPECT_EQ(Image().GetByte(273), 0x30 | 0x40 | 5);
    EXPECT_EQ(Key(CT_Null, CL_SetM_BeepLev, 0, 0).text, "Vol. 5");
    Choose(CT_Null, CL_SetM_BeepLev, 0, 3);
    // A plain level clears the flag again.
    EXPECT_EQ(Image().GetByte(273), 0x30 | 3);
}

TEST_F(Handler, KeyAssignmentStoresTheFunctionAndItsKeyByte) {
    Populate();
    Image().SetByte(882, 0);
    // Function 12 goes into the 16-bit word at 883, and the key byte before it, 882, becomes 76.
    Choose(CT_Null, CL_KDisp_Key_Conv_C, 0, 12);
    EXPECT_EQ(wa::Get16(Image(), 883), 12);
    EXPECT_EQ(Image().GetByte(882), 76);
    // The keys without a key byte leave the byte before them alone.
    Image().SetByte(834, 0x5A);
    // LeftUp's word at 835 has no key byte, so 834 keeps its 0x5A.
    Choose(CT_Null, CL_KDisp_Key_Conv_LeftUp, 0, 3);
    EXPECT_EQ(wa::Get16(Image(), 835), 3);
    EXPECT_EQ(Image().GetByte(834), 0x5A);
}

TEST_F(Handler, UserSettingEnableBitsCountFromTheLowestBit) {
    Populate();
    Image().SetByte(320, 0);
    // Item 1 sets 0x10, the bit this key's row in kSettingCases allows.
    Choose(CT_Null, CL_USetM_SqlLev, 0, 1);
    EXPECT_EQ(Image().GetByte(320), 0x10);
}

TEST_F(Handler, ChoiceCellStepsWithSpaceAndBackspaceAndOpensItsListWithEnter) {
    Populate();
    Image().SetByte(286, 0);  // backlight 0 (OFF)
    // Space steps the two low bits of 286 from 0 to 1 and returns 0, so nothing is opened.
    Served s = Key(CT_Null, CL_SetM_Backlight, 0, cmcCellCapsule::kKeySpace);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(Image().GetByte(286) & 3, 1);
    s = Key(CT_Null, CL_SetM_Backlight, 0, cmcCellCapsule::kKeyBackspace);
    EXPECT_EQ(Image().GetByte(286) & 3, 0);
    s = Key(CT_Null, CL_SetM_Backlight, 0, cmcCellCapsule::kKeyBackspace);
    EXPECT_EQ(Image().GetByte(286) & 3, 3) << "stepping back from the first item wraps";
    cmcEeprom before;
    before.Assign(Image());
    // Enter returns 1 and asks for the selection popup over the key's list, without writing
    // anything.
    s = Key(CT_Null, CL_SetM_Backlight, 0, cmcCellCapsule::kKeyEnter);
    EXPECT_EQ(s.result, 1);
    ASSERT_EQ(edits.kinds.size(), 1u);
    EXPECT_EQ(edits.kinds[0], cmcEditRequest::kSelectionPopup);
    EXPECT_EQ(edits.lists[0], "GI_Sheet_Sel_SetM_Backlight");
    EXPECT_TRUE(before.Equal(Image()));
}

TEST_F(Handler, SettingsThatDecideOtherCellsRepaintEverything) {
    Populate();
    // Bit 0x20 of changeBits asks for a full repaint, and only settings that decide other cells
    // set it.
    EXPECT_EQ(Key(CT_Null, CL_Comm_ManDown_ON, 0, ' ').changeBits & 0x20, 0x20u);
    EXPECT_EQ(Key(CT_Null, CL_SetM_RingerOn, 0, ' ').changeBits & 0x20, 0u);
    // The offset frequency is drawn silver while the offset type does not use it.
    Image().SetByte(340, 0);
    EXPECT_TRUE(Key(CT_Null, CL_Comm_Pp_OfsFreq, 0, 0).coloured);
    Image().SetByte(340, 0x10);
    EXPECT_FALSE(Key(CT_Null, CL_Comm_Pp_OfsFreq, 0, 0).coloured);
}

TEST_F(Handler, RunTimeIsShownInMinutesAndTheTotalIsReadOnly) {
    Populate();
    // 25 h 7 min is 90420 seconds, shown as 1:01:07, that is 1 day, 1 hour and 7 minutes.
    wa::Put32(Image(), 736, 3600 * 25 + 60 * 7);
    cmcEeprom before;
    before.Assign(Image());
    // The total is read-only, so the entry writes nothing.
    const Served s = Enter(CT_Null, CL_Field_TotalRadioRunTime, 0, "1:00");
    EXPECT_TRUE(before.Equal(Image()));
    EXPECT_EQ(s.text, "1:01:07");
    Enter(CT_Null, CL_Field_RunTimeLimit, 0, "0:02:30");
    // "0:02:30" is 2 h 30 min, stored as 150 × 60 = 9000 seconds.
    EXPECT_EQ(wa::Get32(Image(), 692), 150u * 60);
}

// ---- record keys ----------------------------------------------------------------------------

namespace {

struct RecordCase {
    int32_t key;
    char system;
    std::vector<Bits> bits;  // record offsets
    // The text to type; null steps the value with Space.
    const char* entered = nullptr;
};

// clang-format off
const RecordCase kRecordCases[] = {
    {CL_Mch_RxMon, 'C', {{4, 0x04}}},
    {CL_Mch_ComPand, 'C', {{4, 0x10}}},
    {CL_Mch_ScnEna, 'T', {{4, 0x20}}},
    {CL_Mch_RsmDly, 'C', {{4, 0x40}}},
    {CL_Mch_PwrSave, 'C', {{4, 0x80}}},
    {CL_Mch_Lockout, 'C', {{4, 0x02}, {6, 0x80}}},
    {CL_Mch_Scrm_On, 'C', {{5, 0x01}}},
    {CL_Mch_Scrm_On2, 'C', {{5, 0x02}}},
    {CL_Mch_AbcdT, 'C', {{5, 0x08}}},
    {CL_Mch_BlkMd, 'P', {{6, 0x01}}},
    {CL_Mch_DeadB, 'C', {{6, 0x20}}},
    {CL_Mch_AtbBk, 'C', {{7, 0x01}}},
    {CL_Mch_AutRst, 'C', {{7, 0x08}}},
    {CL_Mch_UsrEdt, 'P', {{8, 0x03}}},
    {CL_Mch_EdtTg, 'P', {{8, 0x0C}}},
    {CL_Mch_GrpSel, 'L', {{8, 0x10}}},
    {CL_Mch_TxInh, 'C', {{32, 0x80}}},
    {CL_Mch_Nar, 'C', {{36, 0x04}}},
    {CL_Mch_Nar2, 'P', {{4, 0x08}}},
    {CL_Mch_RfPo, 'T', {{36, 0x10}}},
    {CL_Mch_LastS, 'P', {{24, 0x01}, {48, 0x01}}},
    {CL_Mch_RssiAve, 'P', {{24, 0x02}, {48, 0x02}}},
    {CL_Mch_RoamInh, 'P', {{25, 0x02}, {49, 0x02}}},
    {CL_Mch_FixDcc, 'P', {{25, 0x04}, {49, 0x04}}},
    {CL_Mch_RssiArea, 'P', {{25, 0x80}, {49, 0x80}}},
    {CL_Mch_ColCode, 'P', {{28, 0x03}}},
    {CL_Mch_NearS, 'P', {{53, 0xF0}}},
    {CL_Mch_FarS, 'P', {{53, 0x0F}}},
    {CL_Mch_PartTG, 'P', {{26, 0xFF}, {27, 0xFF}}, "1234"},
    {CL_Mch_HsidId, 'P', {{38, 0xFF}, {39, 0xFF}}, "4321"},
    {CL_Mch_AsidId, 'P', {{40, 0x7F}}, "99"},
    {CL_Mch_FreqR, 'C', {{28, 0xFF}, {29, 0xFF}, {30, 0xFF}, {31, 0xFF},
                         {32, 0x7F}, {33, 0xFF}, {34, 0xFF}, {35, 0xFF}}, "146.52"},
    {CL_Mch_Text, 'C', {{16, 0xFF}, {17, 0xFF}, {18, 0xFF}, {19, 0xFF},
                        {20, 0xFF}, {21, 0xFF}, {22, 0xFF}, {23, 0xFF}}, "NEWNAME"},
};
// clang-format on

}  // namespace

TEST_F(Handler, RecordKeysChangeOnlyTheirFieldOfTheRecord) {
    Populate();
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(std::string(cmcCellNames::KeyName(c.key)) + " " + c.system);
        // Each case runs on the system its letter names, and list 1 + system holds that system's
        // channels.
        ShowSystem(c.system);
        const int system = wa::SystemOfLetter(c.system);
        ASSERT_GT(wa::ListCount(Image(), 1 + system), 0);
        const int32_t record = wa::RecordAddress(system, 0);
        indChRecord named;  // a channel in use: an empty one sends its keys to the name
        ASSERT_TRUE(named.Load(Image(), kKindChannel1, 0, {system, system, 0}));
        named.SetText(indField::Name, "NAMED");
        named.Store(Image());
        cmcEeprom before;
        before.Assign(Image());
        const Served s = c.entered ? Enter(CT_Mch, c.key, 0, c.entered)
                                   : Key(CT_Mch, c.key, 0, cmcCellCapsule::kKeySpace);
        EXPECT_EQ(s.text.find("*Yet*"), std::string::npos);
        // A record key sets 0x08 so that its row is repainted.
        EXPECT_NE(s.changeBits & 0x08, 0u) << "a record key repaints its row";
        const std::vector<int32_t> diff = Differences(before, Image());
        EXPECT_FALSE(diff.empty()) << "the value did not change";
        for (int32_t a : diff) {
            // Addresses are taken relative to the record, so the masks are record offsets.
            EXPECT_TRUE(Allowed(c.bits, a - record, before.GetByte(a) ^ Image().GetByte(a)))
                << "record byte " << a - record;
        }
    }
}

TEST_F(Handler, ToneOfAChannelIsStoredWithItsFlags) {
    Populate();
    ShowSystem('C');
    // Suffix N stores 0x8000 along with the octal code, and "754I" on the transmit tone gives
    // 0x9000.
    Enter(CT_Mch, CL_Mch_CTone_R, 0, "023N");
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindChannel17, 0, {2, 2, 0}));
    EXPECT_EQ(r.Get(indField::ToneR), 0x8000u | 023);
    // The stored flags read back as the same text.
    EXPECT_EQ(Key(CT_Mch, CL_Mch_CTone_R, 0, 0).text, "023N");
    Enter(CT_Mch, CL_Mch_CTone_T, 0, "754I");
    ASSERT_TRUE(r.Load(Image(), kKindChannel17, 0, {2, 2, 0}));
    EXPECT_EQ(r.Get(indField::ToneT), 0x9000u | 0754);
}

TEST_F(Handler, TransmitFrequencyOfAnInhibitedChannelIsSilver) {
    Populate();
    ShowSystem('C');
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindChannel17, 0, {2, 2, 0}));
    r.Set(indField::FreqR, 450000000);
    r.Set(indField::TxInh, 1);
    r.Store(Image());
    // Key 0 only serves the cell and returns its text and colour.
    const Served s = Key(CT_Mch, CL_Mch_FreqT, 0, 0);
    EXPECT_TRUE(s.coloured);
    // 0xC0C0C0 is silver.
    EXPECT_EQ(s.colour, 0xC0C0C0u);
}

TEST_F(Handler, ChannelAttributeSetsAndClearsTheSpecialPositions) {
    Populate();
    ShowSystem('C');
    Image().SetByte(832, 255);
    // With no priority channel, resultBits 0x08 marks the cell.
    EXPECT_TRUE(Key(CT_Mch, CL_Mch_Atr, 0, 0).resultBits & 0x08) << "marked without priority";
    const int pos = wa::Find(Image(), wa::kCodeConv, 0);
    ASSERT_NE(pos, 255);
    // Attribute 1 writes this channel's list position into 832, and the cell then shows "Pr".
    Choose(CT_Mch, CL_Mch_Atr, 0, 1);
    EXPECT_EQ(Image().GetByte(832), pos);
    EXPECT_EQ(Key(CT_Mch, CL_Mch_Atr, 0, 0).text, "Pr");
    // Attribute 8 writes the position to 328 and sets 0x20 of 338; attribute 9 clears that bit
    // again.
    Choose(CT_Mch, CL_Mch_Atr, 0, 8);
    EXPECT_EQ(Image().GetByte(328), pos);
    EXPECT_TRUE(Image().GetByte(338) & 0x20);
    Choose(CT_Mch, CL_Mch_Atr, 0, 9);
    EXPECT_FALSE(Image().GetByte(338) & 0x20);
    // Attribute 2 resets the priority byte to 255.
    Choose(CT_Mch, CL_Mch_Atr, 0, 2);
    EXPECT_EQ(Image().GetByte(832), 255);
}
