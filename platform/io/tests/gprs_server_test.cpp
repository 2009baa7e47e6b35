#include "platform/io/gprs_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/io/io_error.h"
#include "platform/io/tcp_socket.h"
#include "testsupport/timing.h"

namespace {

using namespace platform;

using testsupport::WaitUntil;

// A running server on loopback, deleted at the end.
struct Server {
    uint32_t handle = DTU_AddNetServer("127.0.0.1", 0, "");
    Server() { EXPECT_NE(DTU_Init(handle), 0); }
    ~Server() { DTU_Delete(handle); }
    uint16_t Port() const { return GprsServerPort(handle); }

    uint32_t NextClient() {
        uint32_t client = 0;
        WaitUntil([&] { return (client = DTU_GetNewConnectedClient(handle)) != 0; });
        return client;
    }
};

TcpSocket Register(uint16_t port, const std::string& id, const std::string& name = "") {
    GprsRegistration reg;
    reg.identifier = id;
    reg.value = -7;
    reg.textC = name;
    reg.textE = std::string(40, 'e');  // cut to 32
    TcpSocket socket;
    socket.Connect("127.0.0.1", port, 1000);
    const auto record = EncodeGprsRegistration(reg);
    socket.Send(record.data(), record.size());
    return socket;
}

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

}  // namespace
