/*
 * Wraps TCP client and listening sockets on nonblocking descriptors. Every wait goes through poll
 * on the socket together with the descriptor of a CancelSignal, so another thread can end it by
 * signalling. Connects, sends and exact receives share one deadline that each step draws its
 * remaining time from. The listener keeps a spare descriptor so that a queued connection can be
 * refused when the process runs out of descriptors.
 */
#include "platform/io/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/io/io_error.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped to 0, so a deadline already passed makes poll check once without blocking. For
    // example, a 250 ms deadline checked after 300 ms gives 0.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for events on fd or the cancel signal; false on time-out.
bool PollWithCancel(int fd, short events, int cancelFd, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    for (;;) {
        // A negative timeout is polled as 0, not as poll's wait-for-ever.
        int n = poll(fds, 2, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowSystemError("poll", errno);
        // Cancellation is checked before readiness, so a signalled cancel wins even when the
        // socket is ready as well.
        if (fds[1].revents & POLLIN) throw ECancelled("Cancelled");
        // True also for POLLERR or POLLHUP, which poll reports unasked; the caller's next socket
        // call then meets the error.
        return n > 0;
    }
}

}  // namespace

std::string SocketAddress::Host() const {
    char host[NI_MAXHOST] = {};
    // NI_NUMERICHOST gives address text without a name lookup. An empty address or a failure gives
    // "?".
    if (length == 0 ||
        getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        return "?";
    }
    return host;
}

std::string SocketAddress::ToString() const {
    const std::string host = Host();
    if (host == "?") return host;
    const uint16_t port = ntohs(storage.ss_family == AF_INET6
                                    ? reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port
                                    : reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    return storage.ss_family == AF_INET6 ? "[" + host + "]:" + std::to_string(port)
                                         : host + ":" + std::to_string(port);
}

TcpSocket::TcpSocket() : cancel_(std::make_unique<CancelSignal>()) {}

TcpSocket::TcpSocket(int fd) : fd_(fd) {
    // The object owns fd from here: if the cancel signal cannot be made, fd is closed before the
    // rethrow, and Accept relies on this.
    try {
        cancel_ = std::make_unique<CancelSignal>();
    } catch (...) {
        Close();
        throw;
    }
}

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_), cancel_(std::move(other.cancel_)) {
    // The moved-from socket is left closed with a null cancel_, which Cancel() makes again when it
    // is needed.
    other.fd_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        cancel_ = std::move(other.cancel_);
        other.fd_ = -1;
    }
    return *this;
}

CancelSignal& TcpSocket::Cancel() {
    if (!cancel_) cancel_ = std::make_unique<CancelSignal>();
    return *cancel_;
}

std::vector<SocketAddress> TcpSocket::Resolve(const std::string& host, uint16_t port,
                                              bool numericOnly, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV fits because the service is always the port in decimal. numericOnly also
    // forbids a host name lookup.
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) throw EIoError("Cannot resolve " + host + ": " + gai_strerror(rc));
    std::vector<SocketAddress> result;
    for (addrinfo* a = list; a; a = a->ai_next) {
        SocketAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        result.push_back(address);
    }
    freeaddrinfo(list);
    return result;
}

void TcpSocket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
    // One deadline covers every address. Each attempt gets what is left: with 5000 ms, a first
    // address refused after 1000 ms leaves 4000 ms for the next.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto addresses = Resolve(host, port);
    std::string lastError = "No address for " + host;
    for (const auto& address : addresses) {
        try {
            Connect(address, RemainingMs(deadline));
            return;
        } catch (const ECancelled&) {
            throw;
        } catch (const ETimeout&) {
            throw;
        } catch (const EIoError& e) {
            lastError = e.Message();
        }
    }
    throw EIoError(lastError);
}

void TcpSocket::Connect(const SocketAddress& address, int timeoutMs) {
    Close();
    // Taken before the socket is opened, so a failure to make the signal leaves no descriptor
    // behind.
    const int cancelFd = Cancel().Fd();
    int fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) ThrowSystemError("Open socket failed", errno);
    // Stored at once so that Close releases the descriptor on every failure path below.
    fd_ = fd;
    const std::string target = address.ToString();
    // A nonblocking connect can finish at once, for example to a local address.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
        return;
    }
    if (errno != EINPROGRESS) {
        // errno is saved because Close may change it.
        int err = errno;
        Close();
        ThrowSystemError("Connect to " + target + " failed", err);
    }
    bool ready;
    try {
        ready = PollWithCancel(fd, POLLOUT, cancelFd, timeoutMs);
    } catch (...) {
        Close();
        throw;
    }
    if (!ready) {
        Close();
        throw ETimeout("Connect to " + target + " timed out");
    }
    // Writable also means "failed": the outcome is in SO_ERROR.
    int err = 0;
    socklen_t len = sizeof err;
    // If the query itself fails, its errno is reported as the connect error.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
        Close();
        ThrowSystemError("Connect to " + target + " failed", err);
    }
}

void TcpSocket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void TcpSocket::SetBufferSizes(int receiveBytes, int sendBytes) {
    if (fd_ < 0) return;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes);
}

void TcpSocket::SetNoDelay(bool on) {
    if (fd_ < 0) return;
    int value = on ? 1 : 0;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

void TcpSocket::SetDeadPeerTimeouts(const DeadPeerTimeouts& timeouts) {
    if (fd_ < 0) return;
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Idle seconds before the first keepalive probe, then seconds between probes; the probe count
    // stays at the system default.
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &timeouts.idleSeconds, sizeof timeouts.idleSeconds);
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &timeouts.intervalSeconds, sizeof timeouts.intervalSeconds);
    // Without it, data in flight to a vanished peer is retransmitted for a quarter of an hour.
    setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeouts.unacknowledgedMs, sizeof timeouts.unacknowledgedMs);
}

SocketAddress TcpSocket::PeerAddress() const {
    SocketAddress address;
    // The length goes in as the buffer size and comes back as the peer address's size.
    address.length = sizeof address.storage;
    if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0)
        return SocketAddress{};
    return address;
}

bool TcpSocket::WaitFor(short events, int timeoutMs) {
    if (fd_ < 0) throw EIoError("Invalid socket");
    return PollWithCancel(fd_, events, Cancel().Fd(), timeoutMs);
}

bool TcpSocket::WaitReadable(int timeoutMs) { return WaitFor(POLLIN, timeoutMs); }

// POLLRDHUP comes with the peer's close even while its earlier bytes wait unread; a reset
// comes as POLLHUP or POLLERR, which poll reports whatever was asked.
bool TcpSocket::WaitPeerClosed(int timeoutMs) { return WaitFor(POLLRDHUP, timeoutMs); }

void TcpSocket::Send(const void* buffer, size_t count, int timeoutMs) {
    if (fd_ < 0) throw EIoError("Invalid socket");
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // MSG_NOSIGNAL makes a closed peer show as EPIPE instead of raising SIGPIPE in the
        // process.
        ssize_t n = send(fd_, in + done, count - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            throw EConnectionClosed("The connection has terminated by other side");
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) ThrowSystemError("Socket send error", errno);
        // Past the deadline the wait gets 0 ms, so a socket that is still not writable raises
        // ETimeout.
        if (!WaitFor(POLLOUT, RemainingMs(deadline))) throw ETimeout("Socket send timed out");
    }
}

size_t TcpSocket::Receive(void* buffer, size_t count, int timeoutMs) {
    if (fd_ < 0) throw EIoError("Invalid socket");
    if (count == 0) return 0;
    for (;;) {
        ssize_t n = recv(fd_, buffer, count, 0);
        if (n > 0) return static_cast<size_t>(n);
        // recv returning 0 means the peer closed. That is raised rather than returned, because a
        // return of 0 here means that nothing came in time.
        if (n == 0 || errno == ECONNRESET) {
            throw EConnectionClosed("The connection has terminated by other side");
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) ThrowSystemError("Socket receive error", errno);
        // Each EAGAIN waits the full timeoutMs again; 0 is returned only when a wait passes with
        // nothing to read.
        if (!WaitFor(POLLIN, timeoutMs)) return 0;
    }
}

size_t TcpSocket::BytesWaiting() const {
    int count = 0;
    // A failed query or a negative count reads as nothing waiting.
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<size_t>(count);
}

void TcpSocket::ReceiveExact(void* buffer, size_t count, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < count) {
        int left = RemainingMs(deadline);
        size_t n = Receive(out + got, count - got, left);
        // A wakeup without data while time remains loops again; only a 0 with no time left counts
        // as the time-out.
        if (n == 0 && left == 0) throw ETimeout("Socket receive timed out");
        got += n;
    }
}

TcpListener::~TcpListener() { Close(); }

uint16_t TcpListener::Listen(const std::string& host, uint16_t port, int backlog) {
    Close();
    // Only numeric hosts are accepted, and only the first address is bound.
    auto addresses = TcpSocket::Resolve(host, port, true);
    const SocketAddress& address = addresses.front();
    int fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) ThrowSystemError("Open socket failed", errno);
    int one = 1;
    // Lets the port be bound again while connections of an earlier listener are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0 ||
        listen(fd, backlog) != 0) {
        int err = errno;
        close(fd);
        ThrowSystemError("Cannot listen on " + address.ToString(), err);
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // With port 0 the kernel picks a free port; getsockname reads back the one it chose, which is
    // then returned.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    fd_ = fd;
    // Held in reserve for RefuseWaiting.
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Clears any earlier cancel, so the new listener's first Accept is not ended at once.
    cancel_.Clear();
    return port_;
}

void TcpListener::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (spare_ >= 0) {
        close(spare_);
        spare_ = -1;
    }
}

std::optional<TcpSocket> TcpListener::Accept(int timeoutMs) {
    if (fd_ < 0) throw EIoError("Not listening");
    if (!PollWithCancel(fd_, POLLIN, cancel_.Fd(), timeoutMs)) return std::nullopt;
    int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // Out of descriptors or memory: the connection stays queued and must be taken and dropped.
        if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
            RefuseWaiting(timeoutMs);
            return std::nullopt;
        }
        // These errors mean the listener itself is unusable; any other error belongs to one
        // connection and is skipped.
        if (err == EBADF || err == EINVAL || err == ENOTSOCK || err == EOPNOTSUPP || err == EFAULT)
            ThrowSystemError("accept", err);
        return std::nullopt;  // the connection failed before it was taken (aborted, refused by policy)
    }
    try {
        return TcpSocket(fd);
    } catch (const EIoError&) {
        return std::nullopt;  // no descriptor for its cancel signal: the socket closed it
    }
}

// Left waiting, the connection would wake every Accept at once and fill the backlog: the
// spare descriptor makes room to take it and close it. When that fails too (no spare, or the
// system as a whole is out), the next try waits out the time-out.
void TcpListener::RefuseWaiting(int timeoutMs) {
    bool refused = false;
    if (spare_ >= 0) {
        close(spare_);
        spare_ = -1;
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            refused = true;
        }
    }
    // When nothing was refused, it waits out the timeout on the cancel signal instead of returning
    // to a poll that would fire again at once; a signal raises ECancelled.
    const bool cancelled = !refused && cancel_.Wait(timeoutMs);
    // The spare is reopened for the next time; if that fails too, it stays -1 and the next refusal
    // only waits.
    if (spare_ < 0) spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (cancelled) throw ECancelled("Cancelled");
}

}  // namespace platform
