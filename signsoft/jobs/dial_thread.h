#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/io/thread.h"

// The worker of the communication settings' Dial and Hang up: it dials the modem on the
// configured serial port (or hangs it up) over the program's one link, which it takes as
// the jobs do, so that it never frees a link a job is using. A call that connects keeps the
// link open (ModemConnected) for the jobs that follow.
//
// Status changes and the end are handed to the user-interface thread (OnStatus,
// OnTerminate) unless the thread was detached from its dialog meanwhile.
class TDialThread {
public:
    enum TResult { drNothing = 0, drConnected = 1, drHungUp = 2 };

    TDialThread();
    // Asks the worker to stop and waits for it.
    ~TDialThread();
    TDialThread(const TDialThread&) = delete;
    TDialThread& operator=(const TDialThread&) = delete;

    // Set before Start.
    std::string PhoneNumber;
    bool HangUpMode = false;
    std::function<void(const std::string& status)> OnStatus;
    std::function<void(TDialThread& thread)> OnTerminate;
    // The modem's guard times (tests shorten them); the real time by default.
    std::function<void(int ms)> GuardWait;

    // Do not call the dialog any more (any thread).
    std::atomic<bool> Detached{false};

    bool Start() { return thread_.Start(); }
    // Ends the dialogue at its next step; a pending wait for the link ends at once.
    void Terminate() { thread_.Terminate(); }
    bool Terminated() const { return thread_.Terminated(); }
    bool Finished() const { return thread_.Finished(); }
    bool WaitFor(std::chrono::milliseconds timeout) { return thread_.WaitFor(timeout); }

    TResult ReturnValue() const { return result_.load(); }
    std::string StatusText() const;

private:
    void Execute();
    void SetStatus(const std::string& text);

    std::atomic<TResult> result_{drNothing};
    mutable std::mutex mutex_;
    std::string status_;
    platform::Thread thread_;
};
