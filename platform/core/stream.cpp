#include "platform/core/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/core/file_lock.h"

namespace platform {

namespace {

// The error of a failed system call: text with the system's reason, carrying its errno.
EStreamError Failure(const std::string& text, int error) { return EStreamError(text + std::strerror(error), error); }

// The user's umask as the kernel reports it. umask() itself would have to change it for a
// moment, under the feet of the other threads that create files.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return 022;
}

// "Cannot write file ...", naming the file a link leads to as well.
std::string CannotWrite(const std::string& path, const std::string& target) {
    std::string text = "Cannot write file \"" + path + "\"";
    if (target != path) text += " (a link to \"" + target + "\")";
    return text + ". ";
}

// Why a save refuses what lies at a path, and the errno an open would give for it.
std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "Is a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Not a regular file (a device)";
    if (S_ISFIFO(mode)) return "Not a regular file (a FIFO)";
    if (S_ISSOCK(mode)) return "Not a regular file (a socket)";
    return "Not a regular file";
}
int NotRegularError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// The folder a path lies in ("." for a bare name).
std::filesystem::path FolderOf(const std::string& path) {
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

// The text of the symbolic link at path; empty with errno set when it cannot be read.
std::string LinkText(const std::string& path, size_t sizeHint) {
    std::string text(std::max<size_t>(sizeHint, 64) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < text.size()) return text.substr(0, static_cast<size_t>(n));
        text.resize(text.size() * 2);  // the link changed meanwhile
    }
}

// The names of a path, the first last, so that a link's text can be put in front of the rest.
void PushNames(const std::string& path, std::vector<std::string>& names) {
    std::vector<std::string> in;
    for (size_t start = 0; start < path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) in.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.end(), in.rbegin(), in.rend());
}

// A walked path (one without links) and a name in it.
std::string Join(const std::string& walked, const std::string& name) {
    if (walked.empty()) return name;
    return walked.back() == '/' ? walked + name : walked + "/" + name;
}

// The folder above a walked path: without links in it, ".." can be taken from the text.
std::string Up(const std::string& walked) {
    if (walked == "/") return walked;
    if (walked.empty()) return "..";
    const size_t slash = walked.rfind('/');
    if (walked.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "..") == 0) return walked + "/..";
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : walked.substr(0, slash);
}

// The kernel's protected-symlinks rule, kept whatever the machine's setting: a link in a
// sticky folder that everyone may write is followed only when it is the saver's own or the
// folder owner's, so that no other user can send a save to a file of the saver's choosing.
void RequireFollowable(const std::string& path, const std::string& link, const struct stat& linkStat,
                       const std::string& folder) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        const int error = errno;
        throw Failure(CannotWrite(path, link), error);
    }
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return;
    if (linkStat.st_uid == ::geteuid() || linkStat.st_uid == dir.st_uid) return;
    throw EStreamError(CannotWrite(path, path) + "The link \"" + link + "\" in the shared folder \"" + folder +
                           "\" belongs to another user and is not followed.",
                       EACCES);
}

// An open file, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now: 0, or the errno of the close.
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// A temporary file that is removed when it goes, unless it was put in place.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!placed_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }
    void Placed() { placed_ = true; }

private:
    std::string path_;
    bool placed_ = false;
};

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

// Flushes fd to disk: 0, or the errno (none for a file system that cannot flush).
int Sync(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno; }

// The permissions a finished file takes. A file system without permissions (vfat) refuses
// them, and the file is still wanted.
void GiveMode(int fd, mode_t mode) { (void)::fchmod(fd, mode); }

// The regular file a save to path writes, as it is before the save (SaveTarget).
struct SaveDestination {
    explicit SaveDestination(const std::string& path)
        : target(SaveTarget(path)), cannot(CannotWrite(path, target)) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) throw Failure(cannot, errno);
            return;
        }
        if (!S_ISREG(st.st_mode)) throw EStreamError(cannot + NotRegular(st.st_mode), NotRegularError(st.st_mode));
        // Refused as an open for writing would refuse it, though the folder may allow a rename.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw Failure(cannot, errno);
        old = st;
    }
    // The permissions of the file it replaces, else those of a new file.
    mode_t Mode() const { return old ? old->st_mode & 07777 : NewFileMode(); }
    // A rename would leave the file's other names with the old bytes.
    bool Linked() const { return old && old->st_nlink > 1; }
    // Whether the finished file fd may take the old one's place by a rename: it is given the
    // old file's owner and group, where the user may give them.
    bool Renamable(int fd) const {
        if (!old) return true;
        if (Linked()) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        if (st.st_uid == old->st_uid && st.st_gid == old->st_gid) return true;
        return ::fchown(fd, st.st_uid == old->st_uid ? static_cast<uid_t>(-1) : old->st_uid,
                        st.st_gid == old->st_gid ? static_cast<gid_t>(-1) : old->st_gid) == 0;
    }

    std::string target;
    std::string cannot;  // the start of its errors
    std::optional<struct stat> old;
};

// Writes the file over itself, where a rename would change what the file is (GLib's file
// replace does the same): it keeps its other names, its owner, group and mode. Its old bytes
// are kept until the new ones are on disk and are put back when the write fails, which needs
// no more room than they took. Writers of the file in place wait for each other.
void WriteInPlace(const SaveDestination& to, const void* data, size_t size) {
    Descriptor file(::open(to.target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int fd = file.Get();
    if (fd < 0) throw Failure(to.cannot, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Failure(to.cannot, errno);
    if (!S_ISREG(st.st_mode)) throw EStreamError(to.cannot + NotRegular(st.st_mode), NotRegularError(st.st_mode));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!LockForWriting(fd)) throw Failure(to.cannot, errno);
    std::vector<uint8_t> old;
    for (uint8_t buffer[65536];;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(old.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(to.cannot, errno);
        if (n == 0) break;
        old.insert(old.end(), buffer, buffer + n);
    }
    size_t written = 0;
    int error = WriteAt(fd, data, size, 0, written);
    if (error == 0) {
        written = std::max(size, old.size());  // the tail beyond size goes with the truncation
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
    }
    if (error == 0) error = Sync(fd);
    if (error != 0) {
        size_t restored = 0;
        WriteAt(fd, old.data(), std::min(written, old.size()), 0, restored);
        if (::ftruncate(fd, static_cast<off_t>(old.size())) == 0) Sync(fd);
        throw Failure(to.cannot, error);
    }
    error = file.Close();
    if (error != 0) throw Failure(to.cannot, error);
}

}  // namespace

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

std::string SaveTarget(const std::string& path) {
    constexpr int kMaxLinks = 40;  // as the kernel follows
    if (path.empty()) throw Failure(CannotWrite(path, path), ENOENT);
    std::vector<std::string> names;  // still to walk, the next last
    PushNames(path, names);
    // Walked so far, each link replaced by its text: a path without links, so that no
    // later call follows one the rule below has not seen.
    std::string walked = path[0] == '/' ? "/" : "";
    int links = 0;
    bool named = false;  // the last name walked is an entry (not "." or "..")
    bool exists = true;
    struct stat st {};
    while (!names.empty()) {
        const std::string name = std::move(names.back());
        names.pop_back();
        named = name != "." && name != "..";
        if (!named) {
            if (name == "..") walked = Up(walked);
            continue;
        }
        const std::string next = Join(walked, name);
        if (::lstat(next.c_str(), &st) != 0) {
            const int error = errno;
            if (error != ENOENT) throw Failure(CannotWrite(path, next), error);
            // Missing: a new file (a link that points nowhere creates its target). A folder
            // that is missing on the way is reported by the write.
            exists = false;
            walked = next;
            while (!names.empty()) {
                walked = Join(walked, names.back());
                names.pop_back();
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            walked = next;
            continue;
        }
        if (++links > kMaxLinks) throw Failure(CannotWrite(path, next), ELOOP);
        RequireFollowable(path, next, st, walked.empty() ? "." : walked);
        const std::string text = LinkText(next, static_cast<size_t>(st.st_size));
        if (text.empty()) {
            const int error = errno;
            throw Failure(CannotWrite(path, next), error);
        }
        // A relative link is read from the folder the link lies in, as the kernel does.
        if (text[0] == '/') walked = "/";
        PushNames(text, names);
    }
    // Where no link was followed, the path stays as the caller wrote it.
    const std::string target = links == 0 ? path : walked;
    // A path that ends in "/", "." or ".." names a folder.
    if (!named || path.back() == '/') {
        if (exists && S_ISREG(st.st_mode) && named) throw Failure(CannotWrite(path, target), ENOTDIR);
        throw Failure(CannotWrite(path, target), EISDIR);
    }
    if (exists && !S_ISREG(st.st_mode))
        throw EStreamError(CannotWrite(path, target) + NotRegular(st.st_mode), NotRegularError(st.st_mode));
    return target;
}

void ReplaceFileWith(const std::string& path, const std::string& temp) {
    TempFile finished(temp);
    const SaveDestination to(path);
    Descriptor file(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) throw Failure(to.cannot, errno);
    if (to.Linked() || !to.Renamable(file.Get())) {
        const std::vector<uint8_t> bytes = ReadFileBytes(temp);
        WriteInPlace(to, bytes.data(), bytes.size());
        return;
    }
    GiveMode(file.Get(), to.Mode());
    file.Close();
    if (::rename(temp.c_str(), to.target.c_str()) == 0) {
        finished.Placed();
        return;
    }
    const int error = errno;
    // The target lies on another file system than the temporary file: copied there through
    // a temporary file beside it, still in one rename.
    if (error == EXDEV) {
        WriteFileAtomically(path, ReadFileBytes(temp));
        return;
    }
    throw Failure(to.cannot, error);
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
    const std::string cannot = "Cannot open file \"" + path + "\". ";
    int flags = O_CLOEXEC;
    const bool reading = mode == FileMode::OpenRead;
    switch (mode) {
        case FileMode::OpenRead: {
            // Opening a device can act on it (a serial line, a tape) and opening a FIFO
            // waits for a writer: a path that names anything but a regular file is refused
            // unopened, and the open itself never waits, in case the name was replaced
            // meanwhile (the descriptor's own type decides below).
            struct stat named {};
            if (::stat(path.c_str(), &named) != 0) throw Failure(cannot, errno);
            if (!S_ISREG(named.st_mode))
                throw EStreamError(cannot + NotRegular(named.st_mode), NotRegularError(named.st_mode));
            flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY;
            break;
        }
        case FileMode::OpenReadWrite: flags |= O_RDWR; break;
        case FileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) throw Failure(cannot, errno);
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    const int statError = known ? 0 : errno;
    std::string refused;
    int error = 0;
    if (known && S_ISDIR(st.st_mode)) {
        refused = "Is a directory";
        error = EISDIR;
    }
    if (reading) {
        if (!known) {
            refused = std::strerror(statError);
            error = statError;
        } else if (!S_ISREG(st.st_mode)) {
            refused = NotRegular(st.st_mode);
            error = NotRegularError(st.st_mode);
        } else {
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (!refused.empty()) {
        ::close(fd_);
        fd_ = -1;
        throw EStreamError(cannot + refused, error);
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

void FileStream::Close() {
    if (fd_ < 0) return;
    Descriptor file(fd_);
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

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    namespace fs = std::filesystem;
    const SaveDestination to(path);
    if (to.Linked()) return WriteInPlace(to, data, size);
    // Written beside the file the path leads to, so the rename replaces that file (a link
    // stays a link) and stays within one file system. The temporary name must stay within
    // the folder's name limit.
    const std::string name = fs::path(to.target).filename().string().substr(0, 200);
    const std::string pattern = (FolderOf(to.target) / ("." + name + ".XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    Descriptor file(::mkostemp(buffer.data(), O_CLOEXEC));
    if (file.Get() < 0) throw Failure(to.cannot, errno);
    TempFile temp(buffer.data());
    if (!to.Renamable(file.Get())) return WriteInPlace(to, data, size);
    size_t written = 0;
    int error = WriteAt(file.Get(), data, size, 0, written);
    // mkostemp made the file private: it takes the permissions of the file it replaces.
    if (error == 0) GiveMode(file.Get(), to.Mode());
    if (error == 0) error = Sync(file.Get());
    if (error == 0) error = file.Close();
    if (error == 0 && ::rename(temp.Path().c_str(), to.target.c_str()) != 0) error = errno;
    if (error != 0) throw Failure(to.cannot, error);
    temp.Placed();
}

}  // namespace platform
