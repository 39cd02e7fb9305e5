/*
 * Keeps the record of changes for one transceiver. Begin sets the ESN and drops the session's
 * entries. Record first keeps each change in memory, then appends one tab-separated line to the
 * file named after that ESN. Both call m_onChange so the window can refresh. The message of a
 * failed write stays in m_error until the next Begin, because a successful Record does not clear
 * it.
 */
#include "adjust/console/clsChangeLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string clsChangeLog::Folder() {
    std::string base;
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise the folder goes under HOME,
    // and under /tmp when HOME is unset or empty.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        base = "/tmp";
    }
    return base + "/Vexa/PGQ58LMADJ";
}

std::string clsChangeLog::EsnOf(const std::vector<uint8_t>& ansInfo) {
    constexpr size_t kRecord = 7, kEsn = 36, kSize = 8;
    // The ESN is the eight bytes at ansInfo 43-50 (record offset 7 plus ESN offset 36).
    if (ansInfo.size() < kRecord + kEsn + kSize) return "unknown";
    std::string esn;
    for (size_t i = 0; i < kSize; ++i) {
        const char c = static_cast<char>(ansInfo[kRecord + kEsn + i]);
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) return "unknown";
        esn += c;
    }
    return esn;
}

void clsChangeLog::Begin(const std::string& esn) {
    m_esn = esn.empty() ? std::string("unknown") : esn;
    m_session.clear();
    m_error.clear();
    if (m_onChange) m_onChange();
}

std::string clsChangeLog::FilePath() const {
    return Folder() + "/changes-" + m_esn + ".log";
}

bool clsChangeLog::Record(const std::string& item, int oldValue, int newValue) {
    Entry e;
    e.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    e.esn = m_esn;
    e.item = item;
    e.oldValue = oldValue;
    e.newValue = newValue;
    m_session.push_back(e);
    const std::string line = e.time + "\t" + e.esn + "\t" + e.item + "\t" +
                             std::to_string(oldValue) + "\t" + std::to_string(newValue) + "\n";
    // The folder is made again on every Record, so a folder removed during a session is recreated.
    bool ok = QDir().mkpath(QString::fromStdString(Folder()));
    const std::string path = FilePath();
    if (!ok) {
        m_error = "Cannot create the folder " + Folder() + ".";
    } else {
        // O_APPEND puts each line at the end even when the file already exists; a new file is
        // created with mode 0644.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            ok = false;
            m_error = "Cannot open " + path + ": " + std::strerror(errno) + ".";
        } else {
            const ssize_t n = ::write(fd, line.data(), line.size());
            // A short write counts as a failure, and fsync makes true mean the line has reached
            // the disk.
            if (n != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
                ok = false;
                m_error = "Cannot write " + path + ": " + std::strerror(errno) + ".";
            }
            // A close failure replaces the message only when nothing failed before, so the first
            // error's text is kept.
            if (::close(fd) != 0 && ok) {
                ok = false;
                m_error = "Cannot write " + path + ": " + std::strerror(errno) + ".";
            }
        }
    }
    if (m_onChange) m_onChange();
    return ok;
}
