#include "platform/io/serial_port.h"

#include <vector>

// termios2 and BOTHER come from the kernel's header, which clashes with <termios.h>; this
// file therefore drives the line only through ioctl().
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/io/io_error.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

termios2 GetAttributes(int fd) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) ThrowSystemError("Reading the line settings failed", errno);
    return tio;
}

void SetAttributes(int fd, const termios2& tio) {
    if (ioctl(fd, TCSETS2, &tio) != 0) ThrowSystemError("Setting the line settings failed", errno);
}

// The standard table: the rates the line has a speed code of its own for.
struct SpeedEntry {
    int rate;
    tcflag_t code;
};
constexpr SpeedEntry kStandardSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The line's speed code for a rate of the standard table, BOTHER for any other rate.
tcflag_t SpeedCode(int baudRate) {
    for (const SpeedEntry& e : kStandardSpeeds)
        if (e.rate == baudRate) return e.code;
    return BOTHER;
}

void SetSpeed(termios2& tio, int baudRate) {
    if (baudRate <= 0) throw EIoError("Invalid baud rate " + std::to_string(baudRate));
    // A standard rate goes in its own code: peers reading the line with plain termios
    // (cfgetospeed, stty) see only the code and would read BOTHER as speed 0.
    const tcflag_t code = SpeedCode(baudRate);
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= code | (code << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baudRate);
    tio.c_ospeed = static_cast<speed_t>(baudRate);
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

std::vector<int> SerialPort::StandardBaudRates() {
    std::vector<int> rates;
    for (const SpeedEntry& e : kStandardSpeeds) rates.push_back(e.rate);
    return rates;
}

void SerialPort::MakeRaw(int fd, int baudRate) {
    termios2 tio = GetAttributes(fd);
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    SetSpeed(tio, baudRate);
    SetAttributes(fd, tio);
}

int SerialPort::BaudRateOf(int fd) { return static_cast<int>(GetAttributes(fd).c_ospeed); }

void SerialPort::Open(const std::string& device, int baudRate, bool raiseDtrRts) {
    Close();
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowSystemError("Cannot open " + device, errno);
    try {
        // Exclusive for everyone: TIOCEXCL keeps out other openers but not root, so the line
        // is also locked. The lock belongs to this open alone (a second open in this process
        // is refused too) and the kernel drops it when the descriptor closes, after a crash
        // as well.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            ThrowSystemError("Cannot open " + device, errno == EWOULDBLOCK ? EBUSY : errno);
        if (ioctl(fd, TIOCEXCL) != 0) ThrowSystemError("Cannot lock " + device, errno);
        MakeRaw(fd, baudRate);
        int lines = TIOCM_DTR | TIOCM_RTS;
        // Pseudo-terminals have no modem lines; their refusal does not matter.
        ioctl(fd, raiseDtrRts ? TIOCMBIS : TIOCMBIC, &lines);
        ioctl(fd, TCFLSH, TCIOFLUSH);
    } catch (...) {
        close(fd);
        throw;
    }
    fd_ = fd;
    device_ = device;
    cancel_.Clear();
}

void SerialPort::Close() {
    if (fd_ < 0) return;
    ioctl(fd_, TIOCNXCL);
    // Unlocked explicitly: a child forked meanwhile may still hold a copy of the descriptor,
    // which would otherwise keep the line locked after this close.
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

void SerialPort::SetBaudRate(int baudRate) {
    if (fd_ < 0) throw EIoError("Port not open");
    termios2 tio = GetAttributes(fd_);
    SetSpeed(tio, baudRate);
    SetAttributes(fd_, tio);
}

int SerialPort::BaudRate() const { return fd_ < 0 ? 0 : BaudRateOf(fd_); }

bool SerialPort::WaitFor(short events, int timeoutMs) {
    if (fd_ < 0) throw EIoError("Port not open");
    pollfd fds[2] = {{fd_, events, 0}, {cancel_.Fd(), POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowSystemError("poll", errno);
        if (fds[1].revents & POLLIN) throw ECancelled("Cancelled");
        if (n == 0) return false;
        if (fds[0].revents & (events | POLLERR | POLLHUP)) return true;
    }
}

bool SerialPort::WaitReadable(int timeoutMs) { return WaitFor(POLLIN, timeoutMs); }

size_t SerialPort::ReadAvailable(void* buffer, size_t count) {
    if (fd_ < 0) throw EIoError("Port not open");
    if (count == 0) return 0;
    ssize_t n = read(fd_, buffer, count);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) ThrowSystemError("Serial read failed", errno);
    return 0;
}

size_t SerialPort::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    const auto start = Clock::now();
    auto lastByte = start;
    while (got < count) {
        int wait = timeouts_.totalMs - ElapsedMs(start);
        if (got > 0 && timeouts_.interByteMs > 0) {
            wait = std::min(wait, timeouts_.interByteMs - ElapsedMs(lastByte));
        }
        if (wait < 0) wait = 0;
        if (!WaitFor(POLLIN, wait)) break;
        size_t n = ReadAvailable(out + got, count - got);
        if (n == 0) break;  // readable without data: the line hung up
        if (n > 0) lastByte = Clock::now();
        got += n;
    }
    return got;
}

void SerialPort::Write(const void* buffer, size_t count, int timeoutMs) {
    if (fd_ < 0) throw EIoError("Port not open");
    const auto* in = static_cast<const uint8_t*>(buffer);
    const auto start = Clock::now();
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd_, in + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) ThrowSystemError("Serial write failed", errno);
        int wait = timeoutMs - ElapsedMs(start);
        if (wait <= 0 || !WaitFor(POLLOUT, wait)) throw ETimeout("Serial write timed out");
    }
}

size_t SerialPort::BytesWaiting() const {
    if (fd_ < 0) return 0;
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return static_cast<size_t>(n);
}

void SerialPort::Purge(bool input, bool output) {
    if (fd_ < 0) return;
    if (input && output) {
        ioctl(fd_, TCFLSH, TCIOFLUSH);
    } else if (input) {
        ioctl(fd_, TCFLSH, TCIFLUSH);
    } else if (output) {
        ioctl(fd_, TCFLSH, TCOFLUSH);
    }
}

}  // namespace platform
