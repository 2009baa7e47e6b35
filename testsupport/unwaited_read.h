#pragma once
// A reader tried against a FIFO without a writer: a reader that waits on it would hang the
// test, so a guard lets it go, should it still wait after a long while, by a writer that
// opens the FIFO and goes; and a watch that tells whether anything opened a FIFO at all.
// Header only, for the tests of any folder.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// Tells whether anything opened the FIFO at path for reading while it lives (an O_PATH open
// is none): a writer's open waits until a reader opens it.
class FifoWatch {
public:
    explicit FifoWatch(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Watch(); }) {}
    ~FifoWatch() { Stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Ends the watch: whether a reader opened the FIFO meanwhile.
    bool Stop() {
        if (!thread_.joinable()) return opened_;
        stopping_ = true;
        // A reader of the watch's own lets the waiting writer go; it does not count.
        const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (reader >= 0) ::close(reader);
        return opened_;
    }

private:
    void Watch() {
        while (!stopping_) {
            const int writer = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
            if (writer < 0 && errno != EINTR) return;
            if (writer < 0) continue;
            if (!stopping_) opened_ = true;
            ::close(writer);
        }
    }

    const std::string fifo_;
    std::atomic<bool> stopping_{false}, opened_{false};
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
