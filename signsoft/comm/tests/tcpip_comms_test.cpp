/*
 * Tests the TCP link against local peers. RecordingPeer runs a server loop that sends whatever the
 * test has queued under its mutex, logs what arrives in chunks of up to 4096 bytes, and returns
 * once closeNow is set. BoxWebForm plays the serial-to-Ethernet box's web form: it gathers a
 * request until the headers and the Content-Length body are complete, counts it and answers with a
 * fixed text. The tests cover write buffering, purging, time-outs, refusal, sharing by Assign and
 * the box baud change with its credential setting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "exception_test_support.h"
#include "platform/io/io_error.h"
#include "signsoft/comm/tcp_box_settings.h"
#include "signsoft/base/qvapp_exception.h"
#include "testsupport/loopback_server.h"
#include "testsupport/raw_byte_log.h"
#include "transport_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// A peer that logs what it receives and sends what the test queues.
struct RecordingPeer {
    testsupport::RawByteLog log;
    std::mutex mutex;
    std::string toSend;
    std::atomic<bool> closeNow{false};
    // The loop sends before it checks closeNow, so text queued together with closeNow still goes
    // out before the connection ends.
    testsupport::LoopbackServer server{[this](platform::TcpSocket& s) {
        uint8_t chunk[4096];
        for (;;) {
            std::string out;
            {
                std::lock_guard lock(mutex);
                out.swap(toSend);
            }
            if (!out.empty()) s.Send(out.data(), out.size());
            if (closeNow) return;
            // The short wait in Receive keeps the loop coming back to send queued text.
            const size_t n = s.Receive(chunk, sizeof chunk, 5);
            log.Append(chunk, n);
        }
    }};
    uint16_t port = server.Start("127.0.0.1");

    void Send(const std::string& s) {
        std::lock_guard lock(mutex);
        toSend += s;
    }
};

class TcpComms : public ::testing::Test {
protected:
    // Every test runs under protocol version 3, and TearDown sets a null protocol choice reader
    // again.
    void SetUp() override { UseProtocolVersion(3); }
    void TearDown() override { SetProtocolChoiceReader(nullptr); }
    // Writes registry values such as TcpBoxHttpPort for one test.
    ScopedSettings settings;
};

TEST_F(TcpComms, WritesAreBufferedUntilAThousandAndTwentyFourBytesOrAFlush) {
    RecordingPeer peer;
    TTCPIPComms link("127.0.0.1", peer.port);
    link.Open(false);
    const std::string chunk(500, 'x');
    link.Write(chunk.data(), 500);
    link.Write(chunk.data(), 500);
    // 1000 bytes are still below 1024, so they stay in the buffer and nothing reaches the peer.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peer.log.Size(), 0u);
    // These 24 bring the buffer to 1024, and it is sent at once.
    link.Write(chunk.data(), 24);
    EXPECT_TRUE(WaitUntil([&] { return peer.log.Size() == 1024; }));
    // Ten more stay buffered until Flush.
    link.Write(chunk.data(), 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(peer.log.Size(), 1024u);
    link.Flush();
    EXPECT_TRUE(WaitUntil([&] { return peer.log.Size() == 1034; }));
    // Purging output drops what was not sent yet.
    link.Write(chunk.data(), 10);
    // Purge with 4 drops the buffered output, so the following Flush sends nothing.
    link.Purge(4);
    link.Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(peer.log.Size(), 1034u);
}

TEST_F(TcpComms, ClearingInputDropsWhatArrivedAndTheReadTimesOut) {
    RecordingPeer peer;
    TTCPIPComms link("127.0.0.1", peer.port);
    link.Open(false);
    peer.Send("old");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Purge with 8 drops the input already received, so old is gone and the one-byte read times
    // out.
    link.Purge(8);
    link.SetTimeout(10);
    uint8_t b;
    EXPECT_EQ(QvappCodeOf([&] { link.Read(&b, 1); }), qeTimeout);
    peer.Send("new");
    char text[3];
    link.Read(text, 3);
    EXPECT_EQ(std::string(text, 3), "new");
}

TEST_F(TcpComms, ClosedPeerEndsAReadWithTheTimeoutCodeAtOnce) {
    RecordingPeer peer;
    TTCPIPComms link("127.0.0.1", peer.port);
    link.Open(false);
    link.SetTimeout(5000);
    // The peer sends x and closes, so the 2-byte read gets one byte and then meets the closed
    // connection.
    peer.closeNow = true;
    peer.Send("x");
    const auto start = Clock::now();
    uint8_t b[2];
    EXPECT_EQ(QvappCodeOf([&] { link.Read(b, 2); }), qeTimeout);
    // Well under the 5000 timeout shows the close ends the read without waiting it out.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
}

// A refusal is no time-out: it is told as what it is, naming the peer.
TEST_F(TcpComms, ARefusedConnectionIsToldAsRefused) {
    // A free port has no listener, so the connect is refused.
    const uint16_t port = testsupport::FreePort();
    TTCPIPComms link("127.0.0.1", port);
    EXPECT_EQ(MessageOf([&] { link.Open(false); }),
              "Connect to 127.0.0.1:" + std::to_string(port) + " failed: Connection refused");
    EXPECT_FALSE(link.IsOpen());
    // A failed Open leaves the timeout at the default.
    EXPECT_EQ(link.GetTimeout(), DefaultTimeout.load());
}

TEST_F(TcpComms, CopyMadeByAssignSharesTheConnectionAndLeavesItOpen) {
    RecordingPeer peer;
    TTCPIPComms link("127.0.0.1", peer.port);
    link.Open(false);
    {
        TTCPIPComms copy;
        // The copy shares the connection, so closing the copy must leave it open for link.
        copy.Assign(link);
        EXPECT_EQ(copy.Port(), peer.port);
        copy.Close();
    }
    EXPECT_TRUE(link.Connected());
    link.Close();
    EXPECT_FALSE(link.Connected());
}

// ---- Baud change of the serial-to-Ethernet box ----

// The box's web form: reads one request, answers with the given lines.
struct BoxWebForm {
    testsupport::RawByteLog log;
    std::string answer;
    std::atomic<int> requests{0};
    testsupport::LoopbackServer server{[this](platform::TcpSocket& s) {
        std::string request;
        uint8_t chunk[1024];
        for (;;) {
            const size_t n = s.Receive(chunk, sizeof chunk, 50);
            log.Append(chunk, n);
            request.append(reinterpret_cast<char*>(chunk), n);
            // A request is complete once the blank line after the headers and then Content-Length
            // body bytes have arrived; 15 is the length of Content-Length:.
            const size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const size_t lengthAt = request.find("Content-Length:");
            const size_t length = lengthAt == std::string::npos ? 0 : std::stoul(request.substr(lengthAt + 15));
            if (request.size() < end + 4 + length) continue;
            // The handled request is cut from the buffer, so the next one on the same connection
            // is read from its start.
            request.erase(0, end + 4 + length);
            ++requests;
            s.Send(answer.data(), answer.size());
        }
    }};
    uint16_t port = server.Start("127.0.0.1");
};

std::string ExpectedRequest(const std::string& credential) {
    // With its CR LF the body is 39 bytes, the Content-Length the request carries.
    const std::string body = "uart=9600,8,n,1&net_commit=1&reconn=1\r\n";
    return "POST /goform/ser2netconfigAT HTTP/1.1\r\nHost:127.0.0.1\r\nConnection: keep-alive\r\n"
           "Authorization: Basic " +
           credential + "\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(TcpComms, BoxBaudChangeSendsTheFormRequestToTheConfiguredPort) {
    BoxWebForm box;
    box.answer = "HTTP/1.1 200 OK\r\nuart=9600,8,n,1 ok\r\n\r\n";
    // The form goes to the port named in TcpBoxHttpPort, never to the link's port 5005, which is
    // left closed.
    settings.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box.port); });
    TTCPIPComms link("127.0.0.1", 5005);
    link.ChangeTcpBoxBaudRate(9600);
    const auto bytes = box.log.Bytes();
    const std::string sent(bytes.begin(), bytes.end());
    // With no credential set, the default one is sent in the Basic Authorization header.
    EXPECT_EQ(sent, ExpectedRequest("ZkR8bDs1jCV6pLX="));
    EXPECT_EQ(ExpectedRequest("c").find("Content-Length:39\r\n") != std::string::npos, true);
    EXPECT_EQ(link.Port(), 5005);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(TcpComms, BoxBaudChangeLeavesTheLinksConnectionToTheSignAlone) {
    BoxWebForm box;
    box.answer = "HTTP/1.1 200 OK\r\nuart=9600,8,n,1 ok\r\n\r\n";
    settings.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box.port); });
    RecordingPeer sign;
    TTCPIPComms link("127.0.0.1", sign.port);
    link.Open(false);
    // The form uses a connection of its own, so the link's open connection to the sign stays as it
    // was.
    link.ChangeTcpBoxBaudRate(9600);
    EXPECT_EQ(box.requests.load(), 1);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(link.Connected());
    EXPECT_EQ(link.Port(), sign.port);
    // The sign's connection still carries the link, and never carried the form.
    link.Write("x", 1);
    link.Flush();
    EXPECT_TRUE(WaitUntil([&] { return sign.log.Size() == 1; }));
    EXPECT_EQ(sign.log.Bytes(), (std::vector<uint8_t>{'x'}));

    // A break on the link ends a box that does not answer.
    BoxWebForm silent;
    settings.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", silent.port); });
    // UserBreak from another thread, once the silent box has the request, must end the wait for
    // its answer with qeUserBreak.
    std::thread breaker([&] {
        WaitUntil([&] { return silent.log.Size() > 0; });
        link.UserBreak();
    });
    const auto start = Clock::now();
    EXPECT_EQ(QvappCodeOf([&] { link.ChangeTcpBoxBaudRate(9600); }), qeUserBreak);
    breaker.join();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
}

TEST_F(TcpComms, BoxBaudChangeConfirmedBeforeTheAnswerBreaksOffSucceedsAtOnce) {
    // The box confirms, then says no more: the read failure ends the answer, and the
    // confirmation seen before it counts; the form is not posted again.
    BoxWebForm box;
    box.answer = "HTTP/1.1 200 OK\r\nuart=9600,8,n,1 ok\r\n";
    settings.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box.port); });
    TTCPIPComms link("127.0.0.1", 5005);
    EXPECT_NO_THROW(link.ChangeTcpBoxBaudRate(9600));
    EXPECT_EQ(box.requests.load(), 1);
}

TEST_F(TcpComms, BoxCredentialIsAPrivateSettingAndNeverInAnError) {
    EXPECT_EQ(TcpBoxCredential(), "ZkR8bDs1jCV6pLX=");
    // SetTcpBoxCredential writes a file that only its owner may read and write, mode 0600.
    SetTcpBoxCredential("dXNlcjpzZWNyZXQ=");
    struct stat st {};
    ASSERT_EQ(::stat(TcpBoxCredentialPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TcpBoxCredential(), "dXNlcjpzZWNyZXQ=");
    // Text that would break the request header is refused and never used.
    EXPECT_THROW(SetTcpBoxCredential("abc\r\nX-Evil: 1"), platform::EStreamError);
    // A credential file holding CR LF, written around the setter, is ignored and the default is
    // used.
    std::ofstream(TcpBoxCredentialPath()) << "abc\r\nX: 1";
    EXPECT_EQ(TcpBoxCredential(), "ZkR8bDs1jCV6pLX=");
    SetTcpBoxCredential("dXNlcjpzZWNyZXQ=");

    BoxWebForm box;
    // A 403 answer never confirms, so the form is posted 10 times in all before the failure code
    // is thrown.
    box.answer = "HTTP/1.1 403 Forbidden\r\n\r\n";
    settings.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box.port); });
    TTCPIPComms link("127.0.0.1", 5005);
    std::string message;
    int code = -1;
    try {
        link.ChangeTcpBoxBaudRate(9600);
    } catch (const EQvappException& e) {
        message = e.what();
        code = e.Code();
    }
    EXPECT_EQ(code, qeTelvixBaudrateFailure);
    // The error text must not contain the credential.
    EXPECT_EQ(message.find("dXNlcjpzZWNyZXQ="), std::string::npos);
    EXPECT_EQ(box.requests.load(), 10);
    const auto bytes = box.log.Bytes();
    const std::string sent(bytes.begin(), bytes.end());
    // Only the first request is compared; it carries the credential set above.
    EXPECT_EQ(sent.substr(0, ExpectedRequest("dXNlcjpzZWNyZXQ=").size()), ExpectedRequest("dXNlcjpzZWNyZXQ="));
    EXPECT_EQ(link.Port(), 5005);
}

}  // namespace
