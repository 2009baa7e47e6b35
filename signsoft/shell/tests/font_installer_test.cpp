// Installing the installation's screen fonts for the user.
#include <QListWidget>
#include <QPushButton>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/core/tests/locking_process.h"
#include "signsoft/shell/font_installer.h"
#include "signsoft/shell/install_win_fonts_dlg.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/tests/shell_test_support.h"

using namespace shelltest;

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What fontconfig lists from the user's font folder: "family|file" lines.
std::string FontconfigListing(const ShellEnvironment& env) {
    const std::string command = "fc-list --format='%{family}|%{file}\\n' 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            if (std::string(buffer).find(env.Root()) != std::string::npos) output += buffer;
        pclose(pipe);
    }
    return output;
}

class TWindowsFontInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the DejaVu Sans Mono file on the machine, every test in this fixture is skipped,
        // since each one installs a copy of it.
        if (!platform::FileExists(kFontFile)) GTEST_SKIP() << "no DejaVu Sans Mono";
        std::filesystem::create_directories(env_.Install() + "Fonts");
        // The real font sits under a Fonts subfolder, so the listed path "Fonts\mono.ttf" uses a
        // backslash, while the installed copy keeps only the file name mono.ttf.
        std::filesystem::copy_file(kFontFile, env_.Install() + "Fonts/mono.ttf");
        // broken.ttf exists but holds text, so it fails the font check rather than the open.
        env_.WriteFile(env_.Install() + "broken.ttf", "not a font at all");
        // Five keys, of which three must survive: Font1 gives the name and path with spaces
        // trimmed, Font3 has no comma and Font4 has an empty name, so those two are dropped; Font2
        // names a missing file and Font5 a file that is not a font.
        env_.WriteConfigIni("[Fonts]\ncount=5\nFont1= Mono Sign , Fonts\\mono.ttf\nFont2=Gone, gone.ttf\n"
                            "Font3=NoComma\nFont4= , empty.ttf\nFont5=Broken,broken.ttf\n");
    }

    // Writes ini as the installation's font list and installs it through the main window's
    // Install Fonts, answering OK.
    void InstallListed(TMainForm& form, const std::string& ini) {
        // The handler is registered before the action is triggered so it is already in place when
        // the dialog appears; it answers OK and the install runs.
        env_.WriteConfigIni(ini);
        WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.OKButton->click(); });
        form.InstallFonts1->trigger();
    }

    ShellEnvironment env_;
};

}  // namespace

// Of the five keys in SetUp, only those with a comma and a non-empty name and file become entries,
// in key order, and the backslash path is kept unchanged.
TEST_F(TWindowsFontInstallerTest, ReadsTheEntriesWithACommaAndBothParts) {
    const std::vector<TFontEntry> entries = ReadFontEntries();
    EXPECT_EQ(entries, (std::vector<TFontEntry>{{"Mono Sign", "Fonts\\mono.ttf"}, {"Gone", "gone.ttf"},
                                                {"Broken", "broken.ttf"}}));
}

TEST_F(TWindowsFontInstallerTest, AHugeCountReadsNoMoreThanTheMostEntries) {
    // The count once made the dialog read missing keys for minutes before it showed.
    env_.WriteConfigIni("[Fonts]\ncount=2147483647\nFont1=First, first.ttf\nFont1000=Last, last.ttf\n"
                        "Font1001=Beyond, beyond.ttf\n");
    // Reading stops at key Font1000 however large count is: Font1000 is read and Font1001 is not,
    // and the absent keys in between add nothing.
    EXPECT_EQ(ReadFontEntries(), (std::vector<TFontEntry>{{"First", "first.ttf"}, {"Last", "last.ttf"}}));
}

TEST_F(TWindowsFontInstallerTest, TheGoodFileLandsInTheUsersFontsAndFontconfigListsIt) {
    // Before the install, fontconfig lists no font under the test root.
    EXPECT_EQ(FontconfigListing(env_), "");
    RecordingServices services;
    TMainForm form(services.Make());
    platform::DialogScript script;
    std::vector<std::string> listed;
    WhenShown<TInstallWinFontsDlg>([&](TInstallWinFontsDlg& d) {
        // The dialog's list shows the entry names in config order, before OK is pressed.
        for (int i = 0; i < d.ListBox1->count(); ++i) listed.push_back(d.ListBox1->item(i)->text().toStdString());
        d.OKButton->click();
    });
    form.InstallFonts1->trigger();
    EXPECT_EQ(listed, (std::vector<std::string>{"Mono Sign", "Gone", "Broken"}));
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Install Fonts");
    // The report has three parts: installed names, failed names joined by ", ", then one reason
    // line per failed font, each line ending in \r\n.
    EXPECT_EQ(script.MessageBoxes()[0].text,
              "The following fonts are successfully installed:\r\nMono Sign.\r\n\r\n"
              "Failed to install these fonts:\r\nGone, Broken.\r\n\r\n"
              "Gone: Cannot open file \"" + env_.Install() + "gone.ttf\". No such file or directory\r\n"
              "Broken: The file \"" + env_.Install() + "broken.ttf\" is not a font.\r\n");

    // The copy lands in the user's font folder under its bare file name, byte for byte equal to
    // the source; broken.ttf is never copied.
    const std::string installed = env_.Root() + "xdg/fonts/mono.ttf";
    EXPECT_EQ(ReadAll(installed), ReadAll(kFontFile));
    EXPECT_FALSE(platform::FileExists(env_.Root() + "xdg/fonts/broken.ttf"));
    platform::Registry machine(platform::RegRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKeyReadOnly(TWindowsFontInstaller::kFontsKey));
    // The machine fonts key maps the listed name to the bare file name, not to the path given in
    // the config.
    EXPECT_EQ(machine.ReadString("Mono Sign"), "mono.ttf");
    // fontconfig reports the family stored in the font file, not the name from the config.
    EXPECT_EQ(FontconfigListing(env_), "DejaVu Sans Mono|" + installed + "\n");
}

// A font that cannot be installed is named with its file and the reason, as the firmware
// dialog names a font file it cannot take: a FIFO is refused unread (not waited for), as
// are a folder and a missing file.
TEST_F(TWindowsFontInstallerTest, AFailedFontIsNamedWithItsFileAndWhy) {
    // The FIFO, the folder and the missing file fail for three different reasons, and the reasons
    // are listed in config order.
    ASSERT_EQ(::mkfifo((env_.Install() + "fifo.ttf").c_str(), 0644), 0);
    std::filesystem::create_directories(env_.Install() + "folder.ttf");
    env_.WriteConfigIni("[Fonts]\ncount=4\nFont1=Fifo Font, fifo.ttf\nFont2=Folder, folder.ttf\n"
                        "Font3=Gone, gone.ttf\nFont4=Mono Sign, Fonts\\mono.ttf\n");
    TMainForm form;
    platform::DialogScript script;
    WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.OKButton->click(); });
    form.InstallFonts1->trigger();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    const std::string open = "Cannot open file \"" + env_.Install();
    EXPECT_EQ(script.MessageBoxes()[0].text,
              "The following fonts are successfully installed:\r\nMono Sign.\r\n\r\n"
              "Failed to install these fonts:\r\nFifo Font, Folder, Gone.\r\n\r\n"
              "Fifo Font: " + open + "fifo.ttf\". Not a regular file (a FIFO)\r\n"
              "Folder: " + open + "folder.ttf\". Is a directory\r\n"
              "Gone: " + open + "gone.ttf\". No such file or directory\r\n");
    // None of the refused sources leaves anything in the font folder.
    for (const char* name : {"fifo.ttf", "folder.ttf", "gone.ttf"})
        EXPECT_FALSE(std::filesystem::exists(env_.Root() + "xdg/fonts/" + name)) << name;

    // A source the user may not read is one failed font, not a font folder that refuses
    // the copies (permissions do not bind root).
    if (::geteuid() == 0) return;
    // Reuses the same form, so this second report is the second message box.
    env_.WriteFile(env_.Install() + "locked.ttf", "a font");
    // Mode 0 makes the source unreadable to a non-root user, so the failure comes from opening the
    // source, not from writing the copy.
    ASSERT_EQ(::chmod((env_.Install() + "locked.ttf").c_str(), 0), 0);
    env_.WriteConfigIni("[Fonts]\ncount=2\nFont1=Locked, locked.ttf\nFont2=Mono Sign, Fonts\\mono.ttf\n");
    WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.OKButton->click(); });
    form.InstallFonts1->trigger();
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    EXPECT_EQ(script.MessageBoxes()[1].caption, "Install Fonts");
    EXPECT_EQ(script.MessageBoxes()[1].text,
              "The following fonts are successfully installed:\r\nMono Sign.\r\n\r\n"
              "Failed to install these fonts:\r\nLocked.\r\n\r\n"
              "Locked: " + open + "locked.ttf\". Permission denied\r\n");
}

TEST_F(TWindowsFontInstallerTest, CancelInstallsNothing) {
    TMainForm form;
    platform::DialogScript script;
    // Cancel closes the dialog without any report and without copying.
    WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.CancelButton->click(); });
    form.InstallFonts1->trigger();
    EXPECT_TRUE(script.MessageBoxes().empty());
    EXPECT_FALSE(platform::FileExists(env_.Root() + "xdg/fonts/mono.ttf"));
}

TEST_F(TWindowsFontInstallerTest, AFontFolderThatCannotBeMadeStopsWithTheError) {
    env_.WriteFile(env_.Root() + "plain", "");
    // XDG_DATA_HOME points at a plain file, so the font folder "plain/fonts/" cannot be created
    // below it; the expected text shows the folder is taken as XDG_DATA_HOME plus "fonts/".
    env_.Set("XDG_DATA_HOME", env_.Root() + "plain");
    TMainForm form;
    platform::DialogScript script;
    WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.OKButton->click(); });
    form.InstallFonts1->trigger();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    // A folder that cannot be made gives an "Error" box instead of the per-font report.
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(script.MessageBoxes()[0].text, "Can not copy files to " + env_.Root() + "plain/fonts/, access denied.");
}

// A copy refused for lack of rights stops the installation with the error: the writer's
// errno tells it, for a link another user planted in a shared font folder (root) or a font
// folder that cannot be searched (anyone else, whom permissions bind).
TEST_F(TWindowsFontInstallerTest, ACopyRefusedForLackOfRightsStopsWithTheError) {
    const std::string fonts = env_.Root() + "shared-fonts/";
    std::filesystem::create_directories(fonts);
    const std::string victim = env_.Root() + "victim.ttf";
    env_.WriteFile(victim, "mine");
    if (::geteuid() == 0) {
        // As root, the folder is made world-writable with the sticky bit, and it gets a link named
        // after the font's file that belongs to another owner and points outside the folder.
        ASSERT_EQ(::chmod(fonts.c_str(), 01777), 0);
        std::filesystem::create_symlink(victim, fonts + "mono.ttf");
        ASSERT_EQ(::lchown((fonts + "mono.ttf").c_str(), 65534, 65534), 0);
    } else {
        // Mode 0600 gives no search permission, so a non-root user cannot create anything inside
        // the folder.
        ASSERT_EQ(::chmod(fonts.c_str(), 0600), 0);
    }
    // Both entries share the same file. Only the first is attempted: the error stops the run, so
    // "Later" is neither installed nor failed.
    const TWindowsFontInstaller::TResult result =
        TWindowsFontInstaller::Install({{"Mono Sign", "Fonts\\mono.ttf"}, {"Later", "Fonts\\mono.ttf"}},
                                       env_.Install(), fonts);
    ::chmod(fonts.c_str(), 0755);
    EXPECT_EQ(result.Error, "Can not copy files to " + fonts + ", access denied.");
    EXPECT_EQ(result.Failed, std::vector<std::string>{"Mono Sign"});
    EXPECT_TRUE(result.Installed.empty());
    // The file the link points at keeps its content, so nothing was written through the link.
    EXPECT_EQ(ReadAll(victim), "mine");
}

TEST(TWindowsFontInstaller, NoListedFontsSaySo) {
    // This test uses no fixture, so no font list is written for it; an empty installed list with
    // an empty failed list gives the fixed text.
    ShellEnvironment env;
    EXPECT_EQ(TWindowsFontInstaller::ReportText({}, {}), "No fonts to install");
    TMainForm form;
    platform::DialogScript script;
    WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.OKButton->click(); });
    form.InstallFonts1->trigger();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "No fonts to install");
}

// A file that is not a font, under the file name of an installed font, leaves the
// installed font as it was: it is checked before anything is written.
TEST_F(TWindowsFontInstallerTest, AFileThatIsNoFontLeavesTheInstalledFontOfItsName) {
    std::filesystem::create_directories(env_.Install() + "Other");
    // Same file name as the installed mono.ttf, but the content is not a font.
    env_.WriteFile(env_.Install() + "Other/mono.ttf", "junk bytes, no font");
    TMainForm form;
    platform::DialogScript script;
    InstallListed(form, "[Fonts]\ncount=1\nFont1=Mono Sign, Fonts\\mono.ttf\n");
    const std::string installed = env_.Root() + "xdg/fonts/mono.ttf";
    ASSERT_EQ(ReadAll(installed), ReadAll(kFontFile));

    InstallListed(form, "[Fonts]\ncount=1\nFont1=Junk, Other\\mono.ttf\n");
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    // With nothing installed, the installed section collapses and the text starts with the blank
    // line that comes before the failed part.
    EXPECT_EQ(script.MessageBoxes()[1].text, "\r\nFailed to install these fonts:\r\nJunk.\r\n\r\n"
                                             "Junk: The file \"" + env_.Install() + "Other/mono.ttf\" is not a font.\r\n");
    // The earlier copy and its registry value stay as they were, and the rejected name gets no
    // value.
    EXPECT_EQ(ReadAll(installed), ReadAll(kFontFile));
    platform::Registry machine(platform::RegRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKeyReadOnly(TWindowsFontInstaller::kFontsKey));
    EXPECT_EQ(machine.ReadString("Mono Sign"), "mono.ttf");
    EXPECT_FALSE(machine.ValueExists("Junk"));
}

// A font whose install fails after its copy (here the font list is held by another program)
// puts back the font installed before under the same file name.
TEST_F(TWindowsFontInstallerTest, AFailedInstallPutsBackTheEarlierFontOfItsFileName) {
    std::filesystem::create_directories(env_.Install() + "Other");
    // A real but different font under the same file name, so it passes the font check and its copy
    // overwrites mono.ttf before the registry write.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", env_.Install() + "Other/mono.ttf");
    TMainForm form;
    platform::DialogScript script;
    InstallListed(form, "[Fonts]\ncount=1\nFont1=Mono Sign, Fonts\\mono.ttf\n");
    const std::string installed = env_.Root() + "xdg/fonts/mono.ttf";
    ASSERT_EQ(ReadAll(installed), ReadAll(kFontFile));

    {
        // While the holder keeps the LocalMachine registry file locked, the registry write fails
        // after the copy; the scope ends the lock before the registry is read below.
        const LockingProcess holder(platform::Registry::FilePath(platform::RegRoot::LocalMachine));
        ASSERT_TRUE(holder.Held());
        InstallListed(form, "[Fonts]\ncount=1\nFont1=Sans Sign, Other\\mono.ttf\n");
    }
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    // Only the failed name is checked, not the reason text for the locked registry.
    EXPECT_NE(script.MessageBoxes()[1].text.find("Failed to install these fonts:\r\nSans Sign."), std::string::npos);
    // The file is back to the earlier font's bytes, and the earlier registry value remains.
    EXPECT_EQ(ReadAll(installed), ReadAll(kFontFile));
    platform::Registry machine(platform::RegRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKeyReadOnly(TWindowsFontInstaller::kFontsKey));
    EXPECT_EQ(machine.ReadString("Mono Sign"), "mono.ttf");
    EXPECT_FALSE(machine.ValueExists("Sans Sign"));
}
