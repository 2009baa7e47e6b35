/*
 * Gives a program one running copy per user and lets later copies and other programs send that
 * copy window messages over a local socket. The constructor takes the user lock, and only the
 * holder removes any stale socket file and listens. OnConnection admits peers of the same user,
 * and OnReadable parses their frames and hands each one to Handle on the user-interface thread.
 * Each request frame gets one reply frame of status and result, and the socket can then carry the
 * next request. The client connects afresh for each call through ConnectTo, and Exchange writes
 * one frame and reads the 17-byte reply against a single deadline.
 */
#include "platform/ui/instance_channel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QVariant>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/core/stream.h"
#include "platform/core/user_lock.h"
#include "platform/ui/application.h"
#include "platform/ui/channel_request.h"
#include "platform/ui/message_window.h"

namespace platform {

// Frames in both directions: the magic "LSCH", the payload's length, the payload; all
// numbers little-endian. Request payloads are ChannelRequest's.
// Reply payload: status (0 done, 1 no such window, 2 bad request), result i64.
namespace {

constexpr uint32_t kMagic = 0x4843534C;  // "LSCH"
// The largest payload either side accepts, 1 << 20 = 1048576 bytes; the server aborts a connection
// whose header announces more.
constexpr uint32_t kMaxPayload = 1 << 20;
// Reply statuses. The client returns a result only for kDone, so callers see kNoWindow and
// kBadRequest as nullopt, just like a copy that is not running.
constexpr uint8_t kDone = 0;
constexpr uint8_t kNoWindow = 1;
constexpr uint8_t kBadRequest = 2;
// Dynamic socket properties. kBusy is set while Handle runs for the socket, and kClosed is set
// when the peer disconnected meanwhile, so OnReadable and the disconnect handler agree on who
// deletes the socket.
constexpr char kBusy[] = "ledsuite_busy";
constexpr char kClosed[] = "ledsuite_closed";

// The name goes into the lock name and the socket path folder + name + ".sock". Only 1 to 64
// letters, digits, '.', '_' and '-' pass, and a leading '.' is refused: "ledsuite" passes, while
// ".x" and "a/b" throw.
void CheckName(const std::string& name) {
    bool ok = !name.empty() && name.size() <= 64 && name[0] != '.';
    for (char c : name)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-');
    if (!ok) throw EChannelError("Invalid channel name \"" + name + "\".");
}

// Writes the header of magic and payload length, then the payload; a 9-byte reply payload becomes
// a 17-byte frame.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
    MemoryStream out;
    out.WriteU32(kMagic);
    out.WriteU32(static_cast<uint32_t>(payload.size()));
    out.WriteBytes(payload);
    return out.Bytes();
}

// The user's runtime folders: where the running copy may listen.
std::vector<std::string> ChannelFolders() {
    try {
        return UserRuntimeFolders();
    } catch (const EStreamError& e) {
        throw EChannelError(e.what());
    }
}

// Asks the kernel for the connecting process's credentials through SO_PEERCRED; false when that
// fails or the peer's uid differs from this process's.
bool SamePeerUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

struct Reply {
    // The default is a bad request with result 0, which every {} return in Handle produces.
    uint8_t status = kBadRequest;
    LRESULT result = 0;
};

// Carries out one request on the user-interface thread.
Reply Handle(const std::vector<uint8_t>& payload, HWND defaultTarget) {
    // An undecodable payload is answered with kBadRequest.
    const std::optional<ChannelRequest> request = ChannelRequest::Decode(payload);
    if (!request) return {};
    // Window 0 in the request means the target set through SetTarget.
    const HWND window = request->window != 0 ? request->window : defaultTarget;
    switch (request->kind) {
        case ChannelRequest::kCopyData: {
            COPYDATASTRUCT data;
            data.dwData = request->dwData;
            data.cbData = static_cast<uint32_t>(request->bytes.size());
            // lpData points into request->bytes, which outlives the synchronous SendMessage; an
            // empty buffer gives nullptr with cbData 0.
            data.lpData = request->bytes.empty() ? nullptr : request->bytes.data();
            if (!IsWindow(window)) return {kNoWindow, 0};
            return {kDone, SendMessage(window, WM_COPYDATA, request->wParam, reinterpret_cast<LPARAM>(&data))};
        }
        case ChannelRequest::kRegistered: {
            const UINT message = RegisterWindowMessage(request->messageName);
            // A name RegisterWindowMessage answers with 0 counts as a bad request and is checked
            // before the window.
            if (message == 0) return {};
            if (!IsWindow(window)) return {kNoWindow, 0};
            return {kDone, SendMessage(window, message, request->wParam, request->lParam)};
        }
        case ChannelRequest::kClose:
            if (!IsWindow(window)) return {kNoWindow, 0};
            return {kDone, SendMessage(window, WM_CLOSE, 0, 0)};
        default: {
            // Every other kind, activation among them, needs the window object for its widget; a
            // window without a widget is still answered kDone with result 1.
            MessageWindow* target = FindWindowObject(window);
            if (!target) return {kNoWindow, 0};
            if (QWidget* widget = target->Widget()) {
                QWidget* top = widget->window();
                // A maximized window keeps its state; any other, a minimized one for example, is
                // shown normal first.
                if (!top->isMaximized()) top->showNormal();
                top->raise();
                top->activateWindow();
            }
            return {kDone, 1};
        }
    }
}

// Waits until the descriptor is ready for events or the deadline passes.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // The remaining time is computed anew on each pass, so retries never run past the
        // deadline; less than 1 ms left truncates to 0 and counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return true;
        // A poll that timed out (n == 0) or was interrupted loops back to the deadline check; any
        // other error gives false.
        if (n < 0 && errno != EINTR) return false;
    }
}

// Owns a descriptor and closes it on scope exit, so each early return in Exchange and IsRunning
// closes the connection; a held -1 is not closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

int ConnectToPath(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must both fit in sun_path, hence >=; a longer path is
    // treated as no copy listening.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_CLOEXEC keeps the descriptor out of child processes started later.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Connects to the running copy of the program name in whichever of the user's runtime
// folders it listens (the first of those there were when it started); -1 when none answers.
int ConnectTo(const std::string& name) {
    // Folders are tried in order and the first successful connection wins; a folder without the
    // socket just fails to connect.
    for (const std::string& folder : ChannelFolders())
        if (const int fd = ConnectToPath(folder + name + ".sock"); fd >= 0) return fd;
    return -1;
}

}  // namespace

// This is the folder the listener uses, while ConnectTo tries every folder.
std::string ChannelFolder() { return ChannelFolders().front(); }

InstanceChannel::InstanceChannel(const std::string& name) : name_(name) {
    // Checked before the name can become part of the lock file's name.
    CheckName(name);
    auto lock = std::make_unique<UserLock>(name + ".lock");
    // Neither held nor busy means taking the lock failed. Busy but not held means another copy has
    // it, so this object stays without lock or server and IsFirstInstance answers false.
    if (!lock->Held() && !lock->Busy()) throw EChannelError(lock->Error());
    if (!lock->Held()) return;  // another copy runs
    lock_ = std::move(lock);
    const std::string folder = ChannelFolder();
    Application::Instance();
    // Only the lock holder listens, so any socket file at this path is stale, and removing it
    // cannot cut off a live copy.
    const QString socketPath = QString::fromStdString(folder + name + ".sock");
    QLocalServer::removeServer(socketPath);  // left behind by a copy that ended abnormally
    server_ = new QLocalServer;
    // UserAccessOption limits access to the socket file to this user; SamePeerUser also checks
    // each peer.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        const std::string reason = server_->errorString().toStdString();
        // No destructor runs after a constructor throws, so the server is deleted here. The lock
        // is released so that a later copy can try again.
        delete server_;
        server_ = nullptr;
        lock_.reset();
        throw EChannelError("Can not listen on " + socketPath.toStdString() + ": " + reason);
    }
    // With server_ as the context object, deleting the server also removes this connection.
    QObject::connect(server_, &QLocalServer::newConnection, server_, [this] { OnConnection(); });
}

// The body runs before lock_ is destroyed, so the socket file is gone before another copy can take
// the lock and listen.
InstanceChannel::~InstanceChannel() {
    if (server_) {
        server_->close();  // removes the socket file
        delete server_;
    }
}

// lock_ is set only once the lock is held.
bool InstanceChannel::IsFirstInstance() const { return lock_ != nullptr; }

void InstanceChannel::OnConnection() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Peers of another user are aborted without a reply.
        if (!SamePeerUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Both lambdas use the socket as their context, so they go when the socket is deleted.
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { OnReadable(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket] {
            // A handler may run a loop of its own (a message box) while the peer goes:
            // the socket must outlive that handler.
            if (socket->property(kBusy).toBool())
                socket->setProperty(kClosed, true);
            else
                socket->deleteLater();
        });
        // Data that arrived before readyRead was connected would otherwise wait for the next
        // signal.
        if (socket->bytesAvailable() > 0) OnReadable(socket);
    }
}

void InstanceChannel::OnReadable(QLocalSocket* socket) {
    if (socket->property(kBusy).toBool()) return;  // the running handler takes the rest after it
    // A header is 8 bytes, and peek leaves it buffered until the whole frame is there: a 30-byte
    // payload is read once 38 bytes are available.
    while (socket->bytesAvailable() >= 8) {
        const QByteArray head = socket->peek(8);
        MemoryStream header(std::vector<uint8_t>(head.begin(), head.end()));
        const uint32_t magic = header.ReadU32();
        const uint32_t length = header.ReadU32();
        // A wrong magic or a length over kMaxPayload ends the connection without a reply.
        if (magic != kMagic || length > kMaxPayload) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < 8 + static_cast<qint64>(length)) return;
        socket->read(8);
        const QByteArray body = socket->read(length);
        // Handle may run a nested event loop. kBusy makes re-entrant readyRead calls return at
        // once, and their bytes are left for the next pass of this loop.
        const Reply reply = [&] {
            // Busy while the handler runs, however it ends.
            socket->setProperty(kBusy, true);
            const auto notBusy = qScopeGuard([socket] { socket->setProperty(kBusy, false); });
            return Handle(std::vector<uint8_t>(body.begin(), body.end()), target_);
        }();
        // The peer left during the handler, and the disconnect handler left the socket to be
        // deleted here; no reply is written.
        if (socket->property(kClosed).toBool()) {
            socket->deleteLater();
            return;
        }
        MemoryStream out;
        // The reply payload is a 1-byte status plus an 8-byte result, 9 bytes, the size Exchange
        // waits for.
        out.WriteU8(reply.status);
        out.WriteU64(static_cast<uint64_t>(reply.result));
        const std::vector<uint8_t> frame = Frame(out.Bytes());
        socket->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        socket->flush();
        // After a bad request the connection is closed once the reply has been written, and this
        // loop stops.
        if (reply.status == kBadRequest) {
            socket->disconnectFromServer();
            return;
        }
    }
}

bool InstanceChannelClient::IsRunning() const {
    // The name is checked on each call, so a bad name throws EChannelError instead of just failing
    // to connect.
    CheckName(name_);
    Fd fd(ConnectTo(name_));
    return fd.get() >= 0;
}

std::optional<LRESULT> InstanceChannelClient::Exchange(const std::vector<uint8_t>& payload) const {
    CheckName(name_);
    // One deadline covers both sending and receiving, so a slow send leaves less time for the
    // answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    // Reset first, so every early return leaves the flag false except the timeout of the reply
    // below.
    unanswered_ = false;
    Fd fd(ConnectTo(name_));
    if (fd.get() < 0) return std::nullopt;
    const std::vector<uint8_t> frame = Frame(payload);
    size_t sent = 0;
    while (sent < frame.size()) {
        if (!WaitFor(fd.get(), POLLOUT, deadline)) return std::nullopt;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT
        // together with the poll keeps the send within the deadline.
        const ssize_t n = send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
        if (n > 0) sent += static_cast<size_t>(n);
    }
    // 8 header bytes plus the 9-byte reply payload.
    std::vector<uint8_t> answer(8 + 9);
    size_t got = 0;
    while (got < answer.size()) {
        if (!WaitFor(fd.get(), POLLIN, deadline)) {
            // True only when the request went out whole and not one reply byte arrived; a partly
            // received reply does not count as unanswered.
            unanswered_ = got == 0;
            return std::nullopt;
        }
        const ssize_t n = recv(fd.get(), answer.data() + got, answer.size() - got, MSG_DONTWAIT);
        // 0 means the copy closed the connection, as the server does after a malformed frame.
        if (n == 0) return std::nullopt;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
        if (n > 0) got += static_cast<size_t>(n);
    }
    MemoryStream in(std::move(answer));
    // Any other magic or length is treated as no answer.
    if (in.ReadU32() != kMagic || in.ReadU32() != 9) return std::nullopt;
    const uint8_t status = in.ReadU8();
    const auto result = static_cast<LRESULT>(in.ReadU64());
    // kNoWindow and kBadRequest both end as nullopt here.
    if (status != kDone) return std::nullopt;
    return result;
}

std::optional<LRESULT> InstanceChannelClient::SendCopyData(const std::vector<uint8_t>& bytes, WPARAM wParam,
                                                           uintptr_t dwData, HWND window) const {
    // At most kMaxPayload - 64 = 1048512 bytes, which leaves 64 bytes of the server's limit for
    // the request's other encoded fields; larger data fails without connecting.
    if (bytes.size() > kMaxPayload - 64) return std::nullopt;
    ChannelRequest request;
    request.kind = ChannelRequest::kCopyData;
    request.window = window;
    request.wParam = wParam;
    request.dwData = dwData;
    request.bytes = bytes;
    return Exchange(request.Encode());
}

std::optional<LRESULT> InstanceChannelClient::SendCopyDataText(const std::string& text, WPARAM wParam,
                                                               HWND window) const {
    return SendCopyData(std::vector<uint8_t>(text.begin(), text.end()), wParam, 0, window);
}

std::optional<LRESULT> InstanceChannelClient::SendRegisteredMessage(const std::string& messageName, WPARAM wParam,
                                                                    LPARAM lParam, HWND window) const {
    // An empty name, or one over 0xFFFF = 65535 bytes, is refused before connecting.
    if (messageName.empty() || messageName.size() > 0xFFFF) return std::nullopt;
    ChannelRequest request;
    request.kind = ChannelRequest::kRegistered;
    request.window = window;
    request.messageName = messageName;
    request.wParam = wParam;
    request.lParam = lParam;
    return Exchange(request.Encode());
}

bool InstanceChannelClient::Activate(HWND window) const {
    ChannelRequest request;
    request.kind = ChannelRequest::kActivate;
    request.window = window;
    // True only when the copy answered kDone; the result value itself is dropped.
    return Exchange(request.Encode()).has_value();
}

std::optional<LRESULT> InstanceChannelClient::SendClose(HWND window) const {
    ChannelRequest request;
    request.kind = ChannelRequest::kClose;
    request.window = window;
    return Exchange(request.Encode());
}

}  // namespace platform
