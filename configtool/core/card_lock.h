#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class UserLock;
}

namespace configtool {

// The lock of a card on the network, named by its host and port, that a card operation
// holds from its first request to its last, as a program holds a serial port from StartCom
// to StopCom: another program of this user that asks for the same card meanwhile is refused
// (told the card is in use) instead of putting its requests between the operation's, whatever
// its environment. It is a lock of the user's programs on this machine (UserLock), which the
// system lets go of when its holder ends, also when it crashes. It is never waited for.
class CardLock {
public:
    CardLock(const std::string& host, uint16_t port);
    ~CardLock();
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;

    bool Held() const;
    // Why it is not held, as the status line says it: the card is in use, or the lock could
    // not be taken; either way nothing was sent. Empty while held.
    const std::string& Refusal() const { return refusal_; }

    // The name of the file that stands for the card: the host in lower case (characters other
    // than letters, digits, '.' and '-' as %XX) and the port.
    static std::string LockName(const std::string& host, uint16_t port);

private:
    std::unique_ptr<platform::UserLock> lock_;
    std::string refusal_;
};

}  // namespace configtool
