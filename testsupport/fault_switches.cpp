/*
 * Applies the switches a test has set to the bytes a simulated peer sends, then hands the result
 * to the caller's write callback. DeliverWithFaults reads each switch when it reaches that step,
 * so a test thread may flip them mid-delivery. The steps run in a fixed order: silence, hold,
 * delay, corrupt, truncate, noise, then chunked writes. Reset puts every switch back to its
 * default.
 */
#include "testsupport/fault_switches.h"

#include <chrono>
#include <thread>

namespace testsupport {

void FaultSwitches::Reset() {
    silence = false;
    delayMs = 0;
    holdReplies = false;
    replyPasses = 0;
    noiseBytes = 0;
    truncateBy = 0;
    corruptLast = false;
    chunkSize = 0;
    chunkDelayMs = 0;
}

bool DeliverWithFaults(const FaultSwitches& faults, std::vector<uint8_t> bytes,
                       const std::function<bool(const uint8_t*, size_t)>& write) {
    if (faults.silence || bytes.empty()) return true;
    const auto holdEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (faults.holdReplies && std::chrono::steady_clock::now() < holdEnd) {
        int passes = faults.replyPasses;
        // Each successful exchange uses up exactly one pass. A lost race or a spurious failure
        // just sleeps 1 ms and tries again. After 5 s the reply is sent anyway.
        if (passes > 0 && faults.replyPasses.compare_exchange_weak(passes, passes - 1)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (faults.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delayMs));
    // The last byte is flipped before truncation, so with truncateBy 1 the flipped byte is the one
    // cut off.
    if (faults.corruptLast) bytes.back() ^= 0x5A;
    const size_t cut = static_cast<size_t>(faults.truncateBy.load());
    // A cut at or past the length leaves nothing: 4 bytes with truncateBy 6 send only noise.
    bytes.resize(cut >= bytes.size() ? 0 : bytes.size() - cut);
    std::vector<uint8_t> out;
    // Noise that holds no frame magic: the byte values stay below 'A'.
    for (int i = 0; i < faults.noiseBytes; ++i) out.push_back(static_cast<uint8_t>(0x20 + i % 0x20));
    out.insert(out.end(), bytes.begin(), bytes.end());
    const size_t chunk = faults.chunkSize > 0 ? static_cast<size_t>(faults.chunkSize.load()) : out.size();
    for (size_t at = 0; at < out.size(); at += chunk) {
        if (at > 0 && faults.chunkDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.chunkDelayMs));
        }
        // With 10 bytes and chunkSize 4, the writes are 4, 4 and 2 bytes. A failed write drops the
        // remaining pieces.
        if (!write(out.data() + at, std::min(chunk, out.size() - at))) return false;
    }
    return true;
}

}  // namespace testsupport
