#pragma once
// The cable self-test. The single-wire cloning cable echoes every byte the computer sends,
// with or without a radio on its end, so the cable and the port can be tried alone: the port is
// opened at 9600 and at 38400 baud, a short pattern is sent at each speed and its echo compared.
//
// The pattern holds neither the frame start byte (FE) nor the frame end byte (FD), so nothing
// it sends can be taken for a frame by a radio that is connected.
#include <cstdint>
#include <string>
#include <vector>

class cmcCableTest {
  public:
    enum class Outcome {
        Works,       // the pattern came back unchanged at both speeds
        NoEcho,      // nothing came back at either speed
        Garbled,     // something came back, but not the pattern at both speeds
        CannotOpen,  // the port could not be opened
    };
    struct Speed {
        int baud = 0;
        std::vector<uint8_t> echo;  // what came back
        bool good = false;          // the pattern, byte for byte
    };
    struct Report {
        Outcome outcome = Outcome::NoEcho;
        std::string port;       // "COM1 (/dev/ttyUSB0)"
        std::string openError;  // why the port could not be opened
        Speed speeds[2];
    };

    static const std::vector<uint8_t>& Pattern();
    static constexpr int kSpeeds[2] = {9600, 38400};

    // Runs the test on COM port (resolved as every port is). Blocks for at most about a
    // second; the message loop is kept running meanwhile.
    static Report Run(int port);
    // The message for the user: overlay text of the outcome with the port and the details.
    static std::string Message(const Report& report);
    // The message box icon: information for Works, else error.
    static bool Failed(const Report& report) { return report.outcome != Outcome::Works; }
};
