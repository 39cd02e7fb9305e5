// The editor's content, checked without windows: every setting and record key sits in exactly
// one sheet (or is listed as not shown, with the reason), every sheet and menu parses, the keys
// the program asks for exist and none is left over, and every help topic leads to a page and
// an anchor that exist.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

#include "ContentSupport.h"
#include "TestSupport.h"
#include "clone/text/cmcGTex.h"

using content::Cell;
using content::Overlay;

namespace {

// Keys that name a field of the memory image or of a channel-type record.
const char* const kDataKeys[] = {
    "CL_KDisp_Key_Conv_LeftUp",
    "CL_KDisp_Key_Conv_LeftDn",
    "CL_KDisp_Key_Conv_P0",
    "CL_KDisp_Key_Conv_P1",
    "CL_KDisp_Key_Conv_P2",
    "CL_KDisp_Key_Conv_P3",
    "CL_KDisp_Key_Conv_A",
    "CL_KDisp_Key_Conv_B",
    "CL_KDisp_Key_Conv_C",
    "CL_KDisp_Key_Conv_D",
    "CL_KDisp_Key_Conv_E",
    "CL_KDisp_Key_Conv_F",
    "CL_KDisp_RotarySel",
    "CL_KDisp_Tenkey_DTMF",
    "CL_KDisp_Ptt_OverTone",
    "CL_SetM_Backlight",
    "CL_SetM_RingerOn",
    "CL_SetM_BeepOn",
    "CL_SetM_BeepLev",
    "CL_SetM_SqlLev",
    "CL_SetM_AFMinLev",
    "CL_SetM_AudioFilt",
    "CL_SetM_MicGain",
    "CL_SetM_BattVolDisp",
    "CL_SetM_SysInfoDisp",
    "CL_SetM_RunTime",
    "CL_USetM_Backlight",
    "CL_USetM_RingerOn",
    "CL_USetM_BeepOn",
    "CL_USetM_SqlLev",
    "CL_USetM_MicGain",
    "CL_USetM_BattVolDisp",
    "CL_USetM_SysInfoDisp",
    "CL_USetM_RunTime",
    "CL_Comm_UserPassword",
    "CL_Comm_DealerPasscode",
    "CL_Comm_PwrOnPassword",
    "CL_Comm_AtResetTimer_A",
    "CL_Comm_CloneComment1",
    "CL_Comm_CloneComment2",
    "CL_Comm_Scrm_Type",
    "CL_Comm_Scrm_SyncCapture",
    "CL_Comm_Scrm_GroupCode",
    "CL_Comm_Scrm_TStartTiming",
    "CL_Comm_PwrSave_Timer1",
    "CL_Comm_PwrSave_Timer2",
    "CL_Comm_ManDown_ON",
    "CL_Comm_ManDown_Timer",
    "CL_Comm_Siren_Timer",
    "CL_Comm_TRDataOut",
    "CL_Comm_RevertPwrUp",
    "CL_Comm_InvTxData",
    "CL_Comm_InvRxData",
    "CL_Comm_NumPreBit",
    "CL_Comm_NumHangBit",
    "CL_Comm_Pp_OfsType",
    "CL_Comm_Pp_OfsFreq",
    "CL_Comm_TxLowPow",
    "CL_Comm_OdoMeterWr",
    "CL_Comm_DispSequence",
    "CL_Comm_RadioSound",
    "CL_Comm_BattBeep",
    "CL_Comm_CrcLosTone",
    "CL_Comm_RssiLosTone",
    "CL_Timer_ResumeDelay",
    "CL_Timer_GroupRevert",
    "CL_Timer_CtcssScanDelay",
    "CL_Timer_DtcsScanDelay",
    "CL_Timer_ConvTurnOffCode",
    "CL_Timer_CdScanDelay",
    "CL_Timer_LtrScanDelay",
    "CL_Timer_PassportScanDelay",
    "CL_Timer_DispatchTxTot",
    "CL_Timer_PhoneTxTot",
    "CL_Timer_TotPreAlert",
    "CL_Timer_TotResetTime",
    "CL_Timer_OdometerWrInterval",
    "CL_Timer_BacklightTime",
    "CL_Timer_MsgHoldTime",
    "CL_Timer_ScanInterval",
    "CL_Trunk_HandMelody",
    "CL_Trunk_HandRetryLimit",
    "CL_Trunk_HandAckWait",
    "CL_Trunk_FadeTime",
    "CL_Trunk_ReacquireTime",
    "CL_Trunk_SeleCallTime",
    "CL_Trunk_LosCarryRoamStart",
    "CL_Trunk_SelSysRoamDelay",
    "CL_Trunk_RoamingWait",
    "CL_Field_ResetMelody",
    "CL_Field_RunTimeLimitEnable",
    "CL_Field_RunTimeLimit",
    "CL_Field_TotalRadioRunTime",
    "CL_Field_PwrOnPassword",
    "CL_Field_SerialNum",
    "CL_Field_IgnitionSw",
    "CL_Exp_Emer_SwOnTimer",
    "CL_Exp_Emer_SwOffTimer",
    "CL_Exp_Emer_StartRepeat",
    "CL_Exp_ClShift",
    "CL_Exp_BattTypeChange",
    "CL_Exp_PttSw",
    "CL_ScanList_ScanMode",
    "CL_ScanList_PwrSave",
    "CL_ScanComm_StopTimer",
    "CL_ScanComm_PwrOnScan",
    "CL_5TRx_AutoTxTimer",
    "CL_Maker_SqlDelay_Op",
    "CL_Maker_SqlDelay_ResetTimer",
    "CL_Maker_Sql_SigDetTimer",
    "CL_Maker_Sql_NoiseDetTimer",
    "CL_Maker_CtcssDec_Attack",
    "CL_Maker_CtcssDec_Release",
    "CL_Maker_CtcssDec_PS",
    "CL_Maker_Dtcs_TxPolar",
    "CL_Maker_Dtcs_RxPolar",
    "CL_Maker_Dtcs_Decode",
    "CL_Maker_PwrOffTimer",
    "CL_Maker_ON_Timer1",
    "CL_Maker_ON_Timer2",
    "CL_Maker_IfFreq",
    "CL_Maker_Pll_Type",
    "CL_Maker_Pll_Reference",
    "CL_Maker_Pll_TxFastTimer",
    "CL_Maker_Pll_RxFastTimer",
    "CL_Maker_MuteTimer_Tx",
    "CL_Maker_MuteTimer_Rx",
    "CL_Maker_SetModeAccess",
    "CL_Maker_RxMuteSelect",
    "CL_Maker_mSFBW",
    "CL_Maker_mBFRQ",
    "CL_Maker_mREF",
    "CL_Maker_mSQLM0",
    "CL_Maker_mSQLM1",
    "CL_Maker_mSQLM2",
    "CL_Maker_mSQLTS",
    "CL_Maker_mCTNV",
    "CL_Maker_mCTNM0",
    "CL_Maker_mCTNM1",
    "CL_Maker_mCTNM2",
    "CL_Maker_mLTNC0",
    "CL_Maker_mLTNC1",
    "CL_Maker_mLTNC2",
    "CL_Maker_mCTNTS",
    "CL_Maker_mCTNB0",
    "CL_Maker_mCTNB1",
    "CL_Maker_mCTNB2",
    "CL_Maker_mCTNB3",
    "CL_Maker_mCTNB4",
    "CL_Maker_mCTNB5",
    "CL_Maker_mCTNB6",
    "CL_Maker_mDEVV0",
    "CL_Maker_mDEVV1",
    "CL_Maker_mDEVV2",
    "CL_Maker_mDEVC0",
    "CL_Maker_mDEVC1",
    "CL_Maker_mDEVC2",
    "CL_Maker_mDEVTS",
    "CL_Maker_mDEVB0",
    "CL_Maker_mDEVB1",
    "CL_Maker_mDEVB2",
    "CL_Maker_mDEVB3",
    "CL_Maker_mDEVB4",
    "CL_Maker_mDEVB5",
    "CL_Maker_mDEVB6",
    "CL_Maker_mBALV0",
    "CL_Maker_mBALV1",
    "CL_Maker_mBALV2",
    "CL_Maker_mBALC0",
    "CL_Maker_mBALC1",
    "CL_Maker_mBALC2",
    "CL_Maker_mBALTS",
    "CL_Maker_mBALB0",
    "CL_Maker_mBALB1",
    "CL_Maker_mBALB2",
    "CL_Maker_mBALB3",
    "CL_Maker_mBALB4",
    "CL_Maker_mBALB5",
    "CL_Maker_mBALB6",
    "CL_Maker_mBPFV0",
    "CL_Maker_mBPFV1",
    "CL_Maker_mBPFM",
    "CL_Maker_mRFPP",
    "CL_Maker_mRFPV0",
    "CL_Maker_mRFPV1",
    "CL_Maker_mRFPV2",
    "CL_Maker_mPOWB0",
    "CL_Maker_mPOWB1",
    "CL_Maker_mPOWB2",
    "CL_Maker_mPOWB3",
    "CL_Maker_mPOWB4",
    "CL_Maker_mPOWB5",
    "CL_Maker_mPOWB6",
    "CL_Maker_mLVIN0",
    "CL_Maker_mLVIN1",
    "CL_Maker_mLVA0",
    "CL_Maker_mLVA1",
    "CL_Maker_mLVARB0",
    "CL_Maker_mLVARB1",
    "CL_Maker_mLVARB2",
    "CL_Maker_mLVARB3",
    "CL_Maker_mLVARB4",
    "CL_Maker_mLVARB5",
    "CL_Maker_mLVARB6",
    "CL_Maker_mLVATB0",
    "CL_Maker_mLVATB1",
    "CL_Maker_mLVATB2",
    "CL_Maker_mLVATB3",
    "CL_Maker_mLVATB4",
    "CL_Maker_mLVATB5",
    "CL_Maker_mLVATB6",
    "CL_Maker_mRSSIS1",
    "CL_Maker_mRSSIS3",
    "CL_Maker_mRSSISR",
    "CL_Maker_mRSSISL",
    "CL_Maker_mLSDW",
    "CL_Maker_mLSDN",
    "CL_MchOp_Text",
    "CL_MchOp_Text2",
    "CL_Asid_Text",
    "CL_Mch_Atr",
    "CL_Mch_FreqR",
    "CL_Mch_FreqT",
    "CL_Mch_FreqH",
    "CL_Mch_FreqBH",
    "CL_Mch_TxInh",
    "CL_Mch_Nar",
    "CL_Mch_Nar2",
    "CL_Mch_CTone_R",
    "CL_Mch_CTone_T",
    "CL_Mch_Text",
    "CL_Mch_Rpt",
    "CL_Mch_AreaBit",
    "CL_Mch_TlkGrp",
    "CL_Mch_LTR_TlkGrp",
    "CL_Mch_PartTG",
    "CL_Mch_MinId",
    "CL_Mch_AsidId",
    "CL_Mch_HsidId",
    "CL_Mch_DfaSub",
    "CL_Mch_ColCode",
    "CL_Mch_FixDcc",
    "CL_Mch_Regst",
    "CL_Mch_LastS",
    "CL_Mch_StrgS",
    "CL_Mch_RssiEna",
    "CL_Mch_RssiAve",
    "CL_Mch_RssiArea",
    "CL_Mch_RsmDly",
    "CL_Mch_AbcdT",
    "CL_Mch_AutRst",
    "CL_Mch_PriTG",
    "CL_Mch_BlkMd",
    "CL_Mch_GrpSel",
    "CL_Mch_ComPand",
    "CL_Mch_PwrSave",
    "CL_Mch_RoamInh",
    "CL_Mch_Time",
    "CL_Mch_NearS",
    "CL_Mch_FarS",
    "CL_Mch_RssiMin",
    "CL_Mch_RssiPfd",
    "CL_Mch_RssiLockBk",
    "CL_Mch_PreemptRssi",
    "CL_Mch_RssiLoss",
    "CL_Mch_AsidBlackList",
    "CL_Mch_RfPo",
    "CL_Mch_Tot",
    "CL_Mch_Lockout",
    "CL_Mch_TlkArd",
    "CL_Mch_PassPort_TlkArd",
    "CL_Mch_LTR_TlkArd",
    "CL_Mch_RxMon",
    "CL_Mch_AtbBk",
    "CL_Mch_ScnEna",
    "CL_Mch_DeadB",
    "CL_Mch_UsrEdt",
    "CL_Mch_EdtTg",
    "CL_Mch_DecC",
    "CL_Mch_EncC",
    "CL_Mch_Scrm_On",
    "CL_Mch_Scrm_On2",
    "CL_Mch_Scrm_Code",
    "CL_Mch_Scrm_Code2",
    "CL_Rpt_Atr",
    "CL_Rpt_FreqR",
    "CL_Rpt_FreqT",
    "CL_Rpt_Nar",
    "CL_Rpt_RfPo",
    "CL_Rpt_RxDat",
    "CL_Rpt_TxDat",
    "CL_Rpt_Phone",
    "CL_Rpt_Text",
    "CL_Grp_Text",
    "CL_Rpt_AreaBit",
    "CL_Grp_Tag",
    "CL_Grp_IdAtr",
    "CL_Grp_RxId",
    "CL_Grp_RxId2",
    "CL_Grp_TxId",
    "CL_Grp_TxId2",
    "CL_Grp_Scan",
    "CL_Grp_TxInh",
    "CL_Grp_Phone",
    "CL_Grp_PriTG",
    "CL_Grp_IdTop",
    "CL_BlackList_No",
    "CL_BlackList_On",
    "CL_Seed_Freq",
    "CL_Asid_Id",
    "CL_CEdit",
    "CL_DtmfEn_Atr",
    "CL_DtmfEn_Code",
    "CL_Flex_DtmfEn_Code",
    "CL_DtmfEn_Text",
    "CL_DtmfDe_Text",
    "CL_DtmfEn_PttDly",
    "CL_DtmfEn_FirstDig",
    "CL_DtmfEn_SpcialDig",
    "CL_DtmfEn_DigTime",
    "CL_DtmfEn_InterDig",
    "CL_DtmfDe_Idle",
    "CL_Flex_DtmfEn_ChNo",
    "CL_Flex_DtmfDe_ChNo",
    "CL_Flex_DtmfEn_Text",
    "CL_Flex_DtmfDe_Text",
    "CL_DtmfDe_CodeP",
    "CL_DtmfDe_CodeS",
    "CL_DtmfDe_EnaCode",
    "CL_DtmfDe_DisCode",
    "CL_Flex_DtmfDe_CodeP",
    "CL_DtmfDe_ResP",
    "CL_DtmfDe_ResS",
    "CL_DtmfDe_ResD",
    "CL_5TRx_EmerCancel",
};

// Data keys that no sheet shows, and why.
const std::map<std::string, std::string> kNotShown = {
    {"CL_MchOp_Text2",
     "item of the talk-around choice popup, opened from a channel's talk-around cell"},
    {"CL_Flex_DtmfEn_ChNo", "item of the DTMF encoder selection popup, opened from a channel cell"},
    {"CL_Flex_DtmfEn_Code", "item of the DTMF encoder selection popup, opened from a channel cell"},
    {"CL_Flex_DtmfEn_Text", "item of the DTMF encoder selection popup, opened from a channel cell"},
    {"CL_Flex_DtmfDe_ChNo", "item of the DTMF decoder selection popup, opened from a channel cell"},
    {"CL_Flex_DtmfDe_CodeP",
     "item of the DTMF decoder selection popup, opened from a channel cell"},
    {"CL_Flex_DtmfDe_Text", "item of the DTMF decoder selection popup, opened from a channel cell"},
};

// Sheets that open from a cell or a command rather than from the tree.
const std::set<std::string> kOpenedElsewhere = {
    "GI_Sheet_RptSetWin",        // a channel's repeater cell
    "GI_Sheet_GrpSetWin",        // a channel's talk-group cell
    "GI_Sheet_BlackListSetWin",  // a channel's black-list cell
    "GI_Sheet_CloneInfo",        // the clone information command
};

// Columns the channel sheet hides by the sheet's letter: key numbers.
std::set<int> HiddenKeys(char letter, bool ltrTalkGroups) {
    // Ranges are inclusive pairs of key numbers, expanded into a set below; several letters share
    // some ranges and differ in others, so one list cannot serve every channel-sheet letter.
    std::vector<std::pair<int, int>> ranges;
    switch (letter) {
        case 'L':
            ranges = {{100, 105}, {109, 109}, {112, 123}, {126, 142},
                      {144, 146}, {148, 148}, {157, 161}, {163, 163}};
            break;
        case 'P':
            ranges = {{100, 105}, {107, 108}, {110, 110}, {114, 114}, {116, 116},
                      {126, 126}, {142, 142}, {144, 145}, {147, 148}, {150, 150},
                      {154, 154}, {157, 161}, {163, 163}};
            break;
        case 'C':
        // 'C' and 'T' fall through to one list, so both letters hide the same keys.
        case 'T':
            ranges = {{107, 123}, {126, 141}, {146, 147}, {149, 149}, {152, 153},
                      {155, 155}, {157, 160}, {162, 162}, {164, 164}};
            break;
        case 'G':
            // For 'G' the hidden set depends on the flag alone: true hides 178 to 180, false hides
            // 181, 182, 184 and 185.
            if (ltrTalkGroups)
                ranges = {{178, 180}};
            else
                ranges = {{181, 182}, {184, 185}};
            break;
        // Any other letter hides nothing, so the caller gets an empty set.
        default:
            break;
    }
    std::set<int> out;
    // Each pair expands to every number from its first to its last value, both included: {144,
    // 146} gives 144, 145 and 146, and {109, 109} gives 109 alone.
    for (auto [a, b] : ranges)
        for (int k = a; k <= b; ++k) out.insert(k);
    return out;
}

// Both overlays are read once per suite into static pointers shared by every test below, so a test
// must not modify them.
class Content : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The global text source is pointed at the same text overlay before any parsing in the
        // tests runs.
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        s_text = new Overlay(content::ReadOverlay(testsupport::binDir() + "/PGQ58LM.OVL"));
        s_help = new Overlay(content::ReadOverlay(testsupport::binDir() + "/PGQ58LMHELP.OVL"));
    }
    // Deletes both overlays and resets the pointers, so a later use of them shows up as a null
    // pointer instead of freed memory.
    static void TearDownTestSuite() {
        delete s_text;
        delete s_help;
        s_text = s_help = nullptr;
    }
    static Overlay* s_text;
    static Overlay* s_help;
};
Overlay* Content::s_text = nullptr;
Overlay* Content::s_help = nullptr;

// Turns a key number into its name as a std::string, so it can be compared with kDataKeys entries
// and used as a map key.
std::string KeyName(int32_t key) {
    return std::string(cmcCellNames::KeyName(key));
}

// Every sheet link named by a tree node.
std::vector<std::string> TreeLinks(const Overlay& ovl) {
    std::vector<std::string> out;
    for (const Cell& c : content::BodyCells(ovl, "GI_Tree_Main"))
        if (c.key == CallSheet) out.push_back(c.label);
    return out;
}

}  // namespace

TEST_F(Content, EveryDataKeySitsInExactlyOneSheetOrIsListedAsNotShown) {
    // Maps each key name to the set of sheets whose cells carry it; a set instead of a count means
    // several cells of one key in the same sheet still count as one sheet.
    std::map<std::string, std::set<std::string>> sheetsOf;
    for (const auto& sheet : content::SheetKeys(*s_text, false))
        for (const Cell& c : content::SheetCells(*s_text, sheet))
            if (c.key != CL_Count) sheetsOf[KeyName(c.key)].insert(sheet);
    // Reads the parse errors gathered while the sheets above were parsed; any error fails here
    // even when the key checks pass.
    EXPECT_TRUE(content::TakeParseErrors().empty());

    int walked = 0;
    // Walks every key number below CL_Count and keeps only those whose name appears in kDataKeys;
    // walked counts the matches for the final check.
    for (int32_t key = 0; key < CL_Count; ++key) {
        const std::string name = KeyName(key);
        if (std::find(std::begin(kDataKeys), std::end(kDataKeys), name) == std::end(kDataKeys))
            continue;
        ++walked;
        // operator[] gives an empty set for a name found in no sheet, so such a key fails the
        // exactly-one check with size 0.
        const auto& sheets = sheetsOf[name];
        const auto reason = kNotShown.find(name);
        if (reason != kNotShown.end()) {
            // The failure message dereferences the first sheet; gtest streams it only when the
            // expectation fails, which happens only when the set is not empty.
            EXPECT_TRUE(sheets.empty())
                << name << " is listed as not shown but sits in " << *sheets.begin();
            // Each not-shown entry must also state its reason; an entry with an empty reason
            // fails.
            EXPECT_FALSE(reason->second.empty());
            continue;
        }
        EXPECT_EQ(sheets.size(), 1u) << name << " sits in " << sheets.size() << " sheets";
    }
    // If a kDataKeys name matches no key number, walked falls short of the array size; a name that
    // appears twice in the array also leaves walked short, because each key number is counted only
    // once.
    EXPECT_EQ(walked, static_cast<int>(std::size(kDataKeys))) << "a data key name is not a key";
}

TEST_F(Content, EverySheetAndMenuParsesAndEverySheetHasATitleAndVisibleRows) {
    // Each sheet must parse to at least one cell; ASSERT stops the test at the first empty sheet.
    for (const auto& sheet : content::SheetKeys(*s_text, true)) {
        const auto cells = content::SheetCells(*s_text, sheet);
        ASSERT_FALSE(cells.empty()) << sheet;
        // Choice lists show in selection popups, without a title.
        if (sheet.rfind("GI_Sheet_Sel_", 0) != 0) {
            const auto style = s_text->Lines(sheet + "_Style");
            ASSERT_FALSE(style.empty()) << sheet;
            EXPECT_NE(style[0].find("(TitleString="), std::string::npos) << sheet;
        }
        // Rows and columns start one pixel wide and grow only through the W and H bits: every
        // row needs a cell that heightens it, every cell with text a column that fits it.
        std::map<int, bool> rowGrows;
        for (const Cell& c : cells) {
            // The flag is ORed across the row's cells, so a row passes if any one of its cells has
            // kHeighten. For example, a row with one W-only cell and one W|H cell passes.
            rowGrows[c.row] = rowGrows[c.row] || (c.layout & cmcCellObj::kHeighten);
            if (!c.text.empty())
                EXPECT_TRUE(c.layout & cmcCellObj::kWiden)
                    << sheet << " row " << c.row << " column " << c.column;
        }
        // Checked only after every cell has been seen, since the cell that heightens a row may
        // come last.
        for (auto [row, grows] : rowGrows) EXPECT_TRUE(grows) << sheet << " row " << row;
    }
    // These bodies are parsed only to check that they are not empty and to add any parse errors to
    // the check below.
    for (const char* body : {"GI_Menu_Main", "GI_ToolBar_Main", "GI_Tree_Main", "GI_PMenu_Mch",
                             "GI_PMenu_Cell", "GI_PMenu_NoItem"})
        EXPECT_FALSE(content::BodyCells(*s_text, body).empty()) << body;
    // Taken after every sheet and body above has been parsed, so errors from any of them show
    // here. errors.front() is streamed only on failure, when the list is not empty.
    const auto errors = content::TakeParseErrors();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Content, TreeOpensEverySheetAndEveryNodeLeadsToOne) {
    std::set<std::string> linked;
    // Every tree link must name a sheet that has a _Cells entry and use one of two classes.
    for (const auto& link : TreeLinks(*s_text)) {
        const auto l = content::SplitLink(link);
        EXPECT_TRUE(s_text->Has(l.sheet + "_Cells")) << link;
        EXPECT_TRUE(l.cls == "St_Common" || l.cls == "St_Mch") << link;
        // St_Mch links must carry a parameter, as the channel links listed at the end of this test
        // do after their comma.
        if (l.cls == "St_Mch") {
            EXPECT_FALSE(l.parameter.empty()) << link;
        }
        linked.insert(l.sheet);
    }
    // Every sheet must be reached from some tree node unless kOpenedElsewhere names it, so a new
    // sheet added without a node fails here.
    for (const auto& sheet : content::SheetKeys(*s_text, false))
        if (!kOpenedElsewhere.count(sheet))
            EXPECT_TRUE(linked.count(sheet)) << sheet << " is in no tree node";
    // The warning check's labels name sheets as the tree does, so that marks land on nodes.
    const auto treeLinks = TreeLinks(*s_text);
    for (const auto& line : s_text->Lines("GI_WarningCheckList")) {
        cmcCellObj cell;
        // Each warning-check line is parsed as a cell item, and its label must match a tree link
        // exactly. A line with no label is looked up as an empty name.
        cell.ParseItem(line);
        EXPECT_NE(std::find(treeLinks.begin(), treeLinks.end(), cell.label.value_or("")),
                  treeLinks.end())
            << line;
    }
    // These exact link strings must remain tree links; the render test in
    // tests/clone/ui/test_content_render.cpp opens "[St_Mch]GI_Sheet_Mch,C 3" by this text, so
    // renaming one in the overlay breaks such callers.
    for (const auto& link : {"[St_Mch]GI_Sheet_Mch,P 1", "[St_Mch]GI_Sheet_Mch,L 2",
                             "[St_Mch]GI_Sheet_Mch,C 3", "[St_Mch]GI_Sheet_Mch,T 4",
                             "[St_Mch]GI_Sheet_SeedFreq,S 5", "[St_Mch]GI_Sheet_AsidText,A 10"})
        EXPECT_NE(std::find(treeLinks.begin(), treeLinks.end(), link), treeLinks.end()) << link;
}

// A channel sheet hides a column by its letter together with the column to its left: that
// left column must be a spacer, or hiding one field would take a visible one with it.
TEST_F(Content, ChannelSheetsHideOnlySpacersBesideHiddenColumns) {
    struct Case {
        const char* sheet;
        char letter;
        bool ltr;
    };
    // The 'G' letter is checked on the talk-group sheet with both flag values, since HiddenKeys
    // returns different sets for each.
    for (const Case& k :
         {Case{"GI_Sheet_Mch", 'P', false}, Case{"GI_Sheet_Mch", 'L', false},
          Case{"GI_Sheet_Mch", 'C', false}, Case{"GI_Sheet_Mch", 'T', false},
          Case{"GI_Sheet_GrpSetWin", 'G', false}, Case{"GI_Sheet_GrpSetWin", 'G', true}}) {
        const auto cells = content::SheetCells(*s_text, k.sheet);
        const auto hidden = HiddenKeys(k.letter, k.ltr);
        // Only row 1 is read. A later cell at the same column of row 1 would replace an earlier
        // one in this map.
        std::map<int, const Cell*> dataRow;  // column -> cell of the first entry row
        for (const Cell& c : cells)
            if (c.row == 1) dataRow[c.column] = &c;
        int visibleData = 0;
        for (auto [column, cell] : dataRow) {
            // Columns whose key is not hidden are skipped; those that carry a real key (not
            // CL_Count) count toward visibleData.
            if (!hidden.count(cell->key)) {
                if (cell->key != CL_Count) ++visibleData;
                continue;
            }
            // A hidden column needs a column to its left, so it cannot be column 0 or 1.
            ASSERT_GE(column, 2) << k.sheet << " " << KeyName(cell->key);
            const Cell* left = dataRow[column - 1];
            // The left neighbour must be a keyless spacer with no text. For 'G' with the flag
            // true, each column carrying key 178, 179 or 180 must have such a spacer immediately
            // to its left.
            EXPECT_EQ(left->key, CL_Count) << k.sheet << " " << k.letter << ": hiding "
                                           << KeyName(cell->key) << " hides " << KeyName(left->key);
            EXPECT_TRUE(left->text.empty());
        }
        // At least three data columns must stay visible after hiding, so a letter whose set hides
        // nearly every column fails.
        EXPECT_GE(visibleData, 3) << k.sheet << " " << k.letter;
    }
}

// Shortcuts of the main menu and of the popup menus (which the Edit menu mirrors) must not
// clash, or neither of two clashing commands can be reached by its keys.
TEST_F(Content, MenuShortcutsAreUniqueAndEveryCommandHasACaption) {
    std::map<std::string, std::string> owner;
    // A shortcut is keyed by the cell's label, so the two menus share one owner map and a clash
    // across them is caught as well.
    for (const char* menu : {"GI_Menu_Main", "GI_PMenu_Mch"}) {
        for (const Cell& c : content::BodyCells(*s_text, menu)) {
            EXPECT_FALSE(c.text.empty()) << menu << " row " << c.row;
            // Cells without a shortcut are skipped, and so are CL_Menu_File_Recent cells, which
            // are exempt from the uniqueness check.
            if (c.label.empty() || c.key == CL_Menu_File_Recent) continue;
            // emplace leaves the first owner in place; when the shortcut is taken, it->second
            // names the command that holds it, for the message.
            const auto [it, fresh] = owner.emplace(c.label, c.text);
            EXPECT_TRUE(fresh) << c.label << " is the shortcut of " << it->second << " and "
                               << c.text;
        }
    }
    // These shortcuts must be present in one of the two menus; a menu edit that drops one fails
    // here.
    for (const char* needed : {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+P", "F1"})
        EXPECT_TRUE(owner.count(needed)) << needed;
    // The tool bar's hints are its captions.
    for (const Cell& c : content::BodyCells(*s_text, "GI_ToolBar_Main")) {
        EXPECT_FALSE(c.text.empty());
        // Tool bar entries other than "-" and "/" need an image index of 0 or more.
        if (c.text != "-" && c.text != "/") EXPECT_GE(c.imageIndex, 0) << c.text;
    }
}

TEST_F(Content, NoKeyIsDefinedTwice) {
    // Every name in either overlay's duplicates list adds one failure; an empty list passes
    // silently.
    for (const Overlay* o : {s_text, s_help})
        for (const auto& key : o->duplicates) ADD_FAILURE() << key << " is defined twice";
}

namespace {
// Every "GI_" name written in the program's sources, with the suffixes of derived entries.
std::set<std::string> KeysAskedByCode() {
    // The regex captures a double quote followed by GI_ and name characters, so only literals that
    // begin with GI_ count; "GI_Sheet_Mch" yields GI_Sheet_Mch, and a literal prefix such as
    // "GI_Foo_" keeps its trailing underscore.
    std::set<std::string> out;
    const QRegularExpression re(QStringLiteral("\"(GI_[A-Za-z0-9_]+)"));
    QDirIterator it(QString::fromStdString(testsupport::sourceDir() + "/clone"), {"*.cpp", "*.h"},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that cannot be opened is skipped without failing, so its keys are simply not
        // collected.
        if (!f.open(QIODevice::ReadOnly)) continue;
        // Read as Latin-1, so any byte sequence converts and the ASCII key literals match
        // unchanged.
        const QString text = QString::fromLatin1(f.readAll());
        for (auto m = re.globalMatch(text); m.hasNext();)
            out.insert(m.next().captured(1).toStdString());
    }
    return out;
}
// The empty suffix lets a name count as itself; the others let code that asks for a base name be
// satisfied by its derived entries.
const char* const kDerived[] = {"", "_Cells", "_Style", "_BasicCell", "_Body"};

// Texts of windows that join the editor later: the set windows of the channel sheet, printing,
// the warning check list, and the segment text and character editors. Each must leave this
// list once the program reads it.
const std::set<std::string> kForLaterWindows = {
    "GI_Sheet_RptSetWin_Style",
    "GI_Sheet_RptSetWin_Cells",
    "GI_Sheet_RptSetWin_BasicCell",
    "GI_Sheet_GrpSetWin_Style",
    "GI_Sheet_GrpSetWin_Cells",
    "GI_Sheet_GrpSetWin_BasicCell",
    "GI_Sheet_BlackListSetWin_Style",
    "GI_Sheet_BlackListSetWin_Cells",
    "GI_Sheet_BlackListSetWin_BasicCell",
    "GI_Mess_Confirm_Repeater",
    "GI_Mess_Confirm_TalkGroup",
    "GI_Mess_Confirm_ASIDBlackList",
    "GI_AreaSetBit_Bar",
    "GI_DecPriTG_Bar",
    "GI_GrpIdTop_Bar",
    "GI_AppInd_ChTextSheet",
    "GI_AppInd_chSheet_Usable_Font",
    "GI_AppInd_Button_LoadSave",
    "GI_Sys_Dialog_FOpenRpt",
    "GI_AppInd_RptSheet_Printer_Head",
    "GI_AppInd_GrpSheet_Printer_Head",
    "GI_AppInd_BlackListSheet_Printer_Head",
    "GI_Sys_Printer_PrintingDialog",
    "GI_Sys_Printer_NoPrinter",
    "GI_Sys_Printer_Margins",
    "GI_Sys_Printer_FrameFont",
    "GI_Sys_Printer_FontPoints",
    "GI_Sys_Maker",
    "GI_Sys_AppTitleRev",
    "GI_WarningCheckList",
    "GI_Sheet_Sel_Text_Style",
    "GI_Sheet_Sel_Text_Cells",
    "GI_Sheet_Sel_Text_BasicCell",
    "GI_AppInd_CharacterEditorCaption",
};
}  // namespace

// A key is found if it, or it plus any derived suffix, exists in either overlay. For example,
// GI_Sheet_Mch passes through GI_Sheet_Mch_Cells.
TEST_F(Content, EveryKeyTheProgramAsksForExists) {
    for (const auto& key : KeysAskedByCode()) {
        bool found = false;
        for (const char* suffix : kDerived)
            found = found || s_text->Has(key + suffix) || s_help->Has(key + suffix);
        // A literal that ends in "_" is the start of a formatted key.
        const bool prefix = key.back() == '_';
        // For a prefix literal the result is replaced, not ORed, and only keys of the text overlay
        // that start with the prefix count.
        if (prefix)
            found = std::any_of(s_text->order.begin(), s_text->order.end(),
                                [&](const std::string& k) { return k.rfind(key, 0) == 0; });
        EXPECT_TRUE(found) << key << " is asked for by the program but missing from the overlay";
    }
}

TEST_F(Content, EveryOverlayKeyIsUsedByTheProgramOrTheOverlay) {
    // Most window texts are read by the main window; without it this check has nothing to
    // measure against.
    if (!testsupport::fileExists(testsupport::sourceDir() + "/clone/ui/cuiMain.cpp"))
        GTEST_SKIP() << "the main window is not built yet";
    const auto asked = KeysAskedByCode();
    // Concatenates every line of both overlays so the lambda can find references by substring
    // search.
    std::string all;  // every text line of both overlays
    for (const Overlay* o : {s_text, s_help})
        for (const auto& [key, lines] : o->entries)
            for (const auto& l : lines) all += l + "\n";
    auto used = [&](const std::string& key) {
        // With the empty suffix the comparison covers zero characters and always matches, so a key
        // the code asks for directly counts as used.
        for (const char* suffix : kDerived) {
            const std::string s(suffix);
            if (key.size() > s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0 &&
                asked.count(key.substr(0, key.size() - s.size())))
                return true;
        }
        // A key that starts with any prefix literal from the code counts as used.
        for (const auto& a : asked)
            if (a.back() == '_' && key.rfind(a, 0) == 0) return true;
        std::string base = key;
        // Strips the suffixes in this order, so GI_X_Style becomes GI_X before the references are
        // searched.
        for (const char* suffix : {"_Cells", "_Style", "_BasicCell", "_Body"}) {
            const std::string s(suffix);
            if (base.size() > s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0)
                base.resize(base.size() - s.size());
        }
        // substr(10) removes the 10-character CellModel_ prefix: CellModel_Freq is used if
        // "$Freq)" appears in some overlay line.
        if (base.rfind("CellModel_", 0) == 0)
            return all.find("$" + base.substr(10) + ")") != std::string::npos;
        // Named by another entry: a sheet link, a popup menu, a list.
        return all.find(base + ",") != std::string::npos ||
               all.find("]" + base + ")") != std::string::npos ||
               all.find("PopupMenu=" + base + ")") != std::string::npos;
    };
    for (const Overlay* o : {s_text, s_help})
        for (const auto& key : o->order) {
            // Only keys that start with GI_ or CellModel_ are checked; keys with any other prefix
            // are not checked.
            if (key.rfind("GI_", 0) != 0 && key.rfind("CellModel_", 0) != 0) continue;
            // The list runs the other way round: a listed key must still be unused, so once the
            // program reads it, the test fails until it is taken off the list.
            if (kForLaterWindows.count(key))
                EXPECT_FALSE(used(key))
                    << key << " is read now: take it off the list of later windows";
            else
                EXPECT_TRUE(used(key))
                    << key << " is used neither by the program nor by the overlay";
        }
}

namespace {
std::string ReadHelpPage(const std::string& page) {
    return testsupport::readFile(testsupport::binDir() + "/help/" + page);
}
// An empty anchor always passes. Otherwise only the literal text id="anchor" with double quotes
// counts, so a name attribute or single quotes would not match.
bool HasAnchor(const std::string& html, const std::string& anchor) {
    return anchor.empty() || html.find("id=\"" + anchor + "\"") != std::string::npos;
}
}  // namespace

TEST_F(Content, EveryHelpTopicLeadsToAnExistingPageAndAnchor) {
    std::set<long> contexts;
    // Each line is a context number, a tab, then a page with an optional #anchor. A line without a
    // tab stops the test, and a non-numeric number makes std::stol throw.
    for (const auto& line : s_help->Lines("GI_Help_Context_Page")) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        contexts.insert(std::stol(line.substr(0, tab)));
        const std::string target = line.substr(tab + 1);
        const size_t hash = target.find('#');
        // With no '#', hash is npos, so the page is the whole target and the anchor is empty. For
        // example, "12\tpage.html#a" gives page page.html and anchor a.
        const std::string page = target.substr(0, hash);
        const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
        // ASSERT stops the test at the first missing page, before its anchor is read.
        ASSERT_TRUE(testsupport::fileExists(testsupport::binDir() + "/help/" + page)) << target;
        EXPECT_TRUE(HasAnchor(ReadHelpPage(page), anchor)) << target;
    }
    // Every context number the topic tables hand to the help window has a page.
    for (const auto& line : s_help->Lines("GI_AppItem_Context_ID")) {
        // Unlike the page table, lines without a tab are skipped here; the number after the tab
        // must be a context listed in the page table.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        EXPECT_TRUE(contexts.count(std::stol(line.substr(tab + 1)))) << line;
    }
    // Every key placed in a sheet has its topic on the sheet's page (F1 on the cell).
    for (const auto& sheet : content::SheetKeys(*s_text, false))
        for (const Cell& c : content::SheetCells(*s_text, sheet))
            if (c.key != CL_Count && c.key >= CL_Check_Mch)
                EXPECT_TRUE(contexts.count(1000 + c.key)) << KeyName(c.key) << " in " << sheet;
    // The first line of GI_Sys_MyHelpFile names the contents file relative to the binary folder,
    // and that file must exist.
    ASSERT_FALSE(s_text->Lines("GI_Sys_MyHelpFile").empty());
    EXPECT_TRUE(testsupport::fileExists(testsupport::binDir() + "/" +
                                        s_text->Lines("GI_Sys_MyHelpFile")[0]));
}

TEST_F(Content, HelpPagesLinkOnlyToPagesAndAnchorsThatExist) {
    // Group 1 is the page before any '#', and group 2 the optional anchor after it:
    // href="a.html#x" gives a.html and x, and href="#x" gives an empty page, which stands for the
    // current file.
    const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(?:#([^\"]*))?\""));
    int pages = 0;
    for (const auto& name : testsupport::listFolder(testsupport::binDir() + "/help")) {
        // Only names at least five characters long that end in .html are scanned; other files in
        // the folder serve only as link targets.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".html") != 0) continue;
        ++pages;
        const std::string html = ReadHelpPage(name);
        EXPECT_NE(html.find("<title>"), std::string::npos) << name;
        for (auto m = href.globalMatch(QString::fromStdString(html)); m.hasNext();) {
            const auto match = m.next();
            const std::string page =
                match.captured(1).isEmpty() ? name : match.captured(1).toStdString();
            // A page containing ':' is taken as a link outside the help folder and is not checked.
            if (page.find(':') != std::string::npos) continue;  // outside links
            ASSERT_TRUE(testsupport::fileExists(testsupport::binDir() + "/help/" + page))
                << name << " -> " << page;
            // Targets that are not .html pages only need to exist; their anchors are not checked.
            if (page.size() > 5 && page.compare(page.size() - 5, 5, ".html") == 0)
                EXPECT_TRUE(HasAnchor(ReadHelpPage(page), match.captured(2).toStdString()))
                    << name << " -> " << page;
        }
    }
    // Guards against a missing or empty help folder, which would make the loop above pass with
    // nothing checked.
    EXPECT_GT(pages, 0);
    // The page on the serial port says how to get permission for the cable.
    EXPECT_NE(ReadHelpPage("serialport.html").find("dialout"), std::string::npos);
}
