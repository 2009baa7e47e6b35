#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/io/cancel_signal.h"
#include "platform/io/event.h"

namespace platform {

// A worker thread that is created without running, started explicitly, asked to terminate
// and waited for with a time-out. The body polls Terminated() and may add Cancel().Fd()
// to its poll sets so that Terminate() wakes its blocking waits. Waiting on the dispatch
// thread (WaitFor, the destructor) runs the calls the body hands over with Synchronize
// meanwhile, so the two never wait for each other.
class Thread {
public:
    using Body = std::function<void(Thread&)>;

    explicit Thread(Body body);
    // Asks the body to terminate and waits for it.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body; false when the system could not create the thread (or it was
    // started before).
    bool Start();
    // Asks the body to end: sets the flag and wakes waits on Cancel().
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Started() const { return started_; }
    bool Finished() const { return finished_.IsSet(); }
    // True when the body has ended within the time-out; the thread is then joined.
    bool WaitFor(std::chrono::milliseconds timeout);
    CancelSignal& Cancel() { return cancel_; }

    // Makes every following Start() and StartSystemThread fail, as when the system is out
    // of threads.
    static void FailStartsForTesting(bool fail);

private:
    Body body_;
    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    Event finished_;
    CancelSignal cancel_;
};

// Runs body on a new system thread held by thread; false when the system has no thread to
// give (thread is then left as it was).
bool StartSystemThread(std::thread& thread, std::function<void()> body);

}  // namespace platform
