#include "signsoft/base/file_routines.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "signsoft/base/qvapp_exception.h"
#include "testsupport/scoped_environment.h"

namespace fs = std::filesystem;

namespace {

// Points the temporary and data folders of the program at a fresh folder.
class FileRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("file_routines_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "tmp");
        environment_.Set("TMPDIR", dir_ / "tmp");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Make(const std::string& name, size_t size) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }

    fs::path dir_;
    testsupport::ScopedEnvironment environment_;
};

}  // namespace

TEST_F(FileRoutinesTest, SizeChecked) {
    EXPECT_EQ(GetFileSizeChecked(Make("a.bin", 1234)), 1234);
    EXPECT_EQ(GetFileSizeChecked(Make("empty.bin", 0)), 0);
    try {
        GetFileSizeChecked((dir_ / "absent").string());
        FAIL();
    } catch (const EQvappException& e) {
        EXPECT_EQ(e.Code(), 19);
    }
    // A sparse file of 2 GB is too large.
    const std::string big = Make("big.bin", 0);
    fs::resize_file(big, 0x80000000ull);
    EXPECT_THROW(GetFileSizeChecked(big), EQvappException);
}

TEST_F(FileRoutinesTest, WriteTimesAndComparison) {
    const std::string a = Make("a.txt", 1);
    const std::string b = Make("b.txt", 1);
    platform::FileTime ta{}, tb{};
    ASSERT_TRUE(GetFileWriteTime(a, ta));
    EXPECT_FALSE(GetFileWriteTime((dir_ / "absent").string(), tb));

    fs::last_write_time(b, fs::last_write_time(a) + std::chrono::hours(1));
    EXPECT_EQ(CompareFileTimes(a, b), -1);
    EXPECT_EQ(CompareFileTimes(b, a), 1);
    EXPECT_EQ(CompareFileTimes(a, a), 0);
    EXPECT_EQ(CompareFileTimes((dir_ / "absent").string(), b), -1);
    EXPECT_EQ(CompareFileTimes(a, (dir_ / "absent").string()), 1);

    ASSERT_TRUE(GetFileWriteTime(b, tb));
    SetFileWriteTime(a, tb);
    EXPECT_EQ(CompareFileTimes(a, b), 0);
    SetFileWriteTime((dir_ / "absent").string(), tb);  // passed over
    EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

TEST_F(FileRoutinesTest, TempNamesAreCreatedExclusively) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const std::string name = MakeTempFileName(TTempKind::ImageJournal);
        EXPECT_TRUE(fs::exists(name));
        EXPECT_EQ(fs::file_size(name), 0u);
        EXPECT_EQ(fs::path(name).parent_path(), dir_ / "tmp");
        EXPECT_EQ(fs::path(name).filename().string().rfind("QVT", 0), 0u) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);

    // Numbered names skip what exists and never hand out one name twice.
    std::ofstream(dir_ / "tmp" / "1.png") << "taken";
    const std::string first = MakeNumberedTempName(".png");
    const std::string second = MakeNumberedTempName(".png");
    EXPECT_EQ(first, (dir_ / "tmp" / "2.png").string());
    EXPECT_EQ(second, (dir_ / "tmp" / "3.png").string());
    EXPECT_TRUE(fs::exists(first));
    std::ifstream taken(dir_ / "tmp" / "1.png");
    std::string content;
    taken >> content;
    EXPECT_EQ(content, "taken");
}

TEST(FileRoutines, RemoveFileExt) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"msg.qvt", "msg"},           {"a.b.c", "a.b"},        {"noext", "noext"},
        {"/x/my.dir/file", "/x/my.dir/file"}, {"/x/my.dir/file.rdf", "/x/my.dir/file"},
        {".hidden", ""},              {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveFileExt(c.in), c.out) << c.in;
}

TEST(FileRoutines, AppDataDir) {
    const std::string dir = GetAppDataDir();
    EXPECT_GE(dir.size(), 8u);
    EXPECT_EQ(dir.substr(dir.size() - 8), "Kvt2006/");
}

namespace {

// The id of a process that has ended.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

// What the program's processes that ended left in the temporary folder goes at the next
// start, of every kind; what a running process holds stays, and so does what is not as the
// program makes it: another user's, a link, a folder others may enter.
TEST_F(FileRoutinesTest, TheTemporaryFilesOfEndedProcessesGoAndNothingElse) {
    const fs::path tmp = dir_ / "tmp";
    const std::string ended = std::to_string(EndedProcessId());
    const std::string outside = Make("outside.txt", 3);
    struct Entry {
        std::string name;
        enum { File, PrivateFolder, OpenFolder, Link, OtherUsersFile } kind;
        bool removed;
    };
    std::vector<Entry> entries = {
        {"QVT" + ended + "-a1b2c3", Entry::File, true},
        {"qvundo" + ended + "-a1b2c3.tmp", Entry::File, true},
        {"kvtsend" + ended + "-a1b2c3.png", Entry::File, true},
        {"RdfSources" + ended + "-a1b2c3", Entry::PrivateFolder, true},
        {"qvundo1-a1b2c3.tmp", Entry::File, false},  // a running process's (init's)
        {"RdfSources" + ended + "-d4e5f6", Entry::OpenFolder, false},
        {"qvundo" + ended + "-d4e5f6.tmp", Entry::Link, false},
        {"other" + ended + "-a1b2c3.tmp", Entry::File, false},  // no kind of the program's
    };
    if (::geteuid() == 0) entries.push_back({"QVT" + ended + "-g7h8i9", Entry::OtherUsersFile, false});
    for (const Entry& e : entries) {
        const fs::path path = tmp / e.name;
        switch (e.kind) {
        case Entry::File:
        case Entry::OtherUsersFile:
            std::ofstream(path) << "typed text";
            if (e.kind == Entry::OtherUsersFile) {
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            }
            break;
        case Entry::PrivateFolder:
        case Entry::OpenFolder:
            fs::create_directory(path);
            fs::permissions(path, e.kind == Entry::PrivateFolder ? fs::perms::owner_all : fs::perms::all);
            std::ofstream(path / "picture.png") << "pixels";
            break;
        case Entry::Link: fs::create_symlink(outside, path); break;
        }
    }
    const std::string own = MakeTempFileName(TTempKind::Undo, ".tmp");
    const std::string ownFolder = MakeTempFolder(TTempKind::ScheduleSources);
    RemoveTempLeftovers();
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(tmp / e.name)), !e.removed) << e.name;
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::is_directory(ownFolder));
    EXPECT_TRUE(fs::exists(outside));
}
