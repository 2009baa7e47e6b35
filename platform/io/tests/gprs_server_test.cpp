#include "platform/io/gprs_server.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "child_process.h"
#include "platform/io/io_error.h"
#include "platform/io/tcp_socket.h"
#include "platform/io/thread.h"
#include "testsupport/gprs_dead_peer.h"
#include "testsupport/loopback_client.h"
#include "testsupport/process_resources.h"
#include "testsupport/timing.h"

namespace {

using namespace platform;

using testsupport::WaitUntil;

// A running server on loopback, deleted at the end.
struct Server {
    uint32_t handle;
    explicit Server(const char* bindAddress = "127.0.0.1") : handle(DTU_AddNetServer(bindAddress, 0, "")) {
        EXPECT_NE(DTU_Init(handle), 0);
    }
    ~Server() { DTU_Delete(handle); }
    uint16_t Port() const { return GprsServerPort(handle); }

    uint32_t NextClient() {
        uint32_t client = 0;
        WaitUntil([&] { return (client = DTU_GetNewConnectedClient(handle)) != 0; });
        return client;
    }
};

// A terminal that connects from the loopback address from and registers; a server that
// drops it at once may do so before the record is through.
TcpSocket RegisterFrom(const std::string& from, uint16_t port, const std::string& id,
                       const std::string& name = "") {
    GprsRegistration reg;
    reg.identifier = id;
    reg.value = -7;
    reg.textC = name;
    reg.textD = "10.1.2.3";  // a claim the server does not pass on
    reg.textE = std::string(40, 'e');  // cut to 32
    TcpSocket socket = testsupport::ConnectFrom(from, "127.0.0.1", port);
    const auto record = EncodeGprsRegistration(reg);
    try {
        socket.Send(record.data(), record.size());
    } catch (const EConnectionClosed&) {
    }
    return socket;
}

TcpSocket Register(uint16_t port, const std::string& id, const std::string& name = "") {
    return RegisterFrom("127.0.0.1", port, id, name);
}

std::string TextD(uint32_t client) {
    char d[32] = {};
    DTU_GetClientInfo(client, nullptr, nullptr, nullptr, nullptr, d, nullptr);
    return std::string(d, strnlen(d, sizeof d));
}

// While alive, every thread the platform starts fails to start.
struct ThreadsRunOut {
    ThreadsRunOut() { Thread::FailStartsForTesting(true); }
    ~ThreadsRunOut() { Thread::FailStartsForTesting(false); }
};

TEST(GprsServer, RegistrationRecordRoundTrip) {
    GprsRegistration in;
    in.identifier = "13800001111";
    in.value = 0x12345678;
    in.textB = "b";
    in.textC = std::string(32, 'c');
    const auto bytes = EncodeGprsRegistration(in);
    ASSERT_EQ(bytes.size(), kGprsRegistrationSize);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DTUR");
    EXPECT_EQ(bytes[36], 0x78);  // value little-endian after the identifier
    GprsRegistration out;
    ASSERT_TRUE(DecodeGprsRegistration(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.identifier, in.identifier);
    EXPECT_EQ(out.value, in.value);
    EXPECT_EQ(out.textB, "b");
    EXPECT_EQ(out.textC, in.textC);
    auto bad = bytes;
    bad[0] = 'X';
    EXPECT_FALSE(DecodeGprsRegistration(bad.data(), bad.size(), out));
    EXPECT_FALSE(DecodeGprsRegistration(bytes.data(), bytes.size() - 1, out));
}

TEST(GprsServer, TerminalRegistersAndCarriesRawBytesBothWays) {
    Server server;
    ASSERT_NE(server.Port(), 0);
    TcpSocket terminal = Register(server.Port(), "860001", "north");
    const uint32_t client = server.NextClient();
    ASSERT_NE(client, 0u);
    char a[32], b[32], c[32], d[32], e[32];
    int32_t value = 0;
    ASSERT_NE(DTU_GetClientInfo(client, a, &value, b, c, d, e), 0);
    EXPECT_EQ(std::string(a), "860001");
    EXPECT_EQ(value, -7);
    EXPECT_EQ(std::string(c), "north");
    EXPECT_EQ(std::string(d), "127.0.0.1") << "the address it connects from";
    EXPECT_EQ(std::string(e, 32), std::string(32, 'e'));
    EXPECT_NE(DTU_IsClientAvailable(client), 0);

    terminal.Send("hello", 5);
    ASSERT_TRUE(WaitUntil([&] { return DTU_GetReceiveDataCount(client) == 5; }));
    char in[8] = {};
    EXPECT_EQ(DTU_ReceiveData(client, in, 3), 3);
    EXPECT_EQ(DTU_ReceiveData(client, in + 3, 8), 2);
    EXPECT_EQ(std::string(in), "hello");

    EXPECT_EQ(DTU_SendData(client, "abc", 3), 3);
    char out[3];
    terminal.ReceiveExact(out, 3, 1000);
    EXPECT_EQ(std::string(out, 3), "abc");

    terminal.Close();
    EXPECT_TRUE(WaitUntil([&] { return DTU_IsClientAvailable(client) == 0; }));
    EXPECT_EQ(DTU_SendData(client, "x", 1), 0);
    EXPECT_EQ(DTU_Delete(client), 1);
    EXPECT_EQ(DTU_GetClientInfo(client, a, &value, b, c, d, e), 0);
}

TEST(GprsServer, ReconnectingTerminalReplacesTheStaleConnection) {
    Server server;
    TcpSocket first = Register(server.Port(), "860002");
    const uint32_t old = server.NextClient();
    TcpSocket second = Register(server.Port(), "860002");
    const uint32_t fresh = server.NextClient();
    ASSERT_NE(fresh, 0u);
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(WaitUntil([&] { return DTU_IsClientAvailable(old) == 0; }));
    EXPECT_NE(DTU_IsClientAvailable(fresh), 0);
    // The old connection is closed from the server's side.
    char b;
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) first.Receive(&b, 1, 20);
        },
        EConnectionClosed);
}

TEST(GprsServer, HostileOrSilentConnectionsNeverBecomeTerminals) {
    Server server;
    {
        TcpSocket junk;
        junk.Connect("127.0.0.1", server.Port(), 1000);
        std::vector<uint8_t> garbage(kGprsRegistrationSize, 'G');
        junk.Send(garbage.data(), garbage.size());
        TcpSocket shortRecord;
        shortRecord.Connect("127.0.0.1", server.Port(), 1000);
        shortRecord.Send("DTUR", 4);
        char b;
        EXPECT_THROW(
            {
                for (int i = 0; i < 100; ++i) junk.Receive(&b, 1, 20);
            },
            EConnectionClosed);
    }
    TcpSocket good = Register(server.Port(), "860003");
    const uint32_t client = server.NextClient();
    char a[32];
    ASSERT_NE(DTU_GetClientInfo(client, a, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(a), "860003");
    EXPECT_EQ(DTU_GetNewConnectedClient(server.handle), 0u);
}

TEST(GprsServer, ListensOnlyOnTheConfiguredAddress) {
    Server server;  // bound to 127.0.0.1
    TcpSocket other;
    EXPECT_THROW(other.Connect("127.0.0.2", server.Port(), 500), EIoError);
    // A busy port makes the start fail.
    const uint32_t clash = DTU_AddNetServer("127.0.0.1", server.Port(), "");
    ASSERT_NE(clash, 0u);
    EXPECT_EQ(DTU_Init(clash), 0);
    EXPECT_EQ(DTU_Delete(clash), 1);
    EXPECT_EQ(DTU_Init(0), 0);
    EXPECT_EQ(DTU_AddNetServer("", 70000, ""), 0u);
}

TEST(GprsServer, StoppingTheServerClosesTerminalsNobodyFetched) {
    auto handle = DTU_AddNetServer("127.0.0.1", 0, "");
    ASSERT_NE(DTU_Init(handle), 0);
    TcpSocket terminal = Register(GprsServerPort(handle), "860004");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(DTU_Uninit(handle), 1);
    EXPECT_EQ(GprsServerPort(handle), 0);
    char b;
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) terminal.Receive(&b, 1, 20);
        },
        EConnectionClosed);
    EXPECT_EQ(DTU_Delete(handle), 1);
    EXPECT_EQ(DTU_Delete(handle), 0);
}

// What a terminal sends before it leaves: as much as the server keeps for it, or more than
// that, which it must read past to see the terminal leave.
class GprsServerLeaving : public ::testing::TestWithParam<size_t> {};

TEST_P(GprsServerLeaving, TerminalsThatLeaveAreReleasedWithAllTheySent) {
    Server server;
    const int descriptors = testsupport::OpenDescriptorCount();
    const int threads = testsupport::ThreadCount();
    const std::vector<uint8_t> data(GetParam(), 'd');
    int id = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<TcpSocket> terminals;
        for (int i = 0; i < 12; ++i) terminals.push_back(Register(server.Port(), "8710" + std::to_string(id++)));
        for (int i = 0; i < 6; ++i) server.NextClient();  // the program takes in half of them
        for (auto& terminal : terminals) terminal.Send(data.data(), data.size(), 30000);
        TcpSocket unregistered;
        unregistered.Connect("127.0.0.1", server.Port(), 1000);
        unregistered.Send("DTUR", 4);
    }  // every terminal leaves
    EXPECT_TRUE(WaitUntil([&] { return GprsTerminalCount(server.handle) == 0; }))
        << GprsTerminalCount(server.handle) << " terminals held";
    EXPECT_TRUE(WaitUntil([&] {
        return testsupport::OpenDescriptorCount() == descriptors && testsupport::ThreadCount() == threads;
    })) << testsupport::OpenDescriptorCount() << " descriptors, " << testsupport::ThreadCount() << " threads";
    EXPECT_EQ(DTU_GetNewConnectedClient(server.handle), 0u) << "none that left is handed out";
}

INSTANTIATE_TEST_SUITE_P(Sent, GprsServerLeaving, ::testing::Values(size_t(1) << 20, (size_t(1) << 20) + (256 << 10)),
                         [](const auto& info) { return info.param > (size_t(1) << 20) ? "PastTheCap" : "UpToTheCap"; });

TEST(GprsServer, AClaimFromAnotherAddressWaitsUntilTheHolderLeaves) {
    Server server;
    TcpSocket holder = RegisterFrom("127.0.0.1", server.Port(), "871100", "north");
    const uint32_t held = server.NextClient();
    EXPECT_EQ(TextD(held), "127.0.0.1");

    TcpSocket stranger = RegisterFrom("127.0.0.2", server.Port(), "871100", "north");
    EXPECT_TRUE(stranger.WaitPeerClosed(30000)) << "the claim is refused";
    const std::vector<GprsRefusedClaim> refused = TakeGprsRefusedClaims(server.handle);
    ASSERT_EQ(refused.size(), 1u) << "the refusal is told";
    EXPECT_EQ(refused[0].claim.identifier, "871100");
    EXPECT_EQ(refused[0].claim.textD, "127.0.0.2") << "where the claim came from";
    EXPECT_EQ(refused[0].holderAddress, "127.0.0.1");
    EXPECT_TRUE(TakeGprsRefusedClaims(server.handle).empty()) << "told once";
    EXPECT_NE(DTU_IsClientAvailable(held), 0);
    EXPECT_EQ(DTU_GetNewConnectedClient(server.handle), 0u);
    EXPECT_EQ(DTU_SendData(held, "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(holder.Receive(&byte, 1, 30000), 1u);
    EXPECT_EQ(byte, 'x') << "the holder still gets what is sent to the identifier";

    holder.Close();
    ASSERT_TRUE(WaitUntil([&] { return DTU_IsClientAvailable(held) == 0; }));
    TcpSocket newcomer = RegisterFrom("127.0.0.2", server.Port(), "871100", "north");
    const uint32_t fresh = server.NextClient();
    EXPECT_NE(DTU_IsClientAvailable(fresh), 0);
    EXPECT_EQ(TextD(fresh), "127.0.0.2");
}

// A terminal whose network vanishes (it neither closes nor answers) is given up, whether or
// not the program had sent it something, and its identifier is free again for the terminal
// coming back from its new address.
class GprsServerVanishing : public ::testing::TestWithParam<bool> {};

TEST_P(GprsServerVanishing, AVanishedTerminalIsGivenUpAndItsIdentifierFreed) {
    const bool dataInFlight = GetParam();
    testsupport::ShortGprsDeadPeerTimeouts shortTimeouts;
    Server server;
    TcpSocket gone = RegisterFrom("127.0.0.2", server.Port(), "871500", "north");
    const uint32_t held = server.NextClient();
    testsupport::Vanish(gone);
    if (dataInFlight) {
        EXPECT_EQ(DTU_SendData(held, "frame", 5), 5);
    }
    EXPECT_TRUE(WaitUntil([&] { return DTU_IsClientAvailable(held) == 0; })) << "the terminal is given up";

    TcpSocket back = RegisterFrom("127.0.0.3", server.Port(), "871500", "north");
    const uint32_t fresh = server.NextClient();
    EXPECT_EQ(TextD(fresh), "127.0.0.3") << "the identifier is the terminal's again";
}

INSTANTIATE_TEST_SUITE_P(Sent, GprsServerVanishing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DataInFlight" : "Idle"; });

// A stranger keeps hundreds of connections open without registering, from a few addresses,
// and opens again at once each one the server drops. Signs still get in, one by one, both
// from addresses of their own and many from one carrier address.
TEST(GprsServer, ConnectionsThatNeverRegisterNeverKeepSignsOut) {
    Server server;
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread stranger([&] {
        std::vector<TcpSocket> connections(300);
        while (!done) {
            for (size_t i = 0; i < connections.size() && !done; ++i) {
                if (connections[i].IsOpen() && !connections[i].WaitPeerClosed(0)) continue;
                try {
                    connections[i] = testsupport::ConnectFrom("127.0.0." + std::to_string(200 + i % 3),
                                                              "127.0.0.1", server.Port());
                    ++opened;
                } catch (const EIoError&) {
                    connections[i].Close();
                }
            }
        }
    });
    // More than the registered terminals a server keeps, before any sign comes.
    EXPECT_TRUE(WaitUntil([&] { return opened >= 300; }, 120000));
    std::vector<TcpSocket> signs;
    for (int i = 0; i < 20; ++i) {
        const std::string from = i % 2 ? "127.0.0.5" : "127.0.1." + std::to_string(i);
        signs.push_back(RegisterFrom(from, server.Port(), "8716" + std::to_string(i)));
        EXPECT_NE(server.NextClient(), 0u) << "sign " << i << " from " << from;
        if (HasFailure()) break;
    }
    done = true;
    stranger.join();
}

// Signs behind one carrier address arriving together (the program starts, or the carrier's
// network comes back) all get in, though they are more than the connections the server lets
// wait for their registration: one whose record is there waits on nobody.
TEST(GprsServer, SignsArrivingTogetherFromOneAddressAllGetIn) {
    Server server;
    std::vector<TcpSocket> signs;
    for (int i = 0; i < 200; ++i) signs.push_back(RegisterFrom("127.0.0.5", server.Port(), "8720" + std::to_string(i)));
    int registered = 0;
    EXPECT_TRUE(WaitUntil([&] {
        while (DTU_GetNewConnectedClient(server.handle)) ++registered;
        return registered == 200;
    })) << registered << " registered";
}

// A stranger fills the connections the server lets wait for their registration, then opens
// one more, while a sign is registering slowly (half its record sent).
struct OverflowCase {
    const char* name;
    const char* bindAddress;
    const char* signFrom;
    std::function<std::string(size_t)> strangerFrom;  // of the stranger's n-th connection
    bool signFirst;  // the sign came before the stranger's connections, else after
};

// "" when the sign stays and registers; otherwise what happened.
std::string SignRegisteringWhileAStrangerOverflows(const OverflowCase& c) {
    const uint32_t handle = DTU_AddNetServer(c.bindAddress, 0, "");
    if (DTU_Init(handle) == 0) return "the server does not start";
    const std::unique_ptr<const uint32_t, void (*)(const uint32_t*)> deleted(&handle, [](const uint32_t* h) {
        DTU_Delete(*h);
    });
    const uint16_t port = GprsServerPort(handle);
    const std::string to = std::string(c.signFrom).find(':') == std::string::npos ? "127.0.0.1" : "::1";
    GprsRegistration registration;
    registration.identifier = "870001";
    const std::vector<uint8_t> record = EncodeGprsRegistration(registration);
    const size_t half = record.size() / 2;
    TcpSocket sign;
    std::vector<TcpSocket> stranger;
    auto signArrives = [&] {
        sign = testsupport::ConnectFrom(c.signFrom, to, port);
        sign.Send(record.data(), half);
    };
    auto strangerArrives = [&] { stranger.push_back(testsupport::ConnectFrom(c.strangerFrom(stranger.size()), to, port)); };
    if (c.signFirst) signArrives();
    while (stranger.size() < 63) strangerArrives();
    if (!c.signFirst) signArrives();
    if (!WaitUntil([&] { return GprsTerminalCount(handle) == 64; }))
        return "the server holds " + std::to_string(GprsTerminalCount(handle)) + " connections";
    strangerArrives();
    const bool gaveWay = WaitUntil([&] {
        return sign.WaitPeerClosed(0) ||
               std::any_of(stranger.begin(), stranger.end(), [](TcpSocket& s) { return s.WaitPeerClosed(0); });
    });
    if (!gaveWay) return "no connection gave way";
    if (sign.WaitPeerClosed(0)) return "the sign gave way";
    sign.Send(record.data() + half, record.size() - half);
    uint32_t client = 0;
    if (!WaitUntil([&] { return (client = DTU_GetNewConnectedClient(handle)) != 0; })) return "the sign is not registered";
    return "";
}

std::function<std::string(size_t)> From(const std::string& address) {
    return [address](size_t) { return address; };
}

// The first address holds the stranger's first connection, the next one the next, ...
std::function<std::string(size_t)> FromEach(const std::string& prefix) {
    return [prefix](size_t n) { return prefix + std::to_string(n + 1); };
}

// The sign is not the one to give way: the oldest connection of the address holding most
// of them does, and of those holding as many, the oldest. Peers reach a server on every
// address (IPv6 and IPv4 alike) by their IPv4 address.
TEST(GprsServer, ASignRegisteringIsNotTheOneToGiveWayToAStranger) {
    const OverflowCase cases[] = {
        {"one address, the sign first", "127.0.0.1", "127.0.0.2", From("127.0.1.1"), true},
        {"one address, the sign last", "127.0.0.1", "127.0.0.2", From("127.0.1.1"), false},
        {"an address each, the sign last", "127.0.0.1", "127.0.0.2", FromEach("127.0.1."), false},
        {"every address: one address, the sign first", "::", "127.0.0.2", From("127.0.1.1"), true},
        {"every address: an address each, the sign last", "::", "127.0.0.2", FromEach("127.0.1."), false},
    };
    for (const OverflowCase& c : cases) EXPECT_EQ(SignRegisteringWhileAStrangerOverflows(c), "") << c.name;
}

// An IPv6 subscriber holds a network of 2^64 addresses, often 2^8 or 2^16 such networks (a /56,
// a /48): a stranger on many addresses of one subscriber's network is one stranger, and a sign
// elsewhere is not the one to give way, also a sign of another subscriber of the same wider
// network. The sign comes first, so it is the oldest connection.
TEST(GprsServer, AStrangerOnManyAddressesOfOneIpv6NetworkIsOneStranger) {
    const auto fromEach = [](const std::string& prefix, const std::string& suffix) {
        return [prefix, suffix](size_t n) { return prefix + std::to_string(n + 1) + suffix; };
    };
    const OverflowCase cases[] = {
        {"addresses of one /64", "::", "fc00::1", fromEach("fd00:1::", ""), true},
        {"/64s of one /56", "::", "fc00::1", fromEach("fd00:2:0:", "::1"), true},
        {"/56s of one /48", "::", "fc00::1", fromEach("fd00:3:0:", "00::1"), true},
        {"/64s of one /56, the sign in another /56 of that /48", "::", "fd00:2:0:100::1",
         fromEach("fd00:2:0:", "::1"), true},
    };
    enum { kKept, kNoNetwork, kGaveWay };
    iotest::ChildProcess child([&]() -> int {
        std::vector<std::string> addresses;
        for (const OverflowCase& c : cases) {
            addresses.push_back(c.signFrom);
            for (size_t n = 0; n < 64; ++n) addresses.push_back(c.strangerFrom(n));
        }
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        if (!testsupport::EnterPrivateNetwork(addresses)) return kNoNetwork;
        int status = kKept;
        for (const OverflowCase& c : cases) {
            std::string happened;
            try {
                happened = SignRegisteringWhileAStrangerOverflows(c);
            } catch (const std::exception& e) {
                happened = e.what();
            }
            if (happened.empty()) continue;
            std::fprintf(stderr, "%s: %s\n", c.name, happened.c_str());  // the child's own words
            status = kGaveWay;
        }
        return status;
    });
    ASSERT_TRUE(child.Started());
    const int status = child.Wait();
    if (status == kNoNetwork) GTEST_SKIP() << "this process may not make a network of its own";
    EXPECT_EQ(status, kKept);
}

TEST(GprsServer, AThreadThatCanNotBeMadeRefusesThatConnectionOnly) {
    Server server;
    const int descriptors = testsupport::OpenDescriptorCount();
    {
        ThreadsRunOut noThreads;
        TcpSocket refused = Register(server.Port(), "871200");
        EXPECT_TRUE(refused.WaitPeerClosed(30000));
    }
    {
        TcpSocket admitted = Register(server.Port(), "871201");
        const uint32_t client = server.NextClient();
        char a[32] = {};
        ASSERT_NE(DTU_GetClientInfo(client, a, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(std::string(a), "871201");
        EXPECT_EQ(DTU_GetNewConnectedClient(server.handle), 0u);
    }
    EXPECT_TRUE(WaitUntil([&] { return testsupport::OpenDescriptorCount() == descriptors; }));
}

// The program closes terminals while they arrive: those it was just handed, and (as a program
// with a stale handle may) the handles the server gives next, which name connections whose
// readers are only starting. Each close joins the reader before the socket goes, so nothing
// is left running or open, and a sanitized build sees no race.
TEST(GprsServer, TerminalsClosedAsTheyArriveAreJoinedBeforeTheirSocketsClose) {
    Server server;
    const int descriptors = testsupport::OpenDescriptorCount();
    const int threads = testsupport::ThreadCount();
    std::atomic<bool> done{false};
    std::atomic<uint32_t> newest{server.handle};
    std::thread program([&] {
        while (!done) {
            while (const uint32_t client = DTU_GetNewConnectedClient(server.handle)) {
                newest = std::max(newest.load(), client);
                DTU_Uninit(client);
                DTU_Delete(client);
            }
        }
    });
    std::thread guesser([&] {
        while (!done) {
            for (uint32_t next = newest + 1; next <= newest + 4; ++next) {
                DTU_Uninit(next);
                DTU_Delete(next);
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        TcpSocket terminal = Register(server.Port(), "8714" + std::to_string(i));
        terminal.WaitPeerClosed(30000);
    }
    done = true;
    program.join();
    guesser.join();
    EXPECT_TRUE(WaitUntil([&] { return GprsTerminalCount(server.handle) == 0; }));
    EXPECT_TRUE(WaitUntil([&] {
        return testsupport::OpenDescriptorCount() == descriptors && testsupport::ThreadCount() == threads;
    })) << testsupport::OpenDescriptorCount() << " descriptors, " << testsupport::ThreadCount() << " threads";
}

// The server runs in a child process with few descriptors to spare; the terminals connect
// from this one. Those it has no descriptors for are refused; the rest are greeted, and once
// they leave, newcomers are taken in again.
TEST(GprsServer, OutOfDescriptorsNewcomersAreRefusedAndTheServerGoesOn) {
    iotest::Pipe portPipe;
    iotest::Pipe donePipe;
    enum { kOk, kStart, kLeftBehind };
    iotest::ChildProcess child([&]() -> int {
        const uint32_t server = DTU_AddNetServer("127.0.0.1", 0, "");
        if (DTU_Init(server) == 0) return kStart;
        const int base = testsupport::OpenDescriptorCount();
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(base + 8);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const uint16_t port = GprsServerPort(server);
        if (!portPipe.Send(&port, sizeof port)) return kStart;
        while (!donePipe.Await(10)) {
            while (const uint32_t client = DTU_GetNewConnectedClient(server)) DTU_SendData(client, "K", 1);
        }
        const bool released = WaitUntil([&] {
            return GprsTerminalCount(server) == 0 && testsupport::OpenDescriptorCount() == base;
        });
        return released ? kOk : kLeftBehind;
    });
    ASSERT_TRUE(child.Started());
    uint16_t port = 0;
    ASSERT_TRUE(portPipe.Receive(&port, sizeof port, 30000));

    // 'K' when the server took the terminal in, 'x' when it dropped it.
    auto greeting = [](TcpSocket& terminal) {
        char byte = 0;
        try {
            return terminal.Receive(&byte, 1, 30000) == 1 ? byte : '?';
        } catch (const EConnectionClosed&) {
            return 'x';
        }
    };
    std::vector<TcpSocket> terminals;
    std::string greetings;
    for (int i = 0; i < 16; ++i) {
        terminals.push_back(Register(port, "8713" + std::to_string(i)));
        greetings += greeting(terminals.back());
    }
    EXPECT_NE(greetings.find('K'), std::string::npos) << greetings;
    EXPECT_NE(greetings.find('x'), std::string::npos) << greetings;
    EXPECT_EQ(greetings.find('?'), std::string::npos) << greetings;
    terminals.clear();
    bool admitted = WaitUntil([&] {
        TcpSocket newcomer = Register(port, "871399");
        return greeting(newcomer) == 'K';
    });
    EXPECT_TRUE(admitted);
    donePipe.Signal();
    EXPECT_EQ(child.Wait(), kOk);
}

}  // namespace

