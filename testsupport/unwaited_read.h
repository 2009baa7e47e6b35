#pragma once
// A reader tried against a FIFO without a writer: a reader that waits on it would hang the
// test, so a guard lets it go, should it still wait after a long while, by a writer that
// opens the FIFO and goes. Header only, for the tests of any folder.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// While it lives, a reader that waits on the FIFO at path for a long while is let go. The
// time-out only ends a test that would otherwise hang.
class FifoRelease {
public:
    explicit FifoRelease(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Watch(); }) {}
    ~FifoRelease() { Stop(); }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // True when a reader had to be let go.
    bool Released() const {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(20), [this] { return stopped_; })) return;
        // A writer that comes and goes ends the reader's wait (and its reads, at the end of data).
        while (!changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; })) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                released_ = true;
            }
        }
    }

    const std::string fifo_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    bool released_ = false;
    std::thread thread_;
};

// What ReadWithoutWaiting gives for a reader that had to be let go.
inline constexpr const char* kWaitedOnFifo = "(waited on the FIFO)";

// Runs read, which reads the FIFO at fifo (directly, through a link or as a file it names)
// and gives its failure text ("" when it read). Gives that text, or kWaitedOnFifo when the
// reader waited for a writer.
inline std::string ReadWithoutWaiting(const std::string& fifo, const std::function<std::string()>& read) {
    FifoRelease release(fifo);
    const std::string text = read();
    release.Stop();
    return release.Released() ? kWaitedOnFifo : text;
}

}  // namespace testsupport
