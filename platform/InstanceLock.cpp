/*
 * Takes a per-user single-instance lock with flock on a file named after the program. The
 * constructor does all the work and records the outcome in m_state. m_state stays Failed unless
 * the lock was taken or found held by another copy. The destructor releases the lock and leaves
 * the file in place.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Charset.h"

namespace platform {

namespace {

// Every character other than letters, digits, '-', '_' and '.' becomes '_', so "my app/2" gives
// "my_app_2".
std::string safeName(const std::string& name) {
    std::string s;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        s += ok ? c : '_';
    }
    return s;
}

}  // namespace

std::string InstanceLock::lockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && *runtime && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
        return std::string(runtime) + "/" + safeName(name) + ".lock";
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    // The temporary folder is shared by all users, so the user id keeps their lock files apart.
    return dir + "/" + safeName(name) + "-" + std::to_string(getuid()) + ".lock";
}

InstanceLock::InstanceLock(const std::string& name) : m_path(lockPath(name)) {
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, and that failure leaves the
    // state Failed.
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            m_state = State::HeldElsewhere;
        } else {
            m_error = std::strerror(err);
        }
        return;
    }
    m_fd = fd;
    m_state = State::Acquired;
}

std::string InstanceLock::failureText() const {
    return "The program cannot start: its single-instance lock file could not be used.\n" +
           utf8ToAnsi(m_path) + "\n" + m_error;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

}  // namespace platform
