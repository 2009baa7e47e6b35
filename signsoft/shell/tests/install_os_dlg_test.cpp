// The firmware and font install dialog and its font list: "fontlist.txt", adding,
// removing and moving fonts, the defaults by sign height, the firmware check, and the
// dialog's choices reaching maintenance job 1 from the main window.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "platform/core/exception.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/shell/install_font_list.h"
#include "signsoft/shell/install_os_dlg.h"
#include "signsoft/shell/tests/job_window_rig.h"
#include "signsoft/shell/tests/sign_font_fixtures.h"
#include "testsupport/sign/simulated_boot_loader.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

const std::vector<uint8_t> kSignature = {0x89, 0x50, 0x45, 0x35, 0x53, 0x0A, 0x1A, 0x0A};

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Items(const TInstallFontList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.ItemText(i));
    return items;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A firmware file: the signature (or other first bytes) and a body.
std::vector<uint8_t> Firmware(size_t body, std::vector<uint8_t> head = kSignature) {
    for (size_t i = 0; i < body; ++i) head.push_back(static_cast<uint8_t>(i * 7 + 3));
    return head;
}

// The per-user font folder of the test and a folder of font files to pick from.
struct FontFolders {
    ShellEnvironment env;
    std::string user = GetAppDataDir();
    std::string source = env.Root() + "source/";
    std::string install = env.Install() + "Fonts/";
};

}  // namespace

// Lines as the job reads them: a name alone, a file with an extension, "name = path"
// (absolute or under the list's folder), a font file holding another font (not shown),
// a missing file (its reason reported), a blank line. Saving keeps every line.
TEST(TInstallFontList, LoadShowsTheFontsTheirFilesHold) {
    FontFolders f;
    WriteSignFont(f.user + "SF7.qvf", "SF7");
    WriteSignFont(f.user + "SF7.bin", "SF7B");
    WriteSignFont(f.user + "ss8.bin", "SS8");
    WriteSignFont(f.user + "WRONG.qvf", "OTHER");
    WriteSignFont(f.source + "big.qvf", "Big");
    WriteSignFont(f.user + "sub/x.qvf", "X");
    const std::string text = "SF7\r\n\r\nss8.bin\r\nWRONG\r\nBig = " + f.source +
                             "big.qvf\r\nmissing\r\nX = sub/x.qvf\r\nSF7B = SF7.bin\r\n";
    WriteBytes(f.user + "fontlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
    TInstallFontList list(f.user);
    ASSERT_TRUE(list.ListExists());
    const std::vector<std::string> errors = list.Load();
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0. SF7", "1. SS8", "2. Big", "3. X", "4. SF7B"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("missing.qvf"), std::string::npos) << errors[0];
    EXPECT_EQ(list.Lines().size(), 8u);
    EXPECT_FALSE(list.Modified);
    list.Save();
    EXPECT_EQ(ReadText(list.ListPath()), text);
}

TEST(TInstallFontList, SF7BinLoadsThatFileUnderTheNameSF7) {
    FontFolders f;
    WriteSignFont(f.user + "SF7.bin", "SF7");
    WriteSignFont(f.user + "SF7.qvf", "NOTTHIS");
    WriteBytes(f.user + "fontlist.txt", {'S', 'F', '7', '.', 'b', 'i', 'n'});
    TInstallFontList list(f.user);
    EXPECT_TRUE(list.Load().empty());
    EXPECT_EQ(Items(list), std::vector<std::string>{"0. SF7"});
}

TEST(TInstallFontList, NumbersRunThroughDigitsAndLettersThenUnderscore) {
    const std::pair<int, char> numbers[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {35, 'Z'},
                                            {36, 'a'}, {61, 'z'}, {62, '_'}, {200, '_'}};
    for (const auto& [position, number] : numbers) EXPECT_EQ(TInstallFontList::NumberOf(position), number) << position;
    FontFolders f;
    TInstallFontList list(f.user);
    for (int i = 0; i < 64; ++i) {
        const std::string name = "F" + std::to_string(i);
        WriteSignFont(f.source + name + ".qvf", name);
        ASSERT_EQ(list.Add(f.source + name + ".qvf"), i);
    }
    EXPECT_EQ(list.ItemText(61), "z. F61");
    EXPECT_EQ(list.ItemText(62), "_. F62");  // the 63rd
    EXPECT_EQ(list.ItemText(63), "_. F63");
}

// A new font is copied into the folder and gets a line; a font already listed keeps its
// item and gets the new line in place of its own.
TEST(TInstallFontList, AddingAListedFontReplacesItsLine) {
    FontFolders f;
    WriteSignFont(f.source + "SF7.qvf", "SF7", 1);
    WriteSignFont(f.source + "SS8.qvf", "SS8", 2);
    WriteSignFont(f.source + "newer/sf7new.qvf", "sf7", 3);
    WriteSignFont(f.source + "sf10.qvf", "SF10", 4);
    TInstallFontList list(f.user);
    EXPECT_EQ(list.Add(f.source + "SF7.qvf"), 0);
    EXPECT_EQ(list.Add(f.source + "SS8.qvf"), 1);
    EXPECT_EQ(FileBytes(f.user + "SF7.qvf"), SignFontBytes("SF7", 1));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"SF7", "SS8"}));
    list.Modified = false;
    EXPECT_EQ(list.Add(f.source + "newer/sf7new.qvf"), -1);
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0. sf7", "1. SS8"}));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"sf7 = sf7new.qvf", "SS8"}));
    // The name alone would name "SF10.qvf", another file where cases count.
    EXPECT_EQ(list.Add(f.source + "sf10.qvf"), 2);
    EXPECT_EQ(list.Lines().back(), "SF10 = sf10.qvf");
    // A font that lies in the folder already is listed where it is.
    WriteSignFont(f.user + "SS9.qvf", "SS9");
    EXPECT_EQ(list.Add(f.user + "SS9.qvf"), 3);
    EXPECT_EQ(list.Lines().back(), "SS9");
    // What was saved is what the job reads back.
    list.Save();
    TInstallFontList again(f.user);
    again.Load();
    EXPECT_EQ(Items(again), Items(list));
}

// fontlist.txt is written in the ANSI code page: a file name it cannot hold is refused
// before anything is copied, while one it can (e.g. "é") is listed and found again.
TEST(TInstallFontList, FileNamesTheListCannotHoldAreRefused) {
    FontFolders f;
    WriteSignFont(f.source + "\xD1\x88\xD1\x80\xD0\xB8\xD1\x84\xD1\x82.qvf", "SF7", 1);
    WriteSignFont(f.source + "caf\xC3\xA9.qvf", "SS8", 2);
    TInstallFontList list(f.user);
    try {
        list.Add(f.source + "\xD1\x88\xD1\x80\xD0\xB8\xD1\x84\xD1\x82.qvf");
        ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("can not be written in fontlist.txt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(fs::exists(f.user + "\xD1\x88\xD1\x80\xD0\xB8\xD1\x84\xD1\x82.qvf"));
    EXPECT_EQ(list.Add(f.source + "caf\xC3\xA9.qvf"), 0);
    list.Save();
    TInstallFontList again(f.user);
    EXPECT_TRUE(again.Load().empty());
    EXPECT_EQ(Items(again), std::vector<std::string>{"0. SS8"});
}

// A font is read and checked before it reaches the folder: a refused one never replaces
// the folder's file of that name, and no temporary file stays behind.
TEST(TInstallFontList, ARefusedFontLeavesTheFolderAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> write;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a name of nine characters", [](const std::string& p) { WriteSignFont(p, "LONGNAME9"); },
         "Font which name is longer than 8 characters can not be used in KVT LED sign."},
        {"no sign font", [](const std::string& p) { WriteBytes(p, {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}); },
         "is not a sign font"},
        {"a font cut short", [](const std::string& p) {
             std::vector<uint8_t> bytes = SignFontBytes("CUT");
             bytes.resize(bytes.size() - 12);
             WriteBytes(p, bytes);
         },
         "is not a sign font"},
        {"an unreadable file", [](const std::string&) {}, "Cannot open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontFolders f;
        WriteSignFont(f.user + "SF7.qvf", "SF7", 9);
        WriteBytes(f.user + "fontlist.txt", {'S', 'F', '7', '\r', '\n'});
        const std::vector<uint8_t> before = FileBytes(f.user + "SF7.qvf");
        fs::create_directories(f.source);
        c.write(f.source + "SF7.qvf");
        TInstallFontList list(f.user);
        list.Load();
        try {
            list.Add(f.source + "SF7.qvf");
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(FileBytes(f.user + "SF7.qvf"), before);
        EXPECT_EQ(FolderEntries(f.user), (std::vector<std::string>{"SF7.qvf", "fontlist.txt"}));
        EXPECT_EQ(Items(list), std::vector<std::string>{"0. SF7"});
        EXPECT_FALSE(list.Modified);
    }
}

// Each item keeps its own line: moving and removing items leaves the lines of fonts that
// are not shown where they were.
TEST(TInstallFontList, RemoveAndMoveActOnTheItemsOwnLines) {
    FontFolders f;
    for (const char* name : {"A", "B", "C", "D"}) WriteSignFont(f.user + name + ".qvf", name);
    WriteSignFont(f.user + "HIDDEN.qvf", "OTHER");
    const std::string text = "A\r\nHIDDEN\r\nB\r\nC\r\nmissing\r\nD\r\n";
    WriteBytes(f.user + "fontlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
    TInstallFontList list(f.user);
    list.Load();
    ASSERT_EQ(Items(list), (std::vector<std::string>{"0. A", "1. B", "2. C", "3. D"}));
    list.Move(1, -1);  // B up
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0. B", "1. A", "2. C", "3. D"}));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"B", "HIDDEN", "A", "C", "missing", "D"}));
    list.Move(2, 1);  // C down
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"B", "HIDDEN", "A", "D", "missing", "C"}));
    EXPECT_TRUE(list.Modified);
    list.Move(3, 1);  // the last one goes nowhere
    list.Move(0, -1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0. B", "1. A", "2. D", "3. C"}));
    list.Remove({3, 0, 3});
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0. A", "1. D"}));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"HIDDEN", "A", "D", "missing"}));
    list.Move(1, -1);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"HIDDEN", "D", "A", "missing"}));
    list.Save();
    EXPECT_FALSE(list.Modified);
    EXPECT_EQ(ReadText(list.ListPath()), "HIDDEN\r\nD\r\nA\r\nmissing\r\n");
}

TEST(TInstallFontList, DefaultFontsFollowTheSignHeight) {
    using V = std::vector<std::string>;
    const V small = {"Fonts/SS7.qvf", "Fonts/SF7.qvf"};
    const V middle = {"Fonts/SS7.qvf", "Fonts/SF7.qvf", "Fonts/SF10.qvf", "Fonts/SS15.qvf", "Fonts/SF15.qvf"};
    const std::pair<int, V> cases[] = {
        {1, small}, {7, small}, {8, {"Fonts/SS8.qvf", "Fonts/SF8.qvf"}}, {9, middle}, {12, middle}, {15, middle},
        {16, {"Fonts/SS7.qvf", "Fonts/SF7.qvf", "Fonts/SF10.qvf", "Fonts/SS16.qvf", "Fonts/SF16.qvf"}},
        {17, middle}, {32, middle}};
    for (const auto& [height, fonts] : cases) EXPECT_EQ(TInstallFontList::DefaultFonts(height), fonts) << height;
}

TEST(TInstallFontList, AListThatCannotBeSavedSaysWhy) {
    FontFolders f;
    fs::create_directories(f.user + "fontlist.txt");  // a folder where the file belongs
    TInstallFontList list(f.user);
    EXPECT_FALSE(list.ListExists());
    list.Modified = true;
    try {
        list.Save();
        ADD_FAILURE() << "saved";
    } catch (const platform::EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("fontlist.txt"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(list.Modified);
}

// With no list, the default fonts of the stored sign height come from the installation's
// "Fonts" folder into the per-user folder; the dialog starts unmodified.
TEST(TInstallOSDlg, NoListGivesTheDefaultsOfTheSignHeight) {
    FontFolders f;
    for (const char* name : {"SS7", "SF7", "SF10", "SS15", "SF15", "SS16", "SF16"})
        WriteSignFont(f.install + name + ".qvf", name);
    ShellEnvironment::WriteRoot("Height", 12, "\\Config");
    TInstallOSDlg d;
    d.LoadFromRegistry();
    d.LoadFontList();
    EXPECT_EQ(d.ShownFonts(), (std::vector<std::string>{"0. SS7", "1. SF7", "2. SF10", "3. SS15", "4. SF15"}));
    EXPECT_EQ(FolderEntries(f.user), (std::vector<std::string>{"SF10.qvf", "SF15.qvf", "SF7.qvf", "SS15.qvf", "SS7.qvf"}));
    EXPECT_FALSE(d.FontList().Modified);
    EXPECT_FALSE(d.btnApply->isEnabled());

    // Fonts missing from the installation are named in one error box; the others are listed.
    FontFolders g;
    WriteSignFont(g.install + "SS8.qvf", "SS8");
    ShellEnvironment::WriteRoot("Height", 8, "\\Config");
    platform::DialogScript script;
    TInstallOSDlg e;
    e.LoadFromRegistry();
    e.LoadFontList();
    EXPECT_EQ(e.ShownFonts(), std::vector<std::string>{"0. SS8"});
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_NE(script.MessageBoxes()[0].text.find("SF8.qvf"), std::string::npos);
}

TEST(TInstallOSDlg, TheChoicesAndFirmwareFileComeFromTheSettings) {
    {
        ShellEnvironment env;
        TInstallOSDlg d(nullptr, env.Root() + "fonts/");
        d.LoadFromRegistry();
        EXPECT_EQ(d.windowTitle().toStdString(), "Update Firmware & MCS Fonts");
        EXPECT_TRUE(d.chkUpdateFonts->isChecked());
        EXPECT_EQ(d.edOSFile->text().toStdString(), env.Install() + "qvos.sys");
    }
    {
        ShellEnvironment env;
        env.WriteConfigIni("[QVOSInstaller]\nSourceOSFile=/opt/sign/qvos140.sys\n");
        ShellEnvironment::WriteRoot("UpdateOS", 1, "\\Config");
        TInstallOSDlg d(nullptr, env.Root() + "fonts/");
        d.LoadFromRegistry();
        EXPECT_TRUE(d.chkUpdateOS->isChecked());
        EXPECT_EQ(d.edOSFile->text().toStdString(), "/opt/sign/qvos140.sys");
    }
    {
        ShellEnvironment env;
        env.WriteConfigIni("[QVOSInstaller]\nSourceOSFile=/opt/sign/qvos140.sys\n");
        ShellEnvironment::WriteRoot("Format", 1, "\\Config");
        ShellEnvironment::WriteRoot("UpdateFonts", 0, "\\Config");
        ShellEnvironment::WriteRootString("OSFile", "/home/me/mine.sys", "\\Config");
        TInstallOSDlg d(nullptr, env.Root() + "fonts/");
        d.LoadFromRegistry();
        EXPECT_TRUE(d.chkFormat->isChecked());
        EXPECT_EQ(d.edOSFile->text().toStdString(), "/home/me/mine.sys");
    }
}

TEST(TInstallOSDlg, TheControlsFollowTheOperationAndTheList) {
    FontFolders f;
    for (const char* name : {"A", "B", "C"}) WriteSignFont(f.user + name + ".qvf", name);
    WriteBytes(f.user + "fontlist.txt", {'A', '\n', 'B', '\n', 'C', '\n'});
    TInstallOSDlg d;
    d.LoadFontList();
    const auto enabled = [&d] {
        std::string state;
        for (QWidget* w : std::initializer_list<QWidget*>{d.edOSFile, d.btnBrowse, d.lbFonts, d.btnAdd, d.btnRemove,
                                                          d.btnUp, d.btnDown, d.btnApply})
            state += w->isEnabled() ? '1' : '0';
        return state;
    };
    EXPECT_EQ(enabled(), "00110000");  // fonts, nothing current
    d.lbFonts->setCurrentRow(0);
    EXPECT_EQ(enabled(), "00111010");
    d.lbFonts->setCurrentRow(1);
    EXPECT_EQ(enabled(), "00111110");
    d.lbFonts->setCurrentRow(2);
    EXPECT_EQ(enabled(), "00111100");
    d.btnUp->click();
    EXPECT_EQ(d.ShownFonts(), (std::vector<std::string>{"0. A", "1. C", "2. B"}));
    EXPECT_EQ(d.lbFonts->currentRow(), 1);
    EXPECT_EQ(d.lbFonts->selectedItems().size(), 1);
    EXPECT_EQ(enabled(), "00111111");  // modified: Apply
    d.btnApply->click();
    EXPECT_EQ(ReadText(f.user + "fontlist.txt"), "A\r\nC\r\nB\r\n");
    EXPECT_EQ(enabled(), "00111110");
    d.chkUpdateOS->setChecked(true);
    EXPECT_EQ(enabled(), "11000000");
    d.chkFormat->setChecked(true);
    EXPECT_EQ(enabled(), "00000000");
    EXPECT_TRUE(d.OKButton->isEnabled());
}

// "Add" starts in "FontsSource", takes several files, selects the new ones and keeps their
// folder for the next time; a refused file is reported and the others still added.
TEST(TInstallOSDlg, AddRemoveAndMoveThroughTheButtons) {
    FontFolders f;
    WriteSignFont(f.source + "SF7.qvf", "SF7");
    WriteSignFont(f.source + "SS8.qvf", "SS8");
    WriteSignFont(f.source + "LONG.qvf", "TOOLONGNAME");
    WriteSignFont(f.user + "A.qvf", "A");
    WriteBytes(f.user + "fontlist.txt", {'A', '\r', '\n'});
    platform::DialogScript script;
    TInstallOSDlg d;
    d.LoadFontList();
    script.AnswerFileDialog({true, {f.source + "SF7.qvf", f.source + "LONG.qvf", f.source + "SS8.qvf"}, 1});
    d.btnAdd->click();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_EQ(script.FileDialogs()[0].initialFolder, f.install);
    EXPECT_TRUE(script.FileDialogs()[0].multiSelect);
    EXPECT_EQ(script.FileDialogs()[0].filter, "QV Font Files(*.qvf)|*.qvf|All Files(*.*)|*.*");
    EXPECT_EQ(d.ShownFonts(), (std::vector<std::string>{"0. A", "1. SF7", "2. SS8"}));
    std::vector<int> selected;
    for (const QListWidgetItem* item : d.lbFonts->selectedItems()) selected.push_back(d.lbFonts->row(item));
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{1, 2}));
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text,
              "Font which name is longer than 8 characters can not be used in KVT LED sign.");
    EXPECT_EQ(ShellEnvironment::ReadRootString("FontsSource", "\\Config"), f.source);
    EXPECT_TRUE(d.btnApply->isEnabled());

    // The next Add starts where the last one took its files.
    script.AnswerFileDialog({false, {}, 1});
    d.btnAdd->click();
    EXPECT_EQ(script.FileDialogs()[1].initialFolder, f.source);

    d.lbFonts->clearSelection();
    d.lbFonts->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    d.btnDown->click();
    EXPECT_EQ(d.ShownFonts(), (std::vector<std::string>{"0. SF7", "1. A", "2. SS8"}));
    d.lbFonts->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    d.lbFonts->setCurrentRow(2, QItemSelectionModel::Select);
    d.btnRemove->click();
    EXPECT_EQ(d.ShownFonts(), std::vector<std::string>{"0. A"});
    EXPECT_FALSE(d.btnRemove->isEnabled());
    EXPECT_EQ(ReadText(f.user + "fontlist.txt"), "A\r\n");  // nothing saved before Apply or OK
}

// OK with the firmware operation checks the file's first eight bytes; a wrong or unreadable
// file keeps the dialog open with its message.
TEST(TInstallOSDlg, OkChecksTheFirmwareSignature) {
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> file;
        std::string message;  // empty: accepted
    };
    std::vector<uint8_t> wrong = kSignature;
    wrong[3] = '4';
    const std::vector<Case> cases = {
        {"the signature", Firmware(100), ""},
        {"the signature alone", kSignature, ""},
        {"another signature", Firmware(100, wrong), "QVOS v1.40 or later is required."},
        // A file too short to hold the signature is no firmware at all: said of the file.
        {"an empty file", std::vector<uint8_t>{}, "too short"},
        {"four bytes", std::vector<uint8_t>{0x89, 0x50, 0x45, 0x35}, "too short"},
        {"seven bytes of the signature", std::vector<uint8_t>(kSignature.begin(), kSignature.end() - 1), "too short"},
        {"no file", std::nullopt, "Cannot open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontFolders f;
        const std::string path = f.env.Root() + "qvos.sys";
        if (c.file) WriteBytes(path, *c.file);
        WriteBytes(f.user + "fontlist.txt", {});
        platform::DialogScript script;
        TInstallOSDlg dialog;
        bool stayedOpen = false;
        WhenShown<TInstallOSDlg>([&](TInstallOSDlg& d) {
            d.chkUpdateOS->setChecked(true);
            d.edOSFile->setText(QString::fromStdString(path));
            d.OKButton->click();
            stayedOpen = d.isVisible();
            if (stayedOpen) d.CancelButton->click();
        });
        const bool ok = dialog.Execute();
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(stayedOpen, !c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(script.MessageBoxes().empty());
            EXPECT_EQ(ShellEnvironment::ReadRoot("UpdateOS", "\\Config"), 1);
            EXPECT_EQ(ShellEnvironment::ReadRoot("UpdateFonts", "\\Config"), 0);
            EXPECT_EQ(ShellEnvironment::ReadRoot("Format", "\\Config"), 0);
            EXPECT_EQ(ShellEnvironment::ReadRootString("OSFile", "\\Config"), path);
        } else {
            ASSERT_EQ(script.MessageBoxes().size(), 1u);
            EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
            const std::string& text = script.MessageBoxes()[0].text;
            if (c.message == "too short")
                EXPECT_EQ(text, "The file " + path + " is too short to be firmware (" +
                                    std::to_string(c.file->size()) + " bytes).");
            else
                EXPECT_EQ(text.find(c.message), 0u) << text;
            EXPECT_FALSE(ShellEnvironment::ReadRoot("UpdateOS", "\\Config"));
        }
    }
}

TEST(TInstallOSDlg, AListThatCannotBeSavedKeepsTheDialogOpen) {
    FontFolders f;
    fs::create_directories(f.user + "fontlist.txt");
    platform::DialogScript script;
    TInstallOSDlg dialog;
    bool stayedOpen = false;
    WhenShown<TInstallOSDlg>([&](TInstallOSDlg& d) {
        d.OKButton->click();
        stayedOpen = d.isVisible();
        d.CancelButton->click();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(script.MessageBoxes().empty());
    EXPECT_NE(script.MessageBoxes().back().text.find("fontlist.txt"), std::string::npos);
    EXPECT_FALSE(ShellEnvironment::ReadRoot("UpdateFonts", "\\Config"));
}

TEST(TInstallOSDlg, BrowseOffersTheSystemFilesBesideTheCurrentOne) {
    ShellEnvironment env;
    platform::DialogScript script;
    TInstallOSDlg d(nullptr, env.Root() + "fonts/");
    d.chkUpdateOS->setChecked(true);
    d.edOSFile->setText("/opt/firmware/qvos.sys");
    script.AnswerFileDialog({true, {"/opt/firmware/qvos141.sys"}, 1});
    d.btnBrowse->click();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const platform::FileDialogRequest& request = script.FileDialogs()[0];
    EXPECT_EQ(request.initialFolder, "/opt/firmware/");
    EXPECT_EQ(request.filter, "System Files(*.sys)|*.sys|All Files(*.*)|*.*");
    EXPECT_EQ(request.defaultExtension, "sys");
    EXPECT_FALSE(request.multiSelect);
    EXPECT_EQ(d.edOSFile->text().toStdString(), "/opt/firmware/qvos141.sys");
    d.edOSFile->clear();
    script.AnswerFileDialog({false, {}, 1});
    d.btnBrowse->click();
    EXPECT_EQ(script.FileDialogs()[1].initialFolder, env.Install());
    EXPECT_EQ(d.edOSFile->text().toStdString(), "");
}

namespace {

// The main window with the install dialog for a dealer and no fonts to install unless a
// test lists some.
struct InstallRig : JobWindowRig {
    InstallRig() : JobWindowRig("dealer", [](TShellServices& s) { s.InstallOSDialog = ExecuteInstallOSDlg; }) {
        WriteBytes(GetAppDataDir() + "fontlist.txt", {});
    }
    // Update Firmware from the menu with the operation and firmware file chosen.
    void Run(QRadioButton* TInstallOSDlg::*operation, const std::string& firmware = "") {
        EXPECT_TRUE(form->miInstallOS->isEnabled());
        EXPECT_TRUE(form->miInstallOS->isVisible());
        WhenShown<TInstallOSDlg>([operation, firmware](TInstallOSDlg& d) {
            (d.*operation)->setChecked(true);
            if (!firmware.empty()) d.edOSFile->setText(QString::fromStdString(firmware));
            d.OKButton->click();
        });
        form->miInstallOS->trigger();  // returns when the job ended
        EXPECT_FALSE(ProgressShown());
    }
};

}  // namespace

// The fonts of the dialog's list reach the sign with their list.
TEST(TInstallOSDlg, TheFontsChoiceInstallsTheListedFonts) {
    InstallRig rig;
    jobtest::SignPeer peer(jobtest::SignPeer::Serial, 3);
    testsupport::UseProtocolVersion(3);
    peer.UseAsSettings(rig.env);
    const std::string folder = GetAppDataDir();
    WriteSignFont(folder + "SF7.qvf", "SF7");
    WriteSignFont(folder + "ss8.bin", "SS8");
    WriteBytes(folder + "fontlist.txt", {'S', 'F', '7', '\r', '\n', 's', 's', '8', '.', 'b', 'i', 'n', '\r', '\n'});
    rig.Run(&TInstallOSDlg::chkUpdateFonts);
    EXPECT_EQ(peer.server.File("SF7.qvf").data, SignFontBytes("SF7"));
    EXPECT_EQ(peer.server.File("SS8.qvf").data, SignFontBytes("SS8"));
    const auto list = peer.server.File("fonts.lst");
    EXPECT_EQ(std::string(list.data.begin(), list.data.end()), "SF7\r\nSS8\r\n");
    EXPECT_EQ(ShellEnvironment::ReadRoot("UpdateFonts", "\\Config"), 1);
}

// The firmware file of the dialog goes through the sign's boot loader into its flash.
TEST(TInstallOSDlg, TheFirmwareChoiceWritesTheFileThroughTheBootLoader) {
    InstallRig rig;
    testsupport::UseProtocolVersion(3);
    testsupport::PtyPair pty;
    testsupport::SimulatedBootLoader loader(::dup(pty.MasterFd()));
    rig.env.UseSerialSettings(pty.SlavePath());
    loader.StartInFirmware(3);
    loader.Start();
    const std::string firmware = rig.env.Path("qvos.sys");
    const std::vector<uint8_t> bytes = Firmware(1500);
    WriteBytes(firmware, bytes);
    rig.Run(&TInstallOSDlg::chkUpdateOS, firmware);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !loader.ProgramCounts().empty(); }));
    std::vector<uint8_t> padded = bytes;
    padded.resize((padded.size() + 3) / 4 * 4, 0);
    EXPECT_EQ(loader.Flash(), padded);
    EXPECT_EQ(loader.ProgramCounts(), std::vector<uint32_t>{(1508 + 255) / 256});
    loader.Stop();
}

// Formatting through the boot loader erases the flash and restarts the sign.
TEST(TInstallOSDlg, TheFormatChoiceErasesTheSignsFlash) {
    InstallRig rig;
    testsupport::UseProtocolVersion(3);
    testsupport::PtyPair pty;
    testsupport::SimulatedBootLoader loader(::dup(pty.MasterFd()));
    rig.env.UseSerialSettings(pty.SlavePath());
    loader.Start();
    rig.Run(&TInstallOSDlg::chkFormat);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return loader.Commands().size() == 2; }));
    EXPECT_EQ(loader.Commands(), (std::vector<std::string>{"nand erase 0 1", "restart"}));
    EXPECT_EQ(ShellEnvironment::ReadRoot("Format", "\\Config"), 1);
    loader.Stop();
}
