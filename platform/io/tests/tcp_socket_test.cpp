#include "platform/io/tcp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/io/io_error.h"
#include "testsupport/timing.h"
#include "testsupport/loopback_server.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

using testsupport::MsSince;

}  // namespace

TEST(TcpSocket, ConnectSendReceiveOverIpv4AndIpv6Loopback) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        TcpListener listener;
        uint16_t port;
        try {
            port = listener.Listen(host, 0);
        } catch (const EIoError&) {
            continue;  // no IPv6 on this machine
        }
        std::thread server([&] {
            auto peer = listener.Accept(2000);
            ASSERT_TRUE(peer);
            char buffer[5];
            peer->ReceiveExact(buffer, 5, 2000);
            peer->Send(buffer, 5);
        });
        TcpSocket client;
        client.Connect(host, port, 2000);
        client.Send("hello", 5);
        char reply[5];
        client.ReceiveExact(reply, 5, 2000);
        EXPECT_EQ(std::string(reply, 5), "hello");
        server.join();
        // The server's end is closed now.
        EXPECT_THROW(client.Receive(reply, 5, 2000), EConnectionClosed);
    }
}

TEST(TcpSocket, RefusedConnectFailsAtOnce) {
    testsupport::RefusingPort refusing;
    const uint16_t port = refusing.Port();
    TcpSocket client;
    const auto start = Clock::now();
    try {
        client.Connect("127.0.0.1", port, 5000);
        FAIL() << "connected to a closed port";
    } catch (const ETimeout&) {
        FAIL() << "a refused connect showed as a time-out";
    } catch (const EIoError& e) {
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
    EXPECT_LT(MsSince(start), 5000);  // before the connect's time-out
    EXPECT_FALSE(client.IsOpen());
}

TEST(TcpSocket, ReceiveTimesOutAndCancels) {
    TcpListener listener;
    const uint16_t port = listener.Listen("127.0.0.1", 0);
    TcpSocket client;
    client.Connect("127.0.0.1", port, 2000);
    auto peer = listener.Accept(2000);
    ASSERT_TRUE(peer);
    char buffer[4];
    auto start = Clock::now();
    EXPECT_EQ(client.Receive(buffer, sizeof buffer, 80), 0u);
    EXPECT_GE(MsSince(start), 70);
    EXPECT_THROW(client.ReceiveExact(buffer, sizeof buffer, 50), ETimeout);

    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        client.Cancel().Signal();
    });
    start = Clock::now();
    EXPECT_THROW(client.Receive(buffer, sizeof buffer, 10000), ECancelled);
    EXPECT_LT(MsSince(start), 10000);
    canceller.join();
}

TEST(TcpSocket, ResolveNumericOnlyRefusesNames) {
    EXPECT_THROW(TcpSocket::Resolve("localhost", 80, true), EIoError);
    EXPECT_FALSE(TcpSocket::Resolve("127.0.0.1", 80, true).empty());
}

TEST(TcpListener, AcceptTimesOutAndCancels) {
    TcpListener listener;
    listener.Listen("127.0.0.1", 0);
    EXPECT_FALSE(listener.Accept(30));
    listener.Cancel().Signal();
    EXPECT_THROW(listener.Accept(10000), ECancelled);
}
