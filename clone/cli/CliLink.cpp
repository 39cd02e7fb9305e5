/*
 * Runs clone jobs for the command line. The constructor fixes the job settings, the port
 * resolution and the view callbacks on the owned indCloneMan, and, when asked, hooks a trace
 * writer into its driver. Progress arrives as a cell count that is drawn as a bar on standard
 * error, and the view's close callback ends the bar with a newline. Sent bytes are buffered up to
 * each FD, so every trace line holds one frame, with any clone password digit masked. Run enters
 * the Qt event loop, which Finish or FinishJob ends with a status.
 */
#include "clone/cli/CliLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <QCoreApplication>

#include "clone/link/cmcComm.h"
#include "platform/SerialPorts.h"

namespace q58cli {

namespace {

// Where a sent frame carries a clone password digit (E8 sub-command 99: FE.. EE EF E8, model
// number and variant, 99, 30, the digit, FD); the trace shows "**" there. npos for other frames.
size_t PasswordDigitAt(const std::vector<uint8_t>& frame) {
    // Skips any FE preamble. The frame must then be exactly 11 bytes, start with EE EF E8, and
    // have 0x99 at +7. With two FE bytes the digit is at index 11 of a 13-byte frame.
    size_t at = 0;
    while (at < frame.size() && frame[at] == 0xFE) ++at;
    static constexpr uint8_t kHead[] = {0xEE, 0xEF, 0xE8};
    if (frame.size() != at + 11 || std::memcmp(&frame[at], kHead, 3) != 0) return std::string::npos;
    return frame[at + 7] == 0x99 ? at + 9 : std::string::npos;
}

// Uses the steady clock, so trace timestamps do not jump if the wall clock changes.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CliLink::CliLink(const CliOptions& options, const CliSettings& settings)
    : m_settings(JobSettings(options, settings)), m_seq(m_man) {
    // The port map is copied into the resolver, which may run after settings is gone.
    const std::map<int, std::string> portMap = settings.portMap;
    cmcComm::SetPortResolver(
        [portMap](int port) { return platform::resolveComPort(port, portMap); });
    const indCloneSettings jobSettings = m_settings;
    // The source always returns this fixed copy, so the job uses the settings as they were at
    // construction.
    m_man.SetSettingsSource([jobSettings] { return jobSettings; });
    indCloneMan::View view;
    view.progress = [this](int cells) { ShowProgress(cells); };
    // Ends a drawn bar with a newline and resets m_lastCells to -1, so a later job redraws from
    // scratch.
    view.close = [this] {
        if (m_lastCells >= 0) std::fputc('\n', stderr);
        m_lastCells = -1;
    };
    m_man.SetView(std::move(view));
    m_man.SetShowMessages(false);  // shown by FinishJob, once the progress bar has ended
    if (!options.trace.empty()) {
        m_trace = std::fopen(options.trace.c_str(), "w");
        if (!m_trace) {
            std::fprintf(stderr, "q58clone: cannot write the trace %s: %s\n", options.trace.c_str(),
                         std::strerror(errno));
            // Returning here leaves no trace callback installed; callers check Ready() before
            // running a job.
            m_ready = false;
            return;
        }
        m_traceStartNs = NowNs();
        m_man.Driver().SetTrace([this](bool fromRadio, const uint8_t* bytes, int32_t count) {
            Trace(fromRadio, bytes, count);
        });
    }
}

CliLink::~CliLink() {
    if (m_trace) std::fclose(m_trace);
}

std::string CliLink::PortLabel() const {
    return platform::comPortLabel(m_settings.comPort, cmcComm::ResolvePort(m_settings.comPort));
}

void CliLink::Trace(bool fromRadio, const uint8_t* bytes, int32_t count) {
    if (fromRadio) {
        // Frames come without their FD; the go-ahead bytes stand alone.
        std::vector<uint8_t> frame(bytes, bytes + count);
        // A single byte is a stand-alone go-ahead byte and gets no FD.
        if (count > 1) frame.push_back(0xFD);
        TraceLine("radio>pc", frame);
        return;
    }
    // What the computer sends may hold several frames, or a preamble apart from its frame:
    // one line per frame.
    for (int32_t i = 0; i < count; ++i) {
        // Bytes carry over between calls in m_sent, so a frame split across writes still traces as
        // one line, and a preamble sent on its own joins its frame.
        m_sent.push_back(bytes[i]);
        if (bytes[i] == 0xFD) {
            TraceLine("pc>radio", m_sent, PasswordDigitAt(m_sent));
            m_sent.clear();
        }
    }
}

void CliLink::TraceLine(const char* direction, const std::vector<uint8_t>& bytes, size_t masked) {
    // Each line holds the milliseconds since the trace opened, the direction, the port's current
    // baud, then the bytes in hex.
    const double ms = static_cast<double>(NowNs() - m_traceStartNs) / 1e6;
    std::fprintf(m_trace, "%10.3f %s %5d ", ms, direction, m_man.Driver().Comm().Baud());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == masked)
            std::fputs("**", m_trace);
        else
            std::fprintf(m_trace, "%02X", bytes[i]);
    }
    std::fputc('\n', m_trace);
    // Flushed after every line, so the trace keeps what was written if the tool ends abruptly.
    std::fflush(m_trace);
}

void CliLink::ShowProgress(int cells) {
    cells = std::min(cells, indCloneMan::kProgressCells);
    // Skips unchanged counts. The leading '\r' makes each draw overwrite the last, and half the
    // cells filled prints 50%.
    if (cells == m_lastCells) return;
    m_lastCells = cells;
    char bar[indCloneMan::kProgressCells + 1];
    for (int i = 0; i < indCloneMan::kProgressCells; ++i) bar[i] = i < cells ? '#' : '.';
    bar[indCloneMan::kProgressCells] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, cells * 100 / indCloneMan::kProgressCells);
    std::fflush(stderr);
}

int CliLink::Run() {
    // Finish may already have run; its status is then returned without entering exec.
    if (m_finished) return m_status;
    return QCoreApplication::exec();
}

void CliLink::FinishJob(const cmcCloneJob& job) {
    // Messages are switched off on the manager, so a job's error text is shown here, before the
    // loop is told to end.
    m_man.ReportError(job.result);
    Finish(job.result);
}

void CliLink::Finish(int status) {
    m_status = status;
    m_finished = true;
    QCoreApplication::exit(status);
}

}  // namespace q58cli
