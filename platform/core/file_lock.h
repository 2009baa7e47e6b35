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
// use (Registry), and a program that closes waits for a file once (OneWaitPerFile), so that
// they wait this long in all.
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
    // Waits for the lock at most patience, or until CancelFileLockWaits(). A path that
    // ResolvedPath refuses is not locked, and RequireHeld() gives its refusal.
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
    // Raises why the lock is not held, naming the file: the path's refusal (ResolvedPath's
    // error), FileInUse when Busy(), or the error of the open or the lock that failed.
    void RequireHeld() const;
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
    std::optional<EStreamError> refusal_;  // why it is not held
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

// Whether the name of place (in its held folder) leads to the open file fd now. A writer
// that waited for fd's lock checks it: meanwhile another program may have put a new file in
// its place, and bytes written into the old one would reach none of its readers.
bool NamesFile(const ResolvedPath& place, int fd);

// Ends the lock waits under way at once (they give up as on a lock held too long), and from
// then on a lock that another program holds is refused at once instead of waited for: for a
// termination signal, after which the program stores what it can and ends without waiting
// for anybody. Safe in a signal handler.
void CancelFileLockWaits() noexcept;
// Lets lock waits start again after CancelFileLockWaits, for a process that goes on (a test).
void ResumeFileLockWaits() noexcept;

// How many lock waits this process has started: a lock found held by another program and
// waited for (not a lock taken at once, nor one refused at once). Tests count them.
uint64_t FileLockWaitsStarted() noexcept;

// While one lives (a program's close), a file that a lock wait found in use by another
// program for the whole wait is in use at once for every later lock of this process, of any
// object and thread, and no wait starts for it again: a program that stores the state of
// many windows as it closes waits for a file once in all. Guards nest; when the last goes,
// the files are forgotten, and the next lock waits for them again.
class OneWaitPerFile {
public:
    OneWaitPerFile();
    ~OneWaitPerFile();
    OneWaitPerFile(const OneWaitPerFile&) = delete;
    OneWaitPerFile& operator=(const OneWaitPerFile&) = delete;
};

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
enum class SharedFileEdit { Written, Unchanged, NotRead };

// Edits a shared file so that concurrent writers lose nothing: under the file's lock
// (FileLock) load(copy, text) parses the file's text as the lock reads it (false when it
// cannot), change(copy) edits the copy and tells whether it changed anything, and a changed
// copy is written back as text(copy) in one step through the folder the lock holds. The
// EStreamError of a failed read or write passes through, as does ResolvedPath's for a path
// that leads to no regular file a save may write (nothing is then opened), FileInUse for a
// file another program kept locked and the lock's own (RequireHeld).
template <typename Copy, typename Load, typename Change, typename Text>
SharedFileEdit EditSharedFile(const std::string& path, Load load, Change change, Text text) {
    const FileLock lock{ResolvedPath(path)};
    lock.RequireHeld();
    Copy copy;
    if (!load(copy, lock.Read())) return SharedFileEdit::NotRead;
    if (!change(copy)) return SharedFileEdit::Unchanged;
    lock.Replace(text(copy));
    return SharedFileEdit::Written;
}

}  // namespace platform
