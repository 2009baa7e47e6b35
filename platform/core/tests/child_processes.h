#pragma once
#include <sys/wait.h>
#include <unistd.h>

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
