// Waits for a file that another program keeps locked: how many a program starts while it
// closes or after a termination signal, and where a writer in place writes when the file it
// waited for was replaced meanwhile. Waits are counted (FileLockWaitsStarted), never timed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "locking_process.h"
#include "mount_namespace.h"
#include "other_user.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/registry.h"
#include "platform/core/stream.h"
#include "temp_dir.h"
#include "testsupport/full_disk.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/timing.h"

using namespace platform;

namespace {

// The error a save gave; empty when it saved.
std::string ErrorOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A writer that locks the file it writes, and the file it writes.
struct LockingWriter {
    const char* what;
    std::string path;
    std::function<void()> save;  // raises when it did not save
};

// Each kind of writer that waits for a lock, each on a file of its own in dir: the settings
// store, an INI write and batch, a save in place (of a hard-linked file) and a plain lock.
std::vector<LockingWriter> LockingWriters(const TempDir& dir) {
    const std::string registry = Registry::FilePath(RegRoot::CurrentUser);
    {
        Registry store;
        EXPECT_TRUE(store.OpenKey("\\Saved", true));
        store.WriteString("Value", "old");
    }
    const std::string ini = dir / "one.ini", batch = dir / "batch.ini", linked = dir / "a.qvt", locked = dir / "b.ini";
    for (const std::string& path : {ini, batch, locked}) WriteText(path, "[S]\r\nk=old\r\n");
    WriteText(linked, "old\n");
    EXPECT_EQ(::link(linked.c_str(), (dir / "a-link.qvt").c_str()), 0);
    return {
        {"a settings store write", registry,
         [] {
             Registry store;
             if (!store.OpenKey("\\Saved", false)) throw EStreamError("no key");
             store.WriteString("Value", "new");
         }},
        {"an INI write", ini,
         [=] {
             IniFile file(ini);
             if (!file.WriteString("S", "k", "new")) throw EStreamError(file.LastError());
         }},
        {"an INI batch", batch,
         [=] {
             IniFile file(batch);
             file.BeginUpdate();
             file.WriteString("S", "k", "new");
             if (!file.EndUpdate()) throw EStreamError(file.LastError());
         }},
        {"a save in place", linked, [=] { WriteFileAtomically(linked, std::vector<uint8_t>{'n', 'e', 'w'}); }},
        {"a FileLock", locked, [=] { FileLock(locked).RequireHeld(); }},
    };
}

// Runs every writer at once and gives their errors, in the writers' order.
std::vector<std::string> SaveAll(const std::vector<LockingWriter>& writers) {
    std::vector<std::future<std::string>> saves;
    for (const LockingWriter& writer : writers)
        saves.push_back(std::async(std::launch::async, [&writer] { return ErrorOf(writer.save); }));
    std::vector<std::string> errors;
    for (auto& save : saves) errors.push_back(save.get());
    return errors;
}

}  // namespace

// While a program closes (OneWaitPerFile), a file that one writer waited for in vain is in use
// for every later writer of the program, of any kind and object, without a wait: the windows
// of a program that each store their state as it closes wait once in all. The refusals name
// the file. Once the close is over, a lock waits again.
TEST(FileLockWaits, AFileFoundInUseDuringACloseIsWaitedForOnce) {
    TempDir dir;
    const testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", dir.Path());
    const std::vector<LockingWriter> writers = LockingWriters(dir);
    std::vector<std::unique_ptr<LockingProcess>> holders;
    for (const LockingWriter& writer : writers) {
        holders.push_back(std::make_unique<LockingProcess>(writer.path));
        ASSERT_TRUE(holders.back()->Held()) << writer.what;
    }
    const auto inUse = [](const LockingWriter& writer, const std::string& error) {
        EXPECT_NE(error.find("Cannot write file \"" + writer.path + "\". It is in use by another program."),
                  std::string::npos)
            << writer.what << ": " << error;
    };
    {
        const OneWaitPerFile closing;
        const uint64_t before = FileLockWaitsStarted();
        const std::vector<std::string> first = SaveAll(writers);
        EXPECT_EQ(FileLockWaitsStarted() - before, writers.size()) << "one wait for each file";
        for (size_t i = 0; i < writers.size(); ++i) inUse(writers[i], first[i]);
        // The same files again, by new objects (other windows): refused at once.
        const std::vector<std::string> again = SaveAll(writers);
        EXPECT_EQ(FileLockWaitsStarted() - before, writers.size()) << "a second wait for a file";
        for (size_t i = 0; i < writers.size(); ++i) inUse(writers[i], again[i]);
        {
            const OneWaitPerFile nested;  // a guard inside the close keeps what the close found
        }
        EXPECT_TRUE(FileLock(writers.back().path).Busy());
        EXPECT_EQ(FileLockWaitsStarted() - before, writers.size()) << "a wait after a nested guard went";
    }
    const uint64_t after = FileLockWaitsStarted();
    EXPECT_TRUE(FileLock(writers.back().path, std::chrono::milliseconds(20)).Busy());
    EXPECT_EQ(FileLockWaitsStarted() - after, 1u) << "the close is over: the lock is waited for";
    holders.clear();
    for (const LockingWriter& writer : writers) EXPECT_EQ(ErrorOf(writer.save), "") << writer.what;
}

// After a termination signal (CancelFileLockWaits) no lock wait starts: a file another program
// keeps locked is refused at once as in use, however patient the writer, while a free file is
// locked as ever.
TEST(FileLockWaits, AfterATerminationSignalNoLockWaitStarts) {
    TempDir dir;
    const std::string held = dir / "held.ini", free = dir / "free.ini";
    WriteText(held, "");
    WriteText(free, "");
    const LockingProcess holder(held);
    ASSERT_TRUE(holder.Held());
    CancelFileLockWaits();
    const uint64_t before = FileLockWaitsStarted();
    const FileLock patient(held, std::chrono::hours(1));
    EXPECT_TRUE(patient.Busy());
    EXPECT_EQ(ErrorOf([&] { patient.RequireHeld(); }),
              "Cannot write file \"" + held + "\". It is in use by another program.");
    EXPECT_TRUE(FileLock(free, std::chrono::hours(1)).Held());
    EXPECT_EQ(FileLockWaitsStarted(), before);
    ResumeFileLockWaits();
    EXPECT_TRUE(FileLock(held, std::chrono::milliseconds(20)).Busy());
    EXPECT_EQ(FileLockWaitsStarted() - before, 1u);
}

namespace {

// Another program that saves a.qvt as careful programs do: it locks the file, writes a new
// file beside it and renames that over the name, then lets the old lock go. Its new file has a
// second name too (keep<n>.qvt) and is locked before the rename when lockNew is set, so that a
// writer that comes back to the name waits for it again.
class ReplacingProgram {
public:
    explicit ReplacingProgram(const std::string& path) : path_(path) { fd_ = LockedOpen(path); }
    ~ReplacingProgram() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Held() const { return fd_ >= 0; }
    void Replace(const std::string& bytes, bool lockNew) {
        const std::string folder = path_.substr(0, path_.rfind('/') + 1);
        const std::string fresh = folder + "new.tmp", keep = folder + "keep" + std::to_string(++replaced_) + ".qvt";
        WriteText(fresh, bytes);
        ASSERT_EQ(::link(fresh.c_str(), keep.c_str()), 0);
        const int next = lockNew ? LockedOpen(fresh) : -1;
        ASSERT_EQ(::rename(fresh.c_str(), path_.c_str()), 0);
        ::close(fd_);  // lets the old lock go
        fd_ = next;
    }

private:
    static int LockedOpen(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    std::string path_;
    int fd_ = -1;
    int replaced_ = 0;
};

// The writers that save a whole file: Prepare(path, bytes) makes what the save needs first
// (ReplaceFileWith's finished file) and gives the save.
struct SavingWriter {
    const char* what;
    std::function<std::function<void()>(const std::string& path, const std::string& bytes)> Prepare;
};
const SavingWriter kSavingWriters[] = {
    {"WriteFileAtomically",
     [](const std::string& path, const std::string& bytes) {
         return std::function<void()>([=] { WriteFileAtomically(path, bytes.data(), bytes.size()); });
     }},
    {"ReplaceFileWith",
     [](const std::string& path, const std::string& bytes) {
         // A finished file beside the path, as the savers that read into one make it.
         const std::string temp = CreateExclusiveTempFile(".finished", ".tmp", path.substr(0, path.rfind('/')));
         WriteText(temp, bytes);
         return std::function<void()>([=] { ReplaceFileWith(path, temp); });
     }},
};

}  // namespace

// A save in place (a.qvt has a second name, b.qvt) waits for the lock another program holds;
// meanwhile that program renames a new file over a.qvt. The save goes to the file that has the
// name now, not into the old one that only b.qvt still names; a file replaced at each of the
// save's waits is refused, naming it.
TEST(FileLockWaits, ASaveInPlaceThatWaitedWhileTheFileWasReplacedSavesToTheNewFile) {
    for (const SavingWriter& writer : kSavingWriters) {
        for (const bool everyTime : {false, true}) {
            SCOPED_TRACE(std::string(writer.what) + (everyTime ? ", replaced at every wait" : ", replaced once"));
            TempDir dir;
            const std::string a = dir / "a.qvt", b = dir / "b.qvt";
            WriteText(a, "old");
            ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
            ReplacingProgram other(a);
            ASSERT_TRUE(other.Held());
            const uint64_t before = FileLockWaitsStarted();
            std::future<std::string> saved =
                std::async(std::launch::async, [&] { return ErrorOf(writer.Prepare(a, "ours")); });
            const int replacements = everyTime ? 3 : 1;
            for (int n = 1; n <= replacements; ++n) {
                ASSERT_TRUE(testsupport::WaitUntil([&] { return FileLockWaitsStarted() - before >= uint64_t(n); }))
                    << "the save does not wait for the lock";
                other.Replace("theirs " + std::to_string(n), everyTime);
            }
            const std::string error = saved.get();
            EXPECT_EQ(ReadText(b), "old") << "the save went into the file the name had before";
            if (!everyTime) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(ReadText(a), "ours");
                EXPECT_EQ(ReadText(dir / "keep1.qvt"), "ours");
            } else {
                EXPECT_EQ(error, "Cannot write file \"" + a +
                                     "\". Another program replaced it each time this one waited for it.");
                EXPECT_EQ(ReadText(a), "theirs 3");
            }
        }
    }
}

// A save that waited for a hard-linked file's lock while another program put a file with one
// name in its place, and then fails (a full disk), leaves that file's bytes as they were: it
// saves that file as any file of one name is saved, through a new file and a rename, also
// where its user may write the file but not read it, so that a write in place could not put
// its bytes back.
TEST(FileLockWaits, AFailedSaveToTheFileThatTookTheNameKeepsThatFilesBytes) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can act as a user who cannot read a file";
    for (const SavingWriter& writer : kSavingWriters) {
        for (const mode_t mode : {mode_t(0600), mode_t(0200)}) {
            SCOPED_TRACE(std::string(writer.what) + (mode == 0200 ? ", a file its user may only write" : ""));
            TempDir dir;
            ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
            const std::string a = dir / "a.qvt", b = dir / "b.qvt", theirs = dir / "theirs.tmp";
            WriteText(a, "old");
            ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
            WriteText(theirs, "theirs");
            for (const std::string& path : {a, theirs}) ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
            ASSERT_EQ(::chmod(theirs.c_str(), mode), 0);
            auto holder = std::make_unique<LockingProcess>(a);
            ASSERT_TRUE(holder->Held());
            int waiting[2];
            ASSERT_EQ(::pipe(waiting), 0);
            std::future<std::string> saved = std::async(std::launch::async, [&] {
                return AsOtherUser([&] {
                    // Tells the test when the save waits for the lock.
                    const uint64_t before = FileLockWaitsStarted();
                    std::thread watcher([&] {
                        if (testsupport::WaitUntil([&] { return FileLockWaitsStarted() > before; }, 60000))
                            (void)!::write(waiting[1], "w", 1);
                    });
                    const std::function<void()> save = writer.Prepare(a, std::string(300, 'n'));
                    std::string error;
                    {
                        const testsupport::FullDisk full(20);
                        error = ErrorOf(save);
                    }
                    watcher.join();
                    return error;
                });
            });
            pollfd started{waiting[0], POLLIN, 0};
            ASSERT_EQ(::poll(&started, 1, 60000), 1) << "the save does not wait for the lock";
            ASSERT_EQ(::rename(theirs.c_str(), a.c_str()), 0);
            holder.reset();
            const std::string error = saved.get();
            ::close(waiting[0]);
            ::close(waiting[1]);
            EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
            EXPECT_EQ(ReadText(a), "theirs");
            EXPECT_EQ(ReadText(b), "old");
        }
    }
}

namespace {

// Runs act once when the file at path is next opened, before that open goes on (a fanotify
// permission event): another program's change at that very moment. Not Armed() where the
// system allows no such event.
class AtNextOpen {
public:
    AtNextOpen(const std::string& path, std::function<void()> act) {
        fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fan_ < 0 || ::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0 ||
            ::pipe(stop_) != 0) {
            if (fan_ >= 0) ::close(fan_);
            fan_ = -1;
            return;
        }
        thread_ = std::thread([this, act] {
            pollfd fds[] = {{fan_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || (fds[0].revents & POLLIN) == 0) return;
            char buffer[4096];
            if (::read(fan_, buffer, sizeof buffer) < static_cast<ssize_t>(sizeof(fanotify_event_metadata))) return;
            fanotify_event_metadata event{};
            std::memcpy(&event, buffer, sizeof event);
            act();
            const fanotify_response allow{event.fd, FAN_ALLOW};
            (void)!::write(fan_, &allow, sizeof allow);
            ::close(event.fd);
        });
    }
    ~AtNextOpen() {
        if (fan_ < 0) return;
        (void)!::write(stop_[1], "s", 1);
        thread_.join();
        // Closing the group lets every later open of the file go on.
        ::close(fan_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    AtNextOpen(const AtNextOpen&) = delete;
    AtNextOpen& operator=(const AtNextOpen&) = delete;
    bool Armed() const { return fan_ >= 0; }

private:
    int fan_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace

// A save in place (a.qvt has a second name, b.qvt) of a file that another program replaces
// after the save found it and before the save opens it (here: while the save removes what an
// ended save of the user left) goes to the file that has the name now, with /proc and without
// it (where the save opens the file by its name again).
TEST(FileLockWaits, ASaveInPlaceOfAFileReplacedBeforeItIsOpenedSavesToTheNewFile) {
    for (const bool proc : {true, false}) {
        SCOPED_TRACE(proc ? "with /proc" : "without /proc");
        TempDir dir;
        const std::string a = dir / "a.qvt", b = dir / "b.qvt", theirs = dir / "theirs.tmp",
                          left = dir / ".a.qvt.saving-1-AbCdEf";
        WriteText(a, "old");
        ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
        WriteText(theirs, "theirs");
        WriteText(left, "left by an ended save");
        const auto save = [&]() -> std::string {
            const AtNextOpen replace(left, [&] { ::rename(theirs.c_str(), a.c_str()); });
            if (!replace.Armed()) return "(no fanotify)";
            return ErrorOf([&] { WriteFileAtomically(a, std::vector<uint8_t>{'o', 'u', 'r', 's'}); });
        };
        const std::string error = proc ? save() : WithoutProc(save);
        if (NoMountNamespace(error) || error == "(no fanotify)") GTEST_SKIP() << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadText(a), "ours");
        EXPECT_EQ(ReadText(b), "old") << "the save went into the file the name had before";
    }
}
