/*
 * Runs the simulator as a child process, with its link, trace and save paths in the fixture's
 * private folder. It learns the pseudo-terminal device by reading the link once the simulator has
 * made it. The destructor stops a simulator still running.
 */
#include "RadioSim.h"

#include <csignal>

#include <unistd.h>

namespace testsupport {

RadioSim::RadioSim()
    : m_link(m_dir.file("radio")),
      m_trace(m_dir.file("trace.log")),
      m_save(m_dir.file("saved.cld")) {}

RadioSim::~RadioSim() {
    if (m_process.running()) stop(std::chrono::seconds(5));
}

bool RadioSim::start(const std::vector<std::string>& options, std::chrono::milliseconds bound) {
    std::vector<std::string> args = {"--link", m_link, "--trace", m_trace, "--save", m_save};
    args.insert(args.end(), options.begin(), options.end());
    if (!m_process.start(binDir() + "/radiosim", args)) return false;
    // The wait ends as soon as the link can be read or the process has exited, so a simulator that
    // dies at start fails without using up the bound.
    const bool up = waitUntil(
        [this] {
            char target[4096];
            const ssize_t n = readlink(m_link.c_str(), target, sizeof target - 1);
            if (n > 0) m_device.assign(target, size_t(n));
            return n > 0 || !m_process.running();
        },
        bound);
    return up && !m_device.empty() && m_process.running();
}

bool RadioSim::stop(std::chrono::milliseconds bound) {
    m_process.signal(SIGTERM);
    // wait gives -1 while the process is still running, and 128 plus the signal number after a
    // signal death, so only a normal exit with status 0 counts.
    return m_process.wait(bound) == 0;
}

bool RadioSim::running() {
    return m_process.running();
}

std::string RadioSim::trace() const {
    return readFile(m_trace);
}

std::string RadioSim::startError() const {
    return m_process.err();
}

}  // namespace testsupport
