#include "signsoft/base/file_routines.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/core/exception.h"
#include "platform/core/leftovers.h"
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
// The name of a run's mark: this, then the run's part.
constexpr char kRunPrefix[] = "kvtsoft";

// The marks of this process's run, one in each temporary folder it made temporaries in (tests
// change the folder), removed when the process ends.
class RunMarks {
public:
    ~RunMarks() {
        for (const auto& [folder, mark] : marks_)
            if (mark.pid == ::getpid()) ::rmdir(mark.path.c_str());
    }
    // The run's part of the names of temporaries in folder ("1234-Ab12cd"); its mark is made
    // there first. Raises EStreamError when it cannot be.
    std::string RunIn(const std::string& folder) {
        const std::lock_guard<std::mutex> lock(mutex_);
        Mark& mark = marks_[folder];
        // A forked child's run is its own: the parent's lock ends with the parent's run. A
        // mark removed meanwhile (by hand, or with the temporary folder) is made again.
        struct stat st {};
        if (mark.pid != ::getpid() || ::fstat(mark.held.Get(), &st) != 0 || st.st_nlink == 0) {
            platform::LiveFolder made = platform::MakeLiveTempFolder(kRunPrefix + std::to_string(::getpid()) + "-");
            mark = {made.path, std::move(made.held), ::getpid()};
        }
        const std::string name = mark.path.substr(0, mark.path.size() - 1);
        return name.substr(name.rfind('/') + 1 + std::strlen(kRunPrefix));
    }

private:
    struct Mark {
        std::string path;
        platform::FileDescriptor held;  // holds the lock
        pid_t pid = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Mark> marks_;
};

// kind's prefix, the run's part and "-", for a new temporary in folder.
std::string TempPrefix(TTempKind kind, const std::string& folder) {
    static RunMarks marks;
    return kTempPrefixes[static_cast<int>(kind)] + marks.RunIn(folder) + "-";
}

// The run's part of name, named prefix + digits + "-" + anything; "" when it names none.
std::string RunOf(const std::string& name, const std::string& prefix) {
    const size_t end = name.find('-', name.find('-', prefix.size()) + 1);
    return end == std::string::npos ? "" : name.substr(prefix.size(), end - prefix.size());
}

}  // namespace

std::string MakeTempFileName(TTempKind kind, const std::string& suffix) {
    const std::string folder = WithSlash(platform::TempFolder());
    return platform::CreateExclusiveTempFile(TempPrefix(kind, folder), suffix, folder);
}

platform::LiveFolder MakeTempFolder(TTempKind kind) {
    return platform::MakeLiveTempFolder(TempPrefix(kind, WithSlash(platform::TempFolder())));
}

void RemoveTempLeftovers() {
    const platform::FileDescriptor held(
        ::open(WithSlash(platform::TempFolder()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.Valid()) return;
    // The marks of ended runs go first; a run's temporaries are made after its mark is held,
    // so what names a run whose mark is gone was left by an ended run.
    platform::RemoveLeftovers(held.Get(), kRunPrefix, [&](int mark, const struct stat& st, const std::string& name) {
        platform::RemovePrivateFolder(held.Get(), mark, st, name);
    });
    for (const char* prefix : kTempPrefixes) {
        // Files and private folders of this user's that nobody holds (a schedule's folder in
        // use is held).
        platform::RemoveLeftovers(held.Get(), prefix, [&](int entry, const struct stat& st, const std::string& name) {
            const std::string run = RunOf(name, prefix);
            if (run.empty()) return;
            // A mark of this user's that is left is held by its live run.
            struct stat mark {};
            if (::fstatat(held.Get(), (kRunPrefix + run).c_str(), &mark, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(mark.st_mode) && mark.st_uid == ::geteuid())
                return;
            if (S_ISREG(st.st_mode))
                ::unlinkat(held.Get(), name.c_str(), 0);
            else
                platform::RemovePrivateFolder(held.Get(), entry, st, name);
        });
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
