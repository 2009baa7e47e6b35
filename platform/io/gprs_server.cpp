#include "platform/io/gprs_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/stream.h"
#include "platform/io/io_error.h"
#include "platform/io/tcp_socket.h"

namespace platform {

namespace {

constexpr char kMagic[4] = {'D', 'T', 'U', 'R'};
// A terminal has this long to send its registration after connecting.
constexpr int kRegistrationTimeoutMs = 10000;
// Received bytes kept per terminal; the reader stops taking more until the program reads.
constexpr size_t kReceiveLimit = 1 << 20;
// Connections a server keeps at once; more are refused so a flood cannot exhaust it.
constexpr size_t kMaxConnections = 256;
constexpr int kPollMs = 50;
constexpr int kSendTimeoutMs = 5000;

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    const size_t n = std::min(text.size(), kGprsTextSize);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), kGprsTextSize - n, 0);
}

std::string GetText(const uint8_t* p) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, kGprsTextSize));
    return std::string(reinterpret_cast<const char*>(p), end ? size_t(end - p) : kGprsTextSize);
}

void CopyText(char* dest, const std::string& text) {
    if (!dest) return;
    std::memset(dest, 0, kGprsTextSize);
    std::memcpy(dest, text.data(), std::min(text.size(), kGprsTextSize));
}

struct Terminal {
    uint32_t handle = 0;
    uint32_t server = 0;
    TcpSocket socket;
    std::thread reader;
    std::mutex mutex;       // guards received and info
    std::mutex sendMutex;   // one sender at a time, never while closing
    std::mutex shutMutex;   // Uninit and Delete may race to shut the same terminal
    std::deque<uint8_t> received;
    GprsRegistration info;
    std::atomic<bool> registered{false};
    std::atomic<bool> available{true};
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};  // the reader has ended

    // Ends the reader and the connection; safe to call more than once.
    void Shut() {
        std::lock_guard shutLock(shutMutex);
        available = false;
        stopping = true;
        socket.Cancel().Signal();
        if (reader.joinable() && reader.get_id() != std::this_thread::get_id()) reader.join();
        std::lock_guard lock(sendMutex);
        socket.Close();
    }
    ~Terminal() { Shut(); }
};

struct Server {
    uint32_t handle = 0;
    std::string bindAddress;
    uint16_t port = 0;
    TcpListener listener;
    std::thread acceptor;
    std::atomic<bool> running{false};
    std::deque<uint32_t> fresh;  // registered terminals not fetched yet (under the library lock)
};

class Library {
public:
    static Library& Instance() {
        static Library library;
        return library;
    }

    ~Library() {
        std::vector<uint32_t> servers;
        {
            std::lock_guard lock(mutex_);
            for (auto& [handle, server] : servers_) servers.push_back(handle);
        }
        for (uint32_t handle : servers) Delete(handle);
        std::map<uint32_t, std::shared_ptr<Terminal>> terminals;
        {
            std::lock_guard lock(mutex_);
            terminals.swap(terminals_);
        }
        terminals.clear();
    }

    uint32_t AddServer(const std::string& bindAddress, uint32_t port) {
        if (port > 65535) return 0;
        auto server = std::make_shared<Server>();
        server->bindAddress = bindAddress.empty() ? "0.0.0.0" : bindAddress;
        server->port = static_cast<uint16_t>(port);
        std::lock_guard lock(mutex_);
        server->handle = NewHandle();
        servers_[server->handle] = server;
        return server->handle;
    }

    int32_t Init(uint32_t handle) {
        if (FindTerminal(handle)) return 1;
        auto server = FindServer(handle);
        if (!server) return 0;
        if (server->running) return 1;
        try {
            server->port = server->listener.Listen(server->bindAddress, server->port);
        } catch (const Exception&) {
            return 0;
        }
        server->running = true;
        server->acceptor = std::thread([this, server] { AcceptLoop(server); });
        return 1;
    }

    int32_t Uninit(uint32_t handle) {
        if (auto terminal = FindTerminal(handle)) {
            terminal->Shut();
            return 1;
        }
        auto server = FindServer(handle);
        if (!server) return 0;
        StopServer(*server);
        return 1;
    }

    int32_t Delete(uint32_t handle) {
        std::shared_ptr<Terminal> terminal;
        std::shared_ptr<Server> server;
        {
            std::lock_guard lock(mutex_);
            if (auto it = terminals_.find(handle); it != terminals_.end()) {
                terminal = it->second;
                terminals_.erase(it);
            } else if (auto its = servers_.find(handle); its != servers_.end()) {
                server = its->second;
                servers_.erase(its);
            }
        }
        if (terminal) terminal->Shut();
        if (server) StopServer(*server);
        return terminal || server ? 1 : 0;
    }

    uint32_t NextNewClient(uint32_t handle) {
        std::lock_guard lock(mutex_);
        auto it = servers_.find(handle);
        if (it == servers_.end() || it->second->fresh.empty()) return 0;
        const uint32_t client = it->second->fresh.front();
        it->second->fresh.pop_front();
        return client;
    }

    std::shared_ptr<Terminal> FindTerminal(uint32_t handle) {
        std::lock_guard lock(mutex_);
        auto it = terminals_.find(handle);
        return it == terminals_.end() ? nullptr : it->second;
    }

    std::shared_ptr<Server> FindServer(uint32_t handle) {
        std::lock_guard lock(mutex_);
        auto it = servers_.find(handle);
        return it == servers_.end() ? nullptr : it->second;
    }

private:
    uint32_t NewHandle() {
        do {
            ++nextHandle_;
        } while (nextHandle_ == 0 || servers_.count(nextHandle_) || terminals_.count(nextHandle_));
        return nextHandle_;
    }

    void StopServer(Server& server) {
        server.running = false;
        server.listener.Cancel().Signal();
        if (server.acceptor.joinable()) server.acceptor.join();
        server.listener.Close();
        // Terminals nobody fetched belong to no one else: close and forget them.
        std::vector<std::shared_ptr<Terminal>> dropped;
        {
            std::lock_guard lock(mutex_);
            for (auto it = terminals_.begin(); it != terminals_.end();) {
                const bool fetched = std::find(server.fresh.begin(), server.fresh.end(), it->first) ==
                                     server.fresh.end();
                if (it->second->server == server.handle && (!fetched || !it->second->registered)) {
                    dropped.push_back(it->second);
                    it = terminals_.erase(it);
                } else {
                    ++it;
                }
            }
            server.fresh.clear();
        }
        for (auto& terminal : dropped) terminal->Shut();
    }

    void AcceptLoop(std::shared_ptr<Server> server) {
        while (server->running) {
            std::optional<TcpSocket> connection;
            try {
                connection = server->listener.Accept(kPollMs * 4);
            } catch (const EIoError&) {
                break;
            }
            ReapUnregistered(server->handle);
            if (!connection) continue;
            auto terminal = std::make_shared<Terminal>();
            terminal->socket = std::move(*connection);
            terminal->server = server->handle;
            {
                std::lock_guard lock(mutex_);
                size_t count = 0;
                for (auto& [h, t] : terminals_)
                    if (t->server == server->handle && t->available) ++count;
                if (count >= kMaxConnections) continue;  // the socket closes with terminal
                terminal->handle = NewHandle();
                terminals_[terminal->handle] = terminal;
            }
            Terminal* raw = terminal.get();
            terminal->reader = std::thread([this, raw] { ReadLoop(*raw); });
        }
    }

    // Forgets connections that closed before registering: no handle of theirs was given out.
    void ReapUnregistered(uint32_t server) {
        std::vector<std::shared_ptr<Terminal>> gone;
        {
            std::lock_guard lock(mutex_);
            for (auto it = terminals_.begin(); it != terminals_.end();) {
                if (it->second->server == server && !it->second->registered && it->second->finished) {
                    gone.push_back(it->second);
                    it = terminals_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    // Reads the registration, then keeps what the terminal sends.
    void ReadLoop(Terminal& terminal) {
        try {
            uint8_t record[kGprsRegistrationSize];
            terminal.socket.ReceiveExact(record, sizeof record, kRegistrationTimeoutMs);
            GprsRegistration info;
            if (!DecodeGprsRegistration(record, sizeof record, info)) throw EIoError("bad registration");
            {
                std::lock_guard lock(terminal.mutex);
                terminal.info = info;
            }
            Register(terminal);
            uint8_t chunk[4096];
            while (!terminal.stopping) {
                size_t room;
                {
                    std::lock_guard lock(terminal.mutex);
                    room = kReceiveLimit - terminal.received.size();
                }
                if (room == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const size_t n = terminal.socket.Receive(chunk, std::min(room, sizeof chunk), kPollMs);
                if (n == 0) continue;
                std::lock_guard lock(terminal.mutex);
                terminal.received.insert(terminal.received.end(), chunk, chunk + n);
            }
        } catch (const Exception&) {
            // Closed, cancelled, broken or not a terminal: the connection is gone.
        }
        terminal.available = false;
        {
            std::lock_guard lock(terminal.sendMutex);
            terminal.socket.Close();
        }
        terminal.finished = true;
    }

    // Makes a registered terminal known, replacing a connected one with the same identifier.
    void Register(Terminal& terminal) {
        std::vector<std::shared_ptr<Terminal>> stale;
        {
            std::lock_guard lock(mutex_);
            auto server = servers_.find(terminal.server);
            if (server == servers_.end()) throw EIoError("server gone");
            for (auto& [handle, other] : terminals_) {
                if (other.get() == &terminal || other->server != terminal.server || !other->registered) continue;
                std::lock_guard infoLock(other->mutex);
                if (other->info.identifier == terminal.info.identifier && other->available) stale.push_back(other);
            }
            terminal.registered = true;
            server->second->fresh.push_back(terminal.handle);
        }
        for (auto& other : stale) {
            other->available = false;
            other->socket.Cancel().Signal();
        }
    }

    std::mutex mutex_;
    uint32_t nextHandle_ = 0;
    std::map<uint32_t, std::shared_ptr<Server>> servers_;
    std::map<uint32_t, std::shared_ptr<Terminal>> terminals_;
};

}  // namespace

std::vector<uint8_t> EncodeGprsRegistration(const GprsRegistration& registration) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutText(out, registration.identifier);
    const auto v = static_cast<uint32_t>(registration.value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    PutText(out, registration.textB);
    PutText(out, registration.textC);
    PutText(out, registration.textD);
    PutText(out, registration.textE);
    return out;
}

bool DecodeGprsRegistration(const uint8_t* bytes, size_t size, GprsRegistration& registration) {
    if (size < kGprsRegistrationSize || std::memcmp(bytes, kMagic, 4) != 0) return false;
    const uint8_t* p = bytes + 4;
    registration.identifier = GetText(p);
    p += kGprsTextSize;
    registration.value = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                              uint32_t(p[3]) << 24);
    p += 4;
    registration.textB = GetText(p);
    registration.textC = GetText(p + kGprsTextSize);
    registration.textD = GetText(p + 2 * kGprsTextSize);
    registration.textE = GetText(p + 3 * kGprsTextSize);
    return !registration.identifier.empty();
}

uint32_t DTU_AddNetServer(const char* bindAddress, uint32_t port, const char* /*reserved*/) {
    return Library::Instance().AddServer(bindAddress ? bindAddress : "", port);
}

int32_t DTU_Init(uint32_t handle) { return Library::Instance().Init(handle); }

int32_t DTU_Uninit(uint32_t handle) { return Library::Instance().Uninit(handle); }

int32_t DTU_Delete(uint32_t handle) { return Library::Instance().Delete(handle); }

uint32_t DTU_GetNewConnectedClient(uint32_t server) { return Library::Instance().NextNewClient(server); }

int32_t DTU_GetClientInfo(uint32_t client, char* textA, int32_t* value, char* textB, char* textC, char* textD,
                          char* textE) {
    auto terminal = Library::Instance().FindTerminal(client);
    if (!terminal) return 0;
    std::lock_guard lock(terminal->mutex);
    CopyText(textA, terminal->info.identifier);
    if (value) *value = terminal->info.value;
    CopyText(textB, terminal->info.textB);
    CopyText(textC, terminal->info.textC);
    CopyText(textD, terminal->info.textD);
    CopyText(textE, terminal->info.textE);
    return 1;
}

int32_t DTU_IsClientAvailable(uint32_t client) {
    auto terminal = Library::Instance().FindTerminal(client);
    return terminal && terminal->available ? 1 : 0;
}

int32_t DTU_GetReceiveDataCount(uint32_t client) {
    auto terminal = Library::Instance().FindTerminal(client);
    if (!terminal) return 0;
    std::lock_guard lock(terminal->mutex);
    return static_cast<int32_t>(terminal->received.size());
}

int32_t DTU_ReceiveData(uint32_t client, void* buffer, int32_t count) {
    auto terminal = Library::Instance().FindTerminal(client);
    if (!terminal || !buffer || count <= 0) return 0;
    std::lock_guard lock(terminal->mutex);
    const size_t n = std::min(static_cast<size_t>(count), terminal->received.size());
    std::copy_n(terminal->received.begin(), n, static_cast<uint8_t*>(buffer));
    terminal->received.erase(terminal->received.begin(), terminal->received.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int32_t>(n);
}

int32_t DTU_SendData(uint32_t client, const void* buffer, int32_t count) {
    auto terminal = Library::Instance().FindTerminal(client);
    if (!terminal || !buffer || count <= 0 || !terminal->available) return 0;
    std::lock_guard lock(terminal->sendMutex);
    if (!terminal->socket.IsOpen()) return 0;
    try {
        terminal->socket.Send(buffer, static_cast<size_t>(count), kSendTimeoutMs);
    } catch (const Exception&) {
        terminal->available = false;
        return 0;
    }
    return count;
}

uint16_t GprsServerPort(uint32_t server) {
    auto s = Library::Instance().FindServer(server);
    return s && s->running ? s->port : 0;
}

}  // namespace platform
