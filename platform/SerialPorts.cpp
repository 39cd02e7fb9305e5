/*
 * Finds serial devices by scanning a device directory and a sysfs tty directory, and maps COM
 * numbers to paths. presentSerialPorts builds the ordered list: ttyUSB, then ttyACM, each in
 * numeric order and described from USB strings, then ttyS ports whose type file is present and not
 * "0". comPortSource picks where COM n comes from: the environment, then the user map, then the
 * present list. resolveComPort fetches the path through the same choice, so the source and the
 * path always agree.
 */
#include "platform/SerialPorts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

// Reads the first line only. A missing file gives an empty string, and trailing CR, LF and spaces
// are trimmed.
std::string readLine(const std::string& file) {
    std::ifstream in(file);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Numbered device names with a prefix, sorted by number.
std::vector<std::pair<int, std::string>> numbered(const std::string& devRoot,
                                                  const std::string& prefix) {
    std::vector<std::pair<int, std::string>> out;
    DIR* d = opendir(devRoot.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The name must be longer than the prefix, so a bare "ttyS" is skipped.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        // The suffix must be all digits: "ttyUSB0" is kept and "ttyUSB0a" is skipped. More than
        // six digits are skipped as well, which keeps atoi within int range.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (digits.size() > 6) continue;
        out.emplace_back(std::atoi(digits.c_str()), name);
    }
    closedir(d);
    // Pairs sort by number, so ttyUSB2 comes before ttyUSB10. Equal numbers, such as "01" and "1",
    // are ordered by name.
    std::sort(out.begin(), out.end());
    return out;
}

// Tries the parent of device, then its grandparent, for each string. The result is the maker and
// product joined by a space, or a generic text when both are empty.
std::string usbDescription(const std::string& sysRoot, const std::string& name) {
    // /sys/class/tty/ttyUSB0/device is the interface; its parent holds the USB strings.
    const std::string base = sysRoot + "/" + name + "/device/..";
    std::string product = readLine(base + "/product");
    std::string maker = readLine(base + "/manufacturer");
    if (product.empty()) product = readLine(base + "/../product");
    if (maker.empty()) maker = readLine(base + "/../manufacturer");
    std::string s = maker;
    if (!product.empty()) s += (s.empty() ? "" : " ") + product;
    return s.empty() ? "USB serial adapter" : s;
}

}  // namespace

std::vector<SerialPortInfo> presentSerialPorts(const std::string& devRoot,
                                               const std::string& sysRoot) {
    std::vector<SerialPortInfo> out;
    // USB adapters take the lowest COM numbers, ttyUSB before ttyACM.
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const auto& [num, name] : numbered(devRoot, prefix)) {
            (void)num;
            out.push_back({devRoot + "/" + name, usbDescription(sysRoot, name)});
        }
    }
    for (const auto& [num, name] : numbered(devRoot, "ttyS")) {
        (void)num;
        // Built-in ports are listed by the kernel whether or not a UART answers; a port type of 0
        // means none does.
        const std::string type = readLine(sysRoot + "/" + name + "/type");
        // A missing type file reads as empty and also skips the port.
        if (type.empty() || type == "0") continue;
        out.push_back({devRoot + "/" + name, "Built-in serial port"});
    }
    return out;
}

PortSource comPortSource(int n, const std::map<int, std::string>& userMap,
                         const std::vector<SerialPortInfo>& present) {
    const std::string var = "Q58_COM" + std::to_string(n);
    // A variable that is set but empty does not count, and neither does an empty user-map entry.
    if (const char* v = std::getenv(var.c_str()); v && *v) return PortSource::Environment;
    if (auto it = userMap.find(n); it != userMap.end() && !it->second.empty())
        return PortSource::UserMap;
    // n is 1-based: COM1 is present[0], and n of 0 or less resolves to nothing.
    if (n >= 1 && static_cast<size_t>(n) <= present.size()) return PortSource::Present;
    return PortSource::None;
}

std::string resolveComPort(int n, const std::map<int, std::string>& userMap,
                           const std::vector<SerialPortInfo>& present) {
    switch (comPortSource(n, userMap, present)) {
        case PortSource::Environment:
            // comPortSource has just found this variable set and non-empty.
            return std::getenv(("Q58_COM" + std::to_string(n)).c_str());
        case PortSource::UserMap:
            return userMap.at(n);
        case PortSource::Present:
            return present[static_cast<size_t>(n - 1)].path;
        case PortSource::None:
            break;
    }
    return {};
}

// Example: comPortLabel(3, "/dev/ttyUSB0") gives "COM3 (/dev/ttyUSB0)", and an empty path gives
// "COM3 (not present)".
std::string comPortLabel(int n, const std::string& resolvedPath) {
    return "COM" + std::to_string(n) + " (" +
           (resolvedPath.empty() ? "not present" : resolvedPath) + ")";
}

}  // namespace platform
