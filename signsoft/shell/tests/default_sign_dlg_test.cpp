// The default sign dialog: the sign's colour type, size and turn.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "signsoft/shell/main_form.h"
#include "signsoft/shell/default_sign_dlg.h"
#include "signsoft/shell/startup.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tool_panes.h"

using namespace shelltest;

namespace {

// Runs Execute with act working the shown dialog; returns Execute's result.
bool RunDialog(TSignSpecDlg& dialog, std::function<void(TSignSpecDlg&)> act) {
    // The handler is registered before Execute, because Execute does not return until the dialog
    // has closed.
    WhenShown<TSignSpecDlg>(std::move(act));
    return dialog.Execute();
}

}  // namespace

TEST(TSignSpecDlg, TheFirstStartShowsTheDefaultsAndStoresThem) {
    // Each test makes its own ShellEnvironment, so the registry it reads starts without stored
    // values.
    ShellEnvironment env;
    TSignSpecDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Default Sign Specifications");
    std::string shown;
    EXPECT_TRUE(RunDialog(dialog, [&](TSignSpecDlg& d) {
        // Joins combo text, width and height with commas, then the two check boxes as digits with
        // no comma; "01" means whirl unticked and hide ticked.
        shown = d.cbColorType->currentText().toStdString() + "," + d.edSignWidth->text().toStdString() + "," +
                d.edSignHeight->text().toStdString() + "," + (d.whirlCheck->isChecked() ? "1" : "0") +
                (d.chkHideSignSpec->isChecked() ? "1" : "0");
        d.OKButton->click();
    }));
    EXPECT_EQ(shown, "Tri-Colour,128,32,01");
    // OK writes all five values, including the defaults that were only shown.
    EXPECT_EQ(ShellEnvironment::ReadRoot("ColorType"), 2);
    EXPECT_EQ(ShellEnvironment::ReadRoot("SignWidth"), 128);
    EXPECT_EQ(ShellEnvironment::ReadRoot("SignHeight"), 32);
    EXPECT_EQ(ShellEnvironment::ReadRoot("SignRotate"), 0);
    EXPECT_EQ(ShellEnvironment::ReadRoot("HideSignSpec"), 1);
}

// The caption holds the whole title in a bold face, centred between the window's icon and
// its three buttons (each about a caption high).
TEST(TSignSpecDlg, TheWholeTitleFitsTheCaption) {
    ShellEnvironment env;
    TSignSpecDlg dialog;
    QFont bold = dialog.font();
    bold.setBold(true);
    // Title-bar height is taken from the style, so the bound scales with the platform's caption.
    const int caption = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
    int shownWidth = 0;
    RunDialog(dialog, [&](TSignSpecDlg& d) {
        shownWidth = d.width();
        d.CancelButton->click();
    });
    // The dialog must be at least as wide as the bold title plus eight caption heights. For
    // example, with a 20 px caption and a 250 px title it needs at least 410 px.
    EXPECT_GE(shownWidth, QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 8 * caption);
}

TEST(TSignSpecDlg, StoredValuesFillTheControlsAndCancelStoresNothing) {
    ShellEnvironment env;
    // SignHeight is left unwritten, to check that a missing value leaves the control's own text.
    ShellEnvironment::WriteRoot("ColorType", 7);
    ShellEnvironment::WriteRoot("SignWidth", 96);
    ShellEnvironment::WriteRoot("SignRotate", 1);
    ShellEnvironment::WriteRoot("HideSignSpec", 0);
    TSignSpecDlg dialog;
    EXPECT_FALSE(RunDialog(dialog, [](TSignSpecDlg& d) {
        EXPECT_EQ(d.cbColorType->currentText().toStdString(), "Bi-Colour 65536");
        EXPECT_EQ(d.edSignWidth->text().toStdString(), "96");
        EXPECT_EQ(d.edSignHeight->text().toStdString(), "32");  // missing: the control keeps its text
        EXPECT_TRUE(d.whirlCheck->isChecked());
        EXPECT_FALSE(d.chkHideSignSpec->isChecked());
        EXPECT_TRUE(d.cbColorType->isEnabled());
        // Changed and then cancelled, so the stored 96 must survive.
        d.edSignWidth->setText("64");
        d.CancelButton->click();
    }));
    EXPECT_EQ(ShellEnvironment::ReadRoot("SignWidth"), 96);
    // Cancel writes nothing, not even the height shown.
    EXPECT_FALSE(ShellEnvironment::ReadRoot("SignHeight").has_value());
}

TEST(TSignSpecDlg, AFixedColourTypeDisablesTheChoice) {
    ShellEnvironment env;
    // The config file fixes ColourType at 4 while the registry holds 1. The dialog obeys the file
    // and disables the combo before it is ever shown.
    env.WriteConfigIni("[Settings]\nColourType=4\n");
    ShellEnvironment::WriteRoot("ColorType", 1);
    TSignSpecDlg dialog;
    EXPECT_EQ(ConfigColourType, 4);
    EXPECT_FALSE(dialog.cbColorType->isEnabled());
    RunDialog(dialog, [](TSignSpecDlg& d) {
        EXPECT_EQ(d.cbColorType->currentIndex(), 4);
        EXPECT_EQ(d.cbColorType->currentText().toStdString(), "Bi-Colour 64");
        d.OKButton->click();
    });
    // The main window takes the fixed type whatever the registry holds.
    TMainForm form;
    // The fixed type reaches the main window too: SignColorType becomes 4 although the registry
    // holds 1.
    form.ApplySignColorType();
    EXPECT_EQ(SignColorType, 4);
}

TEST(TSignSpecDlg, AFixedColourTypeShowsAtTheFirstStart) {
    ShellEnvironment env;
    // The same fixed type with nothing stored: it is shown, and OK stores it.
    env.WriteConfigIni("[Settings]\nColourType=4\n");
    TSignSpecDlg dialog;
    std::string shown;
    RunDialog(dialog, [&](TSignSpecDlg& d) {
        shown = d.cbColorType->currentText().toStdString();
        d.OKButton->click();
    });
    EXPECT_EQ(shown, "Bi-Colour 64");
    EXPECT_EQ(ShellEnvironment::ReadRoot("ColorType"), 4);
}

TEST(TSignSpecDlg, WithEightShadesAStoredFiveShowsTriColourAndStaysFive) {
    ShellEnvironment env;
    // With ColourShades=8 the combo has three items, and the stored 5 shows as Tri-Colour.
    env.WriteConfigIni("[Settings]\nColourShades=8\n");
    ShellEnvironment::WriteRoot("ColorType", 5);
    TSignSpecDlg dialog;
    EXPECT_EQ(dialog.cbColorType->count(), 3);
    RunDialog(dialog, [](TSignSpecDlg& d) {
        EXPECT_EQ(d.cbColorType->currentText().toStdString(), "Tri-Colour");
        d.OKButton->click();
    });
    // OK with nothing changed keeps the stored 5; choosing index 0 then stores 3.
    EXPECT_EQ(ShellEnvironment::ReadRoot("ColorType"), 5);
    RunDialog(dialog, [](TSignSpecDlg& d) {
        d.cbColorType->setCurrentIndex(0);
        d.OKButton->click();
    });
    EXPECT_EQ(ShellEnvironment::ReadRoot("ColorType"), 3);
}

TEST(TSignSpecDlg, WithShadesAndNothingChosenTheStoredTypeStays) {
    ShellEnvironment env;
    // With ColourShades=256 and nothing stored, the combo has no selection (index -1). OK then
    // leaves ColorType unwritten but still stores the width.
    env.WriteConfigIni("[Settings]\nColourShades=256\n");
    TSignSpecDlg dialog;
    EXPECT_EQ(dialog.cbColorType->currentIndex(), -1);
    RunDialog(dialog, [](TSignSpecDlg& d) { d.OKButton->click(); });
    EXPECT_FALSE(ShellEnvironment::ReadRoot("ColorType").has_value());
    EXPECT_EQ(ShellEnvironment::ReadRoot("SignWidth"), 128);
}

TEST(TSignSpecDlg, ASizeThatIsNoWholeNumberInRangeIsRefusedAndNothingWritten) {
    // Bad entries cover no digits, empty, zero, negative, one past 32767, a fraction, an exponent
    // and a value beyond int.
    const char* const bad[] = {"abc", "", "0", "-5", "32768", "12.5", "1e3", "99999999999"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        ShellEnvironment env;
        TSignSpecDlg dialog;
        platform::DialogScript script;
        bool stayed = false;
        // The first OK is refused and the dialog stays. " 16 " with spaces is then accepted, so
        // Execute returns true after exactly one message box.
        const bool ok = RunDialog(dialog, [&](TSignSpecDlg& d) {
            d.edSignHeight->setText(text);
            d.OKButton->click();
            stayed = d.isVisible();
            d.edSignHeight->setText(" 16 ");
            d.OKButton->click();
        });
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(ok);
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
        EXPECT_EQ(script.MessageBoxes()[0].text, "The height must be a whole number from 1 to 32767.");
        EXPECT_EQ(ShellEnvironment::ReadRoot("SignHeight"), 16);
    }
    // StoreToRegistry is called without showing the dialog. A bad width returns false with the
    // error text and writes nothing, not even ColorType; 32767, the upper bound, is accepted.
    ShellEnvironment env;
    TSignSpecDlg dialog;
    dialog.edSignWidth->setText("wide");
    std::string error;
    EXPECT_FALSE(dialog.StoreToRegistry(error));
    EXPECT_EQ(error, "The width must be a whole number from 1 to 32767.");
    EXPECT_FALSE(ShellEnvironment::ReadRoot("ColorType").has_value());
    dialog.edSignWidth->setText("32767");
    EXPECT_TRUE(dialog.StoreToRegistry(error));
}

TEST(TSignSpecDlg, StartUpShowsItUntilItIsHidden) {
    ShellEnvironment env;
    RecordingServices services;
    TMainForm form(services.Make());
    int shown = 0;
    // One handler serves both start-ups, so a second showing would raise shown to 2.
    WhenShown<TSignSpecDlg>([&](TSignSpecDlg& d) {
        ++shown;
        d.cbColorType->setCurrentIndex(0);
        d.OKButton->click();
    });
    // The first start-up shows the dialog, and choosing index 0 there is applied to the main
    // window.
    ApplyStartupSignSpec(form);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(SignColorType, 0);  // applied to the main window
    EXPECT_TRUE(form.pnColor[2]->isHidden());
    ApplyStartupSignSpec(form);  // "Do not show this next time" was ticked
    // Drain runs any pending events, so a late second showing would still be counted.
    Drain();
    EXPECT_EQ(shown, 1);
}

// A settings file that is no regular file (a FIFO, a link to a device) is not read: start-up
// names it with what it is, the same reason OK gives when nothing can be stored.
TEST(TSignSpecDlg, ASettingsFileThatIsNoRegularFileIsNamedWithWhatItIsAtStartUp) {
    // Each case replaces the settings file with something that is not a regular file.
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    } cases[] = {
        {"a FIFO", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "Not a regular file (a FIFO)"},
        {"a link to /dev/full", [](const std::string& file) { std::filesystem::create_symlink("/dev/full", file); },
         "Not a regular file (a device)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellEnvironment env;
        // FilePath gives the current user's settings file; its folder is created first so the FIFO
        // or link can be made there.
        const std::string file = platform::Registry::FilePath(platform::RegRoot::CurrentUser);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        c.make(file);
        RecordingServices services;
        TMainForm form(services.Make());
        platform::DialogScript script;
        // OK fails, since nothing can be stored, and Cancel then closes. That gives two message
        // boxes: start-up's and OK's.
        WhenShown<TSignSpecDlg>([&](TSignSpecDlg& d) {
            d.OKButton->click();
            d.CancelButton->click();
        });
        ApplyStartupSignSpec(form);
        ASSERT_EQ(script.MessageBoxes().size(), 2u);
        EXPECT_EQ(script.MessageBoxes()[0].text,
                  "Cannot read the settings file \"" + file + "\": " + c.reason +
                      "\r\nSettings that can not be read keep their defaults, and no setting can be stored until "
                      "the file is repaired or removed.");
        // OK's message is only required to contain the same reason.
        EXPECT_NE(script.MessageBoxes()[1].text.find(c.reason), std::string::npos) << script.MessageBoxes()[1].text;
    }
}

// A settings file of junk holds no key: start-up says so, naming the file and why, before
// the dialog shows, and OK names them again instead of only saying that nothing was stored.
// The file is left as it was.
TEST(TSignSpecDlg, ADamagedSettingsFileIsNamedWithItsReasonAtStartUpAndAtOK) {
    ShellEnvironment env;
    const std::string file = platform::Registry::FilePath(platform::RegRoot::CurrentUser);
    // WriteJunk returns the bytes it wrote, so the file can be compared afterwards.
    const std::string junk = env.WriteJunk(file);
    RecordingServices services;
    TMainForm form(services.Make());
    platform::DialogScript script;
    int shown = 0;
    WhenShown<TSignSpecDlg>([&](TSignSpecDlg& d) {
        ++shown;
        d.OKButton->click();
        EXPECT_TRUE(d.isVisible()) << "nothing was stored: the dialog stays";
        d.CancelButton->click();
    });
    ApplyStartupSignSpec(form);
    EXPECT_EQ(shown, 1);
    // The same damaged-file sentence ends both the start-up message and OK's.
    const std::string damaged = "The settings file \"" + file + "\" is damaged at line 1.";
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    EXPECT_EQ(script.MessageBoxes()[0].text,
              damaged + "\r\nSettings that can not be read keep their defaults, and no setting can be stored until "
                        "the file is repaired or removed.");
    EXPECT_EQ(script.MessageBoxes()[1].text,
              "The default sign can not be stored: Failed to create the settings key 'Software\\qvsoft\\Kvt2006 "
              "Lumenhall'. " + damaged);
    // The damaged file is read back byte for byte to show start-up and OK left it as it was.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);

    // A whole settings file is not talked about.
    std::filesystem::remove(file);
    // With the junk removed and HideSignSpec set, start-up adds no third message box.
    ShellEnvironment::WriteRoot("HideSignSpec", 1);
    ApplyStartupSignSpec(form);
    EXPECT_EQ(script.MessageBoxes().size(), 2u);
}
