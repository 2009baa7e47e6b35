/*
 * Drives a SimulatedModem from the computer's side of a pseudo-terminal. The test writes AT
 * commands on the slave and reads back the echo and result lines. It then bridges data to a socket
 * pair that plays the remote side, escapes with "+++", hangs up and checks the modem's counters.
 */
#include "testsupport/simulated_modem.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "testsupport/pty_pair.h"
#include "testsupport/timing.h"

using testsupport::PtyPair;
using testsupport::SimulatedModem;
using testsupport::WaitUntil;

namespace {

// The computer's side of the line: what it writes and reads on the slave.
class Line {
public:
    explicit Line(const PtyPair& pty) : fd_(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY)) {}
    ~Line() { ::close(fd_); }
    void Send(const std::string& s) { ASSERT_EQ(::write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Reads until text has arrived (or a second passes); returns everything read.
    std::string ReadUntil(const std::string& text) {
        // Each try polls for 5 ms and appends what arrived; after a second WaitUntil gives up,
        // what was read is returned anyway and the buffer is emptied for the next call.
        WaitUntil([&] {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                char buf[256];
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) got_.append(buf, static_cast<size_t>(n));
            }
            return got_.find(text) != std::string::npos;
        }, 1000);
        std::string all;
        all.swap(got_);
        return all;
    }

private:
    int fd_;
    std::string got_;
};

int ReadSome(int fd, std::string& out) {
    pollfd p{fd, POLLIN, 0};
    // Gives 0 when nothing arrives within a second, -1 on a read error, otherwise the count read.
    if (::poll(&p, 1, 1000) <= 0) return 0;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    return static_cast<int>(n);
}

}  // namespace

TEST(SimulatedModem, DialsBridgesEscapesAndHangsUp) {
    PtyPair pty;
    // The modem owns and closes its fd, so it gets a duplicate while PtyPair keeps its own master.
    SimulatedModem modem(::dup(pty.MasterFd()));
    int remote[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, remote), 0);
    modem.SetDialler([&](const std::string& number) {
        // The modem owns remote[0] once the call connects; the test keeps remote[1] and closes it
        // at the end.
        if (number == "555") return SimulatedModem::DialAnswer{"CONNECT 9600", {remote[0]}};
        return SimulatedModem::DialAnswer{"BUSY", {}};
    });
    modem.SetGuardTime(std::chrono::milliseconds(50));
    modem.Start();
    Line line(pty);

    line.Send("AT E1\r");
    // The echoed command comes back as sent, followed by the result line framed by CR LF.
    EXPECT_EQ(line.ReadUntil("OK\r\n"), "AT E1\r\r\nOK\r\n");
    line.Send("ATD777\r");
    EXPECT_NE(line.ReadUntil("BUSY").find("BUSY"), std::string::npos);
    line.Send("ATD555\r");
    EXPECT_NE(line.ReadUntil("CONNECT 9600\r\n").find("CONNECT 9600"), std::string::npos);
    EXPECT_TRUE(modem.OnlineData());

    // Data both ways; a "+" inside data is data.
    line.Send("a+b");
    std::string atRemote;
    WaitUntil([&] { return ReadSome(remote[1], atRemote) >= 0 && atRemote.size() >= 3; }, 30000);
    EXPECT_EQ(atRemote, "a+b");
    ASSERT_EQ(::write(remote[1], "xyz", 3), 3);
    EXPECT_EQ(line.ReadUntil("xyz"), "xyz");

    // The escape needs the guard time on both sides.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    line.Send("+++");
    EXPECT_NE(line.ReadUntil("OK").find("OK"), std::string::npos);
    EXPECT_FALSE(modem.OnlineData());
    EXPECT_TRUE(modem.Connected());
    line.Send("ATH\r");
    EXPECT_NE(line.ReadUntil("OK").find("OK"), std::string::npos);
    EXPECT_FALSE(modem.Connected());
    EXPECT_EQ(modem.HangUps(), 1);
    EXPECT_EQ(modem.Dialled(), (std::vector<std::string>{"777", "555"}));
    modem.Stop();
    ::close(remote[1]);
}
