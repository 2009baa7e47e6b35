#pragma once
#include <chrono>
#include <functional>
#include <tuple>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/message_window.h"

namespace uitest {

struct Message {
    platform::UINT message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// Runs the message loop until done() holds or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) platform::Application::ProcessMessages();
    return done();
}

}  // namespace uitest
