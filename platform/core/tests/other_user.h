#pragma once
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>

// Another user than the one the tests run as, for files that belong to someone else and for
// saves made by someone else: "nobody", who owns nothing here.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Only root may give files to another user or act as one.
inline bool CanActAsOtherUser() { return ::geteuid() == 0; }

// Runs work in a child process that has become kOtherUser (in kOtherGroup only) and gives
// the text work returned; a text in parentheses when the child could not become that user,
// raised an exception or gave no answer within a minute.
template <typename Work>
std::string AsOtherUser(Work work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child < 0) return "(no child process)";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string answer = "(cannot become another user)";
        const gid_t groups[] = {kOtherGroup};
        if (::setgroups(1, groups) == 0 && ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) == 0 &&
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0) {
            try {
                answer = work();
            } catch (const std::exception& e) {
                answer = std::string("(exception) ") + e.what();
            }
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
