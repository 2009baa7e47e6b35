#include "platform/core/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"

namespace platform {

namespace {

// A file or a folder of this user: the kinds of entry that makers make.
bool OwnEntry(const struct stat& st) {
    return (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && st.st_uid == ::geteuid();
}

// The lock that marks a live entry (maker) or tests it (remover): 0, else the errno
// (EWOULDBLOCK: the other side holds it). A file's maker holds a read lock of fcntl (one per
// open, as flock's), which only a write lock stops; a remover takes that write lock, which
// needs an open for writing: another user who may read a new file (made as an open makes it,
// often readable by all) can then neither stop its maker nor hand it to a remover. A folder
// cannot be opened for writing; a maker's folder is private, which nobody else may open: its
// maker holds flock's exclusive lock, a remover a shared one.
int Lock(int fd, bool folder, bool remover) {
    if (folder) return ::flock(fd, (remover ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 ? 0 : errno;
    struct flock range {};
    range.l_type = remover ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return 0;
    return errno == EACCES ? EWOULDBLOCK : errno;
}

}  // namespace

std::vector<std::string> NamesOfMakers(int folder, const std::string& prefix) {
    std::vector<std::string> names;
    FolderNames(folder, names);  // a folder that cannot be listed shows no entries
    std::erase_if(names, [&](const std::string& name) {
        if (name.rfind(prefix, 0) != 0) return true;
        const size_t digits = name.find_first_not_of("0123456789", prefix.size());
        return digits == prefix.size() || digits == std::string::npos || name[digits] != '-' ||
               digits - prefix.size() > 9;
    });
    return names;
}

FileDescriptor MarkLive(int fd, int folder, const std::string& name) {
    FileDescriptor mark(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    struct stat st {};
    if (!mark.Valid() || ::fstat(fd, &st) != 0) return FileDescriptor();
    if (const int error = Lock(mark.Get(), S_ISDIR(st.st_mode), false)) {
        if (error != EWOULDBLOCK) return mark;  // no locks on this file system
        errno = EEXIST;  // another process holds it to remove it
        return FileDescriptor();
    }
    // Removed by another process between its making and the lock.
    if (!NamesFile(folder, name, fd)) {
        errno = EEXIST;
        return FileDescriptor();
    }
    return mark;
}

void RemoveLeftovers(int folder, const std::string& prefix,
                     const std::function<void(int entry, const struct stat& st, const std::string& name)>& remove) {
    for (const std::string& name : NamesOfMakers(folder, prefix)) {
        // Opened only as what it was seen as: a FIFO is not waited for, a device not opened.
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !OwnEntry(st)) continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        const FileDescriptor entry(::openat(folder, name.c_str(),
                                            (isFolder ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!entry.Valid() || ::fstat(entry.Get(), &st) != 0 || !OwnEntry(st) || S_ISDIR(st.st_mode) != isFolder) continue;
        // Held by its maker, or by anyone else: it stays.
        if (Lock(entry.Get(), isFolder, true) != 0 || !NamesFile(folder, name, entry.Get())) continue;
        remove(entry.Get(), st, name);
    }
}

namespace {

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

LiveFolder MakeLiveTempFolder(const std::string& prefix) {
    // A folder removed before it was held (another process's removal of leftovers found it
    // still unmarked) is made again under another name.
    LiveFolder made;
    int error = EEXIST;
    for (int attempt = 0; attempt < kRandomNameAttempts && (error == EEXIST || error == ENOENT); ++attempt) {
        made.path = CreatePrivateTempFolder(prefix);
        error = HoldFolder(made.path, made.held);
    }
    if (error != 0)
        throw EStreamError("Cannot create a temporary folder \"" + made.path + "\". " + std::strerror(error), error);
    return made;
}

void RemovePrivateFolder(int folder, int entry, const struct stat& st, const std::string& name) {
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return;
    std::vector<std::string> names;
    if (FolderNames(entry, names) != 0) return;
    for (const std::string& file : names) ::unlinkat(entry, file.c_str(), 0);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

}  // namespace platform
