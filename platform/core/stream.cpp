#include "platform/core/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace platform {

namespace {

std::string SystemReason() { return std::strerror(errno); }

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

// Why a save refuses what lies at a path.
std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "Is a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Not a regular file (a device)";
    if (S_ISFIFO(mode)) return "Not a regular file (a FIFO)";
    if (S_ISSOCK(mode)) return "Not a regular file (a socket)";
    return "Not a regular file";
}

// The permissions of the regular file at target, else those the user gives a new file: the
// mode of a device or the like is never copied.
mode_t ModeForReplacing(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return NewFileMode();
}

// The folder a path lies in ("." for a bare name).
std::filesystem::path FolderOf(const std::string& path) {
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

// The text of the symbolic link at path.
std::string LinkText(const std::string& path, size_t sizeHint) {
    std::string text(std::max<size_t>(sizeHint, 64) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < text.size()) return text.substr(0, static_cast<size_t>(n));
        text.resize(text.size() * 2);  // the link changed meanwhile
    }
}

}  // namespace

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

std::string SaveTarget(const std::string& path) {
    constexpr int kMaxLinks = 40;  // as the kernel follows
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            // Missing: a new file (a link that points nowhere creates its target). A folder
            // that is missing on the way is reported by the write.
            if (errno == ENOENT) return target;
            throw EStreamError(CannotWrite(path, target) + SystemReason());
        }
        if (S_ISREG(st.st_mode)) return target;
        if (!S_ISLNK(st.st_mode)) throw EStreamError(CannotWrite(path, target) + NotRegular(st.st_mode));
        if (links == kMaxLinks) throw EStreamError(CannotWrite(path, target) + std::strerror(ELOOP));
        const std::string text = LinkText(target, static_cast<size_t>(st.st_size));
        if (text.empty()) throw EStreamError(CannotWrite(path, target) + SystemReason());
        // A relative link is read from the folder the link lies in, as the kernel does.
        const std::filesystem::path folder = std::filesystem::path(target).parent_path();
        target = text[0] == '/' || folder.empty() ? text : (folder / text).string();
    }
}

void ReplaceFileWith(const std::string& path, const std::string& temp) {
    std::string target;
    try {
        target = SaveTarget(path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::chmod(temp.c_str(), ModeForReplacing(target)) == 0 && ::rename(temp.c_str(), target.c_str()) == 0) return;
    const int error = errno;
    if (error == EXDEV) {
        // The target lies on another file system than the temporary file: copied there
        // through a temporary file beside it, still in one rename.
        try {
            WriteFileAtomically(path, ReadFileBytes(temp));
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
        ::unlink(temp.c_str());
        return;
    }
    ::unlink(temp.c_str());
    throw EStreamError(CannotWrite(path, target) + std::strerror(error), error);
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
    const bool reading = mode == FileMode::OpenRead || mode == FileMode::OpenReadRegular;
    switch (mode) {
        case FileMode::OpenRead:
        case FileMode::OpenReadRegular: {
            // Opening a device can act on it (a serial line, a tape) and opening a FIFO
            // waits for a writer: a path that names anything but a regular file is refused
            // unopened, and the open itself never waits, in case the name was replaced
            // meanwhile (the descriptor's own type decides below).
            struct stat named {};
            if (::stat(path.c_str(), &named) != 0) throw EStreamError(cannot + SystemReason());
            if (!S_ISREG(named.st_mode)) throw EStreamError(cannot + NotRegular(named.st_mode));
            flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY;
            break;
        }
        case FileMode::OpenReadWrite: flags |= O_RDWR; break;
        case FileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) throw EStreamError(cannot + SystemReason());
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    std::string refused;
    if (known && S_ISDIR(st.st_mode)) refused = "Is a directory";
    if (reading) {
        if (!known)
            refused = SystemReason();
        else if (!S_ISREG(st.st_mode))
            refused = NotRegular(st.st_mode);
        else
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    if (!refused.empty()) {
        ::close(fd_);
        fd_ = -1;
        throw EStreamError(cannot + refused);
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
            if (errno == EINTR) continue;
            throw EStreamError("Read error on \"" + path_ + "\". " + SystemReason());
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
            if (errno == EINTR) continue;
            throw EStreamError("Write error on \"" + path_ + "\". " + SystemReason());
        }
        total += static_cast<size_t>(n);
    }
}

uint64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, offset, whence);
    if (r < 0) throw EStreamError("Seek error on \"" + path_ + "\". " + SystemReason());
    return static_cast<uint64_t>(r);
}

uint64_t FileStream::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw EStreamError("Cannot read the size of \"" + path_ + "\"");
    return static_cast<uint64_t>(st.st_size);
}

void FileStream::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    std::string reason = ok ? "" : SystemReason();
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = SystemReason();
    }
    if (!ok) throw EStreamError("Write error on \"" + path_ + "\". " + reason);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    FileStream file(path, FileMode::OpenRead);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    file.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    namespace fs = std::filesystem;
    // Written beside the file the path leads to, so the rename replaces that file (a link
    // stays a link) and stays within one file system.
    const std::string target = SaveTarget(path);
    const std::string cannot = CannotWrite(path, target);
    // The temporary name must stay within the folder's name limit.
    const std::string name = fs::path(target).filename().string().substr(0, 200);
    const std::string pattern = (FolderOf(target) / ("." + name + ".XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) throw EStreamError(cannot + SystemReason(), errno);
    const std::string temp(buffer.data());
    auto fail = [&](int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw EStreamError(cannot + std::strerror(error), error);
    };
    const auto* in = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // mkostemp made the file private: it takes the permissions of the file it replaces.
    // (A file system without permissions refuses it, and the file is still wanted.)
    ::fchmod(fd, ModeForReplacing(target));
    if (::fsync(fd) != 0) fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
}

}  // namespace platform
