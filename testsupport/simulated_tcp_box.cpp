/*
 * Simulates the box in the mode chosen at construction. Start either runs a LoopbackServer whose
 * handler appends every received byte to log_, or, when stalling, builds a listener by hand that
 * nobody accepts on. WaitForBytes polls that log, and the destructor stops whichever was started.
 */
#include "testsupport/simulated_tcp_box.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/io/io_error.h"

namespace testsupport {

SimulatedTcpBox::SimulatedTcpBox(Mode mode) : mode_(mode) {}

SimulatedTcpBox::~SimulatedTcpBox() {
    if (server_) server_->Stop();
    stallFiller_.Close();
    if (stallListener_ >= 0) ::close(stallListener_);
}

uint16_t SimulatedTcpBox::Start(const std::string& host) {
    if (mode_ != Stall) {
        server_ = std::make_unique<LoopbackServer>([this](platform::TcpSocket& connection) {
            uint8_t buffer[512];
            try {
                for (;;) {
                    // Receives in slices of 100 ms until the connection throws, which ends the
                    // handler.
                    const size_t n = connection.Receive(buffer, sizeof buffer, 100);
                    if (n > 0) log_.Append(buffer, n);
                }
            } catch (const platform::EIoError&) {
                // Closed by the peer, or the box stops.
            }
        });
        port_ = server_->Start(host);
        // Refusing still starts the server first, so a free port is taken and returned.
        if (mode_ == Refuse) server_->SetRefuse(true);
        return port_;
    }
    stallListener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname below reads it back.
    address.sin_port = 0;
    if (stallListener_ < 0 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::bind(stallListener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(stallListener_, 0) != 0)
        throw std::runtime_error("The stalling box can not listen on " + host);
    socklen_t length = sizeof address;
    ::getsockname(stallListener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // One connection nobody accepts fills the queue of a listener with no backlog.
    stallFiller_.Connect(host, port_, 2000);
    return port_;
}

bool SimulatedTcpBox::WaitForBytes(size_t count, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (log_.Size() < count) {
        // Gives false once the deadline passes with fewer than count bytes logged, checking every
        // 5 ms.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Stalling has no server, so it reports no connections.
int SimulatedTcpBox::Connections() const { return server_ ? server_->AcceptedCount() : 0; }

}  // namespace testsupport
