#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace platform {

// The thread that owns the user interface, as workers see it: workers hand it calls with
// Synchronize and wait; it runs them from its message loop (ServePendingCalls) and while
// it waits for a worker (WaitServing), so a worker waiting in Synchronize never blocks a
// user-interface thread that waits for that worker.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // True on the thread that runs the handed-over calls.
    virtual bool IsDispatchThread() const = 0;
    // Called on any thread when a call was queued: the dispatch thread should run
    // ServePendingCalls soon.
    virtual void Wake() = 0;
};

// Installs the process's dispatcher (nullptr: none) and returns the one before. Calls
// still queued when the dispatcher is removed fail in their callers.
Dispatcher* SetDispatcher(Dispatcher* dispatcher);
// Installs the dispatcher only when none is installed; true when it was installed.
bool SetDispatcherIfNone(Dispatcher* dispatcher);
// True when a dispatcher is installed and this is its thread.
bool IsDispatchThread();

// Runs fn on the dispatch thread and waits for it to finish; on the dispatch thread it
// runs at once. An exception of fn is thrown again here. Throws std::logic_error when no
// dispatcher is installed or it is removed before running fn.
void Synchronize(const std::function<void()>& fn);

// Dispatch thread only: runs the calls waiting now; returns how many ran.
int ServePendingCalls();
// Dispatch thread only: waits until done() holds or the time-out passes, running every
// call that workers hand over meanwhile; returns done(). done() is checked under the
// queue's lock: it must be quick and must not call the functions here. Whatever makes it
// true must call NotifyWaiters afterwards.
bool WaitServing(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Wakes WaitServing so that it checks its condition again (any thread).
void NotifyWaiters();

// The dispatcher of programs and tests without a message loop: the thread that creates
// it is the dispatch thread, and calls run when that thread waits for a worker or calls
// ServePendingCalls. It installs itself and puts the previous dispatcher back when it
// goes.
class PlainDispatcher : public Dispatcher {
public:
    PlainDispatcher();
    ~PlainDispatcher() override;
    PlainDispatcher(const PlainDispatcher&) = delete;
    PlainDispatcher& operator=(const PlainDispatcher&) = delete;

    bool IsDispatchThread() const override;
    void Wake() override {}

private:
    std::thread::id thread_;
    Dispatcher* previous_;
};

}  // namespace platform
