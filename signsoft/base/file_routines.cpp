#include "signsoft/base/file_routines.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "signsoft/base/qvapp_exception.h"

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

int32_t GetFileSizeChecked(const std::string& fileName) {
    // Never waits on a FIFO nor acts on a device: only a regular file has a size to tell.
    struct stat st {};
    try {
        const platform::FileDescriptor file = platform::OpenForReading(fileName);
        if (::fstat(file.Get(), &st) != 0) throw EQvappException(qeFileTooLarge);
    } catch (const platform::EStreamError&) {
        throw EQvappException(qeFileTooLarge);
    }
    if (st.st_size > INT32_MAX) throw EQvappException(qeFileTooLarge);
    return static_cast<int32_t>(st.st_size);
}

namespace {

const char* const kTempPrefixes[] = {"QVT", "qvundo", "kvtsend", "RdfSources"};

std::string TempPrefix(TTempKind kind) {
    return kTempPrefixes[static_cast<int>(kind)] + std::to_string(::getpid()) + "-";
}

}  // namespace

std::string MakeTempFileName(TTempKind kind, const std::string& suffix) {
    return platform::CreateExclusiveTempFile(TempPrefix(kind), suffix);
}

std::string MakeTempFolder(TTempKind kind) { return platform::CreatePrivateTempFolder(TempPrefix(kind)); }

void RemoveTempLeftovers() {
    const std::string folder = WithSlash(platform::TempFolder());
    const platform::FileDescriptor held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.Valid()) return;
    for (const char* prefix : kTempPrefixes) {
        for (const std::string& name : platform::EntriesOfEndedProcesses(held.Get(), prefix)) {
            // Only what this user made as the program makes it: a file, or a private folder.
            struct stat st {};
            if (::fstatat(held.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
                continue;
            std::error_code ec;
            if (S_ISREG(st.st_mode)) ::unlinkat(held.Get(), name.c_str(), 0);
            if (S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0) std::filesystem::remove_all(folder + name, ec);
        }
    }
}

std::string MakeNumberedTempName(const std::string& suffix) {
    const std::string folder = WithSlash(platform::TempFolder());
    // Made in the folder reached once by descriptors, never through a link.
    const platform::FileDescriptor held = platform::OpenFolder(folder, "create a file in");
    for (unsigned n = 1;; ++n) {
        const std::string name = std::to_string(n) + suffix;
        const platform::FileDescriptor made(
            ::openat(held.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (made.Valid()) return folder + name;
        const int error = errno;
        if (error != EEXIST) throw platform::EStreamError("Cannot create " + folder + name, error);
    }
}

std::string RemoveFileExt(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    const size_t slash = fileName.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
    return fileName.substr(0, dot);
}

bool IsUntitledFileName(const std::string& fileName) {
    const std::string name = RemoveFileExt(fileName);
    return name.size() == 8 && strncasecmp(name.c_str(), "Untitled", 8) == 0;
}

std::string NamingFile(const std::string& path, const std::string& text) {
    if (text.find(path) != std::string::npos) return text;
    return "Cannot open \"" + path + "\". " + text;
}

std::string GetAppDataDir() { return WithSlash(platform::UserDataFolder()) + "Kvt2006/"; }
