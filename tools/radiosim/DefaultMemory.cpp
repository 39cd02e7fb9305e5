#include "tools/radiosim/DefaultMemory.h"

#include <algorithm>
#include <cstring>

namespace radiosim {

namespace {

constexpr uint16_t kPointerBase = 0x200;  // a directory pointer P stands for address P + 0x200
constexpr char kMaker[] = "VEXA Inc";

void put16(Memory& m, size_t at, uint32_t v) {
    m[at] = uint8_t(v >> 8);
    m[at + 1] = uint8_t(v);
}

void put32(Memory& m, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + i] = uint8_t(v >> (24 - 8 * i));
}

void putText(Memory& m, size_t at, const char* text, size_t width) {
    std::memset(&m[at], ' ', width);
    std::memcpy(&m[at], text, std::min(width, std::strlen(text)));
}

void dirEntry(Memory& m, int entry, uint8_t tag, uint8_t count, uint32_t address) {
    const size_t at = 0x03F8 + 4 * size_t(entry);
    m[at] = tag;
    m[at + 1] = count;
    put16(m, at + 2, address - kPointerBase);
}

void alignmentValues(Memory& m) {
    put16(m, 0x30, 4500);  // base frequency 450.0 MHz in 100 kHz units
    m[0x33] = 0x60;        // CTCSS/DTCS level
    m[0x34] = 0x30;        // band-pass filter T1
    m[0x35] = 0x38;        // band-pass filter T2
    m[0x36] = 0x40;        // band-pass correction
    m[0x38] = 0x02;        // temperature slants (signed)
    m[0x39] = 0xFE;
    m[0x3A] = 0x03;
    m[0x3B] = 0xFF;
    m[0x3C] = 0x80;  // RX level voltage
    m[0x3D] = 0x80;  // TX level voltage
    m[0x41] = 0x04;  // tone correction, wide
    m[0x42] = 0x70;  // modulation, wide
    m[0x43] = 0x80;  // balance, wide
    m[0x48] = 0xFC;  // tone correction, narrow
    m[0x49] = 0x60;  // modulation, narrow
    m[0x4A] = 0x80;  // balance, narrow
    m[0x4F] = 0x02;  // tone correction, middle
    m[0x50] = 0x68;  // modulation, middle
    m[0x51] = 0x80;  // balance, middle
    const int8_t slants[6] = {1, -1, 2, -2, 3, 0};
    for (int band = 0; band < 7; ++band)
        for (int k = 0; k < 6; ++k) m[0x55 + 6 * band + k] = uint8_t(slants[(k + band) % 6]);
    m[0x80] = 0x50;          // power, low
    m[0x82] = 0xC0;          // power, high
    m[0x83] = 0x40;          // RSSI L0
    m[0x84] = 0xA0;          // RSSI L2
    m[0x87] = 0x80;          // reference oscillator
    m[0x88] = 120;           // level-voltage target, RX
    m[0x89] = 130;           // level-voltage target, TX
    put16(m, 0x8C, 0x0300);  // LSD level, wide
    put16(m, 0x8E, 0x0180);  // LSD level, narrow
    m[0x112] = 0x50;         // squelch
}

// Receive and transmit frequency (Hz) and flags of conventional channel k.
struct ChannelPlan {
    uint32_t rx;
    uint32_t tx;
    uint8_t flags;  // bit 2 narrow, bit 4 low power
};

ChannelPlan channelPlan(int k) {
    static const ChannelPlan first[3] = {
        {450100000, 450100000, 0x00}, {451500000, 456500000, 0x14}, {453000000, 453000000, 0x04}};
    if (k < 3) return first[k];
    const uint32_t rx = 450100000u + uint32_t(k) * 112500u;
    return {rx, rx, uint8_t((k % 2) ? 0x04 : 0x00)};
}

}  // namespace

Memory buildDefaultMemory(int channels, uint8_t mapRevision) {
    channels = std::clamp(channels, 0, kMaxChannels);
    Memory m(kMemorySize, 0xFF);
    std::fill(m.begin(), m.begin() + 0x0424, 0x00);
    m[0] = 0x27;
    m[1] = 0x21;
    m[2] = 0x01;
    alignmentValues(m);
    std::memcpy(&m[0x0100], kMaker, 8);
    m[0x0108] = mapRevision;
    m[0x010A] = 0x27;
    m[0x010B] = 0x25;
    put16(m, 0x0190, uint32_t(channels));  // one block of conventional channels
    m[0x01B8] = 1;                         // data generation
    putText(m, 0x01C0, "RADIOSIM", 16);
    putText(m, 0x01D0, "DEFAULT MEMORY", 16);

    // Channel directory (entry 0).
    uint32_t at = 0x0424;
    dirEntry(m, 0, 22, uint8_t(channels), at);
    for (int j = 0; j < channels; ++j) {
        std::fill(&m[at], &m[at + 24], 0x00);
        m[at] = uint8_t(j + 1);
        m[at + 1] = 26;
        m[at + 2] = uint8_t(j);
        m[at + 3] = 255;
        at += 24;
    }
    // No LTR or Passport channels: entries 1, 4 and 8 stay zero.
    dirEntry(m, 2, 40, 5, at);  // 150 free bytes
    std::fill(&m[at], &m[at + 150], 0x00);
    at += 150;
    dirEntry(m, 3, 46, 1, at);  // fifty seed entries, all zero
    std::fill(&m[at], &m[at + 200], 0x00);
    at += 200;
    dirEntry(m, 5, 48, 0, at);  // no encoder, decoder or station entries
    dirEntry(m, 6, 49, 0, at);
    dirEntry(m, 7, 47, 0, at);
    dirEntry(m, 9, 26, uint8_t(channels), at);  // companion entries
    for (int w = 0; w < channels; ++w) {
        const ChannelPlan plan = channelPlan(w);
        std::fill(&m[at], &m[at + 32], 0x00);
        m[at] = 26;
        m[at + 1] = uint8_t(w);
        put32(m, at + 4, plan.rx);
        put32(m, at + 8, plan.tx);
        m[at + 12] = plan.flags;
        at += 32;
    }
    std::memcpy(&m[at], kMaker, 8);
    at += 8;
    dirEntry(m, 10, 99, 156, at);  // U: the end of the used memory
    return m;
}

}  // namespace radiosim
