/*
 * Runs a RadioCore behind a WireLine and moves bytes between the line and a PtyPair, logging
 * frames to a SimTrace. Each round of serve calls pump to collect everything due by now and write
 * it out. It then waits in ppoll for input, for room to write or for the line's next event.
 */
#include "tools/radiosim/SimServer.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <poll.h>

namespace radiosim {

namespace {
int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

// Members are built in declaration order, so m_radio and m_trace exist before m_line takes
// references to them; all times count from construction.
SimServer::SimServer(SimConfig config, Memory memory, bool wireTime)
    : m_radio(std::move(config), std::move(memory)),
      m_line(m_radio, wireTime, &m_trace),
      m_originNs(monotonicNs()) {}

int64_t SimServer::nowNs() const {
    return monotonicNs() - m_originNs;
}

bool SimServer::open(const std::string& tracePath, std::string* error) {
    if (!tracePath.empty() && !m_trace.open(tracePath)) {
        if (error) *error = "cannot write the trace " + tracePath + ": " + std::strerror(errno);
        return false;
    }
    return m_pty.open(error);
}

bool SimServer::pump(int64_t now, std::string* error) {
    m_line.run(now, m_toComputer);
    if (m_toComputer.empty()) return true;
    const long n = m_pty.write(m_toComputer.data(), m_toComputer.size());
    if (n < 0) {
        if (error) *error = std::string("write to the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // Only the bytes the pseudo-terminal took are dropped; the rest wait for POLLOUT and the next
    // round.
    m_toComputer.erase(m_toComputer.begin(), m_toComputer.begin() + n);
    return true;
}

bool SimServer::serve(const volatile std::sig_atomic_t& stop, std::string* error) {
    sigset_t waitMask;
    // The empty mask lets the caller's blocked SIGTERM and SIGINT in only during ppoll. A signal
    // then ends the wait with EINTR and stop is checked at once, leaving no gap between the check
    // and the wait.
    sigemptyset(&waitMask);
    uint8_t buffer[4096];
    while (!stop) {
        const int64_t now = nowNs();
        if (!pump(now, error)) return false;
        // Wait for the computer, for room in the queue, or until the next byte is due.
        pollfd pfd{m_pty.fd(), short(POLLIN | (m_toComputer.empty() ? 0 : POLLOUT)), 0};
        timespec timeout{1, 0};
        const int64_t next = m_line.nextEventNs();
        if (next >= 0) {
            const int64_t wait = next > now ? next - now : 0;
            if (wait < 1000000000) timeout = {0, long(wait)};
        }
        const int ready = ppoll(&pfd, 1, &timeout, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) continue;
            if (error) *error = std::string("ppoll: ") + std::strerror(errno);
            return false;
        }
        if (ready == 0 || !(pfd.revents & POLLIN)) continue;
        const long n = m_pty.read(buffer, sizeof buffer);
        if (n < 0) {
            if (error)
                *error = std::string("read from the pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        // Bytes carry the computer's current line speed and the time just after the read.
        if (n > 0) m_line.fromComputer(buffer, size_t(n), m_pty.computerBaud(), nowNs());
    }
    return true;
}

}  // namespace radiosim
