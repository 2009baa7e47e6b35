/*
 * Tests IniFile, which reads and edits an INI file the way the profile functions do: sections and
 * keys match case-insensitively, values are trimmed and lose paired quotes, and the first of two
 * same-named sections wins. Writes change only their own line and keep the file's line ends, byte
 * order mark and UTF-16 encoding. BeginUpdate and EndUpdate gather writes into one store under a
 * lock, and ReadBatch keeps one version of the file for reading. Forked processes and threads
 * check that concurrent or killed writers leave a whole file with every value kept, and that
 * refused writes explain themselves through LastError.
 */
#include "platform/core/profile_ini.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <filesystem>
#include <thread>

#include "platform/core/tests/child_processes.h"
#include "platform/core/tests/temp_dir.h"

using namespace platform;

namespace {

// CRLF sample with deliberate edge cases: a padded value, double and single quotes, an unpaired
// quote, a commented key, a line without "=", blanks inside a bracketed name, and a second section
// whose name differs from the first only in case.
const char* const kSample =
    "; installation settings\r\n"
    "[Settings]\r\n"
    "MultriProgram = 1 \r\n"
    "ProductTarget=\"dealer\"\r\n"
    "Quoted=' single '\r\n"
    "Half=\"open\r\n"
    ";Commented=5\r\n"
    "NoEquals\r\n"
    "\r\n"
    "[ Fonts ]\r\n"
    "count=2\r\n"
    "font1=Arial, arial.ttf\r\n"
    "[settings]\r\n"
    "MultriProgram=2\r\n";

}  // namespace

TEST(IniFile, ReadsAsTheProfileFunctionsDo) {
    TempDir dir;
    WriteText(dir / "config.ini", kSample);
    IniFile ini(dir / "config.ini");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Settings", "MultriProgram", "1"},    // trimmed; the first of two same-named sections wins
        {"SETTINGS", "multriprogram", "1"},    // case-insensitive
        {"Settings", "ProductTarget", "dealer"},
        {"Settings", "Quoted", " single "},
        {"Settings", "Half", "\"open"},        // quotes only go in pairs
        {"Settings", "Commented", "dflt"},     // comment line
        {"Settings", ";Commented", "dflt"},
        {"Settings", "NoEquals", "dflt"},
        {"Settings", "count", "dflt"},         // key of another section
        {"Fonts", "count", "2"},               // blanks inside the brackets
        {"Fonts", "FONT1", "Arial, arial.ttf"},
        {"Missing", "count", "dflt"},
    };
    // Each case's section and key go into the failure message, so the failing case can be told
    // apart.
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;

    // Only the first "Settings" section is listed, in file order; the comment line and the line
    // without "=" give no names, and the key of the later "[settings]" section is not added.
    EXPECT_EQ(ini.ReadSection("settings"),
              (std::vector<std::string>{"MultriProgram", "ProductTarget", "Quoted", "Half"}));
    // Each section name appears once, spelt as in its first header, with the blanks inside "[
    // Fonts ]" trimmed.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Settings", "Fonts"}));
    EXPECT_TRUE(ini.SectionExists("fonts"));
    EXPECT_FALSE(ini.SectionExists("Font"));
    EXPECT_TRUE(ini.ValueExists("Fonts", "Count"));
    EXPECT_FALSE(ini.ValueExists("Fonts", "Font2"));
}

TEST(IniFile, MissingFileReadsDefaults) {
    TempDir dir;
    IniFile ini(dir / "none.ini");
    EXPECT_EQ(ini.ReadString("Settings", "A", "x"), "x");
    EXPECT_EQ(ini.ReadInteger("Settings", "A", -1), -1);
    EXPECT_TRUE(ini.ReadSections().empty());
    // With no file there is nothing to remove, so both calls report success, and neither one
    // creates the file.
    EXPECT_TRUE(ini.DeleteKey("Settings", "A"));
    EXPECT_TRUE(ini.EraseSection("Settings"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST(IniFile, ReadIntegerTakesTheLeadingNumber) {
    TempDir dir;
    WriteText(dir / "n.ini",
              "[N]\na=42\nb=-17xyz\nc=+8\nd=abc\ne=\nf=\"12\"\ng=99999999999\nh=-99999999999\ni= 7 \nj=0x10\n");
    IniFile ini(dir / "n.ini");
    // Expected numbers: the leading sign and digits are taken and the rest ignored ("-17xyz" gives
    // -17), and paired quotes are removed first ("\"12\"" gives 12). Values past the int range
    // clamp to INT_MAX or INT_MIN, and "0x10" yields only its leading 0. Text with no number, an
    // empty value and a missing key all give the default -1.
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"a", 42},      {"b", -17},     {"c", 8},        {"d", -1},      {"e", -1},  {"f", 12},
                 {"g", INT_MAX}, {"h", INT_MIN}, {"i", 7},        {"j", 0},       {"zz", -1}};
    for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, -1), c.expected) << c.key;
}

TEST(IniFile, WritesChangeOnlyTheirLine) {
    TempDir dir;
    WriteText(dir / "config.ini", kSample);
    IniFile ini(dir / "config.ini");
    // Sections and keys match case-insensitively, but the stored spelling is kept.
    EXPECT_TRUE(ini.WriteString("settings", "productTARGET", "manufacturer"));
    EXPECT_TRUE(ini.WriteString("Fonts", "font2", "Courier, cour.ttf"));
    EXPECT_TRUE(ini.WriteInteger("Fonts", "Count", 3));
    EXPECT_TRUE(ini.WriteInteger("New", "Value", -5));
    // Only the changed lines differ: ProductTarget gets a bare value, count keeps its lowercase
    // name, and font2 goes after the last key of Fonts, before the next header. The unknown
    // section New is appended at the end, using the file's CRLF line ends.
    EXPECT_EQ(ReadText(dir / "config.ini"),
              "; installation settings\r\n"
              "[Settings]\r\n"
              "MultriProgram = 1 \r\n"
              "ProductTarget=manufacturer\r\n"
              "Quoted=' single '\r\n"
              "Half=\"open\r\n"
              ";Commented=5\r\n"
              "NoEquals\r\n"
              "\r\n"
              "[ Fonts ]\r\n"
              "count=3\r\n"
              "font1=Arial, arial.ttf\r\n"
              "font2=Courier, cour.ttf\r\n"
              "[settings]\r\n"
              "MultriProgram=2\r\n"
              "[New]\r\n"
              "Value=-5\r\n");
    EXPECT_EQ(ini.ReadInteger("new", "value", 0), -5);
}

TEST(IniFile, KeepsUnixLineEndsAndCreatesFile) {
    TempDir dir;
    // Only ';' starts a comment here, so the '#' line is kept as plain text. The missing final
    // newline is supplied before the new key, and LF line ends are kept.
    WriteText(dir / "unix.ini", "# not a comment to us\n[A]\nx=1");
    IniFile unix(dir / "unix.ini");
    EXPECT_TRUE(unix.WriteString("A", "y", "2"));
    EXPECT_EQ(ReadText(dir / "unix.ini"), "# not a comment to us\n[A]\nx=1\ny=2\n");

    IniFile fresh(dir / "fresh.ini");
    EXPECT_TRUE(fresh.WriteString("Setting", "Language", "English"));
    // A file created from nothing gets CRLF line ends.
    EXPECT_EQ(ReadText(dir / "fresh.ini"), "[Setting]\r\nLanguage=English\r\n");

    IniFile nowhere(dir / "no/such/folder/x.ini");
    // The write fails when the parent folder does not exist; no folders are created.
    EXPECT_FALSE(nowhere.WriteString("A", "b", "c"));
}

TEST(IniFile, AUtf8ByteOrderMarkIsNoPartOfTheFirstSection) {
    // Editors that save UTF-8 often start the file with EF BB BF.
    TempDir dir;
    WriteText(dir / "bom.ini", "\xEF\xBB\xBF[Setting]\r\nLanguage=Fran\xC3\xA7" "ais\r\n");
    IniFile ini(dir / "bom.ini");
    EXPECT_EQ(ini.ReadString("Setting", "Language", "none"), "Fran\xC3\xA7" "ais");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Setting"});
    // A write keeps the mark where it was.
    EXPECT_TRUE(ini.WriteString("Setting", "Language", "English"));
    EXPECT_EQ(ReadText(dir / "bom.ini"), "\xEF\xBB\xBF[Setting]\r\nLanguage=English\r\n");

    // The key before any header belongs to no section, and the mark must attach neither to that
    // key nor to "[A]", so "[A]" is still found and is the only section listed.
    WriteText(dir / "key.ini", "\xEF\xBB\xBF" "first=1\r\n[A]\r\nx=2\r\n");
    IniFile keyFirst(dir / "key.ini");
    EXPECT_EQ(keyFirst.ReadString("A", "x", ""), "2");
    EXPECT_EQ(keyFirst.ReadSections(), std::vector<std::string>{"A"});
}

TEST(IniFile, AUtf16FileReadsAndWritesAsUtf8Texts) {
    // Windows editors save "Unicode" as UTF-16LE after FF FE; the profile functions read it.
    const auto utf16 = [](const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    TempDir dir;
    WriteText(dir / "wide.ini", utf16(u"[Setting]\r\nLanguage=\u4E2D\u6587\r\n"));
    IniFile ini(dir / "wide.ini");
    // Values come back as UTF-8, and a write is converted back so the file stays UTF-16LE.
    EXPECT_EQ(ini.ReadString("Setting", "Language", "none"), "\u4E2D\u6587");
    EXPECT_TRUE(ini.WriteString("Setting", "Name", "\u00E9t\u00E9"));
    EXPECT_EQ(ReadText(dir / "wide.ini"), utf16(u"[Setting]\r\nLanguage=\u4E2D\u6587\r\nName=\u00E9t\u00E9\r\n"));
}

TEST(IniFile, EraseSectionAndDeleteKey) {
    TempDir dir;
    WriteText(dir / "e.ini", "[A]\r\nk=1\r\nK=2\r\nj=3\r\n[B]\r\nk=4\r\n[a]\r\nz=5\r\n");
    IniFile ini(dir / "e.ini");
    // Both "k=1" and "K=2" must go, or the later "K=2" would still be read. The key "k" of section
    // B is left alone.
    EXPECT_TRUE(ini.DeleteKey("a", "k"));
    EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("B", "k", ""), "4");
    // EraseSection removes every section named A in any case, here both [A] and [a], with all
    // their lines.
    EXPECT_TRUE(ini.EraseSection("A"));
    EXPECT_EQ(ReadText(dir / "e.ini"), "[B]\r\nk=4\r\n");
}

TEST(IniFile, RefusesLineBreaksThatWouldForgeLines) {
    TempDir dir;
    WriteText(dir / "s.ini", "[A]\r\nk=1\r\n");
    IniFile ini(dir / "s.ini");
    // Each of these inputs would forge or break a line: a value holding line breaks, a section
    // name that closes its bracket, a key holding "=", and an empty key. All are refused, and the
    // file stays as it was.
    EXPECT_FALSE(ini.WriteString("A", "k", "2\r\n[Evil]\r\nx=1"));
    EXPECT_FALSE(ini.WriteString("A]\r\n[B", "k", "2"));
    EXPECT_FALSE(ini.WriteString("A", "k=j", "2"));
    EXPECT_FALSE(ini.WriteString("A", "", "2"));
    EXPECT_EQ(ReadText(dir / "s.ini"), "[A]\r\nk=1\r\n");
}

TEST(IniFile, UnreadableFileIsNotOverwritten) {
    // Skipped for root, whose access is not limited by mode bits.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    WriteText(dir / "locked.ini", "[A]\r\nk=1\r\n");
    ::chmod((dir / "locked.ini").c_str(), 0200);
    IniFile ini(dir / "locked.ini");
    EXPECT_FALSE(ini.WriteString("A", "j", "2"));
    ::chmod((dir / "locked.ini").c_str(), 0644);
    EXPECT_EQ(ReadText(dir / "locked.ini"), "[A]\r\nk=1\r\n");
}

TEST(IniFile, BatchedWritesStoreOnce) {
    TempDir dir;
    IniFile ini(dir / "b.ini");
    // BeginUpdate takes the lock and loads the file. The 500 writes change only the copy in
    // memory, and EndUpdate stores them all at once.
    ASSERT_TRUE(ini.BeginUpdate());
    for (int i = 1; i <= 500; ++i) EXPECT_TRUE(ini.WriteInteger("SystemConfigParam", "Key_" + std::to_string(i), i));
    EXPECT_EQ(ReadText(dir / "b.ini"), "");  // nothing stored yet (the lock holds the file, empty)
    EXPECT_EQ(ini.ReadInteger("SystemConfigParam", "key_250", 0), 250);  // the copy in memory
    EXPECT_TRUE(ini.EndUpdate());
    IniFile other(dir / "b.ini");
    EXPECT_EQ(other.ReadSection("SystemConfigParam").size(), 500u);
    EXPECT_EQ(other.ReadInteger("SystemConfigParam", "Key_500", 0), 500);

    IniFile bad(dir / "missing/b.ini");
    // With the folder missing, BeginUpdate fails, and the writes and EndUpdate of that failed
    // batch report false as well.
    EXPECT_TRUE(bad.BeginUpdate() == false);
    EXPECT_FALSE(bad.WriteString("A", "b", "c"));
    EXPECT_FALSE(bad.EndUpdate());
}

TEST(IniFile, NewKeyGoesAfterTheLastRemainingKey) {
    TempDir dir;
    WriteText(dir / "k.ini", "[A]\r\na=1\r\n;note\r\nb=2\r\nB=3\r\n\r\n[B]\r\nx=1\r\n");
    IniFile ini(dir / "k.ini");
    ASSERT_TRUE(ini.BeginUpdate());
    EXPECT_TRUE(ini.DeleteKey("A", "b"));
    EXPECT_TRUE(ini.WriteString("A", "c", "4"));
    EXPECT_TRUE(ini.EraseSection("B"));
    EXPECT_TRUE(ini.WriteString("b", "y", "5"));
    EXPECT_TRUE(ini.EndUpdate());
    // Deleting b removes B as well, and the new key c goes right after a, the last remaining key,
    // not after the comment or the blank line. Once [B] is erased, a write to "b" appends a new
    // section spelt as given.
    EXPECT_EQ(ReadText(dir / "k.ini"), "[A]\r\na=1\r\nc=4\r\n;note\r\n\r\n[b]\r\ny=5\r\n");
}

// Many edits in one batch: what the edited copy answers must equal what a fresh read of the
// stored file answers, for every section and key, so the lookups never drift from the lines.
TEST(IniFile, EditedCopyAnswersAsTheStoredFile) {
    TempDir dir;
    // The start holds a key before any header, a duplicate key after a comment, an empty section,
    // and a second section differing from the first only in case, so the random edits meet each of
    // these cases.
    WriteText(dir / "m.ini", "; head\r\nk0=pre\r\n[S0]\r\nk1=a\r\n;c\r\nk1=dup\r\n[S1]\r\n[s0]\r\nk2=b\r\n");
    IniFile ini(dir / "m.ini");
    // Names switch case with the number ("S" for odd n, "s" for even) across five sections, and
    // keys do the same across seven, so the same entry is reached through different spellings.
    const auto section = [](unsigned n) { return std::string(n % 2 ? "S" : "s").append(std::to_string(n % 5)); };
    const auto key = [](unsigned n) { return std::string(n % 3 ? "K" : "k").append(std::to_string(n % 7)); };
    // Gathers every observable answer into one string: the section list, and for each of the five
    // sections whether it exists, its key names and the value of each of the seven keys.
    const auto answers = [&](const IniFile& f) {
        std::string all;
        for (const auto& s : f.ReadSections()) all.append("[").append(s).append("]");
        for (unsigned s = 0; s < 5; ++s) {
            all.append(f.SectionExists(section(s)) ? "|yes" : "|no");
            for (const auto& k : f.ReadSection(section(s))) all.append(" ").append(k);
            for (unsigned k = 0; k < 7; ++k) all.append(",").append(f.ReadString(section(s), key(k), "-"));
        }
        return all;
    };
    ASSERT_TRUE(ini.BeginUpdate());
    unsigned seed = 12345;
    for (int step = 0; step < 400; ++step) {
        // A fixed linear congruential step repeats the same edits on every run. Of r % 10, 0–5
        // write, 6–8 delete a key, and 9 erases a section.
        seed = seed * 1103515245u + 12345u;
        const unsigned r = seed >> 8;
        if (r % 10 < 6) EXPECT_TRUE(ini.WriteInteger(section(r >> 4), key(r >> 8), step));
        else if (r % 10 < 9) EXPECT_TRUE(ini.DeleteKey(section(r >> 4), key(r >> 8)));
        else EXPECT_TRUE(ini.EraseSection(section(r >> 4)));
        // Every 50 steps the batch is stored and a fresh object reads the file. Its answers must
        // equal the in-memory ones, and then a new batch starts.
        if (step % 50 == 49) {
            const std::string inMemory = answers(ini);
            ASSERT_TRUE(ini.EndUpdate());
            IniFile fresh(dir / "m.ini");
            ASSERT_EQ(inMemory, answers(fresh)) << "after step " << step;
            ASSERT_TRUE(ini.BeginUpdate());
        }
    }
    EXPECT_TRUE(ini.EndUpdate());
}

// A key unique to one writer and index, for example "w1_7" for writer 1 and i 7.
std::string WriterKey(int writer, int i) {
    return std::string("w").append(std::to_string(writer)).append("_").append(std::to_string(i));
}

// Two processes writing different keys at once keep each other's values.
TEST(IniFile, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const std::string path = dir / "shared.ini";
    const int kKeys = 40;
    EXPECT_TRUE(RunInChildProcesses(2, [&](int c) {
        IniFile ini(path);
        bool ok = true;
        for (int i = 0; i < kKeys; ++i)
            ok = ini.WriteInteger(c == 0 ? "Settings" : "settings", WriterKey(c, i), i) && ok;
        return ok;
    }));
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSections().size(), 1u);
    EXPECT_EQ(ini.ReadSection("Settings").size(), 2u * kKeys);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(ini.ReadInteger("Settings", WriterKey(c, i), -1), i);
}

// An object that has read the file sees what another process writes afterwards.
TEST(IniFile, ValueWrittenByAnotherProcessIsRead) {
    TempDir dir;
    const std::string path = dir / "seen.ini";
    IniFile reader(path);
    reader.WriteString("A", "k", "before");
    EXPECT_EQ(reader.ReadString("A", "k", ""), "before");
    ASSERT_TRUE(RunInChildProcesses(1, [&](int) {
        IniFile writer(path);
        return writer.WriteString("A", "k", "after");
    }));
    // Outside a batch, the reader caches nothing between calls, so the child's write shows at
    // once.
    EXPECT_EQ(reader.ReadString("A", "k", ""), "after");
}

// A read batch reads the file as it is when the batch first reads, and keeps that version
// until it ends (the object's own writes aside); reads after it see the file as it is again.
TEST(IniFile, ReadBatchReadsOneVersionOfTheFile) {
    TempDir dir;
    const std::string path = dir / "batch.ini";
    IniFile reader(path), other(path);
    ASSERT_TRUE(other.WriteString("A", "k", "1"));
    EXPECT_EQ(reader.ReadString("A", "k", ""), "1");
    ASSERT_TRUE(other.WriteString("A", "k", "2"));  // before the batch: the batch sees it
    {
        // The first read inside the batch fixes the version to use. The nested batch shares that
        // version, so it still reads 2 although 3 has been written.
        const IniFile::ReadBatch batch(reader);
        EXPECT_EQ(reader.ReadString("A", "k", ""), "2");
        ASSERT_TRUE(other.WriteString("A", "k", "3"));
        {
            const IniFile::ReadBatch inner(reader);
            EXPECT_EQ(reader.ReadInteger("A", "k", 0), 2);
        }
        EXPECT_EQ(reader.ReadString("A", "k", ""), "2");
        EXPECT_TRUE(reader.ValueExists("A", "k"));
        EXPECT_EQ(reader.ReadSection("A"), std::vector<std::string>{"k"});
        // A write of the batch's object reads the file again and shows at once.
        EXPECT_TRUE(reader.WriteString("A", "own", "4"));
        EXPECT_EQ(reader.ReadString("A", "own", ""), "4");
        // The write re-read the file, so the other object's 3 now shows. Later outside writes stay
        // hidden again until the batch ends.
        EXPECT_EQ(reader.ReadString("A", "k", ""), "3");
        ASSERT_TRUE(other.WriteString("A", "k", "5"));
        EXPECT_EQ(reader.ReadString("A", "k", ""), "3");
    }
    EXPECT_EQ(reader.ReadString("A", "k", ""), "5");
}

// A writer killed at any point leaves a whole file: the old one or the new one.
TEST(IniFile, KilledWriterLeavesAWholeFile) {
    TempDir dir;
    const std::string path = dir / "crash.ini";
    {
        IniFile ini(path);
        ini.BeginUpdate();
        // Builds a file of 2000 keys in one batch, so that each later rewrite takes long enough to
        // be cut off.
        for (int i = 0; i < 2000; ++i) ini.WriteInteger("Big", std::string("k").append(std::to_string(i)), i);
        ASSERT_TRUE(ini.EndUpdate());
    }
    // A temporary file left by an earlier crash does not disturb readers or writers.
    WriteText(dir / ".crash.ini.abc123", "[Big]\r\nk0=garbage");
    for (int round = 0; round < 5; ++round) {
        // Each round forks a child that rewrites keys without end and kills it after a growing
        // delay (20 ms plus 7 ms per round), so the kill lands at different points. The file must
        // still hold all 2000 keys.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            IniFile ini(path);
            // Each value stays equal to its key's index, so any whole version reads k1999 as 1999.
            for (int n = 0;; ++n) ini.WriteInteger("Big", std::string("k").append(std::to_string(n % 2000)), n % 2000);
        }
        ::usleep(20000 + round * 7000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        IniFile ini(path);
        ASSERT_EQ(ini.ReadSection("Big").size(), 2000u);
        EXPECT_EQ(ini.ReadInteger("Big", "k1999", -1), 1999);
    }
    IniFile ini(path);
    EXPECT_TRUE(ini.WriteString("Big", "after", "crash"));  // the lock died with the writer
    EXPECT_EQ(ini.ReadString("Big", "after", ""), "crash");
}

namespace {

// Sorted names of everything in the folder, so a leftover lock or temporary file would show up.
std::vector<std::string> FolderEntries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Writers lock without leaving anything beside the file: single writes, a batch, and edits
// that change nothing (also of a file that does not exist) leave only the file itself.
TEST(IniFile, WritesLeaveNothingBesideTheFile) {
    TempDir dir;
    IniFile ini(dir / "params.ini");
    EXPECT_TRUE(ini.WriteString("A", "k", "1"));
    EXPECT_TRUE(ini.WriteInteger("A", "k", 2));
    EXPECT_TRUE(ini.WriteInteger("A", "k", 2));  // unchanged
    ASSERT_TRUE(ini.BeginUpdate());
    EXPECT_TRUE(ini.WriteInteger("B", "j", 3));
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_TRUE(ini.DeleteKey("B", "j"));
    IniFile missing(dir / "missing.ini");
    // Edits of a file that does not exist change nothing, and must leave no file or lock behind.
    EXPECT_TRUE(missing.DeleteKey("A", "k"));
    EXPECT_TRUE(missing.EraseSection("A"));
    ASSERT_TRUE(missing.BeginUpdate());
    EXPECT_TRUE(missing.EndUpdate());
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"params.ini"});
    // Erasing the batch's only key leaves the empty [B] header in place.
    EXPECT_EQ(ReadText(dir / "params.ini"), "[A]\r\nk=2\r\n[B]\r\n");
}

// A writer in the same process waits for a batch that holds the lock, and then edits the
// file the batch stored (not the one it replaced).
TEST(IniFile, WriterWaitsForABatchOfTheSameProcess) {
    // Runs once with an existing file and once without, since a batch on a missing file must still
    // lock the path and later create the file.
    for (bool existing : {true, false}) {
        TempDir dir;
        const std::string path = dir / "wait.ini";
        if (existing) WriteText(path, "[S]\r\nold=0\r\n");
        IniFile batch(path);
        ASSERT_TRUE(batch.BeginUpdate());
        EXPECT_TRUE(batch.WriteString("S", "first", "1"));
        std::atomic<bool> done{false};
        std::thread other([&] {
            IniFile single(path);
            EXPECT_TRUE(single.WriteString("S", "second", "2"));
            done = true;
        });
        // After 100 ms the thread's single write must still be blocked by the batch's lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done);  // still waiting for the batch
        EXPECT_TRUE(batch.EndUpdate());
        other.join();
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "first", ""), "1") << existing;
        // The second write edited the file the batch stored, so both keys are present.
        EXPECT_EQ(ini.ReadString("S", "second", ""), "2") << existing;
        EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"wait.ini"});
    }
}

// Many writers, threads of one process and other processes, single writes and batches,
// each replacing the file: none loses another's values.
TEST(IniFile, ManyWritersAcrossReplacesLoseNothing) {
    TempDir dir;
    const std::string path = dir / "busy.ini";
    const int kKeys = 30;
    auto work = [&](int writer) {
        IniFile ini(path);
        bool ok = true;
        for (int i = 0; i < kKeys; ++i) {
            // Every third key is written in its own batch and the rest as single writes, so both
            // ways of locking compete.
            if (i % 3 == 0) {
                ok = ini.BeginUpdate() && ok;
                ok = ini.WriteInteger("S", WriterKey(writer, i), i) && ok;
                ok = ini.EndUpdate() && ok;
            } else {
                ok = ini.WriteInteger("S", WriterKey(writer, i), i) && ok;
            }
        }
        return ok;
    };
    // The processes are forked before any thread starts.
    std::vector<pid_t> children;
    for (int c = 0; c < 3; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child exits with _exit, giving 0 on success, so no destructors or exit handlers of
        // the parent's state run in it.
        if (pid == 0) ::_exit(work(c) ? 0 : 1);
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    std::atomic<bool> threadsOk{true};
    // The threads use writer numbers 10–12, so their keys never clash with those of processes 0–2.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            if (!work(10 + t)) threadsOk = false;
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(threadsOk);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(path);
    // Six writers times 30 keys makes 180 keys in the one section.
    EXPECT_EQ(ini.ReadSection("S").size(), 6u * kKeys);
    for (int writer : {0, 1, 2, 10, 11, 12})
        for (int i = 0; i < kKeys; ++i) EXPECT_EQ(ini.ReadInteger("S", WriterKey(writer, i), -1), i);
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"busy.ini"});
}

// A write that cannot lock its file says why, naming the file, alone as in a batch (where
// BeginUpdate and EndUpdate fail with it): a path that leads to no regular file, one that
// cannot be reached, another user's link in a shared folder. Nothing is made.
TEST(IniFile, ARefusedWriteSaysWhyNamingTheFile) {
    // Each refusal names the case, a function that plants the path, the text the error must
    // contain, and whether root is needed.
    struct Refusal {
        const char* what;
        std::function<void(const std::string& dir, const std::string& path)> make;
        std::string reason;
        bool needsRoot;
    };
    const Refusal refusals[] = {
        {"a folder", [](const std::string&, const std::string& path) { std::filesystem::create_directory(path); },
         "Is a directory", false},
        {"a FIFO", [](const std::string&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         "Not a regular file (a FIFO)", false},
        {"a loop of links",
         [](const std::string&, const std::string& path) { std::filesystem::create_symlink(path, path); },
         std::strerror(ELOOP), false},
        {"another user's link in a shared folder",
         [](const std::string& dir, const std::string& path) {
             // Mode 01777 makes the folder shared with the sticky bit set. lchown then gives the
             // link another user id, which only root may do.
             ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
             std::filesystem::create_symlink("elsewhere.ini", path);
             ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
         },
         "belongs to another user", true},
    };
    for (const Refusal& refusal : refusals) {
        if (refusal.needsRoot && ::geteuid() != 0) continue;
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(refusal.what) + (batch ? ", a batch" : ", one write"));
            TempDir dir;
            const std::string path = dir / "settings.ini";
            refusal.make(dir.Path(), path);
            IniFile file(path);
            if (batch) {
                EXPECT_FALSE(file.BeginUpdate());
                EXPECT_FALSE(file.WriteString("S", "k", "v"));
                EXPECT_FALSE(file.EndUpdate());
            } else {
                EXPECT_FALSE(file.WriteString("S", "k", "v"));
            }
            // LastError must contain the path in double quotes and the reason.
            EXPECT_NE(file.LastError().find("\"" + path + "\""), std::string::npos) << file.LastError();
            EXPECT_NE(file.LastError().find(refusal.reason), std::string::npos) << file.LastError();
            // The link's target was never created, so the link was not followed.
            EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.ini"));
        }
    }
}
