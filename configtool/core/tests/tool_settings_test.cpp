// The tool's settings files in a data folder of the test's own.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "configtool/core/tool_settings.h"
#include "platform/core/profile_ini.h"
#include "platform/core/tests/other_user.h"
#include "platform/core/tests/temp_dir.h"

using namespace configtool;

namespace {

// Each test gets a fresh temporary folder with program/ and data/ in it. Members are built in
// declaration order, so dir_ must precede folders_, and folders_ must precede files_ and
// language_, which are built from it.
class SettingsFilesTest : public ::testing::Test {
protected:
    SettingsFilesTest() : folders_{dir_ / "program/", dir_ / "data/"}, files_(folders_), language_(folders_) {}

    // Runs the start-up step that sets up the settings paths against language_, and returns the
    // title it reports.
    std::string Init() { return files_.InitSettingsPaths(language_).title; }

    TempDir dir_;
    ToolFolders folders_;
    SettingsFiles files_;
    LanguageTexts language_;
};

TEST_F(SettingsFilesTest, FirstRunWritesEveryDefaultInTableOrder) {
    EXPECT_EQ(Init(), "Corvalinder V4.1.0");  // the built-in language file's title
    // The settings file lives directly in the data folder.
    EXPECT_EQ(files_.SettingsPath(), folders_.data + "paramset.ini");

    const std::string output = dir_ / "out.txt";
    // Python's configparser reads both written files with key case kept and interpolation off,
    // then prints each section as one line of key=value pairs. The test thus sees what an
    // independent INI reader finds, in the order written.
    const std::string command =
        "/usr/bin/python3 -c \"import configparser, sys\n"
        "for path in sys.argv[1:]:\n"
        "    p = configparser.ConfigParser(interpolation=None)\n"
        "    p.optionxform = str\n"
        "    p.read(path)\n"
        "    for s in p.sections():\n"
        "        print(s, ' '.join(k + '=' + v for k, v in p[s].items()))\n\" '" +
        files_.SettingsPath() + "' '" + files_.LanguageSettingPath() + "' > '" + output + "'";
    // A nonzero status means python3 or its script failed, and the test stops here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The language file is the second path, so its Setting section prints last.
    EXPECT_EQ(ReadText(output),
              "CommunicationSet mode=0 addr=1 com=COM1 baud=115200 ip=127.0.0.1 port=8055 autoconnect=0\n"
              "DisplayAdvanced param=0\n"
              "ModuleSelection param=1,Default-module,0,0,0,0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1\n"
              "PixelSpacing param=P4\n"
              "SendChangedImediately param=1\n"
              "Setting Language=English\n");

    // The first run reads what it wrote.
    ToolSettings settings;
    ModuleSelection modules;
    // The freshly written defaults are read back. ModuleSelection holds the code 1, the
    // description, then the values. The first six values are 0, so values[5] is 0 and values[6] is
    // the first 1.
    files_.LoadSettings(settings, modules);
    EXPECT_EQ(settings.m_strIpAddress, "127.0.0.1");
    EXPECT_EQ(settings.m_nIpPort, 8055);
    EXPECT_EQ(modules.m_strCurrentGroupName, "P4");
    EXPECT_EQ(modules.m_CurrentModule.code, 1);
    EXPECT_EQ(modules.m_CurrentModule.description, "Default-module");
    EXPECT_EQ(modules.m_CurrentModule.values[5], 0);
    EXPECT_EQ(modules.m_CurrentModule.values[6], 1);
}

// WriteDefaultSettings must leave existing files byte for byte, even with a comment, spaces around
// "=", CRLF line ends or an unknown language.
TEST_F(SettingsFilesTest, ExistingFilesKeepTheirBytes) {
    std::filesystem::create_directories(folders_.data);
    const std::string settings = "; mine\n[CommunicationSet]\nmode = 1\n";
    const std::string language = "[Setting]\r\nLanguage=Nowhere\r\n";
    WriteText(files_.SettingsPath(), settings);
    WriteText(files_.LanguageSettingPath(), language);
    files_.WriteDefaultSettings();
    EXPECT_EQ(ReadText(files_.SettingsPath()), settings);
    EXPECT_EQ(ReadText(files_.LanguageSettingPath()), language);
}

// addr=abc reads as 0, and "9600 baud" reads its leading number. Keys absent from the file take
// their defaults.
TEST_F(SettingsFilesTest, MissingKeysReadAsTheirDefaults) {
    std::filesystem::create_directories(folders_.data);
    WriteText(files_.SettingsPath(),
              "[CommunicationSet]\r\nmode=1\r\naddr=abc\r\nbaud=9600 baud\r\n"
              "[ModuleSelection]\r\nparam=7,desc,1,2\r\n");
    ToolSettings settings;
    // This preset is not a default, so its return to 1 shows the load overwrites fields whose keys
    // are missing.
    settings.m_bSendChangedImmediately = 0;
    ModuleSelection modules;
    // pixelSpacing is not in the ModuleSelection list, so the load leaves it as it was.
    modules.m_CurrentModule.pixelSpacing = "kept";
    modules.m_CurrentModule.values.fill(9);
    files_.LoadSettings(settings, modules);
    EXPECT_EQ(settings.m_nCommMode, 1);
    EXPECT_EQ(settings.m_nCardAddress, 0);  // a value that is no number reads as 0
    EXPECT_EQ(settings.m_nBaudRate, 9600);
    EXPECT_EQ(settings.m_strComPort, "COM1");
    EXPECT_EQ(settings.m_strIpAddress, "127.0.0.1");
    EXPECT_EQ(settings.m_nIpPort, 8055);
    EXPECT_EQ(settings.m_bSendChangedImmediately, 1);
    EXPECT_EQ(modules.m_strCurrentGroupName, "");  // no "PixelSpacing": empty, not "P4"
    EXPECT_EQ(modules.m_CurrentModule.code, 7);
    EXPECT_EQ(modules.m_CurrentModule.description, "desc");
    EXPECT_EQ(modules.m_CurrentModule.pixelSpacing, "kept");
    // The short list "1,2" sets the first two values and zeroes the rest over the 9s filled in
    // before.
    ModuleValues expected{};
    expected[0] = 1;
    expected[1] = 2;
    EXPECT_EQ(modules.m_CurrentModule.values, expected);
}

TEST_F(SettingsFilesTest, ARunKeepsWhatTheToolOnlyReads) {
    Init();
    // Changes made to the file between runs, outside the tool.
    platform::IniFile(files_.SettingsPath()).WriteString("SendChangedImediately", "param", "0");
    platform::IniFile(files_.SettingsPath()).WriteString("DisplayAdvanced", "param", "1");

    // A run: start-up, load, the user changes things, shutdown.
    Init();
    ToolSettings settings;
    ModuleSelection modules;
    files_.LoadSettings(settings, modules);
    EXPECT_EQ(settings.m_bSendChangedImmediately, 0);
    EXPECT_EQ(settings.m_bDisplayAdvanced, 1);
    settings.m_nCommMode = 1;
    settings.m_strIpAddress = "127.0.0.2";
    settings.m_nIpPort = 9000;
    settings.m_bSendChangedImmediately = 1;
    settings.m_bDisplayAdvanced = 0;
    modules.m_strCurrentGroupName = "P10";
    modules.m_CurrentModule = ModuleRecord{501, "P10", "P10 outdoor", {}};
    modules.m_CurrentModule.values[18] = 1;
    ASSERT_TRUE(files_.SaveSettings(settings, modules));

    const platform::IniFile file(files_.SettingsPath());
    // Save keeps these two keys as the file had them, though the values in memory were flipped to
    // 1 and 0.
    EXPECT_EQ(file.ReadString("SendChangedImediately", "param", ""), "0");
    EXPECT_EQ(file.ReadString("DisplayAdvanced", "param", ""), "1");
    // The saved list holds the code, the description "P10 outdoor", then all 19 values. values[18]
    // is the last, 1.
    EXPECT_EQ(file.ReadString("ModuleSelection", "param", ""), "501,P10 outdoor,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1");
    ToolSettings again;
    ModuleSelection modulesAgain;
    files_.LoadSettings(again, modulesAgain);
    EXPECT_EQ(again.m_nCommMode, 1);
    EXPECT_EQ(again.m_strIpAddress, "127.0.0.2");
    EXPECT_EQ(again.m_nIpPort, 9000);
    EXPECT_EQ(modulesAgain.m_strCurrentGroupName, "P10");
    EXPECT_EQ(modulesAgain.m_CurrentModule.values, modules.m_CurrentModule.values);
}

TEST_F(SettingsFilesTest, TextsInEitherEncoding) {
    std::filesystem::create_directories(folders_.data);
    // A lone 0xE9 is not valid UTF-8 and is read as a single-byte é. C3 A9 is already UTF-8 and is
    // kept as it is. After a save the text reads back as UTF-8.
    WriteText(files_.SettingsPath(), "[PixelSpacing]\r\nparam=P\xE9\r\n[CommunicationSet]\r\ncom=\xC3\xA9t\xC3\xA9\r\n");
    ToolSettings settings;
    ModuleSelection modules;
    files_.LoadSettings(settings, modules);
    EXPECT_EQ(modules.m_strCurrentGroupName, "Pé");  // ANSI
    EXPECT_EQ(settings.m_strComPort, "été");         // UTF-8
    modules.m_strCurrentGroupName = "P2.5 中文";
    ASSERT_TRUE(files_.SaveSettings(settings, modules));
    files_.LoadSettings(settings, modules);
    EXPECT_EQ(modules.m_strCurrentGroupName, "P2.5 中文");
}

}  // namespace

// Another user made the tool's data folder in advance in a shared folder (as /tmp is), with
// links to files and a folder of the user's own where the tool keeps its files: the folder is
// refused at start, naming it and its owner; nothing is read through it or written through it,
// neither at start nor when the settings are saved, which gives the same refusal.
TEST(SettingsFilesRefusal, ADataFolderAnotherUserMadeInAdvanceIsNeitherReadNorWritten) {
    // Giving a folder to another user needs root, so the test is skipped elsewhere.
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can make another user's folder";
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const std::string shared = dir / "shared", mine = dir / "mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine + "/language");
    // 01777 makes shared writable by all with the sticky bit, as /tmp is. mine and secret are then
    // closed to everyone but the current user.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
    const std::string secret = mine + "/secret.ini";
    WriteText(secret, "[CommunicationSet]\r\nip=10.6.6.6\r\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const ToolFolders folders{dir / "program/", shared + "/Corvalinder/"};
    // The other user's folder and links, all theirs.
    ASSERT_EQ(::mkdir(folders.data.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folders.data.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folders.data.c_str(), kOtherUser, kOtherGroup), 0);
    // Each name the tool would use in its data folder is a link into mine. The settings file
    // points to the secret, the language choice to a file not yet there, and Language to mine's
    // language folder.
    const std::pair<std::string, std::string> links[] = {
        {folders.SettingsPath(), secret},
        {folders.LanguageSettingPath(), mine + "/chosen.ini"},
        {folders.data + "Language", mine + "/language"},
    };
    for (const auto& [link, target] : links) {
        std::filesystem::create_symlink(target, link);
        // lchown gives the link itself, not its target, to the other user.
        ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherGroup), 0);
    }
    // Lists every path under mine, sorted, so anything created there through a link shows as a
    // difference.
    const auto mineNow = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mine))
            entries.push_back(entry.path().string());
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> before = mineNow();

    SettingsFiles files(folders);
    LanguageTexts language(folders);
    // Start-up does not fail; it reports the refusal, naming the folder in quotes and its owner's
    // name.
    const SettingsStart start = files.InitSettingsPaths(language);
    EXPECT_NE(start.dataFolderRefusal.find("\"" + shared + "/Corvalinder"), std::string::npos) << start.dataFolderRefusal;
    EXPECT_NE(start.dataFolderRefusal.find("belongs to another user (nobody)"), std::string::npos)
        << start.dataFolderRefusal;
    // The language file path is still formed in the data folder, but no language is taken from it
    // and the name stays empty.
    EXPECT_EQ(language.LanguageFilePath(), folders.DataLanguageFolder() + "Corvalin_eng.ini");
    EXPECT_EQ(language.CurrentLanguageName(), "");  // the program's own texts
    ToolSettings settings;
    ModuleSelection modules;
    files.LoadSettings(settings, modules);
    EXPECT_EQ(settings.m_strIpAddress, "127.0.0.1") << "read through the other user's link";
    // These calls also work in the data folder; the checks at the end show they left mine as it
    // was.
    language.SelectLanguageFile("English");
    language.FillLanguageCombo();
    std::string why;
    // Saving fails with start-up's message, given back through why.
    EXPECT_FALSE(files.SaveSettings(settings, modules, &why));
    EXPECT_EQ(why, start.dataFolderRefusal);

    // The secret's bytes, mine's entries and the links all survive unchanged.
    EXPECT_EQ(ReadText(secret), "[CommunicationSet]\r\nip=10.6.6.6\r\n");
    EXPECT_EQ(mineNow(), before) << "made in the user's own folder through a link";
    for (const auto& [link, target] : links) EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
}
