#pragma once
#include <chrono>
#include <thread>

namespace testsupport {

// Polls until pred holds or timeoutMs passes; returns the last answer of pred.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Milliseconds from since until now.
inline long long MsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace testsupport
