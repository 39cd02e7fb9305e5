#pragma once
// Per-user single-instance lock: an exclusive flock on a file under $XDG_RUNTIME_DIR (else the
// temporary folder, with the user id in the name). The kernel drops the lock when the process
// ends, so a crashed copy never leaves a stale lock behind.
#include <string>

namespace platform {

class InstanceLock {
  public:
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process holds the lock (it is the first instance).
    bool acquired() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

    // The lock file's path for a name, as the constructor uses it.
    static std::string lockPath(const std::string& name);

  private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace platform
