#pragma once
// Reads meaning out of the RX-Q58LM memory image after a read; it never writes.
//
//   30h-31h   base frequency, 100 kHz units (above 8000 taken as 0)
//   33h-3Dh   tone, band-pass, temperature slant and level-voltage adjustments
//   41h-51h   tone correction, modulation and balance: wide 41h-43h, narrow 48h-4Ah,
//             middle 4Fh-51h
//   55h-7Eh   frequency slants: 7 bands x 6 bytes (Rx LVA, Tx LVA, Tone, MOD, BAL, POW)
//   80h-89h   power, RSSI, reference, level targets     8Ch-8Fh  LSD levels, wide and narrow
//   112h      squelch                                    155h bit 7  middle bandwidth in use
//
// A channel record is 32 bytes from the channel block start c:
//
//   +0 ... +3 | +4 ... +7 receive Hz | +8 ... +11 transmit Hz | +12 flags | ... +31
//               bit 31 of either frequency: inhibited;   flags bit 2 narrow, bit 4 low power
//
// The frequency readers take the table start c + 4 (receive) or c + 8 (transmit), the flag
// readers c, and the presence test c + 4.
#include <cstdint>
#include <string>

class clsCmcEeprom;

class clsIndEep_RigQ58LM {
  public:
    static constexpr uint32_t kRecordSize = 32;
    static constexpr uint32_t kMaxBaseFreq = 8000;  // in 100 kHz units

    explicit clsIndEep_RigQ58LM(const clsCmcEeprom& image) : m_image(image) {}

    // The channel number + 1 in decimal (channels carry no stored names).
    std::string RigQ58LMEep_GetChName(int channel) const;
    uint32_t RigQ58LMEep_GetChFreqRxReal(int64_t tableStart, int channel) const;
    uint32_t RigQ58LMEep_GetChFreqTxReal(int64_t tableStart, int channel) const;
    // 2 for low power ("Low1"), 0 for high.
    int RigQ58LMEep_GetChRFPower(int64_t tableStart, int channel) const;
    // True for a narrow channel.
    bool RigQ58LMEep_GetChMode(int64_t tableStart, int channel) const;
    // The memory reports the middle bandwidth.
    bool RigQ58LMEep_GetMid() const;
    // False for a negative channel; else whether its record is present.
    bool RigQ58LMEep_GetChAppear(int64_t tableStart, int channel) const;

    // The four bytes at address, most significant first.
    uint32_t ReadFreqBlock(int64_t address) const;
    // Bit 7 of the byte at address.
    bool Check_Inh(int64_t address) const;
    // Inhibited, or a non-zero frequency.
    bool Check_MRCH(int64_t address) const;
    // LSD level: wide, or narrow when sft.
    uint16_t ReadLSD(bool sft) const;
    // Base frequency in Hz; 0 when the stored value exceeds 8000.
    uint32_t ReadBaseFreqBlock() const;

    // The parameter listing: one line per value, each label, value and CR LF.
    std::string RigQ58LMEep_DispPara() const;

  private:
    static int64_t record(int64_t tableStart, int channel) {
        return tableStart + int64_t{kRecordSize} * channel;
    }
    std::string unsignedAt(int64_t address) const;
    std::string signedAt(int64_t address) const;

    const clsCmcEeprom& m_image;
};
