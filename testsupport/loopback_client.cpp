/*
 * Helpers for tests that need TCP connections from a chosen local address, a peer that disappears
 * without closing, and a private network namespace with its own loopback addresses. ConnectFrom
 * binds, then connects without blocking. Vanish waits until everything sent is acknowledged, then
 * silently drops all incoming packets. EnterPrivateNetwork moves the process into a new network
 * namespace, brings loopback up and adds IPv6 addresses that can be bound.
 */
#include "testsupport/loopback_client.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io/io_error.h"
#include "testsupport/timing.h"

namespace testsupport {

platform::TcpSocket ConnectFrom(const std::string& localHost, const std::string& host, uint16_t port,
                                int timeoutMs) {
    // Port 0 lets the kernel pick the local port. The remote is resolved in the local address's
    // family so that bind and connect agree.
    const platform::SocketAddress local = platform::TcpSocket::Resolve(localHost, 0, true).front();
    const int family = local.storage.ss_family;
    const platform::SocketAddress remote = platform::TcpSocket::Resolve(host, port, true, family).front();
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) platform::ThrowSystemError("socket", errno);
    platform::TcpSocket socket(fd);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0)
        platform::ThrowSystemError("bind " + localHost, errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote.storage), remote.length) != 0) {
        // A non-blocking connect reports EINPROGRESS and finishes in the background. poll
        // returning 0 (timeout) or -1 both end in ETimeout.
        if (errno != EINPROGRESS) platform::ThrowSystemError("connect " + remote.ToString(), errno);
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) != 1) throw platform::ETimeout("connect " + remote.ToString() + " timed out");
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        // Once writable, SO_ERROR holds the outcome of the connect, e.g. a refused connection.
        if (err != 0) platform::ThrowSystemError("connect " + remote.ToString(), err);
    }
    return socket;
}

void Vanish(platform::TcpSocket& socket) {
    // Bytes still unacknowledged would be sent again and keep the connection alive.
    const bool sent = WaitUntil([&] {
        // SIOCOUTQ gives the bytes in the send queue not yet acknowledged by the peer.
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

bool EnterPrivateNetwork(const std::vector<std::string>& ipv6Addresses) {
    // Creating a namespace can fail for lack of privilege; nothing else is attempted then. The new
    // namespace starts with only the loopback interface, and it is down.
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int inet = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int inet6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Every later step is chained with &&, so after the first failure no further ioctl runs, yet
    // the sockets are still closed.
    bool done = inet >= 0 && inet6 >= 0;
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    // Flags are read first so that raising IFF_UP keeps the others.
    done = done && ::ioctl(inet, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    done = done && ::ioctl(inet, SIOCSIFFLAGS, &loopback) == 0;
    // The kernel's in6_ifreq, whose header clashes with the C library's.
    struct {
        in6_addr address;
        uint32_t prefixLength;
        int interfaceIndex;
    } request{};
    // Every address gets prefix 64 on loopback; the same request is refilled for each.
    request.prefixLength = 64;
    request.interfaceIndex = static_cast<int>(::if_nametoindex("lo"));
    for (const std::string& address : ipv6Addresses)
        done = done && ::inet_pton(AF_INET6, address.c_str(), &request.address) == 1 &&
               ::ioctl(inet6, SIOCSIFADDR, &request) == 0;
    for (int fd : {inet, inet6})
        if (fd >= 0) ::close(fd);
    // A new address is tentative for a moment (until the kernel has checked that no one else
    // holds it), and nothing can be bound to it meanwhile.
    for (const std::string& address : ipv6Addresses) {
        // Waiting is skipped once any earlier step has failed.
        if (!done) break;
        done = WaitUntil([&] {
            const platform::SocketAddress local = platform::TcpSocket::Resolve(address, 0, true).front();
            const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length) == 0;
            if (fd >= 0) ::close(fd);
            return bound;
        });
    }
    // True only when all addresses were added and each could be bound.
    return done;
}

}  // namespace testsupport
