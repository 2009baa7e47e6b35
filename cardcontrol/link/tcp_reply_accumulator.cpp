/*
 * Collects a TCP connection's bytes in one fixed buffer and picks reply frames out of it. Append
 * adds the received bytes. FindReplyFrame repeatedly takes the earliest CardFrame or DataHubFrame
 * and skips whole CardFrames from another card address. Each parse step removes what it consumed
 * with Drop. Card replies yield their data and a status set by their type, while DataHub replies
 * are copied whole and count as data.
 */
#include "cardcontrol/link/tcp_reply_accumulator.h"

#include <cstring>

#include "cardcontrol/link/card_frame.h"
#include "cardcontrol/link/card_status.h"

namespace cardcontrol {

namespace {

// Position of the first occurrence of the 3-byte magic, or npos.
size_t FindMagic(const uint8_t* bytes, size_t fill, const uint8_t* magic) {
    for (size_t p = 0; p + 3 <= fill; ++p) {
        if (std::memcmp(bytes + p, magic, 3) == 0) return p;
    }
    // npos is the largest size_t, so a missing magic never compares as starting first.
    return static_cast<size_t>(-1);
}

}  // namespace

void TcpReplyAccumulator::Append(const uint8_t* bytes, size_t count) {
    if (count >= sizeof bytes_) {
        // More than the buffer holds at once: keep its tail.
        bytes += count - (sizeof bytes_ - 1);
        count = sizeof bytes_ - 1;
    }
    // Bytes that would not fit beside what is already held replace it, so fill_ always stays below
    // the buffer size.
    if (fill_ + count >= sizeof bytes_) fill_ = 0;
    std::memcpy(bytes_ + fill_, bytes, count);
    fill_ += count;
}

void TcpReplyAccumulator::Drop(size_t k) {
    if (k >= fill_) {
        fill_ = 0;
        return;
    }
    std::memmove(bytes_, bytes_ + k, fill_ - k);
    fill_ -= k;
}

namespace {
constexpr int kPassedOver = -100;  // a frame of another card, dropped: look again
}  // namespace

int TcpReplyAccumulator::FindReplyFrame(uint8_t* out, size_t& count, ReplyFrame* kind) {
    int status = kPassedOver;
    while (status == kPassedOver) status = FindFirstFrame(out, count, kind);
    return status;
}

int TcpReplyAccumulator::FindFirstFrame(uint8_t* out, size_t& count, ReplyFrame* kind) {
    count = 0;
    const size_t card = FindMagic(bytes_, fill_, CardFrame::kMagic);
    const size_t hub = FindMagic(bytes_, fill_, DataHubFrame::kMagic);
    // A frame's data may hold the other magic, so the frame that starts first is the reply.
    if (hub < card) {
        if (kind) *kind = ReplyFrame::kDataHub;
        return ParseDataHubFrame(hub, out, count);
    }
    if (card != static_cast<size_t>(-1)) {
        if (kind) *kind = ReplyFrame::kCard;
        return ParseCardFrame(card, out, count);
    }
    if (kind) *kind = ReplyFrame::kNone;
    return kStatusIncomplete;
}

int TcpReplyAccumulator::ParseCardFrame(size_t p, uint8_t* out, size_t& count) {
    if (fill_ - p < kFrameOverhead) return kStatusIncomplete;
    // The length is big-endian: bytes 0x01 0x02 give n = 258.
    const size_t n = (size_t{bytes_[p + 4]} << 8) | bytes_[p + 5];
    if (n > sizeof bytes_ - p - kFrameOverhead) {
        // A length that could never fit drops the frame start through its type byte, so the next
        // search moves past it.
        Drop(p + 7);
        return kStatusFailed;
    }
    if (fill_ - p < n + kFrameOverhead) return kStatusIncomplete;
    // The sum covers the address, both length bytes, the type and the n data bytes, and is
    // compared with the byte after the data.
    const bool sumRight = CardFrame::Sum(bytes_ + p + 3, n + 4) == bytes_[p + 7 + n];
    if (sumRight && expected_ >= 0 && bytes_[p + 3] != expected_) {
        Drop(p + n + kFrameOverhead);
        return kPassedOver;
    }
    const uint8_t type = bytes_[p + 6];
    if (type == 'e') {
        Drop(p + n + kFrameOverhead);
        return kStatusOverflowOrError;
    }
    int status = kStatusFailed;
    if (sumRight) {
        std::memcpy(out, bytes_ + p + 7, n);
        count = n;
        status = type == 'C' ? kStatusAck
               : type == 'E' ? kStatusData
               : type == 'R' ? kStatusRejected
                             : kStatusOtherReply;
    }
    Drop(p + n + kFrameOverhead);
    return status;
}

int TcpReplyAccumulator::ParseDataHubFrame(size_t p, uint8_t* out, size_t& count) {
    // A frame not yet whole waits for the rest.
    if (fill_ - p < 6) return kStatusIncomplete;
    // This length is little-endian: bytes 0x02 0x01 give n = 258, and the whole frame of magic,
    // three header bytes, data and sum is 265 bytes.
    const size_t n = size_t{bytes_[p + 4]} | (size_t{bytes_[p + 5]} << 8);
    if (n > sizeof bytes_ - p - 7) {
        Drop(p + 6);
        return kStatusFailed;
    }
    if (fill_ - p < n + 7) return kStatusIncomplete;
    int status = kStatusFailed;
    if (CardFrame::Sum(bytes_ + p + 6, n) == bytes_[p + 6 + n]) {
        // Unlike a CardFrame, the reply handed out is the whole frame, with header and sum
        // included.
        std::memcpy(out, bytes_ + p, n + 7);
        count = n + 7;
        status = kStatusData;
    }
    Drop(p + n + 7);
    return status;
}

}  // namespace cardcontrol
