#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/io/tcp_socket.h"

namespace testsupport {

// A port the system hands out on host, free again on return: for a setting that names the
// port a program under test listens on, or a peer that is not there.
uint16_t FreePort(const std::string& host = "127.0.0.1");

// A TCP server on a loopback address for simulated peers. Each accepted connection is
// served by the handler on a thread of its own; the handler's waits on the socket end with
// ECancelled when the server stops.
class LoopbackServer {
public:
    using Handler = std::function<void(platform::TcpSocket& connection)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on host (loopback only) at port (0: any free port); returns the port.
    uint16_t Start(const std::string& host = "127.0.0.1", uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }

    // Refusing closes the listener, so connects fail at once; ending it listens again on
    // the same port.
    void SetRefuse(bool refuse);
    // Accept and close every connection at once.
    void SetCloseOnAccept(bool close) { closeOnAccept_ = close; }
    int AcceptedCount() const { return accepted_; }

private:
    struct Connection {
        platform::TcpSocket socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void StartAccepting();
    void StopAccepting();
    void AcceptLoop();
    void Reap(bool all);

    Handler handler_;
    std::string host_;
    uint16_t port_ = 0;
    platform::TcpListener listener_;
    std::thread acceptThread_;
    std::atomic<bool> closeOnAccept_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

// A loopback port that refuses every connect: a socket bound to it that never listens, so
// the port cannot be handed to another server while this lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace testsupport
