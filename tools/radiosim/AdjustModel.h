#pragma once
// The radio's alignment state as the adjust commands see it: each setting command changes a
// converter output and the alignment value in memory; command 03 reads an A/D or D/A channel.
// The readings come from a small model that lets the adjust procedures converge:
//   VIN about 7.5 V, a thermistor at about 25 degrees C,
//   LVIN rising with the RX level setting and falling with the TX level setting (whichever was
//   set last),
//   SD peaking when both band-pass settings sit on an optimum that depends on the selected
//   channel's receive frequency,
//   D/A channels reporting the value last set.
#include <array>
#include <cstdint>
#include <optional>

#include "tools/radiosim/SimConfig.h"

namespace radiosim {

class AdjustModel {
  public:
    // Adjust command codes.
    enum Command : uint8_t {
        SelectChannel = 0x00,
        Mode = 0x02,
        ReadChannel = 0x03,
        Reference = 0x05,
        RxLevel = 0x06,
        TxLevel = 0x07,
        Squelch = 0x08,
        PowerHigh = 0x09,
        PowerLow = 0x0B,
        ModWide = 0x0C,
        ModNarrow = 0x0D,
        ModMiddle = 0x0E,
        ToneLevel = 0x0F,
        BalanceWide = 0x10,
        BalanceNarrow = 0x11,
        BandPass1 = 0x13,
        BandPass2 = 0x14,
        RssiLow = 0x15,
        RssiHigh = 0x16,
    };
    // Converter channels read with command 03.
    enum Channel : uint8_t {
        AdVin = 0,
        AdThermistor = 3,
        AdSignal = 4,
        AdLevel = 5,
        DaTone = 11,
        DaReference = 12,
        DaBalance = 13,
        DaDeviation = 14,
        DaSquelch = 15,
        DaBandPass1 = 16,
        DaBandPass2Power = 17,
        DaTxLevel = 18,
        DaRxLevel = 19,
    };

    // Takes the converter outputs from the alignment values in memory.
    void load(const Memory& memory);
    // Runs one command with its value on the memory. Returns the reading for command 03,
    // nothing for the others.
    std::optional<uint8_t> command(uint8_t code, uint8_t value, Memory& memory);
    // The reading of a converter channel.
    uint8_t reading(uint8_t channel, const Memory& memory) const;

    int selectedChannel() const { return m_channel; }
    uint8_t mode() const { return m_mode; }

  private:
    uint8_t signalLevel(const Memory& memory) const;
    uint8_t levelVoltage() const;

    std::array<uint8_t, 20> m_da{};
    int m_channel = 0;  // selected channel, counted from 0
    bool m_txLevelLast = false;
    uint8_t m_mode = 0;  // last value of command 02
};

}  // namespace radiosim
