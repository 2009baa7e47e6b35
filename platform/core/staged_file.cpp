#include "platform/core/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"

namespace platform {

namespace {

// The private folders are named after their process: "ledsuite-staged-1234-Xy12ab". A process
// killed while a library wrote its file leaves one behind; the next staged file of the user
// removes those whose process is gone.
constexpr char kFolderPrefix[] = "ledsuite-staged-";

// Empties and removes the folder name in temp, when it is a private folder of this user's,
// reached without following a link.
void RemoveFolder(int temp, const std::string& name) {
    const int listed = ::openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (listed < 0) return;
    struct stat st {};
    if (::fstat(listed, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(listed);
        return;
    }
    DIR* folder = ::fdopendir(listed);
    if (!folder) {
        ::close(listed);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    for (const std::string& file : names) ::unlinkat(::dirfd(folder), file.c_str(), 0);
    ::closedir(folder);
    ::unlinkat(temp, name.c_str(), AT_REMOVEDIR);
}

// Removes the staged folders of this user's processes that ended before they removed them.
// Another user's, and those of a running process, stay.
void RemoveOwnLeftovers() {
    const FileDescriptor temp(::open(TempFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temp.Valid()) return;
    for (const std::string& name : EntriesOfEndedProcesses(temp.Get(), kFolderPrefix)) RemoveFolder(temp.Get(), name);
}

}  // namespace

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {
    RemoveOwnLeftovers();
    folderPath_ = CreatePrivateTempFolder(kFolderPrefix + std::to_string(::getpid()) + "-");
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
