#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <vector>

// Runs work(c) for c = 0 .. count - 1, each in a child process of its own, all at once.
// True when every child could be started and its work returned true.
template <typename Work>
bool RunInChildProcesses(int count, Work work) {
    std::vector<pid_t> children;
    bool ok = true;
    for (int c = 0; c < count; ++c) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            ok = false;
            break;
        }
        if (pid == 0) ::_exit(work(c) ? 0 : 1);
        children.push_back(pid);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok;
}

// Runs work in a child process and gives the text work returned; a text in parentheses when
// the child raised an exception or gave no answer within a minute.
template <typename Work>
std::string AnswerOfChildProcess(Work work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child < 0) return "(no child process)";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string answer;
        try {
            answer = work();
        } catch (const std::exception& e) {
            answer = std::string("(exception) ") + e.what();
        }
        for (size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(pipeFds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    bool ended = false;
    for (;;) {
        pollfd in{pipeFds[0], POLLIN, 0};
        if (::poll(&in, 1, 60000) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    if (!ended) ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return ended ? answer : "(no answer)";
}

// A child process that runs work(ready) until the object goes (it is killed then): work calls
// ready(true) once it is ready, or ready(false) when it cannot be; the object waits for that
// word, a minute at most.
class ChildUntilGone {
public:
    template <typename Work>
    explicit ChildUntilGone(Work work) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            work([&](bool ok) {
                const char word = ok ? 'y' : 'n';
                (void)!::write(ready[1], &word, 1);
            });
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char word = 0;
        pollfd answer{ready[0], POLLIN, 0};
        ready_ = child_ > 0 && ::poll(&answer, 1, 60000) == 1 && ::read(ready[0], &word, 1) == 1 && word == 'y';
        ::close(ready[0]);
    }
    ~ChildUntilGone() {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    ChildUntilGone(const ChildUntilGone&) = delete;
    ChildUntilGone& operator=(const ChildUntilGone&) = delete;
    bool Ready() const { return ready_; }

private:
    pid_t child_ = -1;
    bool ready_ = false;
};
