/*
 * Owns the program's single open link behind one mutex. Take waits on a condition variable until
 * no link is held, Free empties the slot and wakes those waiters, and Replace swaps links without
 * waiting. UserBreak forwards a break only while its link is still the one held.
 */
#include "signsoft/comm/active_link.h"

#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/communication.h"

TActiveLink ActiveCommunication;

TActiveLink::~TActiveLink() = default;

TCommunication* TActiveLink::Take(std::unique_ptr<TCommunication> link, const std::function<bool()>& cancelled) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (cancelled && cancelled()) throw EQvappException(qeUserBreak);
        if (!link_) break;
        // The timed wait makes cancelled be polled every interval even when no Free notifies.
        freed_.wait_for(lock, pollInterval_);
    }
    link_ = std::move(link);
    return link_.get();
}

TCommunication* TActiveLink::Replace(std::unique_ptr<TCommunication> link) {
    std::unique_ptr<TCommunication> old;
    std::lock_guard lock(mutex_);
    old = std::move(link_);
    link_ = std::move(link);
    // The old link is destroyed while the lock is still held, so UserBreak cannot reach it during
    // its destruction.
    old.reset();
    return link_.get();
}

TCommunication* TActiveLink::Get() const {
    std::lock_guard lock(mutex_);
    return link_.get();
}

void TActiveLink::Free() {
    {
        std::lock_guard lock(mutex_);
        link_.reset();
    }
    // Waiters are notified after the lock is released, so a woken taker can take the mutex at
    // once.
    freed_.notify_all();
}

void TActiveLink::UserBreak(const TCommunication* link) {
    std::lock_guard lock(mutex_);
    if (link_ && link_.get() == link) link_->UserBreak();
}
