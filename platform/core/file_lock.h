#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"

namespace platform {

// How long a writer waits for a file that another program has locked before it gives up and
// says the file is in use: long enough for another program's save, short enough for a window
// that waits on it. Writers of many values in a row stop at the first that found the file in
// use (Registry), so that they wait this long in all.
constexpr std::chrono::milliseconds kFileLockPatience{5000};

// An exclusive advisory lock (flock) on a shared file itself, held until the object goes
// away. Writers take it, re-read the file, apply their change and replace the file, so two
// writers never lose each other's values. The replace (a rename) gives the path a new file:
// a writer that waited on the old one then locks the new one instead. Nothing is left
// beside the file: a missing file is created empty to be locked, and removed again when
// its creator leaves it empty and in place. The path is resolved once (ResolvedPath): a path
// that is a symbolic link locks the file the link leads to, the one a save replaces, and the
// reads and the replace of the locked file go through the folder that holds it.
class FileLock {
public:
    // Waits for the lock at most patience, or until CancelFileLockWaits().
    explicit FileLock(const std::string& path, std::chrono::milliseconds patience = kFileLockPatience);
    explicit FileLock(ResolvedPath place, std::chrono::milliseconds patience = kFileLockPatience);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the file could not be opened (or created) or locked, is no regular file, or
    // lies behind a part that ResolvedPath's trust rule refuses.
    bool Held() const { return fd_ >= 0; }
    // Another program held the lock for the whole wait, or the wait was cancelled.
    bool Busy() const { return busy_; }
    // Raises FileInUse when Busy().
    void RequireNotBusy() const;
    // The locked file's bytes, read from the file the lock holds. Raises EStreamError.
    std::string Read() const;
    // Replaces the locked file with text as WriteFileAtomically does, in the folder that holds
    // it. Raises EStreamError.
    void Replace(const std::string& text) const;

private:
    void Take(std::chrono::milliseconds patience);

    std::optional<ResolvedPath> place_;
    int fd_ = -1;
    bool busy_ = false;
    bool created_ = false;
    std::thread::id holder_;  // the thread that took the lock
    uint64_t device_ = 0, inode_ = 0;
};

// Waits for the exclusive lock on the open file fd, as FileLock takes it, so that writers of
// a file in place (WriteFileAtomically where a rename would split its links) wait for each
// other and for the file's FileLock, each kFileLockPatience at most. A thread that holds the
// file's FileLock itself does not wait. The lock goes with fd. False (errno set: EWOULDBLOCK
// when another program held it for the whole wait) when it cannot be taken.
bool LockForWriting(int fd);

// Ends the lock waits under way at once (they give up as on a lock held too long): for a
// termination signal, which must end a program that waits. Safe in a signal handler.
void CancelFileLockWaits() noexcept;

// The error of a save that found its file locked by another program for the whole wait:
// cannot (the start of the writer's errors, naming the file) and "It is in use by another
// program.", with EWOULDBLOCK.
EStreamError FileInUse(const std::string& cannot);

// What identifies one version of a file on disk, so a parsed copy can be kept until the
// file is replaced or changed.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;

    static FileStamp Of(const std::string& path);
    bool operator==(const FileStamp&) const = default;
};

// Reads the whole regular file into text, opened as OpenForReading opens it. Returns 0, or
// the errno of the open or read that failed (ENOENT when the file is missing, EISDIR or
// EINVAL for a folder or anything else that is not a regular file, which is not opened,
// EACCES for a part the trust rule refuses), and then, in reason where given, why
// (EStreamError's Reason(): the refused link, folder or file and its owner).
int ReadWholeFile(const std::string& path, std::string& text, std::string* reason = nullptr);

// How an edit of a shared file ended.
enum class SharedFileEdit { Written, Unchanged, NotLocked, NotRead };

// Edits a shared file so that concurrent writers lose nothing: under the file's lock
// (FileLock) load(copy, text) parses the file's text as the lock reads it (false when it
// cannot), change(copy) edits the copy and tells whether it changed anything, and a changed
// copy is written back as text(copy) in one step through the folder the lock holds. The
// EStreamError of a failed read or write passes through, as does ResolvedPath's for a path
// that leads to no regular file a save may write (nothing is then opened) and FileInUse for
// a file another program kept locked.
template <typename Copy, typename Load, typename Change, typename Text>
SharedFileEdit EditSharedFile(const std::string& path, Load load, Change change, Text text) {
    const FileLock lock{ResolvedPath(path)};
    lock.RequireNotBusy();
    if (!lock.Held()) return SharedFileEdit::NotLocked;
    Copy copy;
    if (!load(copy, lock.Read())) return SharedFileEdit::NotRead;
    if (!change(copy)) return SharedFileEdit::Unchanged;
    lock.Replace(text(copy));
    return SharedFileEdit::Written;
}

}  // namespace platform
