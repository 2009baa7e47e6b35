#pragma once
#include <stdexcept>
#include <string>

namespace platform {

// Base of the exceptions our code raises: a message for the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that does not convert to a number ("Invalid HEX number" and the like).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file or stream could not be opened, read or written.
class EStreamError : public Exception {
public:
    explicit EStreamError(const std::string& message, int systemError = 0)
        : Exception(message), systemError_(systemError) {}
    // The errno of the call that failed, where the thrower knows it; else 0.
    int SystemError() const { return systemError_; }

private:
    int systemError_ = 0;
};

}  // namespace platform
