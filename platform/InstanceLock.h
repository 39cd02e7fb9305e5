#pragma once
// Per-user single-instance lock: an exclusive flock on a file under $XDG_RUNTIME_DIR (else the
// temporary folder, with the user id in the name). The kernel drops the lock when the process
// ends, so a crashed copy never leaves a stale lock behind.
//
// Only a lock that a running copy holds means "already running". A lock file that cannot be
// opened or locked for any other reason (a folder in its place, a file owned by another user,
// an unwritable folder) is a failure of its own, with the reason, for the program to report.
#include <string>

namespace platform {

class InstanceLock {
  public:
    enum class State { Acquired, HeldElsewhere, Failed };

    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }
    // True when this process holds the lock (it is the first instance).
    bool acquired() const { return m_state == State::Acquired; }
    // True when another running copy holds the lock.
    bool heldElsewhere() const { return m_state == State::HeldElsewhere; }
    // Why the lock could not be used (Failed only): the system's error text.
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    // The message for a failed lock, naming the path and the reason, in the message service's
    // single-byte code page.
    std::string failureText() const;

    // The lock file's path for a name, as the constructor uses it.
    static std::string lockPath(const std::string& name);

  private:
    int m_fd = -1;
    State m_state = State::Failed;
    std::string m_path;
    std::string m_error;
};

}  // namespace platform
