/*
 * CancelSignal wraps a non-blocking eventfd counter. Signal adds one to the counter, and Clear
 * reads until the counter is empty. IsSignaled and Wait poll the descriptor for readability.
 */
#include "platform/io/cancel_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/io/io_error.h"

namespace platform {

void ThrowSystemError(const std::string& what, int err) {
    throw EIoError(what + ": " + std::strerror(err));
}

CancelSignal::CancelSignal() {
    fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) ThrowSystemError("eventfd", errno);
}

CancelSignal::~CancelSignal() {
    if (fd_ >= 0) close(fd_);
}

void CancelSignal::Signal() {
    uint64_t one = 1;
    // A full counter is still signalled, so a failed write needs no handling.
    [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

void CancelSignal::Clear() {
    uint64_t value;
    // A read returns the whole counter and resets it to zero. The descriptor is non-blocking, so
    // the next read fails and ends the loop.
    while (read(fd_, &value, sizeof value) > 0) {
    }
}

bool CancelSignal::IsSignaled() const { return Wait(0); }

bool CancelSignal::Wait(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        // A negative time-out is treated as 0, so Wait returns at once instead of blocking
        // forever.
        n = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLIN);
}

}  // namespace platform
