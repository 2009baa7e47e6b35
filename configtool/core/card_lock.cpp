#include "configtool/core/card_lock.h"

#include <cstdio>

#include "platform/core/exception.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"

namespace configtool {

namespace {

std::string CardName(const std::string& host, uint16_t port) { return host + ":" + std::to_string(port); }

}  // namespace

std::string CardLock::LockPath(const std::string& host, uint16_t port) {
    std::string name = "card-";
    for (const char c : platform::ToAsciiLower(host)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            name += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return platform::UserRuntimeFolder() + name + "-" + std::to_string(port) + ".lock";
}

CardLock::CardLock(const std::string& host, uint16_t port) {
    try {
        lock_ = std::make_unique<platform::FileLock>(LockPath(host, port), std::chrono::milliseconds(0));
    } catch (const platform::Exception& e) {
        refusal_ = "The lock of the card at " + CardName(host, port) + " cannot be taken (" + e.what() +
                   "): nothing was sent to it.";
        return;
    }
    if (lock_->Held()) return;
    // Short enough for the wizard's status line.
    refusal_ = lock_->Busy()
                   ? "The card at " + CardName(host, port) + " is in use by another program: nothing was sent to it."
                   : "The lock of the card at " + CardName(host, port) + " cannot be taken: nothing was sent to it.";
}

CardLock::~CardLock() = default;

bool CardLock::Held() const { return lock_ && lock_->Held(); }

}  // namespace configtool
