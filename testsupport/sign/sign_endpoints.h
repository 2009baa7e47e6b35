#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/gprs_server.h"
#include "platform/io/tcp_socket.h"
#include "testsupport/sign/simulated_sign.h"

namespace testsupport {

// Prepares a sign before it starts (address, version, handler, faults).
using SignSetup = std::function<void(SimulatedSign&)>;

// A simulated sign behind a loopback TCP listener, as behind a serial-to-Ethernet box:
// each connection gets a sign of its own, prepared by setup.
class TcpSimulatedSign {
public:
    explicit TcpSimulatedSign(SignSetup setup = {});
    ~TcpSimulatedSign();
    TcpSimulatedSign(const TcpSimulatedSign&) = delete;
    TcpSimulatedSign& operator=(const TcpSimulatedSign&) = delete;

    // Listens on host (loopback) at any free port; returns it.
    uint16_t Start(const std::string& host = "127.0.0.1");
    void Stop();
    uint16_t Port() const { return port_; }

    // The sign of the newest connection, waiting up to timeoutMs for one; null when none.
    SimulatedSign* WaitForSign(int timeoutMs = 30000);
    int Connections() const;

private:
    void AcceptLoop();

    SignSetup setup_;
    platform::TcpListener listener_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<SimulatedSign>> signs_;
};

// A GPRS data terminal with a simulated sign behind it: it connects to the GPRS server,
// sends its registration record and then carries the sign's bytes.
class SimulatedGprsTerminal {
public:
    explicit SimulatedGprsTerminal(platform::GprsRegistration registration, SignSetup setup = {});
    ~SimulatedGprsTerminal();
    SimulatedGprsTerminal(const SimulatedGprsTerminal&) = delete;
    SimulatedGprsTerminal& operator=(const SimulatedGprsTerminal&) = delete;

    // Connects (from the loopback address from, when given), registers and starts the sign.
    // Raises platform::EIoError.
    void Connect(const std::string& host, uint16_t port, const std::string& from = "");
    // Drops the connection (the sign stops).
    void Disconnect();
    // The terminal's network vanishes: the sign stops, and the connection stays open but
    // takes and answers nothing, so the server sees neither a close nor a reset.
    void Vanish();
    // Waits until the server has closed the connection; false on time-out.
    bool WaitDropped(int timeoutMs = 30000);
    SimulatedSign* Sign() { return sign_.get(); }
    // Sends raw bytes before or instead of the registration (hostile terminals).
    static void SendRaw(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes,
                        int holdMs = 0);

private:
    platform::GprsRegistration registration_;
    SignSetup setup_;
    platform::TcpSocket socket_;
    std::unique_ptr<SimulatedSign> sign_;
};

}  // namespace testsupport
