// Port numbers: environment first, then the user's map, then the present devices, laid out as a
// fake /dev and /sys/class/tty in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/SerialPorts.h"
#include "support/TestSupport.h"

using platform::PortSource;
using platform::SerialPortInfo;
using testsupport::ScopedEnv;

namespace {

class FakeDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir(dev().c_str(), 0755);
        mkdir(sys().c_str(), 0755);
    }
    std::string dev() const { return root.file("dev"); }
    std::string sys() const { return root.file("sys"); }
    void device(const std::string& name) { testsupport::writeFile(dev() + "/" + name, ""); }
    // A built-in port with its UART type (0: no UART answers).
    void builtIn(const std::string& name, const std::string& type) {
        device(name);
        mkdir((sys() + "/" + name).c_str(), 0755);
        testsupport::writeFile(sys() + "/" + name + "/type", type + "\n");
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const SerialPortInfo& p : platform::presentSerialPorts(dev(), sys()))
            out.push_back(p.path);
        return out;
    }

    testsupport::TempDir root;
};

TEST_F(FakeDevices, UsbAdaptersComeFirstThenBuiltInPortsInNumericOrder) {
    builtIn("ttyS10", "4");
    builtIn("ttyS2", "4");
    builtIn("ttyS0", "0");  // listed by the kernel, but no UART
    builtIn("ttyS1", "4");
    device("ttyUSB10");
    device("ttyUSB2");
    device("ttyACM0");
    device("ttyUSBx");  // not a numbered device
    device("tty0");
    device("ttyprintk");
    EXPECT_EQ(paths(),
              (std::vector<std::string>{dev() + "/ttyUSB2", dev() + "/ttyUSB10", dev() + "/ttyACM0",
                                        dev() + "/ttyS1", dev() + "/ttyS2", dev() + "/ttyS10"}));
}

TEST_F(FakeDevices, UsbAdapterIsDescribedByItsMakerAndProduct) {
    // As sysfs lays out a USB modem: the tty's device is the interface, its parent the USB device.
    const std::string usb = sys() + "/usb1-1";
    mkdir(usb.c_str(), 0755);
    mkdir((usb + "/1-1:1.0").c_str(), 0755);
    testsupport::writeFile(usb + "/manufacturer", "Maker\n");
    testsupport::writeFile(usb + "/product", "Cable\n");
    mkdir((sys() + "/ttyACM0").c_str(), 0755);
    ASSERT_EQ(symlink((usb + "/1-1:1.0").c_str(), (sys() + "/ttyACM0/device").c_str()), 0);
    device("ttyACM0");
    device("ttyUSB0");
    const auto ports = platform::presentSerialPorts(dev(), sys());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1].description, "Maker Cable");
    EXPECT_EQ(ports[0].description, "USB serial adapter");
}

TEST_F(FakeDevices, NoDevicesResolveNothing) {
    EXPECT_TRUE(platform::presentSerialPorts(dev(), sys()).empty());
    EXPECT_TRUE(platform::presentSerialPorts(root.file("missing"), sys()).empty());
}

TEST(ComPort, EnvironmentThenUserMapThenPresentDevices) {
    const std::vector<SerialPortInfo> present = {{"/dev/ttyUSB0", ""}, {"/dev/ttyS0", ""}};
    const std::map<int, std::string> userMap = {{1, "/dev/ttyUSB7"}, {3, "/dev/ttyS4"}, {4, ""}};
    ScopedEnv com1("Q58_COM1", "/tmp/q58sim");
    ScopedEnv com2("Q58_COM2", "");
    ScopedEnv com3("Q58_COM3", "");
    ScopedEnv com4("Q58_COM4", "");
    ScopedEnv com5("Q58_COM5", "");
    const struct {
        int n;
        std::string path;
        PortSource source;
    } cases[] = {
        {1, "/tmp/q58sim", PortSource::Environment},  // the environment beats the map
        {2, "/dev/ttyS0", PortSource::Present},       // the second present device
        {3, "/dev/ttyS4", PortSource::UserMap},       // the map beats present devices
        {4, "", PortSource::None},                    // an empty map entry maps nothing
        {5, "", PortSource::None},
        {0, "", PortSource::None},
        {-1, "", PortSource::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(platform::resolveComPort(c.n, userMap, present), c.path);
        EXPECT_EQ(platform::comPortSource(c.n, userMap, present), c.source);
    }
    EXPECT_EQ(platform::resolveComPort(1, {}, {}), "/tmp/q58sim");
}

TEST(ComPort, LabelShowsTheResolvedPath) {
    EXPECT_EQ(platform::comPortLabel(3, "/dev/ttyUSB0"), "COM3 (/dev/ttyUSB0)");
    EXPECT_EQ(platform::comPortLabel(12, ""), "COM12 (not present)");
}

}  // namespace
