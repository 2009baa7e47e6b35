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

}  // namespace

FileDescriptor MarkLive(int fd, int folder, const std::string& name) {
    FileDescriptor mark(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!mark.Valid()) return mark;
    if (::flock(mark.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return mark;  // no locks on this file system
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
        const FileDescriptor entry(
            ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!entry.Valid() || ::fstat(entry.Get(), &st) != 0 || !OwnEntry(st)) continue;
        // Locked by its maker (exclusively): it stays. A remover's lock is shared, which a
        // read-only open may take on a file server too; two removers at once do no harm.
        if (::flock(entry.Get(), LOCK_SH | LOCK_NB) != 0 || !NamesEntry(folder, name, entry.Get())) continue;
        remove(entry.Get(), st, name);
    }
}

}  // namespace platform
