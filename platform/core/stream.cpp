#include "platform/core/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "platform/core/file_descriptor.h"
#include "platform/core/file_lock.h"
#include "platform/core/leftovers.h"
#include "platform/core/resolved_path.h"

namespace platform {

namespace {

// The error of a failed system call: text with the system's reason, carrying its errno.
EStreamError Failure(const std::string& text, int error) { return EStreamError(text + std::strerror(error), error); }

// Writes size bytes at offset; 0, or the errno of the write that failed. done counts the
// bytes written.
int WriteAt(int fd, const void* data, size_t size, off_t offset, size_t& done) {
    const auto* in = static_cast<const uint8_t*>(data);
    done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, in + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Reads the whole open file from its start: 0, or the errno of the read that failed.
int ReadAll(int fd, std::vector<uint8_t>& bytes) {
    bytes.clear();
    for (uint8_t buffer[65536];;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// Flushes fd to disk: 0, or the errno (none for a file system that cannot flush).
int Sync(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno; }

// The permissions a finished file takes. A file system without permissions (vfat) refuses
// them, and the file is still wanted.
void GiveMode(int fd, mode_t mode) { (void)::fchmod(fd, mode); }

// Extended attributes by name, POSIX ACLs (system.posix_acl_access) among them.
using Attributes = std::map<std::string, std::string>;

// Where extended attributes are read: a path (listxattr, getxattr) or an open file
// (flistxattr, fgetxattr).
struct AttributeSource {
    std::string path;
    int fd = -1;
    ssize_t List(char* names, size_t size) const {
        return fd >= 0 ? ::flistxattr(fd, names, size) : ::listxattr(path.c_str(), names, size);
    }
    ssize_t Get(const char* name, void* value, size_t size) const {
        return fd >= 0 ? ::fgetxattr(fd, name, value, size) : ::getxattr(path.c_str(), name, value, size);
    }
};

// The extended attributes of a file (none where the file system has none): 0, or the errno
// of the call that failed.
int ReadAttributes(const AttributeSource& file, Attributes& attributes) {
    attributes.clear();
    std::string names;
    for (;;) {
        const ssize_t size = file.List(nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? 0 : errno;
        names.resize(static_cast<size_t>(size));
        const ssize_t n = size == 0 ? 0 : file.List(names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            break;
        }
        if (errno != ERANGE) return errno;  // else added to meanwhile
    }
    for (size_t start = 0; start < names.size();) {
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        std::string value;
        for (;;) {
            const ssize_t size = file.Get(name.c_str(), nullptr, 0);
            if (size < 0 && errno == ENODATA) break;  // removed meanwhile
            if (size < 0) return errno;
            value.resize(static_cast<size_t>(size));
            const ssize_t n = size == 0 ? 0 : file.Get(name.c_str(), value.data(), value.size());
            if (n >= 0) {
                value.resize(static_cast<size_t>(n));
                attributes[name] = value;
                break;
            }
            if (errno != ERANGE) return errno;
        }
    }
    return 0;
}

// The extended attributes of the file at place (oldFd: an O_PATH descriptor, which the
// attribute calls do not take): through /proc, which needs no right to read the file, else
// through the file opened for reading. False when they cannot be read.
bool ReadOldAttributes(const ResolvedPath& place, int oldFd, Attributes& attributes) {
    const int error = ReadAttributes({DescriptorPath(oldFd)}, attributes);
    if (error != ENOENT) return error == 0;
    const FileDescriptor opened = place.Reopen(oldFd, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    return opened.Valid() && ReadAttributes({{}, opened.Get()}, attributes) == 0;
}

// Gives the new file fd the extended attributes of the old file oldFd at place, before it
// takes the old one's place: an ACL that keeps a user out or limits a group, or a note of the
// user's, stays with the file. What the new file was given that the old one lacks (an ACL
// from the folder's default) goes, but for the security labels the system gives
// (security.*). False when they cannot all be given.
bool CopyAttributes(const ResolvedPath& place, int oldFd, int fd) {
    Attributes old, now;
    if (!ReadOldAttributes(place, oldFd, old) || ReadAttributes({{}, fd}, now) != 0) return false;
    for (const auto& [name, value] : now)
        if (!old.count(name) && name.rfind("security.", 0) != 0 && ::fremovexattr(fd, name.c_str()) != 0) return false;
    for (const auto& [name, value] : old) {
        const auto given = now.find(name);
        if (given != now.end() && given->second == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

// The regular file a save writes, as it is when the save writes it: the place the path was
// resolved to, and the file that has its name now.
struct Destination {
    explicit Destination(const ResolvedPath& place) : to(place), cannot(place.Cannot()) {
        struct stat st {};
        file = place.File(st);
        if (!file.Valid()) return;
        // Refused as an open for writing would refuse it, though the folder may allow a rename.
        if (::faccessat(place.Folder(), place.Name().c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            throw Failure(cannot, errno);
        old = st;
    }
    // The permissions of the file it replaces.
    mode_t Mode() const { return old->st_mode & 07777; }
    // A rename would leave the file's other names with the old bytes.
    bool Linked() const { return old && old->st_nlink > 1; }
    // Whether the finished file fd may take the old one's place by a rename: it is given the
    // old file's owner and group and its extended attributes, where the user may give them.
    bool Renamable(int fd) const {
        if (!old) return true;
        if (Linked()) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        if ((st.st_uid != old->st_uid || st.st_gid != old->st_gid) &&
            ::fchown(fd, st.st_uid == old->st_uid ? static_cast<uid_t>(-1) : old->st_uid,
                     st.st_gid == old->st_gid ? static_cast<gid_t>(-1) : old->st_gid) != 0)
            return false;
        return CopyAttributes(to, file.Get(), fd);
    }

    const ResolvedPath& to;
    std::string cannot;  // the start of its errors
    FileDescriptor file;     // the file there now (O_PATH), when there is one
    std::optional<struct stat> old;
};

// The writer's temporary files are named after the file they replace, the writer's mark and
// its process: ".report.qvt.saving-1234-Xy12ab". A process killed during a save leaves one
// behind; the next save of the file removes those of the user that no live save holds.
constexpr char kTempMark[] = ".saving-";

std::string TempPrefix(const std::string& name) {
    // The temporary name must stay within the folder's name limit.
    return "." + name.substr(0, 200) + kTempMark;
}

// Removes the temporary files of the file's earlier saves by processes of this user that
// ended before they put them in place. Another user's, and those of a running save, stay.
void RemoveOwnLeftovers(const ResolvedPath& place) {
    RemoveLeftovers(place.Folder(), TempPrefix(place.Name()), [&](int, const struct stat& st, const std::string& name) {
        if (S_ISREG(st.st_mode)) ::unlinkat(place.Folder(), name.c_str(), 0);
    });
}

// A new file in the held folder for the save of a file, made with mode (less the umask, or
// as the folder's default ACL says), marked as a running save's while it lives, and removed
// when it goes unless it was put in place.
class TempFile {
public:
    TempFile(const ResolvedPath& place, mode_t mode) : folder_(place.Folder()) {
        const std::string prefix = TempPrefix(place.Name()) + std::to_string(::getpid()) + "-";
        for (int attempt = 0; attempt < kRandomNameAttempts; ++attempt) {
            name_ = RandomName(prefix);
            file_ = FileDescriptor(
                ::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!file_.Valid()) {
                if (errno != EEXIST) break;
                continue;
            }
            mark_ = MarkLive(file_.Get(), folder_, name_);
            if (mark_.Valid()) return;
            // Taken meanwhile by another process as a leftover (EEXIST): another name serves.
            const int error = errno;
            file_ = FileDescriptor();
            if (error != EEXIST) {
                ::unlinkat(folder_, name_.c_str(), 0);
                throw Failure(place.Cannot(), error);
            }
        }
        throw Failure(place.Cannot(), errno);
    }
    ~TempFile() {
        if (!placed_) ::unlinkat(folder_, name_.c_str(), 0);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int Fd() const { return file_.Get(); }
    int Close() { return file_.Close(); }
    const std::string& Name() const { return name_; }
    void Placed() {
        placed_ = true;
        mark_ = FileDescriptor();  // no lock is left on the file in place
    }

private:
    int folder_;
    std::string name_;
    FileDescriptor file_, mark_;
    bool placed_ = false;
};

// Renames the finished file name (in the held folder) over the destination. False where the
// destination's name is a mount point (a bind-mounted file), which a rename cannot replace
// (EBUSY, EXDEV): the caller writes it in place, as a hard-linked file.
bool RenameOver(const Destination& to, const std::string& name) {
    const int folder = to.to.Folder();
    if (::renameat(folder, name.c_str(), folder, to.to.Name().c_str()) == 0) return true;
    const int error = errno;
    if (to.old && (error == EBUSY || error == EXDEV)) return false;
    throw Failure(to.cannot, error);
}

// Writes the file over itself, where a rename would change what the file is (GLib's file
// replace does the same): it keeps its other names, its owner, group, mode and extended
// attributes. Its old bytes are kept until the new ones are on disk and are put back when the
// write fails, which needs no more room than they took; a file the user may write but not
// read is written as an open for writing lets it, without that put-back. Writers of the file
// in place wait for each other, each a few seconds at most. False, with nothing written, when
// the name no longer led to the file once it was opened or its lock taken: another program
// replaced it meanwhile.
[[nodiscard]] bool WriteInPlace(const Destination& to, const void* data, size_t size) {
    // Opened as the file it was checked as, never another that took its name meanwhile.
    FileDescriptor opened = to.to.Reopen(to.file.Get(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    const bool readable = opened.Valid() || errno != EACCES;
    if (!readable) opened = to.to.Reopen(to.file.Get(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    const int fd = opened.Get();
    if (fd < 0) {
        const int error = errno;
        // Replaced meanwhile (opened by its name again where /proc is missing): the save
        // starts again, as after a lock wait.
        if (!NamesFile(to.to, to.file.Get())) return false;
        throw Failure(to.cannot, error);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Failure(to.cannot, errno);
    if (!S_ISREG(st.st_mode)) throw EStreamError(to.cannot + NotRegularText(st.st_mode), NotRegularError(st.st_mode));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!LockForWriting(fd)) {
        if (errno == EWOULDBLOCK) throw FileInUse(to.cannot);
        throw Failure(to.cannot, errno);
    }
    if (!NamesFile(to.to, fd)) return false;
    std::vector<uint8_t> old;
    if (readable) {
        if (const int error = ReadAll(fd, old)) throw Failure(to.cannot, error);
    }
    size_t written = 0;
    int error = WriteAt(fd, data, size, 0, written);
    if (error == 0) {
        written = std::max(size, old.size());  // the tail beyond size goes with the truncation
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
    }
    if (error == 0) error = Sync(fd);
    if (error != 0) {
        if (readable) {
            size_t restored = 0;
            WriteAt(fd, old.data(), std::min(written, old.size()), 0, restored);
            if (::ftruncate(fd, static_cast<off_t>(old.size())) == 0) Sync(fd);
        }
        throw Failure(to.cannot, error);
    }
    error = opened.Close();
    if (error != 0) throw Failure(to.cannot, error);
    return true;
}

// Saves the bytes to the destination: through a temporary file in the held folder and a
// rename, else in place. False as WriteInPlace gives it.
[[nodiscard]] bool Save(const Destination& to, const void* data, size_t size) {
    RemoveOwnLeftovers(to.to);
    if (to.Linked()) return WriteInPlace(to, data, size);
    std::optional<TempFile> made;
    try {
        // A new file is made as an open makes it: with the folder's default ACL, else the
        // umask. One that replaces a file is made private and takes that file's permissions.
        made.emplace(to.to, to.old ? 0600 : 0666);
    } catch (const EStreamError& error) {
        // A folder the user may not write beside a file the user may (a file bind-mounted
        // into a read-only folder among them): written as an open for writing writes it. A
        // file on a read-only file system is refused there.
        const int why = error.SystemError();
        if (to.old && (why == EACCES || why == EPERM || why == EROFS)) return WriteInPlace(to, data, size);
        throw;
    }
    TempFile& temp = *made;
    // Written in place once the temporary file is gone, which would take the room the file
    // may need to grow.
    const auto inPlace = [&] {
        made.reset();
        return WriteInPlace(to, data, size);
    };
    size_t written = 0;
    int error = WriteAt(temp.Fd(), data, size, 0, written);
    if (error != 0) throw Failure(to.cannot, error);
    // Given owner, group and attributes after it was written: a write takes a file's
    // capabilities away.
    if (!to.Renamable(temp.Fd())) return inPlace();
    if (to.old) GiveMode(temp.Fd(), to.Mode());
    error = Sync(temp.Fd());
    if (error == 0) error = temp.Close();
    if (error != 0) throw Failure(to.cannot, error);
    if (!RenameOver(to, temp.Name())) return inPlace();
    temp.Placed();
    return true;
}

// How often a save starts again on the file that took the name of the one it waited for.
constexpr int kReplacedAttempts = 3;

// Runs save(destination) on the file at place until it saves (true): a save that waited for
// the lock of a file that another program replaced meanwhile saves again, to the file the name
// leads to now. Raises EStreamError naming the file when it was replaced each time.
template <typename SaveTo>
void SaveToTheNamedFile(const ResolvedPath& place, SaveTo save) {
    for (int attempt = 0; attempt < kReplacedAttempts; ++attempt)
        if (save(Destination(place))) return;
    throw EStreamError(place.Cannot() + "Another program replaced it each time this one waited for it.", EAGAIN);
}

// The finished file of ReplaceFileWith: opened before the path it replaces is resolved, and
// removed when it goes unless it was put in place.
class FinishedFile {
public:
    explicit FinishedFile(const std::string& path) {
        const size_t slash = path.rfind('/');
        name_ = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        folder_ = FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder_.Valid())
            file_ = FileDescriptor(::openat(folder_.Get(), name_.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        error_ = file_.Valid() ? 0 : errno;
    }
    ~FinishedFile() { Remove(); }
    // Removes it now, unless it was put in place, and lets go of it, so that its room serves
    // a copy of its bytes.
    void Remove() {
        if (!placed_ && folder_.Valid()) {
            // Only the file it opened: another file that took the name meanwhile stays.
            if (!file_.Valid() || NamesFile(folder_.Get(), name_, file_.Get()))
                ::unlinkat(folder_.Get(), name_.c_str(), 0);
        }
        placed_ = true;
        file_.Close();
    }
    FinishedFile(const FinishedFile&) = delete;
    FinishedFile& operator=(const FinishedFile&) = delete;

    // The errno of its open (0: open).
    int Error() const { return error_; }
    int Fd() const { return file_.Get(); }
    // Whether it lies in the folder (an O_PATH descriptor), where a rename can put it.
    bool In(int folder) const {
        struct stat here {}, there {};
        return ::fstat(folder_.Get(), &here) == 0 && ::fstat(folder, &there) == 0 && here.st_dev == there.st_dev &&
               here.st_ino == there.st_ino;
    }
    const std::string& Name() const { return name_; }
    void Placed() { placed_ = true; }

private:
    std::string name_;
    FileDescriptor folder_, file_;
    int error_ = 0;
    bool placed_ = false;
};

}  // namespace

std::string SaveTarget(const std::string& path) { return ResolvedPath(path).Target(); }

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    WriteFileAtomically(ResolvedPath(path), data, size);
}

void WriteFileAtomically(const ResolvedPath& place, const void* data, size_t size) {
    SaveToTheNamedFile(place, [&](const Destination& to) { return Save(to, data, size); });
}

void ReplaceFileWith(const std::string& path, const std::string& temp) {
    FinishedFile finished(temp);
    const ResolvedPath place(path);
    if (finished.Error() != 0) throw Failure(place.Cannot(), finished.Error());
    struct stat st {};
    if (::fstat(finished.Fd(), &st) != 0) throw Failure(place.Cannot(), errno);
    if (!S_ISREG(st.st_mode))
        throw EStreamError(place.Cannot() + NotRegularText(st.st_mode), NotRegularError(st.st_mode));
    // Its bytes, once read: a copy that starts again on a file that replaced the one it waited
    // for still has them.
    std::optional<std::vector<uint8_t>> bytes;
    SaveToTheNamedFile(place, [&](const Destination& to) {
        // Renamed only within the held folder, where nobody who could not replace the file
        // anyway can swap it, and only over a file, whose permissions it takes.
        const bool inFolder = finished.In(place.Folder());
        if (!bytes && inFolder && to.old && !to.Linked() && to.Renamable(finished.Fd())) {
            GiveMode(finished.Fd(), to.Mode());
            RemoveOwnLeftovers(place);
            if (RenameOver(to, finished.Name())) {
                finished.Placed();
                return true;
            }
        }
        // Else its bytes are copied: from elsewhere, and as a new file (which gets what an open
        // gives it), through a temporary file there; over the file it could not be renamed
        // over, in place. The finished file goes first, so that its room serves the copy.
        if (!bytes) {
            bytes.emplace();
            if (const int error = ReadAll(finished.Fd(), *bytes)) throw Failure(place.Cannot(), error);
            finished.Remove();
            if (inFolder && to.old) return WriteInPlace(to, bytes->data(), bytes->size());
        }
        // A copy that starts again goes to a file no rename was tried over: as any save.
        return Save(to, bytes->data(), bytes->size());
    });
}

void Stream::ReadExact(void* buffer, size_t count) {
    if (Read(buffer, count) != count) throw EStreamError("Stream read error");
}

std::vector<uint8_t> Stream::ReadBytes(size_t count) {
    RequireRemaining(count);
    std::vector<uint8_t> bytes(count);
    ReadExact(bytes.data(), count);
    return bytes;
}

void Stream::RequireRemaining(uint64_t count) {
    if (count > Remaining()) throw EStreamError("Stream read error");
}

uint8_t Stream::ReadU8() {
    uint8_t b;
    ReadExact(&b, 1);
    return b;
}

uint16_t Stream::ReadU16() {
    uint8_t b[2];
    ReadExact(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Stream::ReadU32() {
    uint8_t b[4];
    ReadExact(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint64_t Stream::ReadU64() {
    uint64_t lo = ReadU32();
    uint64_t hi = ReadU32();
    return lo | hi << 32;
}

double Stream::ReadDouble() {
    uint64_t bits = ReadU64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint16_t Stream::ReadU16BE() {
    uint8_t b[2];
    ReadExact(b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t Stream::ReadU32BE() {
    uint8_t b[4];
    ReadExact(b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

void Stream::WriteU16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Write(b, 2);
}

void Stream::WriteU32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Write(b, 4);
}

void Stream::WriteU64(uint64_t v) {
    WriteU32(static_cast<uint32_t>(v));
    WriteU32(static_cast<uint32_t>(v >> 32));
}

void Stream::WriteDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU64(bits);
}

void Stream::WriteU16BE(uint16_t v) {
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    Write(b, 2);
}

void Stream::WriteU32BE(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    Write(b, 4);
}

void Stream::CopyFrom(Stream& source, uint64_t count) {
    if (count == 0) count = source.Remaining();
    uint8_t buffer[65536];
    while (count > 0) {
        size_t chunk = count < sizeof buffer ? static_cast<size_t>(count) : sizeof buffer;
        source.ReadExact(buffer, chunk);
        Write(buffer, chunk);
        count -= chunk;
    }
}

size_t MemoryStream::Read(void* buffer, size_t count) {
    if (pos_ >= data_.size() || count == 0) return 0;  // an empty buffer may be null
    size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

void MemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return;
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
}

uint64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = origin == SeekOrigin::Begin ? 0
                   : origin == SeekOrigin::Current ? static_cast<int64_t>(pos_)
                                                   : static_cast<int64_t>(data_.size());
    int64_t target = base + offset;
    if (target < 0) throw EStreamError("Stream seek error");
    pos_ = static_cast<size_t>(target);
    return pos_;
}

void MemoryStream::SetSize(size_t size) {
    data_.resize(size);
    if (pos_ > size) pos_ = size;
}

FileStream::FileStream(const std::string& path, FileMode mode) : path_(path) {
    // Read: only the regular file the path was resolved to is opened, never a device that
    // opening acts on (a serial line, a tape) or a FIFO that would wait for a writer.
    if (mode == FileMode::OpenRead) {
        fd_ = OpenForReading(path).Release();
        return;
    }
    const std::string cannot = "Cannot open file \"" + path + "\". ";
    const int flags = O_CLOEXEC | (mode == FileMode::Create ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR);
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) throw Failure(cannot, errno);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EStreamError(cannot + "Is a directory", EISDIR);
    }
}

FileStream::~FileStream() {
    if (fd_ >= 0) ::close(fd_);
}

size_t FileStream::Read(void* buffer, size_t count) {
    size_t total = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = ::read(fd_, out + total, count - total);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            throw Failure("Read error on \"" + path_ + "\". ", error);
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

void FileStream::Write(const void* buffer, size_t count) {
    size_t total = 0;
    auto* in = static_cast<const uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = ::write(fd_, in + total, count - total);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            throw Failure("Write error on \"" + path_ + "\". ", error);
        }
        total += static_cast<size_t>(n);
    }
}

uint64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, offset, whence);
    if (r < 0) {
        const int error = errno;
        throw Failure("Seek error on \"" + path_ + "\". ", error);
    }
    return static_cast<uint64_t>(r);
}

uint64_t FileStream::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        throw Failure("Cannot read the size of \"" + path_ + "\". ", error);
    }
    return static_cast<uint64_t>(st.st_size);
}

void FileStream::SetSize(uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        throw Failure("Cannot set the size of \"" + path_ + "\". ", error);
    }
}

void FileStream::Close() {
    if (fd_ < 0) return;
    FileDescriptor file(fd_);
    fd_ = -1;
    int error = Sync(file.Get());
    const int closed = file.Close();
    if (error == 0) error = closed;
    if (error != 0) throw Failure("Write error on \"" + path_ + "\". ", error);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    FileStream file(path, FileMode::OpenRead);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    file.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace platform
