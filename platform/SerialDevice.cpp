/*
 * Wraps a serial device file descriptor driven through termios. open() sorts open failures by
 * errno, insists on a terminal and takes exclusive use. configure() then sets a raw, non-blocking
 * line with the requested speed, framing and modem lines, and open() purges both queues. read and
 * write never wait. A process-wide factory, changed only through setOutputQueueModel, gives each
 * newly opened device an output-queue model; configure, write, purge and outputQueue keep it
 * informed, and close drops it. describeOpenError turns an error kind into a sentence for the
 * user.
 */
#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// A function-local static is built on first use, so it is ready whatever the static initialisation
// order. It starts as an empty std::function, which means no model.
OutputQueueModelFactory& QueueModelFactory() {
    static OutputQueueModelFactory factory;
    return factory;
}

}  // namespace

// Only open() consults the factory, so devices that are already open keep the model they were
// given.
void SerialDevice::setOutputQueueModel(OutputQueueModelFactory factory) {
    QueueModelFactory() = std::move(factory);
}

SerialDevice::~SerialDevice() {
    close();
}

// 9600 maps to B9600. A rate outside the table, such as 14400, maps to 0, which configure reports
// as BadSettings with EINVAL.
unsigned SerialDevice::speedConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return 0;
    }
}

void SerialDevice::setError(SerialOpenError e, int err) {
    m_error = e;
    // For example "/dev/ttyUSB0: Device or resource busy". An err of 0 gives "<path>: failed".
    m_errorText = m_path + ": " + (err ? std::strerror(err) : "failed");
}

bool SerialDevice::open(const std::string& path, const SerialSettings& settings) {
    // m_path is left unchanged here, so the text names the device that is already open.
    if (m_fd >= 0) {
        m_error = SerialOpenError::AlreadyOpen;
        m_errorText = m_path + ": already open";
        return false;
    }
    // The path is stored before any step can fail, so every error text names it.
    m_path = path;
    // O_NONBLOCK keeps open and read from waiting on the line. O_NOCTTY stops the device becoming
    // the controlling terminal. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        switch (err) {
            case ENOENT:
            case ENXIO:
            case ENODEV:
                setError(SerialOpenError::NotFound, err);
                break;
            case EBUSY:
                setError(SerialOpenError::Busy, err);
                break;
            case EACCES:
            case EPERM:
                setError(SerialOpenError::PermissionDenied, err);
                break;
            default:
                setError(SerialOpenError::Other, err);
                break;
        }
        return false;
    }
    // A regular file opens without error, so it is rejected here with ENOTTY wording.
    if (!isatty(fd)) {
        ::close(fd);
        setError(SerialOpenError::NotATerminal, ENOTTY);
        return false;
    }
    // TIOCEXCL makes later opens of the device fail with EBUSY, which open() above reports as
    // Busy. A failure to take it is reported the same way.
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        ::close(fd);
        setError(SerialOpenError::Busy, err);
        return false;
    }
    // m_fd must be set before configure, which returns false on a closed device.
    m_fd = fd;
    // The model exists before configure, so configure can pass the baud rate to it.
    if (QueueModelFactory()) m_queueModel = QueueModelFactory()();
    // close() discards the descriptor and the model. The error is saved and restored so the caller
    // still sees configure's reason.
    if (!configure(settings)) {
        const SerialOpenError e = m_error;
        const std::string text = m_errorText;
        close();
        m_error = e;
        m_errorText = text;
        return false;
    }
    // Drops bytes left in either queue from before this open.
    purge(true, true);
    m_error = SerialOpenError::None;
    m_errorText.clear();
    return true;
}

bool SerialDevice::configure(const SerialSettings& s) {
    if (m_fd < 0) return false;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) {
        setError(SerialOpenError::BadSettings, errno);
        return false;
    }
    const unsigned speed = speedConstant(s.baud);
    if (speed == 0) {
        setError(SerialOpenError::BadSettings, EINVAL);
        return false;
    }
    // After cfmakeraw, flow control, parity checking and bit stripping are cleared as well. Breaks
    // are ignored, CLOCAL makes the line ignore the modem status lines, and CREAD enables the
    // receiver.
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_iflag |= IGNBRK;
    tio.c_cflag |= CLOCAL | CREAD;
    // The framing bits are cleared before the cases below set them, so a reconfigure does not keep
    // the previous parity or size.
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    // Data bits are clamped to the range 5 to 8: 4 gives CS5 and 9 gives CS8.
    switch (s.dataBits <= 5 ? 5 : (s.dataBits >= 8 ? 8 : s.dataBits)) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        default:
            tio.c_cflag |= CS8;
            break;
    }
    // Mark is PARENB, PARODD and CMSPAR; space is PARENB and CMSPAR. 'N' and any unknown letter
    // leave parity off.
    switch (s.parity) {
        case 'E':
        case 'e':
            tio.c_cflag |= PARENB;
            break;
        case 'O':
        case 'o':
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 'M':
        case 'm':
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 'S':
        case 's':
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // Any value of 2 or more gives two stop bits; 0 or 1 gives one.
    if (s.stopBits >= 2) tio.c_cflag |= CSTOPB;
    // With VMIN and VTIME both 0, read returns at once with whatever is waiting, or 0.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        setError(SerialOpenError::BadSettings, errno);
        return false;
    }
    // The model hears the rate only after tcsetattr has accepted it.
    if (m_queueModel) m_queueModel->configured(s.baud);
    // Modem lines: DTR and RTS as asked. Pseudo-terminals refuse this; that is no failure.
    int lines = 0;
    // Reset first, so a failed TIOCMGET leaves modemLinesSet() false.
    m_modemLinesSet = false;
    if (ioctl(m_fd, TIOCMGET, &lines) == 0) {
        // Read-modify-write keeps the other modem bits as they were.
        lines = s.dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
        lines = s.rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
        m_modemLinesSet = ioctl(m_fd, TIOCMSET, &lines) == 0;
    }
    return true;
}

void SerialDevice::close() {
    // Does nothing when already closed, so the destructor can call it unconditionally.
    if (m_fd < 0) return;
    // Exclusive mode outlives a close on a pseudo-terminal whose other side stays open.
    ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_queueModel.reset();
}

int SerialDevice::bytesWaiting() const {
    if (m_fd < 0) return 0;
    int n = 0;
    // A failed FIONREAD reads as 0, the same as an empty queue.
    if (ioctl(m_fd, FIONREAD, &n) != 0) return 0;
    return n < 0 ? 0 : n;
}

size_t SerialDevice::read(uint8_t* buffer, size_t max) {
    if (m_fd < 0 || max == 0) return 0;
    for (;;) {
        // EAGAIN (nothing waiting), end of file and errors all return 0. Only EINTR retries.
        const ssize_t n = ::read(m_fd, buffer, max);
        if (n > 0) return static_cast<size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

long SerialDevice::write(const uint8_t* data, size_t size) {
    if (m_fd < 0) return -1;
    size_t done = 0;
    // Example: size 100, the first write takes 60 and the second gets EAGAIN, so the call returns
    // 60.
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN: the device takes no more now. Any other error (a vanished adapter) is a
        // failure, reported at once unless some bytes went out; the next call reports it then.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && done == 0) return -1;
        break;
    }
    // The model counts only bytes the device actually accepted.
    if (m_queueModel && done > 0) m_queueModel->accepted(done);
    return static_cast<long>(done);
}

int SerialDevice::outputQueue() const {
    if (m_fd < 0) return 0;
    // While a model is present, the kernel's TIOCOUTQ count is not read at all.
    if (m_queueModel) return m_queueModel->count();
    int n = 0;
    if (ioctl(m_fd, TIOCOUTQ, &n) != 0) return 0;
    return n < 0 ? 0 : n;
}

void SerialDevice::purge(bool input, bool output) {
    if (m_fd < 0) return;
    // Only an output purge empties the model. An input-only purge leaves it alone.
    if (output && m_queueModel) m_queueModel->purged();
    if (input && output)
        tcflush(m_fd, TCIOFLUSH);
    else if (input)
        tcflush(m_fd, TCIFLUSH);
    else if (output)
        tcflush(m_fd, TCOFLUSH);
}

// None gives an empty string. Other, and any value outside the enum, fall through to the generic
// sentence at the end.
std::string describeOpenError(SerialOpenError error, const std::string& path) {
    switch (error) {
        case SerialOpenError::None:
            return {};
        case SerialOpenError::NotFound:
            return "The serial device " + path + " does not exist. Is the cable plugged in?";
        case SerialOpenError::Busy:
            return "The serial device " + path + " is in use by another program.";
        case SerialOpenError::PermissionDenied: {
            std::string owner;
            struct stat st {};
            // If stat or the group lookup fails, the sentence goes without the group hint.
            if (stat(path.c_str(), &st) == 0) {
                if (const struct group* g = getgrgid(st.st_gid)) owner = g->gr_name;
            }
            std::string s = "Permission denied opening the serial device " + path + ".";
            if (!owner.empty()) {
                s += " The device belongs to the group '" + owner +
                     "'; add your user to it (sudo usermod -aG " + owner +
                     " $USER) and log in again.";
            }
            return s;
        }
        case SerialOpenError::NotATerminal:
            return path + " is not a serial device.";
        case SerialOpenError::BadSettings:
            return "The serial device " + path + " refused the line settings.";
        case SerialOpenError::AlreadyOpen:
            return "The serial device " + path + " is already open.";
        case SerialOpenError::Other:
            break;
    }
    return "The serial device " + path + " cannot be opened.";
}

}  // namespace platform
