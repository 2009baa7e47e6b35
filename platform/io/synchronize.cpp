/*
 * Hands calls from worker threads to the one dispatch thread through a single process-wide queue
 * that one mutex guards. A worker in Synchronize queues a Call kept on its own stack, wakes the
 * dispatcher and sleeps on the condition variable until the call is marked done. The dispatch
 * thread pops and runs calls in ServePendingCalls or WaitServing, with the lock released while
 * each one runs. The dispatcher is installed and removed under the same lock, and removing it
 * fails every queued call so that no worker waits for ever.
 */
#include "platform/io/synchronize.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace platform {

namespace {

// One handed-over call; it lives on the stack of the worker that waits for it.
struct Call {
    // Points at the caller's function; this stays valid because the caller blocks in Synchronize
    // until done is set.
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;
};

struct CallQueue {
    std::mutex mutex;
    // Signalled when a call is queued or finished and by NotifyWaiters.
    std::condition_variable changed;
    std::deque<Call*> calls;
    Dispatcher* dispatcher = nullptr;
};

// Created on first use, so any thread may reach the queue before a dispatcher exists.
CallQueue& Queue() {
    static CallQueue queue;
    return queue;
}

bool OnDispatchThread(const CallQueue& queue) { return queue.dispatcher && queue.dispatcher->IsDispatchThread(); }

// Runs the oldest call with the lock released, then marks it done.
void RunFront(CallQueue& queue, std::unique_lock<std::mutex>& lock) {
    Call* call = queue.calls.front();
    // Popped while the lock is still held, so no second serving loop can take the same call.
    queue.calls.pop_front();
    // The mutex is not recursive and fn may call functions here that lock it, so fn runs unlocked.
    lock.unlock();
    try {
        (*call->fn)();
    } catch (...) {
        // Kept for the worker, which rethrows it on its own thread after waking.
        call->error = std::current_exception();
    }
    lock.lock();
    call->done = true;
    // notify_all because every waiting worker and WaitServing share one condition variable, and
    // each checks its own condition.
    queue.changed.notify_all();
}

std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
    // Capped at a year so that a huge timeout, such as milliseconds::max(), cannot overflow the
    // time_point when it is added to now.
    constexpr auto kLongest = std::chrono::hours(24 * 365);
    const auto now = std::chrono::steady_clock::now();
    return timeout >= kLongest ? now + kLongest : now + timeout;
}

}  // namespace

namespace {

// Installs the dispatcher with the queue locked; returns the one before.
Dispatcher* Install(CallQueue& queue, Dispatcher* dispatcher) {
    Dispatcher* previous = queue.dispatcher;
    queue.dispatcher = dispatcher;
    if (queue.calls.empty()) return previous;
    if (dispatcher) {
        // A new dispatcher is woken at once so that it serves the calls that were already waiting.
        dispatcher->Wake();
        return previous;
    }
    // Nobody is left to run them: their workers must not wait for ever.
    for (Call* call : queue.calls) {
        call->error = std::make_exception_ptr(std::logic_error("Synchronize: the user-interface thread is gone"));
        call->done = true;
    }
    queue.calls.clear();
    queue.changed.notify_all();
    return previous;
}

}  // namespace

Dispatcher* SetDispatcher(Dispatcher* dispatcher) {
    CallQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    return Install(queue, dispatcher);
}

bool SetDispatcherIfNone(Dispatcher* dispatcher) {
    CallQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    if (queue.dispatcher) return false;
    Install(queue, dispatcher);
    return true;
}

bool IsDispatchThread() {
    CallQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    return OnDispatchThread(queue);
}

void Synchronize(const std::function<void()>& fn) {
    CallQueue& queue = Queue();
    Call call{&fn, false, nullptr};
    {
        std::unique_lock lock(queue.mutex);
        if (!queue.dispatcher) throw std::logic_error("Synchronize: no user-interface thread");
        // The dispatch thread runs fn itself: if it queued the call, it would wait for the very
        // thread that has to serve it.
        if (queue.dispatcher->IsDispatchThread()) {
            lock.unlock();
            fn();
            return;
        }
        queue.calls.push_back(&call);
        queue.dispatcher->Wake();
        // Wakes a dispatch thread sleeping in WaitServing, which serves calls without relying on
        // Wake.
        queue.changed.notify_all();
        queue.changed.wait(lock, [&] { return call.done; });
    }
    if (call.error) std::rethrow_exception(call.error);
}

int ServePendingCalls() {
    CallQueue& queue = Queue();
    std::unique_lock lock(queue.mutex);
    // Off the dispatch thread nothing runs, and the result is 0.
    if (!OnDispatchThread(queue)) return 0;
    int served = 0;
    while (!queue.calls.empty()) {
        RunFront(queue, lock);
        ++served;
    }
    return served;
}

bool WaitServing(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = DeadlineAfter(timeout);
    CallQueue& queue = Queue();
    std::unique_lock lock(queue.mutex);
    for (;;) {
        // Handed-over calls run before done() is checked, so a worker's call that the condition
        // depends on is not left waiting.
        if (!queue.calls.empty() && OnDispatchThread(queue)) {
            RunFront(queue, lock);
            continue;
        }
        if (done()) return true;
        // On time-out, done() is checked once more, because it may have become true just at the
        // deadline.
        if (queue.changed.wait_until(lock, deadline) == std::cv_status::timeout) return done();
    }
}

void NotifyWaiters() {
    CallQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    queue.changed.notify_all();
}

// thread_ is declared before previous_, so it is set before SetDispatcher(this) makes the object
// visible to other threads.
PlainDispatcher::PlainDispatcher() : thread_(std::this_thread::get_id()), previous_(SetDispatcher(this)) {}

PlainDispatcher::~PlainDispatcher() { SetDispatcher(previous_); }

bool PlainDispatcher::IsDispatchThread() const { return std::this_thread::get_id() == thread_; }

}  // namespace platform
