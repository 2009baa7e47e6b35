#include "platform/core/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"

namespace platform {

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {
    folderPath_ = CreatePrivateTempFolder("ledsuite-staged-");
    // Held from now on: only a folder of this user's that nobody else may enter serves.
    folder_ = FileDescriptor(::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int error = folder_.Valid() ? 0 : errno;
    struct stat st {};
    if (error == 0 && ::fstat(folder_.Get(), &st) != 0) error = errno;
    if (error == 0 && (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) error = EACCES;
    if (error != 0) {
        folder_ = FileDescriptor();
        throw EStreamError("Cannot create a temporary folder \"" + folderPath_ + "\". " + std::strerror(error), error);
    }
    const size_t slash = path_.rfind('/');
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") name_ = "staged";
    // Reached through the held folder where /proc is mounted; else by the folder's name, which
    // only this user may change.
    const std::string held = DescriptorPath(folder_.Get());
    staged_ = (::access(held.c_str(), F_OK) == 0 ? held : folderPath_) + "/" + name_;
}

StagedFile::~StagedFile() {
    if (!folder_.Valid()) return;
    ::unlinkat(folder_.Get(), name_.c_str(), 0);
    ::rmdir(folderPath_.c_str());
}

void StagedFile::Place() { ReplaceFileWith(path_, staged_); }

}  // namespace platform
