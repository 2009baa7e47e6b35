#pragma once
#include <cstdint>
#include <string>
#include <thread>

#include "platform/core/stream.h"

namespace platform {

// An exclusive advisory lock (flock) on a shared file itself, held until the object goes
// away. Writers take it, re-read the file, apply their change and replace the file, so two
// writers never lose each other's values. The replace (a rename) gives the path a new file:
// a writer that waited on the old one then locks the new one instead. Nothing is left
// beside the file: a missing file is created empty to be locked, and removed again when
// its creator leaves it empty and in place. A path that is a symbolic link locks the file
// the link leads to, the one a save replaces (SaveTarget).
class FileLock {
public:
    // Block waits until the lock is held; Try gives up at once when another holder has it
    // (a lock of its own, such as a card's, that is refused rather than waited for).
    enum class Wait { Block, Try };

    explicit FileLock(const std::string& path, Wait wait = Wait::Block);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the file could not be opened (or created) or locked, is no regular file, or
    // lies behind a link that SaveTarget does not follow (another user's, in a shared folder).
    bool Held() const { return fd_ >= 0; }
    // With Wait::Try: another holder had the lock (Held() is false).
    bool HeldElsewhere() const { return heldElsewhere_; }

private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    bool heldElsewhere_ = false;
    std::thread::id holder_;  // the thread that took the lock
    uint64_t device_ = 0, inode_ = 0;
};

// Waits for the exclusive lock on the open file fd, as FileLock takes it, so that writers of
// a file in place (WriteFileAtomically where a rename would split its links) wait for each
// other and for the file's FileLock. A thread that holds the file's FileLock itself does not
// wait. The lock goes with fd. False (errno set) when it cannot be taken.
bool LockForWriting(int fd);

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

// Reads the whole regular file into text. Returns 0, or the errno of the open or read that
// failed (ENOENT when the file is missing, EISDIR or EINVAL for a folder or anything else
// that is not a regular file, which is not opened).
int ReadWholeFile(const std::string& path, std::string& text);

// How an edit of a shared file ended.
enum class SharedFileEdit { Written, Unchanged, NotLocked, NotRead };

// Edits a shared file so that concurrent writers lose nothing: under the file's lock
// (FileLock) load(copy) rereads the file (false when it cannot be read), change(copy)
// edits the copy and tells whether it changed anything, and a changed copy is written back
// as text(copy) in one step. The EStreamError of a failed write passes through, as does
// SaveTarget's for a path that leads to no regular file (nothing is then opened).
template <typename Copy, typename Load, typename Change, typename Text>
SharedFileEdit EditSharedFile(const std::string& path, Load load, Change change, Text text) {
    SaveTarget(path);
    FileLock lock(path);
    if (!lock.Held()) return SharedFileEdit::NotLocked;
    Copy copy;
    if (!load(copy)) return SharedFileEdit::NotRead;
    if (!change(copy)) return SharedFileEdit::Unchanged;
    const std::string bytes = text(copy);
    WriteFileAtomically(path, bytes.data(), bytes.size());
    return SharedFileEdit::Written;
}

}  // namespace platform
