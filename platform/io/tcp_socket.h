#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/cancel_signal.h"

namespace platform {

// One resolved socket address.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // "host:port" ("[host]:port" for IPv6), numeric; "?" when there is no address.
    std::string ToString() const;
    // The numeric host alone; "?" when there is no address.
    std::string Host() const;
};

// How a connection notices a peer that vanished without closing. Keep-alive probes a
// connection that carries nothing, after idleSeconds and then every intervalSeconds; it never
// probes while data is on its way, so data left unacknowledged for unacknowledgedMs fails the
// connection too (and an unanswered probe does once nothing has come for that long). Either
// way the connection fails within about idleSeconds + intervalSeconds + unacknowledgedMs.
struct DeadPeerTimeouts {
    int idleSeconds = 0;
    int intervalSeconds = 0;
    int unacknowledgedMs = 0;
};

// A TCP stream socket over POSIX sockets. The descriptor stays non-blocking; every wait is
// a poll() with a time-out that Cancel().Signal() from another thread ends at once.
class TcpSocket {
public:
    TcpSocket();
    // Takes over a connected non-blocking descriptor; closes it and raises EIoError when
    // the socket's cancel signal can not be made.
    explicit TcpSocket(int fd);
    ~TcpSocket();
    // A moved-from socket is closed and has no cancel signal until it is next used.
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;

    // Addresses of host:port. numericOnly refuses name look-ups. Raises EIoError.
    // family AF_INET or AF_INET6 keeps only that kind (AF_UNSPEC: both).
    static std::vector<SocketAddress> Resolve(const std::string& host, uint16_t port,
                                              bool numericOnly = false, int family = AF_UNSPEC);

    // Connects to the first address of host that answers within timeoutMs. A refused or
    // failed connection raises EIoError at once (the socket's SO_ERROR); no answer in
    // time raises ETimeout; Cancel() raises ECancelled.
    void Connect(const std::string& host, uint16_t port, int timeoutMs);
    void Connect(const SocketAddress& address, int timeoutMs);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Socket buffer sizes (SO_RCVBUF, SO_SNDBUF) of the connected socket.
    void SetBufferSizes(int receiveBytes, int sendBytes);
    void SetNoDelay(bool on);
    // Makes a peer that vanished without closing fail the connection (see DeadPeerTimeouts).
    void SetDeadPeerTimeouts(const DeadPeerTimeouts& timeouts);
    // The address of the connected peer; an empty address when there is none.
    SocketAddress PeerAddress() const;

    // Sends every byte within timeoutMs; raises ETimeout, ECancelled, EConnectionClosed
    // or EIoError.
    void Send(const void* buffer, size_t count, int timeoutMs = 5000);
    // Receives what comes first, at most count bytes, waiting at most timeoutMs
    // (0: no wait). Returns 0 when nothing came; raises EConnectionClosed when the peer
    // closed, ECancelled or EIoError.
    size_t Receive(void* buffer, size_t count, int timeoutMs);
    // Receives exactly count bytes within timeoutMs in all; raises ETimeout otherwise.
    void ReceiveExact(void* buffer, size_t count, int timeoutMs);
    // Waits until data or the peer's close are waiting; false on time-out.
    bool WaitReadable(int timeoutMs);
    // Bytes received and not read yet.
    size_t BytesWaiting() const;
    // Waits until the peer has closed or reset the connection, even with data still
    // unread; false on time-out.
    bool WaitPeerClosed(int timeoutMs);

    // Made again when a moved-from socket is used; raises EIoError when it can not be.
    CancelSignal& Cancel();
    int Fd() const { return fd_; }

private:
    bool WaitFor(short events, int timeoutMs);

    int fd_ = -1;
    // Held by pointer so that the socket can move between owners without making a new one.
    std::unique_ptr<CancelSignal> cancel_;
};

// A listening TCP socket.
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on host:port (port 0: any free port); returns the port. Raises EIoError.
    uint16_t Listen(const std::string& host, uint16_t port, int backlog = 16);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    uint16_t Port() const { return port_; }
    // The next connection, or nothing when none came within timeoutMs. A connection that
    // can not be given its descriptors is refused (closed at once) and gives nothing.
    // Raises ECancelled when Cancel() is signalled.
    std::optional<TcpSocket> Accept(int timeoutMs);
    CancelSignal& Cancel() { return cancel_; }

private:
    void RefuseWaiting(int timeoutMs);

    int fd_ = -1;
    // Kept open so that, out of descriptors, one can be freed to take a waiting
    // connection and close it.
    int spare_ = -1;
    uint16_t port_ = 0;
    CancelSignal cancel_;
};

}  // namespace platform
