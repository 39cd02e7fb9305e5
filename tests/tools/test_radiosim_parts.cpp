// The virtual radio's parts on their own: fault plan, default memory, identification record,
// adjust model and the wire's schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "clone/image/cmcEeprom.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indWorkArea.h"
#include "tools/radiosim/AdjustModel.h"
#include "tools/radiosim/DefaultMemory.h"
#include "tools/radiosim/FaultPlan.h"
#include "tools/radiosim/IdentRecord.h"
#include "tools/radiosim/RadioCore.h"
#include "tools/radiosim/SimOptions.h"
#include "tools/radiosim/WireLine.h"

using namespace radiosim;

namespace {

uint32_t be16(const Memory& m, size_t at) {
    return (uint32_t{m[at]} << 8) | m[at + 1];
}
uint32_t be32(const Memory& m, size_t at) {
    return (be16(m, at) << 16) | be16(m, at + 2);
}

}  // namespace

TEST(RadioSimFaultPlan, ParsesNamesAndOccurrences) {
    struct Case {
        const char* spec;
        bool ok;
    };
    const Case cases[] = {
        {"no-echo", true},        {"slow:3", true},         {"e6-01:1", true},
        {"refuse:0", false},      {"garbage:", false},      {"garbage:x", false},
        {"no-such-fault", false}, {"wrong-count:12", true}, {"garble-echo:3", true}};
    for (const Case& c : cases) {
        FaultPlan plan;
        EXPECT_EQ(plan.add(c.spec), c.ok) << c.spec;
    }
}

TEST(RadioSimFaultPlan, StrikesAlwaysOrOnlyTheNthOccurrence) {
    FaultPlan plan;
    ASSERT_TRUE(plan.add("refuse"));
    ASSERT_TRUE(plan.add("slow:3"));
    std::string always, third, unarmed;
    for (int i = 0; i < 5; ++i) {
        always += plan.strikes(Fault::Refuse) ? '1' : '0';
        third += plan.strikes(Fault::Slow) ? '1' : '0';
        unarmed += plan.strikes(Fault::NoEcho) ? '1' : '0';
    }
    EXPECT_EQ(always, "11111");
    EXPECT_EQ(third, "00100");
    EXPECT_EQ(unarmed, "00000");
}

TEST(RadioSimOptions, RejectsBadValuesAndUnknownOptions) {
    const std::vector<std::vector<std::string>> bad = {
        {"--password", "12345"}, {"--variant", "00A0"}, {"--channels", "251"},
        {"--fault", "bogus"},    {"--map-rev"},         {"--frobnicate", "1"}};
    for (const auto& args : bad) {
        SimOptions o;
        std::string error;
        EXPECT_EQ(SimOptions::parse(args, o, error), SimOptions::Parse::Error) << args[0];
        EXPECT_FALSE(error.empty());
    }
    SimOptions o;
    std::string error;
    ASSERT_EQ(SimOptions::parse(
                  {"--password", "000042", "--variant", "0100", "--wire-time", "--fault", "slow:2"},
                  o, error),
              SimOptions::Parse::Run);
    EXPECT_TRUE(o.config.passwordSet);
    EXPECT_EQ(o.config.password, "000042");
    EXPECT_EQ(o.config.variant, 0x0100);
    EXPECT_TRUE(o.wireTime);
    EXPECT_TRUE(o.config.faults.armed(Fault::Slow));
}

// The default memory passes the cloning program's strict data check, holds channels of all
// four systems with their tables, packed consistently (expand and pack give it back), and the
// adjust utility finds the conventional channels where it looks for them.
TEST(RadioSimDefaultMemory, IsAConsistentImageOfARadioInService) {
    for (int channels : {0, 3, 40, kDefaultChannels, 150, kMaxChannels}) {
        SCOPED_TRACE(channels);
        const Memory m = buildDefaultMemory(channels, 3);
        ASSERT_EQ(m.size(), kMemorySize);
        EXPECT_EQ(m[0], 0x27);
        EXPECT_EQ(m[1], 0x21);
        EXPECT_EQ(m[2], 0x01);
        EXPECT_EQ(std::memcmp(&m[0x0100], "VEXA Inc", 8), 0);
        EXPECT_EQ(m[0x0108], 3);
        EXPECT_EQ(m[0x010A], 0x27);
        EXPECT_EQ(m[0x010B], 0x25);
        EXPECT_LE(m[0x01B8], 1);
        const uint32_t u = be16(m, 0x0422);
        EXPECT_EQ(std::memcmp(&m[u + 504], "VEXA Inc", 8), 0);
        EXPECT_EQ(lastUsedAddress(m), u + 0x1FF);
        EXPECT_EQ(m[0x03F9], channels);
        EXPECT_EQ(be16(m, 0x03FA), 0x0224u);
        EXPECT_EQ(m[0x0421], 156);

        // Expanded into the cloning program's working area and packed again: the same memory.
        cmcEeprom image;
        image.SetSize(wa::kEnd);
        image.WriteBlock(0, m.data(), int32_t(m.size()));
        memmap::Expand(image);
        EXPECT_EQ(wa::ListLength(image), channels);
        if (channels >= 6) {
            for (int s = 0; s < 4; ++s) EXPECT_GT(wa::ListCount(image, 1 + s), 0) << s;
            EXPECT_GT(wa::TalkGroups(image, 0, 0), 0);
            EXPECT_GT(wa::Repeaters(image, 1, 0), 0);
            EXPECT_GT(wa::BlackListBits(image, 0, 0), 0);
        }
        ASSERT_TRUE(memmap::Pack(image));
        EXPECT_EQ(std::memcmp(image.Data(), m.data(), u + 0x200), 0);

        // What the adjust utility reads: directory bytes of code 26 and the companion items'
        // receive frequencies.
        const size_t base = be16(m, 0x03FA) + 513;
        const size_t block = be16(m, 0x041E) + 512;
        for (int k = 0; k < channels; ++k) {
            if (m[base + 24 * size_t(k)] != 26) continue;
            EXPECT_NE(be32(m, block + 32 * size_t(k) + 4), 0u) << k;
        }
    }
    // The default reaches far into the memory, as a radio in service does.
    const Memory m = buildDefaultMemory(kDefaultChannels, 3);
    EXPECT_GT(be16(m, 0x0422) + 0x200u, 0x3000u);
}

TEST(RadioSimIdentRecord, CarriesTheFieldsTheProgramsRead) {
    const Memory m = buildDefaultMemory(3, 3);
    SimConfig config;
    config.passwordSet = true;
    config.designation1 = true;
    config.overVoltage = true;
    const std::vector<uint8_t> r = buildIdentRecord(config, m, 3, false);
    ASSERT_EQ(r.size(), 66u);
    EXPECT_EQ(r[0], 66);
    EXPECT_EQ(r[ident::kMapRevision], 3);
    EXPECT_EQ(r[ident::kOptionBits], 0x21);
    EXPECT_EQ(r[ident::kStatusFlags], 0x01);
    char last[5];
    std::snprintf(last, sizeof last, "%04X", lastUsedAddress(m));
    EXPECT_EQ(std::string(r.begin() + 50, r.begin() + 54), last);
    EXPECT_EQ(std::string(r.begin() + 2, r.begin() + 18), "RADIOSIM        ");
    EXPECT_EQ(std::string(r.begin() + 36, r.begin() + 44), "0012D687");
    EXPECT_EQ(std::string(r.begin() + 54, r.begin() + 62), "21250000");
    for (uint8_t b : r) EXPECT_TRUE(b != 0xFE && b != 0xFD);

    const std::vector<uint8_t> shortRecord = buildIdentRecord(SimConfig{}, m, 4, true);
    EXPECT_EQ(shortRecord.size(), 40u);
    EXPECT_EQ(shortRecord[0], 40);
    EXPECT_EQ(shortRecord[ident::kMapRevision], 4);
}

TEST(RadioSimIdentRecord, ReadEndFollowsTheEndPointerOrCoversAllForRevisionZero) {
    Memory m = buildDefaultMemory(3, 3);
    m[0x0422] = 0x10;  // U = 0x1000: the used memory ends at 0x11FF
    m[0x0423] = 0x00;
    EXPECT_EQ(lastUsedAddress(m), 0x11FF);
    EXPECT_EQ(readEnd(m, 3), 0x11FF);
    m[0x0423] = 0x04;  // 0x1203 rounds to 0x120F
    EXPECT_EQ(readEnd(m, 3), 0x120F);
    EXPECT_EQ(readEnd(m, 0), 0x7FDF);
    m[0x0422] = 0xFF;  // a pointer beyond the memory
    EXPECT_EQ(lastUsedAddress(m), 0x7FDF);
}

TEST(RadioSimAdjustModel, SettingCommandsChangeMemoryAndConverterOutputs) {
    struct Case {
        uint8_t code;
        uint16_t address;
        int daChannel;  // -1: none
    };
    const Case cases[] = {{0x05, 0x87, 12}, {0x06, 0x3C, 19}, {0x07, 0x3D, 18}, {0x08, 0x112, 15},
                          {0x09, 0x82, 17}, {0x0B, 0x80, 17}, {0x0C, 0x42, 14}, {0x0D, 0x49, 14},
                          {0x0E, 0x50, 14}, {0x0F, 0x33, 11}, {0x10, 0x43, 13}, {0x11, 0x4A, 13},
                          {0x13, 0x34, 16}, {0x14, 0x35, 17}, {0x15, 0x83, -1}, {0x16, 0x84, -1}};
    Memory m = buildDefaultMemory(3, 3);
    AdjustModel model;
    model.load(m);
    EXPECT_EQ(model.reading(12, m), m[0x87]);
    for (const Case& c : cases) {
        const uint8_t value = uint8_t(0x11 + c.code);
        EXPECT_FALSE(model.command(c.code, value, m).has_value());
        EXPECT_EQ(m[c.address], value) << int(c.code);
        if (c.daChannel >= 0) {
            EXPECT_EQ(model.command(0x03, uint8_t(c.daChannel), m), value);
        }
    }
}

TEST(RadioSimAdjustModel, FixedReadingsArePlausible) {
    Memory m = buildDefaultMemory(3, 3);
    AdjustModel model;
    model.load(m);
    const double vin = model.reading(0, m) * 10.0 / 255;
    EXPECT_NEAR(vin, 7.5, 0.1);
    const double u = model.reading(3, m) * 5.0 / 255;
    const double r = (500000 - 100000 * u) / u / 47000;
    const double celsius = 1 / (std::log(r) / 4000 + 1 / 298.15) - 273.15;
    EXPECT_NEAR(celsius, 25.0, 1.0);
}

// The level-voltage bisection of the adjust utility needs LVIN monotonic in the setting; the
// RX setting raises it and the TX setting lowers it, so both orders of the ends are exercised.
TEST(RadioSimAdjustModel, LevelVoltageIsMonotonicInTheLastLevelSetting) {
    Memory m = buildDefaultMemory(3, 3);
    AdjustModel model;
    model.load(m);
    for (uint8_t code : {uint8_t(0x06), uint8_t(0x07)}) {
        int previous = -1;
        for (int v = 0; v <= 255; v += 5) {
            model.command(code, uint8_t(v), m);
            const int lvin = model.reading(5, m);
            if (previous >= 0) {
                if (code == 0x06) {
                    EXPECT_GT(lvin, previous);
                } else {
                    EXPECT_LT(lvin, previous);
                }
            }
            previous = lvin;
        }
        // The default targets lie between the ends, so the procedure can succeed.
        model.command(code, 0, m);
        const int r0 = model.reading(5, m);
        model.command(code, 255, m);
        const int r255 = model.reading(5, m);
        const int target = code == 0x06 ? m[0x88] : m[0x89];
        EXPECT_GT(target, std::min(r0, r255));
        EXPECT_LT(target, std::max(r0, r255));
    }
}

// A band-pass sweep as the adjust utility runs it (first and last best reading, midpoint)
// lands on an optimum that moves with the selected channel's frequency.
TEST(RadioSimAdjustModel, SignalPeaksAtABandPassSettingThatDependsOnTheChannel) {
    Memory m = buildDefaultMemory(3, 3);
    AdjustModel model;
    model.load(m);
    std::vector<int> optima;
    for (uint8_t channel : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        model.command(0x00, channel, m);
        int best = -1, first = 0, last = 0;
        for (int v = 0; v < 255; ++v) {
            model.command(0x13, uint8_t(v), m);
            const int sd = model.reading(4, m);
            if (sd >= best) last = v;
            if (sd > best) {
                first = v;
                best = sd;
            }
        }
        optima.push_back((first + last) / 2);
    }
    // Receive frequencies 450.1, 451.5 and 453.0 MHz over a base of 450.0 MHz.
    EXPECT_NEAR(optima[0], 41, 1);
    EXPECT_NEAR(optima[1], 55, 1);
    EXPECT_NEAR(optima[2], 70, 1);
}

// With wire time the wire carries one byte per ten bit times on an absolute schedule: a caller
// that comes late gets every byte that is due at once, and the next byte is not early.
TEST(RadioSimWireLine, PacesBytesAtTheLineSpeed) {
    SimConfig config;
    RadioCore radio(config, buildDefaultMemory(3, 3));
    WireLine line(radio, true);
    const int64_t t = WireLine::byteTimeNs(9600);
    EXPECT_EQ(t, 1041666);
    const uint8_t e0[] = {0xFE, 0xFE, 0xEE, 0xEF, 0xE0, 0x27, 0x25, 0x00, 0x00, 0xFD};
    line.fromComputer(e0, sizeof e0, 9600, 0);
    std::vector<uint8_t> out;
    line.run(5 * t - 1, out);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(line.nextEventNs(), 5 * t);
    line.run(10 * t, out);
    EXPECT_EQ(out.size(), 10u);  // the whole echo, the answer not yet
    line.run(12 * t, out);
    EXPECT_EQ(out.size(), 12u);  // the first two bytes of E1 follow the echo without a gap
    EXPECT_EQ(out[10], 0xFE);
    line.run(1000 * t, out);
    EXPECT_EQ(out.size(), 10u + 5u + 4u + 66u + 1u);
    EXPECT_EQ(line.nextEventNs(), -1);
}

TEST(RadioSimWireLine, WithoutWireTimeOnlyDelaysHoldBytesBack) {
    SimConfig config;
    config.slowMs = 300;
    ASSERT_TRUE(config.faults.add("slow"));
    RadioCore radio(config, buildDefaultMemory(3, 3));
    WireLine line(radio, false);
    const uint8_t e0[] = {0xFE, 0xFE, 0xEE, 0xEF, 0xE0, 0x27, 0x25, 0x00, 0x00, 0xFD};
    line.fromComputer(e0, sizeof e0, 9600, 1000);
    std::vector<uint8_t> out;
    line.run(1000, out);
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(line.nextEventNs(), 1000 + 300000000);
    line.run(1000 + 300000000, out);
    EXPECT_EQ(out.size(), 86u);
}

// Whatever the computer sends, the radio neither crashes nor reads outside its memory (the test
// build runs with the address sanitizer): random bytes mixed with frame starts, commands of
// every kind and truncated or oversized payloads.
TEST(RadioSimRadioCore, SurvivesArbitraryInput) {
    SimConfig config;
    RadioCore radio(config, buildDefaultMemory(3, 3));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    const uint8_t heads[][10] = {{0xFE, 0xFE, 0xEE, 0xEF, 0xE4, 0x30, 0x31, 0x30, 0x30, 0x31},
                                 {0xFE, 0xFE, 0xEE, 0xEF, 0xE8, 0x27, 0x25, 0x00, 0x00, 0x03},
                                 {0xFE, 0xFE, 0xEE, 0xEF, 0xE8, 0x27, 0x25, 0x00, 0x00, 0x55},
                                 {0xFE, 0xFE, 0xEE, 0xEF, 0xE3, 0x27, 0x25, 0x00, 0x00, 0xFD},
                                 {0xFE, 0xFE, 0xEE, 0xEF, 0xE5, 0x56, 0x65, 0x78, 0x61, 0x20}};
    size_t emitted = 0;
    for (int round = 0; round < 20000; ++round) {
        for (uint8_t b : heads[next() % 5]) radio.hear(b);
        const int tail = next() % 64;
        for (int i = 0; i < tail; ++i) {
            const uint8_t r = next();
            radio.hear(r < 0x30 ? uint8_t('0' + r % 10) : r);
        }
        if (next() % 3 == 0) radio.hear(0xFD);
        if (next() % 50 == 0) radio.noise();
        emitted += radio.takeEmissions().size();
    }
    EXPECT_EQ(radio.memory().size(), kMemorySize);
    EXPECT_GT(emitted, 0u);
}
