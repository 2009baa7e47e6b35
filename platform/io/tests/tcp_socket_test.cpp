#include "platform/io/tcp_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "child_process.h"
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

namespace {

// Takes every descriptor number the process has left, so that the next one made fails;
// the returned descriptors free them again.
std::vector<int> TakeEveryDescriptor() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    return taken;
}

}  // namespace

// Out of descriptors, a socket moves without making one, a socket that can not make its
// cancel signal gives its descriptor back, and a listener refuses the waiting connection
// instead of failing. Run in a child process, whose descriptors alone run out.
TEST(TcpSocket, OutOfDescriptorsMovesStillWorkAndNothingLeaks) {
    enum { kOk, kSetUp, kMoved, kAdopted, kAccepted, kRefusedUnseen };
    iotest::ChildProcess child([]() -> int {
        TcpListener listener;
        const uint16_t port = listener.Listen("127.0.0.1", 0);
        TcpSocket client;
        client.Connect("127.0.0.1", port, 5000);
        std::optional<TcpSocket> accepted = listener.Accept(5000);
        TcpSocket waiting;  // left in the backlog until the descriptors run out
        waiting.Connect("127.0.0.1", port, 5000);
        if (!accepted) return kSetUp;
        std::vector<int> taken = TakeEveryDescriptor();
        if (taken.empty()) return kSetUp;

        TcpSocket moved(std::move(*accepted));
        accepted.reset();
        moved.Send("m", 1, 5000);
        char byte = 0;
        if (client.Receive(&byte, 1, 5000) != 1 || byte != 'm') return kMoved;

        ::close(taken.back());  // one descriptor, for a socket that then finds none for its signal
        taken.pop_back();
        const int copy = ::dup(moved.Fd());
        try {
            TcpSocket adopted(copy);
            return kAdopted;
        } catch (const EIoError&) {
        }
        const int again = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (again < 0) return kAdopted;
        taken.push_back(again);

        try {
            if (listener.Accept(5000)) return kAccepted;
        } catch (const EIoError&) {
            return kAccepted;
        }
        if (!waiting.WaitPeerClosed(10000)) return kRefusedUnseen;
        return kOk;
    });
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), kOk);
}
