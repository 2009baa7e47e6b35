// The one trust rule of every walk of a path (a save, a shared-file edit, a read, a folder
// made): what another user placed on the way is followed, entered or written only where that
// user could not send the walk to a file of someone else's. Each test crosses every walker
// with the places another user can plant a link, a folder or a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "other_user.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "temp_dir.h"
#include "testsupport/unwaited_read.h"

using namespace platform;
namespace fs = std::filesystem;

// Named: the folder's tests are built together in one unit.
namespace trustrule {

// What a walk gave: the errno and text of its error (code 0, no text: it succeeded), and the
// bytes a reader read.
struct Walked {
    int code = 0;
    std::string error, read;
    bool Refused() const { return code == EACCES; }

    // As one text, to come back from another user's process.
    std::string Packed() const { return std::to_string(code) + '\0' + error + '\0' + read; }
    static Walked Unpacked(const std::string& text) {
        Walked walked;
        const size_t first = text.find('\0'), second = text.find('\0', first + 1);
        if (second == std::string::npos) return {-1, text, {}};  // the child's own failure
        walked.code = std::stoi(text.substr(0, first));
        walked.error = text.substr(first + 1, second - first - 1);
        walked.read = text.substr(second + 1);
        return walked;
    }
};

template <typename Action>
Walked Walking(Action action) {
    Walked walked;
    try {
        walked.read = action();
    } catch (const EStreamError& e) {
        walked.code = e.SystemError() != 0 ? e.SystemError() : -1;
        walked.error = e.what();
    }
    return walked;
}

enum class Kind { kWriter, kReader, kFolders };

// Every walk of a path that a user names: writers, which write "new" to it; readers, which
// give its bytes; and the folder maker, which makes a folder there.
struct Walker {
    const char* what;
    Kind kind;
    std::function<std::string(const std::string& path)> walk;
    bool coded = true;     // its failure carries the errno (the others only tell they failed)
    bool explains = true;  // its failure names what was refused and its owner
};

const Walker kWalkers[] = {
    {"WriteFileAtomically", Kind::kWriter,
     [](const std::string& path) {
         WriteFileAtomically(path, "new\n", 4);
         return std::string();
     }},
    {"ReplaceFileWith", Kind::kWriter,
     [](const std::string& path) {
         const std::string temp = CreateExclusiveTempFile(".finished");
         WriteText(temp, "new\n");
         ReplaceFileWith(path, temp);
         return std::string();
     }},
    {"FileLock", Kind::kWriter,
     [](const std::string& path) {
         if (!FileLock(path).Held()) throw EStreamError("not locked");
         return std::string();
     },
     false, false},
    {"IniFile", Kind::kWriter,
     [](const std::string& path) {
         if (!IniFile(path).WriteString("S", "k", "new")) throw EStreamError("not saved");
         return std::string();
     },
     false, false},
    {"FileStream", Kind::kReader,
     [](const std::string& path) {
         const std::vector<uint8_t> bytes = ReadFileBytes(path);
         return std::string(bytes.begin(), bytes.end());
     }},
    {"ReadWholeFile", Kind::kReader,
     [](const std::string& path) {
         std::string text, reason;
         if (const int error = ReadWholeFile(path, text, &reason)) throw EStreamError(reason, error);
         return text;
     }},
    {"CreateFolders", Kind::kFolders,
     [](const std::string& path) {
         CreateFolders(path, 0755);
         return std::string();
     }},
};

// The current folder while it lives: folder (none: the current folder stays).
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        if (folder.empty()) return;
        back_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(::chdir(folder.c_str()), 0) << folder;
    }
    ~InFolder() {
        if (back_ < 0) return;
        EXPECT_EQ(::fchdir(back_), 0);
        ::close(back_);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    int back_ = -1;
};

// The walk made by the user uid (root: this process; else a child become kOtherUser), in the
// current folder from where one is given (a relative path is then walked from there).
Walked Walk(const Walker& walker, const std::string& path, uid_t uid, const std::string& from = {}) {
    const auto walk = [&] {
        const InFolder in(from);
        return Walking([&] { return walker.walk(path); });
    };
    if (uid == ::geteuid()) return walk();
    EXPECT_EQ(uid, kOtherUser);
    return Walked::Unpacked(AsOtherUser([&] { return walk().Packed(); }));
}

std::string Octal(mode_t mode) { return (std::ostringstream() << std::oct << mode).str(); }

std::string NameOf(uid_t uid) {
    const struct passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : "user " + std::to_string(uid);
}

using Names = std::set<std::string>;
Names NamesIn(const std::string& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Who owns a part of a case: the user who walks, another user who plants, or root.
enum class Role { kSaver, kOther, kRoot };

// The users of a case: the walk made by root, with kOtherUser planting; or made by
// kOtherUser, with user 1 planting.
struct Users {
    bool byOtherUser;
    uid_t Of(Role role) const {
        using enum Role;
        if (role == kRoot) return 0;
        if (role == kSaver) return byOtherUser ? kOtherUser : 0;
        return byOtherUser ? 1 : kOtherUser;
    }
};

// The test folder of a case: home/ (the saver's private folder, with bashrc, the saver's
// private file, and hop, the saver's link to shared/report.txt), theirs/ (the other user's
// folder, with notes, their file that everyone may write, hop, their link to bashrc, and
// self, their link to notes) and shared/ (mode and owner of the case).
struct Layout {
    Layout(const Users& users, mode_t sharedMode, Role sharedOwner) : users(users) {
        using enum Role;
        ::chmod(dir.Path().c_str(), 0755);
        home = dir / "home";
        theirs = dir / "theirs";
        shared = dir / "shared";
        fs::create_directory(home);
        WriteText(home + "/bashrc", "mine\n");
        ::chmod((home + "/bashrc").c_str(), 0600);
        Own(home + "/bashrc", kSaver);
        fs::create_symlink("../shared/report.txt", home + "/hop");
        Own(home + "/hop", kSaver);
        ::chmod(home.c_str(), 0700);
        Own(home, kSaver);
        fs::create_directory(theirs);
        WriteText(theirs + "/notes", "theirs\n");
        ::chmod((theirs + "/notes").c_str(), 0666);
        Own(theirs + "/notes", kOther);
        fs::create_symlink("../home/bashrc", theirs + "/hop");
        Own(theirs + "/hop", kOther);
        fs::create_symlink("notes", theirs + "/self");
        Own(theirs + "/self", kOther);
        ::chmod(theirs.c_str(), 0777);
        Own(theirs, kOther);
        fs::create_directory(shared);
        Own(shared, sharedOwner);
        ::chmod(shared.c_str(), sharedMode);
    }
    void Own(const std::string& path, Role role) const {
        EXPECT_EQ(::lchown(path.c_str(), users.Of(role), users.Of(role) == 0 ? 0 : kOtherGroup), 0) << path;
    }
    // A folder of the other user's on the way to a planted part, which everyone may write.
    void TheirFolder(const std::string& path) const {
        fs::create_directory(path);
        ::chmod(path.c_str(), 0777);
        Own(path, Role::kOther);
    }
    // What the saver's and the other user's files hold, and what the folders hold.
    std::string Contents() const {
        std::string text = ReadText(home + "/bashrc") + "|" + ReadText(theirs + "/notes") + "|";
        for (const std::string& folder : {home, theirs})
            for (const std::string& name : NamesIn(folder)) text += name + ",";
        return text;
    }

    Users users;
    TempDir dir;
    std::string home, theirs, shared;
};

// A walk that the rule refused names the part and its owner (where the walker tells why);
// else the walk got through the part: a writer wrote, a reader read what the walk led to
// (read: its bytes; nothing when it led to a free name).
void ExpectOutcome(const Walker& walker, const Walked& walked, bool refused, const std::string& owner,
                   const std::optional<std::string>& read) {
    if (refused) {
        EXPECT_NE(walked.code, 0) << "walked through";
        if (walker.coded) {
            EXPECT_EQ(walked.code, EACCES) << walked.error;
        }
        if (walker.explains) {
            EXPECT_NE(walked.error.find("belongs to another user (" + owner + ")"), std::string::npos) << walked.error;
        }
        return;
    }
    EXPECT_FALSE(walked.Refused()) << walked.error;
    if (walker.kind == Kind::kWriter || (walker.kind == Kind::kReader && read)) {
        EXPECT_EQ(walked.code, 0) << walked.error;
    }
    if (walker.kind == Kind::kReader && read) {
        EXPECT_EQ(walked.read, *read);
    }
}

// Swaps a name once for a link to a FIFO, just after a walk resolved it.
std::string swappedName;
void SwapNameForLinkToFifo(const std::string&, ResolvedPath::Access) {
    if (swappedName.empty()) return;
    const std::string name = std::exchange(swappedName, std::string());
    EXPECT_EQ(::rename(name.c_str(), (name + ".away").c_str()), 0);
    EXPECT_EQ(::symlink("pipe", name.c_str()), 0);
}

}  // namespace trustrule

using namespace trustrule;

// Another user's link leads only to what that user owns, wherever it lies (in a shared folder,
// in that user's folder inside one, deeper, in a folder that is not shared, in the saver's own
// folder), as careful path resolvers refuse to go from what one user owns to what another
// owns: it is never followed to a file or a folder of the saver's, nor to a free name there.
// The saver's own links and root's are followed wherever they lead; another user's link to
// their own file, even in a shared folder they own, too. A refusal names the link or the
// folder and its owner, and nothing is written, made or read where the link leads.
TEST(TrustRule, AnotherUsersLinkLeadsOnlyToWhatThatUserOwnsWhereverItLies) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can plant another user's links";
    using enum Role;
    struct Case {
        const char* what;
        bool byOtherUser;
        mode_t sharedMode;
        Role sharedOwner;
        const char* link;      // relative to the test folder; missing folders on its way are the other user's
        Role linkOwner;
        const char* linkText;
        const char* walked;    // the path walked, relative to the test folder
        const char* reached;   // what a followed link leads to, relative to the test folder
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a shared folder", false, 01777, kRoot, "shared/report.txt", kOther, "../home/bashrc",
         "shared/report.txt", "home/bashrc", false},
        {"another user's link that points nowhere", false, 01777, kRoot, "shared/report.txt", kOther,
         "../home/created", "shared/report.txt", "home/created", false},
        {"another user's link to a folder on the way", false, 01777, kRoot, "shared/settings", kOther, "../home",
         "shared/settings/bashrc", "home/bashrc", false},
        {"another user's link reached through the saver's own link", false, 01777, kRoot, "shared/report.txt", kOther,
         "../home/bashrc", "home/hop", "home/bashrc", false},
        {"another user's link in their folder inside a shared folder", false, 01777, kRoot, "shared/sub/report.txt",
         kOther, "../../home/bashrc", "shared/sub/report.txt", "home/bashrc", false},
        {"another user's link deeper in their folder inside a shared folder", false, 01777, kRoot,
         "shared/sub/deeper/report.txt", kOther, "../../../home/bashrc", "shared/sub/deeper/report.txt",
         "home/bashrc", false},
        {"another user's link in a shared folder of theirs", false, 01777, kOther, "shared/report.txt", kOther,
         "../home/bashrc", "shared/report.txt", "home/bashrc", false},
        {"another user's link in a folder that is not sticky", false, 0777, kRoot, "shared/report.txt", kOther,
         "../home/bashrc", "shared/report.txt", "home/bashrc", false},
        {"another user's link in a sticky folder only its owner writes", false, 01755, kRoot, "shared/report.txt",
         kOther, "../home/bashrc", "shared/report.txt", "home/bashrc", false},
        {"another user's link in the saver's own folder", false, 0755, kSaver, "shared/report.txt", kOther,
         "../home/bashrc", "shared/report.txt", "home/bashrc", false},
        {"another user's link to a folder of the saver's, a new name in it", false, 0777, kRoot, "shared/settings",
         kOther, "../home", "shared/settings/created", "home/created", false},
        {"another user's link to their own link to the saver's file", false, 0777, kRoot, "shared/report.txt", kOther,
         "../theirs/hop", "shared/report.txt", "home/bashrc", false},
        {"another user's link to root's link to the saver's file", false, 0777, kRoot, "shared/report.txt", kOther,
         "root.lnk", "shared/report.txt", "home/bashrc", false},
        {"a third user's link to the saver's file", true, 01777, kRoot, "shared/report.txt", kOther, "../home/bashrc",
         "shared/report.txt", "home/bashrc", false},
        // Followed:
        {"the saver's own link", false, 01777, kRoot, "shared/report.txt", kSaver, "../home/bashrc",
         "shared/report.txt", "home/bashrc", true},
        {"a user's own link", true, 01777, kRoot, "shared/report.txt", kSaver, "../home/bashrc", "shared/report.txt",
         "home/bashrc", true},
        {"root's link, saved by a user", true, 01777, kRoot, "shared/report.txt", kRoot, "../home/bashrc",
         "shared/report.txt", "home/bashrc", true},
        {"another user's link in a shared folder of theirs, to their file", false, 01777, kOther, "shared/report.txt",
         kOther, "../theirs/notes", "shared/report.txt", "theirs/notes", true},
        {"another user's link in a folder that is not sticky, to their file", false, 0777, kRoot, "shared/report.txt",
         kOther, "../theirs/notes", "shared/report.txt", "theirs/notes", true},
        {"another user's link to their own link to their file", false, 0777, kRoot, "shared/report.txt", kOther,
         "../theirs/self", "shared/report.txt", "theirs/notes", true},
        {"another user's link to a folder of theirs, a new name in it", false, 0777, kRoot, "shared/settings", kOther,
         "../theirs", "shared/settings/created", "theirs/created", true},
    };
    for (const Case& c : cases) {
        for (const Walker& walker : kWalkers) {
            SCOPED_TRACE(std::string(c.what) + ", " + walker.what);
            const Users users{c.byOtherUser};
            const Layout at(users, c.sharedMode, c.sharedOwner);
            const std::string link = at.dir / c.link;
            // The folders on the link's way that the shared folder lacks are the other user's.
            std::vector<std::string> theirFolders;
            for (fs::path folder = fs::path(link).parent_path(); folder.string().size() > at.shared.size();
                 folder = folder.parent_path())
                theirFolders.insert(theirFolders.begin(), folder.string());
            for (const std::string& folder : theirFolders) at.TheirFolder(folder);
            if (std::string(c.linkText) == "root.lnk") fs::create_symlink("home/bashrc", at.dir / "root.lnk");
            const std::string text = std::string(c.linkText) == "root.lnk" ? "../root.lnk" : c.linkText;
            fs::create_symlink(text, link);
            at.Own(link, c.linkOwner);
            const std::string before = at.Contents();
            const std::string reached = at.dir / c.reached;
            const std::optional<std::string> read =
                fs::exists(reached) ? std::optional<std::string>(ReadText(reached)) : std::nullopt;

            const Walked walked = Walk(walker, at.dir / c.walked, users.Of(kSaver));
            EXPECT_EQ(fs::read_symlink(link).string(), text);
            ExpectOutcome(walker, walked, !c.followed, NameOf(users.Of(c.linkOwner)), read);
            if (!c.followed) {
                EXPECT_EQ(at.Contents(), before);
            } else if (walker.kind == Kind::kWriter && std::string(walker.what) != "FileLock") {
                EXPECT_NE(ReadText(reached).find("new"), std::string::npos) << "not written where the link leads";
            }
        }
    }
}

// One notion of a shared folder, a sticky folder that its group or everyone may write (1777,
// 1775, 1770), for links, folders and files alike: another user's link there is not followed,
// their folder not entered, their file not written (a reader reads it: it gives only its
// owner's bytes), unless that user owns the folder. In a sticky folder only its owner may
// write, or in one that is not sticky, each is used. The same holds for the name alone, given
// from the folder that holds it as the current folder: the folders a relative path starts in
// are parts of its walk too.
TEST(TrustRule, OneSharedFolderForLinksFoldersAndFiles) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can give parts to another user";
    using enum Role;
    struct Folder {
        mode_t mode;
        Role owner;
        bool shared;  // the other user's parts in it are refused
    };
    const Folder folders[] = {
        {01777, kRoot, true},  {01775, kRoot, true},  {01770, kRoot, true},   {01755, kRoot, false},
        {0777, kRoot, false},  {0775, kRoot, false},  {01777, kOther, false}, {01770, kOther, false},
    };
    enum class Part { kLink, kFolder, kFile };
    for (const Folder& folder : folders) {
        for (const Part part : {Part::kLink, Part::kFolder, Part::kFile}) {
            for (const bool relative : {false, true}) {
                for (const Walker& walker : kWalkers) {
                    const char* what = part == Part::kLink ? "link" : part == Part::kFolder ? "folder" : "file";
                    SCOPED_TRACE(std::string("another user's ") + what + " in a folder of mode " + Octal(folder.mode) +
                                 " of " + (folder.owner == kRoot ? "root's" : "theirs") + ", " + walker.what +
                                 (relative ? ", the name alone from its folder" : ""));
                    const Users users{false};
                    const Layout at(users, folder.mode, folder.owner);
                    std::string walked = at.shared + "/report.txt", reached = walked;
                    switch (part) {
                        case Part::kLink:
                            fs::create_symlink("../theirs/notes", walked);
                            at.Own(walked, kOther);
                            reached = at.theirs + "/notes";
                            break;
                        case Part::kFolder:
                            at.TheirFolder(at.shared + "/sub");
                            walked = reached = at.shared + "/sub/report.txt";
                            WriteText(walked, "old\n");
                            ::chmod(walked.c_str(), 0666);
                            if (walker.kind == Kind::kFolders) walked = at.shared + "/sub/made";
                            break;
                        case Part::kFile:
                            WriteText(walked, "planted\n");
                            ::chmod(walked.c_str(), 0666);
                            at.Own(walked, kOther);
                            break;
                    }
                    const std::string read = ReadText(reached);
                    const bool refused = folder.shared && (part != Part::kFile || walker.kind == Kind::kWriter);
                    const fs::path named(walked);
                    const Walked outcome =
                        relative ? Walk(walker, named.filename(), users.Of(kSaver), named.parent_path())
                                 : Walk(walker, walked, users.Of(kSaver));
                    ExpectOutcome(walker, outcome, refused, NameOf(kOtherUser), read);
                    if (refused) {
                        EXPECT_EQ(ReadText(reached), read);
                        EXPECT_FALSE(fs::exists(at.shared + "/sub/made"));
                    }
                }
            }
        }
    }
}

// ".." leads back to the folder the walk came from, which it checked, as the path names it:
// another user who moves their folder, entered on the way, into a shared folder while the
// walk is in it sends nothing through its ".." to the saver's file or folder there. The walk
// then reaches what the path names, or fails.
TEST(TrustRule, DotDotLeadsBackOnlyToTheFolderTheWalkCameFrom) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can give a folder to another user";
    using enum Role;
    const Layout at(Users{false}, 01777, kRoot);
    const std::string away = at.theirs + "/x", moved = at.shared + "/x";
    at.TheirFolder(away);
    WriteText(at.theirs + "/report.txt", "theirs\n");
    ::chmod((at.theirs + "/report.txt").c_str(), 0666);
    WriteText(at.shared + "/report.txt", "mine\n");
    // The other user moves their folder back and forth all the while.
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        while (!stop) {
            ::rename(away.c_str(), moved.c_str());
            ::sched_yield();
            ::rename(moved.c_str(), away.c_str());
            ::sched_yield();
        }
    });
    for (const Walker& walker : kWalkers) {
        SCOPED_TRACE(walker.what);
        const std::string path = away + "/../" + (walker.kind == Kind::kFolders ? "made" : "report.txt");
        // Until the moves have met the walk often enough (the walk failed: the folder was away,
        // or moved while the walk was in it).
        int metMove = 0, wrong = 0;
        for (int i = 0; i < 50000 && metMove < 400; ++i) {
            const Walked walked = Walking([&] { return walker.walk(path); });
            if (walked.code != 0) ++metMove;
            if (walker.kind == Kind::kReader && walked.code == 0 && walked.read == "mine\n") ++wrong;
            if (ReadText(at.shared + "/report.txt") != "mine\n" || fs::exists(at.shared + "/made")) {
                ++wrong;
                WriteText(at.shared + "/report.txt", "mine\n");
                fs::remove(at.shared + "/made");
            }
        }
        EXPECT_EQ(wrong, 0) << "walks that reached the shared folder through the moved folder's \"..\"";
        EXPECT_GT(metMove, 0) << "the moves never met the walk";
    }
    stop = true;
    mover.join();
}

// A read opens only the regular file its walk checked: a name swapped for a link to a FIFO
// (or to a device, which an open acts on) just after the check is read as the file that was
// checked, and one that another user flips between a file and such a link all the while is
// read or refused, and the FIFO is never opened.
TEST(TrustRule, AReadOpensOnlyTheFileItChecked) {
    TempDir dir;
    const std::string name = dir / "picture.png", other = dir / "other", fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    testsupport::FifoWatch watch(fifo);
    for (const Walker& walker : kWalkers) {
        if (walker.kind != Kind::kReader) continue;
        SCOPED_TRACE(walker.what);
        WriteText(name, "picture\n");
        SetResolvedHook(SwapNameForLinkToFifo);
        swappedName = name;
        const Walked walked = Walking([&] { return walker.walk(name); });
        SetResolvedHook(nullptr);
        EXPECT_TRUE(swappedName.empty()) << "the read resolved no path";
        swappedName.clear();
        EXPECT_EQ(walked.code, 0) << walked.error;
        EXPECT_EQ(walked.read, "picture\n");
        fs::remove(name);
        fs::remove(name + ".away");
    }

    WriteText(name, "picture\n");
    fs::create_symlink("pipe", other);
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop) ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    int read = 0, refused = 0;
    for (int i = 0; i < 2000; ++i) {
        for (const Walker& walker : kWalkers) {
            if (walker.kind != Kind::kReader) continue;
            const Walked walked = Walking([&] { return walker.walk(name); });
            if (walked.code == 0) {
                EXPECT_EQ(walked.read, "picture\n");
                ++read;
            } else {
                EXPECT_EQ(walked.code, EINVAL) << walked.error;
                ++refused;
            }
        }
    }
    stop = true;
    flipper.join();
    EXPECT_FALSE(watch.Stop()) << "the FIFO was opened; " << read << " reads, " << refused << " refusals";
}
