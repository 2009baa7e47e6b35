/*
 * Reads and writes a fixed memory block at a position that Seek may move anywhere from 0 upward,
 * while reads and writes clamp to the block.
 */
#include "signsoft/base/qv_memory_stream.h"

#include <algorithm>
#include <cstring>

size_t TQVMemoryStream::Read(void* buffer, size_t count) {
    // Seek may leave pos_ past size_. In that case nothing is copied and 0 is returned, because
    // the subtraction size_ - pos_ is never done.
    const size_t n = pos_ < size_ ? std::min(count, size_ - pos_) : 0;
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
}

size_t TQVMemoryStream::WriteAtMost(const void* buffer, size_t count) {
    const size_t n = pos_ < size_ ? std::min(count, size_ - pos_) : 0;
    if (n) std::memcpy(data_ + pos_, buffer, n);
    pos_ += n;
    return n;
}

void TQVMemoryStream::Write(const void* buffer, size_t count) {
    // A short write has already advanced pos_ by the bytes that fit when this raises.
    if (WriteAtMost(buffer, count) != count) throw platform::EStreamError("Stream write error");
}

uint64_t TQVMemoryStream::Seek(int64_t offset, platform::SeekOrigin origin) {
    const int64_t base = origin == platform::SeekOrigin::Begin     ? 0
                         : origin == platform::SeekOrigin::Current ? static_cast<int64_t>(pos_)
                                                                   : static_cast<int64_t>(size_);
    const int64_t target = base + offset;
    // Only a target below 0 is refused, and pos_ then stays as it was. A target past the end is
    // kept.
    if (target < 0) throw platform::EStreamError("Stream seek error");
    pos_ = static_cast<size_t>(target);
    return pos_;
}
