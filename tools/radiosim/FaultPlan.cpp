/*
 * Parses fault specifications into per-fault entries and decides, occurrence by occurrence,
 * whether an armed fault strikes. add arms an entry and resets its count; strikes advances that
 * count.
 */
#include "tools/radiosim/FaultPlan.h"

#include <cstdlib>

namespace radiosim {

namespace {
// The position of each name is its Fault value, so this order has to follow the enum.
constexpr std::array<const char*, static_cast<size_t>(Fault::Count)> kNames = {
    "no-echo",      "no-answer", "bad-checksum", "drop-byte",    "wrong-model",
    "short-record", "map-rev-4", "wrong-count",  "refuse",       "e6-01",
    "garbage",      "slow",      "garble-echo",  "corrupt-store"};
}

const char* FaultPlan::name(Fault fault) {
    return kNames[static_cast<size_t>(fault)];
}

std::string FaultPlan::names() {
    std::string all;
    for (const char* n : kNames) {
        if (!all.empty()) all += ' ';
        all += n;
    }
    return all;
}

// The text before the first colon is the name. At most nine digits keep n within uint32_t, and
// zero is refused. Arming again resets the count, so "drop-byte:3" strikes on the third frame sent
// from then on.
bool FaultPlan::add(const std::string& spec) {
    const size_t colon = spec.find(':');
    const std::string key = spec.substr(0, colon);
    uint32_t nth = 0;
    if (colon != std::string::npos) {
        const std::string digits = spec.substr(colon + 1);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        nth = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
        if (nth == 0) return false;
    }
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (key == kNames[i]) {
            m_entries[i] = Entry{true, nth, 0};
            return true;
        }
    }
    return false;
}

bool FaultPlan::strikes(Fault fault) {
    Entry& e = entry(fault);
    if (!e.armed) return false;
    ++e.seen;
    // With nth 2 the calls give false, true, false, false, so an n-th fault strikes only once.
    return e.nth == 0 || e.seen == e.nth;
}

}  // namespace radiosim
