/*
 * Decodes the memory image without writing to it, through m_image. The channel readers locate a
 * 32-byte record from a table start and a channel number, then read four frequency bytes or a flag
 * bit from it. DispPara walks constant tables of labels and addresses to build the parameter
 * listing. Lines that have a middle address read it instead while bit 7 of 155h is set. The base
 * frequency and the LSD levels are read as big-endian fields and then formatted.
 */
#include "adjust/console/clsIndEep_RigQ58LM.h"

#include "adjust/console/NumFormat.h"
#include "adjust/link/clsCmcEeprom.h"

namespace {

constexpr int64_t kBaseFreq = 0x30;
constexpr int64_t kLsdWide = 0x8C;
constexpr int64_t kLsdNarrow = 0x8E;
constexpr int64_t kMidFlag = 0x155;
constexpr int kMidBit = 7;
constexpr int64_t kFlagsOffset = 12;
constexpr int kNarrowBit = 2;
constexpr int kLowPowerBit = 4;
constexpr int kSlantBands = 7;
// Bands of one slant group are six bytes apart. MOD from 58h reads 58h, 5Eh, ... up to 7Ch for
// Band6.
constexpr int64_t kSlantStep = 6;
constexpr const char* kCrLf = "\r\n";

// Lines of one unsigned or signed byte.
struct ByteLine {
    const char* label;
    int64_t address;
    // Only some lines have a middle-bandwidth address; the rest read the same address in every
    // mode.
    int64_t midAddress;  // read instead when the middle bandwidth is in use; -1 none
};

constexpr ByteLine kLevels[] = {
    {"                POW HI Level: ", 0x82, -1},   {"               POW Low Level: ", 0x80, -1},
    {"                 BAL W Level: ", 0x43, 0x51}, {"                 BAL N Level: ", 0x4A, -1},
    {"                 MOD W Level: ", 0x42, 0x50}, {"                 MOD N Level: ", 0x49, -1},
    {"             CTCS/DTCS Level: ", 0x33, -1},   {"                   SQL Level: ", 0x112, -1},
    {"                   REF Level: ", 0x87, -1},   {"              BPF Correction: ", 0x36, -1},
    {"                BPF T1 Level: ", 0x34, -1},   {"                BPF T2 Level: ", 0x35, -1},
    {"                RX LVA Level: ", 0x3C, -1},   {"                TX LVA Level: ", 0x3D, -1},
};

// Groups of seven frequency slants, Band0 to Band6.
struct SlantGroup {
    const char* label;  // up to and including "Band"
    int64_t first;
};

constexpr SlantGroup kSlants[] = {
    {"       MOD Slant(Freq) Band", 0x58}, {"      Tone Slant(Freq) Band", 0x57},
    {"       POW Slant(Freq) Band", 0x5A}, {"       BAL Slant(Freq) Band", 0x59},
    {"    Rx LVA Slant(Freq) Band", 0x55}, {"    Tx LVA Slant(Freq) Band", 0x56},
};

constexpr ByteLine kSignedTail[] = {
    {"        MOD Slant(Temp) Area: ", 0x3A, -1},   {"       Tone Slant(Temp) Area: ", 0x39, -1},
    {"        SQL Slant(Temp) Area: ", 0x38, -1},   {"        BAL Slant(Temp) Area: ", 0x3B, -1},
    {"           Tone W Correction: ", 0x41, 0x4F}, {"           Tone N Correction: ", 0x48, -1},
};

constexpr ByteLine kRssi[] = {
    {"               RSSI L0 Level: ", 0x83, -1},
    {"               RSSI L2 Level: ", 0x84, -1},
};

}  // namespace

std::string clsIndEep_RigQ58LM::RigQ58LMEep_GetChName(int channel) const {
    // Channel 0 is named "1".
    return std::to_string(channel + 1);
}

uint32_t clsIndEep_RigQ58LM::RigQ58LMEep_GetChFreqRxReal(int64_t tableStart, int channel) const {
    // The receive and transmit readers differ only in the tableStart the caller passes, c + 4 or c
    // + 8.
    return ReadFreqBlock(record(tableStart, channel));
}

uint32_t clsIndEep_RigQ58LM::RigQ58LMEep_GetChFreqTxReal(int64_t tableStart, int channel) const {
    return ReadFreqBlock(record(tableStart, channel));
}

int clsIndEep_RigQ58LM::RigQ58LMEep_GetChRFPower(int64_t tableStart, int channel) const {
    // Low power is bit 4 of the flags byte at record + 12, reported as 2; otherwise 0.
    return m_image.ReadBit(record(tableStart, channel) + kFlagsOffset, kLowPowerBit) ? 2 : 0;
}

bool clsIndEep_RigQ58LM::RigQ58LMEep_GetChMode(int64_t tableStart, int channel) const {
    return m_image.ReadBit(record(tableStart, channel) + kFlagsOffset, kNarrowBit);
}

bool clsIndEep_RigQ58LM::RigQ58LMEep_GetMid() const {
    return m_image.ReadBit(kMidFlag, kMidBit);
}

bool clsIndEep_RigQ58LM::RigQ58LMEep_GetChAppear(int64_t tableStart, int channel) const {
    // A negative channel is rejected before any record address is formed.
    if (channel < 0) return false;
    return Check_MRCH(record(tableStart, channel));
}

uint32_t clsIndEep_RigQ58LM::ReadFreqBlock(int64_t address) const {
    uint32_t v = 0;
    // Most significant byte first: 00 01 86 A0 reads as 100000.
    for (int64_t k = 0; k < 4; ++k) v = (v << 8) | m_image.ReadByte(address + k);
    return v;
}

bool clsIndEep_RigQ58LM::Check_Inh(int64_t address) const {
    return m_image.ReadBit(address, 7);
}

bool clsIndEep_RigQ58LM::Check_MRCH(int64_t address) const {
    // A record counts as present unless its four bytes are all zero; a set inhibit bit also makes
    // the frequency non-zero.
    return Check_Inh(address) || ReadFreqBlock(address) != 0;
}

uint16_t clsIndEep_RigQ58LM::ReadLSD(bool sft) const {
    const int64_t at = sft ? kLsdNarrow : kLsdWide;
    // The two LSD bytes form a big-endian 16-bit level, from 8Eh-8Fh when sft and from 8Ch-8Dh
    // otherwise.
    return static_cast<uint16_t>((m_image.ReadByte(at) << 8) | m_image.ReadByte(at + 1));
}

uint32_t clsIndEep_RigQ58LM::ReadBaseFreqBlock() const {
    const uint32_t units =
        (uint32_t{m_image.ReadByte(kBaseFreq)} << 8) | m_image.ReadByte(kBaseFreq + 1);
    // The bytes 01h 90h give 400 units, or 40 000 000 Hz. The 8000 cap also keeps units * 100000
    // inside 32 bits, since 65535 units would not fit.
    return units > kMaxBaseFreq ? 0 : units * 100000u;
}

std::string clsIndEep_RigQ58LM::unsignedAt(int64_t address) const {
    return NumFormat::PadLeft(std::to_string(m_image.ReadByte(address)), 4);
}

std::string clsIndEep_RigQ58LM::signedAt(int64_t address) const {
    int v = m_image.ReadByte(address);
    // Read as two's complement: FEh shows as -2.
    if (v > 127) v -= 256;
    return NumFormat::PadLeft(std::to_string(v), 4);
}

std::string clsIndEep_RigQ58LM::RigQ58LMEep_DispPara() const {
    // Which of the alternative addresses is read is decided for each line.
    const auto pick = [this](const ByteLine& l) {
        // The middle flag is read again for every line rather than once for the whole listing.
        return l.midAddress >= 0 && RigQ58LMEep_GetMid() ? l.midAddress : l.address;
    };
    std::string out;
    for (const ByteLine& l : kLevels) out += l.label + unsignedAt(pick(l)) + kCrLf;
    for (const SlantGroup& g : kSlants) {
        for (int band = 0; band < kSlantBands; ++band) {
            // Each band line ends in its digit and ": ", as in "Band3: ".
            out += g.label + std::to_string(band) + ": " + signedAt(g.first + kSlantStep * band) +
                   kCrLf;
        }
    }
    for (const ByteLine& l : kSignedTail) out += l.label + signedAt(pick(l)) + kCrLf;
    // Hz to MHz. With the pattern "###0.##0" the final 0 keeps all three decimals, so 40 MHz
    // prints "40.000", padded to eight characters.
    const double mhz = ReadBaseFreqBlock() / 1e6;
    out += std::string("              Base Frequency: ") +
           NumFormat::PadLeft(NumFormat::Format(mhz, "###0.##0"), 8) + "MHz" + kCrLf;
    for (const ByteLine& l : kRssi) out += l.label + unsignedAt(l.address) + kCrLf;
    out += std::string("                    LSD Wide: ") +
           NumFormat::PadLeft(NumFormat::Format(ReadLSD(false), "####0"), 8) + kCrLf;
    out += std::string("                  LSD Narrow: ") +
           NumFormat::PadLeft(NumFormat::Format(ReadLSD(true), "####0"), 8) + kCrLf;
    return out;
}
