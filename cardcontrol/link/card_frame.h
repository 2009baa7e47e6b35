#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cardcontrol {

// Sizes shared by the slots, the frames and the workers.
constexpr size_t kFrameBufferSize = 9216;
constexpr size_t kFrameOverhead = 8;  // magic, address, length, command, check sum
constexpr size_t kMaxRequestData = kFrameBufferSize - kFrameOverhead;

// The card's frame, both directions: "QZL", address, data length N (big-endian),
// command or reply type, N data bytes, low 8 bits of the sum of address..data.
struct CardFrame {
    static constexpr uint8_t kMagic[3] = {'Q', 'Z', 'L'};

    // Writes the frame into out (room for length + 8 bytes) and returns its size.
    // length must not exceed kMaxRequestData.
    static size_t Build(uint8_t* out, uint8_t address, uint8_t command, const uint8_t* data,
                        size_t length);
    static std::vector<uint8_t> Build(uint8_t address, uint8_t command,
                                      const std::vector<uint8_t>& data);
    // Low 8 bits of the sum of count bytes.
    static uint8_t Sum(const uint8_t* bytes, size_t count);
};

// The second reply frame accepted over TCP: "QDF", one byte not interpreted, data length N
// (little-endian), N data bytes, low 8 bits of the sum of the data bytes.
struct DataHubFrame {
    static constexpr uint8_t kMagic[3] = {'Q', 'D', 'F'};
    static std::vector<uint8_t> Build(const std::vector<uint8_t>& data, uint8_t spare = 0);
};

// The frame a reply came in. Only a CardFrame's data are the card's answer to a request; a
// DataHubFrame is handed back whole, its header and check sum with its data.
enum class ReplyFrame : uint8_t { kNone, kCard, kDataHub };

// The serial worker's reply accumulator: bytes are appended per read and the first frame
// in it is parsed. Returns a status (kStatusData, kStatusAck, 2, 3, or -1 to -5 as the
// serial worker reports them); reply data go to replyOut (room for kFrameBufferSize).
// A whole frame from another address than the expected one is not the reply: the parser
// looks past it, and with nothing after it the status is kStatusNoFrame.
class SerialReplyAccumulator {
public:
    void Clear() { fill_ = 0; }
    // The card address of the reply; -1 (at creation): any.
    void ExpectAddress(int address) { expected_ = address; }
    size_t Fill() const { return fill_; }
    int Accumulate(const uint8_t* received, size_t count, uint8_t* replyOut, uint16_t& replyLength);

private:
    uint8_t bytes_[kFrameBufferSize] = {};
    size_t fill_ = 0;
    int expected_ = -1;
};

}  // namespace cardcontrol
