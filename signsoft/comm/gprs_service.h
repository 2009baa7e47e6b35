#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The program's GPRS server: started and stopped by the GPRS settings, it collects the
// data terminals that connect, finds them by name and tells listeners about changes.
// All functions are safe from any thread; listeners run on the calling thread.

// One connected data terminal as the server library reports it.
class TGPRSClient {
public:
    uint32_t Handle = 0;
    std::string TextA;  // identifier
    int32_t Value = 0;
    std::string TextB, TextC, TextD, TextE;  // TextC is the terminal's name
};

// What a listener is told: kind 1 server started, 2 server stopped, 256 terminal connected,
// 257 terminal gone (its connection ended; it has left the list), 258 claim refused (a
// terminal registered with the identifier a terminal connected from another address holds;
// it was turned away and never joins the list).
enum TGPRSEventKind {
    gekServerStarted = 1,
    gekServerStopped = 2,
    gekClientConnected = 256,
    gekClientDisconnected = 257,
    gekClaimRefused = 258
};
struct TGPRSEvent {
    int Kind = 0;
    // Null for kinds 1 and 2; for kind 258 the refused terminal (no handle; text D the
    // address it came from).
    std::shared_ptr<const TGPRSClient> Client;
    std::string HolderAddress;  // kind 258: the address of the terminal that holds the identifier
};
using TGPRSListenerMethod = std::function<void(const TGPRSEvent&)>;

// The registry values of the service: its TCP port and the address it listens on
// (empty: every interface).
inline constexpr int kDefaultGPRSServicePort = 5010;
// The service port a stored or typed number stands for: the default for one that is no
// port (outside 1-65535), so that the service listens where its dialog says.
constexpr int GPRSServicePortOf(int64_t value) {
    return value >= 1 && value <= 65535 ? static_cast<int>(value) : kDefaultGPRSServicePort;
}
int GetGPRSServicePort();
std::string GetGPRSServiceAddress();

// Appends a listener; object only identifies it for RemoveListener. Empty methods are
// skipped when notifying.
void AddListener(TGPRSListenerMethod method, const void* object);
void RemoveListener(const void* object);

// Starts the server on the service port; true at once when it runs. A failed start
// leaves it stopped.
bool StartServer();
// Closes every terminal and stops the server.
void StopServer();
// Lets go of the terminals whose connection ended, then takes in those that connected
// since the last poll, then tells the claims refused since. A terminal that registers again
// replaces its earlier entry, which is closed and freed.
void PollClients();
// The connected terminal whose text C, A, E or D is name (SameGPRSName: ignoring case,
// controls and invisible characters, and taking a text that bidirectional controls or
// right-to-left letters may show in another order for what it may show as); null when none
// or when name names nothing. More than one raises platform::Exception naming each by its
// identifier and address, so that a message never goes to whichever came first.
std::shared_ptr<const TGPRSClient> FindClient(const std::string& name);
std::shared_ptr<const TGPRSClient> FindClientByHandle(uint32_t handle);
// The connected terminals in order of connection.
std::vector<std::shared_ptr<const TGPRSClient>> GPRSClients();
bool IsServerRunning();
// The port the running server listens on (0 when stopped).
uint16_t RunningServerPort();
