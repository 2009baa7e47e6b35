#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/io/tcp_socket.h"

// The GPRS terminal server: data terminals of signs connect to it over TCP, announce
// themselves with one registration record and then carry raw bytes both ways. The
// program drives it through the ten DTU_ calls below; handles are opaque non-zero
// 32-bit values (0 means none or failure).
//
// Registration record, sent by a terminal right after it connects (168 bytes):
//   "DTUR" | identifier A (32 bytes) | value (u32 LE) | texts B, C, D, E (32 bytes each)
// Texts are padded with NUL bytes; a text of 32 bytes has no NUL. The server reports as
// text D the numeric address the terminal connects from, whatever the record holds there.
// The record proves nothing, so an identifier belongs to the connection that holds it: a
// terminal that registers with the identifier of a connected terminal of the same server
// from the same address replaces it (the old connection is closed and its handle reports
// "not available"); from another address it is refused until the holder's connection ends.
// A terminal whose connection ends is forgotten with all it sent: its handle is no longer
// known. The server accepts any terminal that can reach its port.
namespace platform {

inline constexpr size_t kGprsTextSize = 32;
inline constexpr size_t kGprsRegistrationSize = 4 + kGprsTextSize + 4 + 4 * kGprsTextSize;

// What a terminal tells about itself.
struct GprsRegistration {
    std::string identifier;  // text A
    int32_t value = 0;
    std::string textB, textC, textD, textE;
};

// A registration the server refused because a terminal connected from another address holds
// its identifier.
struct GprsRefusedClaim {
    GprsRegistration claim;  // as sent, with text D the address it came from
    std::string holderAddress;
};

// The record a terminal sends; texts longer than 32 bytes are cut.
std::vector<uint8_t> EncodeGprsRegistration(const GprsRegistration& registration);
// Reads a record; false when it is not one.
bool DecodeGprsRegistration(const uint8_t* bytes, size_t size, GprsRegistration& registration);

// None of the calls raises: a failure is 0.

// Creates a server for bindAddress (empty: every interface) and port (0: any free one).
// reserved is not used. Returns the server handle.
uint32_t DTU_AddNetServer(const char* bindAddress, uint32_t port, const char* reserved);
// A server handle starts listening; a terminal handle needs nothing. 0 on failure.
int32_t DTU_Init(uint32_t handle);
// Stops a server (and closes the terminals nobody fetched yet) or closes a terminal.
int32_t DTU_Uninit(uint32_t handle);
// Frees a server (stopping it first; its remaining terminals go with it) or a terminal handle.
int32_t DTU_Delete(uint32_t handle);
// The next registered terminal the program has not fetched yet, or 0.
uint32_t DTU_GetNewConnectedClient(uint32_t server);
// Copies the terminal's registration into the buffers (each text buffer 32 bytes).
int32_t DTU_GetClientInfo(uint32_t client, char* textA, int32_t* value, char* textB, char* textC,
                          char* textD, char* textE);
// Non-zero while the terminal's connection is up.
int32_t DTU_IsClientAvailable(uint32_t client);
// Bytes received from the terminal and not yet taken.
int32_t DTU_GetReceiveDataCount(uint32_t client);
// Takes up to count received bytes; returns how many.
int32_t DTU_ReceiveData(uint32_t client, void* buffer, int32_t count);
// Sends count bytes to the terminal; returns how many went out (0 on failure).
int32_t DTU_SendData(uint32_t client, const void* buffer, int32_t count);

// The port a running server listens on (0 when the handle is not a running server).
uint16_t GprsServerPort(uint32_t server);
// The claims a server refused since the last call, oldest first (the latest 16 are kept).
std::vector<GprsRefusedClaim> TakeGprsRefusedClaims(uint32_t server);
// How soon a terminal whose network vanished without closing is given up (about a minute
// unless changed); for the connections accepted from then on.
void SetGprsDeadPeerTimeouts(const DeadPeerTimeouts& timeouts);
DeadPeerTimeouts GprsDeadPeerTimeouts();
// The terminals the library holds for a server: connected ones and those whose connection
// ended a moment ago and that are not released yet.
size_t GprsTerminalCount(uint32_t server);

}  // namespace platform
