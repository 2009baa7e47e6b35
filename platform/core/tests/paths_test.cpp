#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "platform/core/exception.h"
#include "platform/core/tests/temp_dir.h"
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
