#pragma once
#include <chrono>
#include <thread>

namespace testsupport {

// Polls until pred holds or timeoutMs passes; returns the last answer of pred.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
