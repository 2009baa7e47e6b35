/*
 * Wraps a platform TCP socket and turns its exceptions into 1, 0 or -1 results with the control's
 * error texts. Each wrapper counts itself once in a module-wide start count, from construction
 * until destruction. Connect resolves or parses the host, then sets buffer sizes and no-delay.
 * Send, Receive and WaitReadable first check that the socket is open.
 */
#include "cardcontrol/link/win_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "platform/io/io_error.h"

namespace cardcontrol {

namespace {

constexpr int kSocketBufferSize = 8092;
// Caps each Receive: with a 4096-byte buffer, at most 1224 bytes are read.
constexpr int kMaxReceive = 1224;
constexpr int kSendTimeoutMs = 5000;
std::atomic<int> g_startCount{0};

const char kNotStarted[] = "You must call 'InitWinSocket' firstly";

}  // namespace

CWinSocket::CWinSocket() { InitWinSocket(); }

CWinSocket::~CWinSocket() {
    Close();
    // Only a wrapper that counted a start takes it back, so the count stays balanced.
    if (started_) --g_startCount;
}

bool CWinSocket::InitWinSocket() {
    if (!started_) {
        started_ = true;
        ++g_startCount;
    }
    return true;
}

int CWinSocket::StartCount() { return g_startCount; }

int CWinSocket::Connect(const char* host, uint16_t port, int timeoutSeconds, std::string& error) {
    // Drops any previous connection first, so a failed Connect leaves the wrapper closed.
    Close();
    if (!started_) {
        error = kNotStarted;
        return 0;
    }
    if (!host || !*host) {
        error = "IP Address can't be left blank!";
        return 0;
    }
    platform::SocketAddress address;
    bool resolved = false;
    // A failed name look-up is swallowed and falls through to numeric parsing, which then rejects
    // a name such as "card01" as not an IPv4 address.
    if (std::isalpha(static_cast<unsigned char>(host[0]))) {
        try {
            address = platform::TcpSocket::Resolve(host, port, false, AF_INET).front();
            resolved = true;
        } catch (const platform::EIoError&) {
        }
    }
    if (!resolved) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        if (inet_pton(AF_INET, host, &in.sin_addr) != 1) {
            error = std::string("Connect failed: not an IPv4 address: ") + host;
            return 0;
        }
        std::memcpy(&address.storage, &in, sizeof in);
        address.length = sizeof in;
    }
    try {
        // Seconds become milliseconds here: a timeout of 3 is passed on as 3000.
        socket_.Connect(address, timeoutSeconds * 1000);
        socket_.SetBufferSizes(kSocketBufferSize, kSocketBufferSize);
        socket_.SetNoDelay(true);
        return 1;
    } catch (const platform::ETimeout&) {
        error = "Connect time out(Max is " + std::to_string(timeoutSeconds) + " seconds)";
    } catch (const platform::EIoError& e) {
        error = std::string("Connect failed: ") + e.what();
    }
    // Closing after a failed connect leaves IsOpen false for the next call.
    socket_.Close();
    return 0;
}

int CWinSocket::Send(const uint8_t* buffer, int length, std::string& error) {
    if (!socket_.IsOpen()) {
        error = "Invalidate socket!";
        return 0;
    }
    if (!started_) {
        error = kNotStarted;
        return 0;
    }
    // A zero or negative length sends nothing and counts as success.
    if (length < 1) return 1;
    try {
        socket_.Send(buffer, static_cast<size_t>(length), kSendTimeoutMs);
        return 1;
    } catch (const platform::EConnectionClosed& e) {
        error = e.what();
        return -1;
    } catch (const platform::EIoError& e) {
        error = std::string("Socket send error: ") + e.what();
        return 0;
    }
}

int CWinSocket::Receive(uint8_t* buffer, int size, int& count, std::string& error) {
    std::lock_guard lock(receiveMutex_);
    count = 0;
    if (!socket_.IsOpen()) {
        error = "Invalidate socket!";
        return 0;
    }
    if (!buffer || size <= 0) return 0;
    if (!started_) {
        error = kNotStarted;
        return 0;
    }
    try {
        // A wait of 0 takes only what is already waiting, so a result of 1 may come with count 0.
        count = static_cast<int>(socket_.Receive(buffer, static_cast<size_t>(std::min(kMaxReceive, size)), 0));
        return 1;
    } catch (const platform::EConnectionClosed& e) {
        error = e.what();
    } catch (const platform::EIoError& e) {
        error = std::string("Socket receive error: ") + e.what();
    }
    return 0;
}

bool CWinSocket::WaitReadable(int timeoutMs) {
    try {
        return socket_.IsOpen() && socket_.WaitReadable(timeoutMs);
    } catch (const platform::EIoError&) {
        return false;
    }
}

void CWinSocket::Close() { socket_.Close(); }

}  // namespace cardcontrol
