/*
 * Event keeps a flag guarded by a mutex, with a condition variable for waiters. Set wakes all
 * waiters for a manual-reset event and one waiter for an auto-reset event. Wait clears an
 * auto-reset event before returning.
 */
#include "platform/io/event.h"

namespace platform {

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    if (manualReset_) {
        changed_.notify_all();
    } else {
        changed_.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate handles spurious wake-ups. Clearing the flag while still holding the lock lets
    // only one waiter take an auto-reset event.
    if (!changed_.wait_for(lock, timeout, [this] { return set_; })) return false;
    if (!manualReset_) set_ = false;
    return true;
}

}  // namespace platform
