#pragma once
// Another user who watches a folder and locks each temporary entry of a save the moment it
// appears, every way an open for reading lets one lock a file (flock's exclusive lock, a
// read lock of fcntl), holding the last few, until the object goes.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "child_processes.h"
#include "other_user.h"

class TemporaryLocker {
public:
    // Locks the entries of folder whose names hold mark.
    TemporaryLocker(const std::string& folder, const std::string& mark)
        : child_([&](const auto& ready) {
              const gid_t groups[] = {kOtherGroup};
              const int events = ::setgroups(1, groups) == 0 &&
                                         ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) == 0 &&
                                         ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0
                                     ? ::inotify_init1(IN_CLOEXEC)
                                     : -1;
              const bool watching = events >= 0 && ::inotify_add_watch(events, folder.c_str(), IN_CREATE) >= 0;
              ready(watching);
              if (watching) Lock(events, folder, mark);
          }) {}
    bool Watching() const { return child_.Ready(); }

private:
    // In the child: until killed.
    static void Lock(int events, const std::string& folder, const std::string& mark) {
        int held[16];
        for (int& fd : held) fd = -1;
        size_t next = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof *event + event->len;
                if (event->len == 0 || !std::strstr(event->name, mark.c_str())) continue;
                const std::string path = folder + "/" + event->name;
                const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
                if (fd < 0) continue;
                (void)::flock(fd, LOCK_EX | LOCK_NB);
                struct flock range {};
                range.l_type = F_RDLCK;
                range.l_whence = SEEK_SET;
                (void)::fcntl(fd, F_OFD_SETLK, &range);
                if (held[next] >= 0) ::close(held[next]);
                held[next] = fd;
                next = (next + 1) % (sizeof held / sizeof held[0]);
            }
        }
    }

    ChildUntilGone child_;
};
