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
    while (read(fd_, &value, sizeof value) > 0) {
    }
}

bool CancelSignal::IsSignaled() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace platform
