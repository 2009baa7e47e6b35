#include "platform/core/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/leftovers.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"

namespace platform {

namespace {

// The private folders are named after their process: "ledsuite-staged-1234-Xy12ab". A process
// killed while a library wrote its file leaves one behind; the next staged file of the user
// removes those that no live staged file holds.
constexpr char kFolderPrefix[] = "ledsuite-staged-";

// Empties and removes the folder name in temp (listed: an open of it), when it is a private
// folder of this user's.
void RemoveFolder(int temp, int listed, const struct stat& st, const std::string& name) {
    if (!S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0) return;
    DIR* folder = ::fdopendir(::fcntl(listed, F_DUPFD_CLOEXEC, 0));
    if (!folder) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    for (const std::string& file : names) ::unlinkat(::dirfd(folder), file.c_str(), 0);
    ::closedir(folder);
    ::unlinkat(temp, name.c_str(), AT_REMOVEDIR);
}

// Opens the folder just made at path (ending in "/") as held, when it is a folder of this
// user's that nobody else may enter, and marks it live: 0, else the errno (EEXIST: another
// process took it meanwhile as a leftover).
int HoldFolder(const std::string& path, FileDescriptor& held) {
    const std::string folder = path.substr(0, path.size() - 1);
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.Valid()) return errno;
    struct stat st {};
    if (::fstat(opened.Get(), &st) != 0) return errno;
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return EACCES;
    const size_t slash = folder.rfind('/');
    const FileDescriptor parent(::open(folder.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return errno;
    // The lock stays with the held descriptor, an open of the same file description as the
    // mark's.
    if (!MarkLive(opened.Get(), parent.Get(), folder.substr(slash + 1)).Valid()) return errno;
    held = std::move(opened);
    return 0;
}

}  // namespace

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {
    const FileDescriptor temp(::open(TempFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (temp.Valid())
        RemoveLeftovers(temp.Get(), kFolderPrefix, [&](int listed, const struct stat& st, const std::string& name) {
            RemoveFolder(temp.Get(), listed, st, name);
        });
    // A folder removed before it was held (another process's removal of leftovers found it
    // still unmarked) is made again under another name.
    int error = EEXIST;
    for (int attempt = 0; attempt < kRandomNameAttempts && (error == EEXIST || error == ENOENT); ++attempt) {
        folderPath_ = CreatePrivateTempFolder(kFolderPrefix + std::to_string(::getpid()) + "-");
        error = HoldFolder(folderPath_, folder_);
    }
    if (error != 0)
        throw EStreamError("Cannot create a temporary folder \"" + folderPath_ + "\". " + std::strerror(error), error);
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
