#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "testsupport/timing.h"

namespace iotest {

// A child process for the tests of two programs, or of one that must run out of something
// the test process must not. Ends it when the test does.
class ChildProcess {
public:
    // Runs body in a forked child; its result is the child's exit status. The child ends
    // without running the test program's destructors.
    explicit ChildProcess(const std::function<int()>& body) {
        pid_ = fork();
        if (pid_ == 0) {
            int status = 99;
            try {
                status = body();
            } catch (...) {
            }
            _exit(status);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Kill() { kill(pid_, SIGKILL); }
    // The exit status, or -1 when killed; -2 when it did not end within 10 s.
    int Wait() {
        int status = 0;
        const bool ended = testsupport::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 30000);
        if (!ended) return -2;
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// A one-way signal between the processes: the writer closes its end or writes a byte.
struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void Signal() {
        const char byte = 1;
        EXPECT_EQ(write(fds[1], &byte, 1), 1);
    }
    // Waits (at most timeoutMs) for a byte or the writer's end.
    bool Await(int timeoutMs = 10000) {
        pollfd p{fds[0], POLLIN, 0};
        char byte = 0;
        return poll(&p, 1, timeoutMs) == 1 && read(fds[0], &byte, 1) >= 0;
    }
    // A value of size bytes from one end to the other.
    bool Send(const void* data, size_t size) { return write(fds[1], data, size) == static_cast<ssize_t>(size); }
    bool Receive(void* data, size_t size, int timeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        return poll(&p, 1, timeoutMs) == 1 && read(fds[0], data, size) == static_cast<ssize_t>(size);
    }
    int fds[2] = {-1, -1};
};

}  // namespace iotest
