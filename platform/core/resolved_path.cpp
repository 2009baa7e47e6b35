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

// A walked path (an absolute one without links) and a name in it.
std::string JoinName(const std::string& walked, const std::string& name) {
    return walked.back() == '/' ? walked + name : walked + "/" + name;
}

// The folder above a walked path: without links in it, ".." can be taken from the text.
std::string UpText(const std::string& walked) {
    const size_t slash = walked.rfind('/');
    return slash == 0 ? "/" : walked.substr(0, slash);
}

// The current folder's path, without links (getcwd); empty, with errno set, when it has none.
std::string CurrentFolderPath() {
    std::string path(256, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return {};
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

// A refusal of the walk: cannot names the file (Cannot()), reason says why, for the callers
// that name the file their own way.
EStreamError Refusal(const std::string& cannot, const std::string& reason, int error) {
    return EStreamError(cannot + reason, error, reason);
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

// A sticky folder that its group or everyone may write (as /tmp): the sticky bit keeps its
// users from removing or renaming each other's entries, not from placing their own where
// another user's path leads.
bool SharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// This user, or root, who may do anything anyway.
bool OwnOrRoot(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// What a part that a walk reaches rests on: the folder that holds it, or a link whose text led
// to it.
struct Holder {
    uid_t owner;
    bool link;
    bool shared;  // a folder: SharedFolder
};
Holder OfFolder(const struct stat& folder) { return {folder.st_uid, false, SharedFolder(folder)}; }
Holder OfLink(uid_t owner) { return {owner, true, false}; }

// The one trust rule of every walk (a save, a print, a folder made, a read): may a part that
// belongs to owner, reached from what it rests on, be followed (a link), entered (a folder)
// or written (a file) by this user? Careful path resolvers refuse to go from what one
// unprivileged user owns to what another user owns. So: a part of the holder's owner's, yes.
// A link chose its part, wherever that lies: only this user's or root's link leads to
// another's. A folder holds what was placed in it: this user's and root's parts, and in a
// folder that is not shared everyone's, as its owner lets them write there; in a shared folder
// anyone may place a part where another user's path leads.
bool MayUse(uid_t owner, const Holder& from) {
    if (owner == from.owner) return true;
    if (from.link) return OwnOrRoot(from.owner);
    return OwnOrRoot(owner) || !from.shared;
}

// A link of another user's whose text a walk follows: what the text ends at must be its
// owner's.
struct PendingLink {
    size_t depth;  // the names left to walk once its text is walked
    ResolvedPath::Link link;
};

// The refusal of what a link of another user's led to.
EStreamError NotFollowed(const std::string& cannot, const ResolvedPath::Link& link, const std::string& reached) {
    return Refusal(cannot,
                   "The link \"" + link.where + "\" belongs to another user (" + UserName(link.owner) +
                       ") and leads to \"" + reached + "\", which is not theirs: it is not followed.",
                   EACCES);
}

// The walk of a path, part by part from "/", holding the folder reached. Every link it
// follows and every folder it enters pass MayUse, against the folder that holds them and
// against the links whose text led to them; ".." leads back only to the folder the walk came
// from.
class PathWalk {
public:
    // named: the path the messages name, where it is not path itself (the file in the folder
    // path).
    PathWalk(const std::string& path, const char* what, const std::string& named = {})
        : path_(path), named_(named.empty() ? path : named), what_(what) {
        if (path.empty()) Fail(path, ENOENT);
        PushPathNames(path, names_);
        // A relative path rests on the folders of the current folder's path, which the walk
        // passes too, as it would the same path written in full.
        if (path[0] != '/') {
            const std::string current = CurrentFolderPath();
            if (current.empty() || current[0] != '/') Fail(path, current.empty() ? errno : ENOENT);
            PushPathNames(current, names_);
        }
        walked_ = "/";
        folder_ = FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
    // The links of other users whose text ends at the part reached next.
    std::vector<ResolvedPath::Link> Pending() const {
        std::vector<ResolvedPath::Link> links;
        for (const PendingLink& pending : pending_) links.push_back(pending.link);
        return links;
    }

    // "Cannot write file "path" (a link to "where")."
    std::string Cannot(const std::string& where) const {
        std::string text = std::string("Cannot ") + what_ + " \"" + named_ + "\"";
        if (links_ > 0 && where != path_) text += " (a link to \"" + where + "\")";
        return text + ". ";
    }
    [[noreturn]] void Fail(const std::string& where, int error) const {
        throw Refusal(Cannot(where), std::strerror(error), error);
    }

    // The part name of the held folder, opened without following it, and its status; not
    // valid, with errno set, when it cannot be opened.
    FileDescriptor Open(const std::string& name, struct stat& st) const {
        FileDescriptor part(::openat(folder_.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (part.Valid() && ::fstat(part.Get(), &st) != 0) return FileDescriptor();
        return part;
    }

    // Whether MayUse lets the walk use a part of owner's that the held folder holds; folder:
    // the held folder's status.
    bool FolderAdmits(uid_t owner, struct stat& folder) const {
        if (::fstat(folder_.Get(), &folder) != 0) Fail(path_, errno);
        return MayUse(owner, OfFolder(folder));
    }

    // Goes on with the text of the link part (at where), which the held folder holds, in
    // front of the names left.
    void Follow(const FileDescriptor& part, const struct stat& st, const std::string& where) {
        if (++links_ > kMaxLinks) Fail(where, ELOOP);
        struct stat folder {};
        if (!FolderAdmits(st.st_uid, folder))
            throw Refusal(Cannot(path_),
                          "The link \"" + where + "\" in the shared folder \"" + walked_ + "\" belongs to another user (" +
                              UserName(st.st_uid) + ") and is not followed.",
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
            above_.clear();
        }
        if (!OwnOrRoot(st.st_uid)) pending_.push_back({names_.size(), {st.st_uid, where}});
        PushPathNames(text, names_);
        ReachedFolder();  // a text without names ("/") ends where it starts
    }

    // Holds the folder part (st, at where) that the held folder holds, when MayUse lets the
    // walk enter it: another user's folder in a shared folder, there before or made
    // meanwhile, may hold that user's links and files where the caller is about to read or
    // make its own.
    void Enter(FileDescriptor part, const struct stat& st, const std::string& where) {
        struct stat folder {};
        if (!FolderAdmits(st.st_uid, folder))
            throw Refusal(Cannot(path_),
                          "The folder \"" + where + "\" belongs to another user (" + UserName(st.st_uid) +
                              ") in the shared folder \"" + walked_ + "\" and is not used.",
                          EACCES);
        above_.push_back({folder.st_dev, folder.st_ino});
        folder_ = std::move(part);
        walked_ = where;
        Reached(st, where);
    }

    // Holds the folder above: the one the walk came from, which it checked. A folder that its
    // owner moved meanwhile has another above it now, which the walk never checked.
    void Up() {
        const std::string where = UpText(walked_);
        FileDescriptor parent(::openat(folder_.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.Valid()) Fail(where, errno);
        if (!above_.empty()) {
            struct stat st {};
            if (::fstat(parent.Get(), &st) != 0) Fail(where, errno);
            if (st.st_dev != above_.back().dev || st.st_ino != above_.back().ino)
                throw Refusal(Cannot(path_), "The folder \"" + walked_ + "\" was moved while the path was walked.",
                              EACCES);
            above_.pop_back();
        }
        folder_ = std::move(parent);
        walked_ = where;
        ReachedFolder();
    }

    // The part (st, at where) the walk has reached: MayUse must let the links of other users
    // whose text ends there lead to it.
    void Reached(const struct stat& st, const std::string& where) {
        for (; !pending_.empty() && pending_.back().depth >= names_.size(); pending_.pop_back()) {
            const ResolvedPath::Link& link = pending_.back().link;
            if (!MayUse(st.st_uid, OfLink(link.owner))) throw NotFollowed(Cannot(path_), link, where);
        }
    }
    // The same for the held folder (a name made in it, or one reached by "." or "..").
    void ReachedFolder() {
        if (pending_.empty() || pending_.back().depth < names_.size()) return;
        struct stat folder {};
        if (::fstat(folder_.Get(), &folder) != 0) Fail(path_, errno);
        Reached(folder, walked_);
    }

    // Fails on the part (st, at where) that is no folder where the walk goes on; a link's
    // refusal to lead there comes first.
    [[noreturn]] void NotFolder(const struct stat& st, const std::string& where) {
        Reached(st, where);
        Fail(where, ENOTDIR);
    }

    FileDescriptor TakeFolder() { return std::move(folder_); }

private:
    std::string path_, named_;
    const char* what_;
    std::vector<std::string> names_;  // still to walk, the next last
    // The held folder and its path without links, so that messages name what was reached;
    // the folders the walk came through to it, the innermost last.
    FileDescriptor folder_;
    std::string walked_;
    struct Identity {
        dev_t dev;
        ino_t ino;
    };
    std::vector<Identity> above_;
    int links_ = 0;
    std::vector<PendingLink> pending_;  // the innermost last
};

}  // namespace

ResolvedPath::ResolvedPath(const std::string& path, Access access)
    : path_(path), what_(access == Access::Write ? "write file" : "open file"), access_(access) {
    PathWalk walk(path, what_);
    bool named = false;  // the last name walked is an entry (not "." or "..")
    bool exists = false;
    std::string where;
    struct stat st {};
    while (!walk.Done()) {
        std::string name = walk.Next();
        named = name != "." && name != "..";
        if (!named) {
            if (name == "..") walk.Up();
            else walk.ReachedFolder();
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
            entry_ = std::move(part);
            break;
        }
        if (!S_ISDIR(st.st_mode)) walk.NotFolder(st, where);
        walk.Enter(std::move(part), st, where);
    }
    // Where no link was followed, the path stays as the caller wrote it.
    target_ = walk.Links() == 0 ? path : where;
    entryLinks_ = walk.Pending();
    folderText_ = walk.Walked();
    folder_ = walk.TakeFolder();
    // The links of other users that led here must have led to what is theirs, before anything
    // else is said of it: the file, or the held folder where a new file would be made.
    struct stat folder {};
    if (!exists && ::fstat(folder_.Get(), &folder) != 0) walk.Fail(target_, errno);
    VouchedByLinks(exists ? st : folder);
    // A path that ends in "/", "." or ".." names a folder.
    if (!named || path.back() == '/') {
        if (exists && S_ISREG(st.st_mode) && named) walk.Fail(target_, ENOTDIR);
        walk.Fail(target_, EISDIR);
    }
    if (exists) Admit(st);
    if (const ResolvedHook hook = resolvedHook.load()) hook(path_, access_);
}

std::string ResolvedPath::Cannot() const {
    std::string text = std::string("Cannot ") + what_ + " \"" + path_ + "\"";
    if (target_ != path_) text += " (a link to \"" + target_ + "\")";
    return text + ". ";
}

void ResolvedPath::VouchedByLinks(const struct stat& st) const {
    for (const Link& link : entryLinks_)
        if (!MayUse(st.st_uid, OfLink(link.owner))) throw NotFollowed(Cannot(), link, target_);
}

void ResolvedPath::Admit(const struct stat& st) const {
    VouchedByLinks(st);
    if (!S_ISREG(st.st_mode)) throw Refusal(Cannot(), NotRegularText(st.st_mode), NotRegularError(st.st_mode));
    // Read, another user's file gives only its owner's bytes; written, its owner would read
    // and change what is written into it, or planted it for that.
    if (access_ == Access::Read) return;
    struct stat folder {};
    if (::fstat(folder_.Get(), &folder) != 0) {
        const int error = errno;
        throw Refusal(Cannot(), std::strerror(error), error);
    }
    if (!MayUse(st.st_uid, OfFolder(folder)))
        throw Refusal(Cannot(),
                      "It belongs to another user (" + UserName(st.st_uid) + ") in the shared folder \"" + folderText_ +
                          "\" and is not written.",
                      EACCES);
}

FileDescriptor ResolvedPath::File(struct stat& st) const {
    FileDescriptor file(::openat(folder_.Get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) {
        const int error = errno;
        if (error == ENOENT) return file;
        throw Refusal(Cannot(), std::strerror(error), error);
    }
    if (::fstat(file.Get(), &st) != 0) {
        const int error = errno;
        throw Refusal(Cannot(), std::strerror(error), error);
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

FileDescriptor OpenForReading(const std::string& path) {
    const ResolvedPath place(path, ResolvedPath::Access::Read);
    const auto fail = [&](int error) { return Refusal(place.Cannot(), std::strerror(error), error); };
    if (place.Entry() < 0) throw fail(ENOENT);
    // Where /proc is missing the name is opened again: whatever took its place meanwhile must
    // neither hold the open nor become the terminal before Reopen refuses it.
    FileDescriptor opened = place.Reopen(place.Entry(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened.Valid()) throw fail(errno);
    struct stat st {};
    if (::fstat(opened.Get(), &st) != 0) throw fail(errno);
    if (!S_ISREG(st.st_mode)) throw Refusal(place.Cannot(), NotRegularText(st.st_mode), NotRegularError(st.st_mode));
    ::fcntl(opened.Get(), F_SETFL, ::fcntl(opened.Get(), F_GETFL) & ~O_NONBLOCK);
    return opened;
}

namespace {

// Walks path to the folder it names, part by part under the trust rule; create: makes the
// missing folders on the way with mode. Gives the walk, holding the folder reached.
void WalkFolders(PathWalk& walk, bool create, mode_t mode) {
    while (!walk.Done()) {
        const std::string name = walk.Next();
        if (name == "." || name == "..") {
            if (name == "..") walk.Up();
            else walk.ReachedFolder();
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
        if (!S_ISDIR(st.st_mode)) walk.NotFolder(st, where);
        walk.Enter(std::move(part), st, where);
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

bool NamesFile(int folder, const std::string& name, int fd) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void SetResolvedHook(ResolvedHook hook) { resolvedHook.store(hook); }

}  // namespace platform
