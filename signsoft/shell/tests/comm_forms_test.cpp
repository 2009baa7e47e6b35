// The communication windows as the main window reaches them, and the program's start-up of
// them.
#include "signsoft/shell/comm_forms.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "shell_test_support.h"
#include "signsoft/jobs/address_form.h"
#include "signsoft/jobs/dial_thread.h"
#include "signsoft/jobs/tests/job_test_support.h"
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/setup_comm_dlg.h"
#include "signsoft/shell/setup_gprs_dlg.h"
#include "signsoft/shell/telvix_setup_dlg.h"

using shelltest::ShellEnvironment;
using shelltest::WhenShown;

// The comm menu refresh enables dialling, disables hang-up, and shows the Telvix item only when
// config.ini names the manufacturer as ProductTarget.
TEST(TCommForms, EveryCommunicationWindowOpensFromTheMainWindow) {
    ShellEnvironment env;
    platform::DialogScript script;
    TCommForms forms;
    TShellServices services;
    // The forms put their dialogs into the services before the main window takes them over.
    forms.Provide(services);
    TMainForm main(std::move(services));
    main.RefreshCommMenu();
    EXPECT_TRUE(main.miCommSetup->isEnabled());
    EXPECT_TRUE(main.btnDial1->isEnabled());
    EXPECT_FALSE(main.btnHungup1->isEnabled());
    EXPECT_FALSE(main.miConfigTelvix->isVisible());
    env.WriteConfigIni("[Settings]\nProductTarget=dealer\n");
    main.RefreshCommMenu();
    EXPECT_FALSE(main.miConfigTelvix->isVisible());
    env.WriteConfigIni("[Settings]\nProductTarget=manufacturer\n");
    main.RefreshCommMenu();
    EXPECT_TRUE(main.miConfigTelvix->isVisible()) << "the box set-up is the manufacturer's";

    std::vector<std::string> shown;
    // Each handler runs when its dialog is shown modally; per the expected order, BitBtn1 opens
    // the address book, Button3 then opens GPRS, and Button2 closes the comm dialog.
    WhenShown<TSetupCommDlg>([&](TSetupCommDlg& comm) {
        shown.push_back("comm");
        WhenShown<TAddressForm>([&](TAddressForm& book) {
            shown.push_back("book");
            WhenShown<TSetupGPRSDlg>([&](TSetupGPRSDlg& gprs) {
                shown.push_back("gprs");
                gprs.btnCancel->click();
                comm.Button2->click();
            });
            book.btnClose->click();
            comm.Button3->click();
        });
        comm.BitBtn1->click();
    });
    main.miCommSetup->trigger();
    // The Telvix dialog only has to open from its menu item and close.
    WhenShown<TTelvixSetupDlg>([&](TTelvixSetupDlg& telvix) {
        shown.push_back("telvix");
        telvix.btnClose->click();
    });
    main.miConfigTelvix->trigger();
    EXPECT_EQ(shown, (std::vector<std::string>{"comm", "book", "gprs", "telvix"}));
    // The address form is parented to the main window it was asked for.
    EXPECT_EQ(forms.AddressForm(&main)->parentWidget(), &main);
}

// A one-entry phone list gives one dial action; triggering it dials the rig's modem, and hanging
// up through the second set of buttons ends the call and restores the buttons and the status
// panel.
TEST(TCommForms, TheMainWindowsDialButtonsCallAndHangUpTheModem) {
    jobtest::JobEnvironment env;
    jobtest::ModemRig rig(3);
    rig.AddSign("5551234", 1);
    env.UseSerialSettings(rig.Entry("5551234", 1, "").Para1);
    env.Set([](platform::Registry& r) { r.WriteString("PhoneList", "5551234\r\n"); });
    TCommForms forms;
    TJobRunner runner;
    TShellServices services;
    runner.Provide(services);
    forms.Provide(services);
    TMainForm main(std::move(services));
    // The dial thread's guard waits use a fast sleep so the call comes up quickly.
    forms.SetupCommDlg(&main)->PrepareDialThread = [](TDialThread& t) { t.GuardWait = jobtest::FastSleep; };
    main.RefreshPhoneMenus();
    // One dial action for each line of PhoneList.
    ASSERT_EQ(main.btnDial1->menu()->actions().size(), 1);
    main.btnDial1->menu()->actions()[0]->trigger();  // returns once the call is up
    EXPECT_TRUE(ModemConnected);
    EXPECT_EQ(rig.Modem().Dialled(), std::vector<std::string>{"5551234"});
    EXPECT_FALSE(main.btnDial1->isEnabled());
    EXPECT_TRUE(main.btnHungup1->isEnabled());
    EXPECT_FALSE(main.pnModemStatus->isHidden());
    // Hang-up through btnHungup2 and the state of btnDial2 show that both button sets follow the
    // same modem state.
    main.btnHungup2->click();
    EXPECT_FALSE(ModemConnected);
    EXPECT_EQ(rig.Modem().HangUps(), 1);
    EXPECT_TRUE(main.btnDial2->isEnabled());
    EXPECT_TRUE(main.pnModemStatus->isHidden());
}

// Stores a book with one sign in group Depot, then expects creating the forms to load it and to
// create exactly one of each communication window under the given parent.
TEST(TCommForms, StartUpLoadsTheAddressBookThroughItsWindow) {
    jobtest::JobEnvironment env;
    TCommSignList list;
    TCommSign sign;
    sign.Address = "8";
    sign.Group = "Depot";
    sign.CommType = "RS232";
    list.Add(sign);
    std::filesystem::create_directories(std::filesystem::path(AddressBookPath()).parent_path());
    list.SaveToFile(AddressBookPath());
    TShellServices services = ProgramServices();
    ASSERT_TRUE(services.CreateForms && services.CommDialog && services.TelvixDialog);
    QWidget main;
    services.CreateForms(&main);
    // The group is only found if CreateForms loaded the stored book into the program's address
    // book.
    EXPECT_TRUE(ProgramAddressBook().GroupExists("Depot"));
    // The windows have no meta-objects of their own: counted by their C++ types.
    auto count = [&main]<typename W>(W*) {
        int n = 0;
        for (QWidget* child : main.findChildren<QWidget*>()) n += dynamic_cast<W*>(child) != nullptr;
        return n;
    };
    EXPECT_EQ(count(static_cast<TAddressForm*>(nullptr)), 1);
    EXPECT_EQ(count(static_cast<TSetupGPRSDlg*>(nullptr)), 1);
    EXPECT_EQ(count(static_cast<TSetupCommDlg*>(nullptr)), 1);
}
