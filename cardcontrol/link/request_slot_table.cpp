/*
 * Implements the table's hand-over steps: each one changes its flags while holding the mutex and
 * then notifies the condition variable, so a waiter that tests its predicate under the same lock
 * cannot miss the change.
 */
#include "cardcontrol/link/request_slot_table.h"

namespace cardcontrol {

void RequestSlotTable::Post() {
    {
        std::lock_guard lock(mutex_);
        pending = 1;
    }
    changed_.notify_all();
}

bool RequestSlotTable::WaitDone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return pending == 0; });
}

bool RequestSlotTable::RequestCancel() {
    std::lock_guard lock(mutex_);
    if (pending != 1) return false;
    cancel = 1;
    return true;
}

void RequestSlotTable::FinishBatch(bool allServed) {
    {
        std::lock_guard lock(mutex_);
        allDone = allServed ? 1 : 0;
        pending = 0;
        cancel = 0;
    }
    changed_.notify_all();
}

void RequestSlotTable::ClearPending() {
    {
        std::lock_guard lock(mutex_);
        pending = 0;
    }
    changed_.notify_all();
}

void RequestSlotTable::WakeAll() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

}  // namespace cardcontrol
