/*
 * Holds the single GPRS server handle and the list of connected terminals in globals guarded by
 * g_mutex. The list changes only through StartServer, StopServer and repeated calls to
 * PollClients, which drops dead terminals, takes in new ones and gathers refused claims. Events
 * are queued under the lock and handed to listeners only after it is released. FindClient and the
 * other look-ups read the same list and return shared pointers, which stay valid after an entry
 * leaves.
 */
#include "signsoft/comm/gprs_service.h"

#include <algorithm>
#include <mutex>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/io/gprs_server.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/gprs_names.h"

namespace {

// The object field only serves as the key for RemoveListener.
struct Listener {
    TGPRSListenerMethod method;
    const void* object = nullptr;
};

// Server handle, terminals and listeners, under one lock; listeners are called outside it.
std::mutex g_mutex;
// 0 means the server is stopped.
uint32_t g_server = 0;
std::vector<std::shared_ptr<TGPRSClient>> g_clients;
std::vector<Listener> g_listeners;

// Listeners are copied under the lock and called without it, so a listener may call back into this
// file without deadlocking on the non-recursive mutex. A listener removed during a round is still
// called in that round.
void Notify(const TGPRSEvent& event) {
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(g_mutex);
        listeners = g_listeners;
    }
    for (const Listener& listener : listeners)
        if (listener.method) listener.method(event);
}

void Notify(int kind, std::shared_ptr<const TGPRSClient> client) { Notify(TGPRSEvent{kind, std::move(client), {}}); }

// A buffer that fills every byte has no terminating zero, so the scan is bounded by the buffer
// size.
std::string ReadText(const char (&buffer)[platform::kGprsTextSize]) {
    size_t n = 0;
    while (n < platform::kGprsTextSize && buffer[n] != 0) ++n;
    return std::string(buffer, n);
}

// Refused claims are built with handle 0, since they never hold a live connection.
std::shared_ptr<TGPRSClient> ClientOf(uint32_t handle, const platform::GprsRegistration& registration) {
    auto client = std::make_shared<TGPRSClient>();
    client->Handle = handle;
    client->TextA = registration.identifier;
    client->Value = registration.value;
    client->TextB = registration.textB;
    client->TextC = registration.textC;
    client->TextD = registration.textD;
    client->TextE = registration.textE;
    return client;
}

// Called with g_mutex held.
void ReleaseTerminal(uint32_t handle) {
    platform::DTU_Uninit(handle);
    platform::DTU_Delete(handle);
}

}  // namespace

// A missing value or any registry error falls back to the default, and an out-of-range number maps
// to the default through GPRSServicePortOf.
int GetGPRSServicePort() {
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("GPRSServicePort"))
            return GPRSServicePortOf(registry.ReadInteger("GPRSServicePort"));
    } catch (const std::exception&) {
    }
    return kDefaultGPRSServicePort;
}

std::string GetGPRSServiceAddress() {
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("GPRSServiceAddress"))
            return registry.ReadString("GPRSServiceAddress");
    } catch (const std::exception&) {
    }
    return "";
}

void AddListener(TGPRSListenerMethod method, const void* object) {
    std::lock_guard lock(g_mutex);
    // Capacity grows in steps of 16.
    if (g_listeners.size() == g_listeners.capacity()) g_listeners.reserve(g_listeners.size() + 16);
    g_listeners.push_back({std::move(method), object});
}

void RemoveListener(const void* object) {
    std::lock_guard lock(g_mutex);
    // Removes every listener registered with that object.
    std::erase_if(g_listeners, [object](const Listener& l) { return l.object == object; });
}

bool StartServer() {
    {
        std::lock_guard lock(g_mutex);
        // A running server returns true without a second started event.
        if (g_server != 0) return true;
        const std::string address = GetGPRSServiceAddress();
        g_server = platform::DTU_AddNetServer(address.c_str(), static_cast<uint32_t>(GetGPRSServicePort()), "");
        // A failed DTU_Init deletes the handle and resets g_server to 0, so a later call starts
        // from scratch.
        if (g_server != 0 && platform::DTU_Init(g_server) == 0) {
            platform::DTU_Delete(g_server);
            g_server = 0;
        }
        if (g_server == 0) return false;
    }
    Notify(gekServerStarted, nullptr);
    return true;
}

void StopServer() {
    bool stopped = false;
    {
        std::lock_guard lock(g_mutex);
        // Terminals are released before the server, and the list is emptied without any
        // disconnected events.
        for (auto& client : g_clients) ReleaseTerminal(client->Handle);
        g_clients.clear();
        if (g_server != 0) {
            platform::DTU_Uninit(g_server);
            platform::DTU_Delete(g_server);
            g_server = 0;
            stopped = true;
        }
    }
    // The stopped event fires only when a server was actually running, so repeated calls stay
    // silent.
    if (stopped) Notify(gekServerStopped, nullptr);
}

void PollClients() {
    std::vector<std::shared_ptr<TGPRSClient>> gone;
    std::vector<std::shared_ptr<TGPRSClient>> added;
    std::vector<TGPRSEvent> refused;
    {
        std::lock_guard lock(g_mutex);
        if (g_server == 0) return;
        // Releases the terminal, records it for a disconnected event, and returns the iterator
        // after the erased entry so the loop can continue.
        auto leave = [&](auto it) {
            ReleaseTerminal((*it)->Handle);
            gone.push_back(*it);
            return g_clients.erase(it);
        };
        for (auto it = g_clients.begin(); it != g_clients.end();)
            it = platform::DTU_IsClientAvailable((*it)->Handle) ? std::next(it) : leave(it);
        // Drains every pending connection; a handle of 0 ends the loop.
        while (uint32_t handle = platform::DTU_GetNewConnectedClient(g_server)) {
            char a[platform::kGprsTextSize], b[platform::kGprsTextSize], c[platform::kGprsTextSize],
                d[platform::kGprsTextSize], e[platform::kGprsTextSize];
            int32_t value = 0;
            // A terminal whose details cannot be read is not listed.
            if (!platform::DTU_GetClientInfo(handle, a, &value, b, c, d, e)) continue;
            auto client = ClientOf(handle, {ReadText(a), value, ReadText(b), ReadText(c), ReadText(d), ReadText(e)});
            // A terminal that comes back takes the place of its dead entry, so that look-ups
            // by name find the live connection.
            auto stale = std::find_if(g_clients.begin(), g_clients.end(),
                                      [&](const auto& old) { return old->TextA == client->TextA; });
            // The identifier is compared as an exact string, not through SameGPRSName, and the
            // replaced entry is reported as gone.
            if (stale != g_clients.end()) leave(stale);
            g_clients.push_back(client);
            added.push_back(client);
        }
        for (platform::GprsRefusedClaim& claim : platform::TakeGprsRefusedClaims(g_server))
            refused.push_back({gekClaimRefused, ClientOf(0, claim.claim), std::move(claim.holderAddress)});
    }
    // Gone events come first, so a terminal that reconnected is reported disconnected before it is
    // reported connected.
    for (auto& client : gone) Notify(gekClientDisconnected, client);
    for (auto& client : added) Notify(gekClientConnected, client);
    for (const TGPRSEvent& event : refused) Notify(event);
}

std::shared_ptr<const TGPRSClient> FindClient(const std::string& name) {
    // No name names no terminal; it would match the first one that left a text empty.
    if (GPRSNameKey(name).empty()) return nullptr;
    std::vector<std::shared_ptr<const TGPRSClient>> found;
    {
        std::lock_guard lock(g_mutex);
        // The availability check skips entries whose connection ended but which the next poll has
        // not yet removed.
        for (const auto& client : g_clients)
            if ((SameGPRSName(client->TextC, name) || SameGPRSName(client->TextA, name) ||
                 SameGPRSName(client->TextE, name) || SameGPRSName(client->TextD, name)) &&
                platform::DTU_IsClientAvailable(client->Handle))
                found.push_back(client);
    }
    if (found.size() > 1) {
        std::string terminals;
        for (const auto& client : found)
            terminals += (terminals.empty() ? "" : ", ") + ("ID " + VisibleGPRSText(client->TextA) + " at " + client->TextD);
        throw platform::Exception("GPRS DTU \"" + VisibleGPRSText(name) + "\" is ambiguous: " + terminals);
    }
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<const TGPRSClient> FindClientByHandle(uint32_t handle) {
    std::lock_guard lock(g_mutex);
    for (const auto& client : g_clients)
        if (client->Handle == handle) return client;
    return nullptr;
}

std::vector<std::shared_ptr<const TGPRSClient>> GPRSClients() {
    std::lock_guard lock(g_mutex);
    // The returned copy is a snapshot, so later polls do not change it.
    return {g_clients.begin(), g_clients.end()};
}

bool IsServerRunning() {
    std::lock_guard lock(g_mutex);
    return g_server != 0;
}

uint16_t RunningServerPort() {
    std::lock_guard lock(g_mutex);
    return g_server ? platform::GprsServerPort(g_server) : 0;
}
