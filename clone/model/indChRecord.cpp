/*
 * Maps every record field to bits and bytes in the image's work area through one table indexed by
 * field, and loads or stores a record by walking that table. Address picks the entry type, the
 * system and the record or block base from the kind and the context. Base then adds each field's
 * offset and, for repeated entries, the stride times the record index. For channel records,
 * SystemLayout swaps in per-system rows for four fields, and Has uses a systems mask to decide
 * which fields a channel of the current system owns. Store refuses a record that was never loaded;
 * every value change refreshes the identity and value flags.
 */
#include "clone/model/indChRecord.h"

#include <algorithm>

#include "clone/image/cmcEeprom.h"

namespace {

using F = indField;
using E = indEntryType;
using L = indFieldLayout;

// Bit n stands for channel system n: P is system 0, Lt system 1, C system 2 and T system 3. Has
// tests the bit for m_system.
constexpr uint8_t P = 1, Lt = 2, C = 4, T = 8, All = 15, Trunk = P | Lt, Conv = C | T;
// In the table, none is the value Limit substitutes for a loaded value outside min..max, and a
// none of 0 clamps instead. stride is the step between entries of one block. offset2 and shift2
// place the second part of Split, Present, Absent and CodeLen fields.
constexpr uint32_t kFreqMax = rec::kMaxFrequency;

// field, entry, systems, form, offset, stride, shift, width, offset2, shift2, min, max, none
constexpr L kLayout[kFieldCount] = {
    {F::Name, "Name", E::Channel, All, L::Text, 16, 0, 0, 8, 0, 0, 0, 0, 0},
    {F::RefPos, "RefPos", E::Channel, All, L::Bits, 10, 0, 0, 8, 0, 0, 0, 249, 255},
    {F::TlkArd, "TlkArd", E::Channel, All, L::Present, 4, 0, 0, 8, 11, 0, 0, 255, 0},
    {F::ScrmCode, "ScrmCode", E::Channel, All, L::Bits, 12, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::ScrmCode2, "ScrmCode2", E::Channel, All, L::Bits, 45, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::DecC, "DecC", E::Channel, All, L::Bits, 13, 0, 0, 8, 0, 0, 0, 9, 255},
    {F::EncC, "EncC", E::Channel, All, L::Bits, 15, 0, 0, 8, 0, 0, 0, 9, 255},
    {F::One, "One", E::Channel, All, L::Bits, 14, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::Tot, "Tot", E::Channel, All, L::Bits, 9, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::RxMon, "RxMon", E::Channel, All, L::Bits, 4, 0, 2, 1, 0, 0, 0, 1, 0},
    {F::ComPand, "ComPand", E::Channel, All, L::Bits, 4, 0, 4, 1, 0, 0, 0, 1, 0},
    {F::ScnEna, "ScnEna", E::Channel, All, L::Bits, 4, 0, 5, 1, 0, 0, 0, 1, 0},
    {F::RsmDly, "RsmDly", E::Channel, All, L::Bits, 4, 0, 6, 1, 0, 0, 0, 1, 0},
    {F::PwrSave, "PwrSave", E::Channel, All, L::Bits, 4, 0, 7, 1, 0, 0, 0, 1, 0},
    {F::Lockout, "Lockout", E::Channel, All, L::Split, 4, 0, 1, 2, 6, 7, 0, 3, 0},
    {F::ScrmOn, "ScrmOn", E::Channel, All, L::Bits, 5, 0, 0, 1, 0, 0, 0, 1, 0},
    {F::ScrmOn2, "ScrmOn2", E::Channel, All, L::Bits, 5, 0, 1, 1, 0, 0, 0, 1, 0},
    {F::AbcdT, "AbcdT", E::Channel, All, L::Bits, 5, 0, 3, 1, 0, 0, 0, 1, 0},
    {F::BlkMd, "BlkMd", E::Channel, All, L::Bits, 6, 0, 0, 1, 0, 0, 0, 1, 0},
    {F::DeadB, "DeadB", E::Channel, All, L::Bits, 6, 0, 5, 1, 0, 0, 0, 1, 0},
    {F::AtbBk, "AtbBk", E::Channel, All, L::Bits, 7, 0, 0, 1, 0, 0, 0, 1, 0},
    {F::PriTG, "PriTG", E::Channel, All, L::Bits, 7, 0, 1, 1, 0, 0, 0, 1, 0},
    {F::AutRst, "AutRst", E::Channel, All, L::Bits, 7, 0, 3, 1, 0, 0, 0, 1, 0},
    {F::UsrEdt, "UsrEdt", E::Channel, All, L::Triple, 8, 0, 0, 2, 0, 0, 0, 2, 0},
    {F::EdtTg, "EdtTg", E::Channel, All, L::Triple, 8, 0, 2, 2, 0, 0, 0, 2, 0},
    {F::GrpSel, "GrpSel", E::Channel, All, L::Bits, 8, 0, 4, 1, 0, 0, 0, 1, 0},
    {F::Nar, "Nar", E::Channel, All, L::Bits, 36, 0, 2, 1, 0, 0, 0, 1, 0},  // P, L: see below
    {F::RfPo, "RfPo", E::Channel, All, L::Bits, 36, 0, 4, 1, 0, 0, 0, 1, 0},
    {F::TxInh, "TxInh", E::Channel, Conv, L::Bits, 32, 0, 7, 1, 0, 0, 0, 1, 0},
    {F::FreqR, "FreqR", E::Channel, Conv | P, L::U32, 28, 0, 0, 32, 0, 0, 0, kFreqMax, 0},
    {F::FreqT, "FreqT", E::Channel, Conv | P, L::U32, 32, 0, 0, 31, 0, 0, 0, kFreqMax, 0},
    {F::ToneR, "ToneR", E::Channel, Conv, L::U16, 38, 0, 0, 16, 0, 0, 0, 0xFFFF, 0},
    {F::ToneT, "ToneT", E::Channel, Conv, L::U16, 40, 0, 0, 16, 0, 0, 0, 0xFFFF, 0},
    {F::LastS, "LastS", E::Channel, P, L::Bits, 24, 0, 0, 1, 0, 0, 0, 1, 0},
    {F::RssiAve, "RssiAve", E::Channel, P, L::Bits, 24, 0, 1, 1, 0, 0, 0, 1, 0},
    {F::RssiEna, "RssiEna", E::Channel, P, L::Bits, 24, 0, 2, 1, 0, 0, 0, 1, 0},
    {F::RoamInh, "RoamInh", E::Channel, P, L::Bits, 25, 0, 1, 1, 0, 0, 0, 1, 0},
    {F::FixDcc, "FixDcc", E::Channel, P, L::Bits, 25, 0, 2, 1, 0, 0, 0, 1, 0},
    {F::StrgS, "StrgS", E::Channel, P, L::Bits, 25, 0, 5, 1, 0, 0, 0, 1, 0},
    {F::Regst, "Regst", E::Channel, P, L::Bits, 25, 0, 6, 1, 0, 0, 0, 1, 0},
    {F::RssiArea, "RssiArea", E::Channel, P, L::Bits, 25, 0, 7, 1, 0, 0, 0, 1, 0},
    {F::PartTG, "PartTG", E::Channel, P, L::U16, 26, 0, 0, 16, 0, 0, 1, 65519, 0},
    {F::ColCode, "ColCode", E::Channel, P, L::Bits, 28, 0, 0, 8, 0, 0, 0, 3, 0},
    {F::PreemptRssi, "PreemptRssi", E::Channel, P, L::Bits, 29, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::HsidId, "HsidId", E::Channel, P, L::U16, 38, 0, 0, 16, 0, 0, 1, 65535, 0},
    {F::AsidId, "AsidId", E::Channel, P, L::Bits, 40, 0, 0, 8, 0, 0, 1, 127, 0},
    {F::RssiLockBk, "RssiLockBk", E::Channel, P, L::Bits, 41, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::MinId, "MinId", E::Channel, P, L::U16, 42, 0, 0, 16, 0, 0, 1, 65519, 0},
    {F::DfaSub, "DfaSub", E::Channel, P, L::Bits, 44, 0, 0, 4, 0, 0, 0, 15, 0},
    {F::Time, "Time", E::Channel, P, L::Absent, 25, 0, 3, 16, 46, 0, 0, 32000, 0},
    {F::RssiPfd, "RssiPfd", E::Channel, P, L::Bits, 52, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::NearS, "NearS", E::Channel, P, L::Bits, 53, 0, 4, 4, 0, 0, 0, 5, 0},
    {F::FarS, "FarS", E::Channel, P, L::Bits, 53, 0, 0, 4, 0, 0, 0, 5, 0},
    {F::RssiMin, "RssiMin", E::Channel, P, L::Bits, 54, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::RssiLoss, "RssiLoss", E::Channel, P, L::Bits, 55, 0, 0, 8, 0, 0, 0, 255, 0},
    {F::AreaBit, "AreaBit", E::Channel, Lt, L::Bits, 27, 0, 0, 1, 0, 0, 0, 1, 0},
    {F::Rpt, "Rpt", E::Channel, Lt, L::Bits, 28, 0, 0, 8, 0, 0, 1, 20, 255},
    {F::TalkGroups, "TalkGroups", E::Channel, Trunk, L::Bits, 268, 0, 0, 8, 0, 0, 0, 250, 0},
    {F::RptFreqR, "RptFreqR", E::Repeater, 0, L::U32, 68, 10, 0, 32, 0, 0, 0, kFreqMax, 0},
    {F::RptFreqT, "RptFreqT", E::Repeater, 0, L::U32, 72, 10, 0, 32, 0, 0, 0, kFreqMax, 0},
    {F::RptNar, "RptNar", E::Repeater, 0, L::Bits, 76, 10, 0, 1, 0, 0, 0, 1, 0},
    {F::RptRfPo, "RptRfPo", E::Repeater, 0, L::Bits, 76, 10, 1, 1, 0, 0, 0, 1, 0},
    {F::RptRxDat, "RptRxDat", E::Repeater, 0, L::Bits, 76, 10, 2, 1, 0, 0, 0, 1, 0},
    {F::RptTxDat, "RptTxDat", E::Repeater, 0, L::Bits, 76, 10, 3, 1, 0, 0, 0, 1, 0},
    {F::RptPhone, "RptPhone", E::Repeater, 0, L::Bits, 76, 10, 4, 1, 0, 0, 0, 1, 0},
    {F::RptHome, "RptHome", E::Repeater, 0, L::Bits, 76, 10, 5, 1, 0, 0, 0, 1, 0},
    {F::RptArea, "RptArea", E::Repeater, 0, L::Bits, 76, 10, 6, 1, 0, 0, 0, 1, 0},
    {F::RptText, "RptText", E::Repeater, 0, L::Text, 59, 0, 0, 8, 0, 0, 0, 0, 0},
    {F::GrpTxId, "GrpTxId", E::TalkGroup, 0, L::U16, 302, 10, 0, 16, 0, 0, 0, 65519, 0},
    {F::GrpRxId, "GrpRxId", E::TalkGroup, 0, L::U16, 2802, 2, 0, 16, 0, 0, 0, 65519, 0},
    {F::GrpTag, "GrpTag", E::TalkGroup, 0, L::Text, 304, 10, 7, 8, 0, 0, 0, 0, 0},
    {F::GrpScan, "GrpScan", E::TalkGroup, 0, L::Bits, 304, 10, 7, 1, 0, 0, 0, 1, 0},
    {F::GrpTxInh, "GrpTxInh", E::TalkGroup, 0, L::Bits, 305, 10, 7, 1, 0, 0, 0, 1, 0},
    {F::GrpPhone, "GrpPhone", E::TalkGroup, 0, L::Bits, 306, 10, 7, 1, 0, 0, 0, 1, 0},
    {F::GrpPriTG, "GrpPriTG", E::TalkGroup, 0, L::Bits, 307, 10, 7, 1, 0, 0, 0, 1, 0},
    {F::GrpIdTop, "GrpIdTop", E::TalkGroup, 0, L::Bits, 308, 10, 7, 1, 0, 0, 0, 1, 0},
    {F::EncAtr, "EncAtr", E::Encoder, 0, L::Bits, 1, 34, 0, 8, 0, 0, 0, 255, 0},
    {F::EncPttDly, "EncPttDly", E::Encoder, 0, L::U16, 2, 34, 0, 16, 0, 0, 0, 32767, 0},
    {F::EncFirstDig, "EncFirstDig", E::Encoder, 0, L::U16, 4, 34, 0, 16, 0, 0, 0, 32767, 0},
    {F::EncSpcialDig, "EncSpcialDig", E::Encoder, 0, L::U16, 6, 34, 0, 16, 0, 0, 0, 32767, 0},
    {F::EncDigTime, "EncDigTime", E::Encoder, 0, L::U16, 8, 34, 0, 16, 0, 0, 0, 32767, 0},
    {F::EncInterDig, "EncInterDig", E::Encoder, 0, L::Bits, 10, 34, 0, 8, 0, 0, 0, 255, 0},
    {F::EncCode, "EncCode", E::Encoder, 0, L::CodeLen, 12, 34, 0, 8, 13, 0, 0, 10, 0},
    {F::EncChNo, "EncChNo", E::Encoder, 0, L::Bits, 23, 34, 0, 8, 0, 0, 0, 255, 0},
    {F::EncName, "EncName", E::Encoder, 0, L::Text, 25, 34, 0, 8, 0, 0, 0, 0, 0},
    {F::DecChNo, "DecChNo", E::Decoder, 0, L::Bits, 1, 58, 0, 8, 0, 0, 0, 255, 0},
    {F::DecIdle, "DecIdle", E::Decoder, 0, L::U16, 2, 58, 0, 16, 0, 0, 100, 32767, 0},
    {F::DecResP, "DecResP", E::Decoder, 0, L::Bits, 4, 58, 0, 8, 0, 0, 0, 9, 255},
    {F::DecResS, "DecResS", E::Decoder, 0, L::Bits, 5, 58, 0, 8, 0, 0, 0, 9, 255},
    {F::DecResD, "DecResD", E::Decoder, 0, L::Bits, 6, 58, 0, 8, 0, 0, 0, 9, 255},
    {F::DecCodeP, "DecCodeP", E::Decoder, 0, L::CodeLen, 7, 58, 4, 4, 9, 0, 0, 10, 0},
    {F::DecCodeS, "DecCodeS", E::Decoder, 0, L::CodeLen, 7, 58, 0, 4, 19, 0, 0, 10, 0},
    {F::DecEnaCode, "DecEnaCode", E::Decoder, 0, L::CodeLen, 8, 58, 4, 4, 29, 0, 0, 10, 0},
    {F::DecDisCode, "DecDisCode", E::Decoder, 0, L::CodeLen, 8, 58, 0, 4, 39, 0, 0, 10, 0},
    {F::DecName, "DecName", E::Decoder, 0, L::Text, 50, 58, 0, 8, 0, 0, 0, 0, 0},
    {F::StaId, "StaId", E::Station, 0, L::Bits, 0, 10, 0, 8, 0, 0, 1, 127, 0},
    {F::StaByte, "StaByte", E::Station, 0, L::Bits, 1, 10, 0, 8, 0, 0, 0, 255, 0},
    {F::StaName, "StaName", E::Station, 0, L::Text, 2, 10, 0, 8, 0, 0, 0, 0, 0},
    {F::SeedFreq, "SeedFreq", E::Seed, 0, L::U32, 0, 4, 0, 32, 0, 0, 0, kFreqMax, 0},
    {F::CharPattern, "CharPattern", E::UserChar, 0, L::U16, 0, 2, 0, 16, 0, 0, 0, 0xFFFF, 0},
    {F::BlackBit, "BlackBit", E::BlackList, 0, L::Bits, 3302, 0, 0, 1, 0, 0, 0, 1, 0},
};

// Row i must describe field i, because FieldLayout, FieldName and every m_value and m_text index
// use the field's number as the row.
constexpr bool TableInOrder() {
    for (int i = 0; i < kFieldCount; ++i) {
        if (static_cast<int>(kLayout[i].field) != i) return false;
    }
    return true;
}
static_assert(TableInOrder(), "the layout table lists the fields in their order");

// Nar and RfPo sit in byte 36 of conventional and SmarTrunk records and in the flag bytes 4
// and 7 of Passport and LTR records.
constexpr L kNarTrunk = {F::Nar, "Nar", E::Channel, Trunk, L::Bits, 4, 0, 3, 1, 0, 0, 0, 1, 0};
constexpr L kRfPoTrunk = {F::RfPo, "RfPo", E::Channel, Trunk, L::Bits, 7, 0, 2, 1, 0, 0, 0, 1, 0};
// The two frequencies of a Passport channel are at 30 and 34.
// clang-format off
constexpr L kFreqRP = {F::FreqR, "FreqR", E::Channel, P, L::U32, 30, 0, 0, 32, 0, 0, 0, kFreqMax, 0};
constexpr L kFreqTP = {F::FreqT, "FreqT", E::Channel, P, L::U32, 34, 0, 0, 32, 0, 0, 0, kFreqMax, 0};
// clang-format on

const L& SystemLayout(indField f, int system) {
    // Systems 0 and 1 take the alternate rows for Nar and RfPo, and system 0 also takes its own
    // frequency rows; every other case uses the table row. Only channel records reach these rows.
    const bool trunk = system == 0 || system == 1;
    if (trunk && f == F::Nar) return kNarTrunk;
    if (trunk && f == F::RfPo) return kRfPoTrunk;
    if (system == 0 && f == F::FreqR) return kFreqRP;
    if (system == 0 && f == F::FreqT) return kFreqTP;
    return kLayout[static_cast<int>(f)];
}

// Values inside min..max pass unchanged. For example, RefPos (max 249, none 255) loads 252 as 255,
// and ColCode (max 3, none 0) clamps a loaded 7 to 3.
uint32_t Limit(const L& l, uint32_t v) {
    if (v >= l.min && v <= l.max) return v;
    if (l.none) return l.none;
    return std::clamp(v, l.min, l.max);
}

// Width 32 is treated apart because shifting 1u by 32 is undefined; width 4 gives 0xF.
uint32_t Mask(int width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

// Spaces and zero bytes both count as blank, and an empty string is blank too.
bool AllBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == 0; });
}

}  // namespace

// These two return the base table row and ignore the per-system rows.
const indFieldLayout& FieldLayout(indField f) {
    return kLayout[static_cast<int>(f)];
}
const char* FieldName(indField f) {
    return kLayout[static_cast<int>(f)].name;
}

// For example, TxInh (systems Conv) is absent from channels of systems 0 and 1. Repeater rows,
// whose systems mask is 0, still apply, because only channel entries test the mask.
bool indChRecord::Has(indField f) const {
    if (!m_loaded) return false;
    const L& l = FieldLayout(f);
    if (l.entry != m_entry) return false;
    if (m_entry != E::Channel) return true;
    return (SystemLayout(f, m_system).systems >> m_system) & 1;
}

bool indChRecord::Address(int kind, int index, const indRecordContext& context,
                          const cmcEeprom& image) {
    // The index must first lie in the kind's range; each case may then narrow it further to its
    // block's count.
    const indKindLimit range = RecordRange(kind);
    if (index < range.first || index > range.last) return false;
    auto channelOk = [](int system, int channel) {
        return system >= 0 && system < wa::kSystemCount && channel >= 0 &&
               channel < wa::kRecordsPerSystem;
    };
    // m_system starts as the context's channel system; list entries and plain channel kinds
    // replace it with their own system.
    m_system = context.channelSystem;
    switch (kind) {
        case kKindUserChar:
            m_entry = E::UserChar;
            // For block kinds, Base uses m_base and never reads m_record, which keeps its earlier
            // value.
            m_base = wa::kUserChars;
            return index < 16;
        case kKindEncoder:
            m_entry = E::Encoder;
            m_base = wa::kEncoders;
            return index < wa::kEncoderCount;
        case kKindDecoder:
            m_entry = E::Decoder;
            m_base = wa::kDecoders;
            return index < wa::kDecoderCount;
        case kKindSeed:
            m_entry = E::Seed;
            m_base = wa::kSeeds;
            return index < wa::kSeedCount;
        case kKindStation:
            m_entry = E::Station;
            m_base = wa::kStations;
            return index < wa::kStationCount;
        case kKindRepeater:
        case kKindTalkGroup:
        case kKindBlackList:
            m_entry = kind == kKindRepeater    ? E::Repeater
                      : kind == kKindTalkGroup ? E::TalkGroup
                                               : E::BlackList;
            // Repeaters, talk groups and black-list bits live inside the context's channel record,
            // so that record must be valid.
            if (!channelOk(context.channelSystem, context.channel)) return false;
            m_record = wa::RecordAddress(context.channelSystem, context.channel);
            m_base = m_record;
            // The black list allows 128 entries, one bit each, in sixteen bytes.
            return index < (kind == kKindRepeater    ? rec::kRepeaterMax
                            : kind == kKindTalkGroup ? rec::kTalkGroupMax
                                                     : 128);
        case kKindListEntry: {
            if (index >= wa::kListLength) return false;
            // The list entry's code picks the system, so one list can point into any system.
            const wa::ListEntry e = wa::Entry(image, index);
            m_system = wa::SystemOfCode(e.code);
            m_entry = E::Channel;
            if (!channelOk(m_system, e.index)) return false;
            m_record = wa::RecordAddress(m_system, e.index);
            return true;
        }
        default:
            // Every remaining kind must be a channel kind, addressed by index within
            // context.system rather than channelSystem.
            if (!IsChannelKind(kind)) return false;
            m_system = context.system;
            m_entry = E::Channel;
            if (!channelOk(m_system, index)) return false;
            m_record = wa::RecordAddress(m_system, index);
            return true;
    }
}

// Channel fields sit at a fixed offset. Repeater rows with stride 0 (RptText) are shared by the
// record. For example, talk group 3's GrpTxId is at record + 302 + 10 x 3 = record + 332, and
// encoder 2's EncName is at kEncoders + 25 + 34 x 2.
int32_t indChRecord::Base(const L& l) const {
    switch (m_entry) {
        case E::Channel:
            return m_record + l.offset;
        case E::Repeater:
            return l.stride ? m_record + l.offset + l.stride * m_index : m_record + l.offset;
        case E::TalkGroup:
            return m_record + l.offset + l.stride * m_index;
        case E::BlackList:
            return m_record + l.offset + m_index / 8;
        default:
            return m_base + l.offset + l.stride * m_index;
    }
}

void indChRecord::LoadField(const cmcEeprom& image, const L& l) {
    const int32_t a = Base(l);
    const int i = static_cast<int>(l.field);
    uint32_t v = 0;
    switch (l.form) {
        case L::Bits:
            // Black-list bits count from the top of each byte: index 9 reads bit 6 of the second
            // byte.
            if (m_entry == E::BlackList)
                v = (image.GetByte(a) >> (7 - m_index % 8)) & 1;
            else
                v = (image.GetByte(a) >> l.shift) & Mask(l.width);
            break;
        case L::U16:
            v = wa::Get16(image, a);
            break;
        case L::U32:
            // Widths below 32 drop the top bits; FreqT keeps 31 bits and ignores bit 31 of its
            // word.
            v = wa::Get32(image, a) & Mask(l.width);
            break;
        case L::Text: {
            std::string s(l.width, ' ');
            for (int k = 0; k < l.width; ++k) {
                uint8_t c = image.GetByte(a + k);
                // GrpTag's bytes share bit 7 with the flags GrpScan to GrpIdTop at 304 to 308, so
                // the text takes only the low seven bits.
                if (l.shift == 7) c &= 0x7F;
                s[k] = static_cast<char>(c);
            }
            m_text[i] = s;
            // This return skips the value assignment below; Load has already zeroed the text
            // field's value.
            return;
        }
        case L::Split:
            // The bit at shift is bit 0 and the bit at offset2, shift2 is bit 1. For example,
            // Lockout joins bit 1 of byte 4 with bit 7 of byte 6, so both set gives 3.
            v = ((image.GetByte(a) >> l.shift) & 1) |
                (((image.GetByte(Base(l) - l.offset + l.offset2) >> l.shift2) & 1) << 1);
            break;
        case L::Triple: {
            const uint8_t b = image.GetByte(a) >> l.shift;
            // Bit 1 wins over bit 0, so raw 3 and raw 2 both read as 2.
            v = (b & 2) ? 2 : (b & 1);
            break;
        }
        case L::Present:
            // A set flag makes the byte at offset2 the value, and a clear flag gives 0. For
            // example, TlkArd's flag is bit 0 of byte 4 and its value byte is 11.
            v = ((image.GetByte(a) >> l.shift) & 1) ? image.GetByte(a - l.offset + l.offset2) : 0;
            break;
        case L::Absent:
            // The inverse rule: a clear flag gives the 16-bit word at offset2, as for Time (flag
            // bit 3 of byte 25, word at 46).
            v = ((image.GetByte(a) >> l.shift) & 1) ? 0
                                                    : wa::Get16(image, a - l.offset + l.offset2);
            break;
        case L::CodeLen: {
            // The length sits in width bits and is capped at 10, while ten characters are always
            // read from offset2. DecCodeP, for example, keeps its length in the high nibble of
            // byte 7 and its characters from byte 9.
            v = (image.GetByte(a) >> l.shift) & Mask(l.width);
            v = std::min<uint32_t>(v, 10);
            std::string s(10, ' ');
            for (int k = 0; k < 10; ++k)
                s[k] = static_cast<char>(image.GetByte(a - l.offset + l.offset2 + k));
            m_text[i] = s;
            break;
        }
    }
    // Every non-text value passes through Limit, so a value out of range in memory is replaced
    // before any caller sees it.
    m_value[i] = l.form == L::Text ? 0 : Limit(l, v);
}

void indChRecord::StoreField(cmcEeprom& image, const L& l) const {
    const int32_t a = Base(l);
    const int i = static_cast<int>(l.field);
    const uint32_t v = m_value[i];
    auto putBits = [&image](int32_t at, int shift, int width, uint32_t value) {
        // The mask covers width bits at shift, so every other bit of the byte is kept; shift 4
        // with width 4 writes only the high nibble.
        const uint8_t mask = static_cast<uint8_t>(Mask(width) << shift);
        const uint8_t old = image.GetByte(at);
        image.SetByte(at, static_cast<uint8_t>((old & ~mask) | ((value << shift) & mask)));
    };
    switch (l.form) {
        case L::Bits:
            if (m_entry == E::BlackList)
                putBits(a, 7 - m_index % 8, 1, v);
            else
                putBits(a, l.shift, l.width, v);
            break;
        case L::U16:
            wa::Put16(image, a, static_cast<uint16_t>(v));
            break;
        case L::U32: {
            // Bits above width survive the store, matching the mask applied on load.
            const uint32_t keep = wa::Get32(image, a) & ~Mask(l.width);
            wa::Put32(image, a, keep | (v & Mask(l.width)));
            break;
        }
        case L::Text:
            for (int k = 0; k < l.width; ++k) {
                // Short text is padded with spaces, and with shift 7 each byte keeps its existing
                // bit 7 for the flags that share it.
                uint8_t c = k < static_cast<int>(m_text[i].size()) ? m_text[i][k] : ' ';
                if (l.shift == 7)
                    c = static_cast<uint8_t>((c & 0x7F) | (image.GetByte(a + k) & 0x80));
                image.SetByte(a + k, c);
            }
            break;
        case L::Split:
            putBits(a, l.shift, 1, v & 1);
            putBits(a - l.offset + l.offset2, l.shift2, 1, (v >> 1) & 1);
            break;
        case L::Triple:
            // Values of 2 and above store as binary 10, the inverse of the load rule.
            putBits(a, l.shift, 2, v >= 2 ? 2 : v);
            break;
        case L::Present:
            putBits(a, l.shift, 1, v ? 1 : 0);
            // The flag follows whether the value is nonzero, and the value byte is always written,
            // so 0 clears both.
            image.SetByte(a - l.offset + l.offset2, static_cast<uint8_t>(v));
            break;
        case L::Absent:
            putBits(a, l.shift, 1, v ? 0 : 1);
            wa::Put16(image, a - l.offset + l.offset2, static_cast<uint16_t>(v));
            break;
        case L::CodeLen:
            putBits(a, l.shift, l.width, v);
            for (int k = 0; k < 10; ++k) {
                const char c = k < static_cast<int>(m_text[i].size()) ? m_text[i][k] : ' ';
                // All ten characters are written whatever the length, padded with spaces.
                image.SetByte(a - l.offset + l.offset2 + k, static_cast<uint8_t>(c));
            }
            break;
    }
}

bool indChRecord::Load(const cmcEeprom& image, int kind, int index,
                       const indRecordContext& context) {
    m_kind = kind;
    m_index = index;
    // Everything is reset before addressing, so a failed Load leaves an empty, unloaded record
    // that Store refuses.
    m_loaded = false;
    m_changed = false;
    m_identity = false;
    m_valueFlag = false;
    m_special = {};
    m_value.fill(0);
    for (auto& t : m_text) t.clear();
    if (!wa::HasWorkArea(image) || !Address(kind, index, context, image)) return false;
    m_loaded = true;
    for (int i = 0; i < kFieldCount; ++i) {
        const indField f = static_cast<indField>(i);
        if (Has(f))
            LoadField(image, m_entry == E::Channel ? SystemLayout(f, m_system) : kLayout[i]);
    }
    // After both fields are limited, RssiMin is capped at RssiPfd; RssiMin 90 with RssiPfd 70
    // loads as 70, and Store writes it back that way.
    if (m_entry == E::Channel && m_system == 0)
        m_value[int(F::RssiMin)] = std::min(m_value[int(F::RssiMin)], m_value[int(F::RssiPfd)]);
    // These compare bytes with the list index, not the channel index; the fifth also needs bit
    // 0x20 of byte 338.
    if (kind == kKindListEntry) {
        const auto byteIs = [&image, index](int32_t a) { return image.GetByte(a) == index; };
        m_special = {byteIs(832), byteIs(833), byteIs(910), byteIs(911),
                     byteIs(328) && (image.GetByte(338) & 0x20) != 0};
    }
    // The flags are computed last so that they reflect the capped values.
    UpdateFlags();
    return true;
}

bool indChRecord::Store(cmcEeprom& image) const {
    if (!m_loaded || !wa::HasWorkArea(image)) return false;
    for (int i = 0; i < kFieldCount; ++i) {
        const indField f = static_cast<indField>(i);
        if (Has(f))
            StoreField(image, m_entry == E::Channel ? SystemLayout(f, m_system) : kLayout[i]);
    }
    if (m_entry == E::Channel && m_system == 0) {
        // The flag bytes 24 and 25 were just written, so the copy at rec::kPassportFlagsCopy
        // matches the stored fields.
        image.SetByte(m_record + rec::kPassportFlagsCopy, image.GetByte(m_record + 24));
        image.SetByte(m_record + rec::kPassportFlagsCopy + 1, image.GetByte(m_record + 25));
    }
    return true;
}

void indChRecord::Set(indField f, uint32_t v) {
    const int i = static_cast<int>(f);
    // v skips Limit; StoreField later cuts it to the field's bits.
    if (m_value[i] == v) return;
    m_value[i] = v;
    m_changed = true;
    UpdateFlags();
}

std::string_view indChRecord::Text(indField f) const {
    const int i = static_cast<int>(f);
    const L& l = kLayout[i];
    std::string_view s = m_text[i];
    // The base row is enough here because the per-system rows cover only numeric fields. A CodeLen
    // length of 3 shows the first three of the ten characters.
    if (l.form == L::CodeLen) s = s.substr(0, std::min<size_t>(s.size(), m_value[i]));
    return s;
}

void indChRecord::SetText(indField f, std::string_view text) {
    const int i = static_cast<int>(f);
    const L& l = kLayout[i];
    // The text is cut or space-padded to the width, and the CodeLen length is the given length up
    // to ten, so "AB" stores length 2 over "AB" plus eight spaces.
    const size_t width = l.form == L::CodeLen ? 10 : l.width;
    std::string s(text.substr(0, width));
    if (l.form == L::CodeLen) {
        const uint32_t length = static_cast<uint32_t>(s.size());
        s.resize(width, ' ');
        if (s != m_text[i] || length != m_value[i]) m_changed = true;
        m_text[i] = s;
        m_value[i] = length;
    } else {
        s.resize(width, ' ');
        if (s != m_text[i]) m_changed = true;
        m_text[i] = s;
    }
    UpdateFlags();
}

void indChRecord::UpdateFlags() {
    auto v = [this](indField f) { return m_value[static_cast<int>(f)]; };
    auto named = [this](indField f) { return !AllBlank(m_text[static_cast<int>(f)]); };
    switch (m_entry) {
        case E::Channel:
            m_identity = named(F::Name);
            // A system 1 channel whose Rpt is 255, its none value, has no value flag.
            m_valueFlag = m_system == 1 ? (v(F::Rpt) >= 1 && v(F::Rpt) <= 20) : v(F::FreqR) != 0;
            break;
        case E::Repeater:
            m_identity = v(F::RptFreqR) != 0;
            m_valueFlag = v(F::RptFreqT) != 0;
            break;
        case E::TalkGroup:
            m_identity = v(F::GrpTxId) != 0;
            m_valueFlag = v(F::GrpRxId) != 0;
            break;
        case E::Encoder:
            m_identity = named(F::EncName);
            m_valueFlag = v(F::EncCode) != 0;
            break;
        case E::Decoder:
            m_identity = named(F::DecName);
            m_valueFlag = v(F::DecCodeP) != 0;
            break;
        case E::Station:
            m_identity = named(F::StaName);
            m_valueFlag = v(F::StaId) != 0;
            break;
        case E::Seed:
            m_identity = m_valueFlag = v(F::SeedFreq) != 0;
            break;
        case E::UserChar:
            m_identity = m_valueFlag = v(F::CharPattern) != 0;
            break;
        case E::BlackList:
            m_identity = m_valueFlag = v(F::BlackBit) != 0;
            break;
    }
}
