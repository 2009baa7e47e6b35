#include "platform/core/user_lock.h"

#include <chrono>

#include "platform/core/exception.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"

namespace platform {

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
        auto lock = std::make_unique<FileLock>(folder + name, std::chrono::milliseconds(0));
        if (!lock->Held()) {
            busy_ = lock->Busy();
            if (!busy_) error_ = "The lock file " + folder + name + " cannot be opened or locked.";
            locks_.clear();
            return;
        }
        locks_.push_back(std::move(lock));
    }
}

UserLock::~UserLock() = default;

}  // namespace platform
