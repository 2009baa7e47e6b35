#include "platform/core/stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "temp_dir.h"
#include "testsupport/unwaited_read.h"

using namespace platform;

TEST(MemoryStream, LittleAndBigEndianRecordsRoundTrip) {
    MemoryStream s;
    s.WriteU8(0x01);
    s.WriteU16(0x0302);
    s.WriteU32(0x07060504);
    s.WriteU16BE(0x0809);
    s.WriteU32BE(0x0A0B0C0D);
    s.WriteDouble(1.5);
    const std::vector<uint8_t> expected_head = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD};
    EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 13), expected_head);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadU8(), 0x01);
    EXPECT_EQ(s.ReadU16(), 0x0302);
    EXPECT_EQ(s.ReadU32(), 0x07060504u);
    EXPECT_EQ(s.ReadU16BE(), 0x0809);
    EXPECT_EQ(s.ReadU32BE(), 0x0A0B0C0Du);
    EXPECT_EQ(s.ReadDouble(), 1.5);
    EXPECT_THROW(s.ReadU8(), EStreamError);
}

TEST(MemoryStream, LengthCheckedBeforeAllocating) {
    MemoryStream s(std::vector<uint8_t>{1, 2, 3});
    EXPECT_THROW(s.ReadBytes(0xFFFFFFFFu), EStreamError);
    EXPECT_EQ(s.Position(), 0u);
    EXPECT_EQ(s.ReadBytes(3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(FileStream, AtomicWriteReplacesWholeFileOrNothing) {
    auto dir = std::filesystem::temp_directory_path() / ("stream_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "a.bin").string();
    WriteFileAtomically(path, std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    WriteFileAtomically(path, std::vector<uint8_t>{9});
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{9}));
    // A folder that does not exist: the error names the file and nothing is left behind.
    EXPECT_THROW(WriteFileAtomically((dir / "no" / "b.bin").string(), std::vector<uint8_t>{1}), EStreamError);
    EXPECT_THROW(FileStream((dir / "missing").string(), FileMode::OpenRead), EStreamError);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1u);
    std::filesystem::remove_all(dir);
}

// Only a regular file is opened for reading: a device or a FIFO is refused at once (a FIFO
// without a writer would otherwise wait for ever), and so is a link to one; the error names
// the path and what lies there. Every way of reading a file is the same.
TEST(FileStream, ReadingRefusesWhatIsNoRegularFileNamingIt) {
    TempDir dir;
    const std::string file = dir / "a.bin", fifo = dir / "pipe", link = dir / "link";
    WriteFileAtomically(file, std::vector<uint8_t>{4, 5});
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", link);
    const std::function<std::vector<uint8_t>(const std::string&)> readers[] = {
        [](const std::string& path) { return FileStream(path, FileMode::OpenRead).ReadBytes(2); },
        [](const std::string& path) { return ReadFileBytes(path); },
    };
    const struct {
        std::string path;
        const char* reason;
        std::string through;  // the link's target, as the error names it
    } refused[] = {
        {fifo, "Not a regular file (a FIFO)", ""},
        {"/dev/zero", "Not a regular file (a device)", ""},
        {"/dev/null", "Not a regular file (a device)", ""},
        {link, "Not a regular file (a device)", " (a link to \"/dev/zero\")"},
        {dir.Path(), "Is a directory", ""},
    };
    for (const auto& read : readers) {
        EXPECT_EQ(read(file), (std::vector<uint8_t>{4, 5}));
        for (const auto& r : refused) {
            SCOPED_TRACE(r.path);
            const std::string error = testsupport::ReadWithoutWaiting(fifo, [&] {
                try {
                    read(r.path);
                } catch (const EStreamError& e) {
                    return std::string(e.what());
                }
                return std::string("(read)");
            });
            EXPECT_EQ(error, "Cannot open file \"" + r.path + "\"" + r.through + ". " + r.reason);
        }
        EXPECT_THROW(read(dir / "missing"), EStreamError);
    }
}

// A finished file put in a path's place: a link gets its target replaced (copied over when the
// target lies on another file system), a device, a FIFO or a loop of links is refused, and the
// finished file never stays behind.
TEST(FileStream, ReplacingThroughLinksWritesTheTargetOrRefuses) {
    TempDir dir, other;
    const std::string shm = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : other.Path();
    const std::string elsewhere = shm + "/stream_test_" + std::to_string(::getpid()) + ".bin";
    WriteFileAtomically(elsewhere, std::vector<uint8_t>{1});
    ::chmod(elsewhere.c_str(), 0604);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(elsewhere, dir / "far.bin");
    std::filesystem::create_symlink("/dev/null", dir / "device.bin");
    std::filesystem::create_symlink("pipe", dir / "fifo.bin");
    std::filesystem::create_symlink("loop2.bin", dir / "loop1.bin");
    std::filesystem::create_symlink("loop1.bin", dir / "loop2.bin");
    const auto finished = [&](uint8_t byte) {
        const std::string temp = dir / "finished.tmp";
        WriteFileAtomically(temp, std::vector<uint8_t>{byte, byte});
        return temp;
    };

    ReplaceFileWith(dir / "far.bin", finished(7));
    EXPECT_EQ(ReadFileBytes(elsewhere), (std::vector<uint8_t>{7, 7}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "far.bin"));
    struct stat st {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    for (const char* name : {"device.bin", "fifo.bin", "loop1.bin"}) {
        SCOPED_TRACE(name);
        try {
            ReplaceFileWith(dir / name, finished(8));
            ADD_FAILURE() << "replaced";
        } catch (const EStreamError& e) {
            EXPECT_NE(std::string(e.what()).find(dir / name), std::string::npos) << e.what();
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
    EXPECT_FALSE(std::filesystem::exists(dir / "finished.tmp"));
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) { (void)e; ++entries; }
    EXPECT_EQ(entries, 6u);
    std::filesystem::remove(elsewhere);
}
