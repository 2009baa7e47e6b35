#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace testsupport {

// The raw bytes a simulated peer saw, in arrival order, safe to read from the test thread.
class RawByteLog {
public:
    void Append(const uint8_t* bytes, size_t count);
    std::vector<uint8_t> Bytes() const;
    size_t Size() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> bytes_;
};

}  // namespace testsupport
