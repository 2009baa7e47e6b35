#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

// Faults a simulated peer applies to what it sends. Tests flip them from their own thread.
struct FaultSwitches {
    std::atomic<bool> silence{false};      // send nothing
    std::atomic<int> delayMs{0};           // wait before sending
    std::atomic<bool> holdReplies{false};  // wait until cleared or passed (at most 5 s), then send
    mutable std::atomic<int> replyPasses{0};  // held replies to let go, one each
    std::atomic<int> noiseBytes{0};        // bytes of noise before the answer
    std::atomic<int> truncateBy{0};        // leave off the last n bytes
    std::atomic<bool> corruptLast{false};  // flip the last byte (the check of most frames)
    std::atomic<int> chunkSize{0};         // deliver in pieces of this size (0: at once)
    std::atomic<int> chunkDelayMs{0};      // pause between pieces

    void Reset();
};

// Sends bytes through write with the faults applied. Returns false when write failed.
bool DeliverWithFaults(const FaultSwitches& faults, std::vector<uint8_t> bytes,
                       const std::function<bool(const uint8_t*, size_t)>& write);

}  // namespace testsupport
