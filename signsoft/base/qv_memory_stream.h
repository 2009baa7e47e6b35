#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/core/stream.h"

// A stream over a block of memory it does not own (a clipboard block, a record inside a
// larger buffer). Writing never grows the block.
class TQVMemoryStream : public platform::Stream {
public:
    TQVMemoryStream(void* data, size_t size) : data_(static_cast<uint8_t*>(data)), size_(size) {}

    size_t Read(void* buffer, size_t count) override;
    // Copies what fits before the end of the block and returns how many bytes that was.
    size_t WriteAtMost(const void* buffer, size_t count);
    // Raises platform::EStreamError when the block cannot take all count bytes; what fits
    // is written first.
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, platform::SeekOrigin origin) override;
    uint64_t Size() const override { return size_; }

private:
    uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
