#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "platform/core/exception.h"
#include "platform/core/file_descriptor.h"
#include "platform/core/file_lock.h"
#include "platform/core/tests/other_user.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/core/user_lock.h"
#include "testsupport/scoped_environment.h"

using namespace platform;

TEST(Paths, ProgramFolderHoldsTheRunningProgram) {
    std::string folder = ProgramFolder();
    ASSERT_EQ(folder.back(), '/');
    EXPECT_TRUE(FileExists(folder + "platform_core_tests"));
}

TEST(Paths, InstallFolderIsTheProgramsUnlessTheEnvironmentNamesOne) {
    testsupport::ScopedEnvironment env;
    env.Unset("LEDSUITE_INSTALL_DIR");
    EXPECT_EQ(InstallFolder(), ProgramFolder());
    env.Set("LEDSUITE_INSTALL_DIR", "relative/ignored");
    EXPECT_EQ(InstallFolder(), ProgramFolder());
    env.Set("LEDSUITE_INSTALL_DIR", "/opt/kvt");
    EXPECT_EQ(InstallFolder(), "/opt/kvt/");
}

TEST(Paths, FoldersFollowTheEnvironment) {
    testsupport::ScopedEnvironment env;
    env.Set("HOME", "/home/someone");
    env.Unset("LEDSUITE_DATA_DIR");
    env.Unset("XDG_DATA_HOME");
    env.Unset("XDG_CONFIG_HOME");
    env.Unset("TMPDIR");
    EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share/");
    EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/");
    EXPECT_EQ(TempFolder(), "/tmp/");

    env.Set("XDG_DATA_HOME", "relative/ignored");
    env.Set("XDG_CONFIG_HOME", "/cfg/");
    env.Set("TMPDIR", "/scratch");
    EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share/");
    EXPECT_EQ(UserConfigFolder(), "/cfg/");
    EXPECT_EQ(TempFolder(), "/scratch/");

    env.Set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(UserDataFolder(), "/data/");
    env.Set("LEDSUITE_DATA_DIR", "/test/data");
    EXPECT_EQ(UserDataFolder(), "/test/data/");
    // The program's own data may move; the desktop's does not.
    EXPECT_EQ(XdgDataHome(), "/data/");
}

TEST(Paths, DesktopSearchFoldersFollowTheEnvironment) {
    testsupport::ScopedEnvironment env;
    using Folders = std::vector<std::string>;
    env.Unset("XDG_DATA_DIRS");
    env.Set("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(XdgDataDirs(), (Folders{"/usr/local/share/", "/usr/share/"}));
    EXPECT_EQ(XdgConfigDirs(), (Folders{"/etc/xdg/"}));
    env.Set("XDG_DATA_DIRS", "/opt/a::relative:/opt/b/");
    env.Set("XDG_CONFIG_DIRS", "/etc/one:/etc/two");
    EXPECT_EQ(XdgDataDirs(), (Folders{"/opt/a/", "/opt/b/"}));
    EXPECT_EQ(XdgConfigDirs(), (Folders{"/etc/one/", "/etc/two/"}));
}

// Names are chosen and created in one step: two processes creating many files at once in
// one folder never get the same name, and no file that is already there is handed out.
TEST(Paths, ExclusiveTempFilesNeverShareANameOrReuseOne) {
    TempDir dir;
    testsupport::ScopedEnvironment env;
    env.Set("TMPDIR", dir.Path().c_str());
    WriteText(dir / "QVTkeep.tmp", "keep me");
    const int kPerProcess = 200;
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::close(pipes[0]);
    std::set<std::string> mine;
    for (int i = 0; i < kPerProcess; ++i) {
        std::string path = CreateExclusiveTempFile("QVT", ".tmp");
        if (child == 0) {
            path += "\n";
            if (::write(pipes[1], path.data(), path.size()) < 0) ::_exit(1);
        } else {
            mine.insert(path);
        }
    }
    if (child == 0) ::_exit(0);
    ::close(pipes[1]);
    std::string theirs;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;) theirs.append(buffer, n);
    ::close(pipes[0]);
    ::waitpid(child, nullptr, 0);
    std::set<std::string> all = mine;
    size_t theirCount = 0;
    for (size_t start = 0, nl; (nl = theirs.find('\n', start)) != std::string::npos; start = nl + 1, ++theirCount)
        all.insert(theirs.substr(start, nl - start));
    EXPECT_EQ(mine.size(), size_t(kPerProcess));
    EXPECT_EQ(theirCount, size_t(kPerProcess));
    EXPECT_EQ(all.size(), 2u * kPerProcess);
    for (const auto& path : all) {
        EXPECT_EQ(path.rfind(dir.Path() + "/QVT", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
        EXPECT_TRUE(FileExists(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    EXPECT_FALSE(all.count(dir / "QVTkeep.tmp"));
    EXPECT_EQ(ReadText(dir / "QVTkeep.tmp"), "keep me");
}

TEST(Paths, TempNamesStayInTheirFolder) {
    TempDir dir;
    std::string path = CreateExclusiveTempFile("../escape/", "", dir.Path());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir.Path()));
    EXPECT_THROW(CreateExclusiveTempFile("x", "", dir / "missing"), EStreamError);

    testsupport::ScopedEnvironment env;
    env.Set("TMPDIR", dir.Path().c_str());
    std::string folder = CreatePrivateTempFolder("job");
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_EQ(folder.back(), '/');
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(CreatePrivateTempFolder("job"), folder);
}

TEST(Paths, ExistenceAndForceDirectories) {
    TempDir dir;
    WriteText(dir / "file", "x");
    EXPECT_TRUE(FileExists(dir / "file"));
    EXPECT_FALSE(DirectoryExists(dir / "file"));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(ForceDirectories(dir / "a/b/c"));
    EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
    EXPECT_TRUE(ForceDirectories(dir / "a/b/c"));
    EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
}

TEST(Paths, LowerCaseExtensionOfTheLastPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/Logo.PNG", ".png"}, {"a.tar.GZ", ".gz"},   {"/a.b/name", ""}, {"name", ""},
        {"name.", "."},               {"SYSTEM.SYS", ".sys"}, {".sys", ".sys"},  {"/x/.Rdf", ".rdf"},
        {"/x/Ä.QVT", ".qvt"},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(LowerCaseExtension(path), extension) << path;
}

TEST(Paths, SameFileThroughLinksRelativePartsAndOtherNames) {
    TempDir dir;
    WriteText(dir / "a.qvt", "a");
    WriteText(dir / "b.qvt", "b");
    WriteText(dir / "A.QVT", "other");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "a.qvt", dir / "link.qvt");
    std::filesystem::create_directory_symlink(dir.Path(), dir / "sub/up");
    std::filesystem::create_hard_link(dir / "a.qvt", dir / "hard.qvt");
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {dir / "a.qvt", true},         {dir / "link.qvt", true},  {dir / "sub/../a.qvt", true},
        {dir / "./sub/up/a.qvt", true}, {dir / "hard.qvt", true},  {dir / "b.qvt", false},
        {dir / "A.QVT", false},         {dir / "gone.qvt", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFile(dir / "a.qvt", c.other), c.same) << c.other;

    // A relative path names the file in the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir / "sub");
    EXPECT_TRUE(SameFile("../a.qvt", dir / "a.qvt"));
    EXPECT_TRUE(SameFile("up/b.qvt", dir / "b.qvt"));
    std::filesystem::current_path(before);

    // Paths that name nothing are the same when they resolve to one place.
    EXPECT_TRUE(SameFile(dir / "sub/../gone.qvt", dir / "gone.qvt"));
    EXPECT_TRUE(SameFile(dir / "sub/up/gone.qvt", dir / "gone.qvt"));
    EXPECT_FALSE(SameFile(dir / "gone.qvt", dir / "Gone.qvt"));
}

TEST(Paths, AFileKeptAsideTakesAFreeNameAndNeverReplacesOne) {
    TempDir dir;
    const auto bad = [&](int n) { return dir / ("book.dat.bad" + (n == 1 ? std::string() : std::to_string(n))); };
    WriteText(dir / "book.dat", "third");
    WriteText(bad(1), "first");
    std::filesystem::create_symlink(dir / "gone", bad(2));  // a dangling link takes its name too
    EXPECT_EQ(FirstFreeName(bad), bad(3));
    EXPECT_EQ(RenameToFreeName(dir / "book.dat", bad), bad(3));
    EXPECT_EQ(ReadText(bad(1)), "first");
    EXPECT_TRUE(std::filesystem::is_symlink(bad(2)));
    EXPECT_EQ(ReadText(bad(3)), "third");
    EXPECT_FALSE(std::filesystem::exists(dir / "book.dat"));

    try {
        RenameToFreeName(dir / "book.dat", bad);
        ADD_FAILURE() << "a missing file cannot be renamed";
    } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "book.dat"), std::string::npos) << e.what();
        EXPECT_EQ(e.SystemError(), ENOENT);
    }
    EXPECT_EQ(FirstFreeName([&](int) { return bad(1); }), "") << "no free name among them";
}

namespace {

// Takes the lock of a name in a child process whose environment change() sets: 'y' held, 'b'
// refused as another holder's, 'r' refused for another reason, 's' when change() could not
// set up its environment.
char UserLockInChild(const std::string& name, const std::function<bool()>& change) {
    int answer[2];
    if (::pipe(answer) != 0) return '?';
    const pid_t child = ::fork();
    if (child < 0) return '?';
    if (child == 0) {
        char state = 's';
        if (change()) {
            const UserLock lock(name);
            state = lock.Held() ? 'y' : lock.Busy() ? 'b' : 'r';
        }
        (void)!::write(answer[1], &state, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    char state = '?';
    if (::read(answer[0], &state, 1) != 1) state = '?';
    ::close(answer[0]);
    ::waitpid(child, nullptr, 0);
    return state;
}

// Makes folder (mode 0700) and gives it to the other user.
void MakeOthersFolder(const std::string& folder) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherGroup), 0) << folder;
}

bool EmptyFolder(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::is_empty(folder, ec) && !ec;
}

}  // namespace

// Every process of the user meets at one lock of a name whatever its environment: a program
// of the desktop holds it, and one started over ssh, by su or cron, with a session folder of
// its own or none, a home, a read-only home or none, is told it is in use. A name another user
// took first in the shared folder neither refuses the lock to the user nor turns it off, and
// nothing is made in or through what lies there.
TEST(UserRuntimeFolder, EveryProcessOfTheUserMeetsAtOneLockWhateverItsEnvironment) {
    const TempDir shared, session, home, elsewhere;
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    testsupport::ScopedEnvironment env;
    env.Set("LEDSUITE_RUNTIME_ROOT", shared.Path());
    env.Set("TMPDIR", shared.Path());
    env.Set("XDG_RUNTIME_DIR", session.Path());  // the desktop's
    env.Set("HOME", home.Path());
    const std::string own = shared / ("ledsuite-" + std::to_string(::geteuid()));
    const std::string privateFolder = elsewhere / "private", link = elsewhere / "link";
    const std::string othersFolder = elsewhere / "others", readOnlyHome = elsewhere / "read-only";
    const std::string linkedHome = elsewhere / "linked-home", sharedCache = elsewhere / "shared-cache";
    const auto noSession = [] {  // nobody's home
        return ::unsetenv("XDG_RUNTIME_DIR") == 0 && ::setenv("HOME", "/nonexistent", 1) == 0;
    };
    struct Case {
        const char* name;
        bool asRoot;  // needs files of another user
        std::function<void()> plant;
        std::function<bool()> second;
        std::string untouched;  // an empty folder that must stay so
    };
    const Case cases[] = {
        {"XDG_RUNTIME_DIR the desktop's", false, [] {}, [] { return true; }, ""},
        {"XDG_RUNTIME_DIR unset (ssh, cron), the same home", false, [] {},
         [] { return ::unsetenv("XDG_RUNTIME_DIR") == 0; }, ""},
        {"XDG_RUNTIME_DIR another private folder of the user", false,
         [&] { ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0); },
         [&] { return ::setenv("XDG_RUNTIME_DIR", privateFolder.c_str(), 1) == 0; }, ""},
        {"XDG_RUNTIME_DIR another user's (su)", true, [&] { MakeOthersFolder(othersFolder); },
         [&] { return ::setenv("XDG_RUNTIME_DIR", othersFolder.c_str(), 1) == 0; }, othersFolder},
        {"XDG_RUNTIME_DIR a link to a private folder", false,
         [&] {
             ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(privateFolder.c_str(), link.c_str()), 0);
         },
         [&] { return ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1) == 0; }, privateFolder},
        {"XDG_RUNTIME_DIR writable by all", false,
         [&] {
             ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(privateFolder.c_str(), 0777), 0);
         },
         [&] { return ::setenv("XDG_RUNTIME_DIR", privateFolder.c_str(), 1) == 0; }, privateFolder},
        {"XDG_RUNTIME_DIR relative", false, [] {}, [] { return ::setenv("XDG_RUNTIME_DIR", "run", 1) == 0; }, ""},
        {"no session folder, HOME unset", false, [] {},
         [] { return ::unsetenv("XDG_RUNTIME_DIR") == 0 && ::unsetenv("HOME") == 0; }, ""},
        {"no session folder, no home, another TMPDIR", false,
         [&] { ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0); },
         [&] { return noSession() && ::setenv("TMPDIR", privateFolder.c_str(), 1) == 0; }, privateFolder},
        {"no session folder, a read-only home", false, [&] { ASSERT_EQ(::mkdir(readOnlyHome.c_str(), 0700), 0); },
         [&] {
             // The home mounted read-only for this process only.
             return ::unsetenv("XDG_RUNTIME_DIR") == 0 && ::setenv("HOME", readOnlyHome.c_str(), 1) == 0 &&
                    ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount(readOnlyHome.c_str(), readOnlyHome.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                    ::mount(nullptr, readOnlyHome.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         readOnlyHome},
        {"no session folder, ~/.cache a link into a shared folder where another user made \"ledsuite\"", true,
         [&] {
             ASSERT_EQ(::mkdir(sharedCache.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(sharedCache.c_str(), 01777), 0);
             MakeOthersFolder(sharedCache + "/ledsuite");
             ASSERT_EQ(::mkdir(linkedHome.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(sharedCache.c_str(), (linkedHome + "/.cache").c_str()), 0);
         },
         [&] { return ::unsetenv("XDG_RUNTIME_DIR") == 0 && ::setenv("HOME", linkedHome.c_str(), 1) == 0; },
         sharedCache + "/ledsuite"},
        {"ledsuite-<uid> made first by another user in the shared folder", true, [&] { MakeOthersFolder(own); },
         noSession, own},
        {"ledsuite-<uid> a link to a private folder", false,
         [&] {
             ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(privateFolder.c_str(), own.c_str()), 0);
             if (CanActAsOtherUser()) {
                 ASSERT_EQ(::lchown(own.c_str(), kOtherUser, kOtherGroup), 0);
             }
         },
         noSession, privateFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && !CanActAsOtherUser()) continue;  // only root can give files to another user
        for (const TempDir* folder : {&shared, &elsewhere})
            for (const auto& entry : std::filesystem::directory_iterator(folder->Path()))
                std::filesystem::remove_all(entry.path());
        c.plant();
        const UserLock desktop("probe.lock");
        EXPECT_TRUE(desktop.Held()) << desktop.Error();
        const char second = UserLockInChild("probe.lock", c.second);
        if (second == 's') {
            std::printf("%s: cannot be set up here (no mount namespace)\n", c.name);
            continue;
        }
        EXPECT_EQ(second, 'b') << c.name;
        if (!c.untouched.empty()) {
            EXPECT_TRUE(EmptyFolder(c.untouched)) << c.untouched;
        }
    }
}

// The user's runtime folders are the user's own, mode 0700, never a name someone else took;
// where there are several (one made while another user held the name, one made after they let
// it go), a lock is taken in each, so a holder that found only one still meets the others.
TEST(UserRuntimeFolder, TheFoldersAreTheUsersOwnAndALockHoldsInEach) {
    const TempDir shared;
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    testsupport::ScopedEnvironment env;
    env.Set("LEDSUITE_RUNTIME_ROOT", shared.Path());
    const std::string own = shared / ("ledsuite-" + std::to_string(::geteuid()));
    const auto status = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    };

    EXPECT_EQ(UserRuntimeFolders(), std::vector<std::string>{own + "/"});
    EXPECT_EQ(status(own).st_uid, ::geteuid());
    EXPECT_EQ(status(own).st_mode & 07777, 0700u);
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    UserRuntimeFolders();
    EXPECT_EQ(status(own).st_mode & 07777, 0700u);

    const std::string other = own + "-k3Zq9a";
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    EXPECT_EQ(UserRuntimeFolders(), (std::vector<std::string>{own + "/", other + "/"}));
    {
        const FileLock alone(other + "/probe.lock", std::chrono::milliseconds(0));  // one that saw only the other
        ASSERT_TRUE(alone.Held());
        const UserLock both("probe.lock");
        EXPECT_FALSE(both.Held());
        EXPECT_TRUE(both.Busy());
        EXPECT_FALSE(std::filesystem::exists(own + "/probe.lock"));  // let go of again
    }
    {
        const UserLock both("probe.lock");
        ASSERT_TRUE(both.Held());
        EXPECT_TRUE(FileLock(other + "/probe.lock", std::chrono::milliseconds(0)).Busy());
        EXPECT_TRUE(FileLock(own + "/probe.lock", std::chrono::milliseconds(0)).Busy());
    }

    // Folders others could take away hold none.
    ASSERT_EQ(::chmod(shared.Path().c_str(), 0777), 0);
    EXPECT_THROW(UserRuntimeFolders(), EStreamError);
    EXPECT_FALSE(UserLock("probe.lock").Held());
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    if (!CanActAsOtherUser()) return;
    ASSERT_EQ(::chown(shared.Path().c_str(), kOtherUser, kOtherGroup), 0);
    EXPECT_THROW(UserRuntimeFolders(), EStreamError);
    ASSERT_EQ(::chown(shared.Path().c_str(), 0, 0), 0);

    // Another user's: their own name, and where the name was taken first, one no one could
    // guess; what lies under the taken name is not touched.
    std::filesystem::remove_all(own);
    std::filesystem::remove_all(other);
    const std::string others = shared / ("ledsuite-" + std::to_string(kOtherUser));
    EXPECT_EQ(AsOtherUser([] { return UserRuntimeFolders().front(); }), others + "/");
    EXPECT_EQ(status(others).st_uid, kOtherUser);
    EXPECT_EQ(status(others).st_mode & 07777, 0700u);
    MakeOthersFolder(own);
    const std::vector<std::string> mine = UserRuntimeFolders();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].rfind(own + "-", 0), 0u) << mine[0];
    EXPECT_EQ(mine[0].size(), own.size() + 8);
    EXPECT_EQ(status(mine[0]).st_uid, ::geteuid());
    EXPECT_EQ(status(mine[0]).st_mode & 07777, 0700u);
    EXPECT_TRUE(UserLock("probe.lock").Held());
    EXPECT_EQ(status(own).st_uid, kOtherUser);
    EXPECT_TRUE(EmptyFolder(own));
}

// A lock not taken for another reason than another holder's is not told as in use: it says
// why, naming its file (something else under its name, a file the user may not open).
TEST(UserRuntimeFolder, ALockRefusedForAnotherReasonSaysWhy) {
    const TempDir shared;
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    testsupport::ScopedEnvironment env;
    env.Set("LEDSUITE_RUNTIME_ROOT", shared.Path());
    const std::string own = UserRuntimeFolders().front() + "probe.lock";
    const std::string others = shared / ("ledsuite-" + std::to_string(kOtherUser)) + "/probe.lock";
    struct Case {
        const char* name;
        bool otherUser;  // the lock is taken by the other user
        std::function<void(const std::string& lock)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO", false, [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "Not a regular file (a FIFO)"},
        {"a folder", false, [](const std::string& lock) { ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0); },
         "Is a directory"},
        {"a file the user may not open", true,
         [](const std::string& lock) {
             WriteText(lock, "");
             ASSERT_EQ(::chmod(lock.c_str(), 0), 0);
             ASSERT_EQ(::chown(lock.c_str(), kOtherUser, kOtherGroup), 0);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && !CanActAsOtherUser()) continue;
        const std::string lock = c.otherUser ? others : own;
        if (c.otherUser) {
            AsOtherUser([] { return UserRuntimeFolders().front(); });
        }
        std::filesystem::remove_all(lock);
        c.plant(lock);
        const std::string state = [&] {
            const auto take = [] {
                const UserLock taken("probe.lock");
                return std::string(taken.Held() ? "held" : taken.Busy() ? "busy" : "") + taken.Error();
            };
            return c.otherUser ? AsOtherUser(take) : take();
        }();
        EXPECT_NE(state.find(lock), std::string::npos) << state;
        EXPECT_NE(state.find(c.reason), std::string::npos) << state;
        EXPECT_EQ(state.rfind("held", 0), std::string::npos) << state;
        EXPECT_EQ(state.rfind("busy", 0), std::string::npos) << state;
    }
}

// A cleaner of the shared folder that takes away what has not changed for days (as the
// system's does for /tmp, which passes over a folder that someone holds a lock on) leaves a
// held lock where it is, in each of the user's folders: a program that has run for weeks is
// still the one that holds it. Once let go of, the cleaner takes the lock files away.
TEST(UserRuntimeFolder, ACleanerOfTheSharedFolderLeavesAHeldLockInPlace) {
    const TempDir shared, rules;
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    testsupport::ScopedEnvironment env;
    env.Set("LEDSUITE_RUNTIME_ROOT", shared.Path());
    const std::string own = shared / ("ledsuite-" + std::to_string(::geteuid()));
    // The system's cleaner, told that everything there is old enough to go.
    const std::string cleaner = "/usr/bin/systemd-tmpfiles";
    const bool hasCleaner = ::access(cleaner.c_str(), X_OK) == 0;
    WriteText(rules / "clean.conf", "e " + shared.Path() + " - - - 0\n");
    const auto clean = [&] {
        const std::string command = cleaner + " --clean '" + rules / "clean.conf" + "' >/dev/null 2>&1";
        if (hasCleaner) {
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    };
    const std::vector<std::string> extras[] = {{}, {own + "-k3Zq9a"}};
    for (const std::vector<std::string>& extra : extras) {
        SCOPED_TRACE(extra.size() + 1);
        std::filesystem::remove_all(own);
        ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
        for (const std::string& folder : extra) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        {
            const UserLock held("probe.lock");
            ASSERT_TRUE(held.Held()) << held.Error();
            const std::vector<std::string> folders = UserRuntimeFolders();
            ASSERT_EQ(folders.size(), extra.size() + 1);
            for (const std::string& folder : folders) {
                // What such a cleaner asks of each folder before it takes anything out of it.
                const FileDescriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                ASSERT_TRUE(open.Valid()) << folder;
                EXPECT_NE(::flock(open.Get(), LOCK_EX | LOCK_NB), 0) << folder << " may be cleaned";
            }
            clean();
            for (const std::string& folder : folders)
                EXPECT_TRUE(std::filesystem::exists(folder + "probe.lock")) << folder;
            EXPECT_EQ(UserLockInChild("probe.lock", [] { return true; }), 'b');
        }
        if (!hasCleaner) continue;
        WriteText(own + "/left.lock", "");
        clean();
        EXPECT_FALSE(std::filesystem::exists(own + "/left.lock")) << "the cleaner cleans nothing here";
    }
    if (!hasCleaner) std::printf("no %s here: only the lock it asks for was tried\n", cleaner.c_str());
}
