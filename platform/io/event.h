#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A set/clear flag that threads can wait on with a time-out. A manual-reset event stays
// set until Reset(); an auto-reset event releases one waiter and clears itself.
class Event {
public:
    explicit Event(bool manualReset = true, bool initiallySet = false)
        : manualReset_(manualReset), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was set within the time-out.
    bool Wait(std::chrono::milliseconds timeout);

private:
    const bool manualReset_;
    bool set_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace platform
