#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/io/tcp_socket.h"

namespace testsupport {

// Connects to host:port from the loopback address localHost (any of 127.0.0.0/8, or an IPv6
// address loopback answers to, as in a PrivateNetwork), so that a test can play peers at
// different addresses on one machine. host is of localHost's kind. Raises platform::EIoError.
platform::TcpSocket ConnectFrom(const std::string& localHost, const std::string& host, uint16_t port,
                                int timeoutMs = 10000);

// For a child process a test forked: makes the process a network of its own whose loopback
// also answers to the IPv6 addresses given, so that peers can come from many addresses of
// one network. False when the process may not (only root may).
bool EnterPrivateNetwork(const std::vector<std::string>& ipv6Addresses);

// From now on the socket takes and answers nothing that reaches it (no acknowledgement, no
// reset), as a peer whose network vanished without closing; what it sent before is
// acknowledged first. Raises platform::EIoError.
void Vanish(platform::TcpSocket& socket);

}  // namespace testsupport
