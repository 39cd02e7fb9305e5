/*
 * Replaces a file by writing a temporary sibling and renaming it over the target, with fault
 * injection hooks for tests. An AtomicFile is used in the order open, write any number of times,
 * then commit. Every failure path records the first error text and calls discard, which closes the
 * descriptor and unlinks the temporary file. A fault set by setFileFault stays in effect for every
 * later file until it is set back to None. writeFileAtomically chains the three calls and copies
 * out the error.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace testing {
namespace {
FileFault g_fault = FileFault::None;
int g_nthWrite = 1;
}  // namespace
void setFileFault(FileFault fault, int nthWrite) {
    g_fault = fault;
    g_nthWrite = nthWrite;
}
}  // namespace testing

namespace {

// The folder to fsync after the rename: "doc.ini" gives ".", "/doc.ini" gives "/", and
// "/home/u/doc.ini" gives "/home/u".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool injected(testing::FileFault f) {
    return testing::g_fault == f;
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::fail(const char* what) {
    const int err = errno;
    // Only the first failure is kept, so a later close or unlink error cannot hide the cause; an
    // errno of 0 is reported as EIO.
    if (m_error.empty()) m_error = std::string(what) + ": " + std::strerror(err ? err : EIO);
    m_failed = true;
}

bool AtomicFile::open() {
    discard();
    m_error.clear();
    m_failed = false;
    // The temporary file sits beside the target so that rename stays within one file system;
    // mkostemp replaces the six X's in place.
    std::string tmpl = m_path + ".XXXXXX";
    if (injected(testing::FileFault::Create)) {
        errno = EACCES;
        fail("cannot create temporary file");
        return false;
    }
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("cannot create temporary file");
        return false;
    }
    // mkostemp creates 0600; give the file the usual permissions for a user document.
    // A replaced file keeps its permissions.
    struct stat st {};
    if (stat(m_path.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        // umask can only be read by setting it, so it is set and put back at once; with a mask of
        // 022 a new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    m_fd = fd;
    m_tmpPath = tmpl;
    m_writes = 0;
    return true;
}

bool AtomicFile::write(const void* data, size_t size) {
    if (m_fd < 0 || m_failed) return false;
    ++m_writes;
    // The counter restarts at open, so nthWrite 2 fails the second write of every file while the
    // Write fault is set.
    if (injected(testing::FileFault::Write) && m_writes == testing::g_nthWrite) {
        errno = ENOSPC;
        fail("write failed");
        discard();
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            // A write interrupted by a signal is retried; short writes advance the pointer and
            // loop until all bytes are out.
            if (errno == EINTR) continue;
            fail("write failed");
            discard();  // a failed file leaves no temporary file behind, even if never committed
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::commit() {
    // After a failed write, discard has already set m_fd to -1, so commit returns false here and
    // keeps the write error.
    if (m_fd < 0) {
        if (m_error.empty()) m_error = "file not open";
        return false;
    }
    if (injected(testing::FileFault::Fsync) || fsync(m_fd) != 0) {
        if (injected(testing::FileFault::Fsync)) errno = EIO;
        fail("fsync failed");
        discard();
        return false;
    }
    if (::close(m_fd) != 0) {
        // The descriptor is gone even when close fails, so it is cleared first to keep discard
        // from closing it again; the temporary path is still set, so discard unlinks it.
        m_fd = -1;
        fail("close failed");
        discard();
        return false;
    }
    m_fd = -1;
    if (injected(testing::FileFault::Rename) ||
        std::rename(m_tmpPath.c_str(), m_path.c_str()) != 0) {
        if (injected(testing::FileFault::Rename)) errno = EACCES;
        fail("cannot replace file");
        discard();
        return false;
    }
    // Clearing the path keeps discard and the destructor from unlinking, because that name now
    // belongs to the target.
    m_tmpPath.clear();
    const int dfd = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);  // the rename is done; a folder that cannot be synced is not a lost file
        ::close(dfd);
    }
    return true;
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tmpPath.empty()) {
        ::unlink(m_tmpPath.c_str());
        m_tmpPath.clear();
    }
}

bool writeFileAtomically(const std::string& path, std::string_view data, std::string* error) {
    AtomicFile f(path);
    const bool ok = f.open() && f.write(data) && f.commit();
    if (!ok && error) *error = f.error();
    return ok;
}

}  // namespace platform
