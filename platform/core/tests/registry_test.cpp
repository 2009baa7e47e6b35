/*
 * Tests Registry, a store of keys and typed values kept as one text file per root, in a folder
 * chosen by the environment. The fixture points LEDSUITE_REGISTRY_DIR at a fresh temporary folder,
 * so each test starts without files. The tests cover key paths and their case, value types and
 * their stored text, deleting values and subtrees, damaged or refused files whose errors name the
 * file, and concurrent or killed writers that must leave a whole file.
 */
#include "platform/core/registry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/core/exception.h"
#include "platform/core/tests/child_processes.h"
#include "platform/core/tests/other_user.h"
#include "platform/core/tests/temp_dir.h"
#include "testsupport/scoped_environment.h"

using namespace platform;

namespace {

// Points the store at a fresh folder for the test.
class RegistryTest : public ::testing::Test {
protected:
    // Path of a root's file, for example dir_ / "HKEY_CURRENT_USER.reg" for the default root.
    std::string File(const char* root = "HKEY_CURRENT_USER") { return dir_ / (std::string(root) + ".reg"); }

    TempDir dir_;
    // Declared after dir_, so dir_ already has its path when the variable is set.
    testsupport::ScopedEnvironment environment_{"LEDSUITE_REGISTRY_DIR", dir_.Path()};
};

const char* const kRoot = "\\Software\\qvsoft\\Kvt2006 Lumenhall";

}  // namespace

TEST_F(RegistryTest, KeysOpenAbsoluteOrRelativeAndIgnoreCase) {
    Registry reg;
    // Opening without create fails, and no file is made.
    EXPECT_FALSE(reg.OpenKey(kRoot, false));
    EXPECT_FALSE(std::filesystem::exists(File()));
    ASSERT_TRUE(reg.OpenKey(std::string(kRoot) + "\\Config", true));
    // CurrentPath has no leading backslash.
    EXPECT_EQ(reg.CurrentPath(), "Software\\qvsoft\\Kvt2006 Lumenhall\\Config");
    EXPECT_TRUE(reg.OpenKey("Sub", true));  // below the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\qvsoft\\Kvt2006 Lumenhall\\Config\\Sub");
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists("software\\QVSOFT"));  // parents were created too
    EXPECT_TRUE(reg.OpenKey("SOFTWARE\\QvSoft\\kvt2006 lumenhall", false));
    EXPECT_EQ(reg.CurrentPath(), "Software\\qvsoft\\Kvt2006 Lumenhall");  // spelt as created
    EXPECT_TRUE(reg.OpenKey("\\Software\\qvsoft", false));           // leading "\" from the root
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Kvt2006 Lumenhall"});
    // A name with a line break is refused, since it would forge a line in the text file.
    EXPECT_FALSE(reg.OpenKey("Bad\nName", true));

    Registry other;  // a key created empty is stored
    EXPECT_TRUE(other.KeyExists(std::string(kRoot) + "\\config\\sub"));
}

TEST_F(RegistryTest, ValuesKeepTheirTypes) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(std::string(kRoot) + "\\Config", true));
    // A quote, a backslash, a tab, CRLF, non-ASCII text and a control byte must all come back
    // unchanged through the stored text.
    const std::string text = "quote \" backslash \\ tab\t line\r\nend ü 中文 \x01";
    reg.WriteInteger("ColorType", -2);
    reg.WriteString("OSFile", text);
    reg.WriteString("Empty", "");
    reg.WriteBinaryData("Blob", {0x00, 0xFF, 0x10});
    reg.WriteBinaryData("NoBytes", {});
    reg.WriteBool("UseSystemTime", true);
    reg.WriteDateTime("Time", 46000.75);

    Registry fresh;  // reads the file anew
    ASSERT_TRUE(fresh.OpenKey(std::string(kRoot) + "\\config", false));
    EXPECT_EQ(fresh.ReadInteger("colortype"), -2);
    EXPECT_EQ(fresh.ReadString("OSFile"), text);
    EXPECT_EQ(fresh.ReadString("Empty"), "");
    EXPECT_EQ(fresh.ReadBinaryData("Blob"), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_TRUE(fresh.ReadBinaryData("NoBytes").empty());
    EXPECT_TRUE(fresh.ReadBool("UseSystemTime"));
    EXPECT_EQ(fresh.ReadDateTime("Time"), 46000.75);
    // Value names come back in write order, spelt as written.
    EXPECT_EQ(fresh.GetValueNames(), (std::vector<std::string>{"ColorType", "OSFile", "Empty", "Blob", "NoBytes",
                                                               "UseSystemTime", "Time"}));
    EXPECT_EQ(fresh.GetDataType("Blob"), RegDataType::Binary);

    // Missing values and values of another type raise, as callers expect.
    EXPECT_THROW(fresh.ReadInteger("Missing"), Exception);
    EXPECT_THROW(fresh.ReadInteger("OSFile"), Exception);
    EXPECT_THROW(fresh.ReadString("ColorType"), Exception);
    EXPECT_THROW(fresh.ReadBinaryData("OSFile"), Exception);
    EXPECT_THROW(fresh.ReadFloat("Blob"), Exception);  // not 8 bytes

    reg.WriteString("colortype", "now text");  // replaces, keeping the stored spelling
    // The other object sees the change at once; nothing is cached between objects.
    EXPECT_EQ(fresh.ReadString("ColorType"), "now text");
    EXPECT_EQ(fresh.GetValueNames().front(), "ColorType");
}

TEST_F(RegistryTest, FileIsReadableText) {
    Registry reg(RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("HARDWARE\\DEVICEMAP\\SERIALCOMM", true));
    reg.WriteString("COM1", "/dev/ttyS0");
    reg.WriteInteger("Count", 0x140);
    reg.WriteBinaryData("Raw", {1, 0xAB});
    // Each key becomes a bracketed section, and every parent gets one too. Strings are quoted,
    // integers are "dword:" with eight hex digits (0x140 as 00000140), and binary data is "hex:"
    // with comma-separated lowercase bytes.
    EXPECT_EQ(ReadText(File("HKEY_LOCAL_MACHINE")),
              "; LED suite settings, HKEY_LOCAL_MACHINE\n"
              "\n[HARDWARE]\n"
              "\n[HARDWARE\\DEVICEMAP]\n"
              "\n[HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
              "\"COM1\"=\"/dev/ttyS0\"\n"
              "\"Count\"=dword:00000140\n"
              "\"Raw\"=hex:01,ab\n");
    EXPECT_FALSE(std::filesystem::exists(File()));  // roots are separate files
    Registry user;
    EXPECT_FALSE(user.KeyExists("HARDWARE"));
}

TEST_F(RegistryTest, DeleteValuesAndWholeSubtrees) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
    reg.WriteInteger("x", 1);
    ASSERT_TRUE(reg.OpenKey("\\A\\Bee", true));
    reg.WriteInteger("y", 2);
    EXPECT_TRUE(reg.DeleteValue("Y"));
    EXPECT_FALSE(reg.DeleteValue("y"));
    EXPECT_FALSE(reg.ValueExists("y"));
    reg.CloseKey();
    // Deleting is case-insensitive and removes the key with everything below it.
    EXPECT_TRUE(reg.DeleteKey("a\\b"));
    EXPECT_FALSE(reg.KeyExists("A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists("A\\Bee"));  // a sibling sharing the prefix stays
    // A second delete of the same key fails.
    EXPECT_FALSE(reg.DeleteKey("A\\B"));
    ASSERT_TRUE(reg.OpenKey("\\A", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Bee"});

    // A key deleted by another object cannot be written through a stale handle.
    Registry stale;
    ASSERT_TRUE(stale.OpenKey("\\A\\Bee", false));
    EXPECT_TRUE(reg.DeleteKey("Bee"));
    EXPECT_THROW(stale.WriteInteger("z", 1), Exception);
    EXPECT_FALSE(reg.KeyExists("\\A\\Bee"));
}

TEST_F(RegistryTest, DamagedFileIsReadButNeverOverwritten) {
    const std::string damaged =
        "[Keep]\n\"Good\"=dword:00000007\n\"Bad\"=dword:xyz\nthis is not a value\n";
    WriteText(File(), damaged);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Keep", false));
    EXPECT_EQ(reg.ReadInteger("Good"), 7);
    EXPECT_FALSE(reg.ValueExists("Bad"));
    try {
        reg.WriteInteger("New", 1);
        ADD_FAILURE() << "a write over a damaged file must fail";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("damaged at line 3"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadText(File()), damaged);
}

// A settings file that the trust rule refuses (another user's link in a shared folder) is not
// read, and the reason names the file, the link and its owner, not only "Permission denied".
TEST_F(RegistryTest, ARefusedSettingsFileNamesTheLinkAndItsOwner) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can plant another user's link";
    const TempDir elsewhere;
    WriteText(elsewhere / "private.reg", "[Keep]\n\"Good\"=dword:00000007\n");
    // The folder becomes shared and sticky, and File() becomes a link to a readable file
    // elsewhere, owned by the other user.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 01777), 0);
    ASSERT_EQ(::symlink((elsewhere / "private.reg").c_str(), File().c_str()), 0);
    ASSERT_EQ(::lchown(File().c_str(), kOtherUser, kOtherGroup), 0);
    Registry reg;
    const std::string problem = reg.FileProblem();
    // rfind with position 0 checks that the problem starts with this prefix.
    EXPECT_EQ(problem.rfind("Cannot read the settings file \"" + File() + "\": The link \"", 0), 0u) << problem;
    EXPECT_NE(problem.find("belongs to another user (nobody) and is not followed."), std::string::npos) << problem;
    EXPECT_FALSE(reg.KeyExists("Keep"));
}

// A file of junk holds no key: the key a dialog opens to store its values cannot be made,
// and the reason names the file, as a write into a partly damaged file does.
TEST_F(RegistryTest, AKeyThatCannotBeMadeSaysWhyAndNamesTheFile) {
    std::string junk = "\x7f" "ELF\x02\x01\x01";
    for (int i = 0; i < 256; ++i) junk += static_cast<char>((i * 37) & 0xFF);
    WriteText(File(), junk);
    Registry reg;
    EXPECT_EQ(reg.FileProblem(), "The settings file \"" + File() + "\" is damaged at line 1.");
    // OpenKey only reports false, while OpenKeyForWriting throws a message naming the key (without
    // its leading backslash) and the file's problem.
    EXPECT_FALSE(reg.OpenKey(kRoot, true));
    try {
        reg.OpenKeyForWriting(kRoot);
        ADD_FAILURE() << "a key cannot be made in a damaged file";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to create the settings key 'Software\\qvsoft\\Kvt2006 Lumenhall'. The settings file \"" +
                      File() + "\" is damaged at line 1.");
    }
    EXPECT_EQ(ReadText(File()), junk);

    // A file that can be taken whole has no problem, and the key is made.
    WriteText(File(), "[Keep]\n\"Good\"=dword:00000007\n");
    // FileProblem is re-evaluated on each call and is empty for a file that parses.
    EXPECT_EQ(reg.FileProblem(), "");
    reg.OpenKeyForWriting(kRoot);
    EXPECT_EQ(reg.CurrentPath(), "Software\\qvsoft\\Kvt2006 Lumenhall");
    EXPECT_THROW(reg.OpenKeyForWriting("Bad\nName"), Exception);
}

TEST_F(RegistryTest, FolderFollowsTheEnvironment) {
    // With the registry variable unset, the folder comes from XDG_CONFIG_HOME plus the subfolder
    // checked below.
    environment_.Unset("LEDSUITE_REGISTRY_DIR");
    environment_.Set("XDG_CONFIG_HOME", dir_.Path());
    EXPECT_EQ(Registry::FilePath(RegRoot::ClassesRoot), dir_ / "ledsuite/registry/HKEY_CLASSES_ROOT.reg");
    Registry reg(RegRoot::ClassesRoot);
    ASSERT_TRUE(reg.OpenKey(".qvt", true));
    // An empty name writes the key's default value.
    reg.WriteString("", "QV.RichText");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ledsuite/registry/HKEY_CLASSES_ROOT.reg"));
    // The created folder gives only its owner any access.
    EXPECT_EQ(std::filesystem::status(dir_ / "ledsuite/registry").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    const int kValues = 40;
    EXPECT_TRUE(RunInChildProcesses(2, [&](int c) {
        Registry reg;
        bool ok = reg.OpenKey(std::string(kRoot) + "\\Main", true);
        try {
            // A write that throws counts as a failure of that child.
            for (int i = 0; i < kValues; ++i) reg.WriteInteger("p" + std::to_string(c) + "_" + std::to_string(i), i);
        } catch (const Exception&) {
            ok = false;
        }
        return ok;
    }));
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(std::string(kRoot) + "\\Main", false));
    EXPECT_EQ(reg.GetValueNames().size(), 2u * kValues);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kValues; ++i) EXPECT_EQ(reg.ReadInteger("p" + std::to_string(c) + "_" + std::to_string(i)), i);
}

TEST_F(RegistryTest, ValueWrittenByAnotherProcessIsRead) {
    Registry reader;
    ASSERT_TRUE(reader.OpenKey("\\Shared", true));
    reader.WriteString("v", "before");
    EXPECT_EQ(reader.ReadString("v"), "before");
    ASSERT_TRUE(RunInChildProcesses(1, [](int) {
        Registry writer;
        writer.OpenKey("\\Shared", false);
        try {
            writer.WriteString("v", "after");
        } catch (...) {
            return false;
        }
        return true;
    }));
    EXPECT_EQ(reader.ReadString("v"), "after");
}

TEST_F(RegistryTest, KilledWriterLeavesAWholeFile) {
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("\\Big", true));
        // 300 values of 100 bytes each make every rewrite long enough to be cut off.
        for (int i = 0; i < 300; ++i) reg.WriteString("v" + std::to_string(i), std::string(100, 'a'));
    }
    WriteText(dir_ / ".HKEY_CURRENT_USER.reg.Xy12ab", "[Big]\n\"v0\"=\"tor");  // an earlier crash's leftover
    for (int round = 0; round < 4; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Registry reg;
            reg.OpenKey("\\Big", false);
            // The cycling letter changes the content on each pass, while the 300 names and the
            // 100-byte length stay fixed.
            for (int n = 0;; ++n) reg.WriteString("v" + std::to_string(n % 300), std::string(100, 'a' + n % 26));
        }
        ::usleep(15000 + round * 5000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("\\Big", false));
        EXPECT_EQ(reg.GetValueNames().size(), 300u);
        EXPECT_EQ(reg.ReadString("v299").size(), 100u);
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Big", false));
    // The write succeeds, so no lock outlived the killed children.
    reg.WriteInteger("after", 1);
    EXPECT_EQ(reg.ReadInteger("after"), 1);
}
