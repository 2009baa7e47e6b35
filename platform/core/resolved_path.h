#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/exception.h"

namespace platform {

// A path resolved once for a save or a read, one part at a time by descriptors: each folder on
// the way is opened (O_PATH, never following a link) from the one before, starting at "/" (a
// relative path after the current folder's path), and a link is read where it lies and
// followed (a relative one from its own folder, as the kernel does); ".." leads back only to
// the folder the walk came from, never to one above a folder moved meanwhile. The
// folder that holds the file stays open and everything done afterwards goes through it
// (openat, renameat, unlinkat): a part of the path swapped for a link after the resolution
// sends nothing elsewhere.
//
// One trust rule decides, for every part of every path that a save, a print, a folder made
// or a read walks, whether a part that its owner placed there may be followed (a link),
// entered (a folder) or written (a file) by this user: this user's and root's parts always;
// another user's not in a shared folder (a sticky folder that its group or everyone may
// write, as /tmp) unless that user owns the folder, and a link of another user's only to what
// that user owns, wherever the link lies, so that no other user can send a save, a print or a
// read to a file of this user's.
class ResolvedPath {
public:
    enum class Access { Write, Read };

    // Resolves path to a regular file, or to a free name where one may be made (a link that
    // points nowhere names its target). Raises EStreamError naming path ("Cannot write file"
    // or, for Read, "Cannot open file"), with the errno an open would give, for a part the
    // trust rule refuses (EACCES, naming the link, the folder or the file and its owner; a
    // file read is not refused for its owner), a path that leads to anything but a regular
    // file (a folder: EISDIR; a device, a FIFO, a socket: EINVAL), links that loop (ELOOP),
    // or a folder on the way that is missing (ENOENT) or cannot be searched (EACCES). Only
    // folders are opened; nothing is created.
    explicit ResolvedPath(const std::string& path, Access access = Access::Write);

    const std::string& Path() const { return path_; }
    // path with each link on the way replaced by what it names; path itself where no link lies
    // on the way.
    const std::string& Target() const { return target_; }
    // The held folder (an O_PATH descriptor) and the file's name in it.
    int Folder() const { return folder_.Get(); }
    const std::string& Name() const { return name_; }
    // The file as the resolution found and admitted it (an O_PATH descriptor); not valid
    // where the name was free.
    int Entry() const { return entry_.Get(); }
    // The start of the errors: "Cannot write file "path" (a link to "target"). ".
    std::string Cannot() const;

    // The regular file that has the name in the held folder now (an O_PATH descriptor, not
    // valid when the name is free) and its status. Raises EStreamError, under the trust rule,
    // as the resolution does.
    FileDescriptor File(struct stat& st) const;
    // That file (file: File()'s descriptor) opened with flags, never by a link: through
    // DescriptorPath where /proc is mounted, else by its name in the held folder, taken only
    // while the name still leads to that file (EAGAIN when it was replaced meanwhile). Not
    // valid, with errno set, when it cannot be opened.
    FileDescriptor Reopen(int file, int flags) const;

    // A link of another user's that led to the file, which must be that user's.
    struct Link {
        uid_t owner;
        std::string where;
    };

private:
    void Admit(const struct stat& st) const;
    void VouchedByLinks(const struct stat& st) const;

    std::string path_;
    const char* what_;
    Access access_;
    std::string target_, folderText_, name_;
    std::vector<Link> entryLinks_;
    FileDescriptor folder_, entry_;
};

// The regular file path, reached as ResolvedPath reaches it for a read and opened for reading
// only as the file the resolution admitted (its Entry(), through Reopen), so that whatever is
// swapped meanwhile no device, FIFO or socket is ever opened. Raises EStreamError ("Cannot
// open file "path". ...") with the errno: ENOENT for a missing file, the others as
// ResolvedPath.
FileDescriptor OpenForReading(const std::string& path);

// Creates the folder path and every folder missing on the way to it, one part at a time by
// descriptors, under ResolvedPath's trust rule; a new folder gets mode less the umask. Raises
// EStreamError ("Cannot create folder "path". ...") with the errno: a part that is no folder
// (ENOTDIR), a link or a folder the trust rule refuses, there before or made meanwhile
// (EACCES, naming it and its owner), links that loop (ELOOP), a folder that cannot be
// searched or written.
void CreateFolders(const std::string& path, mode_t mode);

// The folder path, reached as CreateFolders reaches it (under ResolvedPath's trust rule) but
// making nothing: an O_PATH descriptor, for the calls that make an entry in it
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

// Whether name in folder (not followed) names the file open as fd now, and not another that
// took its name meanwhile.
bool NamesFile(int folder, const std::string& name, int fd);

// A path that reaches what the descriptor refers to (under /proc/self/fd), for the calls that
// take only a path: to reopen an O_PATH descriptor for reading or writing, or to read its
// extended attributes, without looking its name up again. Missing (ENOENT) where /proc is not
// mounted (a chroot, a sandbox).
std::string DescriptorPath(int fd);

// Called once a path is resolved for a write or a read (access), before anything uses it, so
// that a test can change the path's parts at that moment. The programs set none.
using ResolvedHook = void (*)(const std::string& path, ResolvedPath::Access access);
void SetResolvedHook(ResolvedHook hook);

}  // namespace platform
