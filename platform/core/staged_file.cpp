#include "platform/core/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {
    const FileDescriptor temp(::open(TempFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (temp.Valid())
        RemoveLeftovers(temp.Get(), kFolderPrefix, [&](int listed, const struct stat& st, const std::string& name) {
            RemovePrivateFolder(temp.Get(), listed, st, name);
        });
    LiveFolder made = MakeLiveTempFolder(kFolderPrefix + std::to_string(::getpid()) + "-");
    folderPath_ = std::move(made.path);
    folder_ = std::move(made.held);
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
