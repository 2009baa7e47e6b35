/*
 * Implements the test link over one end of a socket pair or pseudo-terminal, and the two factories
 * that make such channel pairs. Read serves bytes from the buffer input_ from the cursor inputPos_
 * onward and refills it through FillInput. Write polls for room and sends without blocking. Both
 * start their deadline again after every bit of progress, so Timeout bounds a stall rather than
 * the whole transfer. Purge discards buffered input: bits 2 and 8 drop what is waiting now, and
 * bit 0x100 keeps reading until the line has been quiet for DrainQuietMs.
 */
#include "testsupport/sign/socket_comms.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "signsoft/base/qvapp_exception.h"

namespace testsupport {

namespace {

// Each wait is cut into polls of at most this many milliseconds, so CheckUserBreak runs between
// them.
constexpr int kPollStepMs = 5;

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, clamped at zero; callers treat 0 as the time-out.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::pair<int, int> MakeSocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw platform::Exception(std::string("socketpair: ") + std::strerror(errno));
    return {fds[0], fds[1]};
}

std::pair<int, int> MakePseudoTerminalPair() {
    int master = -1, slave = -1;
    termios raw{};
    // Raw mode makes the terminal pass every byte through unchanged, with no echo, line editing or
    // character translation.
    cfmakeraw(&raw);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
        throw platform::Exception(std::string("openpty: ") + std::strerror(errno));
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    return {master, slave};
}

TSocketComms::TSocketComms(int fd) : fd_(fd) {}

TSocketComms::~TSocketComms() {
    // When the base class marks the link as Shared, the descriptor is left open.
    if (fd_ >= 0 && !Shared) ::close(fd_);
}

bool TSocketComms::FillInput(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    // One poll and at most one read of up to 4096 bytes per call; EINTR and EAGAIN count as
    // silence, like a poll that finds nothing.
    const int ready = ::poll(&p, 1, waitMs);
    if (ready <= 0) return false;
    uint8_t chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    // A read of zero bytes after POLLIN is end of file: the other end is gone.
    if (n == 0) throw platform::Exception("The peer closed the connection.");
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return false;
        throw platform::Exception(std::string("read: ") + std::strerror(errno));
    }
    // The buffer is reset only once every byte has been taken, so unread bytes are kept and new
    // ones go after them.
    if (inputPos_ == input_.size()) {
        input_.clear();
        inputPos_ = 0;
    }
    input_.insert(input_.end(), chunk, chunk + n);
    return true;
}

void TSocketComms::Read(void* buffer, int count) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    // The deadline restarts with every chunk copied. With Timeout 1000, a 100-byte read whose
    // bytes arrive 10 at a time every 500 ms still completes.
    auto deadline = Clock::now() + std::chrono::milliseconds(Timeout);
    while (done < count) {
        const size_t take = std::min<size_t>(count - done, input_.size() - inputPos_);
        if (take > 0) {
            std::memcpy(out + done, input_.data() + inputPos_, take);
            inputPos_ += take;
            done += static_cast<int>(take);
            deadline = Clock::now() + std::chrono::milliseconds(Timeout);
            continue;
        }
        CheckUserBreak();
        const int left = MsLeft(deadline);
        if (left == 0) throw EQvappException(qeTimeout);
        FillInput(std::min(left, kPollStepMs));
    }
}

void TSocketComms::Write(const void* buffer, int count) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    const auto* in = static_cast<const uint8_t*>(buffer);
    int done = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(Timeout);
    while (done < count) {
        CheckUserBreak();
        pollfd p{fd_, POLLOUT, 0};
        const int left = MsLeft(deadline);
        if (left == 0) throw EQvappException(qeTimeout);
        // Without room, loop back to check the user break and the deadline again.
        if (::poll(&p, 1, std::min(left, kPollStepMs)) <= 0) continue;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a pseudo-terminal is
        // not a socket, so ENOTSOCK falls back to write.
        ssize_t n = ::send(fd_, in + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw platform::Exception(std::string("write: ") + std::strerror(errno));
        }
        if (n > 0) {
            done += static_cast<int>(n);
            deadline = Clock::now() + std::chrono::milliseconds(Timeout);
        }
    }
}

void TSocketComms::Purge(int flags) {
    if (flags & (2 | 8)) {
        input_.clear();
        inputPos_ = 0;
        // Reads with a zero wait, discarding each chunk, until nothing more is readable at once.
        while (FillInput(0)) {
            input_.clear();
            inputPos_ = 0;
        }
    }
    if (flags & 0x100) {
        // Stale input ends when the line has been quiet for a moment.
        while (true) {
            CheckUserBreak();
            input_.clear();
            inputPos_ = 0;
            // Only a full DrainQuietMs without any byte ends the drain; any arrival starts the
            // wait again.
            if (!FillInput(DrainQuietMs)) break;
        }
        input_.clear();
        inputPos_ = 0;
    }
    // The base class handles the flags after the local buffer has been emptied.
    TCommunication::Purge(flags);
}

}  // namespace testsupport
