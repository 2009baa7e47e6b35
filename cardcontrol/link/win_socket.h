#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/io/tcp_socket.h"

namespace cardcontrol {

// A blocking-style TCP client over platform::TcpSocket with the card control's error
// texts. Receive is serialised by the wrapper's mutex.
class CWinSocket {
public:
    CWinSocket();
    virtual ~CWinSocket();
    CWinSocket(const CWinSocket&) = delete;
    CWinSocket& operator=(const CWinSocket&) = delete;

    // Counts one start of the socket library for this wrapper; always succeeds here.
    bool InitWinSocket();
    // Module-wide count of successful starts.
    static int StartCount();

    // Connects to host:port. A host beginning with a letter is looked up by name (its
    // first IPv4 address); otherwise, or when the look-up fails, it must be a dotted IPv4
    // address. A refused connection fails at once. Returns 1 or 0 with error set.
    int Connect(const char* host, uint16_t port, int timeoutSeconds, std::string& error);
    // Sends all bytes: 1; peer gone: -1; other failure: 0.
    int Send(const uint8_t* buffer, int length, std::string& error);
    // Takes what is waiting now, at most min(1,224, size) bytes: 1 with count (0 when
    // nothing waits); 0 on failure or when the peer closed.
    int Receive(uint8_t* buffer, int size, int& count, std::string& error);
    // Waits up to timeoutMs for data; false on time-out, failure or cancel.
    bool WaitReadable(int timeoutMs);
    void Close();
    bool IsOpen() const { return socket_.IsOpen(); }
    // Wakes and cancels a wait of another thread.
    platform::CancelSignal& Cancel() { return socket_.Cancel(); }

private:
    bool started_ = false;
    std::mutex receiveMutex_;
    platform::TcpSocket socket_;
};

}  // namespace cardcontrol
