#include "platform/io/gprs_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>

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
#include "platform/io/thread.h"

namespace platform {

namespace {

constexpr char kMagic[4] = {'D', 'T', 'U', 'R'};
// A terminal has this long to send its registration after connecting.
constexpr int kRegistrationTimeoutMs = 10000;
// Received bytes kept per terminal; more is dropped until the program reads.
constexpr size_t kReceiveLimit = 1 << 20;
// Registered terminals a server keeps at once; more are refused so a flood cannot exhaust it.
constexpr size_t kMaxTerminals = 256;
// Connections waiting for their registration record have a pool of their own, so that they
// never take the places of registered terminals.
constexpr size_t kMaxRegistering = 64;
// Connections waiting to be accepted. Terminals arriving together (all of them when the
// program starts, or among a stranger's reconnections) wait here rather than having their
// connection attempts dropped and retried seconds later.
constexpr int kAcceptBacklog = 256;
constexpr int kPollMs = 50;
constexpr int kSendTimeoutMs = 5000;
// Refused claims kept until the program takes them; older ones are forgotten.
constexpr size_t kRefusedClaimsKept = 16;
// A terminal whose network vanished without closing is given up within about a minute, data
// on its way to it or not, so the identifier it holds is free again for the terminal's next
// connection from another address.
constexpr DeadPeerTimeouts kDeadPeerTimeouts{20, 10, 30000};

// What a peer is counted by among connections waiting for their registration, widest first:
// its IPv4 address; or the /48, the /56 and the /64 of an IPv6 address, as one subscriber may
// hold any of them whole.
std::vector<std::string> NetworksOf(const SocketAddress& peer) {
    if (peer.storage.ss_family != AF_INET6) return {peer.Host()};
    const in6_addr address = reinterpret_cast<const sockaddr_in6*>(&peer.storage)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&address)) return {peer.Host()};
    std::vector<std::string> networks;
    for (const int bits : {48, 56, 64}) {
        in6_addr prefix = address;
        std::fill(prefix.s6_addr + bits / 8, prefix.s6_addr + 16, 0);
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &prefix, text, sizeof text);
        networks.push_back(std::string(text) + "/" + std::to_string(bits));
    }
    return networks;
}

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

// Each connection has a reader thread; a terminal that leaves (or is closed) ends its reader,
// and the accept loop then joins it and forgets the terminal, its socket and what it sent.
struct Terminal {
    explicit Terminal(TcpSocket connection) : socket(std::move(connection)) {}

    uint32_t handle = 0;
    uint32_t server = 0;
    std::string address;  // the host the connection comes from
    std::vector<std::string> networks;  // NetworksOf that host
    uint64_t admitted = 0;  // the order in which the server took connections in
    TcpSocket socket;
    std::thread reader;
    std::mutex mutex;       // guards received and info
    std::mutex sendMutex;   // one sender at a time, never while closing
    std::mutex shutMutex;   // Uninit and Delete may race to shut the same terminal
    std::deque<uint8_t> received;
    GprsRegistration info;
    std::atomic<bool> recordIn{false};  // its registration record has come whole
    std::atomic<bool> registered{false};
    std::atomic<bool> available{true};
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};  // the reader has ended

    // Ends the connection from any thread: the reader stops at its next wait, and the terminal
    // is released as one that left.
    void Drop() {
        available = false;
        stopping = true;
        socket.Cancel().Signal();
    }

    // Ends the reader and the connection; safe to call more than once.
    void Shut() {
        std::lock_guard shutLock(shutMutex);
        Drop();
        if (reader.joinable()) {
            if (reader.get_id() == std::this_thread::get_id())
                reader.detach();
            else
                reader.join();
        }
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
    std::deque<GprsRefusedClaim> refused;  // claims not taken yet (under the library lock)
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
            server->port = server->listener.Listen(server->bindAddress, server->port, kAcceptBacklog);
        } catch (const Exception&) {
            return 0;
        }
        server->running = true;
        // The server outlives its accept loop: StopServer joins it before the server goes.
        Server* raw = server.get();
        if (!StartSystemThread(server->acceptor, [this, raw] { AcceptLoop(*raw); })) {
            server->running = false;
            server->listener.Close();
            return 0;
        }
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
        if (server) {
            StopServer(*server);
            // Terminals the program did not delete go with their server.
            Forget([&](const Terminal& t) { return t.server == handle; });
        }
        return terminal || server ? 1 : 0;
    }

    std::vector<GprsRefusedClaim> TakeRefusedClaims(uint32_t handle) {
        std::lock_guard lock(mutex_);
        auto it = servers_.find(handle);
        if (it == servers_.end()) return {};
        std::vector<GprsRefusedClaim> claims(it->second->refused.begin(), it->second->refused.end());
        it->second->refused.clear();
        return claims;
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

    size_t TerminalCount(uint32_t server) {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(std::count_if(terminals_.begin(), terminals_.end(),
                                                 [server](const auto& t) { return t.second->server == server; }));
    }

    void SetDeadPeerTimeouts(const platform::DeadPeerTimeouts& timeouts) {
        std::lock_guard lock(mutex_);
        deadPeerTimeouts_ = timeouts;
    }

    platform::DeadPeerTimeouts DeadPeerTimeouts() {
        std::lock_guard lock(mutex_);
        return deadPeerTimeouts_;
    }

private:
    uint32_t NewHandle() {
        do {
            ++nextHandle_;
        } while (nextHandle_ == 0 || servers_.count(nextHandle_) || terminals_.count(nextHandle_));
        return nextHandle_;
    }

    // Takes out of the table the terminals gone says so (and their handles out of the
    // fetch queues), then shuts them outside the lock, which joins their readers.
    template <typename Pred>
    void Forget(Pred gone) {
        std::vector<std::shared_ptr<Terminal>> dropped;
        {
            std::lock_guard lock(mutex_);
            for (auto it = terminals_.begin(); it != terminals_.end();) {
                if (!gone(*it->second)) {
                    ++it;
                    continue;
                }
                if (auto server = servers_.find(it->second->server); server != servers_.end())
                    std::erase(server->second->fresh, it->first);
                dropped.push_back(it->second);
                it = terminals_.erase(it);
            }
        }
        for (auto& terminal : dropped) terminal->Shut();
        if (dropped.empty()) return;
        dropped.clear();
        // What they received was allocated by their readers, in arenas the C library keeps for
        // other threads unless asked to give their free pages back.
        malloc_trim(0);
    }

    void StopServer(Server& server) {
        server.running = false;
        server.listener.Cancel().Signal();
        if (server.acceptor.joinable()) server.acceptor.join();
        server.listener.Close();
        // Terminals nobody fetched belong to no one else: close and forget them.
        std::deque<uint32_t> unfetched;
        {
            std::lock_guard lock(mutex_);
            unfetched.swap(server.fresh);
        }
        Forget([&](const Terminal& t) {
            return t.server == server.handle &&
                   (!t.registered || std::find(unfetched.begin(), unfetched.end(), t.handle) != unfetched.end());
        });
    }

    void AcceptLoop(Server& server) {
        while (server.running) {
            std::optional<TcpSocket> connection;
            try {
                connection = server.listener.Accept(kPollMs * 4);
            } catch (const ECancelled&) {
                break;
            } catch (const EIoError&) {
                // The wait itself failed (out of memory): try again, unless stopped meanwhile.
                if (server.listener.Cancel().Wait(kPollMs * 4)) break;
                continue;
            }
            Forget([&](const Terminal& t) { return t.server == server.handle && t.finished; });
            if (!connection) continue;
            try {
                Admit(server, std::move(*connection));
            } catch (const std::exception&) {
                // No room for it: the connection is refused and the server goes on.
            }
        }
    }

    // Makes a connection a terminal with a reader of its own; when no thread can be made, the
    // connection closes.
    void Admit(Server& server, TcpSocket connection) {
        auto terminal = std::make_shared<Terminal>(std::move(connection));
        terminal->server = server.handle;
        const SocketAddress peer = terminal->socket.PeerAddress();
        terminal->address = peer.Host();
        terminal->networks = NetworksOf(peer);
        terminal->socket.SetDeadPeerTimeouts(DeadPeerTimeouts());
        // A record that is here already waits only for its reader to start.
        terminal->recordIn = terminal->socket.BytesWaiting() >= kGprsRegistrationSize;
        // The reader is started and held before the terminal can be found: whoever shuts it
        // then joins the reader before its socket closes.
        std::lock_guard lock(mutex_);
        MakeRoomToRegister(server);
        terminal->handle = NewHandle();
        terminal->admitted = ++admissions_;
        Terminal* raw = terminal.get();
        if (StartSystemThread(terminal->reader, [this, raw] { ReadLoop(*raw); }))
            terminals_[terminal->handle] = terminal;
    }

    // When the pool of connections waiting for their record is full, one of them gives way:
    // from the widest network down (NetworksOf), of the networks that hold the connections left
    // the one holding most, and of networks holding as many the one holding the oldest; there,
    // the oldest connection. A stranger who keeps many open, from one address or from many of
    // one network, loses its own, and a sign arriving from elsewhere gets in. Called under the
    // library lock.
    void MakeRoomToRegister(const Server& server) {
        std::vector<Terminal*> waiting;
        for (auto& [handle, t] : terminals_)
            if (t->server == server.handle && !t->registered && t->available && !t->recordIn) waiting.push_back(t.get());
        if (waiting.size() < kMaxRegistering) return;
        const auto older = [](const Terminal* a, const Terminal* b) { return a->admitted < b->admitted; };
        for (size_t level = 0; level < 3; ++level) {
            // An IPv4 peer has one network at every level.
            const auto networkOf = [level](const Terminal* t) -> const std::string& {
                return t->networks[std::min(level, t->networks.size() - 1)];
            };
            struct Holding {
                size_t count = 0;
                const Terminal* oldest = nullptr;
            };
            std::map<std::string, Holding> holdings;
            for (const Terminal* t : waiting) {
                Holding& holding = holdings[networkOf(t)];
                ++holding.count;
                if (!holding.oldest || older(t, holding.oldest)) holding.oldest = t;
            }
            const std::string* most = nullptr;
            const Holding* mostHolding = nullptr;
            for (const auto& [network, holding] : holdings)
                if (!mostHolding || holding.count > mostHolding->count ||
                    (holding.count == mostHolding->count && older(holding.oldest, mostHolding->oldest))) {
                    most = &network;
                    mostHolding = &holding;
                }
            std::erase_if(waiting, [&](const Terminal* t) { return networkOf(t) != *most; });
        }
        (*std::min_element(waiting.begin(), waiting.end(), older))->Drop();
    }

    // Reads the registration, then keeps what the terminal sends.
    void ReadLoop(Terminal& terminal) {
        try {
            uint8_t record[kGprsRegistrationSize];
            terminal.socket.ReceiveExact(record, sizeof record, kRegistrationTimeoutMs);
            terminal.recordIn = true;
            GprsRegistration info;
            if (!DecodeGprsRegistration(record, sizeof record, info)) throw EIoError("bad registration");
            info.textD = terminal.address;
            {
                std::lock_guard lock(terminal.mutex);
                terminal.info = info;
            }
            Register(terminal);
            uint8_t chunk[4096];
            while (!terminal.stopping) {
                // Past the cap the reader goes on reading and drops what comes, so that a
                // terminal that leaves is seen to leave behind any amount it sent.
                const size_t n = terminal.socket.Receive(chunk, sizeof chunk, kPollMs);
                std::lock_guard lock(terminal.mutex);
                const size_t keep = std::min(n, kReceiveLimit - terminal.received.size());
                terminal.received.insert(terminal.received.end(), chunk, chunk + keep);
            }
        } catch (const std::exception&) {
            // Closed, cancelled, broken, refused or not a terminal: the connection is gone.
        }
        terminal.available = false;
        {
            std::lock_guard lock(terminal.sendMutex);
            terminal.socket.Close();
        }
        terminal.finished = true;
    }

    // Makes a registered terminal known. The identifier proves nothing: a connected terminal
    // keeps it against a claim from another address until its connection ends; a claim from
    // the same address is the terminal itself coming back, and replaces the old connection.
    void Register(Terminal& terminal) {
        std::vector<std::shared_ptr<Terminal>> stale;
        {
            std::lock_guard lock(mutex_);
            auto server = servers_.find(terminal.server);
            if (server == servers_.end() || !server->second->running) throw EIoError("server stopped");
            if (!terminal.available) throw EIoError("gave way to another connection");
            size_t registered = 0;
            for (auto& [handle, other] : terminals_) {
                if (other.get() == &terminal || other->server != terminal.server || !other->registered ||
                    !other->available)
                    continue;
                ++registered;
                std::lock_guard infoLock(other->mutex);
                if (other->info.identifier != terminal.info.identifier) continue;
                if (other->address != terminal.address) {
                    Refuse(*server->second, {terminal.info, other->address});
                    throw EIoError("identifier in use");
                }
                stale.push_back(other);
            }
            if (registered - stale.size() >= kMaxTerminals) throw EIoError("server full");
            terminal.registered = true;
            server->second->fresh.push_back(terminal.handle);
        }
        for (auto& other : stale) other->Drop();
    }

    // Keeps a refused claim for the program to take. Called under the library lock.
    static void Refuse(Server& server, GprsRefusedClaim claim) {
        if (server.refused.size() == kRefusedClaimsKept) server.refused.pop_front();
        server.refused.push_back(std::move(claim));
    }

    std::mutex mutex_;
    platform::DeadPeerTimeouts deadPeerTimeouts_ = kDeadPeerTimeouts;
    uint32_t nextHandle_ = 0;
    uint64_t admissions_ = 0;
    std::map<uint32_t, std::shared_ptr<Server>> servers_;
    std::map<uint32_t, std::shared_ptr<Terminal>> terminals_;
};

// The calls are the program's boundary with the library: a failure is a 0, never an exception.
template <typename Body>
auto ZeroOnFailure(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception&) {
        return {};
    }
}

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
    return ZeroOnFailure([&] { return Library::Instance().AddServer(bindAddress ? bindAddress : "", port); });
}

int32_t DTU_Init(uint32_t handle) {
    return ZeroOnFailure([&] { return Library::Instance().Init(handle); });
}

int32_t DTU_Uninit(uint32_t handle) {
    return ZeroOnFailure([&] { return Library::Instance().Uninit(handle); });
}

int32_t DTU_Delete(uint32_t handle) {
    return ZeroOnFailure([&] { return Library::Instance().Delete(handle); });
}

uint32_t DTU_GetNewConnectedClient(uint32_t server) {
    return ZeroOnFailure([&] { return Library::Instance().NextNewClient(server); });
}

int32_t DTU_GetClientInfo(uint32_t client, char* textA, int32_t* value, char* textB, char* textC, char* textD,
                          char* textE) {
    return ZeroOnFailure([&]() -> int32_t {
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
    });
}

int32_t DTU_IsClientAvailable(uint32_t client) {
    return ZeroOnFailure([&]() -> int32_t {
        auto terminal = Library::Instance().FindTerminal(client);
        return terminal && terminal->available ? 1 : 0;
    });
}

int32_t DTU_GetReceiveDataCount(uint32_t client) {
    return ZeroOnFailure([&]() -> int32_t {
        auto terminal = Library::Instance().FindTerminal(client);
        if (!terminal) return 0;
        std::lock_guard lock(terminal->mutex);
        return static_cast<int32_t>(terminal->received.size());
    });
}

int32_t DTU_ReceiveData(uint32_t client, void* buffer, int32_t count) {
    return ZeroOnFailure([&]() -> int32_t {
        auto terminal = Library::Instance().FindTerminal(client);
        if (!terminal || !buffer || count <= 0) return 0;
        std::lock_guard lock(terminal->mutex);
        const size_t n = std::min(static_cast<size_t>(count), terminal->received.size());
        std::copy_n(terminal->received.begin(), n, static_cast<uint8_t*>(buffer));
        terminal->received.erase(terminal->received.begin(),
                                 terminal->received.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int32_t>(n);
    });
}

int32_t DTU_SendData(uint32_t client, const void* buffer, int32_t count) {
    return ZeroOnFailure([&]() -> int32_t {
        auto terminal = Library::Instance().FindTerminal(client);
        if (!terminal || !buffer || count <= 0 || !terminal->available) return 0;
        std::lock_guard lock(terminal->sendMutex);
        if (!terminal->socket.IsOpen()) return 0;
        try {
            terminal->socket.Send(buffer, static_cast<size_t>(count), kSendTimeoutMs);
        } catch (const Exception&) {
            // A connection that takes nothing more is as good as gone: its reader ends too,
            // so that the terminal is released.
            terminal->Drop();
            return 0;
        }
        return count;
    });
}

uint16_t GprsServerPort(uint32_t server) {
    return ZeroOnFailure([&]() -> uint16_t {
        auto s = Library::Instance().FindServer(server);
        return s && s->running ? s->port : 0;
    });
}

std::vector<GprsRefusedClaim> TakeGprsRefusedClaims(uint32_t server) {
    return ZeroOnFailure([&] { return Library::Instance().TakeRefusedClaims(server); });
}

void SetGprsDeadPeerTimeouts(const DeadPeerTimeouts& timeouts) { Library::Instance().SetDeadPeerTimeouts(timeouts); }

DeadPeerTimeouts GprsDeadPeerTimeouts() { return Library::Instance().DeadPeerTimeouts(); }

size_t GprsTerminalCount(uint32_t server) {
    return ZeroOnFailure([&] { return Library::Instance().TerminalCount(server); });
}

}  // namespace platform
