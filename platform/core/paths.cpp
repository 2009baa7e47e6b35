#include "platform/core/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/resolved_path.h"
#include "platform/core/text.h"

namespace platform {

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An absolute folder from the environment, else empty (relative values are ignored, as the
// XDG rules say).
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// A colon-separated list of folders from the environment, or the default list when it is
// unset or empty.
std::vector<std::string> FolderList(const char* name, const std::string& defaultList) {
    const char* value = std::getenv(name);
    const std::string list = value && *value ? value : defaultList;
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(WithSlash(folder));
        start = end + 1;
    }
    return folders;
}

// The user's home folder: $HOME, else the user's entry in the password database.
std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/tmp";
}

// A prefix is a name part, never a path: separators would place the file elsewhere.
std::string SafeNamePart(std::string part) {
    for (char& c : part)
        if (c == '/' || c == '\0') c = '_';
    return part;
}

}  // namespace

std::string ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return WithSlash(exe.parent_path().string());
}

std::string InstallFolder() {
    const std::string folder = AbsoluteEnv("LEDSUITE_INSTALL_DIR");
    return folder.empty() ? ProgramFolder() : WithSlash(folder);
}

std::string UserDataFolder() {
    const std::string folder = AbsoluteEnv("LEDSUITE_DATA_DIR");
    return folder.empty() ? XdgDataHome() : WithSlash(folder);
}

std::string XdgDataHome() {
    const std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    return WithSlash(folder.empty() ? HomeFolder() + "/.local/share" : folder);
}

std::vector<std::string> XdgDataDirs() { return FolderList("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"); }

std::vector<std::string> XdgConfigDirs() { return FolderList("XDG_CONFIG_DIRS", "/etc/xdg"); }

std::string UserConfigFolder() {
    std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
    if (folder.empty()) folder = HomeFolder() + "/.config";
    return WithSlash(folder);
}

std::string TempFolder() {
    std::string folder = AbsoluteEnv("TMPDIR");
    return WithSlash(folder.empty() ? "/tmp" : folder);
}

namespace {

// Whether the entry name of the open folder root is a folder of this user (not a link), its
// mode made 0700 where it was not. Other users' entries and links are left untouched.
bool OwnRuntimeFolder(int root, const std::string& name) {
    const FileDescriptor entry(::openat(root, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!entry.Valid() || ::fstat(entry.Get(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    // Our own entry in a folder where no one else may rename it: the name leads to it still.
    return (st.st_mode & 07777) == 0700 || ::fchmodat(root, name.c_str(), 0700, 0) == 0;
}

// The names of the user's runtime folders in the open folder root (rootPath), in order.
std::vector<std::string> OwnRuntimeFolders(int root, const std::string& rootPath, const std::string& prefix) {
    std::vector<std::string> names;
    if (const int error = FolderNames(root, names))
        throw EStreamError("Cannot list the folder \"" + rootPath + "\". " + std::strerror(error), error);
    std::erase_if(names, [&](const std::string& name) {
        return !(name == prefix || name.rfind(prefix + "-", 0) == 0) || !OwnRuntimeFolder(root, name);
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a runtime folder of the user in the open folder root: prefix, or where someone else
// has that name, prefix, "-" and a random part. A folder another process of the user made
// meanwhile counts as made.
void MakeRuntimeFolder(int root, const std::string& rootPath, const std::string& prefix) {
    int error = ::mkdirat(root, prefix.c_str(), 0700) == 0 ? 0 : errno;
    if (error == 0 || (error == EEXIST && OwnRuntimeFolder(root, prefix))) return;
    for (int attempt = 0; error == EEXIST && attempt < kRandomNameAttempts; ++attempt)
        error = ::mkdirat(root, RandomName(prefix + "-").c_str(), 0700) == 0 ? 0 : errno;
    if (error != 0)
        throw EStreamError("Cannot create the user's runtime folder in \"" + rootPath + "\". " + std::strerror(error),
                           error);
}

}  // namespace

std::vector<std::string> UserRuntimeFolders() {
    // The same for every process of the user: no setting of a session or a login moves it.
    std::string root = AbsoluteEnv("LEDSUITE_RUNTIME_ROOT");
    root = WithSlash(root.empty() ? "/tmp" : root);
    const FileDescriptor held = OpenFolder(root, "open the folder of the user's runtime folders");
    // Where another user owns the folder, or may write in it without the sticky bit, they could
    // take the user's folders away and put their own in their place.
    struct stat st {};
    if (::fstat(held.Get(), &st) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
        ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0))
        throw EStreamError("The folder \"" + root + "\" cannot hold the user's runtime folders: others may remove them.",
                           EACCES);
    const std::string prefix = "ledsuite-" + std::to_string(::geteuid());
    std::vector<std::string> names = OwnRuntimeFolders(held.Get(), root, prefix);
    if (names.empty()) {
        MakeRuntimeFolder(held.Get(), root, prefix);
        // What others made meanwhile too: a lock taken in all of them meets theirs.
        names = OwnRuntimeFolders(held.Get(), root, prefix);
    }
    if (names.empty())
        throw EStreamError("The user's runtime folder in \"" + root + "\" was removed as it was made.", ENOENT);
    for (std::string& name : names) name = root + name + "/";
    return names;
}

namespace {

// Makes a new entry named prefix + a random part + suffix in folder, reached by descriptors
// (OpenFolder): make(folder, name) makes it with O_EXCL or mkdirat, failing with EEXIST for a
// name taken. Gives the entry's path; raises EStreamError ("Cannot create a temporary file in
// "folder". ...").
template <typename Make>
std::string MakeUniqueEntry(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            const char* what, Make make) {
    const std::string action = std::string("create a temporary ") + what + " in";
    const FileDescriptor held = OpenFolder(folder, action.c_str());
    for (int attempt = 0; attempt < kRandomNameAttempts; ++attempt) {
        const std::string name = RandomName(SafeNamePart(prefix), SafeNamePart(suffix));
        if (make(held.Get(), name)) return folder + name;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    throw EStreamError("Cannot " + action + " \"" + folder + "\". " + std::strerror(error), error);
}

}  // namespace

std::string CreateExclusiveTempFile(const std::string& prefix, const std::string& suffix, const std::string& folder) {
    return MakeUniqueEntry(WithSlash(folder.empty() ? TempFolder() : folder), prefix, suffix, "file",
                           [](int held, const std::string& name) {
                               return FileDescriptor(::openat(held, name.c_str(),
                                                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
                                   .Valid();
                           });
}

std::string CreatePrivateTempFolder(const std::string& prefix) {
    return WithSlash(MakeUniqueEntry(TempFolder(), prefix, "", "folder", [](int held, const std::string& name) {
        return ::mkdirat(held, name.c_str(), 0700) == 0;
    }));
}

std::string LowerCaseExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return ToAsciiLower(path.substr(dot));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
    try {
        CreateFolders(path, 0777);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

int FolderNames(int folder, std::vector<std::string>& names) {
    names.clear();
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listed >= 0) ::close(listed);
        return error;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    ::closedir(dir);
    return 0;
}

bool RemoveFile(const std::string& path) {
    try {
        const FolderEntry entry = OpenFolderEntry(path, "remove");
        return ::unlinkat(entry.folder.Get(), entry.name.c_str(), 0) == 0 || errno == ENOENT;
    } catch (const EStreamError&) {
        return false;
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    struct stat first {}, second {};
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists) return false;
    std::error_code ec1, ec2;
    const std::filesystem::path left = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec1), ec1);
    const std::filesystem::path right = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec2), ec2);
    return !ec1 && !ec2 && left == right;
}

namespace {

constexpr int kFreeNames = 999;

// Renames from to to in folder unless to names something already; false (errno EEXIST)
// when it does.
bool RenameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot rename without replacing: a second link, which no existing
    // name takes, then the old name goes.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
    if (::unlinkat(folder, from.c_str(), 0) == 0) return true;
    const int error = errno;
    ::unlinkat(folder, to.c_str(), 0);
    errno = error;
    return false;
}

}  // namespace

std::string FirstFreeName(const std::function<std::string(int)>& name) {
    for (int n = 1; n <= kFreeNames; ++n) {
        const std::string candidate = name(n);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
    return {};
}

std::string RenameToFreeName(const std::string& from, const std::function<std::string(int)>& name) {
    // The folder is reached once, by descriptors: no part of it swapped meanwhile moves the
    // rename elsewhere.
    const FolderEntry entry = OpenFolderEntry(from, "rename");
    for (int n = 1; n <= kFreeNames; ++n) {
        const std::string to = name(n);
        const size_t slash = to.find_last_of('/');
        if (RenameWithoutReplacing(entry.folder.Get(), entry.name, slash == std::string::npos ? to : to.substr(slash + 1)))
            return to;
        const int error = errno;
        if (error != EEXIST)
            throw EStreamError("Cannot rename \"" + from + "\" to \"" + to + "\". " + std::strerror(error), error);
    }
    throw EStreamError("Cannot rename \"" + from + "\": every name it could take is in use.", EEXIST);
}

}  // namespace platform
