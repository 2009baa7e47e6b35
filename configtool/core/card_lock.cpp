/*
 * Turns a card's host and port into a per-user lock name and tries that lock once, when a CardLock
 * is built. The lock is kept for the object's lifetime; when it is not held, a refusal text is
 * built from the lock's Busy and Error state.
 */
#include "configtool/core/card_lock.h"

#include <cstdio>

#include "platform/core/text.h"
#include "platform/core/user_lock.h"

namespace configtool {

namespace {

std::string CardName(const std::string& host, uint16_t port) { return host + ":" + std::to_string(port); }

}  // namespace

// For example, host "Sign.Lan_1" with port 5000 gives "card-sign.lan%5F1-5000.lock". Escaping
// every other byte keeps slashes and other path characters out of the file name.
std::string CardLock::LockName(const std::string& host, uint16_t port) {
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
    return name + "-" + std::to_string(port) + ".lock";
}

CardLock::CardLock(const std::string& host, uint16_t port)
    : lock_(std::make_unique<platform::UserLock>(LockName(host, port))) {
    // A held lock leaves refusal_ empty, which is what Refusal returns while held.
    if (lock_->Held()) return;
    // Short enough for the wizard's status line.
    refusal_ = lock_->Busy()
                   ? "The card at " + CardName(host, port) + " is in use by another program: nothing was sent to it."
                   : "The lock of the card at " + CardName(host, port) + " cannot be taken (" + lock_->Error() +
                         "): nothing was sent to it.";
}

CardLock::~CardLock() = default;

bool CardLock::Held() const { return lock_ && lock_->Held(); }

}  // namespace configtool
