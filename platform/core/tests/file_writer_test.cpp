// The file writer (SaveTarget, WriteFileAtomically, ReplaceFileWith) and the shared-file lock
// against what other users and other names of a file can do: links planted in shared
// folders, hard links, files of other users and files the saver may not write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "child_processes.h"
#include "extended_attributes.h"
#include "locking_process.h"
#include "mount_namespace.h"
#include "other_user.h"
#include "paused_writer.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/registry.h"
#include "platform/core/resolved_path.h"
#include "platform/core/staged_file.h"
#include "platform/core/stream.h"
#include "temp_dir.h"
#include "temporary_locker.h"
#include "testsupport/full_disk.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/timing.h"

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

// A lock that is tried, not waited for (no patience): refused at once while another holder has the file
// (another open of it, as another program's would be), taken once that one lets go; the
// file it created is gone again afterwards.
TEST(FileLock, ATriedLockIsRefusedWhileAnotherHoldsTheFile) {
    TempDir dir;
    const std::string path = dir / "card.lock";
    auto holder = std::make_unique<FileLock>(path);
    ASSERT_TRUE(holder->Held());
    {
        const FileLock tried(path, std::chrono::milliseconds(0));
        EXPECT_FALSE(tried.Held());
        EXPECT_TRUE(tried.Busy());
    }
    EXPECT_TRUE(fs::exists(path));
    holder.reset();
    {
        const FileLock tried(path, std::chrono::milliseconds(0));
        EXPECT_TRUE(tried.Held());
        EXPECT_FALSE(tried.Busy());
    }
    EXPECT_FALSE(fs::exists(path));
    // A path that cannot be a lock is no other holder's.
    const FileLock folder(dir.Path(), std::chrono::milliseconds(0));
    EXPECT_FALSE(folder.Held());
    EXPECT_FALSE(folder.Busy());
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

namespace {

// The writers that edit a shared file under its lock, beside kWriters.
std::vector<Writer> AllWriters() {
    std::vector<Writer> writers(std::begin(kWriters), std::end(kWriters));
    writers.push_back({"IniFile", [](const std::string& path, const std::string& text) {
                           if (!IniFile(path).WriteString("S", "k", text.substr(0, text.find('\n'))))
                               throw EStreamError("not saved");
                       }});
    return writers;
}

bool IsIni(const Writer& writer) { return std::string(writer.what) == "IniFile"; }

// Swaps a folder for a link once, when the writer has resolved a path and not yet used it, as
// another user who owns the folder can at any moment.
struct FolderSwap {
    std::string folder;  // moved to folder + ".away"
    std::string link;    // the text of the link put in its place
    bool done = false;
};
FolderSwap folderSwap;

void SwapFolderOnce(const std::string&, ResolvedPath::Access access) {
    if (folderSwap.done || folderSwap.folder.empty() || access != ResolvedPath::Access::Write) return;
    folderSwap.done = true;
    const std::string& folder = folderSwap.folder;
    EXPECT_EQ(::rename(folder.c_str(), (folder + ".away").c_str()), 0);
    EXPECT_EQ(::symlink(folderSwap.link.c_str(), folder.c_str()), 0);
    if (CanActAsOtherUser()) {
        EXPECT_EQ(::lchown(folder.c_str(), kOtherUser, kOtherGroup), 0);
    }
}

// Sets the resolved-path hook for a test.
class ResolvedHookForTest {
public:
    explicit ResolvedHookForTest(ResolvedHook hook) { SetResolvedHook(hook); }
    ~ResolvedHookForTest() {
        SetResolvedHook(nullptr);
        folderSwap = FolderSwap();
    }
    ResolvedHookForTest(const ResolvedHookForTest&) = delete;
    ResolvedHookForTest& operator=(const ResolvedHookForTest&) = delete;
};

}  // namespace

// A folder on the way swapped for a link between the writer's check of the path and its
// write sends nothing where the link points: user B's folder sub/ in a folder everyone may
// write (not sticky: the trust rule would not enter B's folder in a shared one) becomes a
// link to the saver's private folder just after the resolution; the save goes to the folder
// that was resolved, and the private folder keeps its file and gets no temporary file, whether
// the file is replaced by a rename, written in place (hard-linked) or new.
TEST(WriteFileAtomically, AFolderSwappedForALinkAfterTheCheckSendsNothingThere) {
    const ResolvedHookForTest hook(SwapFolderOnce);
    enum Kind { kOneName, kHardLinked, kNew };
    for (const Kind kind : {kOneName, kHardLinked, kNew}) {
        for (const Writer& writer : AllWriters()) {
            const char* what = kind == kOneName ? "a file of one name" : kind == kHardLinked ? "a hard-linked file"
                                                                                             : "a new file";
            SCOPED_TRACE(std::string(what) + ", " + writer.what);
            TempDir dir;
            OpenToAll(dir.Path());
            const std::string shared = dir / "shared", sub = shared + "/sub", mine = dir / "private";
            fs::create_directory(shared);
            ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
            fs::create_directory(sub);
            ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
            if (CanActAsOtherUser()) {
                ASSERT_EQ(::chown(sub.c_str(), kOtherUser, kOtherGroup), 0);
            }
            fs::create_directory(mine);
            ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
            WriteText(mine + "/report.txt", "private\n");
            ASSERT_EQ(::link((mine + "/report.txt").c_str(), (mine + "/copy.txt").c_str()), 0);
            if (kind != kNew) WriteText(sub + "/report.txt", "old\n");
            if (kind == kHardLinked) {
                ASSERT_EQ(::link((sub + "/report.txt").c_str(), (sub + "/copy.txt").c_str()), 0);
            }
            const Names privateBefore = NamesIn(mine);
            const Names subBefore = NamesIn(sub);

            folderSwap = {sub, "../private"};
            const Outcome outcome = Trying([&] { writer.save(sub + "/report.txt", "new\n"); });
            EXPECT_TRUE(folderSwap.done);
            EXPECT_EQ(ReadText(mine + "/report.txt"), "private\n");
            EXPECT_EQ(NamesIn(mine), privateBefore);
            // Saved where the path led when it was resolved.
            const std::string away = sub + ".away";
            EXPECT_TRUE(outcome.Saved()) << outcome.error;
            EXPECT_TRUE(IsIni(writer) ? ReadText(away + "/report.txt").find("k=new") != std::string::npos
                                      : ReadText(away + "/report.txt") == "new\n")
                << ReadText(away + "/report.txt");
            Names subAfter = subBefore;
            subAfter.insert("report.txt");
            EXPECT_EQ(NamesIn(away), subAfter);
        }
    }
}

// The kernel's protected-regular rule, kept by the writer whatever the machine's setting: in
// a sticky folder that everyone may write, a file that belongs neither to the saver nor to the
// folder's owner is neither written nor replaced, not even by root; the save is refused naming
// the file and its owner, and the file stays as it was.
TEST(WriteFileAtomically, AnotherUsersFileInASharedFolderIsNeitherWrittenNorReplaced) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can give files to other users";
    struct Case {
        const char* what;
        uid_t folderOwner, fileOwner;
        bool byOtherUser;  // the save is made by kOtherUser, else by root
        bool refused;
        mode_t folderMode = 01777;
    };
    const Case cases[] = {
        {"root saves a file another user planted", 0, kOtherUser, false, true},
        {"a user saves a file a third user planted", 0, 1, true, true},
        {"root saves a file of the folder's owner", kOtherUser, kOtherUser, false, false},
        {"root saves its own file", 1, 0, false, false},
        {"a user saves their own file", 0, kOtherUser, true, false},
        {"root saves a file another user planted in a sticky folder its group may write", 0, kOtherUser, false, true,
         01775},
        {"root saves a file another user planted in a sticky folder only its group may write", 0, kOtherUser, false,
         true, 01770},
        {"root saves a file another user left in a sticky folder nobody else may write", 0, kOtherUser, false, false,
         01755},
    };
    std::vector<Writer> writers = AllWriters();
    writers.push_back({"FileLock", [](const std::string& path, const std::string&) {
                           if (!FileLock(path).Held()) throw EStreamError("not locked");
                       }});
    for (const Case& c : cases) {
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir dir;
            OpenToAll(dir.Path());
            const std::string shared = dir / "shared", path = shared + "/report.txt";
            fs::create_directory(shared);
            ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
            WriteText(path, "old bytes\n");
            ASSERT_EQ(::chown(path.c_str(), c.fileOwner, kOtherGroup), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
            const struct stat before = StatOf(path);

            const std::string outcome = SaveNew(writer, path, c.byOtherUser);
            const struct stat after = StatOf(path);
            EXPECT_EQ(after.st_uid, c.fileOwner);
            EXPECT_EQ(after.st_mode & 07777, 0666u);
            EXPECT_EQ(NamesIn(shared), Names{"report.txt"});
            if (!c.refused) {
                EXPECT_EQ(outcome, "0 ");
                continue;
            }
            EXPECT_EQ(ReadText(path), "old bytes\n");
            EXPECT_EQ(after.st_ino, before.st_ino);
            if (IsIni(writer) || std::string(writer.what) == "FileLock") {
                EXPECT_NE(outcome, "0 ");
                continue;
            }
            const struct passwd* owner = ::getpwuid(c.fileOwner);
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(outcome, std::to_string(EACCES) + " Cannot write file \"" + path + "\". It belongs to another user (" +
                                   owner->pw_name + ") in the shared folder \"" + shared + "\" and is not written.");
        }
    }
}

// A replaced file keeps its extended attributes, its ACL among them: the new file is given
// them before it takes the old one's place. An ACL that keeps a user out still does, one that
// lets the owning group only read still does, a user's note stays; a file without an ACL in a
// folder whose default ACL a new file would take keeps having none.
TEST(WriteFileAtomically, AReplacedFileKeepsItsAclAndExtendedAttributes) {
    TempDir probe;
    if (!KeepsAttributes(probe.Path())) GTEST_SKIP() << "the file system keeps no extended attributes or ACLs";
    struct Case {
        const char* what;
        mode_t mode;
        std::string acl;  // the file's, none when empty
        bool folderDefault;
    };
    const Case cases[] = {
        {"an ACL that keeps a user out", 0644,
         AclValue({{kAclUserObj, 6, kAclNoId},
                   {kAclUser, 0, kOtherUser},
                   {kAclGroupObj, 4, kAclNoId},
                   {kAclMask, 4, kAclNoId},
                   {kAclOther, 4, kAclNoId}}),
         false},
        {"an ACL that lets the owning group only read", 0664,
         AclValue({{kAclUserObj, 6, kAclNoId},
                   {kAclUser, 6, kOtherUser},
                   {kAclGroupObj, 4, kAclNoId},
                   {kAclMask, 6, kAclNoId},
                   {kAclOther, 4, kAclNoId}}),
         false},
        {"no ACL in a folder with a default ACL", 0640, "", true},
    };
    for (const Case& c : cases) {
        for (const Writer& writer : AllWriters()) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir dir;
            if (c.folderDefault) {
                const std::string inherited = AclValue({{kAclUserObj, 7, kAclNoId},
                                                        {kAclUser, 7, kOtherUser},
                                                        {kAclGroupObj, 5, kAclNoId},
                                                        {kAclMask, 7, kAclNoId},
                                                        {kAclOther, 5, kAclNoId}});
                ASSERT_TRUE(SetAttribute(dir.Path(), kDefaultAcl, inherited));
            }
            const std::string path = dir / "report.txt";
            WriteText(path, "old bytes\n");
            ::removexattr(path.c_str(), kAccessAcl);  // the one the folder's default gave it
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            if (!c.acl.empty()) {
                ASSERT_TRUE(SetAttribute(path, kAccessAcl, c.acl));
            }
            ASSERT_TRUE(SetAttribute(path, "user.note", "kept"));
            const auto before = AttributesOf(path);
            EXPECT_EQ(before.count(kAccessAcl), c.acl.empty() ? 0u : 1u);

            const Outcome outcome = Trying([&] { writer.save(path, "new\n"); });
            EXPECT_TRUE(outcome.Saved()) << outcome.error;
            EXPECT_NE(ReadText(path), "old bytes\n");
            EXPECT_EQ(AttributesOf(path), before);
            EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode);
            EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
        }
    }
}

// Where the saver may not give the new file an attribute of the old one (a security
// attribute that only root may set, on a user's file), the file is written in place and
// keeps it.
TEST(WriteFileAtomically, AnAttributeTheSaverMayNotGiveIsKeptByWritingInPlace) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can set a security attribute on a user's file";
    TempDir probe;
    if (!KeepsAttributes(probe.Path())) GTEST_SKIP() << "the file system keeps no extended attributes";
    for (const Writer& writer : AllWriters()) {
        SCOPED_TRACE(writer.what);
        TempDir dir;
        const std::string path = OldReport(dir, kOtherUser, kOtherGroup, 0644);
        if (!SetAttribute(path, "security.ledsuite-test", "root's")) GTEST_SKIP() << "no security attributes here";
        const auto before = AttributesOf(path);
        const ino_t inode = StatOf(path).st_ino;
        EXPECT_EQ(SaveNew(writer, path, true), "0 ");
        EXPECT_EQ(StatOf(path).st_ino, inode);
        EXPECT_EQ(AttributesOf(path), before);
        EXPECT_NE(ReadText(path), "old bytes\n");
        EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
    }
}

// A save killed before it put its temporary file in place leaves it beside the file; the
// file's next save removes it. Temporary files of a running save and of another user stay, as
// do other files; a running save is told by what it holds, not by the process id in the
// name, which another PID namespace (a container that shares the folder) numbers otherwise.
TEST(WriteFileAtomically, ASaveRemovesWhatASaveOfTheUserThatWasKilledLeft) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.what);
        TempDir dir;
        OpenToAll(dir.Path(), 0777);
        const std::string path = dir / "report.txt";
        WriteText(path, "old bytes\n");
        // A save that the disk's limit kills (SIGXFSZ) while it writes its temporary file.
        const auto killedSave = [&] {
            const Names before = NamesIn(dir.Path());
            const pid_t child = ::fork();
            if (child == 0) {
                const rlimit limit{10, 10};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_DFL);
                WriteFileAtomically(path, std::string(100, 'x').data(), 100);
                ::_exit(0);
            }
            int status = 0;
            EXPECT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
            Names leftovers;
            for (const std::string& name : NamesIn(dir.Path()))
                if (!before.count(name)) leftovers.insert(name);
            EXPECT_EQ(leftovers.size(), 1u);
            return leftovers.empty() ? std::string() : *leftovers.begin();
        };
        const std::string leftover = killedSave();
        ASSERT_FALSE(leftover.empty());
        EXPECT_EQ(Code(Trying([&] { writer.save(path, "new\n"); })), "0 ");
        EXPECT_EQ(ReadText(path), "new\n");
        EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});

        // What stays: another user's; other files; a running save's temporary file, named with
        // a process id that names no process here.
        WriteText(dir / ".report.txt.abc123", "not the writer's");
        WriteText(dir / ".other.txt.saving-1-abcdef", "another file's");
        if (CanActAsOtherUser()) {
            const std::string others = killedSave();
            ASSERT_EQ(::chown((dir / others).c_str(), kOtherUser, kOtherGroup), 0);
        }
        PausedWriter running(SaveStoppedWhileWriting(path));
        ASSERT_TRUE(running.Stopped());
        const std::string live = running.RenameEntryAsInAnotherPidNamespace(dir.Path(), ".report.txt.saving-");
        ASSERT_NE(live, "");
        Names kept = NamesIn(dir.Path());
        EXPECT_EQ(Code(Trying([&] { writer.save(path, "newer\n"); })), "0 ");
        EXPECT_EQ(NamesIn(dir.Path()), kept);
        // Once the running save has ended, what it left goes too.
        running.Finish();
        EXPECT_EQ(Code(Trying([&] { writer.save(path, "newest\n"); })), "0 ");
        kept.erase(live);
        EXPECT_EQ(NamesIn(dir.Path()), kept);
    }
}

// Another user who may read a new file's temporary (made as an open makes a new file, here
// readable by all) and locks each one the moment it appears, every way a reader may, makes
// no save fail and no save take another's temporary for a leftover: each new file is saved,
// and nothing stays beside it once that user lets go.
TEST(WriteFileAtomically, AnotherUserLockingEachTemporaryStopsNoSave) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can act as another user";
    const mode_t umaskBefore = ::umask(022);
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.what);
        TempDir dir;
        OpenToAll(dir.Path());
        const std::string path = dir / "report.txt";
        {
            const TemporaryLocker locker(dir.Path(), ".saving-");
            ASSERT_TRUE(locker.Watching());
            int failed = 0;
            std::string why;
            for (int save = 0; save < 1000; ++save) {
                ::unlink(path.c_str());
                const Outcome outcome = Trying([&] { writer.save(path, "new\n"); });
                if (!outcome.Saved()) ++failed, why = outcome.error;
            }
            EXPECT_EQ(failed, 0) << why;
        }
        EXPECT_EQ(Code(Trying([&] { writer.save(path, "newest\n"); })), "0 ");
        EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
    }
    ::umask(umaskBefore);
}

// A file the user may write as an open for writing lets it is saved so, in place: one the
// user may write but not read (mode 0620, written through the group), without the put-back
// of the old bytes; one in a folder the user may not write, where no temporary file can be
// made beside it.
TEST(WriteFileAtomically, AFileTheSaverMayWriteIsSavedAsAnOpenForWritingWouldWriteIt) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can give a file to another user";
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode, folderMode;
        bool readable;
    };
    const Case cases[] = {
        {"a file the user may write but not read", 1, 0620, 0777, false},
        {"a file everyone may write in a folder only its owner may write", 0, 0666, 0755, true},
    };
    for (const Case& c : cases) {
        for (const Writer& writer : AllWriters()) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            if (IsIni(writer) && !c.readable) continue;  // an edit must read the file first
            // Its finished file is made beside the file.
            if (std::string(writer.what) == "ReplaceFileWith" && c.folderMode != 0777) continue;
            TempDir dir;
            const std::string path = OldReport(dir, c.owner, kOtherGroup, c.mode);
            OpenToAll(dir.Path(), c.folderMode);
            const struct stat before = StatOf(path);
            EXPECT_EQ(SaveNew(writer, path, true), "0 ");
            EXPECT_TRUE(IsIni(writer) ? ReadText(path).find("k=new") != std::string::npos : ReadText(path) == "new\n")
                << ReadText(path);
            const struct stat st = StatOf(path);
            EXPECT_EQ(st.st_ino, before.st_ino);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, kOtherGroup);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
        }
    }
}

// Without /proc (a chroot, or a sandbox that mounts none) a save works as with it: a file of
// one name is replaced and keeps its extended attribute, a hard-linked one is written in
// place, a new one made. The saves run in a child given a private, empty /proc.
TEST(WriteFileAtomically, ASaveNeedsNoProc) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount an empty /proc of its own";
    TempDir dir;
    const bool attributes = KeepsAttributes(dir.Path());
    const std::vector<Writer> writers = AllWriters();
    for (size_t i = 0; i < writers.size(); ++i) {
        const std::string n = std::to_string(i);
        WriteText(dir / ("one" + n), "old\n");
        if (attributes) {
            ASSERT_TRUE(SetAttribute(dir / ("one" + n), "user.note", "kept"));
        }
        WriteText(dir / ("linked" + n), "old\n");
        ASSERT_EQ(::link((dir / ("linked" + n)).c_str(), (dir / ("copy" + n)).c_str()), 0);
    }
    const std::string report = WithoutProc([&] {
        std::string failures;
        for (size_t i = 0; i < writers.size(); ++i) {
            const std::string n = std::to_string(i);
            for (const char* name : {"one", "linked", "new"}) {
                const Outcome outcome = Trying([&] { writers[i].save(dir / (name + n), "new\n"); });
                if (!outcome.Saved()) failures += std::string(writers[i].what) + ", " + name + ": " + outcome.error + "\n";
            }
        }
        return failures;
    });
    if (NoMountNamespace(report)) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    for (size_t i = 0; i < writers.size(); ++i) {
        SCOPED_TRACE(writers[i].what);
        const std::string n = std::to_string(i);
        for (const char* name : {"one", "linked", "copy", "new"}) {
            const std::string text = ReadText(dir / (name + n));
            EXPECT_TRUE(IsIni(writers[i]) ? text.find("k=new") != std::string::npos : text == "new\n") << name << ": " << text;
        }
        if (attributes) {
            EXPECT_EQ(AttributesOf(dir / ("one" + n)).count("user.note"), 1u);
        }
    }
}

namespace {

// Every writer, and a file that a library writes by name (StagedFile) put in place.
std::vector<Writer> WritersAndStagedFile() {
    std::vector<Writer> writers = AllWriters();
    writers.push_back({"StagedFile", [](const std::string& path, const std::string& text) {
                           StagedFile staged(path);
                           WriteText(staged.Path(), text);
                           staged.Place();
                       }});
    return writers;
}

}  // namespace

// A new file gets what an open that creates it (mode 0666) gives it in its folder, never more:
// the folder's default ACL, which lets the user it names write and others nothing; else the
// umask, without /proc too. No writer gives it permissions of its own. Each save runs in a
// child process with the umask of the case.
TEST(WriteFileAtomically, ANewFileGetsWhatAnOpenWouldGiveIt) {
    TempDir probe;
    const bool acls = KeepsAttributes(probe.Path());
    struct Case {
        const char* what;
        bool defaultAcl, withoutProc;
    };
    const Case cases[] = {
        {"a folder with a default ACL", true, false},
        {"umask 077", false, false},
        {"umask 077 without /proc", false, true},
    };
    for (const Case& c : cases) {
        if (c.defaultAcl && !acls) {
            std::printf("Skipped %s: the file system keeps no ACLs.\n", c.what);
            continue;
        }
        for (const Writer& writer : WritersAndStagedFile()) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir dir;
            if (c.defaultAcl) {
                ASSERT_TRUE(SetAttribute(dir.Path(), kDefaultAcl, DefaultAclSharingWith(kOtherUser)));
            }
            const std::string path = dir / "report.txt";
            const auto save = [&]() -> std::string {
                if (!c.defaultAcl) ::umask(077);
                const Outcome outcome = Trying([&] { writer.save(path, "new\n"); });
                if (!outcome.Saved()) return outcome.error;
                const std::string saved = PermissionsOf(path), opened = NewFilePermissionsIn(dir.Path());
                return saved == opened ? "" : "saved: " + saved + "; an open gives: " + opened;
            };
            const std::string report = c.withoutProc ? WithoutProc(save) : AnswerOfChildProcess(save);
            if (NoMountNamespace(report)) GTEST_SKIP() << report;
            EXPECT_EQ(report, "");
            EXPECT_EQ(NamesIn(dir.Path()), Names{"report.txt"});
        }
    }
}

// A bind-mounted file, which no rename can replace (EBUSY), is written in place as a
// hard-linked one is: the file mounted there takes the bytes, what it covers keeps its own,
// and nothing is left beside it. So too where its folder is read-only (no temporary file can
// be made there: EROFS), and on a disk with room for the new bytes once but not twice (the
// temporary file goes before the file is written in place). Each case runs in a mount
// namespace of its own, on a small disk of its own where it needs one.
TEST(WriteFileAtomically, ABindMountedFileIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can bind-mount a file";
    struct Case {
        const char* what;
        bool readOnlyFolder;
        size_t room;  // the bytes left free on a disk of its own; 0: the test's disk
    };
    const Case cases[] = {
        {"on its own", false, 0},
        {"in a read-only folder", true, 0},
        {"on a disk with room for the new bytes once", false, 160 * 1024},
    };
    const std::string old = "[S]\nk=" + std::string(64 * 1024, 'o') + "\n", fresh = std::string(128 * 1024, 'n') + "\n";
    for (const Case& c : cases) {
        for (const Writer& writer : WritersAndStagedFile()) {
            // Its finished file lies beside the path, which a read-only folder cannot hold.
            if (c.readOnlyFolder && std::string(writer.what) == "ReplaceFileWith") continue;
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir top;
            const std::string report = InOwnMountNamespace([&]() -> std::string {
                const auto cannot = [](const std::string& what) {
                    return kNoMountNamespace + ("cannot " + what + ", ") + std::strerror(errno) + ")";
                };
                if (c.room != 0 && ::mount("none", top.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
                    return cannot("mount a disk");
                const std::string dir = top / "dir", elsewhere = top / "elsewhere";
                const std::string path = dir + "/report.txt", mounted = elsewhere + "/mounted.txt";
                fs::create_directory(dir);
                fs::create_directory(elsewhere);
                WriteText(path, "covered\n");
                WriteText(mounted, old);
                if (c.readOnlyFolder &&
                    (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                     ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
                    return cannot("make a folder read-only");
                if (::mount(mounted.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return cannot("bind-mount a file");
                struct statvfs disk {};
                if (c.room != 0) {
                    if (::statvfs(top.Path().c_str(), &disk) != 0) return cannot("measure the disk");
                    WriteText(top / "filler", std::string(disk.f_bavail * disk.f_frsize - c.room, '\0'));
                }
                std::string failures = Trying([&] { writer.save(path, fresh); }).error;
                const std::string text = ReadText(mounted);
                if (IsIni(writer) ? text.find("k=" + fresh) == std::string::npos : text != fresh)
                    failures += " the mounted file does not hold the save;";
                if (NamesIn(dir) != Names{"report.txt"} || NamesIn(elsewhere) != Names{"mounted.txt"})
                    failures += " something was left beside the files;";
                if (::umount2(path.c_str(), 0) != 0 || ReadText(path) != "covered\n")
                    failures += " the covered file changed;";
                return failures;
            });
            if (NoMountNamespace(report)) GTEST_SKIP() << report;
            EXPECT_EQ(report, "");
        }
    }
}

// A file another program keeps locked is waited for a few seconds, not for as long as the
// other program likes: then the save is refused naming the file, "in use by another
// program", and the file keeps its bytes. The writers that lock are the shared-file edits
// (an INI file, the registry store) and the writers of a hard-linked file in place.
TEST(FileLock, AFileAnotherProgramKeepsLockedIsReportedInUse) {
    TempDir dir;
    const std::string linked = dir / "a.qvt", ini = dir / "settings.ini", registry = dir / "HKEY_CURRENT_USER.reg";
    WriteText(linked, "old bytes\n");
    ASSERT_EQ(::link(linked.c_str(), (dir / "b.qvt").c_str()), 0);
    WriteText(ini, "[S]\r\nk=old\r\n");
    const testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", dir.Path());
    {
        Registry store;
        ASSERT_TRUE(store.OpenKey("\\Saved", true));
        store.WriteString("Value", "old");
    }
    struct Case {
        const char* what;
        std::string path;
        std::function<void()> save;
        bool explains;  // the error names the file and says it is in use
    };
    const Case cases[] = {
        {"WriteFileAtomically of a hard-linked file", linked,
         [&] { WriteFileAtomically(linked, std::vector<uint8_t>{'n', 'e', 'w'}); }, true},
        {"ReplaceFileWith of a hard-linked file", linked,
         [&] {
             const std::string temp = CreateExclusiveTempFile(".finished", ".tmp", dir.Path());
             WriteText(temp, "new\n");
             ReplaceFileWith(linked, temp);
         },
         true},
        {"an INI write", ini, [&] { if (!IniFile(ini).WriteString("S", "k", "new")) throw EStreamError("not saved"); },
         false},
        {"an INI batch", ini,
         [&] {
             IniFile file(ini);
             if (!file.BeginUpdate()) throw EStreamError("not locked");
         },
         false},
        {"a registry write", registry,
         [&] {
             Registry store;
             if (!store.OpenKey("\\Saved", false)) throw EStreamError("no key");
             store.WriteString("Value", "new");
         },
         true},
        {"a FileLock", ini, [&] { FileLock(ini).RequireHeld(); }, true},
    };
    std::map<std::string, std::string> before;
    for (const Case& c : cases) before[c.path] = ReadText(c.path);
    std::vector<std::unique_ptr<LockingProcess>> holders;
    for (const std::string& path : {linked, ini, registry}) {
        holders.push_back(std::make_unique<LockingProcess>(path));
        ASSERT_TRUE(holders.back()->Held());
    }
    // All at once: each waits the writer's few seconds.
    std::vector<std::future<std::string>> saves;
    for (const Case& c : cases)
        saves.push_back(std::async(std::launch::async, [&c] {
            try {
                c.save();
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
            return std::string();
        }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string error = saves[i].get();
        EXPECT_NE(error, "");
        if (c.explains) {
            EXPECT_NE(error.find("Cannot write file \"" + c.path + "\". It is in use by another program."),
                      std::string::npos)
                << error;
        }
    }
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadText(path), bytes) << path;
    holders.clear();
    EXPECT_EQ(Code(Trying([&] { WriteFileAtomically(linked, std::vector<uint8_t>{'n'}); })), "0 ");
    EXPECT_EQ(ReadText(dir / "b.qvt"), "n");
}

// A registry object that found its file in use by another program fails its later writes at
// once with that error, so that a caller writing many values waits for the lock once in all:
// even after the other program let go, the object does not try again; a new object writes.
TEST(FileLock, ARegistryThatFoundItsFileInUseWaitsOnce) {
    TempDir dir;
    const testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", dir.Path());
    const std::string path = Registry::FilePath(RegRoot::CurrentUser);
    {
        Registry store;
        ASSERT_TRUE(store.OpenKey("\\Saved", true));
        store.WriteString("Value", "old");
    }
    Registry store;
    ASSERT_TRUE(store.OpenKey("\\Saved", false));
    auto holder = std::make_unique<LockingProcess>(path);
    ASSERT_TRUE(holder->Held());
    const std::string inUse = "Cannot write file \"" + path + "\". It is in use by another program.";
    const auto error = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const std::string first = error([&] { store.WriteString("Value", "first"); });
    EXPECT_NE(first.find(inUse), std::string::npos) << first;
    holder.reset();
    const std::string second = error([&] { store.WriteInteger("Other", 2); });
    EXPECT_NE(second.find(inUse), std::string::npos) << second;
    EXPECT_FALSE(store.OpenKey("\\New", true));
    Registry fresh;
    ASSERT_TRUE(fresh.OpenKey("\\Saved", true));
    fresh.WriteString("Value", "new");
    EXPECT_EQ(fresh.ReadString("Value"), "new");
    EXPECT_FALSE(fresh.KeyExists("\\New"));
}

// A wait that another program's lock outlasted changes nothing for the next one: a lock that
// is let go soon after (another copy's ordinary save, or a thread of this program) is waited
// for and taken, not reported in use.
TEST(FileLock, AWaitThatFoundTheFileInUseLeavesTheNextWaitWhole) {
    TempDir dir;
    const std::string path = dir / "settings.ini";
    WriteText(path, "");
    {
        const LockingProcess holder(path);
        ASSERT_TRUE(holder.Held());
        EXPECT_TRUE(FileLock(path, std::chrono::milliseconds(50)).Busy());
    }
    std::atomic<bool> release{false}, locked{false}, done{false}, held{false};
    std::thread owner([&] {
        const FileLock lock(path);
        locked = lock.Held();
        testsupport::WaitUntil([&] { return release.load(); });
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return locked.load(); }));
    std::thread waiter([&] {
        held = FileLock(path, std::chrono::hours(1)).Held();
        done = true;
    });
    // The waiter is still waiting while the lock is held (a waiter that gave up at once ends here).
    testsupport::WaitUntil([&] { return done.load(); }, 200);
    release = true;
    owner.join();
    const bool ended = testsupport::WaitUntil([&] { return done.load(); });
    if (!ended) CancelFileLockWaits();
    waiter.join();
    ResumeFileLockWaits();
    EXPECT_TRUE(held);
}

// The wait for a lock ends at once when the waits are cancelled, as a termination signal
// cancels them, however long the waiter would have waited.
TEST(FileLock, ACancelledWaitEndsAtOnce) {
    TempDir dir;
    const std::string path = dir / "settings.ini";
    WriteText(path, "");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::atomic<bool> done{false}, held{false}, busy{false};
    std::thread waiter([&] {
        const FileLock lock(path, std::chrono::hours(1));
        held = lock.Held();
        busy = lock.Busy();
        done = true;
    });
    const bool ended = testsupport::WaitUntil([&] {
        CancelFileLockWaits();
        return done.load();
    });
    ::close(holder);  // lets a waiter that was not cancelled end too
    waiter.join();
    ResumeFileLockWaits();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(held);
    EXPECT_TRUE(busy);
}

// Folders are made part by part by descriptors: the missing ones with the mode given (less
// the umask), through the saver's own links, never through another user's link in a shared
// folder, and a part that is a file stops it with its errno.
TEST(CreateFolders, MakesTheMissingFoldersUnderTheLinkRule) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* created;  // relative to the test folder
        const char* made;     // the folder that is there afterwards; none when refused
        mode_t mode;          // its mode: that of a new folder, or what it had
        int code;
        bool needsRoot;
    };
    const TempDir probe;
    const mode_t kNew = 0750 & (NewFileModeIn(probe.Path()) | 0111);  // less the umask
    const Case cases[] = {
        {"missing folders", [](const TempDir&) {}, "a/b/c", "a/b/c", kNew, 0, false},
        {"an existing folder, which keeps its mode",
         [](const TempDir& d) {
             fs::create_directory(d / "a");
             ASSERT_EQ(::chmod((d / "a").c_str(), 0700), 0);
         },
         "a", "a", 0700, 0, false},
        {"dot-dot parts", [](const TempDir& d) { fs::create_directory(d / "a"); }, "a/../b/./c", "b/c", kNew, 0, false},
        {"through the saver's own link",
         [](const TempDir& d) {
             fs::create_directory(d / "real");
             fs::create_symlink("real", d / "link");
         },
         "link/new", "real/new", kNew, 0, false},
        {"a file on the way", [](const TempDir& d) { WriteText(d / "file", "x"); }, "file/new", nullptr, 0, ENOTDIR,
         false},
        {"another user's link in a shared folder",
         [](const TempDir& d) {
             fs::create_directory(d / "real");
             fs::create_directory(d / "shared");
             ASSERT_EQ(::chmod((d / "shared").c_str(), 01777), 0);
             fs::create_symlink("../real", d / "shared/link");
             ASSERT_EQ(::lchown((d / "shared/link").c_str(), kOtherUser, kOtherGroup), 0);
         },
         "shared/link/new", nullptr, 0, EACCES, true},
        {"another user's folder in a shared folder, with a link in it",
         [](const TempDir& d) {
             fs::create_directory(d / "real");
             fs::create_directory(d / "shared");
             ASSERT_EQ(::chmod((d / "shared").c_str(), 01777), 0);
             fs::create_directory(d / "shared/Language");
             ASSERT_EQ(::chmod((d / "shared/Language").c_str(), 0777), 0);
             fs::create_symlink("../../real", d / "shared/Language/new");
             ASSERT_EQ(::lchown((d / "shared/Language/new").c_str(), kOtherUser, kOtherGroup), 0);
             ASSERT_EQ(::chown((d / "shared/Language").c_str(), kOtherUser, kOtherGroup), 0);
         },
         "shared/Language", nullptr, 0, EACCES, true},
        {"another user's folder on the way in a sticky folder its group may write",
         [](const TempDir& d) {
             fs::create_directory(d / "shared");
             ASSERT_EQ(::chmod((d / "shared").c_str(), 01775), 0);
             fs::create_directory(d / "shared/a");
             ASSERT_EQ(::chown((d / "shared/a").c_str(), kOtherUser, kOtherGroup), 0);
         },
         "shared/a/b", nullptr, 0, EACCES, true},
        {"a folder of the shared folder's owner",
         [](const TempDir& d) {
             fs::create_directory(d / "shared");
             ASSERT_EQ(::chmod((d / "shared").c_str(), 01777), 0);
             fs::create_directory(d / "shared/a");
             ASSERT_EQ(::chmod((d / "shared/a").c_str(), 0700), 0);
             ASSERT_EQ(::chown((d / "shared").c_str(), kOtherUser, kOtherGroup), 0);
             ASSERT_EQ(::chown((d / "shared/a").c_str(), kOtherUser, kOtherGroup), 0);
         },
         "shared/a", "shared/a", 0700, 0, true},
    };
    int skipped = 0;
    for (const Case& c : cases) {
        if (c.needsRoot && !CanActAsOtherUser()) {
            ++skipped;
            continue;
        }
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const Outcome outcome = Trying([&] { CreateFolders(dir / c.created, 0750); });
        if (!c.made) {
            EXPECT_EQ(outcome.code, c.code) << outcome.error;
            EXPECT_EQ(outcome.error.find("Cannot create folder \"" + dir / c.created + "\". "), 0u) << outcome.error;
            EXPECT_FALSE(fs::exists(dir / "real/new"));
            EXPECT_FALSE(fs::exists(dir / "shared/a/b"));
            if (fs::exists(dir / "shared/Language")) {
                EXPECT_NE(outcome.error.find("The folder \"" + dir / "shared/Language\" belongs to another user (" +
                                             ::getpwuid(kOtherUser)->pw_name + ") in the shared folder \"" +
                                             dir / "shared\" and is not used."),
                          std::string::npos)
                    << outcome.error;
            }
            continue;
        }
        EXPECT_TRUE(outcome.Saved()) << outcome.error;
        const struct stat st = StatOf(dir / c.made);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
    if (skipped > 0) GTEST_SKIP() << skipped << " cases need another user's links, which only root can make";
}

// A file that a library writes by its name is written in a folder only the user may enter
// and put in place as the writer puts a finished file: it keeps the links and the mode of the
// file it replaces, and nothing of it is left behind.
TEST(StagedFile, WhatALibraryWritesByNameIsPutInPlaceByTheWriter) {
    TempDir dir;
    const std::string path = dir / "report.pdf", other = dir / "other.pdf";
    WriteText(path, "old bytes\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    std::string folder;
    {
        StagedFile staged(path);
        EXPECT_EQ(fs::path(staged.Path()).filename(), "report.pdf");
        // Opened by its name, as a library opens its output.
        WriteText(staged.Path(), "new\n");
        folder = fs::read_symlink(fs::path(staged.Path()).parent_path()).string();
        const struct stat st = StatOf(folder);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        staged.Place();
    }
    EXPECT_EQ(ReadText(other), "new\n");
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(NamesIn(dir.Path()), (Names{"other.pdf", "report.pdf"}));
    EXPECT_FALSE(fs::exists(folder));
    // Not placed: nothing is written, and nothing is left.
    {
        StagedFile staged(path);
        WriteText(staged.Path(), "dropped\n");
        folder = fs::read_symlink(fs::path(staged.Path()).parent_path()).string();
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(ReadText(path), "new\n");
}

// Programs that stage files at once each remove the others' folders that no live staged file
// holds yet, one of them perhaps just made: none of them fails for it, and nothing is left.
TEST(StagedFile, ProgramsThatStageFilesAtOnceAllStageThem) {
    TempDir temp, elsewhere;
    const testsupport::ScopedEnvironment tmpdir("TMPDIR", temp.Path());
    const std::string path = elsewhere / "report.pdf";
    EXPECT_TRUE(RunInChildProcesses(4, [&](int) {
        for (int n = 0; n < 1000; ++n) {
            try {
                StagedFile staged(path);
            } catch (const EStreamError&) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(NamesIn(temp.Path()), Names{});
}

// A staged file whose process was killed while the library wrote it leaves its folder in the
// temporary folder; the user's next staged file removes it. The folders of a running staged
// file (told by what it holds, whatever process id its name has) and of another user stay, as
// do a link named as such a folder and what it leads to, and other entries.
TEST(StagedFile, TheNextStagedFileRemovesWhatAKilledProcessLeft) {
    TempDir temp, elsewhere;
    OpenToAll(temp.Path(), 01777);
    const testsupport::ScopedEnvironment tmpdir("TMPDIR", temp.Path());
    const std::string path = elsewhere / "report.pdf";
    // A staged file that the disk's limit kills (SIGXFSZ) while the library writes it.
    const auto killedStaging = [&] {
        const Names before = NamesIn(temp.Path());
        const pid_t child = ::fork();
        if (child == 0) {
            StagedFile staged(path);
            const rlimit limit{10, 10};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
            WriteText(staged.Path(), std::string(100, 'x'));
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        Names left;
        for (const std::string& name : NamesIn(temp.Path()))
            if (!before.count(name)) left.insert(name);
        EXPECT_EQ(left.size(), 1u);
        return left.empty() ? std::string() : *left.begin();
    };
    const std::string leftover = killedStaging();
    ASSERT_FALSE(leftover.empty());
    EXPECT_EQ(NamesIn(temp / leftover), Names{"report.pdf"});
    {
        StagedFile staged(path);
        EXPECT_EQ(NamesIn(temp.Path()), Names{fs::read_symlink(fs::path(staged.Path()).parent_path()).filename().string()});
    }
    EXPECT_EQ(NamesIn(temp.Path()), Names{});

    // What stays: another user's; a link named as a leftover; other entries; a running staged
    // file's folder, named with a process id that names no process here.
    if (CanActAsOtherUser()) {
        const std::string others = killedStaging();
        ASSERT_EQ(::chown((temp / others).c_str(), kOtherUser, kOtherGroup), 0);
    }
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (temp / "ledsuite-staged-99999999-link").c_str()), 0);
    WriteText(path, "the link's target\n");
    fs::create_directory(temp / "ledsuite-staged-other");
    PausedWriter running([&] {
        StagedFile staged(path);
        WriteText(staged.Path(), "partly");
        PausedWriter::Stop();
    });
    ASSERT_TRUE(running.Stopped());
    const std::string live = running.RenameEntryAsInAnotherPidNamespace(temp.Path(), "ledsuite-staged-");
    ASSERT_NE(live, "");
    Names kept = NamesIn(temp.Path());
    {
        StagedFile staged(path);
    }
    EXPECT_EQ(NamesIn(temp.Path()), kept);
    EXPECT_EQ(NamesIn(temp / live), Names{"report.pdf"});
    EXPECT_EQ(ReadText(path), "the link's target\n");
    // Once the running staged file's process has ended, what it left goes too.
    running.Finish();
    {
        StagedFile staged(path);
    }
    kept.erase(live);
    EXPECT_EQ(NamesIn(temp.Path()), kept);
}
