#include "signsoft/base/file_routines.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "platform/core/file_descriptor.h"
#include "platform/core/tests/child_processes.h"
#include "platform/core/tests/paused_writer.h"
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

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The work of a run that makes a temporary of each kind, one picture in its folder.
void MakeOneOfEachKind() {
    MakeTempFileName(TTempKind::ImageJournal);
    std::ofstream(MakeTempFileName(TTempKind::Undo, ".tmp")) << "typed text";
    MakeTempFileName(TTempKind::SendPicture, ".png");
    std::ofstream(MakeTempFolder(TTempKind::ScheduleSources).path + "picture.png") << "pixels";
}

}  // namespace

// What the program's runs that ended left in the temporary folder goes at the next start, of
// every kind, with their marks; what a live run keeps stays, whatever its process id (a run in
// another PID namespace, whose ids name no process here, or none of the same process here);
// and so does what is not as the program makes it: another user's, a link, a FIFO, a device,
// a folder others may enter, a name without a run's part.
TEST_F(FileRoutinesTest, TheTemporaryFilesOfEndedRunsGoAndNothingElse) {
    const fs::path tmp = dir_ / "tmp";
    // A run killed while it kept one temporary of each kind (no destructor ran).
    ASSERT_TRUE(RunInChildProcesses(1, [](int) {
        MakeOneOfEachKind();
        return true;
    }));
    const std::set<std::string> killed = NamesIn(tmp);
    ASSERT_EQ(killed.size(), 5u) << testing::PrintToString(killed);  // the four and the run's mark

    const std::string ended = std::to_string(EndedProcessId());
    const std::string outside = Make("outside.txt", 3);
    struct Entry {
        std::string name;
        enum { File, PrivateFolder, OpenFolder, Link, Fifo, Device, OtherUsersFile, OtherUsersFolder } kind;
        bool removed;
    };
    std::vector<Entry> entries = {
        // A run whose mark is gone.
        {"QVT" + ended + "-Ab12cd-a1b2c3", Entry::File, true},
        {"qvundo" + ended + "-Ab12cd-a1b2c3.tmp", Entry::File, true},
        {"RdfSources" + ended + "-Ab12cd-a1b2c3", Entry::PrivateFolder, true},
        // Named as an ended run's, not as the program makes them.
        {"RdfSources" + ended + "-Ab12cd-d4e5f6", Entry::OpenFolder, false},
        {"qvundo" + ended + "-Ab12cd-d4e5f6.tmp", Entry::Link, false},
        {"kvtsend" + ended + "-Ab12cd-d4e5f6.png", Entry::Fifo, false},
        {"kvtsoft" + ended + "-Cd34ef", Entry::Link, false},
        {"kvtsoft" + ended + "-Ef56gh", Entry::Fifo, false},
        {"qvundo" + ended + "-a1b2c3.tmp", Entry::File, false},  // no run's part
        {"other" + ended + "-Ab12cd-a1b2c3.tmp", Entry::File, false},  // no kind of the program's
    };
    if (::geteuid() == 0) {
        entries.push_back({"QVT" + ended + "-Ab12cd-g7h8i9", Entry::OtherUsersFile, false});
        entries.push_back({"kvtsoft" + ended + "-Gh78ij", Entry::OtherUsersFolder, false});
        entries.push_back({"QVT" + ended + "-Gh78ij-a1b2c3", Entry::OtherUsersFile, false});
        entries.push_back({"QVT" + ended + "-Ab12cd-j0k1l2", Entry::Device, false});
    }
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
        case Entry::OtherUsersFolder:
            fs::create_directory(path);
            fs::permissions(path, e.kind == Entry::OpenFolder ? fs::perms::all : fs::perms::owner_all);
            std::ofstream(path / "picture.png") << "pixels";
            if (e.kind == Entry::OtherUsersFolder) {
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            }
            break;
        case Entry::Link: fs::create_symlink(outside, path); break;
        case Entry::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Entry::Device: ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); break;
        }
    }

    // A live run in another PID namespace: its process id, in the names of its temporaries and
    // of its mark, names no process here.
    PausedWriter live([] {
        MakeOneOfEachKind();
        PausedWriter::Stop();
    });
    ASSERT_TRUE(live.Stopped());
    std::set<std::string> living;
    for (const char* prefix : {"QVT", "qvundo", "kvtsend", "RdfSources", "kvtsoft"}) {
        const std::string renamed = live.RenameEntryAsInAnotherPidNamespace(tmp.string(), prefix);
        ASSERT_NE(renamed, "") << prefix;
        living.insert(renamed);
    }

    // This process's own run.
    const std::string own = MakeTempFileName(TTempKind::Undo, ".tmp");
    const std::string ownFolder = MakeTempFolder(TTempKind::ScheduleSources).path;

    RemoveTempLeftovers();
    for (const std::string& name : killed) EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / name))) << name;
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(tmp / e.name)), !e.removed) << e.name;
    for (const std::string& name : living) EXPECT_TRUE(fs::exists(tmp / name)) << name;
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::is_directory(ownFolder));
    EXPECT_TRUE(fs::exists(outside));

    // Once the live run has ended, what it left goes too.
    live.Finish();
    RemoveTempLeftovers();
    for (const std::string& name : living) EXPECT_FALSE(fs::exists(tmp / name)) << name;
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::is_directory(ownFolder));
}

// Every temporary of a run carries the part of its run's mark, which the run holds while it
// lives: one mark per temporary folder and process, however many temporaries it makes.
TEST_F(FileRoutinesTest, ARunsTemporariesCarryItsMark) {
    for (int i = 0; i < 10; ++i) MakeTempFileName(TTempKind::Undo, ".tmp");
    MakeTempFolder(TTempKind::ScheduleSources);
    std::set<std::string> marks, runs;
    for (const std::string& name : NamesIn(dir_ / "tmp")) {
        if (name.rfind("kvtsoft", 0) == 0) {
            marks.insert(name.substr(7));
        } else {
            const size_t start = name.find_first_of("0123456789");
            runs.insert(name.substr(start, name.find('-', name.find('-') + 1) - start));
        }
    }
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(runs, marks);
    EXPECT_EQ(marks.begin()->rfind(std::to_string(::getpid()) + "-", 0), 0u);

    // A mark removed by hand is made again for the next temporary, which a new start keeps.
    fs::remove(dir_ / "tmp" / ("kvtsoft" + *marks.begin()));
    const std::string next = MakeTempFileName(TTempKind::Undo, ".tmp");
    RemoveTempLeftovers();
    EXPECT_TRUE(fs::exists(next));
}

// A schedule's working folder is held while its run uses it: a cleaner of the temporary folder
// that passes over locked folders (as the system's does), and another start that finds the
// run's mark gone (taken by hand, or by a cleaner that heeds no lock), leave it and the
// pictures in it where they are. Once let go of, both take it.
TEST_F(FileRoutinesTest, AScheduleFolderInUseOutlivesCleanersAndOtherStarts) {
    const fs::path tmp = dir_ / "tmp";
    const std::string cleaner = "/usr/bin/systemd-tmpfiles";
    const bool hasCleaner = ::access(cleaner.c_str(), X_OK) == 0;
    std::ofstream(dir_ / "clean.conf") << "e " << tmp.string() << " - - - 0\n";
    const auto clean = [&] {
        const std::string command = cleaner + " --clean '" + (dir_ / "clean.conf").string() + "' >/dev/null 2>&1";
        if (hasCleaner) {
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    };
    std::string path;
    {
        const platform::LiveFolder folder = MakeTempFolder(TTempKind::ScheduleSources);
        path = folder.path;
        std::ofstream(path + "picture.png") << "pixels";
        // What such a cleaner asks of a folder before it takes anything out of it.
        const platform::FileDescriptor open(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_NE(::flock(open.Get(), LOCK_EX | LOCK_NB), 0) << "the folder may be cleaned";
        clean();
        for (const std::string& name : NamesIn(tmp))
            if (name.rfind("kvtsoft", 0) == 0) fs::remove(tmp / name);  // the run's mark
        RemoveTempLeftovers();
        std::ifstream picture(path + "picture.png");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(picture), {}), "pixels");
    }
    RemoveTempLeftovers();
    EXPECT_FALSE(fs::exists(path));
    if (!hasCleaner) std::printf("no %s here: only the lock it asks for was tried\n", cleaner.c_str());
}
