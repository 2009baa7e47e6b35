#pragma once
#include <stdexcept>
#include <string>
#include <utility>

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
    // reason: why, where the thrower tells it apart from what message says of the file.
    explicit EStreamError(const std::string& message, int systemError = 0, std::string reason = {})
        : Exception(message), systemError_(systemError), reason_(std::move(reason)) {}
    // The errno of the call that failed, where the thrower knows it; else 0.
    int SystemError() const { return systemError_; }
    // Why, without the naming of the file ("Not a regular file (a FIFO)", "The link ... belongs
    // to another user (nobody) and is not followed."); the whole message where the thrower gave
    // no reason apart.
    std::string Reason() const { return reason_.empty() ? what() : reason_; }

private:
    int systemError_ = 0;
    std::string reason_;
};

}  // namespace platform
