#pragma once
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "child_processes.h"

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
    return AnswerOfChildProcess([&]() -> std::string {
        const gid_t groups[] = {kOtherGroup};
        if (::setgroups(1, groups) != 0 || ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            return "(cannot become another user)";
        return work();
    });
}
