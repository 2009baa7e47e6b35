#pragma once
#include <cstdint>
#include <string>

#include "platform/io/tcp_socket.h"

namespace testsupport {

// Connects to host:port from the loopback address localHost (any of 127.0.0.0/8), so that a
// test can play peers at different addresses on one machine. Raises platform::EIoError.
platform::TcpSocket ConnectFrom(const std::string& localHost, const std::string& host, uint16_t port,
                                int timeoutMs = 10000);

}  // namespace testsupport
