/*
 * Builds and parses the card's byte frames. CardFrame::Build lays out the magic, address,
 * big-endian length, command, data and check sum, and the vector overload sizes a buffer and fills
 * it through the pointer overload. DataHubFrame::Build writes the other layout, with a
 * little-endian length and a sum over the data only. SerialReplyAccumulator keeps appended serial
 * bytes across Accumulate calls until Clear, then parses the first matching frame into a status.
 */
#include "cardcontrol/link/card_frame.h"

#include <algorithm>
#include <cstring>

#include "cardcontrol/link/card_status.h"

namespace cardcontrol {

uint8_t CardFrame::Sum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

size_t CardFrame::Build(uint8_t* out, uint8_t address, uint8_t command, const uint8_t* data,
                        size_t length) {
    std::memcpy(out, kMagic, 3);
    out[3] = address;
    out[4] = static_cast<uint8_t>(length >> 8);
    out[5] = static_cast<uint8_t>(length);
    out[6] = command;
    if (length > 0) std::memcpy(out + 7, data, length);
    // The sum covers length + 4 bytes from the address on: address 1, no data and command 'D'
    // (0x44) give 0x45.
    out[7 + length] = Sum(out + 3, length + 4);
    return length + kFrameOverhead;
}

std::vector<uint8_t> CardFrame::Build(uint8_t address, uint8_t command,
                                      const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame(data.size() + kFrameOverhead);
    Build(frame.data(), address, command, data.data(), data.size());
    return frame;
}

std::vector<uint8_t> DataHubFrame::Build(const std::vector<uint8_t>& data, uint8_t spare) {
    std::vector<uint8_t> frame(data.size() + 7);
    std::copy(kMagic, kMagic + 3, frame.begin());
    frame[3] = spare;
    frame[4] = static_cast<uint8_t>(data.size());
    frame[5] = static_cast<uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), frame.begin() + 6);
    frame.back() = CardFrame::Sum(data.data(), data.size());
    return frame;
}

int SerialReplyAccumulator::Accumulate(const uint8_t* received, size_t count, uint8_t* replyOut,
                                       uint16_t& replyLength) {
    if (!received || !replyOut || count == 0) return kStatusFailed;
    // A read that would pass the buffer is refused without being appended, so the bytes gathered
    // earlier stay.
    if (fill_ + count > sizeof bytes_) return kStatusOverflowOrError;
    std::memcpy(bytes_ + fill_, received, count);
    fill_ += count;
    if (fill_ < 3) return kStatusIncomplete;
    size_t p = 0;
    size_t n = 0;
    for (;;) {
        while (p + 3 <= fill_ && std::memcmp(bytes_ + p, CardFrame::kMagic, 3) != 0) ++p;
        if (p + 3 > fill_) return kStatusNoFrame;
        // Six bytes from the magic reach both length bytes, and the whole frame then needs n + 8
        // bytes.
        if (p + 6 > fill_) return kStatusIncomplete;
        n = (size_t{bytes_[p + 4]} << 8) | bytes_[p + 5];
        if (p + n + kFrameOverhead > fill_) return kStatusIncomplete;
        if (CardFrame::Sum(bytes_ + p + 3, n + 4) != bytes_[p + 7 + n]) return kStatusBadSum;
        // A whole frame for another address is stepped over, and the scan goes on after it.
        if (expected_ < 0 || bytes_[p + 3] == expected_) break;
        p += n + kFrameOverhead;
    }
    replyLength = 0;
    switch (bytes_[p + 6]) {
        case 'C':
            return kStatusAck;
        case 'E':
            std::memcpy(replyOut, bytes_ + p + 7, n);
            replyLength = static_cast<uint16_t>(n);
            return kStatusData;
        case 'R':
            return kStatusRejected;
        default:
            return kStatusOtherReply;
    }
}

}  // namespace cardcontrol
