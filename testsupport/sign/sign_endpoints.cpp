/*
 * Provides two TCP ends for simulated signs. TcpSimulatedSign listens on a free port; its accept
 * thread gives each connection a SimulatedSign on a duplicated descriptor, runs the setup
 * callback, starts the sign and stores it under mutex_ for WaitForSign and Connections.
 * SimulatedGprsTerminal dials out instead and sends the encoded GPRS registration record first. It
 * then runs a SimulatedSign on a duplicate of that socket and keeps the socket itself for Vanish,
 * WaitDropped and Disconnect. SendRaw opens a short-lived connection for arbitrary bytes.
 */
#include "testsupport/sign/sign_endpoints.h"

#include <unistd.h>

#include <chrono>

#include "platform/io/io_error.h"
#include "testsupport/loopback_client.h"

namespace testsupport {

namespace {

// A descriptor of the socket's connection that the sign owns and closes itself.
int DuplicateFd(int fd) {
    // dup lets the sign and the TcpSocket each close their own descriptor.
    const int copy = ::dup(fd);
    if (copy < 0) throw platform::EIoError("dup failed");
    return copy;
}

}  // namespace

TcpSimulatedSign::TcpSimulatedSign(SignSetup setup) : setup_(std::move(setup)) {}

TcpSimulatedSign::~TcpSimulatedSign() { Stop(); }

uint16_t TcpSimulatedSign::Start(const std::string& host) {
    port_ = listener_.Listen(host, 0);
    running_ = true;
    thread_ = std::thread([this] { AcceptLoop(); });
    return port_;
}

void TcpSimulatedSign::Stop() {
    running_ = false;
    // Cancel wakes a pending Accept; running_ being false ends a loop that is between accepts.
    listener_.Cancel().Signal();
    if (thread_.joinable()) thread_.join();
    listener_.Close();
    std::lock_guard lock(mutex_);
    // Signs are stopped but kept in signs_, so pointers from WaitForSign stay valid until this
    // object is destroyed.
    for (auto& sign : signs_) sign->Stop();
}

void TcpSimulatedSign::AcceptLoop() {
    while (running_) {
        std::optional<platform::TcpSocket> connection;
        try {
            // The 50 ms timeout makes the loop recheck running_ often.
            connection = listener_.Accept(50);
        } catch (const platform::EIoError&) {
            return;
        }
        if (!connection) continue;
        // connection closes its own descriptor at the end of the iteration; the sign keeps the
        // duplicate.
        auto sign = std::make_unique<SimulatedSign>(DuplicateFd(connection->Fd()));
        if (setup_) setup_(*sign);
        sign->Start();
        std::lock_guard lock(mutex_);
        signs_.push_back(std::move(sign));
    }
}

SimulatedSign* TcpSimulatedSign::WaitForSign(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // Returns the newest sign without waiting for another, so a sign from an earlier
            // connection satisfies the wait at once.
            if (!signs_.empty()) return signs_.back().get();
        }
        if (std::chrono::steady_clock::now() > end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int TcpSimulatedSign::Connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(signs_.size());
}

SimulatedGprsTerminal::SimulatedGprsTerminal(platform::GprsRegistration registration, SignSetup setup)
    : registration_(std::move(registration)), setup_(std::move(setup)) {}

SimulatedGprsTerminal::~SimulatedGprsTerminal() { Disconnect(); }

void SimulatedGprsTerminal::Connect(const std::string& host, uint16_t port, const std::string& from) {
    Disconnect();
    platform::TcpSocket socket;
    // Without from this is a plain connect with a 2000 ms limit; with it, the local end is the
    // given loopback address.
    if (from.empty())
        socket.Connect(host, port, 2000);
    else
        socket = ConnectFrom(from, host, port);
    const std::vector<uint8_t> record = platform::EncodeGprsRegistration(registration_);
    // The registration goes out before the sign starts, so it is the first thing the server reads.
    socket.Send(record.data(), record.size(), 2000);
    sign_ = std::make_unique<SimulatedSign>(DuplicateFd(socket.Fd()));
    if (setup_) setup_(*sign_);
    sign_->Start();
    // Keeping the socket leaves the connection open alongside the sign and gives Vanish and
    // WaitDropped a socket to act on.
    socket_ = std::move(socket);
}

void SimulatedGprsTerminal::Vanish() {
    // The sign stops first so that it writes nothing once the socket goes silent.
    if (sign_) sign_->Stop();
    testsupport::Vanish(socket_);
}

bool SimulatedGprsTerminal::WaitDropped(int timeoutMs) { return socket_.WaitPeerClosed(timeoutMs); }

void SimulatedGprsTerminal::Disconnect() {
    if (sign_) sign_->Stop();
    sign_.reset();
    socket_.Close();
}

void SimulatedGprsTerminal::SendRaw(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes,
                                    int holdMs) {
    platform::TcpSocket socket;
    socket.Connect(host, port, 2000);
    if (!bytes.empty()) socket.Send(bytes.data(), bytes.size(), 2000);
    // The socket closes on return; holdMs keeps the connection open that long after the bytes are
    // sent.
    if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
}

}  // namespace testsupport
