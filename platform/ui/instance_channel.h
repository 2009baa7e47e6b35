#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/exception.h"
#include "platform/ui/win_types.h"

class QLocalServer;
class QLocalSocket;

namespace platform {

class UserLock;

// The channel folder cannot be made safe, or a channel name is not acceptable.
class EChannelError : public Exception {
public:
    using Exception::Exception;
};

// The per-user folder where a running program listens (the first of UserRuntimeFolders);
// raises EChannelError when the user has none that only this user can enter.
std::string ChannelFolder();

// The running program's end of its channel. A program name (letters, digits, ".", "_",
// "-") owns the lock "<name>.lock" of the user's programs (UserLock) and the local socket
// "<name>.sock" in the channel folder: the first copy to take the lock is the running copy,
// whatever the environment of each copy; it listens for
// messages of later copies and other programs and hands them to its target window on
// the user-interface thread:
// - WM_COPYDATA with wParam, dwData and bytes (lParam points at the COPYDATASTRUCT
//   during the call);
// - a registered message by name, numbered by RegisterWindowMessage on this side;
// - activation: the target window is restored unless it is maximized, raised and
//   activated;
// - WM_CLOSE, sent to the window.
// Only peers of the same user are served.
class InstanceChannel {
public:
    explicit InstanceChannel(const std::string& name);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // True when this process holds the lock (and listens); false when another copy runs.
    bool IsFirstInstance() const;
    // The window messages go to when the sender names none (or names 0).
    void SetTarget(HWND window) { target_ = window; }
    HWND Target() const { return target_; }

private:
    void OnConnection();
    void OnReadable(QLocalSocket* socket);

    std::string name_;
    std::unique_ptr<UserLock> lock_;
    HWND target_ = 0;
    QLocalServer* server_ = nullptr;
};

// The sending end: messages to the running copy of a program. Each call waits at most
// timeoutMs for the answer and returns nullopt when no copy runs, the copy does not
// answer in time, or it refuses the request.
class InstanceChannelClient {
public:
    explicit InstanceChannelClient(std::string name, int timeoutMs = 5000)
        : name_(std::move(name)), timeoutMs_(timeoutMs) {}

    // True when a copy listens on the channel.
    bool IsRunning() const;
    std::optional<LRESULT> SendCopyData(const std::vector<uint8_t>& bytes, WPARAM wParam = 0, uintptr_t dwData = 0,
                                        HWND window = 0) const;
    // A text as its bytes, no terminating zero.
    std::optional<LRESULT> SendCopyDataText(const std::string& text, WPARAM wParam = 0, HWND window = 0) const;
    std::optional<LRESULT> SendRegisteredMessage(const std::string& messageName, WPARAM wParam, LPARAM lParam,
                                                 HWND window = 0) const;
    bool Activate(HWND window = 0) const;
    // Sends WM_CLOSE to the window and returns its result.
    std::optional<LRESULT> SendClose(HWND window = 0) const;
    // Whether the last call's request reached the copy whole and its answer did not come in
    // time: a copy that is only slow still carries it out when it reads it, unlike one that
    // refused it or that the request did not reach.
    bool Unanswered() const { return unanswered_; }

private:
    std::optional<LRESULT> Exchange(const std::vector<uint8_t>& payload) const;

    std::string name_;
    int timeoutMs_;
    mutable bool unanswered_ = false;
};

}  // namespace platform
