#pragma once
// The working record: one entry of the working area unpacked into named fields, loaded for a
// record kind and index, edited by the cell codecs and stored back whole.
//
// System record, 3318 bytes per channel (P Passport, L LTR, C conventional, T SmarTrunk).
// Bytes 0-23 travel as the channel's directory item, bytes 24-55 as its companion item; both
// are packed by the memory map (indMemMap.h).
//
//   off  size  systems  field
//   0    4     all      directory head: j + 1, system code, j, running number (pack writes it)
//   4    1     all      b7 PwrSave  b6 RsmDly  b5 ScnEna  b4 ComPand  b3 Nar (P, L)  b2 RxMon
//                       b1 Lockout (low bit)  b0 talk-around present (byte 11 valid)
//   5    1     all      b3 AbcdT  b1 Scrm_On2  b0 Scrm_On
//   6    1     all      b7 Lockout (high bit)  b5 DeadB  b0 BlkMd
//   7    1     all      b3 AutRst  b2 RfPo (P, L)  b1 PriTG  b0 AtbBk
//   8    1     all      b4 GrpSel  b3-2 EdtTg  b1-0 UsrEdt (bit 1 set reads 2, else bit 0)
//   9    1     all      Tot, timer in seconds (0 off)
//   10   1     all      channel-list position referred to, 255 none
//   11   1     all      TlkArd, talk-around code (read only while byte 4 b0 is set)
//   12   1     all      Scrm_Code, scrambler code 0-255
//   13   1     all      DecC, decoder entry 0-9, 255 none
//   14   1     all      1 in a cleared entry
//   15   1     all      EncC, encoder entry 0-9, 255 none
//   16   8     all      name, radio character set
//   24   2     P        b0 LastS b1 RssiAve b2 RssiEna | b1 RoamInh b2 FixDcc b3 Time absent
//                       b5 StrgS b6 Regst b7 RssiArea   (pack overwrites 24-25 with system
//                       code and position, so the two bytes are also kept at 48-49)
//   26   2     P        PartTG 1-65519           L: 26 running number (pack), 27 b0 AreaBit,
//   28   1     P        ColCode 0-3                 28 Rpt 1-20, 255 none
//   29   1     P        PreemptRssi
//   30   8     P        FreqH, FreqBH (Hz)
//   28   4     C T      FreqR (Hz)
//   32   4     C T      FreqT (Hz), b31 TxInh
//   36   1     C T      b4 RfPo  b2 Nar
//   38   4     C T      ToneR, ToneT (2 bytes each: b15 code on, b14 tone on, b12 inverted,
//                       b11-0 code; or tone number in the low byte)
//   38   2     P        HsidId 1-65535
//   40   1     P        AsidId 1-127
//   41   1     P        RssiLockBk
//   42   2     P        MinId 1-65519
//   44   1     P        b3-0 DfaSub
//   45   1     all      Scrm_Code2
//   46   2     P        Time 0-32000 (0 = absent, byte 25 b3)
//   48   2     P        copy of bytes 24-25 (see above)
//   50   2     P        black-list pointer (pack writes it)
//   52   4     P        RssiPfd, NearS (b7-4) / FarS (b3-0) 0-5, RssiMin <= RssiPfd, RssiLoss
//   54   2              repeater data header (LTR)
//   56   12    L        repeater head: 24, channel + 1, repeater count, 59-66 repeater-site
//                       name (CL_Rpt_Text)
//   68   200   L        repeaters 1-20 of 10 bytes (entry n at 58 + 10 n):
//                         0 FreqR  4 FreqT  8 b0 Nar b1 RfPo b2 RxDat b3 TxDat b4 Phone
//                         b5 home (Atr) b6 AreaBit  9 -
//   268   1    P L      number of talk groups (0-250); 269-301 travel with it (34 bytes)
//   302 2500   P L      talk groups of 10 bytes: 0 TxId (16 bits, 0 = free entry), 2 tag of
//                       8 characters whose top bits hold b7 of 2 Scan, 3 TxInh, 4 Phone,
//                       5 PriTG, 6 IdTop
//   2802 500   P L      talk-group receive IDs (RxId), 16 bits each
//   3302 16    P        black list, 128 bits, most significant bit first
//
// Encoder entry (34 bytes): 0 tag 48, 1 Atr, 2 PttDly, 4 FirstDig, 6 SpcialDig, 8 DigTime
// (16 bits each, ms), 10 InterDig, 12 code length, 13 code of 10 characters, 23 ChNo, 25 name.
// Decoder entry (58 bytes): 0 tag 49, 1 ChNo, 2 Idle (16 bits, ms), 4 ResP, 5 ResS, 6 ResD,
// 7 code lengths P (b7-4) and S (b3-0), 8 lengths Ena (b7-4) and Dis (b3-0), 9 CodeP, 19 CodeS,
// 29 EnaCode, 39 DisCode (10 characters each), 50 name.
// Station text (10 bytes): 0 Id 1-127, 1 a byte, 2 name. Seed: 32-bit frequency. User
// character: 16-bit segment pattern.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "clone/model/indRecordKind.h"
#include "clone/model/indWorkArea.h"

class cmcEeprom;

// Record offsets the memory map and the counting operations use.
namespace rec {
constexpr int32_t kHead = 0;
constexpr int32_t kDirItem = 24;  // bytes 0-23: the directory item
constexpr int32_t kCompanion = 24;
constexpr int32_t kCompanionSize = 32;
constexpr int32_t kFlags4 = 4;
constexpr int32_t kFlags5 = 5;
constexpr int32_t kOne = 14;
constexpr int32_t kName = 16;
constexpr int32_t kNameSize = 8;
constexpr int32_t kPassportFlags = 24;
constexpr int32_t kPartId = 26;
constexpr int32_t kPassportFlagsCopy = 48;
constexpr int32_t kBlackPointer = 50;
constexpr int32_t kLtrRunning = 26;
constexpr int32_t kRepeaterNo = 28;
constexpr int32_t kFreqR = 28;
constexpr int32_t kFreqT = 32;
constexpr int32_t kFreqH = 30;
constexpr int32_t kRepeaterHeader = 54;  // repeater data: 2 header bytes, then 212 bytes
constexpr int32_t kRepeaterDataSize = 214;
constexpr int32_t kRepeaterHead = 56;
constexpr int32_t kRepeaterHeadSize = 12;
constexpr int32_t kRepeaterCount = 58;
constexpr int32_t kRepeaters = 68;
constexpr int32_t kRepeaterSize = 10;
constexpr int kRepeaterMax = 20;
constexpr int32_t kTrunk = 268;  // number of talk groups, then 33 bytes
constexpr int32_t kTrunkSize = 34;
constexpr int32_t kTalkGroups = 302;
constexpr int32_t kTalkGroupSize = 10;
constexpr int kTalkGroupMax = 250;
constexpr int32_t kTalkGroupIds = 2802;
constexpr int32_t kBlackList = 3302;
constexpr int32_t kBlackListSize = 16;
constexpr uint32_t kMaxFrequency = 799999950;
}  // namespace rec

// Every field of every entry kind.
// clang-format off
#define IND_FIELDS(X)                                                                        \
    X(Name) X(RefPos) X(TlkArd) X(ScrmCode) X(ScrmCode2) X(DecC) X(EncC) X(One) X(Tot)       \
    X(RxMon) X(ComPand) X(ScnEna) X(RsmDly) X(PwrSave) X(Lockout) X(ScrmOn) X(ScrmOn2)       \
    X(AbcdT) X(BlkMd) X(DeadB) X(AtbBk) X(PriTG) X(AutRst) X(UsrEdt) X(EdtTg) X(GrpSel)      \
    X(Nar) X(RfPo) X(TxInh) X(FreqR) X(FreqT) X(ToneR) X(ToneT) X(LastS) X(RssiAve)          \
    X(RssiEna) X(RoamInh) X(FixDcc) X(StrgS) X(Regst) X(RssiArea) X(PartTG) X(ColCode)       \
    X(PreemptRssi) X(HsidId) X(AsidId) X(RssiLockBk) X(MinId) X(DfaSub) X(Time) X(RssiPfd)   \
    X(NearS) X(FarS) X(RssiMin) X(RssiLoss) X(AreaBit) X(Rpt) X(TalkGroups)                  \
    X(RptFreqR) X(RptFreqT) X(RptNar) X(RptRfPo) X(RptRxDat) X(RptTxDat) X(RptPhone)         \
    X(RptHome) X(RptArea) X(RptText)                                                         \
    X(GrpTxId) X(GrpRxId) X(GrpTag) X(GrpScan) X(GrpTxInh) X(GrpPhone) X(GrpPriTG)           \
    X(GrpIdTop)                                                                              \
    X(EncAtr) X(EncPttDly) X(EncFirstDig) X(EncSpcialDig) X(EncDigTime) X(EncInterDig)       \
    X(EncCode) X(EncChNo) X(EncName)                                                         \
    X(DecChNo) X(DecIdle) X(DecResP) X(DecResS) X(DecResD) X(DecCodeP) X(DecCodeS)           \
    X(DecEnaCode) X(DecDisCode) X(DecName)                                                   \
    X(StaId) X(StaByte) X(StaName) X(SeedFreq) X(CharPattern) X(BlackBit)
// clang-format on

enum class indField : int {
#define IND_FIELD_ENUM(n) n,
    IND_FIELDS(IND_FIELD_ENUM)
#undef IND_FIELD_ENUM
        Count
};
constexpr int kFieldCount = static_cast<int>(indField::Count);

// Where a field lives: in a channel record of the given systems, or in another entry kind.
enum class indEntryType : uint8_t {
    Channel,
    Repeater,
    TalkGroup,
    Encoder,
    Decoder,
    Station,
    Seed,
    UserChar,
    BlackList
};

// The layout of one field; offsets are from the entry's base (the channel record for channel,
// repeater, talk-group and black-list fields), plus stride x index for tables.
struct indFieldLayout {
    indField field;
    const char* name;
    indEntryType entry;
    uint8_t systems;  // channel fields: bit s for system s
    enum Form : uint8_t {
        Bits,     // width bits from shift at offset
        U16,      // 16 bits at offset
        U32,      // 32 bits at offset, masked by the width's bits (31 or 32)
        Text,     // width bytes at offset (characters masked to 7 bits when shift is 7)
        Split,    // two bits: low at offset/shift, high at offset2/shift2
        Triple,   // two bits read as 2 when the upper is set, else the lower
        Present,  // a byte at offset2, valid while bit shift of offset is set
        Absent,   // 16 bits at offset2, absent (0) while bit shift of offset is set
        CodeLen,  // a code: length (0-10) in width bits at offset/shift, characters at offset2
    } form;
    int32_t offset;
    int32_t stride;
    uint8_t shift;
    uint8_t width;
    int32_t offset2;
    uint8_t shift2;
    uint32_t min;
    uint32_t max;
    uint32_t none;  // a value outside min..max loads as this (e.g. 255 = none); else limited
};

// The layout table (one row per field) and the row of a field.
const indFieldLayout& FieldLayout(indField f);
const char* FieldName(indField f);

// What the working record is loaded in view of: the system of kinds 1 to 3 and 15 to 18, and
// the channel (system and record index) whose repeaters, talk groups and black list kinds 19,
// 20 and 24 address.
struct indRecordContext {
    int system = 2;
    int channelSystem = 2;
    int channel = 0;
};

class indChRecord {
  public:
    // Fills the record from the image; false (identity flag clear, nothing loaded) when the index
    // lies outside the kind's range or the entry cannot be addressed.
    bool Load(const cmcEeprom& image, int kind, int index, const indRecordContext& context);
    // Writes every field of the loaded entry back into the same image bytes.
    bool Store(cmcEeprom& image) const;

    uint32_t Get(indField f) const { return m_value[static_cast<int>(f)]; }
    void Set(indField f, uint32_t v);
    std::string_view Text(indField f) const;
    void SetText(indField f, std::string_view text);

    int Kind() const { return m_kind; }
    int Index() const { return m_index; }
    int System() const { return m_system; }
    bool Loaded() const { return m_loaded; }
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }
    // The entry's name (or defining value) is present.
    bool Identity() const { return m_identity; }
    // The entry's main value is present.
    bool Value() const { return m_valueFlag; }

    // Kind 22: the position's roles in the common settings.
    bool FirstSpecial() const { return m_special[0]; }
    bool SecondSpecial() const { return m_special[1]; }
    bool HeldIn910() const { return m_special[2]; }
    bool HeldIn911() const { return m_special[3]; }
    bool HeldIn328() const { return m_special[4]; }

    // Whether a field belongs to the loaded entry.
    bool Has(indField f) const;

  private:
    bool Address(int kind, int index, const indRecordContext& context, const cmcEeprom& image);
    void UpdateFlags();
    void LoadField(const cmcEeprom& image, const indFieldLayout& l);
    void StoreField(cmcEeprom& image, const indFieldLayout& l) const;
    int32_t Base(const indFieldLayout& l) const;

    int m_kind = 0;
    int m_index = 0;
    int m_system = 0;
    indEntryType m_entry = indEntryType::Channel;
    int32_t m_record = 0;  // the channel record's address
    int32_t m_base = 0;    // the table's address for table kinds
    bool m_loaded = false;
    bool m_changed = false;
    bool m_identity = false;
    bool m_valueFlag = false;
    std::array<bool, 5> m_special{};
    std::array<uint32_t, kFieldCount> m_value{};
    std::array<std::string, kFieldCount> m_text{};
};
