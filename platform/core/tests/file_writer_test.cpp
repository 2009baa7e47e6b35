// The file writer (SaveTarget, WriteFileAtomically, ReplaceFileWith) and the shared-file lock
// against what other users and other names of a file can do: links planted in shared
// folders, hard links, files of other users and files the saver may not write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "other_user.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/stream.h"
#include "temp_dir.h"
#include "testsupport/full_disk.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// How a save ended: no error text when it saved.
struct Outcome {
    std::string error;
    int code = 0;  // the EStreamError's SystemError()
    bool Saved() const { return error.empty(); }
};

template <typename Action>
Outcome Trying(Action action) {
    try {
        action();
    } catch (const EStreamError& e) {
        return {e.what(), e.SystemError()};
    }
    return {};
}

// The writers every saver goes through, each saving text to path.
struct Writer {
    const char* what;
    std::function<void(const std::string& path, const std::string& text)> save;
};

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

const Writer kWriters[] = {
    {"WriteFileAtomically",
     [](const std::string& path, const std::string& text) { WriteFileAtomically(path, text.data(), text.size()); }},
    {"ReplaceFileWith",
     [](const std::string& path, const std::string& text) {
         // A finished file beside the path, as the savers that read into one make it.
         const std::string temp = CreateExclusiveTempFile(".finished", ".tmp", FolderOf(path));
         WriteText(temp, text);
         ReplaceFileWith(path, temp);
     }},
};

using Names = std::set<std::string>;
Names NamesIn(const std::string& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

std::string Code(const Outcome& outcome) { return std::to_string(outcome.code) + " " + outcome.error; }

// A folder that other users may enter, as the files of another user need.
void OpenToAll(const std::string& folder, mode_t mode = 0755) { ASSERT_EQ(::chmod(folder.c_str(), mode), 0); }

// "report.txt" holding "old bytes" in dir, which everyone may write; root gives it to owner
// and group. Gives its path.
std::string OldReport(const TempDir& dir, uid_t owner, gid_t group, mode_t mode) {
    OpenToAll(dir.Path(), 0777);
    const std::string path = dir / "report.txt";
    WriteText(path, "old bytes\n");
    if (CanActAsOtherUser()) {
        EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
    }
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// The writer's save of "new" to path, made by kOtherUser or by the tests' user: the
// SystemError() and the error text ("0 " when it saved).
std::string SaveNew(const Writer& writer, const std::string& path, bool byOtherUser) {
    const auto save = [&] { return Code(Trying([&] { writer.save(path, "new\n"); })); };
    return byOtherUser ? AsOtherUser(save) : save();
}

}  // namespace

// The kernel's protected-symlinks rule, kept by the writer whatever the machine's setting: in
// a sticky folder that everyone may write (/tmp), a link is followed only when its owner is
// the saver or the folder's owner; otherwise the save is refused, naming the link, and
// nothing is written or created where the link points.
TEST(SaveTarget, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    enum Owner { kSaver, kOther };  // of the shared folder and of the link
    struct Case {
        const char* what;
        mode_t folderMode;
        Owner folderOwner, linkOwner;
        const char* linkName;   // in the shared folder
        const char* linkText;   // relative to the shared folder
        const char* saved;      // the path saved, relative to the test folder
        const char* changed;    // the file a followed link writes
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a shared folder", 01777, kSaver, kOther, "report.txt", "../home/bashrc",
         "shared/report.txt", "home/bashrc", false},
        {"another user's link that points nowhere", 01777, kSaver, kOther, "report.txt", "../home/created",
         "shared/report.txt", "home/created", false},
        {"another user's link to a folder on the way", 01777, kSaver, kOther, "settings", "../home",
         "shared/settings/bashrc", "home/bashrc", false},
        {"another user's link reached through the saver's own link", 01777, kSaver, kOther, "report.txt",
         "../home/bashrc", "home/hop", "home/bashrc", false},
        {"the saver's own link", 01777, kSaver, kSaver, "report.txt", "../home/bashrc", "shared/report.txt",
         "home/bashrc", true},
        {"a link of the folder's owner", 01777, kOther, kOther, "report.txt", "../home/bashrc", "shared/report.txt",
         "home/bashrc", true},
        {"another user's link in a folder that is not sticky", 0777, kSaver, kOther, "report.txt", "../home/bashrc",
         "shared/report.txt", "home/bashrc", true},
        {"another user's link in a sticky folder only its owner writes", 01755, kSaver, kOther, "report.txt",
         "../home/bashrc", "shared/report.txt", "home/bashrc", true},
    };
    const auto uid = [](Owner owner) { return owner == kSaver ? ::geteuid() : kOtherUser; };
    int skipped = 0;
    for (const Case& c : cases) {
        if ((c.folderOwner == kOther || c.linkOwner == kOther) && !CanActAsOtherUser()) {
            ++skipped;
            continue;
        }
        // The writers, and the shared-file lock and the INI store that edit through it.
        std::vector<Writer> writers(std::begin(kWriters), std::end(kWriters));
        writers.push_back({"FileLock", [](const std::string& path, const std::string&) {
                               if (!FileLock(path).Held()) throw EStreamError("not locked");
                           }});
        writers.push_back({"IniFile", [](const std::string& path, const std::string&) {
                               if (!IniFile(path).WriteString("S", "k", "v")) throw EStreamError("not saved");
                           }});
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir dir;
            const std::string home = dir / "home", shared = dir / "shared", link = shared + "/" + c.linkName;
            fs::create_directory(home);
            fs::create_directory(shared);
            WriteText(home + "/bashrc", "mine\n");
            ASSERT_EQ(::chown(shared.c_str(), uid(c.folderOwner), static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
            fs::create_symlink(c.linkText, link);
            ASSERT_EQ(::lchown(link.c_str(), uid(c.linkOwner), static_cast<gid_t>(-1)), 0);
            fs::create_symlink("../shared/report.txt", home + "/hop");
            const Names homeBefore = NamesIn(home), sharedBefore = NamesIn(shared);

            const Outcome outcome = Trying([&] { writer.save(dir / c.saved, "report\n"); });
            const std::string changed = dir / c.changed;
            EXPECT_EQ(fs::read_symlink(link).string(), c.linkText);
            if (c.followed) {
                EXPECT_TRUE(outcome.Saved()) << outcome.error;
                if (std::string(writer.what) != "FileLock") {
                    EXPECT_NE(ReadText(changed), "mine\n");
                }
                continue;
            }
            EXPECT_FALSE(outcome.Saved()) << "saved through " << link;
            if (std::string(writer.what).rfind("Write", 0) == 0 || std::string(writer.what).rfind("Replace", 0) == 0) {
                EXPECT_EQ(outcome.code, EACCES) << outcome.error;
                EXPECT_NE(outcome.error.find("The link \"" + link + "\" in the shared folder \"" + shared +
                                             "\" belongs to another user and is not followed."),
                          std::string::npos)
                    << outcome.error;
            }
            EXPECT_EQ(ReadText(home + "/bashrc"), "mine\n");
            EXPECT_EQ(NamesIn(home), homeBefore);
            EXPECT_EQ(NamesIn(shared), sharedBefore);
        }
    }
    if (skipped > 0) GTEST_SKIP() << skipped << " cases need another user's links, which only root can make";
}

// Hard links of one file stay one file: a save writes it in place, so every name holds the
// new bytes, and so do the shared-file writers (which hold the file's lock as they write).
TEST(WriteFileAtomically, AHardLinkedFileKeepsItsLinks) {
    for (const Writer& writer : kWriters) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(writer.what) + (throughLink ? ", through a symbolic link" : ""));
            TempDir dir;
            const std::string a = dir / "a.qvt", b = dir / "b.qvt";
            WriteText(a, "old bytes, longer than the new ones\n");
            ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
            ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
            if (throughLink) fs::create_symlink("a.qvt", dir / "link.qvt");
            const Names before = NamesIn(dir.Path());
            const struct stat old = StatOf(a);

            const Outcome outcome = Trying([&] { writer.save(throughLink ? dir / "link.qvt" : a, "new\n"); });
            ASSERT_TRUE(outcome.Saved()) << outcome.error;
            EXPECT_EQ(ReadText(a), "new\n");
            EXPECT_EQ(ReadText(b), "new\n");
            const struct stat now = StatOf(a);
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(now.st_nlink, 2u);
            EXPECT_EQ(now.st_mode & 07777, 0640u);
            EXPECT_EQ(NamesIn(dir.Path()), before);
        }
    }
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "an INI batch" : "an INI write");
        TempDir dir;
        const std::string a = dir / "a.ini", b = dir / "b.ini";
        WriteText(a, "[S]\r\nold=1\r\n");
        ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
        IniFile ini(a);
        if (batch) {
            ASSERT_TRUE(ini.BeginUpdate());
        }
        EXPECT_TRUE(ini.WriteString("S", "new", "2"));
        if (batch) {
            EXPECT_TRUE(ini.EndUpdate());
        }
        EXPECT_EQ(ReadText(b), "[S]\r\nold=1\r\nnew=2\r\n");
        EXPECT_EQ(StatOf(a).st_nlink, 2u);
        EXPECT_EQ(NamesIn(dir.Path()), (Names{"a.ini", "b.ini"}));
    }
}

// A write in place that fails halfway (a full disk) puts the old bytes back, in every name.
TEST(WriteFileAtomically, AFailedWriteInPlaceLeavesTheOldBytes) {
    const std::string old(100, 'o');
    for (const Writer& writer : kWriters) {
        for (const rlim_t limit : {rlim_t(10), rlim_t(150)}) {
            SCOPED_TRACE(std::string(writer.what) + ", room for " + std::to_string(limit) + " bytes");
            TempDir dir;
            const std::string a = dir / "a.qvt", b = dir / "b.qvt";
            WriteText(a, old);
            ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
            // The finished file of ReplaceFileWith is made before the disk fills.
            const bool replacing = std::string(writer.what) == "ReplaceFileWith";
            const std::string temp = dir / "finished.tmp";
            if (replacing) WriteText(temp, std::string(300, 'n'));
            Outcome outcome;
            {
                const testsupport::FullDisk full(limit);
                outcome = Trying([&] {
                    if (replacing)
                        ReplaceFileWith(a, temp);
                    else
                        writer.save(a, std::string(300, 'n'));
                });
            }
            EXPECT_EQ(outcome.code, EFBIG) << outcome.error;
            EXPECT_NE(outcome.error.find(std::strerror(EFBIG)), std::string::npos) << outcome.error;
            EXPECT_EQ(ReadText(a), old);
            EXPECT_EQ(ReadText(b), old);
            EXPECT_EQ(NamesIn(dir.Path()), (Names{"a.qvt", "b.qvt"}));
        }
    }
}

// A writer in place waits for the file's lock, held by a shared-file edit of another process.
TEST(WriteFileAtomically, AWriterInPlaceWaitsForTheFileLock) {
    TempDir dir;
    const std::string a = dir / "a.qvt", b = dir / "b.qvt";
    WriteText(a, "old\n");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    // The writer starts before the lock is taken, so that it does not inherit it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(go[1]);
        ::close(done[0]);
        char start = 0;
        pollfd started{go[0], POLLIN, 0};
        if (::poll(&started, 1, 60000) != 1 || ::read(go[0], &start, 1) != 1) ::_exit(1);
        const bool saved = Trying([&] { WriteFileAtomically(a, std::vector<uint8_t>{'n', 'e', 'w'}); }).Saved();
        const char answer = saved ? 'y' : 'n';
        (void)!::write(done[1], &answer, 1);
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(done[1]);
    auto lock = std::make_unique<FileLock>(b);
    ASSERT_TRUE(lock->Held());
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    pollfd answer{done[0], POLLIN, 0};
    EXPECT_EQ(::poll(&answer, 1, 200), 0) << "wrote while the file was locked";
    EXPECT_EQ(ReadText(b), "old\n");
    lock.reset();
    ASSERT_EQ(::poll(&answer, 1, 60000), 1);
    char saved = 0;
    EXPECT_EQ(::read(done[0], &saved, 1), 1);
    EXPECT_EQ(saved, 'y');
    ::close(done[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(ReadText(b), "new");
}

// A lock that is tried, not waited for: refused at once while another holder has the file
// (another open of it, as another program's would be), taken once that one lets go; the
// file it created is gone again afterwards.
TEST(FileLock, ATriedLockIsRefusedWhileAnotherHoldsTheFile) {
    TempDir dir;
    const std::string path = dir / "card.lock";
    auto holder = std::make_unique<FileLock>(path);
    ASSERT_TRUE(holder->Held());
    {
        const FileLock tried(path, FileLock::Wait::Try);
        EXPECT_FALSE(tried.Held());
        EXPECT_TRUE(tried.HeldElsewhere());
    }
    EXPECT_TRUE(fs::exists(path));
    holder.reset();
    {
        const FileLock tried(path, FileLock::Wait::Try);
        EXPECT_TRUE(tried.Held());
        EXPECT_FALSE(tried.HeldElsewhere());
    }
    EXPECT_FALSE(fs::exists(path));
    // A path that cannot be a lock is no other holder's.
    const FileLock folder(dir.Path(), FileLock::Wait::Try);
    EXPECT_FALSE(folder.Held());
    EXPECT_FALSE(folder.HeldElsewhere());
}

// A file of another user, or of another group, keeps its owner, group and mode: it is given
// them where the saver may (root), else it is written in place.
TEST(WriteFileAtomically, AnotherUsersFileKeepsItsOwnerGroupAndMode) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can give files to another user";
    struct Case {
        const char* what;
        bool byOtherUser;  // the save is made by kOtherUser, else by root
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const Case cases[] = {
        {"root saves another user's file", false, kOtherUser, kOtherGroup, 0664},
        {"root saves its file of another group", false, 0, kOtherGroup, 0640},
        {"a user saves a group-writable file of another user", true, 1, kOtherGroup, 0664},
        {"a user saves their file of a group they are not in", true, kOtherUser, 0, 0644},
    };
    for (const Case& c : cases) {
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir dir;
            const std::string path = OldReport(dir, c.owner, c.group, c.mode);
            EXPECT_EQ(SaveNew(writer, path, c.byOtherUser), "0 ");
            const struct stat st = StatOf(path);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, c.group);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(ReadText(path), "new\n");
            EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
        }
    }
}

// A file the saver may not write is refused as an open for writing refuses it, though the
// folder would allow a rename; root may write it, as an open allows.
TEST(WriteFileAtomically, AFileTheSaverMayNotWriteIsRefused) {
    struct Case {
        const char* what;
        bool byOtherUser;  // the save is made by kOtherUser, else by the tests' user
        uid_t owner;       // as root gives it
        mode_t mode;
    };
    const Case cases[] = {
        {"the saver's read-only file", false, 0, 0444},
        {"another user's read-only file", true, kOtherUser, 0444},
        {"a file another user may only read", true, 1, 0644},
    };
    int skipped = 0;
    for (const Case& c : cases) {
        if (c.byOtherUser && !CanActAsOtherUser()) {
            ++skipped;
            continue;
        }
        const bool refused = c.byOtherUser || !CanActAsOtherUser();
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir dir;
            const std::string path = OldReport(dir, c.owner, kOtherGroup, c.mode);
            const std::string outcome = SaveNew(writer, path, c.byOtherUser);
            if (!refused) {
                EXPECT_EQ(outcome, "0 ");
                EXPECT_EQ(ReadText(path), "new\n");
            } else {
                EXPECT_EQ(outcome, std::to_string(EACCES) + " Cannot write file \"" + path + "\". " +
                                       std::strerror(EACCES));
                EXPECT_EQ(ReadText(path), "old bytes\n");
            }
            EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode);
            EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
        }
    }
    if (skipped > 0) GTEST_SKIP() << skipped << " cases need another user, whom only root can act as";
}

// Every refusal after a failed system call carries that call's errno, and the others the one
// an open would give: the callers tell a lack of rights from other failures by it.
TEST(SaveTarget, EveryRefusalCarriesItsReasonCode) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* saved;
        int code;
    };
    const Case cases[] = {
        {"a loop of links",
         [](const TempDir& d) {
             fs::create_symlink("loop2", d / "loop1");
             fs::create_symlink("loop1", d / "loop2");
         },
         "loop1", ELOOP},
        {"a FIFO", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0644), 0); }, "pipe", EINVAL},
        {"a link to a device", [](const TempDir& d) { fs::create_symlink("/dev/null", d / "device"); }, "device",
         EINVAL},
        {"a folder", [](const TempDir& d) { fs::create_directory(d / "folder"); }, "folder", EISDIR},
        {"a path ending in a slash", [](const TempDir& d) { WriteText(d / "file", "x"); }, "file/", ENOTDIR},
        {"a path through a file", [](const TempDir& d) { WriteText(d / "file", "x"); }, "file/inside", ENOTDIR},
        {"a folder that cannot be searched",
         [](const TempDir& d) {
             fs::create_directory(d / "closed");
             WriteText(d / "closed/report.txt", "x");
             ASSERT_EQ(::chmod((d / "closed").c_str(), 0600), 0);
         },
         "closed/report.txt", EACCES},
    };
    for (const Case& c : cases) {
        std::vector<Writer> writers(std::begin(kWriters), std::end(kWriters));
        writers.push_back({"SaveTarget", [](const std::string& path, const std::string&) { SaveTarget(path); }});
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir dir;
            OpenToAll(dir.Path(), 0777);
            c.make(dir);
            const std::string path = dir / c.saved;
            // ReplaceFileWith's finished file lies in the test folder.
            const auto save = [&] {
                return Code(Trying([&] {
                    if (std::string(writer.what) != "ReplaceFileWith") return writer.save(path, "new\n");
                    const std::string temp = CreateExclusiveTempFile(".finished", ".tmp", dir.Path());
                    ReplaceFileWith(path, temp);
                }));
            };
            // Root searches any folder: the closed one is tried by another user.
            const bool asOther = c.code == EACCES && CanActAsOtherUser();
            const std::string outcome = asOther ? AsOtherUser(save) : save();
            EXPECT_EQ(outcome.substr(0, outcome.find(' ')), std::to_string(c.code)) << outcome;
            EXPECT_NE(outcome.find(path), std::string::npos) << outcome;
            if (c.code != EINVAL && c.code != EISDIR) {
                EXPECT_NE(outcome.find(std::strerror(c.code)), std::string::npos) << outcome;
            }
            ::chmod((dir / "closed").c_str(), 0755);
            Names expected = NamesIn(dir.Path());
            EXPECT_EQ(expected.size(), c.code == ELOOP ? 2u : 1u);
        }
    }
    // A missing file or folder on the way is reported by the write, with its errno.
    TempDir dir;
    const Outcome missing = Trying([&] { WriteFileAtomically(dir / "no/file", std::vector<uint8_t>{1}); });
    EXPECT_EQ(missing.code, ENOENT) << missing.error;
    EXPECT_EQ(Trying([&] { ReadFileBytes(dir / "missing"); }).code, ENOENT);
    EXPECT_EQ(Trying([&] { FileStream(dir.Path(), FileMode::OpenRead).Size(); }).code, EISDIR);
}

// ReplaceFileWith, like WriteFileAtomically, keeps a finished file whose permissions cannot be
// set (on a file system without them, or a finished file of another user).
TEST(ReplaceFileWith, AFinishedFileWhoseModeCannotBeSetIsStillPut) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can give the finished file to another user";
    TempDir dir;
    OpenToAll(dir.Path(), 0777);
    const std::string temp = dir / "finished.tmp", path = dir / "report.txt";
    WriteText(temp, "new\n");
    ASSERT_EQ(::chmod(temp.c_str(), 0604), 0);
    EXPECT_EQ(AsOtherUser([&] { return Code(Trying([&] { ReplaceFileWith(path, temp); })); }), "0 ");
    EXPECT_EQ(ReadText(path), "new\n");
    EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
}
