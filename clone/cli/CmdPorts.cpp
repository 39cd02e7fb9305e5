// q58clone ports: the serial devices with their COM numbers, resolved paths and descriptions.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "clone/cli/Commands.h"
#include "platform/SerialPorts.h"

namespace q58cli {

namespace {

constexpr int kEnvironmentPorts = 32;  // Q58_COM1 .. Q58_COM32 are looked at

// None gives an empty text, though RunPorts skips such numbers before printing.
const char* SourceText(platform::PortSource source) {
    switch (source) {
        case platform::PortSource::Environment:
            return "environment";
        case platform::PortSource::UserMap:
            return "port map";
        case platform::PortSource::Present:
            return "present";
        case platform::PortSource::None:
            break;
    }
    return "";
}

}  // namespace

int RunPorts(const CliOptions&, const CliSettings& settings) {
    const std::vector<platform::SerialPortInfo> present = platform::presentSerialPorts();
    // The highest COM number to try is the largest of three values: the count of present devices,
    // the highest port-map number (rbegin of the ordered map), and the highest Q58_COMn set. For
    // example, 2 devices, map entry 5 and Q58_COM9 set give 9.
    int last = static_cast<int>(present.size());
    if (!settings.portMap.empty()) last = std::max(last, settings.portMap.rbegin()->first);
    for (int n = 1; n <= kEnvironmentPorts; ++n) {
        if (std::getenv(("Q58_COM" + std::to_string(n)).c_str())) last = std::max(last, n);
    }
    // Nothing to list still exits with 0.
    if (last == 0) {
        std::printf("No serial devices found. Plug in a serial adapter, or set Q58_COM1.\n");
        return 0;
    }
    for (int n = 1; n <= last; ++n) {
        const platform::PortSource source = platform::comPortSource(n, settings.portMap, present);
        // Numbers in the range with no source are left out, so the listing can have gaps.
        if (source == platform::PortSource::None) continue;
        const std::string path = platform::resolveComPort(n, settings.portMap, present);
        std::string description;
        // The description comes from the present device with the same resolved path, and the last
        // match wins. It stays empty for a path that no present device has.
        for (const auto& p : present) {
            if (p.path == path) description = p.description;
        }
        std::printf("COM%-3d %-24s %-12s %s\n", n, path.c_str(), SourceText(source),
                    description.c_str());
    }
    return 0;
}

}  // namespace q58cli
