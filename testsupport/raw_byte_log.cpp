/*
 * Every access to the byte vector takes the one mutex, so a peer thread can append while the test
 * reads. Bytes returns a copy taken under the lock.
 */
#include "testsupport/raw_byte_log.h"

namespace testsupport {

void RawByteLog::Append(const uint8_t* bytes, size_t count) {
    std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

std::vector<uint8_t> RawByteLog::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t RawByteLog::Size() const {
    std::lock_guard lock(mutex_);
    return bytes_.size();
}

void RawByteLog::Clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
}

}  // namespace testsupport
