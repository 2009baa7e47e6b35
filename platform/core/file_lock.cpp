#include "platform/core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The files held by a FileLock, and the threads that hold them: a thread that writes a file
// it holds must not wait for its own lock.
struct HeldFile {
    std::thread::id thread;
    uint64_t device;
    uint64_t inode;
    bool operator==(const HeldFile&) const = default;
};
std::mutex heldMutex;
std::vector<HeldFile> held;

HeldFile HeldHere(const struct stat& st) { return {std::this_thread::get_id(), st.st_dev, st.st_ino}; }

bool LockExclusive(int fd, FileLock::Wait wait = FileLock::Wait::Block) {
    const int operation = wait == FileLock::Wait::Try ? LOCK_EX | LOCK_NB : LOCK_EX;
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// True while path names the file open as fd.
bool NamesFile(const std::string& path, int fd) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(const std::string& path, Wait wait) {
    for (;;) {
        // The file a save replaces: a link's target, never a device or a FIFO (SaveTarget).
        try {
            path_ = SaveTarget(path);
        } catch (const EStreamError&) {
            return;
        }
        bool created = false;
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST) continue;  // another writer created it meanwhile
            created = fd >= 0;
        }
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return;
        }
        if (!LockExclusive(fd, wait)) {
            heldElsewhere_ = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        if (NamesFile(path_, fd)) {
            fd_ = fd;
            created_ = created;
            const HeldFile here = HeldHere(st);
            holder_ = here.thread;
            device_ = here.device;
            inode_ = here.inode;
            const std::lock_guard<std::mutex> guard(heldMutex);
            held.push_back(here);
            return;
        }
        ::close(fd);  // replaced or removed while we waited: lock what the path names now
    }
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    {
        const std::lock_guard<std::mutex> guard(heldMutex);
        const auto it = std::find(held.begin(), held.end(), HeldFile{holder_, device_, inode_});
        if (it != held.end()) held.erase(it);
    }
    struct stat st {};
    if (created_ && ::fstat(fd_, &st) == 0 && st.st_size == 0 && NamesFile(path_, fd_)) ::unlink(path_.c_str());
    ::close(fd_);  // closing releases the lock
}

bool LockForWriting(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    {
        const std::lock_guard<std::mutex> guard(heldMutex);
        if (std::find(held.begin(), held.end(), HeldHere(st)) != held.end()) return true;
    }
    return LockExclusive(fd);
}

FileStamp FileStamp::Of(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

int ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    // Only a regular file is read: a device is not opened and a FIFO not waited for.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return errno;
    if (!S_ISREG(named.st_mode)) return S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}

}  // namespace platform
