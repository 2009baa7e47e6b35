#pragma once
#include "platform/core/exception.h"

namespace platform {

// A device or socket operation failed; the message names the operation and the reason.
class EIoError : public Exception {
public:
    using Exception::Exception;
};

// A wait ran out of time before the device answered.
class ETimeout : public EIoError {
public:
    using EIoError::EIoError;
};

// Another thread cancelled the wait.
class ECancelled : public EIoError {
public:
    using EIoError::EIoError;
};

// The peer closed the connection.
class EConnectionClosed : public EIoError {
public:
    using EIoError::EIoError;
};

// Raises EIoError with "<what>: <strerror(err)>".
[[noreturn]] void ThrowSystemError(const std::string& what, int err);

}  // namespace platform
