#include "platform/core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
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

// Set by CancelFileLockWaits: the waits under way end, and no new one starts. Lock-free, so
// that a signal handler may set it.
std::atomic<bool> waitsCancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<uint64_t> waitsStarted{0};

// A file on disk, as a lock wait finds it.
struct FileId {
    uint64_t device;
    uint64_t inode;
    bool operator==(const FileId&) const = default;
};

// The files that a lock wait found in use for the whole wait while a OneWaitPerFile lives.
std::mutex busyMutex;
int closings = 0;  // the OneWaitPerFile guards alive
std::vector<FileId> busyFiles;

std::optional<FileId> IdOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool KnownBusy(int fd) {
    const std::optional<FileId> id = IdOf(fd);
    const std::lock_guard<std::mutex> guard(busyMutex);
    return id && std::find(busyFiles.begin(), busyFiles.end(), *id) != busyFiles.end();
}

void RememberBusy(int fd) {
    const std::optional<FileId> id = IdOf(fd);
    const std::lock_guard<std::mutex> guard(busyMutex);
    if (id && closings > 0 && std::find(busyFiles.begin(), busyFiles.end(), *id) == busyFiles.end())
        busyFiles.push_back(*id);
}

// Takes the exclusive lock on fd, trying again until patience has passed or the waits are
// cancelled: flock itself would wait for as long as another program holds it. A lock another
// program holds is not waited for after a cancellation, nor for a file a wait of this close
// found in use (OneWaitPerFile). 0, or errno (EWOULDBLOCK when it was held all the while).
int LockExclusive(int fd, std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    bool waiting = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        if (waitsCancelled.load()) return EWOULDBLOCK;
        if (std::chrono::steady_clock::now() >= end) {
            if (waiting) RememberBusy(fd);
            return EWOULDBLOCK;
        }
        if (!waiting) {
            if (KnownBusy(fd)) return EWOULDBLOCK;
            waiting = true;
            waitsStarted.fetch_add(1);
        }
        // Short steps, so that the lock is taken soon after another program lets it go. A
        // signal ends the step early.
        const timespec step{0, 2000000};
        ::nanosleep(&step, nullptr);
    }
}

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience) {
    // The file a save replaces: a link's target under the trust rule, never a device or a FIFO
    // (SaveTarget).
    try {
        place_.emplace(path);
    } catch (const EStreamError& refusal) {
        refusal_ = refusal;
        return;
    }
    Take(patience);
}

FileLock::FileLock(ResolvedPath place, std::chrono::milliseconds patience) : place_(std::move(place)) {
    Take(patience);
}

void FileLock::Take(std::chrono::milliseconds patience) {
    const int folder = place_->Folder();
    const char* name = place_->Name().c_str();
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        bool created = false;
        int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno == ENOENT) {
            // The file the save then writes over: made as an open makes a new file.
            fd = ::openat(folder, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;  // another writer created it meanwhile
            created = fd >= 0;
        }
        if (fd < 0) {
            const int error = errno;
            refusal_ = EStreamError(place_->Cannot() + std::strerror(error), error);
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            refusal_ = EStreamError(place_->Cannot() + NotRegularText(st.st_mode), NotRegularError(st.st_mode));
            ::close(fd);
            return;
        }
        const auto left =
            std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()),
                     std::chrono::milliseconds(0));
        const int error = LockExclusive(fd, left);
        if (error != 0) {
            busy_ = error == EWOULDBLOCK;
            refusal_ = busy_ ? FileInUse(place_->Cannot()) : EStreamError(place_->Cannot() + std::strerror(error), error);
            ::close(fd);
            return;
        }
        if (NamesFile(folder, place_->Name(), fd)) {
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
        ::close(fd);  // replaced or removed while we waited: lock what has the name now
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
    if (created_ && ::fstat(fd_, &st) == 0 && st.st_size == 0 && NamesFile(place_->Folder(), place_->Name(), fd_))
        ::unlinkat(place_->Folder(), place_->Name().c_str(), 0);
    ::close(fd_);  // closing releases the lock
}

void FileLock::RequireHeld() const {
    if (fd_ >= 0) return;
    if (refusal_) throw *refusal_;
    throw EStreamError(place_->Cannot() + std::strerror(EBADF), EBADF);
}

std::string FileLock::Read() const {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            throw EStreamError("Cannot read file \"" + place_->Path() + "\". " + std::strerror(error), error);
        }
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

void FileLock::Replace(const std::string& text) const { WriteFileAtomically(*place_, text.data(), text.size()); }

bool LockForWriting(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    {
        const std::lock_guard<std::mutex> guard(heldMutex);
        if (std::find(held.begin(), held.end(), HeldHere(st)) != held.end()) return true;
    }
    const int error = LockExclusive(fd, kFileLockPatience);
    errno = error;
    return error == 0;
}

bool NamesFile(const ResolvedPath& place, int fd) { return NamesFile(place.Folder(), place.Name(), fd); }

void CancelFileLockWaits() noexcept { waitsCancelled.store(true); }

void ResumeFileLockWaits() noexcept { waitsCancelled.store(false); }

uint64_t FileLockWaitsStarted() noexcept { return waitsStarted.load(); }

OneWaitPerFile::OneWaitPerFile() {
    const std::lock_guard<std::mutex> guard(busyMutex);
    ++closings;
}

OneWaitPerFile::~OneWaitPerFile() {
    const std::lock_guard<std::mutex> guard(busyMutex);
    if (--closings == 0) busyFiles.clear();
}

EStreamError FileInUse(const std::string& cannot) {
    return EStreamError(cannot + "It is in use by another program.", EWOULDBLOCK);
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

int ReadWholeFile(const std::string& path, std::string& text, std::string* reason) {
    text.clear();
    // Only the regular file the path was resolved to is opened: a device is not opened and a
    // FIFO not waited for.
    FileDescriptor file;
    try {
        file = OpenForReading(path);
    } catch (const EStreamError& e) {
        if (reason) *reason = e.Reason();
        return e.SystemError() != 0 ? e.SystemError() : EINVAL;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            if (reason) *reason = std::strerror(error);
            return error;
        }
        if (n == 0) return 0;
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace platform
