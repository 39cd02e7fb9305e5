/*
 * Simulates the radio's alignment converters for the adjust commands. load copies alignment bytes
 * from memory into the D/A outputs. command then selects a channel, stores the mode, answers a
 * reading, or, through the settings table, writes a setting to both its memory address and its D/A
 * output. reading returns fixed A/D values or the stored D/A outputs, and computes two values: the
 * level voltage, from whichever level setting was written last, and the signal level, from the
 * band-pass bytes and the selected channel's receive frequency.
 */
#include "tools/radiosim/AdjustModel.h"

#include <algorithm>
#include <cmath>

namespace radiosim {

namespace {

// Memory address and D/A channel of each setting command.
struct Setting {
    uint8_t code;
    uint16_t address;
    uint8_t channel;
};

// Several codes share one D/A channel: both power settings and BandPass2 drive DaBandPass2Power,
// and the three modulations drive DaDeviation. That output holds whichever was written last;
// channel 0 marks a setting with no output.
constexpr Setting kSettings[] = {
    {AdjustModel::Reference, 0x87, AdjustModel::DaReference},
    {AdjustModel::RxLevel, 0x3C, AdjustModel::DaRxLevel},
    {AdjustModel::TxLevel, 0x3D, AdjustModel::DaTxLevel},
    {AdjustModel::Squelch, 0x112, AdjustModel::DaSquelch},
    {AdjustModel::PowerHigh, 0x82, AdjustModel::DaBandPass2Power},
    {AdjustModel::PowerLow, 0x80, AdjustModel::DaBandPass2Power},
    {AdjustModel::ModWide, 0x42, AdjustModel::DaDeviation},
    {AdjustModel::ModNarrow, 0x49, AdjustModel::DaDeviation},
    {AdjustModel::ModMiddle, 0x50, AdjustModel::DaDeviation},
    {AdjustModel::ToneLevel, 0x33, AdjustModel::DaTone},
    {AdjustModel::BalanceWide, 0x43, AdjustModel::DaBalance},
    {AdjustModel::BalanceNarrow, 0x4A, AdjustModel::DaBalance},
    {AdjustModel::BandPass1, 0x34, AdjustModel::DaBandPass1},
    {AdjustModel::BandPass2, 0x35, AdjustModel::DaBandPass2Power},
    {AdjustModel::RssiLow, 0x83, 0},
    {AdjustModel::RssiHigh, 0x84, 0},
};

constexpr uint8_t kVin = 191;         // 7.5 V on the 10 V scale
constexpr uint8_t kThermistor = 173;  // about 24.8 degrees C
constexpr uint8_t kOtherAd = 128;

uint32_t read32(const Memory& m, size_t at) {
    return (uint32_t{m[at]} << 24) | (uint32_t{m[at + 1]} << 16) | (uint32_t{m[at + 2]} << 8) |
           m[at + 3];
}

// Falls from 1 at the optimum to 0.5 sixteen steps away, symmetric about the optimum.
double peak(int distance) {
    // Example: distance 16 gives d = 1 and 0.5, distance 32 gives 0.2, and distance 0 gives 1.
    const double d = distance / 16.0;
    return 1.0 / (1.0 + d * d);
}

}  // namespace

void AdjustModel::load(const Memory& memory) {
    // Clears every output first, so channels 0 to 10 hold 0. Of the paired settings, only the wide
    // balance and the narrow modulation are loaded.
    m_da.fill(0);
    m_da[DaBandPass1] = memory[0x34];
    m_da[DaBandPass2Power] = memory[0x35];
    m_da[DaTxLevel] = memory[0x3D];
    m_da[DaRxLevel] = memory[0x3C];
    m_da[DaReference] = memory[0x87];
    m_da[DaBalance] = memory[0x43];
    m_da[DaDeviation] = memory[0x49];
    m_da[DaTone] = memory[0x33];
    m_da[DaSquelch] = memory[0x112];
}

std::optional<uint8_t> AdjustModel::command(uint8_t code, uint8_t value, Memory& memory) {
    switch (code) {
        case SelectChannel:
            // Converts the 1-based number to an index; 0 selects the first channel, as 1 does.
            m_channel = value > 0 ? value - 1 : 0;
            return std::nullopt;
        case Mode:
            m_mode = value;
            return std::nullopt;
        case ReadChannel:
            return reading(value, memory);
        default:
            break;
    }
    // An unknown code matches no entry, changes nothing and returns no value.
    for (const Setting& s : kSettings) {
        if (s.code != code) continue;
        memory[s.address] = value;
        if (s.channel != 0) m_da[s.channel] = value;
        if (code == RxLevel) m_txLevelLast = false;
        if (code == TxLevel) m_txLevelLast = true;
    }
    return std::nullopt;
}

uint8_t AdjustModel::reading(uint8_t channel, const Memory& memory) const {
    switch (channel) {
        case AdVin:
            return kVin;
        case AdThermistor:
            return kThermistor;
        case AdSignal:
            return signalLevel(memory);
        case AdLevel:
            return levelVoltage();
        default:
            break;
    }
    // Only channels 11 to 19 return a stored output. Every other channel, including 1, 2, 6 to 10
    // and 20 upward, reads the fixed value.
    if (channel < m_da.size() && channel >= DaTone) return m_da[channel];
    return kOtherAd;
}

uint8_t AdjustModel::levelVoltage() const {
    const int rx = m_da[DaRxLevel];
    const int tx = m_da[DaTxLevel];
    // Integer arithmetic maps 0..255 onto 215..25 for TX and 25..215 for RX. The default 128 gives
    // 25 + 24320/255 = 25 + 95 = 120 either way.
    if (m_txLevelLast) return uint8_t(215 - tx * 190 / 255);
    return uint8_t(25 + rx * 190 / 255);
}

uint8_t AdjustModel::signalLevel(const Memory& memory) const {
    // The selected channel's receive frequency, from its companion entry.
    const size_t blockStart = ((size_t{memory[0x041E]} << 8) | memory[0x041F]) + 0x200;
    const size_t record = blockStart + 32 * size_t(m_channel);
    uint32_t rxHz = 0;
    // A channel at or beyond the count at 0x041D, or a record past the end, leaves rxHz at 0, so
    // steps clamps to 0.
    if (m_channel < memory[0x041D] && record + 12 <= memory.size())
        rxHz = read32(memory, record + 4) & 0x7FFFFFFF;
    const int base = (memory[0x30] << 8) | memory[0x31];
    // Example: 451.5 MHz over a base of 4500 gives 4515 - 4500 = 15, so optimum1 is 55 and
    // optimum2 is 63.
    const int steps = std::clamp(int(rxHz / 100000) - base, 0, 70);
    const int optimum1 = 40 + steps;
    const int optimum2 = optimum1 + 8;
    // Uses the band-pass bytes in memory, not the D/A outputs. With both bytes on their optima the
    // level is 220; it never falls below 30.
    const double level =
        30.0 + 190.0 * peak(memory[0x34] - optimum1) * peak(memory[0x35] - optimum2);
    return uint8_t(std::lround(level));
}

}  // namespace radiosim
