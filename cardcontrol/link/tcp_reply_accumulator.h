#pragma once
#include <cstddef>
#include <cstdint>

#include "cardcontrol/link/card_frame.h"

namespace cardcontrol {

constexpr size_t kTcpReplyBufferSize = 10240;

// The TCP send thread's reply accumulator. Received bytes are appended; the first frame in
// it, a CardFrame ("QZL") or a DataHubFrame ("QDF") whichever starts first, is parsed and
// dropped with everything before it.
class TcpReplyAccumulator {
public:
    void Clear() { fill_ = 0; }
    // The card address of the reply; -1 (at creation): any. A whole CardFrame from another
    // address (a gateway may carry several cards) is passed over, as on a serial line.
    void ExpectAddress(int address) { expected_ = address; }
    size_t Fill() const { return fill_; }
    // Appends; when the bytes would reach the buffer size, what was gathered is dropped first.
    void Append(const uint8_t* bytes, size_t count);
    // Parses the first frame. Returns -3 while no whole frame is there yet; for a
    // CardFrame 0 ('C'), 1 ('E', data to out), 2 ('R'), 3 (other type), -2 ('e'), -1 (bad
    // length or sum); for a DataHubFrame 1 (the whole frame to out) or -1 (bad length or
    // sum). out needs room for kTcpReplyBufferSize bytes; kind (when given) tells which
    // frame was parsed.
    int FindReplyFrame(uint8_t* out, size_t& count, ReplyFrame* kind = nullptr);

private:
    int FindFirstFrame(uint8_t* out, size_t& count, ReplyFrame* kind);
    int ParseCardFrame(size_t p, uint8_t* out, size_t& count);
    int ParseDataHubFrame(size_t p, uint8_t* out, size_t& count);
    // Removes the first k bytes.
    void Drop(size_t k);

    uint8_t bytes_[kTcpReplyBufferSize] = {};
    size_t fill_ = 0;
    int expected_ = -1;
};

}  // namespace cardcontrol
