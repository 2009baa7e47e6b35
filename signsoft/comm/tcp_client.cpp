/*
 * Connect drops any old socket before opening a new one. ReadSome serves bytes from an 8192-byte
 * input buffer that one Receive refills only when it runs dry. Write gathers bytes in output_
 * until Flush, or the threshold, sends them in one Send. Disconnect and ClearInput both empty the
 * input buffer and reset its position, so no read returns bytes from before them.
 */
#include "signsoft/comm/tcp_client.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

#include "platform/io/io_error.h"

void TTcpClient::Connect() {
    // Also empties the buffers, so nothing from the earlier connection carries over.
    Disconnect();
    platform::TcpSocket socket;
    socket.Connect(Host, Port, ConnectTimeout);
    socket.SetNoDelay(true);
    // The member socket changes only once connect has succeeded; a throw leaves the client
    // disconnected.
    socket_ = std::move(socket);
}

void TTcpClient::Disconnect() {
    socket_.Close();
    input_.clear();
    inputPos_ = 0;
    output_.clear();
}

size_t TTcpClient::ReadSome(void* buffer, size_t count, int waitMs) {
    if (!socket_.IsOpen()) throw platform::EIoError("Not connected");
    // A refill may bring 0 bytes; take is then 0 and the call returns 0.
    if (inputPos_ == input_.size()) {
        input_.resize(8192);
        inputPos_ = 0;
        const size_t n = socket_.Receive(input_.data(), input_.size(), waitMs);
        input_.resize(n);
    }
    // For example, count 100 with 30 bytes still buffered returns 30, and the next call refills.
    const size_t take = std::min(count, input_.size() - inputPos_);
    std::memcpy(buffer, input_.data() + inputPos_, take);
    inputPos_ += take;
    return take;
}

void TTcpClient::ClearInput() {
    input_.clear();
    inputPos_ = 0;
    if (!socket_.IsOpen()) return;
    // Only what is there now: a peer that keeps sending cannot hold the clearing.
    int waiting = 0;
    // If the query fails, the buffered input is gone already and the socket is left as it is.
    if (::ioctl(socket_.Fd(), FIONREAD, &waiting) != 0) return;
    uint8_t chunk[4096];
    while (waiting > 0) {
        const size_t n = socket_.Receive(chunk, std::min(sizeof chunk, static_cast<size_t>(waiting)), 0);
        if (n == 0) return;
        waiting -= static_cast<int>(n);
    }
}

void TTcpClient::Write(const void* buffer, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    output_.insert(output_.end(), bytes, bytes + count);
    // With WriteThreshold 0 every write reaches the threshold and goes out at once.
    if (output_.size() >= WriteThreshold) Flush();
}

void TTcpClient::Flush() {
    if (output_.empty()) return;
    if (!socket_.IsOpen()) throw platform::EIoError("Not connected");
    // What could not be sent is dropped with the connection's error, never sent twice.
    std::vector<uint8_t> out;
    // The swap empties output_ before Send, so a throw from Send loses these bytes instead of
    // keeping them for the next Flush.
    out.swap(output_);
    socket_.Send(out.data(), out.size(), ReadTimeout);
}
