/*
 * Builds the memory image of a simulated radio in service, in a cmcEeprom the size of the working
 * area. header writes the identification bytes, alignment values and key codes. Channels of four
 * systems are then added through wa::AddChannel and filled through indChRecord Load, Set and
 * Store, followed by the encoder, decoder, station and seed tables. memmap::Pack then packs
 * everything into the radio's region. buildDefaultMemory fixes this order and returns only the
 * first kMemorySize bytes.
 */
#include "tools/radiosim/DefaultMemory.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indWorkArea.h"

namespace radiosim {

namespace {

constexpr char kMaker[] = "VEXA Inc";
constexpr int32_t kImageSize = wa::kEnd;
constexpr int kTalkGroups = 32;  // per trunked channel
constexpr int kRepeaters = 5;    // per LTR channel

// Keeps only the low 16 bits of v.
void put16(cmcEeprom& m, int32_t at, uint32_t v) {
    wa::Put16(m, at, uint16_t(v));
}

// Pads with spaces up to width and cuts longer text at width; no terminator is written.
void putText(cmcEeprom& m, int32_t at, const char* text, int width) {
    const int n = int(std::strlen(text));
    for (int i = 0; i < width; ++i) m.SetByte(at + i, i < n ? uint8_t(text[i]) : uint8_t(' '));
}

void alignmentValues(cmcEeprom& m) {
    put16(m, 0x30, 4500);   // base frequency 450.0 MHz in 100 kHz units
    m.SetByte(0x33, 0x60);  // CTCSS/DTCS level
    m.SetByte(0x34, 0x30);  // band-pass filter T1
    m.SetByte(0x35, 0x38);  // band-pass filter T2
    m.SetByte(0x36, 0x40);  // band-pass correction
    m.SetByte(0x38, 0x02);  // temperature slants (signed)
    m.SetByte(0x39, 0xFE);
    m.SetByte(0x3A, 0x03);
    m.SetByte(0x3B, 0xFF);
    m.SetByte(0x3C, 0x80);  // RX level voltage
    m.SetByte(0x3D, 0x80);  // TX level voltage
    m.SetByte(0x41, 0x04);  // tone correction, wide
    m.SetByte(0x42, 0x70);  // modulation, wide
    m.SetByte(0x43, 0x80);  // balance, wide
    m.SetByte(0x48, 0xFC);  // tone correction, narrow
    m.SetByte(0x49, 0x60);  // modulation, narrow
    m.SetByte(0x4A, 0x80);  // balance, narrow
    m.SetByte(0x4F, 0x02);  // tone correction, middle
    m.SetByte(0x50, 0x68);  // modulation, middle
    m.SetByte(0x51, 0x80);  // balance, middle
    const int8_t slants[6] = {1, -1, 2, -2, 3, 0};
    // Seven bands of six signed slants fill 0x55 to 0x7E. Each band's row is rotated one place
    // further, so band 1 starts with -1, stored as 0xFF.
    for (int band = 0; band < 7; ++band)
        for (int k = 0; k < 6; ++k) m.SetByte(0x55 + 6 * band + k, uint8_t(slants[(k + band) % 6]));
    m.SetByte(0x80, 0x50);   // power, low
    m.SetByte(0x82, 0xC0);   // power, high
    m.SetByte(0x83, 0x40);   // RSSI L0
    m.SetByte(0x84, 0xA0);   // RSSI L2
    m.SetByte(0x87, 0x80);   // reference oscillator
    m.SetByte(0x88, 120);    // level-voltage target, RX
    m.SetByte(0x89, 130);    // level-voltage target, TX
    put16(m, 0x8C, 0x0300);  // LSD level, wide
    put16(m, 0x8E, 0x0180);  // LSD level, narrow
    m.SetByte(0x112, 0x50);  // squelch
}

void header(cmcEeprom& m, uint8_t mapRevision) {
    m.SetByte(0, 0x27);
    m.SetByte(1, 0x21);
    m.SetByte(2, 0x01);
    alignmentValues(m);
    // Copies the eight maker characters without a terminator.
    m.WriteBlock(0x0100, reinterpret_cast<const uint8_t*>(kMaker), 8);
    m.SetByte(0x0108, mapRevision);
    m.SetByte(0x010A, 0x27);
    m.SetByte(0x010B, 0x25);
    m.SetByte(0x01B8, 1);  // data generation
    putText(m, 0x01C0, "RADIOSIM", 16);
    putText(m, 0x01D0, "DEFAULT MEMORY", 16);
    // Key codes of the programmable keys A to F in the key table, as a radio holds them.
    for (int k = 0; k < 6; ++k) m.SetByte(870 + 6 * k, static_cast<uint8_t>(74 + k));
}

std::string name(const char* prefix, int k) {
    // Numbers from 1: name("CH ", 0) gives "CH 1".
    return prefix + std::to_string(k + 1);
}

// Receive and transmit frequency (Hz) and flags of conventional channel k: the first three are
// the simple channels of a new radio, the rest spread over the band.
void conventional(cmcEeprom& m, int k, bool smarTrunk) {
    // System 3 is used for the SmarTrunk-named channels and 2 otherwise. The index returned by
    // AddChannel is the one that Load addresses.
    const int system = smarTrunk ? 3 : 2;
    const int index = wa::AddChannel(m, system);
    indChRecord r;
    r.Load(m, kKindChannel1, index, {system, system, index});
    struct Plan {
        uint32_t rx, tx;
        bool narrow, low;
    };
    static const Plan first[3] = {{450100000, 450100000, false, false},
                                  {451500000, 456500000, true, true},
                                  {453000000, 453000000, true, false}};
    const uint32_t rx = 450100000u + uint32_t(k) * 112500u;
    // Only the first three plain conventional channels use the fixed plan. The others, SmarTrunk
    // ones included, get rx = 450.1 MHz plus 112.5 kHz per k, a 5 MHz transmit offset when k is a
    // multiple of 3, narrow band for odd k, and never low power. Example k = 4: rx = tx = 450.55
    // MHz, narrow.
    const Plan p =
        !smarTrunk && k < 3 ? first[k] : Plan{rx, rx + (k % 3 ? 0u : 5000000u), k % 2 == 1, false};
    r.SetText(indField::Name, name(smarTrunk ? "ST " : "CH ", k));
    r.Set(indField::FreqR, p.rx);
    r.Set(indField::FreqT, p.tx);
    r.Set(indField::Nar, p.narrow);
    r.Set(indField::RfPo, p.low);
    // Scan is off for k = 3, 7, 11 and so on. Tones, transmit inhibit and the C flags follow their
    // own residues of k.
    r.Set(indField::ScnEna, k % 4 != 3);
    if (k % 5 == 1) r.Set(indField::ToneR, 0x4000 | uint32_t(k % 50));  // analogue tone
    if (k % 5 == 2) r.Set(indField::ToneT, 0x8000 | 0x13);              // digital 023
    if (k % 7 == 3) r.Set(indField::TxInh, 1);
    if (k % 6 == 0) r.Set(indField::DecC, 0);
    if (k % 6 == 1) r.Set(indField::EncC, 1);
    r.Store(m);
}

void talkGroups(cmcEeprom& m, int system, int index, int base) {
    // The talk-group count goes into the channel's record before the 32 entries are stored. Ids
    // run from base to base + 31, with scan on odd entries.
    m.SetByte(wa::RecordAddress(system, index) + rec::kTrunk, kTalkGroups);
    indChRecord g;
    for (int t = 0; t < kTalkGroups; ++t) {
        g.Load(m, kKindTalkGroup, t, {system, system, index});
        g.Set(indField::GrpRxId, uint32_t(base + t));
        g.Set(indField::GrpTxId, uint32_t(base + t));
        g.SetText(indField::GrpTag, name("TG ", t));
        g.Set(indField::GrpScan, t % 2);
        g.Store(m);
    }
}

void passport(cmcEeprom& m, int k) {
    const int index = wa::AddChannel(m, 0);
    indChRecord r;
    r.Load(m, kKindChannel1, index, {0, 0, index});
    r.SetText(indField::Name, name("PP ", k));
    // Passport channels step by 25 kHz from 460.025 MHz, with a 5 MHz transmit offset.
    r.Set(indField::FreqR, 460025000u + uint32_t(k) * 25000u);
    r.Set(indField::FreqT, 465025000u + uint32_t(k) * 25000u);
    r.Set(indField::PartTG, 100 + uint32_t(k));
    r.Set(indField::HsidId, 2000 + uint32_t(k));
    r.Set(indField::AsidId, 1 + uint32_t(k % 127));
    r.Set(indField::MinId, 50);
    r.Set(indField::ColCode, uint32_t(k % 4));
    r.Set(indField::RssiPfd, 120);
    r.Set(indField::RssiMin, 60);
    r.Set(indField::NearS, 2);
    r.Set(indField::FarS, 4);
    r.Set(indField::Regst, 1);
    r.Store(m);
    talkGroups(m, 0, index, 1000 + 100 * k);
    indChRecord b;
    // Sets bits 3, 17 and one in 64..123, so each channel gets three distinct black-list bits.
    for (int bit : {3, 17, 64 + k % 60}) {
        b.Load(m, kKindBlackList, bit, {0, 0, index});
        b.Set(indField::BlackBit, 1);
        b.Store(m);
    }
}

void ltr(cmcEeprom& m, int k) {
    const int index = wa::AddChannel(m, 1);
    indChRecord rpt;
    for (int n = 0; n < kRepeaters; ++n) {
        rpt.Load(m, kKindRepeater, n, {1, 1, index});
        // Repeater n of LTR channel k sits at 470 MHz + (5k + n) * 25 kHz, so no two repeaters
        // share a frequency; n = 0 is the home repeater.
        rpt.Set(indField::RptFreqR, 470000000u + uint32_t(k * kRepeaters + n) * 25000u);
        rpt.Set(indField::RptFreqT, 475000000u + uint32_t(k * kRepeaters + n) * 25000u);
        rpt.Set(indField::RptHome, n == 0);
        rpt.SetText(indField::RptText, name("SITE ", k));
        rpt.Store(m);
    }
    // The count is written after the repeater entries and before the channel record, which names a
    // repeater from 1 to 5.
    m.SetByte(wa::RecordAddress(1, index) + rec::kRepeaterCount, kRepeaters);
    indChRecord r;
    r.Load(m, kKindChannel1, index, {1, 1, index});
    r.SetText(indField::Name, name("LTR ", k));
    r.Set(indField::Rpt, 1 + uint32_t(k % kRepeaters));
    r.Set(indField::AreaBit, k % 2);
    r.Store(m);
    // Talk-group ids start at 1 + k, so neighbouring LTR channels share most of their ids.
    talkGroups(m, 1, index, 1 + k);
}

void tables(cmcEeprom& m) {
    indChRecord e;
    for (int i = 0; i < 4; ++i) {
        e.Load(m, kKindEncoder, i, {});
        e.SetText(indField::EncName, name("ENC ", i));
        // Encoder codes run 1234, 2345, 3456, 4567; the decoder codes below run 4321 to 7654.
        e.SetText(indField::EncCode, std::to_string(1234 + 1111 * i));
        e.Set(indField::EncPttDly, 300);
        e.Set(indField::EncDigTime, 50);
        e.Set(indField::EncChNo, 255);
        e.Store(m);
        e.Load(m, kKindDecoder, i, {});
        e.SetText(indField::DecName, name("DEC ", i));
        e.SetText(indField::DecCodeP, std::to_string(4321 + 1111 * i));
        e.Set(indField::DecIdle, 1000);
        e.Set(indField::DecResP, 255);
        e.Set(indField::DecResS, 255);
        e.Set(indField::DecResD, 255);
        e.Set(indField::DecChNo, 255);
        e.Store(m);
        e.Load(m, kKindStation, i, {});
        e.Set(indField::StaId, 10 + uint32_t(i));
        e.SetText(indField::StaName, name("BASE ", i));
        e.Store(m);
    }
    // The counts are set after the entries and cover the four of each filled above.
    wa::SetListCount(m, wa::kListEncoders, 4);
    wa::SetListCount(m, wa::kListDecoders, 4);
    wa::SetListCount(m, wa::kListStations, 4);
    // Six seed frequencies, from 451.0 MHz in 6.25 kHz steps.
    for (int i = 0; i < 6; ++i) wa::Put32(m, wa::kSeeds + 4 * i, 451000000u + 6250u * uint32_t(i));
    wa::SetListCount(m, wa::kListSeeds, 6);
}

}  // namespace

Memory buildDefaultMemory(int channels, uint8_t mapRevision) {
    // A count outside 0..kMaxChannels is clamped, not rejected.
    channels = std::clamp(channels, 0, kMaxChannels);
    cmcEeprom m;
    m.SetSize(kImageSize);
    header(m, mapRevision);
    // Trunked channels take room below 0x1FDE beside the channel directory: keep them within it.
    const int room = std::max(0, (6340 - 24 * channels) / 136);
    const int trunk = std::min(channels / 6, room);
    const int smar = channels / 6;
    // The split always sums to channels: 150 gives 2*20 + 25 + 85, and 40 gives 2*6 + 6 + 22.
    // Below 6 channels every channel is plain conventional.
    const int conv = channels - 2 * trunk - smar;
    // The plain conventional channels are split in two, rounding the first half up, with the
    // SmarTrunk ones added between the halves; 85 gives 43 then 42.
    const int convFirst = (conv + 1) / 2;
    for (int k = 0; k < trunk; ++k) passport(m, k);
    for (int k = 0; k < trunk; ++k) ltr(m, k);
    for (int k = 0; k < convFirst; ++k) conventional(m, k, false);
    for (int k = 0; k < smar; ++k) conventional(m, k, true);
    for (int k = convFirst; k < conv; ++k) conventional(m, k, false);
    tables(m);
    memmap::Pack(m);
    // Returns only the radio's region of the packed image, not the whole working area.
    return Memory(m.Data(), m.Data() + kMemorySize);
}

}  // namespace radiosim
