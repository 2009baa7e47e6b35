#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/io/thread.h"

class TRdfSources;

// Copies the source files of a schedule that changed on disk over their working copies,
// away from the user-interface thread. When any changed it calls onChanged there (through
// Synchronize), and onRefused with the notices of the files it did not take; at the end it
// clears the running flag.
class TRdfRefreshThread {
public:
    TRdfRefreshThread(TRdfSources& sources, std::atomic<bool>& running, std::function<void()> onChanged,
                      std::function<void(std::vector<std::string>)> onRefused = {});
    // Asks the thread to end and waits for it.
    ~TRdfRefreshThread();
    TRdfRefreshThread(const TRdfRefreshThread&) = delete;
    TRdfRefreshThread& operator=(const TRdfRefreshThread&) = delete;

    // Sets the running flag and starts; false (flag cleared) when no thread could start.
    bool Start();
    bool WaitFor(std::chrono::milliseconds timeout) { return thread_.WaitFor(timeout); }

private:
    void Execute(platform::Thread& self);

    TRdfSources& sources_;
    std::atomic<bool>& running_;
    std::function<void()> onChanged_;
    std::function<void(std::vector<std::string>)> onRefused_;
    platform::Thread thread_;
};
