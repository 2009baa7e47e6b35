/*
 * Start hands StartSystemThread a wrapper that runs the body, then sets finished_ and notifies
 * waiters. Terminate raises the flag and the cancel signal. WaitFor waits on finished_, serving
 * Synchronize calls when on the dispatch thread, and then joins.
 */
#include "platform/io/thread.h"

#include <system_error>

#include "platform/io/synchronize.h"

namespace platform {

namespace {
std::atomic<bool> g_failStarts{false};
}

void Thread::FailStartsForTesting(bool fail) { g_failStarts = fail; }

Thread::Thread(Body body) : body_(std::move(body)) {}

Thread::~Thread() {
    Terminate();
    // WaitFor rather than a bare join: on the dispatch thread the body may be waiting in
    // Synchronize.
    while (!WaitFor(std::chrono::hours(1))) {
    }
}

bool Thread::Start() {
    if (started_) return false;
    // A failed start leaves started_ false, so Start can be called again.
    started_ = StartSystemThread(thread_, [this] {
        body_(*this);
        // finished_ is only set after the body returns, so WaitFor never joins a thread still
        // running the body.
        finished_.Set();
        NotifyWaiters();
    });
    return started_;
}

void Thread::Terminate() {
    terminated_ = true;
    cancel_.Signal();
}

bool Thread::WaitFor(std::chrono::milliseconds timeout) {
    if (!started_) return true;
    const bool finished = IsDispatchThread() ? WaitServing([this] { return finished_.IsSet(); }, timeout)
                                             : finished_.Wait(timeout);
    if (!finished) return false;
    // The joinable check lets WaitFor be called again after the thread was joined.
    if (thread_.joinable()) thread_.join();
    return true;
}

bool StartSystemThread(std::thread& thread, std::function<void()> body) {
    if (g_failStarts) return false;
    try {
        thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace platform
