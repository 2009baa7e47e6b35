/*
 * Implements the loopback test server. Start opens the listener and launches one accept thread,
 * which gives each accepted socket to a Connection whose own thread runs the handler and then
 * marks it done. Finished connections are joined lazily by Reap(false) on the next accept. Stop
 * cancels the accept wait, closes the listener, then cancels and joins every remaining connection.
 * SetRefuse reuses only the accepting half and keeps host_ and port_, so listening can resume on
 * the same port. RefusingPort is separate: an IPv4 loopback socket that is bound but never
 * listens.
 */
#include "testsupport/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/io/io_error.h"

namespace testsupport {

// The probe listener is destroyed on return, so the port the system picked for port 0 is free
// again but not held for the caller.
uint16_t FreePort(const std::string& host) {
    platform::TcpListener probe;
    return probe.Listen(host, 0);
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {}

LoopbackServer::~LoopbackServer() { Stop(); }

uint16_t LoopbackServer::Start(const std::string& host, uint16_t port) {
    // Stopping first means a second Start joins the old accept thread and connections before
    // listener_ is reused.
    Stop();
    host_ = host;
    port_ = listener_.Listen(host, port);
    StartAccepting();
    return port_;
}

void LoopbackServer::StartAccepting() {
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void LoopbackServer::StopAccepting() {
    if (acceptThread_.joinable()) {
        // Signalling the cancel wakes the pending Accept with an EIoError, which AcceptLoop takes
        // as its end.
        listener_.Cancel().Signal();
        acceptThread_.join();
    }
    listener_.Close();
}

void LoopbackServer::Stop() {
    StopAccepting();
    Reap(true);
}

void LoopbackServer::SetRefuse(bool refuse) {
    if (refuse) {
        StopAccepting();
    } else if (!listener_.IsOpen() && port_ != 0) {
        listener_.Listen(host_, port_);
        StartAccepting();
    }
}

void LoopbackServer::AcceptLoop() {
    for (;;) {
        std::optional<platform::TcpSocket> socket;
        try {
            // Accept times out after 1000 ms with an empty optional, and the loop simply waits
            // again.
            socket = listener_.Accept(1000);
        } catch (const platform::EIoError&) {
            return;  // cancelled or closed
        }
        if (!socket) continue;
        ++accepted_;
        if (closeOnAccept_) continue;  // the socket closes as it goes out of scope
        // Joins handlers that have already finished, so connections_ does not grow with every peer
        // served.
        Reap(false);
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(*socket);
        // The raw pointer is taken before the unique_ptr moves into the list; the list entry owns
        // the Connection until Reap removes and joins it, so the thread's capture stays valid.
        Connection* c = connection.get();
        {
            std::lock_guard lock(mutex_);
            connections_.push_back(std::move(connection));
        }
        c->thread = std::thread([this, c] {
            try {
                handler_(c->socket);
            } catch (const platform::EIoError&) {
                // The peer went away or the server stops.
            }
            c->socket.Close();
            // Reap(false) takes the connection only once this is set; its join then waits for the
            // thread's last steps.
            c->done = true;
        });
    }
}

void LoopbackServer::Reap(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                // With all, each handler's pending socket waits are cancelled so that the joins
                // below can finish.
                if (all) (*it)->socket.Cancel().Signal();
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joining after the lock is released keeps the accept loop from blocking on mutex_ while a
    // handler finishes.
    for (auto& c : finished) {
        if (c->thread.joinable()) c->thread.join();
    }
}

RefusingPort::RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port is left 0 so bind picks a free port; getsockname then reads the chosen port back
    // into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { close(fd_); }

}  // namespace testsupport
