#include "signsoft/schedule/rdf_sources.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/gdi/bmp_file.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/scoped_environment.h"

namespace fs = std::filesystem;
using platform::MemoryStream;

namespace {

// A BMP file of one colour, as bytes.
std::string Picture(int width, int height, uint8_t shade) {
    platform::Bitmap b(width, height, 24);
    for (int y = 0; y < height; ++y) std::fill(b.Row(y), b.Row(y) + width * 3, shade);
    MemoryStream m;
    platform::BmpFile::Write(m, b);
    return std::string(m.Bytes().begin(), m.Bytes().end());
}

// A rich-text message of one line.
std::string Message(const std::u16string& text) {
    TQVEditModel model;
    for (char16_t ch : text) model.Buffer().Store(ch);
    const std::vector<uint8_t> bytes = qvt::SaveToBytes(model, false);
    return std::string(bytes.begin(), bytes.end());
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/rdfsrcXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string Put(const std::string& name, const std::string& content) const {
        const std::string p = path + "/" + name;
        fs::create_directories(fs::path(p).parent_path());
        platform::WriteFileAtomically(p, std::vector<uint8_t>(content.begin(), content.end()));
        return p;
    }
    std::string path;
};

std::string Text(const std::string& path) {
    const auto b = platform::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// A sources block written field by field by the test.
struct Block {
    std::vector<uint8_t> b;
    void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void bytes(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    void source(const std::string& name, const std::string& content, unsigned scrolling = 0, unsigned dir = 0) {
        u16(static_cast<unsigned>(name.size()));
        bytes(name);
        u32(static_cast<uint32_t>(content.size()));
        bytes(content);
        u32(scrolling);
        u8(dir);
    }
};

void LoadBlock(TRdfSources& s, const Block& block) {
    MemoryStream m(block.b);
    s.LoadFromStream(m);
}

}  // namespace

TEST(RdfSources, WorkingFolderIsPrivateAndGoesAway) {
    std::string folder;
    {
        TRdfSources s;
        folder = s.Folder();
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_NE(fs::path(folder).filename().string().find("RdfSources"), std::string::npos);
        TRdfSources other;
        EXPECT_NE(other.Folder(), folder);
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(RdfSources, SameFileNameFromTwoFoldersGetsTwoWorkingCopies) {
    TempDir d;
    const std::string a = d.Put("one/pic.bmp", "first");
    const std::string b = d.Put("two/pic.bmp", "second");
    TRdfSources s;
    EXPECT_EQ(s.AddFile(a, false), 0);
    EXPECT_EQ(s.AddFile(b, false), 1);
    EXPECT_EQ(s.AddFile(a, true), 0);  // the flag counts only for messages
    EXPECT_NE(s.GetWorkingPath(0), s.GetWorkingPath(1));
    EXPECT_EQ(Text(s.GetWorkingPath(0)), "first");
    EXPECT_EQ(Text(s.GetWorkingPath(1)), "second");
    EXPECT_EQ(fs::path(s.GetWorkingPath(1)).extension(), ".bmp");
    EXPECT_EQ(s.AddFile(d.path + "/missing.bmp", false), -1);
    EXPECT_EQ(s.ImportFile(d.path + "/missing.bmp", false), "");
    EXPECT_EQ(s.Count(), 2u);
}

TEST(RdfSources, MessagesMatchByScrollingAndDirection) {
    TempDir d;
    const std::string m = d.Put("news.QVT", "msg");
    TRdfSources s;
    EXPECT_EQ(s.AddMessage(m, false, 0), 0);
    EXPECT_EQ(s.AddMessage(m, true, 1), 1);
    EXPECT_EQ(s.AddMessage(m, true, 0), 2);
    EXPECT_EQ(s.IndexOfMessage(m, true), 1);
    EXPECT_EQ(s.IndexOfMessageDir(m, true, 0), 2);
    EXPECT_EQ(s.IndexOfMessageDir(m, false, 7), 0);  // direction counts only for strips
    EXPECT_EQ(s.IndexOfFile(d.path + "/NEWS.qvt"), 0);
    // One document in three roles shares one working copy.
    EXPECT_EQ(s.GetWorkingPath(0), s.GetWorkingPath(2));
    EXPECT_EQ(s.GetMessagePath(m, true, 1), s.GetWorkingPath(1));
    EXPECT_EQ(s.GetMessagePath(m, true, 3), "");
    EXPECT_EQ(s.ImportMessage(m, true, 1), s.GetWorkingPath(1));
}

TEST(RdfSources, StoredNamesAreReducedToPlainFileNames) {
    TRdfSources s;
    Block ok;
    ok.u32(3);
    ok.source("..\\..\\evil.bmp", "a");
    ok.source("/etc/../x/evil.bmp", "b");
    ok.source("C:\\pics\\EVIL.bmp", "c");
    LoadBlock(s, ok);
    for (size_t i = 0; i < 3; ++i) {
        const fs::path p = s.GetWorkingPath(i);
        EXPECT_EQ(p.parent_path(), fs::path(s.Folder()));
        EXPECT_EQ(Text(p.string()), std::string(1, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(fs::path(s.GetWorkingPath(0)).filename(), "evil.bmp");

    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "C:\\dir\\", "a/..", std::string("x\0y", 3)}) {
        SCOPED_TRACE(bad);
        Block b;
        b.u32(1);
        b.source(bad, "z");
        EXPECT_THROW(LoadBlock(s, b), platform::Exception);
    }
}

TEST(RdfSources, LoaderComparesWithOriginals) {
    TempDir d;
    const std::string same = d.Put("same.bmp", "unchanged");
    const std::string edited = Picture(3, 2, 0x40);
    const std::string diff = d.Put("diff.bmp", edited);
    {
        TRdfSources s;
        Block b;
        b.u32(1);
        b.source(same, "unchanged");
        LoadBlock(s, b);
        EXPECT_FALSE(s.Modified());
        EXPECT_TRUE(s.GetSource(0)->Loaded);
        EXPECT_FALSE(s.RefreshChanged());
    }
    TRdfSources s;
    Block b;
    b.u32(2);
    b.source(diff, "as stored");
    b.source(d.path + "/gone.bmp", "kept");
    LoadBlock(s, b);
    EXPECT_TRUE(s.Modified());
    EXPECT_EQ(Text(s.GetWorkingPath(0)), "as stored");
    EXPECT_EQ(Text(s.GetWorkingPath(1)), "kept");
    EXPECT_EQ(fs::last_write_time(diff) - fs::last_write_time(s.GetWorkingPath(0)), std::chrono::nanoseconds(100));

    // The document on disk differs from the stored copy: a refresh reads it in; the
    // source whose document is gone keeps its stored copy.
    s.GetSource(0)->Sent = true;
    EXPECT_TRUE(s.RefreshChanged());
    EXPECT_EQ(Text(s.GetWorkingPath(0)), edited);
    EXPECT_EQ(Text(s.GetWorkingPath(1)), "kept");
    EXPECT_FALSE(s.GetSource(0)->Sent);
    EXPECT_FALSE(s.RefreshChanged());
}

TEST(RdfSources, RefreshTakesNewerFilesAndMissingWorkingCopies) {
    TempDir d;
    const std::string v2 = Picture(2, 2, 0x20);
    const std::string p = d.Put("a.BMP", Picture(1, 1, 0x10));
    const std::string m = d.Put("m.qvt", Message(u"one"));
    TRdfSources s;
    ASSERT_EQ(s.AddFile(p, false), 0);
    ASSERT_EQ(s.AddMessage(m, true, 1), 1);
    EXPECT_FALSE(s.RefreshChanged());
    d.Put("a.BMP", v2);
    d.Put("m.qvt", Message(u"two"));
    for (size_t i = 0; i < 2; ++i)
        fs::last_write_time(s.GetSource(i)->FileName, fs::last_write_time(s.GetWorkingPath(i)) + std::chrono::seconds(1));
    EXPECT_TRUE(s.RefreshChanged());
    EXPECT_EQ(Text(s.GetWorkingPath(0)), v2);
    EXPECT_EQ(Text(s.GetWorkingPath(1)), Message(u"two"));
    fs::remove(s.GetWorkingPath(0));
    EXPECT_TRUE(s.RefreshChanged());
    EXPECT_EQ(Text(s.GetWorkingPath(0)), v2);
    EXPECT_TRUE(s.TakeNotices().empty());
}

// A preview may be reading a working copy while the refresh thread replaces it: the new
// copy takes the place of the old one whole, so a reader sees one or the other, never a mix.
TEST(RdfSources, ARefreshReplacesAWorkingCopyWhole) {
    TempDir d;
    const std::string before = Picture(40, 40, 0x11), after = Picture(60, 50, 0x22);
    const std::string p = d.Put("a.bmp", before);
    TRdfSources s;
    ASSERT_EQ(s.AddFile(p, false), 0);
    std::ifstream reader(s.GetWorkingPath(0), std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    d.Put("a.bmp", after);
    fs::last_write_time(p, fs::last_write_time(s.GetWorkingPath(0)) + std::chrono::seconds(1));
    EXPECT_TRUE(s.RefreshChanged());
    const std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, before);
    EXPECT_EQ(Text(s.GetWorkingPath(0)), after);
}

// The refresh checks a changed file outside the sources' lock: the list may change
// meanwhile. A source removed during the check takes nothing and leaves no copy behind;
// sources that share a working copy share one check.
TEST(RdfSources, ARefreshTakesInOnlyForSourcesStillListed) {
    TempDir d;
    const std::string p = d.Put("a.bmp", Picture(1, 1, 0x10));
    const std::string m = d.Put("m.qvt", Message(u"one"));
    TRdfSources s;
    ASSERT_EQ(s.AddFile(p, false), 0);
    ASSERT_EQ(s.AddMessage(m, false, 0), 1);
    ASSERT_EQ(s.AddMessage(m, true, 1), 2);  // the same message as a strip: one working copy
    ASSERT_EQ(s.GetWorkingPath(1), s.GetWorkingPath(2));
    d.Put("a.bmp", Picture(2, 2, 0x20));
    d.Put("m.qvt", Message(u"two"));
    for (size_t i = 0; i < 2; ++i)
        fs::last_write_time(s.GetSource(i)->FileName, fs::last_write_time(s.GetWorkingPath(i)) + std::chrono::seconds(1));
    for (size_t i = 0; i < 3; ++i) s.GetSource(i)->Sent = true;
    std::vector<std::string> checked;
    s.BeforeCheck = [&](const std::string& file) {
        checked.push_back(file);
        if (file == p) s.Delete(0);  // the picture's task goes while its file is checked
    };
    EXPECT_TRUE(s.RefreshChanged());
    EXPECT_EQ(checked, (std::vector<std::string>{p, m}));
    ASSERT_EQ(s.Count(), 2u);
    EXPECT_EQ(Text(s.GetWorkingPath(0)), Message(u"two"));
    EXPECT_FALSE(s.GetSource(0)->Sent);
    EXPECT_FALSE(s.GetSource(1)->Sent);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(s.Folder())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"m.qvt"}));
}

TEST(RdfSources, ManySourcesLoadAndSaveBack) {
    TRdfSources s;
    s.Version = 0x01230000;
    Block b;
    b.u32(40);
    for (int i = 0; i < 40; ++i) b.source("C:\\p\\s.bmp", std::string(1000 + i, static_cast<char>('A' + i % 26)), i % 2, i % 3);
    LoadBlock(s, b);
    ASSERT_EQ(s.Count(), 40u);
    MemoryStream out;
    s.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), b.b);
}

// The working folder is held while the sources use it: a cleaner of the temporary folder that
// passes over locked folders leaves it, and so does another start that finds the run's mark
// gone (taken by hand, or by a cleaner that heeds no lock); the schedule saves whole.
TEST(RdfSources, TheWorkingCopiesOutliveAnotherStartThatFindsTheRunsMarkGone) {
    const TempDir tmp;
    testsupport::ScopedEnvironment environment;
    environment.Set("TMPDIR", tmp.path);
    TRdfSources s;
    Block b;
    b.u32(2);
    b.source("/gone/a.bmp", Picture(4, 4, 9));
    b.source("/gone/b.qvt", Message(u"typed"), 1, 2);
    LoadBlock(s, b);
    const platform::FileDescriptor folder(::open(s.Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_NE(::flock(folder.Get(), LOCK_EX | LOCK_NB), 0) << "what such a cleaner asks: the folder may be cleaned";
    for (const auto& entry : fs::directory_iterator(tmp.path))
        if (entry.path().filename().string().rfind("kvtsoft", 0) == 0) fs::remove_all(entry.path());
    RemoveTempLeftovers();
    MemoryStream out;
    s.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), b.b);
}

TEST(RdfSources, FailuresAreReported) {
    TRdfSources s;
    Block b;
    b.u32(1);
    b.source("a.bmp", "x");
    fs::remove_all(s.Folder());  // working copies cannot be written
    EXPECT_THROW(LoadBlock(s, b), platform::EStreamError);

    TRdfSources t;
    TempDir d;
    ASSERT_EQ(t.AddFile(d.Put("b.bmp", "y"), false), 0);
    fs::remove(t.GetWorkingPath(0));
    MemoryStream out;
    EXPECT_THROW(t.SaveToStream(out), platform::EStreamError);

    Block huge;
    huge.u32(0xFFFFFFFFu);
    EXPECT_THROW(LoadBlock(t, huge), platform::EStreamError);
}

TEST(RdfSources, DeleteKeepsSharedWorkingCopies) {
    TempDir d;
    const std::string m = d.Put("m.qvt", "x");
    TRdfSources s;
    s.AddMessage(m, false, 0);
    s.AddMessage(m, true, 0);
    const std::string working = s.GetWorkingPath(0);
    s.Delete(0);
    EXPECT_TRUE(fs::exists(working));
    s.Delete(0);
    EXPECT_FALSE(fs::exists(working));
    EXPECT_EQ(s.Count(), 0u);
}

// Sources of one name each keep a working copy of their own; a name that a numbered one
// would take is numbered on, in any letter case.
TEST(RdfSources, SameNamedSourcesGetWorkingCopiesOfTheirOwn) {
    TRdfSources s;
    Block b;
    const std::vector<std::string> names = {"C:\\a\\logo.bmp", "D:\\logo.bmp", "/x/LOGO-2.bmp", "logo.BMP",
                                            "logo", "/y/logo", ".hidden", ".hidden"};
    b.u32(static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) b.source(names[i], std::to_string(i));
    LoadBlock(s, b);
    std::vector<std::string> working;
    for (size_t i = 0; i < names.size(); ++i) {
        working.push_back(fs::path(s.GetWorkingPath(i)).filename().string());
        EXPECT_EQ(Text(s.GetWorkingPath(i)), std::to_string(i));
    }
    EXPECT_EQ(working, (std::vector<std::string>{"logo.bmp", "logo-2.bmp", "LOGO-2-2.bmp", "logo-3.BMP", "logo",
                                                 "logo-2", ".hidden", ".hidden-2"}));
    // Lookups by name find the first source of each name, in any letter case.
    EXPECT_EQ(s.IndexOfFile("d:\\LOGO.bmp"), 1);
    EXPECT_EQ(s.IndexOfMessage("/y/logo", false), 5);

    // Dropping the sources nothing uses keeps the others and their lookups.
    for (size_t i = 0; i < s.Count(); ++i) s.GetSource(i)->Used = i % 2 == 1;
    const std::string gone = s.GetWorkingPath(0);
    s.DeleteUnused();
    ASSERT_EQ(s.Count(), 4u);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(s.IndexOfFile("D:\\logo.bmp"), 0);
    EXPECT_EQ(s.IndexOfFile("C:\\a\\logo.bmp"), -1);
    EXPECT_EQ(s.IndexOfFile("/y/logo"), 2);
    EXPECT_EQ(Text(s.GetWorkingPath(3)), "7");
}

// A received schedule may name any local file as a source. A refresh takes a file in only
// when it is a regular file whose content reads as the source's kind; a device or a FIFO is
// not even opened. A refused file leaves the stored copy in place, and is reported once.
TEST(RdfSources, RefreshTakesOnlyRegularFilesOfTheSourcesKind) {
    TempDir d;
    const std::string secret = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n";
    const std::string key = d.Put("key.bmp", secret);
    const std::string note = d.Put("note.qvt", secret);
    const std::string fifo = d.path + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = d.Put("good.bmp", Picture(2, 2, 0x33));
    const std::string message = d.Put("news.qvt", Message(u"news"));
    const std::vector<std::string> names = {key, note, "/dev/zero", "/dev/null", fifo, good, message};
    std::vector<std::string> stored;
    Block b;
    b.u32(static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        stored.push_back(names[i].ends_with(".qvt") ? Message(u"stored") : Picture(1, 1, static_cast<uint8_t>(i)));
        b.source(names[i], stored.back());
    }
    TRdfSources s;
    LoadBlock(s, b);
    // Every working copy older than the file it stands for: a refresh looks at them all.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30);
    for (size_t i = 0; i < names.size(); ++i) fs::last_write_time(s.GetWorkingPath(i), old);

    EXPECT_TRUE(s.RefreshChanged());
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Text(s.GetWorkingPath(i)), stored[i]) << names[i];
    EXPECT_EQ(Text(s.GetWorkingPath(5)), Picture(2, 2, 0x33));
    EXPECT_EQ(Text(s.GetWorkingPath(6)), Message(u"news"));
    const std::vector<std::string> notices = s.TakeNotices();
    ASSERT_EQ(notices.size(), 5u);
    const std::vector<std::string> reasons = {"does not read as a picture", "does not read as a rich-text message",
                                              "not a regular file", "not a regular file", "not a regular file"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(notices[i].starts_with("\"" + names[i] + "\": ")) << notices[i];
        EXPECT_NE(notices[i].find(reasons[i]), std::string::npos) << notices[i];
    }
    // Told once: the same files are neither read nor reported again.
    EXPECT_FALSE(s.RefreshChanged());
    EXPECT_TRUE(s.TakeNotices().empty());

    // A node pasted from another schedule brings its files under the same rule.
    TRdfSources other;
    EXPECT_EQ(other.AddNamedFile(key, false, 0), -1);
    EXPECT_EQ(other.AddNamedFile(fifo, false, 0), -1);
    EXPECT_EQ(other.AddNamedFile(d.path + "/", false, 0), -1);  // a folder, named without a file name
    EXPECT_EQ(other.AddNamedFile(good, false, 0), 0);
    EXPECT_EQ(other.AddNamedFile(message, true, 1), 1);
    EXPECT_EQ(other.TakeNotices().size(), 3u);

    MemoryStream saved;
    s.SaveToStream(saved);
    other.SaveToStream(saved);
    const std::string bytes(saved.Bytes().begin(), saved.Bytes().end());
    EXPECT_EQ(bytes.find("PRIVATE KEY"), std::string::npos);
}
