#pragma once

namespace platform {

// A flag that wakes poll()-based waits on other threads. Owners of a blocking wait add
// Fd() to their poll set, so Signal() from any thread ends the wait at once.
class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    void Signal();
    void Clear();
    bool IsSignaled() const;
    // Waits until signalled or timeoutMs passes; true when signalled.
    bool Wait(int timeoutMs) const;
    // Readable while signalled.
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace platform
