#include "platform/core/user_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>

#include "platform/core/exception.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"

namespace platform {

namespace {

// The folder, open with a shared lock that keeps cleaners out of it. Not valid where the
// folder cannot be opened (the lock of the file then says why) or a cleaner is going through
// it at this very moment: the lock is then held without this protection, as it would be where
// the cleaner asks for no lock at all.
FileDescriptor KeptFromCleaners(const std::string& folder) {
    try {
        const FileDescriptor place = OpenFolder(folder, "open the runtime folder");
        FileDescriptor open(::openat(place.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (open.Valid() && ::flock(open.Get(), LOCK_SH | LOCK_NB) == 0) return open;
    } catch (const EStreamError&) {
    }
    return {};
}

}  // namespace

UserLock::UserLock(const std::string& name) {
    std::vector<std::string> folders;
    try {
        folders = UserRuntimeFolders();
    } catch (const EStreamError& e) {
        error_ = e.what();
        return;
    }
    // In the folders' order, as every taker takes them, let go of at the first that another
    // holds: two takers never wait on each other's parts.
    for (const std::string& folder : folders) {
        folders_.push_back(KeptFromCleaners(folder));
        auto lock = std::make_unique<FileLock>(folder + name, std::chrono::milliseconds(0));
        if (!lock->Held()) {
            busy_ = lock->Busy();
            if (!busy_) {
                try {
                    lock->RequireHeld();
                } catch (const EStreamError& refusal) {
                    error_ = refusal.what();  // names the file and why
                }
            }
            locks_.clear();
            folders_.clear();
            return;
        }
        locks_.push_back(std::move(lock));
    }
}

UserLock::~UserLock() = default;

}  // namespace platform
