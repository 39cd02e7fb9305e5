// The data keys of the cell handler: where each value lives and which codec shows and edits it.
//
// Setting keys address fixed bytes of the memory image: one table row per key gives the image
// field, the codec with its parameters and what else changes with the value. Record keys address
// a field of the working record that the handler loaded for the cell's category and argument;
// after a change the record is stored back whole.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcCodec.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcFCache.h"
#include "clone/cells/cmcImageField.h"
#include "clone/cells/cmcSegment.h"
#include "clone/cells/indCellCall.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"

namespace {

using Cap = cmcCellCapsule;
using F = indField;

// Writes a printf-style result into the capsule's display text through a 64-byte buffer. It suits
// short numeric labels only.
template <typename... Args>
void Format(Cap& cap, const char* format, Args... args) {
    char buf[64];
    // snprintf returns the length the text would have had, or a negative value on failure. That is
    // why the result is clamped before use.
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    // The clamp keeps the length between 0 and 63, so output that was cut off, or failed, still
    // gives a valid string. For example, a 70-character result is kept as its first 63 characters,
    // and an error yields an empty text.
    cap.displayText.assign(buf, static_cast<size_t>(std::clamp(n, 0, int(sizeof buf) - 1)));
}

// ---- setting keys ---------------------------------------------------------------------------

enum class SK : uint8_t {
    Choice,      // choice list over the field
    UserBit,     // one bit of byte 320 through GI_Sheet_Sel_UserSetEnable (a = bit, 0 lowest)
    Int,         // integer a to b
    ByteTimer,   // byte timer: a units per second, b = 1 when 0 means off
    TableTimer,  // the timer table under the key
    Digits,      // a decimal digits, two per byte, high nibble first
    Text,        // fixed text of a bytes
    Dec,         // decimal with the preset a
    RunTimeRO,   // seconds shown as run time in minutes, read-only
    RunTimeRW,   // seconds edited as run time in minutes
    BeepLev,     // 273: bits 3-0 level, bit 6 = 100
    ScanMode,    // 436: bit 5 as 32 + bits 3-0
    BattType,    // 340 bit 2 (high) and 339 bit 1 (low)
    Reacquire,   // 826 in 10 ms units, shown "%3d.000"
    DtcsDecode,  // 35: shown 12 to 23, stored shown - 11
    KeyAssign,   // 16-bit function number; a: the byte before the key set to b on a change
};

// A setting row with this flag ORs kChangeAll into the call's change bits after a change.
constexpr uint8_t kAll = 0x01;       // change bit 0x20
// The record store happens only when a record is loaded and an image is present. It also sets
// kChangeRow.
constexpr uint8_t kStore = 0x02;     // the working record is stored too
// Applied after the Dec codec runs, whether or not the value changed. It only colours the text, so
// the value stays editable.
constexpr uint8_t kSilverPp = 0x04;  // silver while 340 bit 4 is clear

// One row of the setting table. It holds the cell key, the image field it addresses, the codec
// that serves it, an optional list name for choice-style codecs, and two codec parameters a and b
// whose meaning depends on the codec (see the SK comments). It also holds the change flags above.
struct SettingKey {
    int32_t key;
    cmcImageField field;
    SK codec;
    const char* list;
    int32_t a;
    int32_t b;
    uint8_t flags;
};

// Bits addresses a bit range inside one byte. Byte, SByte, Word and Long address 1, 2 or 4 whole
// bytes with no bit range. SByte, and Long with isSigned set, make the field signed.
constexpr cmcImageField Bits(int32_t at, uint8_t low, uint8_t width) {
    return {at, 1, low, width, false};
}
constexpr cmcImageField Byte(int32_t at) {
    return {at, 1, 0, 0, false};
}
constexpr cmcImageField SByte(int32_t at) {
    return {at, 1, 0, 0, true};
}
constexpr cmcImageField Word(int32_t at) {
    return {at, 2, 0, 0, false};
}
constexpr cmcImageField Long(int32_t at, bool isSigned = false) {
    return {at, 4, 0, 0, isSigned};
}

// List names shared by many rows. Each is passed unchanged to the codecs, which look the list up
// by name.
constexpr const char* kOnOff = "GI_Sheet_Sel_Misc_OnOff";
constexpr const char* kOnOffI = "GI_Sheet_Sel_Misc_OnOff_I";
constexpr const char* kEnD2 = "GI_Sheet_Sel_Misc_Enable_D2";
constexpr const char* kEnD2I = "GI_Sheet_Sel_Misc_Enable_D2_I";
constexpr const char* kKeys = "GI_Sheet_Sel_Keys_Ltr";
constexpr const char* kMelody = "GI_Sheet_Sel_Melody";

// The row builders fill in codec and parameters so that the table stays one call per key. CH makes
// a choice row over any field, with optional change flags.
constexpr SettingKey CH(int32_t key, cmcImageField f, const char* list, uint8_t flags = 0) {
    return {key, f, SK::Choice, list, 0, 0, flags};
}
// All user bits live in byte 320. The bit number goes into a and is converted for the codec in
// ServeSetting.
constexpr SettingKey UB(int32_t key, int bit) {
    return {key, Byte(320), SK::UserBit, nullptr, bit, 0, 0};
}
// UBY gives an unsigned byte edited as an integer from 0 to 255. SBY gives a signed byte edited
// from -128 to 127.
constexpr SettingKey UBY(int32_t key, int32_t at) {
    return {key, Byte(at), SK::Int, nullptr, 0, 255, 0};
}
constexpr SettingKey SBY(int32_t key, int32_t at) {
    return {key, SByte(at), SK::Int, nullptr, -128, 127, 0};
}
// BT stores the units per second in a and the "0 means off" flag as 1 or 0 in b. Both are passed
// to TimerParams::Byte.
constexpr SettingKey BT(int32_t key, int32_t at, int32_t units, bool off = false) {
    return {key, Byte(at), SK::ByteTimer, nullptr, units, off ? 1 : 0, 0};
}
// TT passes no parameters. The Timer codec is given the cell key itself, so the key selects its
// own timer table. A width of 2 gives a 16-bit field, and any other value gives one byte.
constexpr SettingKey TT(int32_t key, int32_t at, int bytes) {
    return {key, bytes == 2 ? Word(at) : Byte(at), SK::TableTimer, nullptr, 0, 0, 0};
}
// With a side value, a becomes the address just before the key word, and b the side value. For
// example, KA(CL_KDisp_Key_Conv_A, 871, 74) writes 74 into byte 870 whenever the assignment
// changes. Without a side value, a is -1 and nothing extra is written.
constexpr SettingKey KA(int32_t key, int32_t at, int32_t side = 0) {
    return {key, Word(at), SK::KeyAssign, kKeys, side ? at - 1 : -1, side, 0};
}

// clang-format off
constexpr SettingKey kSettings[] = {
    KA(CL_KDisp_Key_Conv_LeftUp, 835), KA(CL_KDisp_Key_Conv_LeftDn, 841),
    KA(CL_KDisp_Key_Conv_P0, 847), KA(CL_KDisp_Key_Conv_P1, 853),
    KA(CL_KDisp_Key_Conv_P2, 859), KA(CL_KDisp_Key_Conv_P3, 865),
    KA(CL_KDisp_Key_Conv_A, 871, 74), KA(CL_KDisp_Key_Conv_B, 877, 75),
    KA(CL_KDisp_Key_Conv_C, 883, 76), KA(CL_KDisp_Key_Conv_D, 889, 77),
    KA(CL_KDisp_Key_Conv_E, 895, 78), KA(CL_KDisp_Key_Conv_F, 901, 79),
    CH(CL_KDisp_RotarySel, Bits(337, 3, 1), "GI_Sheet_Sel_KDisp_Rotary", kStore),
    CH(CL_KDisp_Tenkey_DTMF, Bits(337, 2, 1), kEnD2I),
    CH(CL_KDisp_Ptt_OverTone, Bits(752, 6, 1), kOnOff, kStore),
    CH(CL_SetM_Backlight, Bits(286, 0, 2), "GI_Sheet_Sel_SetM_Backlight"),
    CH(CL_SetM_RingerOn, Bits(287, 4, 1), kOnOff),
    CH(CL_SetM_BeepOn, Bits(755, 3, 1), kOnOffI),
    {CL_SetM_BeepLev, Byte(273), SK::BeepLev, "GI_Sheet_Sel_SetM_BeepLev", 0, 0, 0},
    UBY(CL_SetM_SqlLev, 274), UBY(CL_SetM_AFMinLev, 275),
    CH(CL_SetM_AudioFilt, Bits(286, 2, 2), "GI_Sheet_Sel_SetM_AudioFilt"),
    CH(CL_SetM_MicGain, Byte(276), "GI_Sheet_Sel_SetM_MicGain"),
    CH(CL_SetM_BattVolDisp, Bits(287, 6, 1), kOnOff),
    CH(CL_SetM_SysInfoDisp, Bits(287, 5, 1), kOnOff),
    {CL_SetM_RunTime, Long(736), SK::RunTimeRO, nullptr, 0, 0, 0},
    UB(CL_USetM_Backlight, 7), UB(CL_USetM_RingerOn, 6), UB(CL_USetM_BeepOn, 5),
    UB(CL_USetM_SqlLev, 4), UB(CL_USetM_MicGain, 3), UB(CL_USetM_BattVolDisp, 2),
    UB(CL_USetM_SysInfoDisp, 1), UB(CL_USetM_RunTime, 0),
    {CL_Comm_UserPassword, Word(304), SK::Digits, nullptr, 4, 0, 0},
    {CL_Comm_DealerPasscode, {306, 3, 0, 0, false}, SK::Digits, nullptr, 6, 0, 0},
    CH(CL_Comm_PwrOnPassword, Bits(341, 5, 1), kOnOff),
    BT(CL_Comm_AtResetTimer_A, 368, 1, true),
    {CL_Comm_CloneComment1, Byte(448), SK::Text, nullptr, 16, 0, 0},
    {CL_Comm_CloneComment2, Byte(464), SK::Text, nullptr, 16, 0, 0},
    CH(CL_Comm_Scrm_Type, Bits(309, 3, 1), "GI_Sheet_Sel_Comm_Scrm_Type", kAll),
    CH(CL_Comm_Scrm_SyncCapture, Bits(309, 6, 2), "GI_Sheet_Sel_Comm_Scrm_SyncCapture"),
    CH(CL_Comm_Scrm_GroupCode, Bits(309, 0, 2), "GI_Sheet_Sel_Comm_Scrm_GroupCode"),
    CH(CL_Comm_Scrm_TStartTiming, Bits(309, 4, 2), "GI_Sheet_Sel_Comm_Scrm_ToneStartTiming"),
    BT(CL_Comm_PwrSave_Timer1, 432, 10), BT(CL_Comm_PwrSave_Timer2, 433, 1),
    CH(CL_Comm_ManDown_ON, Bits(338, 4, 1), kOnOff, kAll),
    BT(CL_Comm_ManDown_Timer, 434, 10), BT(CL_Comm_Siren_Timer, 435, 10),
    CH(CL_Comm_TRDataOut, Bits(339, 2, 1), "GI_Sheet_Sel_Comm_TransceiverDataOut"),
    CH(CL_Comm_RevertPwrUp, Bits(753, 2, 1), kEnD2),
    CH(CL_Comm_InvTxData, Bits(752, 1, 1), kOnOff),
    CH(CL_Comm_InvRxData, Bits(752, 0, 1), kOnOff),
    UBY(CL_Comm_NumPreBit, 766), UBY(CL_Comm_NumHangBit, 767),
    CH(CL_Comm_Pp_OfsType, Bits(340, 3, 2), "GI_Sheet_Sel_Comm_Pp_Ofs_Type", kAll),
    {CL_Comm_Pp_OfsFreq, Long(310, true), SK::Dec, nullptr, 0, 0, kSilverPp},
    CH(CL_Comm_TxLowPow, Bits(754, 1, 1), kEnD2),
    CH(CL_Comm_OdoMeterWr, Bits(754, 7, 1), kEnD2),
    CH(CL_Comm_DispSequence, Bits(754, 6, 1), kEnD2),
    CH(CL_Comm_RadioSound, Bits(755, 3, 1), kEnD2I),
    CH(CL_Comm_BattBeep, Bits(755, 7, 1), kEnD2),
    CH(CL_Comm_CrcLosTone, Bits(744, 0, 1), kEnD2),
    CH(CL_Comm_RssiLosTone, Bits(744, 1, 1), kEnD2),
    TT(CL_Timer_ResumeDelay, 790, 1), TT(CL_Timer_GroupRevert, 788, 2),
    TT(CL_Timer_CtcssScanDelay, 798, 2), TT(CL_Timer_DtcsScanDelay, 800, 2),
    TT(CL_Timer_ConvTurnOffCode, 764, 2), TT(CL_Timer_CdScanDelay, 796, 2),
    TT(CL_Timer_LtrScanDelay, 792, 2), TT(CL_Timer_PassportScanDelay, 794, 2),
    TT(CL_Timer_DispatchTxTot, 776, 1), TT(CL_Timer_PhoneTxTot, 777, 1),
    TT(CL_Timer_TotPreAlert, 778, 2), TT(CL_Timer_TotResetTime, 780, 2),
    TT(CL_Timer_OdometerWrInterval, 908, 2), TT(CL_Timer_BacklightTime, 759, 1),
    TT(CL_Timer_MsgHoldTime, 906, 2), TT(CL_Timer_ScanInterval, 914, 2),
    CH(CL_Trunk_HandMelody, Byte(820), kMelody),
    UBY(CL_Trunk_HandRetryLimit, 821),
    TT(CL_Trunk_HandAckWait, 822, 2), TT(CL_Trunk_FadeTime, 824, 2),
    {CL_Trunk_ReacquireTime, Byte(826), SK::Reacquire, nullptr, 0, 0, 0},
    TT(CL_Trunk_SeleCallTime, 829, 1), TT(CL_Trunk_LosCarryRoamStart, 827, 1),
    TT(CL_Trunk_SelSysRoamDelay, 828, 1), TT(CL_Trunk_RoamingWait, 830, 2),
    CH(CL_Field_ResetMelody, Byte(601), kMelody),
    CH(CL_Field_RunTimeLimitEnable, Bits(755, 5, 1), kEnD2, kAll),
    {CL_Field_RunTimeLimit, Long(692), SK::RunTimeRW, nullptr, 0, 0, 0},
    {CL_Field_TotalRadioRunTime, Long(736), SK::RunTimeRO, nullptr, 0, 0, 0},
    {CL_Field_PwrOnPassword, Byte(658), SK::Text, nullptr, 8, 0, 0},
    {CL_Field_SerialNum, Byte(602), SK::Text, nullptr, 8, 0, 0},
    CH(CL_Field_IgnitionSw, Bits(286, 4, 1), kEnD2),
    BT(CL_Exp_Emer_SwOnTimer, 361, 10), BT(CL_Exp_Emer_SwOffTimer, 362, 10),
    BT(CL_Exp_Emer_StartRepeat, 363, 1),
    CH(CL_Exp_ClShift, Bits(340, 0, 2), "GI_Sheet_Sel_Exp_ClShift"),
    {CL_Exp_BattTypeChange, Byte(340), SK::BattType, "GI_Sheet_Sel_Comm_Batt_Type", 0, 0, 0},
    CH(CL_Exp_PttSw, Bits(341, 6, 1), kEnD2I),
    {CL_ScanList_ScanMode, Byte(436), SK::ScanMode, "GI_Sheet_Sel_ScanMode", 0, 0, 0},
    CH(CL_ScanList_PwrSave, Bits(436, 4, 1), kOnOff, kStore),
    BT(CL_ScanComm_StopTimer, 357, 10),
    CH(CL_ScanComm_PwrOnScan, Bits(339, 7, 1), kOnOff),
    BT(CL_5TRx_AutoTxTimer, 371, 1),
    CH(CL_Maker_SqlDelay_Op, Bits(11, 7, 1), kOnOffI),
    TT(CL_Maker_SqlDelay_ResetTimer, 26, 1), TT(CL_Maker_Sql_SigDetTimer, 24, 1),
    TT(CL_Maker_Sql_NoiseDetTimer, 25, 1),
    UBY(CL_Maker_CtcssDec_Attack, 32), UBY(CL_Maker_CtcssDec_Release, 33),
    UBY(CL_Maker_CtcssDec_PS, 34),
    CH(CL_Maker_Dtcs_TxPolar, Bits(11, 6, 1), "GI_Sheet_Sel_Maker_DtcsPolar"),
    CH(CL_Maker_Dtcs_RxPolar, Bits(11, 5, 1), "GI_Sheet_Sel_Maker_DtcsPolar"),
    {CL_Maker_Dtcs_Decode, Byte(35), SK::DtcsDecode, nullptr, 0, 0, 0},
    BT(CL_Maker_PwrOffTimer, 37, 100), BT(CL_Maker_ON_Timer1, 38, 100),
    BT(CL_Maker_ON_Timer2, 39, 100),
    {CL_Maker_IfFreq, Long(16, true), SK::Dec, nullptr, 0, 0, 0},
    CH(CL_Maker_Pll_Type, Bits(11, 0, 2), "GI_Sheet_Sel_Maker_PllType"),
    {CL_Maker_Pll_Reference, Long(20), SK::Dec, nullptr, 1, 0, 0},
    TT(CL_Maker_Pll_TxFastTimer, 27, 1), TT(CL_Maker_Pll_RxFastTimer, 28, 1),
    TT(CL_Maker_MuteTimer_Tx, 29, 1), TT(CL_Maker_MuteTimer_Rx, 30, 1),
    CH(CL_Maker_SetModeAccess, Bits(11, 3, 1), "GI_Sheet_Sel_Misc_Enable"),
    CH(CL_Maker_RxMuteSelect, Bits(11, 4, 1), "GI_Sheet_Sel_Maker_RxMuteSel"),
    {CL_Maker_mSFBW, Byte(50), SK::Dec, nullptr, 2, 0, 0},
    {CL_Maker_mBFRQ, Word(48), SK::Dec, nullptr, 3, 0, 0},
    UBY(CL_Maker_mREF, 135),
    SBY(CL_Maker_mSQLM0, 64), SBY(CL_Maker_mSQLM1, 71), SBY(CL_Maker_mSQLM2, 78),
    SBY(CL_Maker_mSQLTS, 56), UBY(CL_Maker_mCTNV, 51),
    SBY(CL_Maker_mCTNM0, 65), SBY(CL_Maker_mCTNM1, 72), SBY(CL_Maker_mCTNM2, 79),
    SBY(CL_Maker_mLTNC0, 68), SBY(CL_Maker_mLTNC1, 75), SBY(CL_Maker_mLTNC2, 82),
    SBY(CL_Maker_mCTNTS, 57),
    SBY(CL_Maker_mCTNB0, 87), SBY(CL_Maker_mCTNB1, 93), SBY(CL_Maker_mCTNB2, 99),
    SBY(CL_Maker_mCTNB3, 105), SBY(CL_Maker_mCTNB4, 111), SBY(CL_Maker_mCTNB5, 117),
    SBY(CL_Maker_mCTNB6, 123),
    UBY(CL_Maker_mDEVV0, 66), UBY(CL_Maker_mDEVV1, 73), UBY(CL_Maker_mDEVV2, 80),
    SBY(CL_Maker_mDEVC0, 69), SBY(CL_Maker_mDEVC1, 76), SBY(CL_Maker_mDEVC2, 83),
    SBY(CL_Maker_mDEVTS, 58),
    SBY(CL_Maker_mDEVB0, 88), SBY(CL_Maker_mDEVB1, 94), SBY(CL_Maker_mDEVB2, 100),
    SBY(CL_Maker_mDEVB3, 106), SBY(CL_Maker_mDEVB4, 112), SBY(CL_Maker_mDEVB5, 118),
    SBY(CL_Maker_mDEVB6, 124),
    UBY(CL_Maker_mBALV0, 67), UBY(CL_Maker_mBALV1, 74), UBY(CL_Maker_mBALV2, 81),
    SBY(CL_Maker_mBALC0, 70), SBY(CL_Maker_mBALC1, 77), SBY(CL_Maker_mBALC2, 84),
    SBY(CL_Maker_mBALTS, 59),
    SBY(CL_Maker_mBALB0, 89), SBY(CL_Maker_mBALB1, 95), SBY(CL_Maker_mBALB2, 101),
    SBY(CL_Maker_mBALB3, 107), SBY(CL_Maker_mBALB4, 113), SBY(CL_Maker_mBALB5, 119),
    SBY(CL_Maker_mBALB6, 125),
    UBY(CL_Maker_mBPFV0, 52), UBY(CL_Maker_mBPFV1, 53), UBY(CL_Maker_mBPFM, 54),
    UBY(CL_Maker_mRFPP, 55),
    UBY(CL_Maker_mRFPV0, 128), UBY(CL_Maker_mRFPV1, 129), UBY(CL_Maker_mRFPV2, 130),
    SBY(CL_Maker_mPOWB0, 90), SBY(CL_Maker_mPOWB1, 96), SBY(CL_Maker_mPOWB2, 102),
    SBY(CL_Maker_mPOWB3, 108), SBY(CL_Maker_mPOWB4, 114), SBY(CL_Maker_mPOWB5, 120),
    SBY(CL_Maker_mPOWB6, 126),
    UBY(CL_Maker_mLVIN0, 136), UBY(CL_Maker_mLVIN1, 137),
    UBY(CL_Maker_mLVA0, 60), UBY(CL_Maker_mLVA1, 61),
    SBY(CL_Maker_mLVARB0, 85), SBY(CL_Maker_mLVARB1, 91), SBY(CL_Maker_mLVARB2, 97),
    SBY(CL_Maker_mLVARB3, 103), SBY(CL_Maker_mLVARB4, 109), SBY(CL_Maker_mLVARB5, 115),
    SBY(CL_Maker_mLVARB6, 121),
    SBY(CL_Maker_mLVATB0, 86), SBY(CL_Maker_mLVATB1, 92), SBY(CL_Maker_mLVATB2, 98),
    SBY(CL_Maker_mLVATB3, 104), SBY(CL_Maker_mLVATB4, 110), SBY(CL_Maker_mLVATB5, 116),
    SBY(CL_Maker_mLVATB6, 122),
    UBY(CL_Maker_mRSSIS1, 131), UBY(CL_Maker_mRSSIS3, 132), UBY(CL_Maker_mRSSISR, 133),
    SBY(CL_Maker_mRSSISL, 134),
    {CL_Maker_mLSDW, Word(140), SK::Int, nullptr, 0, 65535, 0},
    {CL_Maker_mLSDN, Word(142), SK::Int, nullptr, 0, 65535, 0},
};
// clang-format on

const cmcCodec::DecParams kDecimals[] = {
    {6, 4, -99.975, 99.975, 12500, 0, true, false},  // offsets: MHz with 4 decimals shown
    {6, 4, 0, 99.975, 12500, 0, true, false},        // reference frequency
    {1, 1, 0, 25.5, 1, 0, true, false},              // one decimal, a byte
    {1, 1, 0, 6553.5, 1, 0, true, false},            // one decimal, 16 bits
};

// Maps a cell key to its setting row, or to nullptr when the key is out of range or has no row.
// Both kinds of key go through ServeDataKey.
const SettingKey* FindSetting(int32_t key) {
    // The index is built once, on first use, as one slot per key up to CL_Count. Function-local
    // static initialisation runs once even with concurrent callers. If a key appeared twice in
    // kSettings, the later row would win.
    static const auto* index = [] {
        auto* t = new std::array<const SettingKey*, CL_Count>{};
        for (const SettingKey& s : kSettings) (*t)[static_cast<size_t>(s.key)] = &s;
        return t;
    }();
    // Negative keys and keys at or past CL_Count are rejected before indexing the array.
    if (key < 0 || key >= CL_Count) return nullptr;
    return (*index)[static_cast<size_t>(key)];
}

// Reads and writes a value of decimal digits, two per byte, high nibble first.
void ReadDigits(const cmcEeprom& image, int32_t at, int n, uint8_t* digits) {
    // Digit i comes from byte at + i/2: even digits from the high nibble and odd digits from the
    // low nibble. For example, bytes 0x12 0x34 give the digits 1, 2, 3, 4.
    for (int i = 0; i < n; ++i) {
        const uint8_t b = image.GetByte(at + i / 2);
        digits[i] = (i % 2 == 0) ? (b >> 4) : (b & 15);
    }
}
// Writes digits back two per byte. The caller must hold each digit within 0 to 15, because only
// the low digit is masked.
void WriteDigits(cmcEeprom& image, int32_t at, int n, const uint8_t* digits) {
    for (int i = 0; i < n; i += 2) {
        // With an odd count, the last byte's low nibble is not a digit of this value. It is read
        // back from the image and kept.
        const uint8_t lo = i + 1 < n ? digits[i + 1] : (image.GetByte(at + i / 2) & 15);
        image.SetByte(at + i / 2, static_cast<uint8_t>((digits[i] << 4) | (lo & 15)));
    }
}

// Serves one setting key directly against the image. It reads the field through the row's codec
// and writes it back only when the codec reports a change, then raises change bits according to
// the row's flags. It always returns true, so any setting key counts as served, whether or not it
// changed.
bool ServeSetting(indCall& call, const SettingKey& s) {
    Cap& cap = call.cap;
    cmcEeprom& image = *call.image;
    uint8_t& result = call.result;
    bool changed = false;
    int32_t v = 0;
    switch (s.codec) {
        case SK::Choice:
        case SK::KeyAssign:
            // KeyAssign shares the plain choice path. Only the extra side byte below sets it
            // apart.
            v = s.field.Read(image);
            if ((changed = cmcCodec::Choice(cap, v, s.list, result))) {
                s.field.Write(image, v);
                // s.a is -1 for keys without a side, so only the lettered keys A to F write their
                // side byte.
                if (s.codec == SK::KeyAssign && s.a >= 0)
                    image.SetByte(s.a, static_cast<uint8_t>(s.b));
            }
            break;
        case SK::UserBit: {
            // The codec gets a one-byte area and a bit index counted from the other end (7 - a).
            // For example, UB(..., 7) passes bit 0 and UB(..., 0) passes bit 7. The whole byte is
            // written back so the other user bits are kept.
            uint8_t area = image.GetByte(s.field.address);
            if ((changed = cmcCodec::BitChoice(cap, &area, 1, 7 - s.a, result)))
                image.SetByte(s.field.address, area);
            break;
        }
        case SK::Int:
            v = s.field.Read(image);
            // The range comes straight from the row: 0..255, -128..127 or 0..65535 by builder.
            if ((changed = cmcCodec::Integer(cap, v, cmcCodec::IntParams::Range(s.a, s.b), result)))
                s.field.Write(image, v);
            break;
        case SK::ByteTimer:
            v = s.field.Read(image);
            // Byte timers pass the units per second and the off flag into the timer codec. Table
            // timers below pass the key instead.
            if ((changed =
                     cmcCodec::Timer(cap, v, cmcCodec::TimerParams::Byte(s.a, s.b != 0), result)))
                s.field.Write(image, v);
            break;
        case SK::TableTimer:
            v = s.field.Read(image);
            if ((changed = cmcCodec::Timer(cap, v, s.key, result))) s.field.Write(image, v);
            break;
        case SK::Digits: {
            // The buffer holds 8 digits. The rows use 4 and 6 digits, so the 3-byte dealer
            // passcode field holds 6 nibbles.
            uint8_t digits[8] = {};
            ReadDigits(image, s.field.address, s.a, digits);
            if ((changed =
                     cmcCodec::DigitCode(cap, digits, static_cast<size_t>(s.a), false, result)))
                WriteDigits(image, s.field.address, s.a, digits);
            break;
        }
        case SK::Text: {
            // Both text rows fit the 16-byte buffer: the clone comments use 16 bytes and the field
            // texts use 8. The block is written back whole on a change.
            uint8_t text[16] = {};
            image.ReadBlock(s.field.address, text, s.a);
            if ((changed = cmcCodec::FixedText(cap, text, static_cast<size_t>(s.a), result)))
                image.WriteBlock(s.field.address, text, s.a);
            break;
        }
        case SK::Dec:
            v = s.field.Read(image);
            // s.a selects the kDecimals row: 0 for signed offsets, 1 for the reference frequency,
            // 2 for one decimal in a byte, 3 for one decimal in 16 bits.
            if ((changed = cmcCodec::Decimal(cap, v, kDecimals[s.a], result)))
                s.field.Write(image, v);
            // The Pp offset is drawn in silver while bit 4 of byte 340 is clear. That bit is part
            // of the field of CL_Comm_Pp_OfsType (bits 3-4 of 340), which raises kAll on a change.
            if ((s.flags & kSilverPp) && !(image.GetByte(340) & 0x10) && cap.canvas)
                cap.canvas->SetFontColour(kSilver);
            break;
        case SK::RunTimeRO:
        case SK::RunTimeRW: {
            // The field holds seconds, and minutes are shown by whole division. For example, 125 s
            // shows as 2 minutes.
            const uint32_t seconds = static_cast<uint32_t>(s.field.Read(image));
            int32_t minutes = static_cast<int32_t>(seconds / 60);
            const bool editable = s.codec == SK::RunTimeRW;
            if ((changed = cmcCodec::RunTime(cap, minutes, editable, result)) && editable)
                s.field.Write(image, minutes * 60);
            // The read-only form never reports a change, so it never raises change bits even if
            // the codec said otherwise.
            if (!editable) changed = false;
            break;
        }
        case SK::BeepLev: {
            const uint8_t b = image.GetByte(273);
            // The choice value joins bits 3-0 as the level with 100 added when bit 6 is set. For
            // example, byte 0x45 gives 5 + 100 = 105.
            v = (b & 15) + ((b & 0x40) ? 100 : 0);
            if ((changed = cmcCodec::Choice(cap, v, s.list, result))) {
                // The write splits the value back: 105 % 100 = 5 into bits 3-0, and bit 6 is set
                // because 105 >= 100. Masking with ~0x4F keeps bits 7, 5 and 4 of the byte.
                const uint8_t level = static_cast<uint8_t>((v % 100) & 15);
                image.SetByte(273,
                              static_cast<uint8_t>((b & ~0x4F) | level | (v >= 100 ? 0x40 : 0)));
            }
            break;
        }
        case SK::ScanMode: {
            const uint8_t b = image.GetByte(436);
            // Bit 5 keeps its weight of 32 in the choice value. For example, byte 0x2B gives 0x0B
            // | 0x20 = 43.
            v = (b & 15) | (b & 0x20);
            if ((changed = cmcCodec::Choice(cap, v, s.list, result)))
                image.SetByte(436, static_cast<uint8_t>((b & ~0x2F) | (v & 0x2F)));
            break;
        }
        case SK::BattType: {
            const uint8_t hi = image.GetByte(340), lo = image.GetByte(339);
            // Value bit 1 comes from bit 2 of byte 340 and value bit 0 from bit 1 of byte 339. For
            // example, 340 = 0x04 and 339 = 0x00 give choice 2.
            v = ((hi >> 2) & 1) << 1 | ((lo >> 1) & 1);
            if ((changed = cmcCodec::Choice(cap, v, s.list, result))) {
                image.SetByte(340, static_cast<uint8_t>((hi & ~0x04) | ((v & 2) ? 0x04 : 0)));
                image.SetByte(339, static_cast<uint8_t>((lo & ~0x02) | ((v & 1) ? 0x02 : 0)));
            }
            break;
        }
        case SK::Reacquire: {
            // The byte counts tens, so byte 20 is edited as 200. The codec steps by 10 from 0 to
            // 2550.
            v = image.GetByte(826) * 10;
            cmcCodec::IntParams p{0, 2550};
            p.step = 10;
            p.threeZeros = true;
            if ((changed = cmcCodec::Integer(cap, v, p, result)))
                image.SetByte(826, static_cast<uint8_t>(std::clamp(v / 10, 0, 255)));
            break;
        }
        case SK::DtcsDecode: {
            v = image.GetByte(35);
            // The stored range is 1 to 12. The offset of 11 and the final clamp are applied by the
            // codec to what is shown and entered.
            cmcCodec::IntParams p{1, 12};
            p.offset = 11;
            p.finalClamp = true;
            if ((changed = cmcCodec::Integer(cap, v, p, result)))
                image.SetByte(35, static_cast<uint8_t>(v));
            break;
        }
    }
    // Change flags are raised only after a real change, so browsing a cell never marks the
    // document.
    if (changed) {
        if (s.flags & kAll) call.changeBits |= kChangeAll;
        if (s.flags & kStore) {
            // The kStore rows, and so the working record, are stored only when one is loaded. The
            // record is stored from the image, so a record-backed copy of these bits stays in
            // step.
            if (call.loaded && call.image) {
                call.rec.Store(*call.image);
                call.changeBits |= kChangeRow;
            }
        }
    }
    return true;
}

// ---- record keys ----------------------------------------------------------------------------

bool Typed(const Cap& cap) {
    // Counts a key as typed when its code is 1 to 127 but is not Enter or Backspace. Only such
    // keys create a new-row entry.
    return cap.keyCode >= 1 && cap.keyCode <= 127 && cap.keyCode != Cap::kKeyEnter &&
           cap.keyCode != Cap::kKeyBackspace;
}

void Mark(Cap& cap, bool on) {
    // Only sets the mark bit. A false argument leaves resultBits untouched, so the bit is never
    // cleared here.
    if (on) cap.resultBits |= Cap::kMarkBit3;
}

// Edits one record field through a choice list. A change is written into the record and the whole
// record is stored back. A field the record lacks is served as shown-nothing. It always returns
// true.
bool RecChoice(indCall& call, F f, const char* list,
               cmcCodec::ChoiceForm form = cmcCodec::ChoiceForm::kList) {
    if (!call.rec.Has(f)) return true;
    int32_t v = static_cast<int32_t>(call.rec.Get(f));
    if (cmcCodec::Choice(call.cap, v, list, call.result, form)) {
        call.rec.Set(f, static_cast<uint32_t>(v));
        call.StoreRecord();
    }
    return true;
}

// A code selection popup: a number shown by its list text, none (255) as the list has it.
bool RecCode(indCall& call, F f, const char* list) {
    if (!call.rec.Has(f)) return true;
    int32_t v = static_cast<int32_t>(call.rec.Get(f));
    if (cmcCodec::Choice(call.cap, v, list, call.result, cmcCodec::ChoiceForm::kCodeSelect)) {
        call.rec.Set(f, static_cast<uint32_t>(v));
        call.StoreRecord();
    }
    // After the choice, the cached list text for the current value replaces the display when the
    // cache has it. Otherwise the codec's own text stays.
    auto& cache = cmcFCache::Instance();
    if (cache.Has(list, Flex0, v)) call.cap.displayText = cache.Text(list, Flex0, v);
    return true;
}

// The talk-around channel of a channel: a channel-list position (255 none), chosen in the popup
// of named channels (GI_Sheet_Sel_TlkArd); kept in byte 10, which the channel operations
// renumber as channel-list entries move.
bool TalkAround(indCall& call) {
    constexpr const char* kList = "GI_Sheet_Sel_TlkArd";
    if (!call.rec.Has(F::RefPos)) return true;
    int32_t v = static_cast<int32_t>(call.rec.Get(F::RefPos));
    if (cmcCodec::Choice(call.cap, v, kList, call.result, cmcCodec::ChoiceForm::kCodeSelect)) {
        // Any chosen position outside the channel list is saved as 255.
        if (v < 0 || v >= wa::kListLength) v = 255;
        call.rec.Set(F::RefPos, static_cast<uint32_t>(v));
        call.StoreRecord();
    }
    // A listed position is shown by the text of that channel from the image, and anything else by
    // the list's text for 255.
    if (v >= 0 && v < wa::kListLength)
        call.cap.displayText = TalkAroundText(*call.image, v);
    else if (auto& cache = cmcFCache::Instance(); cache.Has(kList, Flex0, 255))
        call.cap.displayText = cache.Text(kList, Flex0, 255);
    return true;
}

bool RecInt(indCall& call, F f, int32_t min, int32_t max) {
    if (!call.rec.Has(f)) return true;
    int32_t v = static_cast<int32_t>(call.rec.Get(f));
    cmcCodec::IntParams p{min, max};
    // With finalClamp off, the codec may hand back a value outside the range. The range is applied
    // here when storing instead. For example, with a range of 1..65519, an entry of 70000 stores
    // 65519.
    p.finalClamp = false;
    if (cmcCodec::Integer(call.cap, v, p, call.result)) {
        call.rec.Set(f, static_cast<uint32_t>(std::clamp(v, min, max)));
        call.StoreRecord();
    }
    return true;
}

bool RecTimer(indCall& call, F f, int32_t timerKey) {
    if (!call.rec.Has(f)) return true;
    int32_t v = static_cast<int32_t>(call.rec.Get(f));
    if (cmcCodec::Timer(call.cap, v, timerKey, call.result)) {
        // Negative timer results are stored as 0.
        call.rec.Set(f, static_cast<uint32_t>(std::max(v, 0)));
        call.StoreRecord();
    }
    return true;
}

bool RecText(indCall& call, F f, bool zeroTerminated = false) {
    if (!call.rec.Has(f)) return true;
    uint8_t bytes[8];
    const std::string_view t = call.rec.Text(f);
    // The record text is laid into 8 bytes. Longer text is cut to 8 and shorter text is padded
    // with spaces, and all 8 bytes are stored on a change.
    for (size_t i = 0; i < 8; ++i) bytes[i] = i < t.size() ? static_cast<uint8_t>(t[i]) : ' ';
    uint8_t user[32];
    // The 32 user-defined character bytes are read from the image so that the segment codec can
    // show and enter them.
    call.image->ReadBlock(wa::kUserChars, user, 32);
    if (cmcCodec::SegmentText(call.cap, bytes, 8, zeroTerminated, user, call.result)) {
        call.rec.SetText(f, std::string_view(reinterpret_cast<const char*>(bytes), 8));
        call.StoreRecord();
    }
    return true;
}

bool RecSignal(indCall& call, F f) {
    if (!call.rec.Has(f)) return true;
    uint8_t chars[10];
    const std::string_view t = call.rec.Text(f);
    for (size_t i = 0; i < 10; ++i) chars[i] = i < t.size() ? static_cast<uint8_t>(t[i]) : ' ';
    // The count starts at the record text length capped at 10. The codec may change it, and only
    // that many characters are stored back.
    uint8_t count = static_cast<uint8_t>(std::min<size_t>(t.size(), 10));
    if (cmcCodec::SignalCode(call.cap, chars, 10, count, call.result)) {
        call.rec.SetText(f, std::string_view(reinterpret_cast<const char*>(chars), count));
        call.StoreRecord();
    }
    return true;
}

bool RecFrequency(indCall& call, F rxField, F txField, bool transmit, F valueField) {
    // Both fields must exist, or nothing is shown. valueField only decides whether the channel
    // counts as having a value (nonzero).
    if (!call.rec.Has(rxField) || !call.rec.Has(txField)) return true;
    cmcCodec::FreqChannel ch;
    ch.rx = static_cast<int32_t>(call.rec.Get(rxField));
    ch.tx = static_cast<int32_t>(call.rec.Get(txField));
    ch.hasValue = call.rec.Get(valueField) != 0;
    ch.txInhibit = call.rec.Has(F::TxInh) && call.rec.Get(F::TxInh) != 0;
    if (cmcCodec::Frequency(call.cap, ch, transmit, 0, call.result)) {
        call.rec.Set(rxField, static_cast<uint32_t>(ch.rx));
        call.rec.Set(txField, static_cast<uint32_t>(ch.tx));
        call.StoreRecord();
    }
    // The transmit cell of a channel with Tx inhibit set is drawn in silver. The value stays
    // editable.
    if (transmit && ch.txInhibit && call.cap.canvas) call.cap.canvas->SetFontColour(kSilver);
    return true;
}

// Unpacks a stored tone word. With bit 15 set it is digital: bit 12 means inverted and the low 9
// bits are the code. Otherwise, with bit 14 set it is an analog tone whose low byte is the index.
// With neither bit it is off. For example, 0x9023 is digital, inverted, code 0x23. Bit 15 wins
// when both are set.
cmcCodec::ToneSetting ToTone(uint32_t v) {
    cmcCodec::ToneSetting t;
    if (v & 0x8000) {
        t.flags = cmcCodec::ToneSetting::kOn | cmcCodec::ToneSetting::kDigital;
        if (v & 0x1000) t.flags |= cmcCodec::ToneSetting::kInverted;
        t.code = static_cast<uint16_t>(v & 0x1FF);
    } else if (v & 0x4000) {
        t.flags = cmcCodec::ToneSetting::kOn;
        t.tone = static_cast<uint16_t>(v & 0xFF);
    }
    return t;
}

// The inverse of ToTone. Off packs to 0, and bits outside the layout are not carried over. For
// example, digital, inverted, code 0x23 packs to 0x9023.
uint32_t FromTone(const cmcCodec::ToneSetting& t) {
    using T = cmcCodec::ToneSetting;
    if (!(t.flags & T::kOn)) return 0;
    if (t.flags & T::kDigital)
        return 0x8000u | ((t.flags & T::kInverted) ? 0x1000u : 0u) | (t.code & 0x1FFu);
    return 0x4000u | (t.tone & 0xFFu);
}

bool RecTone(indCall& call, bool transmit) {
    // Only the receive field's presence is checked, and both tones are edited and stored together.
    if (!call.rec.Has(F::ToneR)) return true;
    cmcCodec::ToneSetting rx = ToTone(call.rec.Get(F::ToneR));
    cmcCodec::ToneSetting tx = ToTone(call.rec.Get(F::ToneT));
    if (cmcCodec::Tone(call.cap, rx, tx, transmit, call.result)) {
        call.rec.Set(F::ToneR, FromTone(rx));
        call.rec.Set(F::ToneT, FromTone(tx));
        call.StoreRecord();
    }
    return true;
}

// The channel-list position of the loaded channel (255 when it is not listed).
int ListPosition(const indCall& call) {
    // A channel-list row's argument already is the position. Other channel kinds are looked up by
    // system code and record index, and non-channel kinds give 255.
    if (call.kind == kKindListEntry) return call.argument;
    if (!IsChannelKind(call.kind)) return 255;
    return wa::Find(*call.image, wa::CodeOfSystem(call.rec.System()), call.argument);
}

void ChannelAttribute(indCall& call) {
    Cap& cap = call.cap;
    cmcEeprom& image = *call.image;
    const int pos = ListPosition(call);
    // The attribute list opens only for a listed channel, and only on Enter or when an answer has
    // arrived.
    if (pos != 255 && (cap.answerSource || cap.Key() == Cap::kKeyEnter)) {
        int32_t v = 0;
        // v starts at 0, so the codec returns the chosen action number rather than a stored value.
        if (cmcCodec::Choice(cap, v, "GI_Sheet_Sel_Mch_Atr", call.result)) {
            const auto p = static_cast<uint8_t>(pos);
            const uint8_t flags = image.GetByte(kHeld328Flag);
            // Actions 1 and 3 claim the two special slots for this position. Actions 2 and 4 clear
            // a slot only if it holds this position. Actions 6 and 7 set the two held bytes.
            // Action 8 sets kHeld328 together with flag bit 0x20, and action 9 zeroes it and
            // clears the bit.
            switch (v) {
                case 1:
                    image.SetByte(kSpecialFirst, p);
                    break;
                case 2:
                    if (image.GetByte(kSpecialFirst) == p) image.SetByte(kSpecialFirst, 255);
                    break;
                case 3:
                    image.SetByte(kSpecialSecond, p);
                    break;
                case 4:
                    if (image.GetByte(kSpecialSecond) == p) image.SetByte(kSpecialSecond, 255);
                    break;
                case 6:
                    image.SetByte(kHeld910, p);
                    break;
                case 7:
                    image.SetByte(kHeld911, p);
                    break;
                case 8:
                    image.SetByte(kHeld328, p);
                    image.SetByte(kHeld328Flag, flags | 0x20);
                    break;
                case 9:
                    image.SetByte(kHeld328, 0);
                    image.SetByte(kHeld328Flag, flags & ~0x20);
                    break;
                default:
                    break;
            }
            // Any confirmed answer raises kChangeAll, even an action number the switch ignores.
            call.changeBits |= kChangeAll;
        }
    }
    std::string text;
    if (pos != 255) {
        // The tags join with single spaces. For example, a position that holds the first special
        // slot and kHeld910 shows "Pr S1". kHeld328 is shown only while its flag bit is set.
        if (image.GetByte(kSpecialFirst) == pos) text += "Pr";
        if (image.GetByte(kSpecialSecond) == pos) text += text.empty() ? "Ph" : " Ph";
        if (image.GetByte(kHeld910) == pos) text += text.empty() ? "S1" : " S1";
        if (image.GetByte(kHeld911) == pos) text += text.empty() ? "S2" : " S2";
        if ((image.GetByte(kHeld328Flag) & 0x20) && image.GetByte(kHeld328) == pos)
            text += text.empty() ? "Rv" : " Rv";
    }
    cap.displayText = text;
    // The mark follows whether the first special slot is empty (255), whichever channel this row
    // shows.
    Mark(cap, image.GetByte(kSpecialFirst) == 255);
}

int ChannelsInUse(const cmcEeprom& image) {
    int n = 0;
    // Sums the entry counts of lists 1 to 4. That total is checked against the channel limit.
    for (int l = 1; l <= 4; ++l) n += wa::ListCount(image, l);
    return n;
}

// A typed character on the new row of a list creates its entry first; false when refused.
bool CreateEntry(indCall& call) {
    cmcEeprom& image = *call.image;
    // Appends a blank entry for the row being typed into and loads it. On success the call serves
    // the new entry from then on.
    const int system = call.context.system;
    int index = -1;
    switch (call.category) {
        case CT_Mch: {
            // A channel is refused when the four lists already hold kChannelLimit channels or the
            // memory check fails. The overflow notice is shown either way.
            if (ChannelsInUse(image) >= wa::kChannelLimit ||
                !MemoryCheck(image, call.category, system)) {
                ShowOverflow();
                return false;
            }
            // A negative index from AddChannel means the channel could not be added.
            index = wa::AddChannel(image, system);
            if (index < 0) {
                ShowOverflow();
                return false;
            }
            ClearEntry(image, call.kind, index, call.context);
            break;
        }
        default: {
            // Other kinds append to their own list. The entry is refused when the kind has no
            // list, when the count already exceeds the kind's last index, or when memory is short.
            const int list = ListOfKind(call.kind, system);
            const int count = list >= 0 ? wa::ListCount(image, list) : 0;
            const indKindLimit limit = KindLimit(call.kind);
            if (list < 0 || count > limit.last || !MemoryCheck(image, call.category, system)) {
                ShowOverflow();
                return false;
            }
            // The new entry goes at the current count. If limit.last were 15, a count of 15 would
            // still create entry 15, and a count of 16 would be refused.
            index = count;
            ClearEntry(image, call.kind, index, call.context);
            wa::SetListCount(image, list, count + 1);
            // A talk group also writes the new count into the owning channel record's trunk byte,
            // so the channel knows how many groups it has.
            if (call.kind == kKindTalkGroup) {
                const int32_t r =
                    wa::RecordAddress(call.context.channelSystem, call.context.channel);
                image.SetByte(r + rec::kTrunk, static_cast<uint8_t>(count + 1));
            }
            break;
        }
    }
    // The argument and served argument are switched to the new index before loading, so the edit
    // that follows lands in the new entry.
    call.argument = index;
    call.cap.servedArgument = index;
    call.Load(index);
    call.newRow = false;
    call.changeBits |= kChangeKey | kChangeRow;
    if (call.events) call.events->Post(kEvListsChanged);
    // The result is whether loading succeeded. Callers treat false as a refusal.
    return call.loaded;
}

bool NewRowText(indCall& call, F f, bool zeroTerminated = false) {
    // On the new row only a typed character, with no answer pending, creates the entry. Any other
    // key leaves the row alone.
    if (call.newRow) {
        if (!Typed(call.cap) || call.cap.answerState != 0) return true;
        if (!CreateEntry(call)) {
            // A refused entry sets the result to 1 and ends serving the key.
            call.result = 1;
            return true;
        }
    }
    return RecText(call, f, zeroTerminated);
}

bool NewRowFrequency(indCall& call, F rx, F tx, bool transmit) {
    if (call.newRow) {
        if (!Typed(call.cap) || call.cap.answerState != 0) return true;
        if (!CreateEntry(call)) {
            call.result = 1;
            return true;
        }
    }
    // The receive field doubles as the has-value field for list entries.
    return RecFrequency(call, rx, tx, transmit, rx);
}

void TalkGroupIds(indCall& call, F f) {
    // Both talk-group ids are edited from 1 to 65519.
    RecInt(call, f, 1, 65519);
    // The transmit id shows "<-" when it equals a nonzero receive id. No answer may be pending, so
    // an edit in progress keeps its own text.
    if ((f == F::GrpTxId) && call.rec.Get(F::GrpTxId) != 0 &&
        call.rec.Get(F::GrpTxId) == call.rec.Get(F::GrpRxId) && call.cap.answerState == 0)
        call.cap.displayText = "<-";
}

uint32_t ChannelWord(const indCall& call, int32_t offset) {
    // Reads a 16-bit word at the given offset inside the context channel's record.
    return wa::Get16(*call.image,
                     wa::RecordAddress(call.context.channelSystem, call.context.channel) + offset);
}

// The record index of the loaded channel (a channel-list row names it by its position).
int RecordIndex(const indCall& call) {
    // List rows name a channel by position, so the entry at that position gives the record index.
    if (call.kind != kKindListEntry) return call.argument;
    return wa::Entry(*call.image, call.argument).index;
}

void OpenWindow(indCall& call, indCellHost::SetWindow w) {
    // Opens a sub-window only on Enter and only when a host exists. The matching list count is set
    // first, from the channel's own talk groups or repeaters, so the window shows that many rows.
    if (call.cap.Key() != Cap::kKeyEnter || !call.host) return;
    cmcEeprom& image = *call.image;
    const int system = call.rec.System();
    const int index = RecordIndex(call);
    if (w == indCellHost::SetWindow::TalkGroups)
        wa::SetListCount(image, wa::kListTalkGroups, wa::TalkGroups(image, system, index));
    if (w == indCellHost::SetWindow::Repeaters)
        wa::SetListCount(image, wa::kListRepeaters, wa::Repeaters(image, system, index));
    // The result of 1 tells the caller that the key was consumed.
    call.host->OpenSetWindow(w, index);
    call.result = 1;
}

bool ServeRecordKey(indCall& call) {
    Cap& cap = call.cap;
    indChRecord& r = call.rec;
    // The loaded state is captured once. Cases that may create an entry read call.loaded again
    // afterwards.
    const bool loaded = call.loaded;
    switch (call.key) {
        case CL_MchOp_Text:
        case CL_MchOp_Text2:
            if (!loaded) return true;
            RecText(call, F::Name);
            if (call.key == CL_MchOp_Text) {
                const std::string_view n = r.Text(F::Name);
                // The mark is set when the name is empty or all blanks and NULs.
                Mark(cap, std::all_of(n.begin(), n.end(), [](char c) { return c == ' ' || !c; }));
            }
            return true;
        case CL_Asid_Text:
            if (loaded) RecText(call, F::StaName);
            return true;
        case CL_Mch_Atr:
            if (loaded) ChannelAttribute(call);
            return true;
        case CL_Mch_FreqR:
        case CL_Mch_FreqT:
            if (!loaded) return true;
            RecFrequency(call, F::FreqR, F::FreqT, call.key == CL_Mch_FreqT, F::FreqR);
            // Marks a channel whose receive frequency is 0.
            if (call.key == CL_Mch_FreqR) Mark(cap, r.Has(F::FreqR) && r.Get(F::FreqR) == 0);
            return true;
        case CL_Mch_FreqH:
        case CL_Mch_FreqBH:
            if (loaded) RecFrequency(call, F::FreqR, F::FreqT, call.key == CL_Mch_FreqBH, F::FreqR);
            return true;
        case CL_Mch_TxInh:
            return !loaded || RecChoice(call, F::TxInh, "GI_Sheet_Sel_Mch_CH_TxInh");
        case CL_Mch_Nar:
        case CL_Mch_Nar2:
            return !loaded || RecChoice(call, F::Nar, "GI_Sheet_Sel_Mch_Nar");
        case CL_Mch_CTone_R:
        case CL_Mch_CTone_T:
            return !loaded || RecTone(call, call.key == CL_Mch_CTone_T);
        case CL_Mch_Text:
            if (call.newRow) {
                NewRowText(call, F::Name);
                return true;
            }
            if (!loaded) return true;
            RecText(call, F::Name);
            // Marks records that are not Identity().
            Mark(cap, !r.Identity());
            return true;
        case CL_Mch_Rpt: {
            if (!loaded || !r.Has(F::Rpt)) return true;
            const uint32_t n = r.Get(F::Rpt);
            // Repeater numbers 0 and 255 show nothing, and others show right-aligned in two
            // columns.
            if (n != 0 && n != 255) Format(cap, "%2d", static_cast<int>(n));
            OpenWindow(call, indCellHost::SetWindow::Repeaters);
            bool exists = false;
            if (n >= 1 && n <= 20) {
                // The repeater slot n starts at record + 58 + 10n. For example, n = 3 reads 4
                // bytes at +88, and a nonzero value means the repeater exists.
                const int32_t at = wa::RecordAddress(r.System(), RecordIndex(call)) + 58 + 10 * n;
                exists = wa::Get32(*call.image, at) != 0;
            }
            // The mark is set when the slot is empty or the number is outside 1 to 20.
            Mark(cap, !exists);
            return true;
        }
        case CL_Mch_AreaBit:
            return !loaded || RecChoice(call, F::AreaBit, "GI_Sheet_Sel_Misc_OnOff2");
        case CL_Mch_TlkGrp:
        case CL_Mch_LTR_TlkGrp: {
            if (!loaded || !r.Has(F::TalkGroups)) return true;
            const int n = static_cast<int>(r.Get(F::TalkGroups));
            Format(cap, "%d", n);
            OpenWindow(call, indCellHost::SetWindow::TalkGroups);
            const int32_t base = wa::RecordAddress(r.System(), RecordIndex(call));
            bool incomplete = false;
            // Checks each of the n groups. The scan stops at the first group whose word at
            // kTalkGroups + 10i, or whose id at kTalkGroupIds + 2i, is 0.
            for (int i = 0; i < n && !incomplete; ++i) {
                incomplete = wa::Get16(*call.image, base + rec::kTalkGroups + 10 * i) == 0 ||
                             wa::Get16(*call.image, base + rec::kTalkGroupIds + 2 * i) == 0;
            }
            Mark(cap, incomplete);
            return true;
        }
        case CL_Mch_PartTG:
        case CL_Mch_MinId:
            if (!loaded) return true;
            RecInt(call, call.key == CL_Mch_PartTG ? F::PartTG : F::MinId, 1, 65519);
            // Marks the pair when the minimum id is not below the part talk group.
            Mark(cap, r.Has(F::MinId) && r.Get(F::MinId) >= r.Get(F::PartTG));
            return true;
        case CL_Mch_AsidId:
            return !loaded || RecInt(call, F::AsidId, 1, 127);
        case CL_Mch_HsidId:
            return !loaded || RecInt(call, F::HsidId, 1, 65535);
        case CL_Mch_DfaSub:
            return !loaded || RecInt(call, F::DfaSub, 0, 15);
        case CL_Mch_ColCode:
            return !loaded || RecChoice(call, F::ColCode, "GI_Sheet_Sel_Mch_DigCol");
        case CL_Mch_FixDcc:
        case CL_Mch_Regst:
        case CL_Mch_LastS:
        case CL_Mch_StrgS:
        case CL_Mch_RssiEna:
        case CL_Mch_RssiAve:
        case CL_Mch_RssiArea:
        case CL_Mch_RsmDly:
        case CL_Mch_AbcdT:
        case CL_Mch_AutRst:
        case CL_Mch_PriTG:
        case CL_Mch_BlkMd:
        case CL_Mch_GrpSel: {
            static constexpr struct {
                int32_t key;
                F field;
            } kFlags[] = {{CL_Mch_FixDcc, F::FixDcc},     {CL_Mch_Regst, F::Regst},
                          {CL_Mch_LastS, F::LastS},       {CL_Mch_StrgS, F::StrgS},
                          {CL_Mch_RssiEna, F::RssiEna},   {CL_Mch_RssiAve, F::RssiAve},
                          {CL_Mch_RssiArea, F::RssiArea}, {CL_Mch_RsmDly, F::RsmDly},
                          {CL_Mch_AbcdT, F::AbcdT},       {CL_Mch_AutRst, F::AutRst},
                          {CL_Mch_PriTG, F::PriTG},       {CL_Mch_BlkMd, F::BlkMd},
                          {CL_Mch_GrpSel, F::GrpSel}};
            // Serves whichever flag key matches, through the shared enable list.
            for (const auto& k : kFlags)
                if (k.key == call.key && loaded)
                    RecChoice(call, k.field, "GI_Sheet_Sel_Misc_Enable_D");
            return true;
        }
        case CL_Mch_ComPand:
            return !loaded || RecChoice(call, F::ComPand, "GI_Sheet_Sel_Misc_OnOff2");
        case CL_Mch_PwrSave:
            return !loaded || RecChoice(call, F::PwrSave, "GI_Sheet_Sel_Misc_OnOff2");
        case CL_Mch_RoamInh:
            return !loaded || RecChoice(call, F::RoamInh, "GI_Sheet_Sel_Mch_ChInh2");
        case CL_Mch_Time:
            return !loaded || RecTimer(call, F::Time, CL_Mch_Time);
        case CL_Mch_NearS:
            return !loaded || RecChoice(call, F::NearS, "GI_Sheet_Sel_Mch_SiteDepth");
        case CL_Mch_FarS:
            return !loaded || RecChoice(call, F::FarS, "GI_Sheet_Sel_Mch_SiteDepth");
        case CL_Mch_RssiMin:
            // The upper bound is the current threshold. This is why CL_Mch_RssiPfd pulls the
            // minimum down when the threshold drops.
            return !loaded || RecInt(call, F::RssiMin, 0, static_cast<int32_t>(r.Get(F::RssiPfd)));
        case CL_Mch_RssiPfd:
            if (!loaded) return true;
            RecInt(call, F::RssiPfd, 0, 255);
            // Without this, lowering the threshold would leave the minimum above it. For example,
            // threshold 80 and minimum 100 store a minimum of 80.
            if (r.Get(F::RssiMin) > r.Get(F::RssiPfd)) {  // the minimum stays at most the threshold
                r.Set(F::RssiMin, r.Get(F::RssiPfd));
                call.StoreRecord();
            }
            return true;
        case CL_Mch_RssiLockBk:
            return !loaded || RecInt(call, F::RssiLockBk, 0, 255);
        case CL_Mch_PreemptRssi:
            return !loaded || RecInt(call, F::PreemptRssi, 0, 255);
        case CL_Mch_RssiLoss:
            return !loaded || RecInt(call, F::RssiLoss, 0, 255);
        case CL_Mch_AsidBlackList:
            // The black list applies only to system 0, and other systems show nothing.
            if (!loaded || r.System() != 0) return true;
            Format(cap, "%3d", wa::BlackListBits(*call.image, r.System(), RecordIndex(call)));
            OpenWindow(call, indCellHost::SetWindow::BlackList);
            return true;
        case CL_Mch_RfPo:
            return !loaded || RecChoice(call, F::RfPo, "GI_Sheet_Sel_Mch_RfPwr2");
        case CL_Mch_Tot:
            return !loaded || RecTimer(call, F::Tot, CL_Mch_Tot);
        case CL_Mch_Lockout:
            return !loaded || RecChoice(call, F::Lockout, "GI_Sheet_Sel_Mch_Lockout_Lmr");
        case CL_Mch_TlkArd:
        case CL_Mch_PassPort_TlkArd:
        case CL_Mch_LTR_TlkArd:
            return !loaded || TalkAround(call);
        case CL_Mch_RxMon:
            return !loaded || RecChoice(call, F::RxMon, "GI_Sheet_Sel_Misc_Enable_D_I");
        case CL_Mch_AtbBk:
            return !loaded || RecChoice(call, F::AtbBk, "GI_Sheet_Sel_Misc_Enable_D_I");
        case CL_Mch_ScnEna:
            return !loaded || RecChoice(call, F::ScnEna, "GI_Sheet_Sel_Misc_Enable_D_I");
        case CL_Mch_DeadB:
            return !loaded || RecChoice(call, F::DeadB, "GI_Sheet_Sel_Misc_Enable_D_I");
        case CL_Mch_UsrEdt:
            return !loaded || RecChoice(call, F::UsrEdt, "GI_Sheet_Sel_Misc_Enable_D3");
        case CL_Mch_EdtTg:
            return !loaded || RecChoice(call, F::EdtTg, "GI_Sheet_Sel_Misc_Enable_D3");
        case CL_Mch_DecC:
            return !loaded || RecCode(call, F::DecC, "GI_Sheet_Sel_DTMF_DecCode");
        case CL_Mch_EncC:
            return !loaded || RecCode(call, F::EncC, "GI_Sheet_Sel_DTMF_EncCode");
        case CL_Mch_Scrm_On:
            return !loaded || RecChoice(call, F::ScrmOn, "GI_Sheet_Sel_Mch_ScramOn");
        case CL_Mch_Scrm_On2:
            return !loaded || RecChoice(call, F::ScrmOn2, "GI_Sheet_Sel_Mch_ScramOn");
        case CL_Mch_Scrm_Code:
        case CL_Mch_Scrm_Code2: {
            const F f = call.key == CL_Mch_Scrm_Code ? F::ScrmCode : F::ScrmCode2;
            if (!loaded || !r.Has(f)) return true;
            int32_t v = static_cast<int32_t>(r.Get(f));
            if (cmcCodec::ScramblerCode(cap, v, call.result)) {
                // The scrambler code is stored within one byte.
                r.Set(f, static_cast<uint32_t>(std::clamp(v, 0, 255)));
                call.StoreRecord();
            }
            return true;
        }
        // Repeaters.
        case CL_Rpt_Atr:
            // The repeater and talk-group rows use the shown list form. Their list key cases
            // return the helper's result unless no record is loaded.
            return !loaded || RecChoice(call, F::RptHome, "GI_Sheet_Sel_Rpt_Home",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Rpt_FreqR:
        case CL_Rpt_FreqT:
            // A typed character on the new repeater row creates the repeater first.
            return NewRowFrequency(call, F::RptFreqR, F::RptFreqT, call.key == CL_Rpt_FreqT);
        case CL_Rpt_Nar:
            return !loaded || RecChoice(call, F::RptNar, "GI_Sheet_Sel_Mch_Nar",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Rpt_RfPo:
            return !loaded || RecChoice(call, F::RptRfPo, "GI_Sheet_Sel_Mch_RfPwr2",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Rpt_RxDat:
            return !loaded || RecChoice(call, F::RptRxDat, "GI_Sheet_Sel_Misc_OnOff2",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Rpt_TxDat:
            return !loaded || RecChoice(call, F::RptTxDat, "GI_Sheet_Sel_Misc_OnOff2",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Rpt_Phone:
            return !loaded || RecChoice(call, F::RptPhone, "GI_Sheet_Sel_Misc_OnOff2_I",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Rpt_Text:
            return !loaded || RecText(call, F::RptText, true);
        case CL_Rpt_AreaBit:
            return !loaded || RecChoice(call, F::RptArea, "GI_Sheet_Sel_Rpt_Area",
                                        cmcCodec::ChoiceForm::kListShown);
        // Talk groups.
        case CL_Grp_Tag:
            return NewRowText(call, F::GrpTag);
        case CL_Grp_Text:
            return !loaded || RecText(call, F::GrpTag, true);
        case CL_Grp_IdAtr: {
            if (!loaded || !r.Has(F::GrpRxId)) return true;
            // The receive id is used unless it is 0, in which case the transmit id is used.
            const uint32_t id = r.Get(F::GrpRxId) ? r.Get(F::GrpRxId) : r.Get(F::GrpTxId);
            // Ids below the channel's word at offset 42 show "MIN", and others show "GRP". An id
            // of 0 shows nothing.
            if (id != 0) cap.displayText = id < ChannelWord(call, 42) ? "MIN" : "GRP";
            cmcCodec::ReadOnly(cap, call.result);
            return true;
        }
        case CL_Grp_RxId:
        case CL_Grp_RxId2:
            if (loaded) TalkGroupIds(call, F::GrpRxId);
            return true;
        case CL_Grp_TxId:
        case CL_Grp_TxId2:
            if (loaded) TalkGroupIds(call, F::GrpTxId);
            return true;
        case CL_Grp_Scan:
            if (!loaded) return true;
            RecChoice(call, F::GrpScan, "GI_Sheet_Sel_Misc_YesNo2_I",
                      cmcCodec::ChoiceForm::kListShown);
            // A record that is not Identity() always shows "No", overriding the list text.
            if (!r.Identity()) cap.displayText = "No";
            return true;
        case CL_Grp_TxInh:
            return !loaded || RecChoice(call, F::GrpTxInh, "GI_Sheet_Sel_Grp_TxInh",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Grp_Phone:
            return !loaded || RecChoice(call, F::GrpPhone, "GI_Sheet_Sel_Grp_Phone",
                                        cmcCodec::ChoiceForm::kListShown);
        case CL_Grp_PriTG:
        case CL_Grp_IdTop: {
            const F f = call.key == CL_Grp_PriTG ? F::GrpPriTG : F::GrpIdTop;
            if (!loaded || !r.Has(f)) return true;
            const int32_t k = cap.Key();
            // Space, Backspace and Enter flip the flag between 0 and 1.
            if (cap.Interactive() &&
                (k == Cap::kKeySpace || k == Cap::kKeyBackspace || k == Cap::kKeyEnter)) {
                r.Set(f, r.Get(f) ? 0 : 1);
                call.StoreRecord();
            }
            // The display comes from the text table, indexed by the flag as 0 or 1.
            cap.displayText = GTex().GetText(
                call.key == CL_Grp_PriTG ? "GI_DecPriTG_Sel" : "GI_GrpIdTop_Sel", r.Get(f) ? 1 : 0);
            return true;
        }
        // Black list.
        case CL_BlackList_On: {
            if (!loaded || !r.Has(F::BlackBit)) return true;
            int32_t v = static_cast<int32_t>(r.Get(F::BlackBit));
            const int32_t before = v;
            // Only a real change of value is acted on.
            if (cmcCodec::Choice(cap, v, "GI_Sheet_Sel_Misc_OnOff2", call.result,
                                 cmcCodec::ChoiceForm::kListShown) &&
                v != before) {
                // Turning the bit on needs memory for the black list. Turning it off is always
                // allowed.
                if (v && !MemoryCheck(*call.image, CT_AsidBlackList, call.context.system)) {
                    ShowOverflow();
                    call.result = 1;
                    // The display is put back to the old value's text so that the refused choice
                    // does not appear set.
                    cap.displayText =
                        cmcFCache::Instance().Text("GI_Sheet_Sel_Misc_OnOff2", Flex0, before);
                    return true;
                }
                r.Set(F::BlackBit, static_cast<uint32_t>(v));
                call.StoreRecord();
            }
            return true;
        }
        // Seeds and station texts.
        case CL_Seed_Freq:
            return NewRowFrequency(call, F::SeedFreq, F::SeedFreq, false);
        case CL_Asid_Id:
            if (call.newRow) {
                if (!Typed(cap) || cap.answerState != 0) return true;
                if (!CreateEntry(call)) {
                    call.result = 1;
                    return true;
                }
            }
            // call.loaded is read again because CreateEntry may just have loaded the new entry.
            return !call.loaded || RecInt(call, F::StaId, 1, 127);
        // User characters.
        case CL_CEdit: {
            if (!loaded || !r.Has(F::CharPattern)) return true;
            uint32_t pattern = r.Get(F::CharPattern);
            // An entered text is filtered and, when one to four characters remain, read as hex
            // into the pattern. For example, "1a3" stores 0x1A3.
            if (cap.answerState == Cap::kAnswerText) {
                const std::string hex = cmcCodec::Filter(cap.enteredText, "abcdefABCDEF");
                if (!hex.empty() && hex.size() <= 4) {
                    r.Set(F::CharPattern,
                          static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
                    call.StoreRecord();
                    pattern = r.Get(F::CharPattern);
                }
            }
            // The canvas shows the pattern as one segment character.
            if (cap.canvas) {
                cap.canvas->segmentChars = 1;
                cap.canvas->segments[0] = static_cast<uint16_t>(pattern);
            }
            // Enter opens the segment editor on the pattern as four hex digits, all selected. For
            // example, 0x1A3 opens as "01A3".
            if (cap.Interactive() && cap.Key() == Cap::kKeyEnter) {
                char text[8];
                std::snprintf(text, sizeof text, "%04X", pattern & 0xFFFF);
                cmcEditRequest req;
                req.kind = cmcEditRequest::kSegmentEditor;
                req.text = text;
                req.selectionStart = 0;
                req.selectionLength = 4;
                cap.RequestEdit(req);
                call.result = 1;
            }
            return true;
        }
        // Signalling encoder and decoder entries.
        case CL_DtmfEn_Atr:
            return !loaded || RecChoice(call, F::EncAtr, "GI_Sheet_Sel_EmerCode");
        case CL_DtmfEn_Code:
        case CL_Flex_DtmfEn_Code:
            return !loaded || RecSignal(call, F::EncCode);
        case CL_DtmfEn_Text:
            return NewRowText(call, F::EncName);
        case CL_DtmfDe_Text:
            return NewRowText(call, F::DecName);
        case CL_DtmfEn_PttDly:
            return !loaded || RecTimer(call, F::EncPttDly, call.key);
        case CL_DtmfEn_FirstDig:
            return !loaded || RecTimer(call, F::EncFirstDig, call.key);
        case CL_DtmfEn_SpcialDig:
            return !loaded || RecTimer(call, F::EncSpcialDig, call.key);
        case CL_DtmfEn_DigTime:
            return !loaded || RecTimer(call, F::EncDigTime, call.key);
        case CL_DtmfEn_InterDig:
            return !loaded || RecTimer(call, F::EncInterDig, call.key);
        case CL_DtmfDe_Idle:
            return !loaded || RecTimer(call, F::DecIdle, call.key);
        case CL_Flex_DtmfEn_ChNo:
        case CL_Flex_DtmfDe_ChNo: {
            const F f = call.key == CL_Flex_DtmfEn_ChNo ? F::EncChNo : F::DecChNo;
            if (!loaded || !r.Has(f)) return true;
            // Shown only, not edited. Values above 249 show "None", and others show 1-based in
            // three columns, so 0 shows "  1".
            if (r.Get(f) > 249)
                cap.displayText = "None";
            else
                Format(cap, "%3d", static_cast<int>(r.Get(f)) + 1);
            return true;
        }
        case CL_Flex_DtmfEn_Text:
            return !loaded || RecText(call, F::EncName);
        case CL_Flex_DtmfDe_Text:
            return !loaded || RecText(call, F::DecName);
        case CL_DtmfDe_CodeP:
        case CL_Flex_DtmfDe_CodeP:
            return !loaded || RecSignal(call, F::DecCodeP);
        case CL_DtmfDe_CodeS:
            return !loaded || RecSignal(call, F::DecCodeS);
        case CL_DtmfDe_EnaCode:
            return !loaded || RecSignal(call, F::DecEnaCode);
        case CL_DtmfDe_DisCode:
            return !loaded || RecSignal(call, F::DecDisCode);
        case CL_DtmfDe_ResP:
            return !loaded || RecCode(call, F::DecResP, "GI_Sheet_Sel_DTMF_EncCode");
        case CL_DtmfDe_ResS:
            return !loaded || RecCode(call, F::DecResS, "GI_Sheet_Sel_DTMF_EncCode");
        case CL_DtmfDe_ResD:
            return !loaded || RecCode(call, F::DecResD, "GI_Sheet_Sel_DTMF_EncCode");
        // A key with no case here is reported as not served.
        default:
            return false;
    }
}

}  // namespace

// Gives the word address of a key-assignment key, or -1 for any other key. For example,
// CL_KDisp_Key_Conv_A gives 871.
int32_t KeyAssignmentAddress(int32_t key) {
    const SettingKey* s = FindSetting(key);
    return s && s->codec == SK::KeyAssign ? s->field.address : -1;
}

// Setting keys are looked up first, and everything else goes to the record keys.
bool ServeDataKey(indCall& call) {
    if (const SettingKey* s = FindSetting(call.key)) {
        // With no image, a setting key is still reported as served but nothing is read or shown.
        if (!call.image) return true;
        return ServeSetting(call, *s);
    }
    if (!call.image) {
        // Without a document a record key shows nothing.
        const int32_t k = call.key;
        // These ranges depend on the order of the CL_ constants. Keys inside them are reported as
        // served with nothing shown, and others as not served.
        return (k >= CL_MchOp_Text && k <= CL_Asid_Text) || k == CL_CEdit ||
               (k >= CL_DtmfEn_ChNo && k <= CL_Flex_DtmfDe_Text);
    }
    // With an image present, the record key switch decides both the display and the result.
    return ServeRecordKey(call);
}
