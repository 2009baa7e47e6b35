/*
 * Opens a pseudo-terminal pair for a simulated serial device. The master is made nonblocking, both
 * descriptors are close-on-exec, and the slave is put in raw mode at 9600 baud through the
 * platform serial code. WriteAll sends to either a socket or a pty master and polls briefly
 * whenever it is full.
 */
#include "testsupport/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/io/serial_port.h"

namespace testsupport {

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    // Nonblocking, so the device side's reads and writes return EAGAIN instead of blocking;
    // WriteAll waits on that.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    slavePath_ = name;
    platform::SerialPort::MakeRaw(slave_, 9600);
}

PtyPair::~PtyPair() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

int PtyPair::SlaveBaudRate() const { return platform::SerialPort::BaudRateOf(master_); }

bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE. On a pty master send fails with
        // ENOTSOCK, and write is used instead.
        ssize_t w = ::send(fd, bytes, n, MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK) w = ::write(fd, bytes, n);
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        // A zero result or any other error means the other end is gone.
        if (w <= 0) return false;
        bytes += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace testsupport
