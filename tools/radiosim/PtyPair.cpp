/*
 * Wraps the POSIX pseudo-terminal calls. open creates the controlling side, unlocks it, opens the
 * device side by name and sets it raw. close releases both descriptors and is called by the
 * destructor and after every failed step of open. read and write use the controlling side only,
 * and report would-block and interrupted calls as 0 rather than as failures.
 */
#include "tools/radiosim/PtyPair.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace radiosim {

namespace {

struct SpeedName {
    speed_t speed;
    int baud;
};
constexpr SpeedName kSpeeds[] = {{B1200, 1200},   {B2400, 2400},    {B4800, 4800},
                                 {B9600, 9600},   {B19200, 19200},  {B38400, 38400},
                                 {B57600, 57600}, {B115200, 115200}};

}  // namespace

PtyPair::~PtyPair() {
    close();
}

bool PtyPair::open(std::string* error) {
    // Each failure reports the failed step with the errno text and then closes whatever is already
    // open. A failed open therefore leaves both descriptors at -1.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        close();
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0) return fail("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) return fail("grantpt/unlockpt");
    const char* name = ptsname(m_master);
    if (!name) return fail("ptsname");
    m_path = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) return fail("open device side");
    termios t{};
    if (tcgetattr(m_slave, &t) != 0) return fail("tcgetattr");
    cfmakeraw(&t);
    // CLOCAL makes the line ignore modem control lines, and CREAD enables receiving.
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(m_slave, TCSANOW, &t) != 0) return fail("tcsetattr");
    return true;
}

void PtyPair::close() {
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    m_slave = m_master = -1;
}

int PtyPair::computerBaud() const {
    termios t{};
    // The table maps the speed_t constant back to a number, and any speed outside it gives 0.
    if (tcgetattr(m_master, &t) != 0) return 0;
    const speed_t s = cfgetospeed(&t);
    for (const SpeedName& n : kSpeeds)
        if (n.speed == s) return n.baud;
    return 0;
}

long PtyPair::read(uint8_t* buffer, size_t max) {
    const ssize_t n = ::read(m_master, buffer, max);
    if (n >= 0) return n;
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

long PtyPair::write(const uint8_t* data, size_t size) {
    const ssize_t n = ::write(m_master, data, size);
    if (n >= 0) return n;
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

}  // namespace radiosim
