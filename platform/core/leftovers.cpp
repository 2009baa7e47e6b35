#include "platform/core/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// Whether name in folder names the entry open as fd.
bool NamesEntry(int folder, const std::string& name, int fd) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A file or a folder of this user: the kinds of entry that makers make.
bool OwnEntry(const struct stat& st) {
    return (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && st.st_uid == ::geteuid();
}

// The names in folder of prefix + digits + "-" + anything.
std::vector<std::string> NamesOfMakers(int folder, const std::string& prefix) {
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return names;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        const size_t digits = name.find_first_not_of("0123456789", prefix.size());
        if (digits == prefix.size() || digits == std::string::npos || name[digits] != '-' || digits - prefix.size() > 9)
            continue;
        names.push_back(name);
    }
    ::closedir(entries);
    return names;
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
    if (!NamesEntry(folder, name, fd)) {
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
        if (Lock(entry.Get(), isFolder, true) != 0 || !NamesEntry(folder, name, entry.Get())) continue;
        remove(entry.Get(), st, name);
    }
}

}  // namespace platform
