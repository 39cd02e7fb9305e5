#pragma once
// Port numbers: COM n resolves to a device path, in this order:
//   1. the environment variable Q58_COM<n>, when set;
//   2. the per-user port map kept with the program's settings;
//   3. the n-th present serial device: USB adapters (/dev/ttyUSB*, /dev/ttyACM*) first, then
//      built-in ports (/dev/ttyS*), each group in numeric order.
// Wherever a program shows a port number it also shows the resolved path.
#include <map>
#include <string>
#include <vector>

namespace platform {

struct SerialPortInfo {
    std::string path;         // /dev/ttyUSB0
    std::string description;  // from the device's driver and USB strings, when known
};

// The serial devices present, in COM order. devRoot and sysRoot are for tests.
std::vector<SerialPortInfo> presentSerialPorts(const std::string& devRoot = "/dev",
                                               const std::string& sysRoot = "/sys/class/tty");

// The path for COM n, or empty when nothing resolves it.
std::string resolveComPort(int n, const std::map<int, std::string>& userMap = {},
                           const std::vector<SerialPortInfo>& present = presentSerialPorts());

// Where a resolved path came from, for display.
enum class PortSource { None, Environment, UserMap, Present };
PortSource comPortSource(int n, const std::map<int, std::string>& userMap = {},
                         const std::vector<SerialPortInfo>& present = presentSerialPorts());

// "COM3 (/dev/ttyUSB0)" or "COM3 (not present)".
std::string comPortLabel(int n, const std::string& resolvedPath);

}  // namespace platform
