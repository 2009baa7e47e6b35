#include "testsupport/loopback_client.h"

#include <linux/filter.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io/io_error.h"
#include "testsupport/timing.h"

namespace testsupport {

platform::TcpSocket ConnectFrom(const std::string& localHost, const std::string& host, uint16_t port,
                                int timeoutMs) {
    const platform::SocketAddress local = platform::TcpSocket::Resolve(localHost, 0, true, AF_INET).front();
    const platform::SocketAddress remote = platform::TcpSocket::Resolve(host, port, true, AF_INET).front();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) platform::ThrowSystemError("socket", errno);
    platform::TcpSocket socket(fd);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0)
        platform::ThrowSystemError("bind " + localHost, errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote.storage), remote.length) != 0) {
        if (errno != EINPROGRESS) platform::ThrowSystemError("connect " + remote.ToString(), errno);
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) != 1) throw platform::ETimeout("connect " + remote.ToString() + " timed out");
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) platform::ThrowSystemError("connect " + remote.ToString(), err);
    }
    return socket;
}

void Vanish(platform::TcpSocket& socket) {
    // Bytes still unacknowledged would be sent again and keep the connection alive.
    const bool sent = WaitUntil([&] {
        int unacknowledged = 0;
        return ::ioctl(socket.Fd(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
    });
    if (!sent) throw platform::EIoError("the peer does not acknowledge what was sent");
    // A filter that keeps nothing: TCP never sees what arrives, so it answers nothing.
    sock_filter dropAll{BPF_RET | BPF_K, 0, 0, 0};
    const sock_fprog program{1, &dropAll};
    if (::setsockopt(socket.Fd(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        platform::ThrowSystemError("SO_ATTACH_FILTER", errno);
}

}  // namespace testsupport
