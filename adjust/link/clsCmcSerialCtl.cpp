/*
 * Keeps a serial device open under Qt's event loop. A read notifier moves incoming bytes into a
 * bounded input buffer, and a write notifier drains a bounded output queue into the device. The
 * user learns of events through OnComm: a receive event once the buffered input reaches the
 * threshold, overflow on either side, and changes in the driver's line error counters. Buffer
 * sizes change only while the port is closed, whereas new settings apply at once to an open port.
 */
#include "adjust/link/clsCmcSerialCtl.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "platform/SerialPorts.h"

namespace {

// Reads at most this much per notification, and tells of it before reading more, so that the
// receiver can take the bytes before the buffer fills: a pseudo-terminal delivers a whole
// memory image at once, where a cable takes a minute.
constexpr size_t kReadChunk = 4096;

// Hands a notifier that may be running its own signal to the loop for deletion.
void retire(std::unique_ptr<QSocketNotifier>& n) {
    if (!n) return;
    // Disabling the notifier first stops any further activations before the loop deletes it.
    n->setEnabled(false);
    n.release()->deleteLater();
}

bool readNumber(const std::string& text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Leading blanks, a plus sign and trailing text are all refused.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

clsCmcSerialCtl::clsCmcSerialCtl() = default;

clsCmcSerialCtl::~clsCmcSerialCtl() {
    closePort();
}

// The text has the form "baud,parity,data,stop", e.g. "19200,e,8,1.5" gives baud 19200, parity
// 'E', eight data bits and stop bits 2. Every field is checked on a copy, so a refused text leaves
// the settings untouched.
bool clsCmcSerialCtl::setSettings(const std::string& settings) {
    std::istringstream in(settings);
    std::string baud, parity, data, stop;
    if (!std::getline(in, baud, ',') || !std::getline(in, parity, ',') ||
        !std::getline(in, data, ',') || !std::getline(in, stop)) {
        return false;
    }
    platform::SerialSettings s = m_settings;
    if (!readNumber(baud, s.baud) || !readNumber(data, s.dataBits)) return false;
    // 1.5 stop bits are stored as 2, so Settings reads them back as 2.
    if (stop == "1.5")
        s.stopBits = 2;
    else if (!readNumber(stop, s.stopBits))
        return false;
    if (parity.size() != 1 || std::string("NEOMSneoms").find(parity[0]) == std::string::npos)
        return false;
    if (platform::SerialDevice::speedConstant(s.baud) == 0 || s.dataBits < 5 || s.dataBits > 8 ||
        s.stopBits < 1 || s.stopBits > 2) {
        return false;
    }
    s.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity[0])));
    m_settings = s;
    if (m_dev.isOpen()) m_dev.configure(m_settings);
    return true;
}

std::string clsCmcSerialCtl::Settings() const {
    return std::to_string(m_settings.baud) + "," + m_settings.parity + "," +
           std::to_string(m_settings.dataBits) + "," + std::to_string(m_settings.stopBits);
}

void clsCmcSerialCtl::setInBufferSize(int size) {
    // The call is ignored while the port is open and for sizes below 1.
    if (!m_dev.isOpen() && size > 0) m_inSize = size;
}

void clsCmcSerialCtl::setOutBufferSize(int size) {
    if (!m_dev.isOpen() && size > 0) m_outSize = size;
}

bool clsCmcSerialCtl::setPortOpen(bool open) {
    if (!open) {
        closePort();
        return true;
    }
    if (m_dev.isOpen()) return true;
    m_path = platform::resolveComPort(m_commPort);
    if (m_path.empty()) {
        m_openError =
            platform::comPortLabel(m_commPort, m_path) + ": no serial device for this port number";
        return false;
    }
    if (!m_dev.open(m_path, m_settings)) {
        m_openError = platform::describeOpenError(m_dev.lastError(), m_path);
        return false;
    }
    // Each open starts with empty buffers and a fresh line error baseline. The checkLineErrors
    // call below only records the counters, so errors from before the open are not reported.
    m_openError.clear();
    m_in.clear();
    m_out.clear();
    m_lineCountsKnown = false;
    checkLineErrors();
    m_readNotifier = std::make_unique<QSocketNotifier>(m_dev.fd(), QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &clsCmcSerialCtl::onReadable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_dev.fd(), QSocketNotifier::Write);
    // Write notifications stay off until flushOut leaves bytes queued.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &clsCmcSerialCtl::onWritable);
    return true;
}

void clsCmcSerialCtl::closePort() {
    retire(m_readNotifier);
    retire(m_writeNotifier);
    m_dev.close();
    m_in.clear();
    m_out.clear();
}

size_t clsCmcSerialCtl::room() const {
    return m_in.size() < static_cast<size_t>(m_inSize) ? m_inSize - m_in.size() : 0;
}

bool clsCmcSerialCtl::takeFromDevice(size_t limit) {
    uint8_t buf[kReadChunk];
    // Bytes read beyond the input room are dropped, and the return value tells whether any were.
    // For example, room 100 with 300 bytes read keeps 100 and returns true.
    const size_t n = m_dev.isOpen() ? m_dev.read(buf, std::min(limit, sizeof buf)) : 0;
    const size_t fits = std::min(n, room());
    m_in.insert(m_in.end(), buf, buf + fits);
    return n > fits;
}

int clsCmcSerialCtl::InBufferCount() {
    if (!m_dev.isOpen()) return 0;
    return static_cast<int>(m_in.size()) + m_dev.bytesWaiting();
}

clsCmcSerialCtl::Bytes clsCmcSerialCtl::Input() {
    // The read is limited to the room, so nothing is dropped here. The call then hands out at most
    // m_inputLen bytes (0 for all) and keeps the rest, e.g. 10 buffered with m_inputLen 4 returns
    // 4 and leaves 6.
    takeFromDevice(room());
    const size_t n =
        m_inputLen == 0 ? m_in.size() : std::min(m_in.size(), static_cast<size_t>(m_inputLen));
    Bytes out(m_in.begin(), m_in.begin() + static_cast<long>(n));
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(n));
    return out;
}

void clsCmcSerialCtl::Output(const Bytes& bytes) {
    if (!m_dev.isOpen()) return;
    const size_t room =
        m_out.size() < static_cast<size_t>(m_outSize) ? m_outSize - m_out.size() : 0;
    m_out.insert(m_out.end(), bytes.begin(),
                 bytes.begin() + static_cast<long>(std::min(bytes.size(), room)));
    flushOut();
    // The part beyond the queue's room is lost; the TxFull event reports it after the queued part
    // has been written.
    if (bytes.size() > room) emit OnComm(comEventTxFull);
}

int clsCmcSerialCtl::OutBufferCount() const {
    if (!m_dev.isOpen()) return 0;
    return static_cast<int>(m_out.size()) + m_dev.outputQueue();
}

void clsCmcSerialCtl::clearOutBuffer() {
    m_out.clear();
    m_dev.purge(false, true);
    if (m_writeNotifier) m_writeNotifier->setEnabled(false);
}

void clsCmcSerialCtl::flushOut() {
    if (!m_out.empty()) {
        // The device may take only part of the queue; the rest waits for onWritable.
        const long n = m_dev.write(m_out.data(), m_out.size());
        if (n < 0) {
            // The device is gone; what was queued cannot be delivered.
            m_out.clear();
        } else {
            m_out.erase(m_out.begin(), m_out.begin() + n);
        }
    }
    // The write notifier is on exactly while bytes remain, so the flush resumes once the device
    // can take more.
    if (m_writeNotifier) m_writeNotifier->setEnabled(!m_out.empty());
}

void clsCmcSerialCtl::onWritable() {
    flushOut();
}

bool clsCmcSerialCtl::hungUp() const {
    pollfd p{m_dev.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
           !(p.revents & POLLIN);
}

void clsCmcSerialCtl::onReadable() {
    if (!m_dev.isOpen()) return;
    const size_t before = m_in.size();
    const bool overflow = takeFromDevice(kReadChunk);
    if (m_in.size() == before && !overflow) {
        // Readable with nothing to read: the line has hung up (an unplugged adapter, or the
        // other side of a pseudo-terminal closed). Stop listening; the link's time-outs report it.
        if (hungUp() && m_readNotifier) m_readNotifier->setEnabled(false);
        return;
    }
    checkLineErrors();
    if (overflow) emit OnComm(comEventRxOver);
    // The port is checked again because a slot of an earlier signal may have closed it.
    if (m_dev.isOpen() && m_rThreshold > 0 && m_in.size() >= static_cast<size_t>(m_rThreshold)) {
        emit OnComm(comEvReceive);
    }
}

void clsCmcSerialCtl::checkLineErrors() {
    // UART drivers count line errors; pseudo-terminals and some adapters do not.
    serial_icounter_struct ic{};
    if (!m_dev.isOpen() || ioctl(m_dev.fd(), TIOCGICOUNT, &ic) != 0) return;
    // Driver overruns and buffer overruns are reported as one kind.
    const LineCounts now{ic.brk, ic.frame, ic.overrun + ic.buf_overrun, ic.parity};
    const LineCounts was = m_lineCounts;
    const bool known = m_lineCountsKnown;
    m_lineCounts = now;
    m_lineCountsKnown = true;
    // The first reading after an open is only the baseline. Later readings emit one event for each
    // counter that changed.
    if (!known) return;
    if (now.brk != was.brk) emit OnComm(comEventBreak);
    if (now.frame != was.frame) emit OnComm(comEventFrame);
    if (now.overrun != was.overrun) emit OnComm(comEventOverrun);
    if (now.parity != was.parity) emit OnComm(comEventRxParity);
}
