#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/exception.h"

namespace platform {

// A path resolved once for a save, one part at a time by descriptors: each folder on the way
// is opened (O_PATH, never following a link) from the one before, and a link is read where it
// lies and followed (a relative one from its own folder, as the kernel does) only where the
// kernel's protected-symlinks rule would let an open follow it, whatever the machine's
// setting: in a sticky folder that everyone may write (/tmp) only when the link belongs to the
// user who saves or to the folder's owner, so that no other user can send a save to a file of
// their choosing. The folder that holds the file stays open and everything done afterwards
// goes through it (openat, renameat, unlinkat): a part of the path swapped for a link after
// the resolution sends nothing elsewhere.
class ResolvedPath {
public:
    // Resolves path to a regular file, or to a free name where one may be made (a link that
    // points nowhere names its target). Raises EStreamError naming path, with the errno an
    // open would give, for another user's link in a shared folder (EACCES, naming the link),
    // another user's file there (File()), a path that leads to anything but a regular file (a
    // folder: EISDIR; a device, a FIFO, a socket: EINVAL), links that loop (ELOOP), or a
    // folder on the way that is missing (ENOENT) or cannot be searched (EACCES). Only folders
    // are opened; nothing is created.
    explicit ResolvedPath(const std::string& path);

    const std::string& Path() const { return path_; }
    // path with each link on the way replaced by what it names; path itself where no link lies
    // on the way.
    const std::string& Target() const { return target_; }
    // The held folder (an O_PATH descriptor) and the file's name in it.
    int Folder() const { return folder_.Get(); }
    const std::string& Name() const { return name_; }
    // The start of the writer's errors: "Cannot write file "path" (a link to "target"). ".
    std::string Cannot() const;

    // The regular file that has the name in the held folder now (an O_PATH descriptor, not
    // valid when the name is free) and its status. Raises EStreamError for anything else
    // there, and, by the kernel's protected-regular rule at its strictest, kept whatever the
    // machine's setting, for a file in a sticky folder that its group or everyone may write
    // that belongs neither to the saver nor to the folder's owner (EACCES, naming the file and
    // its owner): its owner could read and change what is written into it, or have planted it
    // for that.
    FileDescriptor File(struct stat& st) const;
    // That file (file: File()'s descriptor) opened with flags, never by a link: through
    // DescriptorPath where /proc is mounted, else by its name in the held folder, taken only
    // while the name still leads to that file (EAGAIN when it was replaced meanwhile). Not
    // valid, with errno set, when it cannot be opened.
    FileDescriptor Reopen(int file, int flags) const;

private:
    void Admit(const struct stat& st) const;

    std::string path_, target_, folderText_, name_;
    FileDescriptor folder_;
};

// Creates the folder path and every folder missing on the way to it, one part at a time by
// descriptors, following links under ResolvedPath's rule; a new folder gets mode less the
// umask. Raises EStreamError ("Cannot create folder "path". ...") with the errno: a part that
// is no folder (ENOTDIR), another user's link in a shared folder (EACCES, naming the link),
// a folder on the way in a sticky folder that its group or everyone may write that belongs
// neither to the user nor to that folder's owner, there before or made meanwhile (EACCES,
// naming the folder and its owner: it may hold that user's links where the caller makes its
// files), links that loop (ELOOP), a folder that cannot be searched or written.
void CreateFolders(const std::string& path, mode_t mode);

// The folder path, reached as CreateFolders reaches it (links followed under ResolvedPath's
// rule) but making nothing: an O_PATH descriptor, for the calls that make an entry in it
// (openat, mkdirat). Raises EStreamError ("Cannot what "path". ...") with the errno, as
// CreateFolders does.
FileDescriptor OpenFolder(const std::string& path, const char* what);

// The folder that holds path's last part, reached as OpenFolder reaches it, and that last
// part, not followed: for the calls that act on a name itself (renameat, unlinkat). Raises
// EStreamError as OpenFolder does; a path that ends in "/", "." or ".." names no entry
// (EISDIR).
struct FolderEntry {
    FileDescriptor folder;  // O_PATH
    std::string name;
};
FolderEntry OpenFolderEntry(const std::string& path, const char* what);

// prefix, six random letters or digits, and suffix: a name to try for a new entry, made with
// O_EXCL or mkdirat so that a name taken meanwhile is never reused.
std::string RandomName(const std::string& prefix, const std::string& suffix = {});
// How often a new entry is tried under another random name before giving up.
constexpr int kRandomNameAttempts = 100;

// Why a save or a read refuses what lies at a path that is no regular file ("Is a directory",
// "Not a regular file (a FIFO)"), and the errno an open would give for it.
std::string NotRegularText(mode_t mode);
int NotRegularError(mode_t mode);

// A path that reaches what the descriptor refers to (under /proc/self/fd), for the calls that
// take only a path: to reopen an O_PATH descriptor for reading or writing, or to read its
// extended attributes, without looking its name up again. Missing (ENOENT) where /proc is not
// mounted (a chroot, a sandbox).
std::string DescriptorPath(int fd);

// Called once a path is resolved, before anything uses it, so that a test can change the
// path's parts at that moment. The programs set none.
using ResolvedHook = void (*)(const std::string& path);
void SetResolvedHook(ResolvedHook hook);

}  // namespace platform
