#pragma once
// Mounts that a test makes without touching the machine's: a child process in a mount
// namespace of its own (a bind-mounted file, a machine without /proc). Only root may make one.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "child_processes.h"

// The start of the answer where no mount namespace could be made.
constexpr char kNoMountNamespace[] = "(no mount namespace: ";
inline bool NoMountNamespace(const std::string& answer) { return answer.rfind(kNoMountNamespace, 0) == 0; }

// The text work gave in a child process in a private mount namespace; the child's mounts go
// with it.
template <typename Work>
std::string InOwnMountNamespace(Work work) {
    return AnswerOfChildProcess([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kNoMountNamespace + std::string(std::strerror(errno)) + ")";
        return work();
    });
}

// The same with an empty /proc, as on a machine (a chroot, a sandbox) that mounts none.
template <typename Work>
std::string WithoutProc(Work work) {
    return InOwnMountNamespace([&]() -> std::string {
        if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            return kNoMountNamespace + std::string("cannot cover /proc, ") + std::strerror(errno) + ")";
        return work();
    });
}
