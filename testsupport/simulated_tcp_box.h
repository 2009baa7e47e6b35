#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/tcp_socket.h"
#include "testsupport/loopback_server.h"
#include "testsupport/raw_byte_log.h"

namespace testsupport {

// The configuration port of a serial-to-Ethernet box on a loopback address. Recording, it
// keeps every byte a connection sends until the connection closes. Refusing, nothing
// listens on its port, so connects fail at once. Stalling, its port never answers a
// connect: the listener's queue is full and the system drops the connection requests.
class SimulatedTcpBox {
public:
    enum Mode { Record, Refuse, Stall };

    explicit SimulatedTcpBox(Mode mode = Record);
    ~SimulatedTcpBox();
    SimulatedTcpBox(const SimulatedTcpBox&) = delete;
    SimulatedTcpBox& operator=(const SimulatedTcpBox&) = delete;

    // Starts on host (loopback only) at a free port and returns the port.
    uint16_t Start(const std::string& host = "127.0.0.1");
    uint16_t Port() const { return port_; }

    // What the connections sent, in order; waits up to timeoutMs for count bytes.
    std::vector<uint8_t> Received() const { return log_.Bytes(); }
    bool WaitForBytes(size_t count, int timeoutMs) const;
    int Connections() const;

private:
    Mode mode_;
    uint16_t port_ = 0;
    RawByteLog log_;
    std::unique_ptr<LoopbackServer> server_;
    // Stalling: a listener with no room in its queue, and the one connection that fills it.
    int stallListener_ = -1;
    platform::TcpSocket stallFiller_;
};

}  // namespace testsupport
