#include "platform/io/serial_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "child_process.h"
#include "platform/io/io_error.h"
#include "testsupport/pty_pair.h"
#include "testsupport/timing.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

using testsupport::MsSince;

void MasterWrite(const testsupport::PtyPair& pty, const std::string& text) {
    ASSERT_EQ(write(pty.MasterFd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

}  // namespace

TEST(SerialPort, BaudRatesStandardAndNonStandardReachTheLine) {
    testsupport::PtyPair pty;
    SerialPort port;
    for (int baud : {9600, 14400, 28800, 115200, 250000}) {
        port.Open(pty.SlavePath(), baud);
        EXPECT_EQ(pty.SlaveBaudRate(), baud);
        EXPECT_EQ(port.BaudRate(), baud);
    }
    port.SetBaudRate(57600);
    EXPECT_EQ(pty.SlaveBaudRate(), 57600);
    EXPECT_THROW(port.SetBaudRate(0), EIoError);
}

// A peer that reads the line with plain termios (stty, a serial bridge) sees a standard rate
// in its standard code; only rates without one need the extended form.
TEST(SerialPort, StandardRatesReadByPlainTermiosOnTheOtherEnd) {
    testsupport::PtyPair pty;
    SerialPort port;
    // The kernel's code of the extended form, which <termios.h> does not name.
    constexpr speed_t kOtherSpeed = 0010000;
    const struct {
        int baud;
        speed_t code;
    } cases[] = {{9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
                 {115200, B115200}, {230400, B230400}, {14400, kOtherSpeed}, {28800, kOtherSpeed}};
    for (const auto& c : cases) {
        port.Open(pty.SlavePath(), c.baud);
        termios tio{};
        ASSERT_EQ(tcgetattr(pty.MasterFd(), &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), c.code) << c.baud;
        EXPECT_EQ(cfgetispeed(&tio), c.code) << c.baud;
        EXPECT_EQ(pty.SlaveBaudRate(), c.baud);
    }
    port.Open(pty.SlavePath(), 9600);
    port.SetBaudRate(115200);
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.MasterFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t{B115200});
}

// An outside program on the other end agrees: Python's termios reads the rate the port set.
TEST(SerialPort, PythonTermiosReadsTheStandardRate) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    testsupport::PtyPair pty;
    SerialPort port;
    port.Open(pty.SlavePath(), 57600);
    // The port holds the line exclusively; only root opens it a second time.
    if (geteuid() != 0) GTEST_SKIP() << "the exclusive line opens again only for root";
    const std::string cmd =
        "/usr/bin/python3 -c \"import os,sys,termios;"
        " a=termios.tcgetattr(os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY));"
        " print(a[4] == termios.B57600, a[5] == termios.B57600)\" " +
        pty.SlavePath();
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "True True\n");
}

TEST(SerialPort, OpenIsExclusive) {
    testsupport::PtyPair pty;
    SerialPort first;
    first.Open(pty.SlavePath(), 9600);
    int exclusive = 0;
    ASSERT_EQ(ioctl(first.Fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    SerialPort second;
    EXPECT_THROW(second.Open(pty.SlavePath(), 9600), EIoError);
    first.Close();
    EXPECT_NO_THROW(second.Open(pty.SlavePath(), 9600));
}

// The kernel's exclusive mode does not bind root (nor a program that clears it): the line is
// refused to a second opener all the same, the first keeps it, and it is free once closed.
TEST(SerialPort, ASecondOpenIsRefusedEvenWhereTheKernelWouldAllowIt) {
    testsupport::PtyPair pty;
    SerialPort first;
    first.Open(pty.SlavePath(), 9600);
    ASSERT_EQ(ioctl(first.Fd(), TIOCNXCL), 0);  // what root's open ignores anyway
    SerialPort second;
    try {
        second.Open(pty.SlavePath(), 9600);
        FAIL() << "opened twice";
    } catch (const EIoError& e) {
        EXPECT_NE(std::string(e.what()).find(pty.SlavePath()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("busy"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.IsOpen());
    // A port that opens again first closes itself, so reopening is not refused.
    EXPECT_NO_THROW(first.Open(pty.SlavePath(), 19200));
    // The first still works both ways.
    MasterWrite(pty, "ok");
    first.SetTimeouts({0, 2000});
    char got[2] = {};
    EXPECT_EQ(first.Read(got, 2), 2u);
    EXPECT_EQ(std::string(got, 2), "ok");
    first.Write("yes", 3);
    char echo[3] = {};
    ASSERT_TRUE(testsupport::WaitUntil([&] { return read(pty.MasterFd(), echo, 3) == 3; }));
    EXPECT_EQ(std::string(echo, 3), "yes");
    first.Close();
    EXPECT_NO_THROW(second.Open(pty.SlavePath(), 9600));
}

namespace {

using iotest::ChildProcess;
using iotest::Pipe;

constexpr int kRefused = 10;
constexpr int kOpened = 11;

int TryOpen(const std::string& device) {
    SerialPort port;
    try {
        port.Open(device, 9600);
    } catch (const EIoError&) {
        return kRefused;
    }
    return kOpened;
}

}  // namespace

TEST(SerialPort, AnotherProgramCannotOpenTheLineWhileItIsOpen) {
    testsupport::PtyPair pty;
    SerialPort first;
    first.Open(pty.SlavePath(), 9600);
    ioctl(first.Fd(), TIOCNXCL);
    ChildProcess second([&] { return TryOpen(pty.SlavePath()); });
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(), kRefused);
    first.Close();
    ChildProcess third([&] { return TryOpen(pty.SlavePath()); });
    EXPECT_EQ(third.Wait(), kOpened);
}

// Another program that holds the line keeps this one out; when it crashes the kernel frees
// the line, so no stale lock remains.
TEST(SerialPort, ALineHeldByAProgramThatCrashedOpensAgain) {
    testsupport::PtyPair pty;
    Pipe opened;
    Pipe never;
    ChildProcess holder([&] {
        SerialPort port;
        port.Open(pty.SlavePath(), 9600);
        ioctl(port.Fd(), TIOCNXCL);
        opened.Signal();
        never.Await();  // until killed
        return 0;
    });
    ASSERT_TRUE(opened.Await());
    EXPECT_EQ(TryOpen(pty.SlavePath()), kRefused);
    holder.Kill();
    EXPECT_EQ(holder.Wait(), -1);
    EXPECT_EQ(TryOpen(pty.SlavePath()), kOpened);
}

// A child forked while the line is open holds a copy of its descriptor (until it starts
// another program, which closes it): closing the port frees the line all the same.
TEST(SerialPort, ACopyInAForkedChildDoesNotKeepTheLineAfterClose) {
    testsupport::PtyPair pty;
    SerialPort port;
    port.Open(pty.SlavePath(), 9600);
    Pipe started;
    Pipe release;
    ChildProcess child([&] {
        started.Signal();
        release.Await();
        return 0;
    });
    ASSERT_TRUE(started.Await());
    port.Close();
    EXPECT_EQ(TryOpen(pty.SlavePath()), kOpened);
    release.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SerialPort, MissingDeviceGivesAClearError) {
    SerialPort port;
    try {
        port.Open("/nonexistent/ttyS99", 9600);
        FAIL();
    } catch (const EIoError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/ttyS99"), std::string::npos);
    }
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, RawBytesBothWaysAndBytesWaiting) {
    testsupport::PtyPair pty;
    SerialPort port;
    port.Open(pty.SlavePath(), 115200);
    // Bytes that a cooked terminal would translate or swallow.
    const std::string binary("\r\n\x03\x11\x13\x7f\0\xff", 8);
    MasterWrite(pty, binary);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return port.BytesWaiting() >= binary.size(); }));
    EXPECT_EQ(port.BytesWaiting(), binary.size());
    std::string got(binary.size(), '\0');
    EXPECT_EQ(port.Read(got.data(), got.size()), binary.size());
    EXPECT_EQ(got, binary);

    port.Write(binary.data(), binary.size());
    std::string echo;
    pollfd ready{pty.MasterFd(), POLLIN, 0};
    while (echo.size() < binary.size() && poll(&ready, 1, 30000) == 1) {
        char chunk[16];
        const ssize_t n = read(pty.MasterFd(), chunk, sizeof chunk);
        if (n <= 0) break;
        echo.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(echo, binary);
}

TEST(SerialPort, ReadTimeouts) {
    testsupport::PtyPair pty;
    SerialPort port;
    port.Open(pty.SlavePath(), 9600);
    char buffer[16];

    port.SetTimeouts({0, 100});
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_GE(MsSince(start), 90);

    // A gap after the first bytes ends the read long before the total time-out: the next
    // bytes come only once the read has returned.
    port.SetTimeouts({50, 30000});
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        MasterWrite(pty, "abc");
        testsupport::WaitUntil([&] { return returned.load(); });
        MasterWrite(pty, "def");
    });
    start = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 3u);
    returned = true;
    EXPECT_LT(MsSince(start), 10000);
    writer.join();
    port.Purge(true, false);
    EXPECT_EQ(port.BytesWaiting(), 0u);
}

TEST(SerialPort, CancelEndsAWaitFromAnotherThread) {
    testsupport::PtyPair pty;
    SerialPort port;
    port.Open(pty.SlavePath(), 9600);
    port.SetTimeouts({0, 10000});
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        port.Cancel().Signal();
    });
    char buffer[4];
    const auto start = Clock::now();
    EXPECT_THROW(port.Read(buffer, sizeof buffer), ECancelled);
    EXPECT_LT(MsSince(start), 10000);
    canceller.join();
}
