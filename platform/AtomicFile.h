#pragma once
// Durable, atomic file replacement. The data goes to a temporary file in the target's folder,
// which is flushed and fsync'ed, then renamed over the target, and the folder is fsync'ed.
// A failure at any point leaves the previous file byte for byte intact and removes the
// temporary file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class AtomicFile {
  public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();  // discards an uncommitted temporary file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. False (with error()) when it cannot be created.
    bool open();
    // Appends bytes. A failed write is remembered; commit then fails.
    bool write(const void* data, size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // Syncs, renames over the target and syncs the folder. False (with error()) on any failure,
    // in which case the target is untouched and the temporary file is gone.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void discard();

    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

  private:
    void fail(const char* what);
    std::string m_path;
    std::string m_tmpPath;
    std::string m_error;
    int m_fd = -1;
    bool m_failed = false;
    int m_writes = 0;
};

// Writes a whole file at once through AtomicFile.
bool writeFileAtomically(const std::string& path, std::string_view data,
                         std::string* error = nullptr);

// Fault injection for tests: the k-th write (counting from 1 for each file), or one of the
// named steps, fails as if the system had refused it.
namespace testing {
enum class FileFault { None, Create, Write, Fsync, Rename };
void setFileFault(FileFault fault, int nthWrite = 1);
}  // namespace testing

}  // namespace platform
