#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/exception.h"

namespace platform {

class ResolvedPath;

enum class SeekOrigin { Begin, Current, End };

// A byte stream with a position, as files and memory blocks are read and written.
// Records are written field by field with the little- and big-endian helpers below.
class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to count bytes; returns how many were read (fewer only at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes count bytes or raises EStreamError.
    virtual void Write(const void* buffer, size_t count) = 0;
    // Moves the position and returns the new one; raises EStreamError when it cannot.
    virtual uint64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual uint64_t Size() const = 0;

    uint64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(uint64_t position) { Seek(static_cast<int64_t>(position), SeekOrigin::Begin); }
    uint64_t Remaining() { return Size() - Position(); }

    // Reads exactly count bytes or raises EStreamError ("Stream read error").
    void ReadExact(void* buffer, size_t count);
    std::vector<uint8_t> ReadBytes(size_t count);
    // Raises EStreamError unless count bytes are left; use it before allocating for a
    // length read from the stream.
    void RequireRemaining(uint64_t count);

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    uint64_t ReadU64();
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    double ReadDouble();
    uint16_t ReadU16BE();
    uint32_t ReadU32BE();

    void WriteU8(uint8_t v) { Write(&v, 1); }
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);
    void WriteU64(uint64_t v);
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteDouble(double v);
    void WriteU16BE(uint16_t v);
    void WriteU32BE(uint32_t v);
    void WriteBytes(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

    // Copies count bytes (all that is left when count is 0) from source at its position.
    void CopyFrom(Stream& source, uint64_t count);
};

// A growable block of memory.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t Size() const override { return data_.size(); }

    void SetSize(size_t size);
    void Clear() { data_.clear(); pos_ = 0; }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    std::vector<uint8_t>& Bytes() { return data_; }
    const uint8_t* Data() const { return data_.data(); }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

enum class FileMode {
    // An existing regular file, reading (OpenForReading: the path walked under the trust rule,
    // and only the file it admitted opened). A path that names anything else raises
    // EStreamError naming the file and what it is ("Not a regular file (a FIFO)", "... (a
    // device)", "Is a directory") without being waited for or acted on.
    OpenRead,
    OpenReadWrite,  // existing file, reading and writing
    Create          // new or truncated file, reading and writing
};

// A file on disk. Failures to open raise EStreamError with the path and the system's reason.
class FileStream : public Stream {
public:
    FileStream(const std::string& path, FileMode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t Size() const override;

    // Cuts or extends the open file to size, whatever its name leads to now; raises
    // EStreamError.
    void SetSize(uint64_t size);
    // Flushes and closes; raises EStreamError when the data could not be written.
    void Close();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Reads a whole regular file (as OpenRead opens it); raises EStreamError when it cannot.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The file a save to path writes: path itself, or when a link lies on the way (the file or a
// folder) the path with each link replaced by what it names (a relative link read from the
// link's own folder), which need not exist yet. Links are followed, folders entered and the
// file written only under ResolvedPath's trust rule. Raises EStreamError naming path, with the
// errno an open would give, for a part that rule refuses (EACCES, naming the link, the folder
// or the file and its owner), a path that leads to anything but a regular file (a folder: EISDIR; a device, a FIFO, a socket:
// EINVAL), links that loop (ELOOP), or a folder on the way that is missing (ENOENT) or cannot
// be searched. Nothing is opened but folders, nor created.
std::string SaveTarget(const std::string& path);
// Writes a whole file through a temporary file beside the file it replaces and a rename, so
// a failure leaves the old file as it was and no temporary file. The path is resolved once
// (ResolvedPath) and every step after goes through the folder that holds the file, so no
// part of the path swapped meanwhile sends a byte elsewhere. A path that is a symbolic link
// writes the link's target (SaveTarget) and the link stays. A new file gets what an open that
// creates it with mode 0666 gives it there (the folder's default ACL, else the umask), a
// replaced one keeps its own permissions (where the file system has them at all) and its
// extended attributes, POSIX ACLs among them. A file the user may
// not write is refused as an open for writing would refuse it. Where a rename would change
// what the file is (split its hard links, or change its owner, group or extended attributes
// where the user may not give them to the new file), where a rename cannot replace it (a
// bind-mounted file: EBUSY, EXDEV), or where the user may not make a
// temporary file in its folder (EACCES, EPERM, EROFS: a file bind-mounted into a read-only
// folder; a file on a read-only file system is refused), it is written in place instead, once
// its temporary file is gone, its old
// bytes kept until the new ones are on disk and put back on failure (a file the user may
// write but not read is written without that put-back); such a write waits for the file's
// lock (LockForWriting) and is refused as in use (FileInUse) when another program keeps it
// locked; when another program put a new file in its place meanwhile, the save goes to the
// file the name leads to now. A temporary file left by a save of the user's that was killed is removed by the
// file's next save. Raises EStreamError with the errno of the call that failed.
void WriteFileAtomically(const std::string& path, const void* data, size_t size);
inline void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(path, bytes.data(), bytes.size());
}
// The same to a path resolved already.
void WriteFileAtomically(const ResolvedPath& place, const void* data, size_t size);
// Puts the finished file temp in the place of path's SaveTarget, as WriteFileAtomically
// writes it: with one rename where temp lies in the target's folder, else by copying its
// bytes through a temporary file there. The file keeps the permissions, links, owner, group
// and extended attributes of the one it replaces (written in place where a rename would
// change them), else, as a new file, is made there as WriteFileAtomically makes one. temp is
// opened before path is resolved and removed when it was not put in place (before its bytes
// are copied). Raises EStreamError.
void ReplaceFileWith(const std::string& path, const std::string& temp);

}  // namespace platform
