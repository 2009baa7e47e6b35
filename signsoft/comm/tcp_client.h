#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/io/tcp_socket.h"

// A TCP client with connect and read time-outs, an input buffer that can be cleared and a
// write buffer that goes out on Flush or once it holds WriteThreshold bytes.
class TTcpClient {
public:
    std::string Host;
    uint16_t Port = 0;
    int ConnectTimeout = 1000;
    int ReadTimeout = 1000;
    // Buffered writes go out once this many bytes are waiting (0: every write at once).
    size_t WriteThreshold = 0;

    // Raises platform::EIoError (ETimeout when the host does not answer in time).
    void Connect();
    void Disconnect();
    bool Connected() const { return socket_.IsOpen(); }

    // Takes up to count bytes: what is buffered, else what comes within waitMs.
    // Returns 0 when nothing came; raises EConnectionClosed when the peer has closed.
    size_t ReadSome(void* buffer, size_t count, int waitMs);
    // Drops buffered input and what the socket holds now (not what comes meanwhile).
    void ClearInput();

    // Buffers the bytes, sending once the threshold is reached. Raises EIoError.
    void Write(const void* buffer, size_t count);
    // Sends what the write buffer holds.
    void Flush();
    // Forgets unsent output.
    void ClearOutput() { output_.clear(); }
    size_t PendingOutput() const { return output_.size(); }

    // Wakes a blocked wait at once (from any thread).
    platform::CancelSignal& Cancel() { return socket_.Cancel(); }

private:
    platform::TcpSocket socket_;
    std::vector<uint8_t> input_;
    size_t inputPos_ = 0;
    std::vector<uint8_t> output_;
};
