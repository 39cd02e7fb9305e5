/*
 * Tries the cloning cable on its own. Run opens the port at each of the two speeds in turn and
 * writes the fixed pattern. It collects whatever comes back until the pattern's length has arrived
 * or its time is up, then sums the two echoes into one outcome. Message turns a report into
 * overlay text with the port, the open error and, for a garbled echo, each speed's bytes in hex.
 */
#include "clone/link/cmcCableTest.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

#include "clone/link/cmcComm.h"
#include "clone/text/cmcGTex.h"
#include "platform/SerialPorts.h"

namespace {

// Time for the echo: the pattern's own time on the wire at the speed and a margin for the
// adapter's latency.
constexpr int kMarginMs = 400;

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    // The search resumes after the inserted text, so a replacement that itself contains the
    // searched text is not replaced again.
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    // Example: {0x0A, 0xFF} gives "0A FF"; an empty echo reads "nothing" in the details.
    return s.empty() ? "nothing" : s;
}

}  // namespace

const std::vector<uint8_t>& cmcCableTest::Pattern() {
    // Alternating bits, all ones and all zeros, and a walking pair: a bad level converter or a
    // wrong speed shows in at least one of them. No FE and no FD.
    static const std::vector<uint8_t> pattern = {0x55, 0xAA, 0x00, 0xFF, 0x0F, 0xF0,
                                                 0x33, 0xCC, 0x01, 0x80, 0x5A, 0xA5};
    return pattern;
}

cmcCableTest::Report cmcCableTest::Run(int port) {
    Report report;
    const std::vector<uint8_t>& pattern = Pattern();
    // Each speed gets a port of its own, opened and closed within the pass. A failure to open at
    // either speed ends the test at once as CannotOpen, and whatever the earlier speed found stays
    // in the report.
    for (int s = 0; s < 2; ++s) {
        Speed& speed = report.speeds[s];
        speed.baud = kSpeeds[s];
        cmcComm comm;
        if (!comm.Open(port, std::to_string(speed.baud) + ",N,8,1")) {
            report.outcome = Outcome::CannotOpen;
            report.port = platform::comPortLabel(port, comm.DevicePath());
            report.openError = comm.OpenErrorText();
            return report;
        }
        report.port = platform::comPortLabel(port, comm.DevicePath());
        comm.Write(pattern.data(), static_cast<int32_t>(pattern.size()));
        const auto wire = std::chrono::milliseconds(
            int64_t(pattern.size()) * 10 * 1000 / speed.baud + 1 + kMarginMs);
        const auto deadline = std::chrono::steady_clock::now() + wire;
        while (speed.echo.size() < pattern.size() && std::chrono::steady_clock::now() < deadline) {
            uint8_t buffer[64];
            const int32_t n = comm.Read(buffer, sizeof buffer);
            if (n > 0) {
                // A read can bring more bytes than the pattern holds; the extra bytes stay in the
                // echo and make it differ from the pattern.
                speed.echo.insert(speed.echo.end(), buffer, buffer + n);
                continue;
            }
            // Keeps the message loop running while nothing is waiting, with a short sleep so the
            // wait does not spin.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QThread::msleep(2);
        }
        speed.good = speed.echo == pattern;
        comm.Close();
    }
    const bool none = report.speeds[0].echo.empty() && report.speeds[1].echo.empty();
    const bool both = report.speeds[0].good && report.speeds[1].good;
    // Both speeds good gives Works, and no byte at either speed gives NoEcho; every other mix
    // gives Garbled, including an echo at only one speed.
    report.outcome = both ? Outcome::Works : none ? Outcome::NoEcho : Outcome::Garbled;
    return report;
}

std::string cmcCableTest::Message(const Report& report) {
    const char* key = "GI_AppMess_Cable_Works";
    switch (report.outcome) {
        case Outcome::Works:
            break;
        case Outcome::NoEcho:
            key = "GI_AppMess_Cable_NoEcho";
            break;
        case Outcome::Garbled:
            key = "GI_AppMess_Cable_Garbled";
            break;
        case Outcome::CannotOpen:
            key = "GI_AppMess_Cable_CannotOpen";
            break;
    }
    // Each placeholder is replaced wherever it occurs, so a text without %REASON% or %DETAILS%
    // keeps its wording; the port label is filled in even when opening failed.
    std::string text = Replace(GTex().GetTextBlock(key), "%PORT%", report.port);
    text = Replace(text, "%REASON%", report.openError);
    std::string details;
    // Details are listed only for a garbled echo, one line per speed, each starting on a new line.
    if (report.outcome == Outcome::Garbled) {
        for (const Speed& s : report.speeds) {
            details.append("\n").append(std::to_string(s.baud)).append(" baud: ");
            if (s.good) {
                details.append("echo good");
            } else {
                details.append("sent ").append(Hex(Pattern()));
                details.append(", came back ").append(Hex(s.echo));
            }
        }
    }
    return Replace(text, "%DETAILS%", details);
}
