#include "platform/core/resolved_path.h"

#include <fcntl.h>
#include <sys/random.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows

std::atomic<ResolvedHook> resolvedHook{nullptr};

// The names of a path, the first last, so that a link's text can be put in front of the rest.
void PushPathNames(const std::string& path, std::vector<std::string>& names) {
    std::vector<std::string> in;
    for (size_t start = 0; start < path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) in.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.end(), in.rbegin(), in.rend());
}

// A walked path (one without links) and a name in it.
std::string JoinName(const std::string& walked, const std::string& name) {
    if (walked.empty()) return name;
    return walked.back() == '/' ? walked + name : walked + "/" + name;
}

// The folder above a walked path: without links in it, ".." can be taken from the text.
std::string UpText(const std::string& walked) {
    if (walked == "/") return walked;
    if (walked.empty()) return "..";
    const size_t slash = walked.rfind('/');
    if (walked.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "..") == 0) return walked + "/..";
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : walked.substr(0, slash);
}

// The user's name, for messages: "nobody", or "user 1234" for a number without a name.
std::string UserName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "user " + std::to_string(uid);
}

// A sticky folder that everyone may write, as /tmp: its other users' links are not followed
// (the kernel's protected-symlinks rule).
bool SharedFolder(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH); }

// A sticky folder that its group or everyone may write: its other users' files are not
// written nor their folders entered to make more in them (the kernel's protected-regular
// rule at its strictest, which covers group-writable sticky folders too).
bool SharedForFiles(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Whether what belongs to owner in the shared folder may be trusted: it is the saver's own or
// the folder owner's.
bool Trusted(uid_t owner, const struct stat& folder) { return owner == ::geteuid() || owner == folder.st_uid; }

// The walk of a path, part by part from the folder it starts in, holding the folder reached.
class PathWalk {
public:
    // named: the path the messages name, where it is not path itself (the file in the folder
    // path).
    PathWalk(const std::string& path, const char* what, const std::string& named = {})
        : path_(path), named_(named.empty() ? path : named), what_(what) {
        if (path.empty()) Fail(path, ENOENT);
        PushPathNames(path, names_);
        const bool absolute = path[0] == '/';
        walked_ = absolute ? "/" : "";
        folder_ = FileDescriptor(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder_.Valid()) Fail(path, errno);
    }

    bool Done() const { return names_.empty(); }
    std::string Next() {
        std::string name = std::move(names_.back());
        names_.pop_back();
        return name;
    }
    int Folder() const { return folder_.Get(); }
    const std::string& Walked() const { return walked_; }
    int Links() const { return links_; }

    // "Cannot write file "path" (a link to "where")."
    std::string Cannot(const std::string& where) const {
        std::string text = std::string("Cannot ") + what_ + " \"" + named_ + "\"";
        if (links_ > 0 && where != path_) text += " (a link to \"" + where + "\")";
        return text + ". ";
    }
    [[noreturn]] void Fail(const std::string& where, int error) const {
        throw EStreamError(Cannot(where) + std::strerror(error), error);
    }

    // The part name of the held folder, opened without following it, and its status; not
    // valid, with errno set, when it cannot be opened.
    FileDescriptor Open(const std::string& name, struct stat& st) const {
        FileDescriptor part(::openat(folder_.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (part.Valid() && ::fstat(part.Get(), &st) != 0) return FileDescriptor();
        return part;
    }

    // Goes on with the text of the link part (at where), which the held folder holds, in
    // front of the names left; refused under the link rule.
    void Follow(const FileDescriptor& part, const struct stat& st, const std::string& where) {
        if (++links_ > kMaxLinks) Fail(where, ELOOP);
        struct stat folder {};
        if (::fstat(folder_.Get(), &folder) != 0) Fail(where, errno);
        if (SharedFolder(folder) && !Trusted(st.st_uid, folder))
            throw EStreamError(Cannot(path_) + "The link \"" + where + "\" in the shared folder \"" + WalkedText() +
                                   "\" belongs to another user and is not followed.",
                               EACCES);
        std::string text(std::max<size_t>(static_cast<size_t>(st.st_size), 64) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlinkat(part.Get(), "", text.data(), text.size());
            if (n <= 0) Fail(where, n < 0 ? errno : ENOENT);
            if (static_cast<size_t>(n) < text.size()) {
                text.resize(static_cast<size_t>(n));
                break;
            }
            text.resize(text.size() * 2);  // the link changed meanwhile
        }
        // A relative link is read from the folder the link lies in, as the kernel does.
        if (text[0] == '/') {
            folder_ = FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!folder_.Valid()) Fail(where, errno);
            walked_ = "/";
        }
        PushPathNames(text, names_);
    }

    // Refuses the folder part (st, at where) in the held folder when the held folder is shared
    // and the part belongs neither to the user nor to the held folder's owner.
    void RefuseOthersFolder(const struct stat& st, const std::string& where) const {
        struct stat folder {};
        if (::fstat(folder_.Get(), &folder) != 0) Fail(where, errno);
        if (SharedForFiles(folder) && !Trusted(st.st_uid, folder))
            throw EStreamError(Cannot(path_) + "The folder \"" + where + "\" belongs to another user (" +
                                   UserName(st.st_uid) + ") in the shared folder \"" + WalkedText() +
                                   "\" and is not used.",
                               EACCES);
    }

    // Holds the folder part, reached as where.
    void Enter(FileDescriptor part, const std::string& where) {
        folder_ = std::move(part);
        walked_ = where;
    }

    // Holds the folder above.
    void Up() {
        const std::string where = UpText(walked_);
        FileDescriptor parent(::openat(folder_.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.Valid()) Fail(where, errno);
        Enter(std::move(parent), where);
    }

    // The held folder for messages.
    std::string WalkedText() const { return walked_.empty() ? "." : walked_; }
    FileDescriptor TakeFolder() { return std::move(folder_); }

private:
    std::string path_, named_;
    const char* what_;
    std::vector<std::string> names_;  // still to walk, the next last
    // The held folder and its path without links, so that messages name what was reached.
    FileDescriptor folder_;
    std::string walked_;
    int links_ = 0;
};

}  // namespace

ResolvedPath::ResolvedPath(const std::string& path) : path_(path) {
    PathWalk walk(path, "write file");
    bool named = false;  // the last name walked is an entry (not "." or "..")
    bool exists = false;
    std::string where;
    struct stat st {};
    while (!walk.Done()) {
        std::string name = walk.Next();
        named = name != "." && name != "..";
        if (!named) {
            if (name == "..") walk.Up();
            continue;
        }
        where = JoinName(walk.Walked(), name);
        FileDescriptor part = walk.Open(name, st);
        const bool last = walk.Done();
        if (!part.Valid()) {
            // Missing: a new file (a link that points nowhere creates its target).
            if (errno == ENOENT && last) {
                name_ = std::move(name);
                break;
            }
            walk.Fail(where, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            walk.Follow(part, st, where);
            continue;
        }
        if (last) {
            exists = true;
            name_ = std::move(name);
            break;
        }
        if (!S_ISDIR(st.st_mode)) walk.Fail(where, ENOTDIR);
        walk.Enter(std::move(part), where);
    }
    // Where no link was followed, the path stays as the caller wrote it.
    target_ = walk.Links() == 0 ? path : where;
    // A path that ends in "/", "." or ".." names a folder.
    if (!named || path.back() == '/') {
        if (exists && S_ISREG(st.st_mode) && named) walk.Fail(target_, ENOTDIR);
        walk.Fail(target_, EISDIR);
    }
    folderText_ = walk.WalkedText();
    folder_ = walk.TakeFolder();
    if (exists) Admit(st);
    if (const ResolvedHook hook = resolvedHook.load()) hook(path_);
}

std::string ResolvedPath::Cannot() const {
    std::string text = "Cannot write file \"" + path_ + "\"";
    if (target_ != path_) text += " (a link to \"" + target_ + "\")";
    return text + ". ";
}

void ResolvedPath::Admit(const struct stat& st) const {
    if (!S_ISREG(st.st_mode)) throw EStreamError(Cannot() + NotRegularText(st.st_mode), NotRegularError(st.st_mode));
    struct stat folder {};
    if (::fstat(folder_.Get(), &folder) != 0) {
        const int error = errno;
        throw EStreamError(Cannot() + std::strerror(error), error);
    }
    if (SharedForFiles(folder) && !Trusted(st.st_uid, folder))
        throw EStreamError(Cannot() + "It belongs to another user (" + UserName(st.st_uid) + ") in the shared folder \"" +
                               folderText_ + "\" and is not written.",
                           EACCES);
}

FileDescriptor ResolvedPath::File(struct stat& st) const {
    FileDescriptor file(::openat(folder_.Get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) {
        const int error = errno;
        if (error == ENOENT) return file;
        throw EStreamError(Cannot() + std::strerror(error), error);
    }
    if (::fstat(file.Get(), &st) != 0) {
        const int error = errno;
        throw EStreamError(Cannot() + std::strerror(error), error);
    }
    Admit(st);
    return file;
}

FileDescriptor ResolvedPath::Reopen(int file, int flags) const {
    FileDescriptor opened(::open(DescriptorPath(file).c_str(), flags | O_CLOEXEC));
    if (opened.Valid() || errno != ENOENT) return opened;
    opened = FileDescriptor(::openat(folder_.Get(), name_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.Valid()) return opened;
    struct stat held {}, now {};
    if (::fstat(file, &held) != 0 || ::fstat(opened.Get(), &now) != 0) return FileDescriptor();
    if (held.st_dev != now.st_dev || held.st_ino != now.st_ino) {
        errno = EAGAIN;
        return FileDescriptor();
    }
    return opened;
}

namespace {

// Walks path to the folder it names, part by part under the link rule; create: makes the
// missing folders on the way with mode. Gives the walk, holding the folder reached.
void WalkFolders(PathWalk& walk, bool create, mode_t mode) {
    while (!walk.Done()) {
        const std::string name = walk.Next();
        if (name == ".") continue;
        if (name == "..") {
            walk.Up();
            continue;
        }
        const std::string where = JoinName(walk.Walked(), name);
        struct stat st {};
        FileDescriptor part = walk.Open(name, st);
        if (create && !part.Valid() && errno == ENOENT) {
            // Made where it is missing; one another program made meanwhile serves as well.
            if (::mkdirat(walk.Folder(), name.c_str(), mode) != 0 && errno != EEXIST) walk.Fail(where, errno);
            part = walk.Open(name, st);
        }
        if (!part.Valid()) walk.Fail(where, errno);
        if (S_ISLNK(st.st_mode)) {
            walk.Follow(part, st, where);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) walk.Fail(where, ENOTDIR);
        // Another user's folder in a shared folder, there before or made meanwhile, may hold
        // their links and files where the caller is about to make its own.
        if (create) walk.RefuseOthersFolder(st, where);
        walk.Enter(std::move(part), where);
    }
}

}  // namespace

void CreateFolders(const std::string& path, mode_t mode) {
    PathWalk walk(path, "create folder");
    WalkFolders(walk, true, mode);
}

FileDescriptor OpenFolder(const std::string& path, const char* what) {
    PathWalk walk(path, what);
    WalkFolders(walk, false, 0);
    return walk.TakeFolder();
}

FolderEntry OpenFolderEntry(const std::string& path, const char* what) {
    const size_t slash = path.find_last_of('/');
    FolderEntry entry;
    entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    PathWalk walk(folder, what, path);
    if (entry.name.empty() || entry.name == "." || entry.name == "..") walk.Fail(path, EISDIR);
    WalkFolders(walk, false, 0);
    entry.folder = walk.TakeFolder();
    return entry;
}

std::string RandomName(const std::string& prefix, const std::string& suffix) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> fallback{0};
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const unsigned seed = fallback.fetch_add(1) * 7919u + static_cast<unsigned>(::getpid());
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 4));
    }
    std::string name = prefix;
    for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    return name + suffix;
}

std::string NotRegularText(mode_t mode) {
    if (S_ISDIR(mode)) return "Is a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Not a regular file (a device)";
    if (S_ISFIFO(mode)) return "Not a regular file (a FIFO)";
    if (S_ISSOCK(mode)) return "Not a regular file (a socket)";
    return "Not a regular file";
}

int NotRegularError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void SetResolvedHook(ResolvedHook hook) { resolvedHook.store(hook); }

}  // namespace platform
