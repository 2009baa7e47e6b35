#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/file_descriptor.h"

namespace platform {

class FileLock;

// A lock that the user's programs on this machine take by name (a card's, a program's
// running copy), tried, never waited for: one object of one process holds it at a time,
// until the object goes or its process ends, however it ends. It is the lock (FileLock) of
// the file name in each of the user's runtime folders (UserRuntimeFolders), taken in all or
// none, so that two processes meet whatever their environment, and also when they found the
// folders at different moments. While held, each of those folders also carries a shared lock
// of its own: a cleaner of /tmp passes over a folder that someone holds a lock on, so a
// program that has run for weeks does not lose its lock files to it.
class UserLock {
public:
    // name: a file name, no path.
    explicit UserLock(const std::string& name);
    ~UserLock();
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;

    bool Held() const { return !locks_.empty(); }
    // Another holder has it.
    bool Busy() const { return busy_; }
    // Why it was not taken when no other holder has it: the runtime folders' error, or the
    // lock file's (FileLock's refusal, naming the file and why). Empty otherwise.
    const std::string& Error() const { return error_; }

private:
    std::vector<FileDescriptor> folders_;
    std::vector<std::unique_ptr<FileLock>> locks_;
    bool busy_ = false;
    std::string error_;
};

}  // namespace platform
