#pragma once
// A reader tried against a FIFO without a writer: a reader that waits on it would hang the
// test, so it runs on a thread of its own and, should it still wait after a long while, is
// let go by a writer that opens the FIFO and goes. Header only, for the tests of any folder.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace testsupport {

// What ReadWithoutWaiting gives for a reader that had to be let go.
inline constexpr const char* kWaitedOnFifo = "(waited on the FIFO)";

// Runs read, which reads the FIFO at fifo (directly, through a link or as a file it names)
// and gives its failure text ("" when it read). Gives that text, or kWaitedOnFifo when the
// reader waited for a writer. The time-out only ends a test that would otherwise hang.
inline std::string ReadWithoutWaiting(const std::string& fifo, const std::function<std::string()>& read) {
    std::future<std::string> result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return result.get();
    // A writer that comes and goes ends the reader's wait (and its reads, at the end of data).
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    result.get();
    return kWaitedOnFifo;
}

}  // namespace testsupport
