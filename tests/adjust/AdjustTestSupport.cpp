/*
 * Implements the adjust tests' helpers: a pseudo-terminal master that writes all its bytes and
 * drains whatever the port has sent, waits that keep the Qt event loop turning, a converter and a
 * splitter for the scripted message log, and a fixture. The fixture first sets Q58_COM1 to
 * Q58_COM10 through scoped environment entries. COM1 gets the given device when one is given, and
 * every other entry gets a path in the fixture's folder. Only after that does it build the program
 * over that folder, so the program sees these settings from the start. readAtLeast reads through
 * readAll inside waitFor, so Qt events run between reads.
 */
#include "AdjustTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <sstream>
#include <thread>

namespace adjusttest {

PtyPair::PtyPair() {
    m_master = testsupport::openPtyMaster(&m_slave);
}

PtyPair::~PtyPair() {
    closeMaster();
}

void PtyPair::closeMaster() {
    // The handle is reset to -1 so that the destructor and a test may both call this; a second
    // call closes nothing.
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

bool PtyPair::write(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        // A short write is continued from where it stopped; a zero or error result ends with false
        // and leaves the rest unsent.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

Bytes PtyPair::readAll() {
    Bytes out;
    uint8_t buf[1024];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        // The loop stops at the first read that returns zero or an error, which is how it ends
        // once nothing more is pending.
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

Bytes PtyPair::readAtLeast(size_t n, std::chrono::milliseconds bound) {
    Bytes out;
    waitFor(
        [&] {
            const Bytes more = readAll();
            out.insert(out.end(), more.begin(), more.end());
            // Everything read is kept, so the result may exceed n; if bound passes first, whatever
            // arrived is returned, possibly fewer than n bytes.
            return out.size() >= n;
        },
        bound);
    return out;
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds bound) {
    // Each poll lets Qt handle events for at most 5 ms, so the program's queued signals and timers
    // run while cond is checked.
    return testsupport::waitUntil(cond, bound,
                                  [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
}

void runEventsFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    // The extra 100 ms on the bound keeps waitFor from giving up before the end of the span is
    // seen.
    waitFor([&] { return std::chrono::steady_clock::now() >= end; },
            span + std::chrono::milliseconds(100));
}

std::string logged(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // CR is dropped and LF becomes backslash and n, so "a\r\nb" and "a\nb" both give a\nb.
        if (text[i] == '\r') continue;
        if (text[i] == '\n')
            out += "\\n";
        else
            out += text[i];
    }
    return out;
}

std::vector<LoggedBox> loggedBoxes(const testsupport::MessageScript& script) {
    std::vector<LoggedBox> out;
    for (const std::string& line : script.lines()) {
        std::vector<std::string> f;
        std::istringstream in(line);
        std::string part;
        while (std::getline(in, part, '\t')) f.push_back(part);
        // Field 0 is skipped and fields 1 to 4 give icon, caption, text and answer; a line with
        // fewer than five tab-separated fields is ignored.
        if (f.size() >= 5) out.push_back({f[1], f[2], f[3], f[4]});
    }
    return out;
}

AdjustFixture::AdjustFixture(const std::string& com1, const AdjustProgram::OpsFactory& makeOps) {
    for (int i = 1; i <= 10; ++i) {
        // With com1 empty, Q58_COM1 also gets a path in the folder (no-such-port-1).
        const std::string value =
            (i == 1 && !com1.empty()) ? com1 : m_folder.file("no-such-port-" + std::to_string(i));
        m_env.push_back(
            std::make_unique<testsupport::ScopedEnv>("Q58_COM" + std::to_string(i), value));
    }
    build(makeOps);
}

AdjustFixture::~AdjustFixture() {
    // The program is released first, while its folder, script and environment entries still exist.
    m_prog.reset();
}

void AdjustFixture::build(const AdjustProgram::OpsFactory& makeOps) {
    // The old program is destroyed before the new one is made, so the two never exist at once.
    m_prog.reset();
    m_prog = std::make_unique<AdjustProgram>(m_folder.path(), makeOps);
}

}  // namespace adjusttest
