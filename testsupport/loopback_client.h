#pragma once
#include <cstdint>
#include <string>

#include "platform/io/tcp_socket.h"

namespace testsupport {

// Connects to host:port from the loopback address localHost (any of 127.0.0.0/8), so that a
// test can play peers at different addresses on one machine. Raises platform::EIoError.
platform::TcpSocket ConnectFrom(const std::string& localHost, const std::string& host, uint16_t port,
                                int timeoutMs = 10000);

// From now on the socket takes and answers nothing that reaches it (no acknowledgement, no
// reset), as a peer whose network vanished without closing; what it sent before is
// acknowledged first. Raises platform::EIoError.
void Vanish(platform::TcpSocket& socket);

}  // namespace testsupport
