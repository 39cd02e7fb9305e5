#pragma once
// Helpers for the adjust utility's tests: a bare pseudo-terminal pair, and a fixture that builds
// the program's main objects with every port number pointed away from real devices, its profile
// in a private folder and its message boxes scripted.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adjust/link/AdjustProgram.h"
#include "tests/support/TestSupport.h"

namespace adjusttest {

using Bytes = std::vector<uint8_t>;

// The master side of a pseudo-terminal; slavePath() is the device a port opens.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return m_slave; }
    bool write(const Bytes& bytes);
    // What the port has sent so far (non-blocking).
    Bytes readAll();
    // Waits (processing Qt events) until at least n bytes have arrived, and returns them all.
    Bytes readAtLeast(size_t n, std::chrono::milliseconds bound);
    void closeMaster();

  private:
    int m_master = -1;
    std::string m_slave;
};

// Processes Qt events until cond holds or bound passes.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds bound);
// Processes Qt events for a while (for "nothing more happens" checks).
void runEventsFor(std::chrono::milliseconds span);

// A message text as the scripted log writes it (CR LF and LF as \n).
std::string logged(const std::string& text);

// One line of the scripted message log, split.
struct LoggedBox {
    std::string icon, caption, text, answer;
};
std::vector<LoggedBox> loggedBoxes(const testsupport::MessageScript& script);

// The program's main objects, not shown, with COM1 on the given device (a path that does not
// exist when empty) and COM2 to COM4 on paths that do not exist.
class AdjustFixture {
  public:
    explicit AdjustFixture(const std::string& com1 = {},
                           const AdjustProgram::OpsFactory& makeOps = {});
    ~AdjustFixture();

    AdjustProgram& prog() { return *m_prog; }
    std::vector<LoggedBox> boxes() const { return loggedBoxes(m_script); }
    const testsupport::TempDir& folder() const { return m_folder; }
    // Builds the program (again), reading the profile in folder().
    void build(const AdjustProgram::OpsFactory& makeOps = {});
    void destroy() { m_prog.reset(); }

  private:
    testsupport::TempDir m_folder;
    testsupport::MessageScript m_script;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> m_env;
    std::unique_ptr<AdjustProgram> m_prog;
};

}  // namespace adjusttest
