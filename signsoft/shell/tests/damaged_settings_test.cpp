// The dialogs that store their values in the settings, over a settings file of junk: each
// says which file stopped it and why, and the file is left as it was.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/core/stream.h"
#include "signsoft/jobs/address_form.h"
#include "signsoft/shell/adjtime_dlg.h"
#include "signsoft/shell/default_sign_dlg.h"
#include "signsoft/shell/font_installer.h"
#include "signsoft/shell/install_os_dlg.h"
#include "signsoft/shell/setup_comm_dlg.h"
#include "signsoft/shell/setup_gprs_dlg.h"
#include "signsoft/shell/sign_brightness_dlg.h"
#include "signsoft/shell/sign_config_dlg.h"
#include "signsoft/shell/sign_temperature_offset_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"

using namespace shelltest;

namespace {

// The last message shown, or empty.
std::string LastMessage(const platform::DialogScript& script) {
    // Text of the most recent message box, or empty when none was shown.
    return script.MessageBoxes().empty() ? std::string() : script.MessageBoxes().back().text;
}

}  // namespace

TEST(DamagedSettings, EveryDialogThatStoresSettingsNamesTheFileAndWhy) {
    struct Case {
        const char* dialog;
        // The settings file that the case's dialog writes: the user's or the machine's.
        platform::RegRoot root;
        // Stores the dialog's values; returns the text the user is shown.
        std::function<std::string(ShellEnvironment&, platform::DialogScript&)> store;
    };
    const Case cases[] = {
        {"Default Sign Specifications", platform::RegRoot::CurrentUser,
         [](ShellEnvironment&, platform::DialogScript& script) {
             TSignSpecDlg dialog;
             // OK meets the damaged file and shows the error; Cancel then closes the dialog in
             // case the failed store left it open.
             WhenShown<TSignSpecDlg>([](TSignSpecDlg& d) {
                 d.OKButton->click();
                 d.CancelButton->click();
             });
             dialog.Execute();
             return LastMessage(script);
         }},
        {"Sign Configuration", platform::RegRoot::CurrentUser,
         [](ShellEnvironment&, platform::DialogScript&) {
             TSignConfigDlg dialog;
             std::string error;
             // This dialog reports its failure through the out-parameter instead of a message box.
             EXPECT_FALSE(dialog.StoreToRegistry(error));
             return error;
         }},
        {"Communication Settings", platform::RegRoot::CurrentUser,
         [](ShellEnvironment& env, platform::DialogScript& script) {
             TAddressBook book;
             TAddressForm addresses(nullptr, book, env.Root() + "data/AddressBook.dat");
             TSetupCommDlg dialog(nullptr, addresses, nullptr);
             WhenShown<TSetupCommDlg>([](TSetupCommDlg& d) {
                 d.Button1->click();
                 d.Button2->click();
             });
             dialog.Execute();
             return LastMessage(script);
         }},
        {"GPRS Settings", platform::RegRoot::CurrentUser,
         [](ShellEnvironment&, platform::DialogScript& script) {
             TSetupGPRSDlg dialog;
             dialog.SaveSettings();
             return LastMessage(script);
         }},
        {"Adjust Time", platform::RegRoot::CurrentUser,
         [](ShellEnvironment&, platform::DialogScript& script) {
             TAdjtimeDlg dialog(0x0409);
             WhenShown<TAdjtimeDlg>([](TAdjtimeDlg& d) {
                 // With the box checked, OK stores settings; Execute must then report false
                 // because the store failed.
                 d.CheckBox1->setChecked(true);
                 d.OKButton->click();
             });
             EXPECT_FALSE(dialog.Execute());
             return LastMessage(script);
         }},
        {"Brightness", platform::RegRoot::CurrentUser,
         [](ShellEnvironment&, platform::DialogScript&) {
             TSignBrightnessDlg dialog(nullptr);
             // Brightness reports a failed write by throwing platform::Exception; its text is what
             // gets checked.
             try {
                 dialog.WriteSettings();
             } catch (const platform::Exception& e) {
                 return std::string(e.what());
             }
             return std::string();
         }},
        {"Temperature Offset", platform::RegRoot::CurrentUser,
         [](ShellEnvironment&, platform::DialogScript& script) {
             // Stores an offset of 3 with no parent window; a failure comes back as a message box.
             StoreTemperatureOffset(nullptr, 3);
             return LastMessage(script);
         }},
        {"Install Firmware and Fonts", platform::RegRoot::CurrentUser,
         [](ShellEnvironment& env, platform::DialogScript& script) {
             TInstallOSDlg dialog(nullptr, env.Root() + "fonts/");
             dialog.chkUpdateFonts->setChecked(true);
             // StoreChoices must return false when the font choice cannot be stored.
             EXPECT_FALSE(dialog.StoreChoices());
             return LastMessage(script);
         }},
        {"Install Fonts for Windows", platform::RegRoot::LocalMachine,
         [](ShellEnvironment& env, platform::DialogScript&) {
             // The Windows font installer writes the machine-wide file and returns any failure in
             // the Error of its result.
             return TWindowsFontInstaller::Install({{"Mono", "mono.ttf"}}, env.Install(), env.Root() + "fonts/")
                 .Error;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        // A fresh environment and dialog script for each case, so files and messages from one case
        // do not leak into the next.
        ShellEnvironment env;
        platform::DialogScript script;
        const std::string file = platform::Registry::FilePath(c.root);
        // WriteJunk returns exactly what it wrote, which is the reference for the unchanged-file
        // check.
        const std::string junk = env.WriteJunk(file);
        const std::string shown = c.store(env, script);
        // Searched anywhere in the shown text, so a dialog may add its own words around the file's
        // message.
        EXPECT_NE(shown.find("The settings file \"" + file + "\" is damaged at line 1."), std::string::npos) << shown;
        const std::vector<uint8_t> after = platform::ReadFileBytes(file);
        EXPECT_EQ(std::string(after.begin(), after.end()), junk);
    }
}
