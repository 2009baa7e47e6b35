// The communication settings: their rules, what OK stores, and dialling a simulated modem.
#include "signsoft/shell/setup_comm_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/io/port_io.h"
#include "shell_test_support.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/transports.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/jobs/address_form.h"
#include "signsoft/jobs/dial_thread.h"
#include "signsoft/jobs/tests/job_test_support.h"
#include "signsoft/shell/tool_panes.h"
#include "testsupport/sign/sign_endpoints.h"
#include "testsupport/loopback_server.h"
#include "testsupport/scoped_environment.h"

using shelltest::PumpUntil;

namespace {

// Builds one address-book row. The tests below fill it by transport: an RS232 row carries port and
// baud rate in Para1 and Para2, a TCPIP row host and port, a GPRS row its client in Para2, and a
// MODEM row port, rate and phone number in Para1 to Para3.
// TheSignAddressFillsTheLinkFromTheAddressBook checks this layout.
TCommSign Entry(const std::string& address, const std::string& group, const std::string& type,
                const std::string& para1, const std::string& para2, const std::string& para3 = "") {
    TCommSign s;
    s.Address = address;
    s.Group = group;
    s.CommType = type;
    s.Para1 = para1;
    s.Para2 = para2;
    s.Para3 = para3;
    return s;
}

// The dialog over an address book of its own, in an isolated environment (short link
// time-outs, no link or call left over).
class TSetupCommDlgTest : public ::testing::Test {
protected:
    // The form must exist before the dialog, which takes it by reference. PrepareDialThread swaps
    // the dial thread's guard wait for FastSleep, so dial tests do not sit through real waits.
    void SetUp() override {
        form_ = std::make_unique<TAddressForm>(nullptr, book_, env_.Path("data/AddressBook.dat"));
        dialog_ = std::make_unique<TSetupCommDlg>(nullptr, *form_, nullptr);
        dialog_->PrepareDialThread = [](TDialThread& thread) { thread.GuardWait = jobtest::FastSleep; };
    }
    // The dialog is destroyed before the server stops; CancelStopsADialAndLetsItGo relies on its
    // destruction waiting for a dial thread. StopServer runs in every test, including those that
    // never started a server.
    void TearDown() override {
        dialog_.reset();
        StopServer();
    }
    // Runs Execute; act runs once the dialog shows. The result of Execute.
    bool Run(std::function<void(TSetupCommDlg&)> act) {
        // The zero-delay timer fires only once Execute's event loop is running, so act sees the
        // shown dialog. Execute returns only when the dialog closes. Each act therefore ends with
        // OK, Cancel or a connect, unless DialAction already makes the dialog close itself.
        QTimer::singleShot(0, [this, act] { act(*dialog_); });
        return dialog_->Execute();
    }
    // Focus goes to the box and then to the remote-host box, and pending events are processed so
    // the box's focus-out handling (normalising or defaulting its text) runs before the caller
    // checks it. Calling it with edRemoteHost itself moves no focus.
    void Leave(QWidget* box) {
        box->setFocus();
        dialog_->edRemoteHost->setFocus();
        QCoreApplication::processEvents();
    }
    // A string value from the root of the shell's stored settings; empty optional when the value
    // is absent, which EXPECT_FALSE(Text(...)) relies on.
    static std::optional<std::string> Text(const char* name) {
        return shelltest::ShellEnvironment::ReadRootString(name);
    }
    // Starts the program's GPRS server on a free port of the loopback address.
    void StartGprsServer() {
        // The port and address are written before StartServer so the server binds to them. A free
        // port keeps parallel runs from colliding.
        env_.Set([](platform::Registry& r) {
            r.WriteInteger("GPRSServicePort", testsupport::FreePort());
            r.WriteString("GPRSServiceAddress", "127.0.0.1");
        });
        // An ASSERT in a void helper ends only this helper on failure; the calling test goes on.
        ASSERT_TRUE(StartServer());
    }
    // A terminal that registers with the running server (from the loopback address from).
    static std::unique_ptr<testsupport::SimulatedGprsTerminal> ConnectTerminal(const std::string& id,
                                                                                const std::string& name,
                                                                                const std::string& from = "") {
        // identifier is the terminal's ID and textC the name the page shows. from is the loopback
        // source address to connect from; empty leaves the choice to Connect.
        platform::GprsRegistration reg;
        reg.identifier = id;
        reg.textC = name;
        auto terminal = std::make_unique<testsupport::SimulatedGprsTerminal>(reg);
        terminal->Connect("127.0.0.1", RunningServerPort(), from);
        return terminal;
    }
    // Polls the server as the dialog's timer does until the page lists count terminals.
    static bool PollUntilRows(TSetupCommDlg& d, int count) {
        // Each round calls Timer1Timer directly instead of waiting for the dialog's timer. The
        // result is PumpUntil's: whether the row count was reached before it gave up.
        return PumpUntil([&] {
            d.Timer1Timer();
            return d.lvGPRSClients->topLevelItemCount() == count;
        });
    }

    // Members are destroyed in reverse order of declaration. So dialog_ goes before the form it
    // refers to, form_ before book_, and env_, which holds the isolated settings and paths, goes
    // last.
    jobtest::JobEnvironment env_;
    // Records every message box shown, with text and caption, and supplies queued answers
    // (AnswerMessageBox) in order.
    platform::DialogScript script_;
    TAddressBook book_;
    std::unique_ptr<TAddressForm> form_;
    std::unique_ptr<TSetupCommDlg> dialog_;
};

}  // namespace

TEST_F(TSetupCommDlgTest, ThePortBoxChoosesThePageAndIsNormalisedWhenLeft) {
    struct Case {
        const char* typed;
        const char* after;
        const char* page;
        bool addressPanel;
    };
    // Worked cases: "com12" becomes "COM12" and a bare "4" becomes "COM4". "serial" and "COM-3"
    // fall back to "COM1". tcpip and Gprs keep their spelling and pick their pages. jtag hides the
    // sign-address panel. A device path is kept as typed on the Default page.
    const Case cases[] = {
        {"com12", "COM12", "Default", true}, {"serial", "COM1", "Default", true}, {"COM-3", "COM1", "Default", true},
        {"4", "COM4", "Default", true},      {"tcpip", "tcpip", "TCPIP", true},  {"Gprs", "Gprs", "GPRS", true},
        {"jtag", "jtag", "JTAG", false},     {"/dev/ttyUSB1", "/dev/ttyUSB1", "Default", true},
    };
    // Execute returns false because the act ends with Cancel (Button2).
    EXPECT_FALSE(Run([&](TSetupCommDlg& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        for (const Case& c : cases) {
            d.cbComPort->setFocus();
            d.cbComPort->setEditText(c.typed);
            // The page is checked right after typing, before the box is left. The page follows the
            // text as typed, while normalisation waits for focus-out.
            EXPECT_EQ(d.ActivePage(), c.page) << c.typed;
            EXPECT_EQ(!d.pnSignAddress->isHidden(), c.addressPanel) << c.typed;
            Leave(d.cbComPort);
            EXPECT_EQ(d.cbComPort->currentText().toStdString(), c.after) << c.typed;
        }
        d.Button2->click();
    }));
}

// The defaults are COM1 and remote port 5005. The phone number is typed with blanks around it, and
// protocol index 1 is chosen; index 0 is "DQX 3.x".
TEST_F(TSetupCommDlgTest, OkWritesTheSettingsThatTheLinkReads) {
    Run([](TSetupCommDlg& d) {
        EXPECT_EQ(d.cbComPort->currentText(), "COM1");  // defaults
        EXPECT_EQ(d.edRemotePort->text(), "5005");
        d.cbComPort->setEditText("COM7");
        d.cbBaudRate->setEditText("19200");
        d.edSignAddress->setText("12");
        d.edSignGroup->setText("3");
        d.edRemoteHost->setText("127.0.0.1");
        d.edRemotePort->setText("6000");
        d.cbPhoneNumbers->setEditText(" 5551234 ");
        d.edGPRSClient->setText("Pier");
        d.cbProtocol->setCurrentIndex(1);
        d.Button1->click();
    });
    // Read gives what the link takes from storage, so these checks go through the same path a
    // connection does.
    const TLinkSettings link = TLinkSettings::Read();
    EXPECT_EQ(link.ComPort, "COM7");
    EXPECT_EQ(link.BaudRate, 19200);
    EXPECT_EQ(link.SignAddress, 12);
    EXPECT_EQ(link.SignGroup, 3);
    EXPECT_EQ(link.RemoteHost, "127.0.0.1");
    EXPECT_EQ(link.RemotePort, 6000);
    EXPECT_EQ(link.GPRSClient, "Pier");
    // The blanks are trimmed before storing. The list form ends each number with "\r\n", so one
    // number gives "5551234\r\n".
    EXPECT_EQ(Text("Phone"), "5551234");
    EXPECT_EQ(Text("PhoneList"), "5551234\r\n");
    // No target group was chosen, so an empty string is stored rather than nothing.
    EXPECT_EQ(Text("TargetGroup"), "");
    // List index 1, shown as "DQX 2.x", is stored as 2.
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("Protocol"), 2);
    EXPECT_EQ(GetProtocolVersion(), 2) << "the stored choice is this program's";
    // Every protocol locks the half-duplex box (see EveryProtocolOfTheListLocksHalfDuplexOn), so
    // OK writes no HalfDuplex value.
    EXPECT_FALSE(shelltest::ShellEnvironment::ReadRoot("HalfDuplex").has_value()) << "the box was locked";

    // The next opening shows them again; Cancel stores nothing.
    Run([](TSetupCommDlg& d) {
        // The second opening reads the stored values back into the boxes. The phone list holds the
        // one number stored above.
        EXPECT_EQ(d.cbComPort->currentText(), "COM7");
        EXPECT_EQ(d.cbProtocol->currentText(), "DQX 2.x");
        EXPECT_EQ(d.cbPhoneNumbers->count(), 1);
        d.cbComPort->setEditText("COM8");
        d.Button2->click();
    });
    // Cancel after typing COM8 leaves the stored port at COM7.
    EXPECT_EQ(TLinkSettings::Read().ComPort, "COM7");
}

TEST_F(TSetupCommDlgTest, APortNameTypedWithBlanksReachesTheLinkThePageShows) {
    struct Case {
        const char* typed;
        const char* stored;
        const char* page;
        bool tcp;
    };
    // Surrounding blanks are trimmed both for choosing the page and for storing. " tcpip " gives
    // the TCPIP page, stores "tcpip" and builds a TCP/IP link; "GPRS  " gives a GPRS link.
    const Case cases[] = {{" tcpip ", "tcpip", "TCPIP", true}, {"GPRS  ", "GPRS", "GPRS", false}};
    for (const Case& c : cases) {
        Run([&](TSetupCommDlg& d) {
            d.cbComPort->setEditText(c.typed);
            EXPECT_EQ(d.ActivePage(), c.page) << c.typed;
            // A valid host and client are filled in whichever page shows, so OK is not refused on
            // either one.
            d.edRemoteHost->setText("127.0.0.1");
            d.edGPRSClient->setText("Pier");
            d.Button1->click();
        });
        EXPECT_EQ(TLinkSettings::Read().ComPort, c.stored) << c.typed;
        // CreateCommunication builds the link from the stored settings. Its concrete type shows
        // which transport the stored port name selects.
        const std::unique_ptr<TCommunication> link = CreateCommunication(nullptr);
        EXPECT_EQ(dynamic_cast<TTCPIPComms*>(link.get()) != nullptr, c.tcp) << c.typed;
        EXPECT_EQ(dynamic_cast<TGPRSComms*>(link.get()) != nullptr, !c.tcp) << c.typed;
    }
}

TEST_F(TSetupCommDlgTest, EveryProtocolOfTheListLocksHalfDuplexOn) {
    Run([](TSetupCommDlg& d) {
        // Each index is tried, since the lock must hold for every protocol and not only the
        // current one.
        for (int index = 0; index < d.cbProtocol->count(); ++index) {
            d.cbProtocol->setCurrentIndex(index);
            EXPECT_TRUE(d.chkHalfDuplex->isChecked()) << index;
            EXPECT_FALSE(d.chkHalfDuplex->isEnabled()) << index;
        }
        EXPECT_EQ(d.cbProtocol->itemText(0), "DQX 3.x");
        d.Button2->click();
    });
}

// With one group, North, in the book, the target combo lists three entries. Typing an unknown
// group and pressing OK gives exactly one error box and keeps the dialog open. North then closes
// it with OK, so Execute returns true.
TEST_F(TSetupCommDlgTest, AnUnknownTargetGroupKeepsTheDialogOpenOnOkOnly) {
    book_.AddRow(Entry("1", "North", "RS232", "COM2", "9600"));
    int attempts = 0;
    EXPECT_TRUE(Run([&](TSetupCommDlg& d) {
        EXPECT_EQ(d.cbTargetSigns->count(), 3);  // "", "All", "North"
        d.cbTargetSigns->setEditText("South");
        // Once a target group is typed, the port box and Dial are disabled while the protocol
        // stays free.
        EXPECT_FALSE(d.cbComPort->isEnabled()) << "a target group decides the transport";
        EXPECT_FALSE(d.btnDial->isEnabled());
        EXPECT_TRUE(d.cbProtocol->isEnabled());
        d.Button1->click();
        ++attempts;
        EXPECT_TRUE(d.isVisible());
        d.cbTargetSigns->setEditText("North");
        d.Button1->click();
    }));
    // The whole first run produced one box: only the OK with "South" was refused.
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Target signs \"South\" does not exist.");
    EXPECT_EQ(script_.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(Text("TargetGroup"), "North");

    // Cancel does not check the target group, so "Nowhere" causes no box, and the stored group
    // stays North.
    EXPECT_FALSE(Run([&](TSetupCommDlg& d) {
        EXPECT_EQ(d.cbTargetSigns->currentText(), "North");
        d.cbTargetSigns->setEditText("Nowhere");
        d.Button2->click();
    }));
    EXPECT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(Text("TargetGroup"), "North");
}

TEST_F(TSetupCommDlgTest, TheSignAddressFillsTheLinkFromTheAddressBook) {
    // Three rows for addresses 4, 5 and 6, one per transport. Typing an address fills the link
    // boxes from the matching row and switches the page.
    book_.AddRow(Entry("4", "", "TCPIP", "10.1.1.4", "5006"));
    book_.AddRow(Entry("5", "", "GPRS", "", "dtu-5"));
    book_.AddRow(Entry("6", "", "MODEM", "COM3", "2400", "777"));
    Run([this](TSetupCommDlg& d) {
        d.edSignAddress->setText("4");
        EXPECT_EQ(d.cbComPort->currentText(), "TCPIP");
        EXPECT_EQ(d.ActivePage(), "TCPIP");
        EXPECT_EQ(d.edRemoteHost->text(), "10.1.1.4");
        EXPECT_EQ(d.edRemotePort->text(), "5006");
        d.edSignAddress->setText("5");
        EXPECT_EQ(d.ActivePage(), "GPRS");
        EXPECT_EQ(d.edGPRSClient->text(), "dtu-5");
        d.edSignAddress->setText("6");
        EXPECT_EQ(d.cbComPort->currentText(), "COM3");
        EXPECT_EQ(d.cbBaudRate->currentText(), "2400");
        EXPECT_EQ(d.cbPhoneNumbers->currentText(), "777");
        // Address 9 matches no row, so every box keeps what address 6 put there.
        d.edSignAddress->setText("9");  // nobody: nothing changes
        EXPECT_EQ(d.cbComPort->currentText(), "COM3");
        // Leaving with "9" keeps it, because it is a number. The non-numbers that follow are
        // replaced on focus-out: address "x" by 1, group "g" by 0 and baud "fast" by 9600.
        Leave(d.edSignAddress);
        d.edSignAddress->setFocus();
        d.edSignAddress->setText("x");
        Leave(d.edSignAddress);
        EXPECT_EQ(d.edSignAddress->text(), "1");
        d.edSignGroup->setFocus();
        d.edSignGroup->setText("g");
        Leave(d.edSignGroup);
        EXPECT_EQ(d.edSignGroup->text(), "0");
        d.cbBaudRate->setFocus();
        d.cbBaudRate->setEditText("fast");
        Leave(d.cbBaudRate);
        EXPECT_EQ(d.cbBaudRate->currentText(), "9600");
        d.Button2->click();
    });
}

TEST_F(TSetupCommDlgTest, AnAddressOrGroupBeyondOneByteIsRefusedAtOkAndNeverStored) {
    // The header carries each in one byte: 256 would become 0, the address every sign
    // accepts, and 999 another sign. Such a number is refused, naming its field and range,
    // whether OK comes by Enter (the box not left), by a click or after leaving the box; a
    // non-number left by Tab becomes the default in sight, but reaching OK straight from the
    // box it is refused too.
    enum How { Enter, Click, TabThenClick };
    struct Case {
        const char* address;
        const char* group;
        How how;
        const char* refusal;  // nullptr: stored
    };
    const char* const addressRange = "Sign Address must be a number from 0 to 255.";
    const char* const groupRange = "Sign Group must be a number from 0 to 255.";
    // Both ends of the accepted range are covered: 255/255 and 0/0 are stored, 256 and -1 are
    // refused. An empty address is refused as well, like a trailing letter in "12a".
    const Case cases[] = {
        {"999", "0", Enter, addressRange},
        {"999", "0", Click, addressRange},
        {"999", "0", TabThenClick, addressRange},
        {"256", "0", TabThenClick, addressRange},
        {"-1", "0", Click, addressRange},
        {"12a", "0", Enter, addressRange},
        {"12a", "0", Click, addressRange},
        {"", "0", Click, addressRange},
        {"7", "257", Enter, groupRange},
        {"7", "-1", TabThenClick, groupRange},
        {"7", "g", Click, groupRange},
        {"255", "255", Click, nullptr},
        {"0", "0", Enter, nullptr},
    };
    for (const Case& c : cases) {
        // how is printed as its enumerator value: Enter is 0, Click 1 and TabThenClick 2.
        SCOPED_TRACE(std::string(c.address) + " / " + c.group + " / " + std::to_string(c.how));
        // Known values 5 and 6 are stored before each case, so a refusal can be proven by these
        // staying unchanged.
        env_.Set([](platform::Registry& r) {
            r.WriteInteger("SignAddress", 5);
            r.WriteInteger("SignGroup", 6);
        });
        // script_ keeps every box across cases, so each case counts only the boxes it adds.
        const size_t boxes = script_.MessageBoxes().size();
        const bool ok = Run([&](TSetupCommDlg& d) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            // Focus starts in the group box only for group refusals; every other case, accepted
            // ones included, types into the address box.
            QLineEdit* typedIn = c.refusal == groupRange ? d.edSignGroup : d.edSignAddress;
            d.edSignAddress->setText(c.address);
            d.edSignGroup->setText(c.group);
            typedIn->setFocus();
            if (c.how == TabThenClick) {
                // Tab leaves the box, yet a number stays as typed even when out of range. Only
                // non-numbers are replaced on leaving, and each TabThenClick case uses a number.
                QTest::keyClick(typedIn, Qt::Key_Tab);
                EXPECT_EQ(typedIn->text(), typedIn == d.edSignGroup ? c.group : c.address) << "a number stays";
            }
            if (c.how == Enter)
                QTest::keyClick(typedIn, Qt::Key_Return);
            else
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            // An accepted OK hides the dialog, and returning ends act; Execute then returns true.
            if (!d.isVisible()) return;
            // Staying visible is correct only for a case that expects a refusal.
            ASSERT_TRUE(c.refusal);
            // Refused: the dialog stays with the box to correct, still showing what was typed.
            EXPECT_TRUE(typedIn->hasFocus());
            EXPECT_EQ(typedIn->text(), typedIn == d.edSignGroup ? c.group : c.address);
            d.Button2->click();
        });
        if (c.refusal) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script_.MessageBoxes().back().text, c.refusal);
            EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("SignAddress"), 5);
            EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("SignGroup"), 6);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(script_.MessageBoxes().size(), boxes);
            // The stored numbers reach the link unchanged: "255" gives Address 255, not a value
            // wrapped into one byte.
            const std::unique_ptr<TCommunication> link = CreateCommunication(nullptr);
            EXPECT_EQ(std::to_string(link->Address), c.address);
            EXPECT_EQ(std::to_string(link->Group), c.group);
        }
    }

    // Dial saves first: an address the link cannot take stops it there, in the status line.
    env_.Set([](platform::Registry& r) { r.WriteInteger("SignAddress", 5); });
    Run([](TSetupCommDlg& d) {
        d.edSignAddress->setText("999");
        d.cbPhoneNumbers->setEditText("5551234");
        d.btnDial->click();
        EXPECT_EQ(d.labDialStatus->text(), "Sign Address must be a number from 0 to 255.");
        // The refusal stops Dial before any dial thread is made.
        EXPECT_EQ(d.DialThread(), nullptr);
        d.Button2->click();
    });
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("SignAddress"), 5);
    // The refused 999 was never stored, so the stored address is still not the broadcast one.
    EXPECT_FALSE(IsBroadcastAddress());
}

TEST_F(TSetupCommDlgTest, APortOrBaudRateTheLinkCannotTakeIsRefusedAtOkAndNeverStored) {
    struct Case {
        const char* port;
        const char* baud;
        const char* refusal;  // nullptr: stored
    };
    const Case cases[] = {
        {"99999", "9600", "Remote Port must be a number from 1 to 65535."},
        {"65536", "9600", "Remote Port must be a number from 1 to 65535."},
        {"0", "9600", "Remote Port must be a number from 1 to 65535."},
        {"-1", "9600", "Remote Port must be a number from 1 to 65535."},
        {"port", "9600", "Remote Port must be a number from 1 to 65535."},
        {"", "9600", "Remote Port must be a number from 1 to 65535."},
        {"5005", "0", "Baud Rate must be a number of at least 1."},
        {"5005", "-5", "Baud Rate must be a number of at least 1."},
        {"1", "9600", nullptr},
        {"65535", "9600", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.baud);
        // Both values are deleted before each case, so their absence afterwards proves a refusal
        // stored nothing.
        env_.Set([](platform::Registry& r) {
            r.DeleteValue("RemotePort");
            r.DeleteValue("BaudRate");
        });
        const size_t boxes = script_.MessageBoxes().size();
        const bool ok = Run([&](TSetupCommDlg& d) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            d.cbComPort->setEditText("TCPIP");
            d.edRemoteHost->setText("127.0.0.1");
            d.edRemotePort->setText(c.port);
            d.cbBaudRate->setEditText(c.baud);
            d.Button1->click();
            if (!d.isVisible()) return;
            ASSERT_TRUE(c.refusal);
            // Refused: the dialog stays with the box to correct; Cancel leaves.
            QWidget* box = c.refusal[0] == 'R' ? static_cast<QWidget*>(d.edRemotePort) : d.cbBaudRate;
            EXPECT_TRUE(box->hasFocus());
            d.Button2->click();
        });
        if (c.refusal) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script_.MessageBoxes().back().text, c.refusal);
            EXPECT_FALSE(shelltest::ShellEnvironment::ReadRoot("RemotePort"));
            EXPECT_FALSE(shelltest::ShellEnvironment::ReadRoot("BaudRate"));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(script_.MessageBoxes().size(), boxes);
            const std::unique_ptr<TCommunication> link = CreateCommunication(nullptr);
            auto* tcp = dynamic_cast<TTCPIPComms*>(link.get());
            ASSERT_NE(tcp, nullptr);
            // Port() of the built link equals the typed number, including the bounds 1 and 65535.
            EXPECT_EQ(std::to_string(tcp->Port()), c.port);
        }
    }

    // Dial saves the settings first: a port the link cannot take stops it there, said in
    // the status line, with nothing stored and no call.
    Run([](TSetupCommDlg& d) {
        d.edRemotePort->setText("99999");
        d.cbPhoneNumbers->setEditText("5551234");
        d.btnDial->click();
        EXPECT_EQ(d.labDialStatus->text(), "Remote Port must be a number from 1 to 65535.");
        EXPECT_EQ(d.DialThread(), nullptr);
        d.Button2->click();
    });
    // The refused 99999 stored nothing. RemotePort still holds 65535, which the loop's last
    // accepted case stored.
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("RemotePort"), 65535);
    // The typed phone number was not saved either, because Dial stopped at the refusal.
    EXPECT_NE(Text("Phone"), "5551234");
}

// A rate no serial port runs at, or a host no link can reach, is refused at OK like the
// other fields, naming the field, and nothing is stored; what a link can use is stored.
TEST_F(TSetupCommDlgTest, ABaudRateOrHostNoLinkCanUseIsRefusedAtOkAndNeverStored) {
    // The one refusal text for any rate outside this list. 115201 is refused although 115200 is
    // accepted, and 1 is refused even on the TCPIP page, so the rate is checked whatever page
    // shows.
    const std::string baudRefusal =
        "Baud Rate must be one of 50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 14400, 19200, "
        "28800, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, "
        "2500000, 3000000, 3500000 or 4000000.";
    // Builds the host refusal with the typed host quoted, as the error box must show it.
    auto hostRefusal = [](const std::string& host) {
        return "Remote Host \"" + host +
               "\" is not a host name or an address (an IPv4 address is four numbers from 0 to 255).";
    };
    struct Case {
        const char* port;  // of the box
        const char* baud;
        const char* host;
        std::string refusal;  // empty: stored
    };
    const Case cases[] = {
        {"COM1", "999", "127.0.0.1", baudRefusal},
        {"COM1", "115201", "127.0.0.1", baudRefusal},
        {"TCPIP", "1", "127.0.0.1", baudRefusal},
        {"TCPIP", "9600", "999.1.1.1", hostRefusal("999.1.1.1")},
        {"TCPIP", "9600", "10.0.0.256", hostRefusal("10.0.0.256")},
        {"TCPIP", "9600", "sign host", hostRefusal("sign host")},
        {"TCPIP", "9600", "-sign.example", hostRefusal("-sign.example")},
        {"COM1", "9600", "1.2.3.999", hostRefusal("1.2.3.999")},
        {"COM1", "14400", "127.0.0.1", ""},
        {"COM1", "2400", "127.0.0.1", ""},
        {"COM1", "230400", "127.0.0.1", ""},
        {"TCPIP", "9600", "sign-7.example.com", ""},
        {"TCPIP", "9600", "::1", ""},
        {"TCPIP", "9600", "", ""},  // the link's default host
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.baud + " / " + c.host);
        env_.Set([](platform::Registry& r) {
            r.DeleteValue("RemoteHost");
            r.DeleteValue("BaudRate");
        });
        const size_t boxes = script_.MessageBoxes().size();
        const bool ok = Run([&](TSetupCommDlg& d) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            d.cbComPort->setEditText(c.port);
            d.edRemoteHost->setText(c.host);
            d.cbBaudRate->setEditText(c.baud);
            d.Button1->click();
            if (!d.isVisible()) return;
            ASSERT_FALSE(c.refusal.empty());
            // As for the port, 'R' picks the Remote Host box; otherwise the refusal belongs to the
            // baud-rate box.
            QWidget* box = c.refusal[0] == 'R' ? static_cast<QWidget*>(d.edRemoteHost) : d.cbBaudRate;
            EXPECT_TRUE(box->hasFocus());
            d.Button2->click();
        });
        if (!c.refusal.empty()) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script_.MessageBoxes().back().text, c.refusal);
            EXPECT_FALSE(shelltest::ShellEnvironment::ReadRoot("BaudRate"));
            EXPECT_FALSE(Text("RemoteHost"));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(script_.MessageBoxes().size(), boxes);
            EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("BaudRate"), std::stoi(c.baud));
            // value_or("-") tells an empty stored host from an absent one. The empty case must
            // store an empty string, not leave the value missing.
            EXPECT_EQ(Text("RemoteHost").value_or("-"), c.host);
        }
    }

    // Stored values no link can use are not shown: the defaults are.
    env_.Set([](platform::Registry& r) {
        // Stored values that fail the same checks are replaced in the boxes by defaults: rate 9600
        // and the link's default host.
        r.WriteInteger("BaudRate", 999);
        r.WriteString("RemoteHost", "999.1.1.1");
    });
    Run([](TSetupCommDlg& d) {
        EXPECT_EQ(d.cbBaudRate->currentText(), "9600");
        EXPECT_EQ(d.edRemoteHost->text().toStdString(), TTCPIPComms::kDefaultHost);
        d.Button2->click();
    });
}

TEST_F(TSetupCommDlgTest, StoredValuesTheLinkCannotTakeShowTheDefaults) {
    // Each stored value is out of range for the link: port 99999, rate -5, address 300 and group
    // -1.
    env_.Set([](platform::Registry& r) {
        r.WriteInteger("RemotePort", 99999);
        r.WriteInteger("BaudRate", -5);
        r.WriteInteger("SignAddress", 300);
        r.WriteInteger("SignGroup", -1);
    });
    Run([](TSetupCommDlg& d) {
        EXPECT_EQ(d.edRemotePort->text(), "5005");
        EXPECT_EQ(d.cbBaudRate->currentText(), "9600");
        EXPECT_EQ(d.edSignAddress->text(), "1");
        EXPECT_EQ(d.edSignGroup->text(), "0");
        // OK with the defaults in sight writes those defaults back, replacing the unusable values.
        d.Button1->click();
    });
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("RemotePort"), 5005);
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("BaudRate"), 9600);
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("SignAddress"), 1);
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("SignGroup"), 0);
}

TEST_F(TSetupCommDlgTest, ThePhoneListKeepsDialledNumbersAndDeleteRemovesOne) {
    // Two stored numbers separated by "\r\n" give two list entries.
    env_.Set([](platform::Registry& r) { r.WriteString("PhoneList", "111\r\n222\r\n"); });
    Run([](TSetupCommDlg& d) {
        ASSERT_EQ(d.cbPhoneNumbers->count(), 2);
        d.cbPhoneNumbers->setFocus();
        d.cbPhoneNumbers->setCurrentIndex(0);
        // Delete on the current entry, "111", removes it from the list and leaves "222".
        QTest::keyClick(d.cbPhoneNumbers, Qt::Key_Delete);
        EXPECT_EQ(d.cbPhoneNumbers->count(), 1);
        EXPECT_EQ(d.cbPhoneNumbers->itemText(0), "222");
        d.cbPhoneNumbers->setEditText("");
        // Typed keys are filtered: the 'a' is dropped while the comma is kept, giving "33,3".
        QTest::keyClicks(d.cbPhoneNumbers, "33a,3");
        EXPECT_EQ(d.cbPhoneNumbers->currentText(), "33,3");
        d.Button1->click();
    });
    // OK stores the remaining entries followed by the number just typed.
    EXPECT_EQ(Text("PhoneList"), "222\r\n33,3\r\n");
}

TEST_F(TSetupCommDlgTest, ModemAnsweringNoCarrierStaysUnconnected) {
    jobtest::ModemRig rig(3);
    // The serial settings point at the simulated modem's port.
    env_.UseSerialSettings(rig.Entry("1", 1, "").Para1);
    // A DialAction and DialNumber set before Execute make the dialog dial as soon as it shows.
    // Dial stays disabled while that runs.
    dialog_->DialAction = TSetupCommDlg::daDial;
    dialog_->DialNumber = "999";
    std::string status;
    EXPECT_FALSE(Run([&](TSetupCommDlg& d) {
        EXPECT_FALSE(d.btnDial->isEnabled());
        // Waits until the dial thread has ended; no sign answers 999, so the modem reports NO
        // CARRIER.
        PumpUntil([&] { return d.DialThread() == nullptr; }, 20000);
        status = d.labDialStatus->text().toStdString();
        EXPECT_TRUE(d.isVisible()) << "no call: the dialog stays";
        EXPECT_TRUE(d.btnDial->isEnabled());
        EXPECT_FALSE(d.btnHungup->isEnabled());
        d.Button2->click();
    }));
    EXPECT_EQ(status, "Dialing...NO CARRIER");
    EXPECT_FALSE(ModemConnected);
    EXPECT_FALSE(ActiveCommunication.Held());
    // After the dial both are cleared, so the next opening does not dial again.
    EXPECT_EQ(dialog_->DialAction, TSetupCommDlg::daNone);
    EXPECT_TRUE(dialog_->DialNumber.empty());
}

TEST_F(TSetupCommDlgTest, ConnectClosesTheDialogAndHangingUpEndsTheCall) {
    jobtest::ModemRig rig(3);
    // A sign answers 5551234, so dialling it connects.
    rig.AddSign("5551234", 1);
    env_.UseSerialSettings(rig.Entry("1", 1, "").Para1);
    // Dial from the dialog's own button: the dialog closes itself as with OK.
    EXPECT_TRUE(Run([&](TSetupCommDlg& d) {
        d.cbPhoneNumbers->setEditText("5551234");
        d.btnDial->click();
        EXPECT_TRUE(d.btnHungup->isEnabled());
        // While the call is up, hang-up is enabled and the port box locked.
        EXPECT_FALSE(d.cbComPort->isEnabled());
    }));
    EXPECT_TRUE(ModemConnected);
    // The status line shows the modem's answer after "Dialing...".
    EXPECT_EQ(dialog_->labDialStatus->text(), "Dialing...CONNECT 9600");
    EXPECT_EQ(Text("PhoneList"), "5551234\r\n");
    ASSERT_TRUE(ActiveCommunication.Held());

    // Open again while connected: hang-up is offered, dialling is not; OK moves the open link
    // to the new address at once.
    EXPECT_TRUE(Run([&](TSetupCommDlg& d) {
        EXPECT_FALSE(d.btnDial->isEnabled());
        EXPECT_TRUE(d.btnHungup->isEnabled());
        d.edSignAddress->setText("7");
        d.Button1->click();
    }));
    // The held link took address 7 from OK without being reopened.
    EXPECT_EQ(ActiveCommunication.Get()->Address, 7);

    dialog_->DialAction = TSetupCommDlg::daHangUp;
    // An empty act suffices: with daHangUp the dialog hangs up and closes itself, and Execute
    // returns true.
    EXPECT_TRUE(Run([](TSetupCommDlg&) {}));
    EXPECT_FALSE(ModemConnected);
    EXPECT_FALSE(ActiveCommunication.Held());
    // Exactly one hang-up reached the modem.
    EXPECT_EQ(rig.Modem().HangUps(), 1);
    EXPECT_EQ(dialog_->labDialStatus->text(), "Hanging up...OK");
}

TEST_F(TSetupCommDlgTest, CancelStopsADialAndLetsItGo) {
    jobtest::ModemRig rig(3);
    env_.UseSerialSettings(rig.Entry("1", 1, "").Para1);
    // A job holds the link, so the dial waits for it until cancelled.
    TCommunication* held = ActiveCommunication.Take(CreateCommunication(nullptr), {});
    EXPECT_FALSE(Run([&](TSetupCommDlg& d) {
        d.cbPhoneNumbers->setEditText("5551234");
        d.btnDial->click();
        ASSERT_NE(d.DialThread(), nullptr);
        // OK does not close the dialog while a dial is pending.
        d.Button1->click();  // OK waits for the dial
        EXPECT_TRUE(d.isVisible());
        d.Button2->click();
    }));
    EXPECT_EQ(dialog_->DialThread(), nullptr);
    // Destroying the dialog waits for the stopped thread. Only after that is it sure the thread
    // neither dialled nor took the held link.
    dialog_.reset();  // waits for the stopped thread
    EXPECT_EQ(ActiveCommunication.Get(), held);
    EXPECT_TRUE(rig.Modem().Dialled().empty());
    // ActiveCommunication outlives this test, so the link is released here.
    ActiveCommunication.Free();
}

TEST_F(TSetupCommDlgTest, TheSettingsAreFreeAgainOnceNoCallIsUp) {
    jobtest::ModemRig rig(3);
    rig.AddSign("5551234", 1);
    env_.UseSerialSettings(rig.Entry("1", 1, "").Para1);
    book_.AddRow(Entry("3", "North", "RS232", "COM1", "9600"));
    // Every setting box and Dial must be enabled and Hang-up disabled. after names the scenario in
    // failure messages.
    auto expectFree = [](TSetupCommDlg& d, const char* after) {
        for (QWidget* w : std::initializer_list<QWidget*>{d.cbTargetSigns, d.cbProtocol, d.cbComPort, d.cbBaudRate,
                                                          d.cbPhoneNumbers, d.btnDial})
            EXPECT_TRUE(w->isEnabled()) << after << ": " << w->metaObject()->className();
        EXPECT_FALSE(d.btnHungup->isEnabled()) << after;
    };

    // A dial the user cancelled: it waits for a link another job holds.
    TCommunication* held = ActiveCommunication.Take(CreateCommunication(nullptr), {});
    EXPECT_FALSE(Run([&](TSetupCommDlg& d) {
        d.cbPhoneNumbers->setEditText("5551234");
        d.btnDial->click();
        d.Button2->click();
    }));
    ASSERT_EQ(ActiveCommunication.Get(), held);
    // The link is released before the dialog opens again, so the dialog sees neither a call nor a
    // held link.
    ActiveCommunication.Free();
    EXPECT_FALSE(Run([&](TSetupCommDlg& d) {
        expectFree(d, "a cancelled dial");
        d.Button2->click();
    }));

    // A call that a job hung up.
    EXPECT_TRUE(Run([&](TSetupCommDlg& d) {
        d.cbPhoneNumbers->setEditText("5551234");
        d.btnDial->click();
    }));
    ASSERT_TRUE(ModemConnected);
    // Scenario two: a job hanging up is simulated by clearing the connected flag and releasing the
    // link. The next opening must then free the settings.
    ModemConnected = false;
    ActiveCommunication.Free();
    EXPECT_FALSE(Run([&](TSetupCommDlg& d) {
        expectFree(d, "a call hung up elsewhere");
        d.Button2->click();
    }));
}

TEST_F(TSetupCommDlgTest, JtagWithoutAPortDeviceAsksForTheDriver) {
    // A real parallel port the test can open would not need the driver, so the test is skipped on
    // such a machine.
    for (const char* device : {"/dev/parport0", "/dev/parport1", "/dev/parport2"})
        if (::access(device, R_OK | W_OK) == 0) GTEST_SKIP() << "this machine has a parallel port";
    // The installer beside the program leaves a mark when it runs.
    const std::string installDir = env_.Path("install/");
    std::filesystem::create_directories(installDir);
    testsupport::ScopedEnvironment install("LEDSUITE_INSTALL_DIR", installDir);
    const std::string mark = env_.Path("installer-ran");
    {
        std::ofstream script(installDir + "port95nt.exe");
        script << "#!/bin/sh\ntouch '" << mark << "'\n";
    }
    ::chmod((installDir + "port95nt.exe").c_str(), 0700);
    // Answers are consumed in order: the first OK's question gets No, the second gets Yes.
    script_.AnswerMessageBox(platform::IDNO);
    script_.AnswerMessageBox(platform::IDYES);
    EXPECT_TRUE(Run([](TSetupCommDlg& d) {
        d.cbComPort->setEditText("jtag");
        d.Button1->click();  // No: stays
        EXPECT_TRUE(d.isVisible());
        d.Button1->click();  // Yes: the installer runs, the dialog closes
    }));
    ASSERT_EQ(script_.MessageBoxes().size(), 2u);
    EXPECT_EQ(script_.MessageBoxes()[0].caption, "Install Driver");
    // The first 56 characters are the first line of the message with its "\r\n", so only that line
    // is compared.
    EXPECT_EQ(script_.MessageBoxes()[0].text.substr(0, 56),
              "JTAG connection require the DriverLINX Port IO Driver.\r\n");
    // OK stored the port even though the installer had only been started.
    EXPECT_EQ(Text("ComPort"), "jtag");
    // The installer runs apart from the dialog, so the test waits for its mark.
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(mark); }, 30000));
}

TEST_F(TSetupCommDlgTest, TheGprsPageListsTheServersTerminals) {
    StartGprsServer();
    auto pierTerminal = ConnectTerminal("860001", "Pier", "127.0.0.7");
    auto namelessTerminal = ConnectTerminal("860002", "", "127.0.0.8");
    Run([&](TSetupCommDlg& d) {
        EXPECT_TRUE(d.Timer1->isActive()) << "polling while the server runs";
        ASSERT_TRUE(PollUntilRows(d, 2));
        // The rows in order of connection, which the two terminals may have in either order.
        QTreeWidgetItem* pier = d.lvGPRSClients->findItems("860001", Qt::MatchExactly, 4).value(0);
        QTreeWidgetItem* nameless = d.lvGPRSClients->findItems("860002", Qt::MatchExactly, 4).value(0);
        ASSERT_TRUE(pier && nameless);
        EXPECT_EQ(pier->text(0).toStdString(), "Pier");
        EXPECT_EQ(pier->text(1).toStdString(), "127.0.0.7") << "the address it connects from";
        d.cbComPort->setEditText("GPRS");
        // Typing a client on the GPRS page selects the row that client reaches, here by address.
        d.edGPRSClient->setText("127.0.0.7");
        ASSERT_EQ(d.lvGPRSClients->selectedItems().size(), 1);
        EXPECT_EQ(d.lvGPRSClients->selectedItems()[0], pier);
        // Picking a row fills the box with its name. For a nameless terminal it uses the address
        // instead.
        d.lvGPRSClients->setCurrentItem(nameless);
        EXPECT_EQ(d.edGPRSClient->text().toStdString(), "127.0.0.8") << "no name: the IP";
        // Stopping the server stops polling and empties the list; the box keeps what was chosen,
        // and OK stores it.
        StopServer();
        EXPECT_FALSE(d.Timer1->isActive());
        EXPECT_EQ(d.lvGPRSClients->topLevelItemCount(), 0);
        d.Button1->click();
    });
    EXPECT_EQ(TLinkSettings::Read().GPRSClient, "127.0.0.8");
}

TEST_F(TSetupCommDlgTest, ATerminalThatLeavesLeavesThePage) {
    StartGprsServer();
    std::map<std::string, std::unique_ptr<testsupport::SimulatedGprsTerminal>> terminals;
    // Each terminal's ID is "86" followed by its name. Erasing a terminal from the map destroys it
    // and so disconnects it.
    for (const char* name : {"Pier", "Quay"}) terminals[name] = ConnectTerminal(std::string("86") + name, name);
    Run([&](TSetupCommDlg& d) {
        ASSERT_TRUE(PollUntilRows(d, 2));
        d.cbComPort->setEditText("GPRS");
        d.edGPRSClient->setText("Quay");
        terminals.erase("Pier");
        EXPECT_TRUE(PollUntilRows(d, 1));
        EXPECT_EQ(d.lvGPRSClients->topLevelItem(0)->text(0), "Quay");
        // After the poll rebuilds the list, the row for the typed client is selected again.
        EXPECT_TRUE(d.lvGPRSClients->topLevelItem(0)->isSelected()) << "the chosen terminal stays chosen";
        terminals.erase("Quay");
        EXPECT_TRUE(PollUntilRows(d, 0));
        // The box is not cleared when its terminal leaves the list.
        EXPECT_EQ(d.edGPRSClient->text(), "Quay");
        d.Button2->click();
    });
    StopServer();
}

TEST_F(TSetupCommDlgTest, TerminalsThatAnswerToOneNameEachShowWithTheirAddress) {
    StartGprsServer();
    auto first = ConnectTerminal("860001", "Quay", "127.0.0.1");
    auto second = ConnectTerminal("860099", "Quay", "127.0.0.3");
    Run([&](TSetupCommDlg& d) {
        EXPECT_TRUE(PollUntilRows(d, 2));
        // A set is compared because the order in which the terminals connected is not fixed.
        std::set<std::string> rows;
        for (int i = 0; i < d.lvGPRSClients->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = d.lvGPRSClients->topLevelItem(i);
            rows.insert((row->text(0) + " " + row->text(1) + " " + row->text(4)).toStdString());
        }
        EXPECT_EQ(rows, (std::set<std::string>{"Quay 127.0.0.1 860001", "Quay 127.0.0.3 860099"}));
        // A row is marked for the terminal a name reaches: none for a name both answer to.
        d.cbComPort->setEditText("GPRS");
        d.edGPRSClient->setText("Quay");
        // A name two terminals answer to reaches neither, so no row is marked. An ID reaches
        // exactly one.
        EXPECT_TRUE(d.lvGPRSClients->selectedItems().isEmpty());
        d.edGPRSClient->setText("860099");
        ASSERT_EQ(d.lvGPRSClients->selectedItems().size(), 1);
        EXPECT_EQ(d.lvGPRSClients->selectedItems()[0]->text(1), "127.0.0.3");
        d.Button2->click();
    });
}

// What a label shows of its text: Qt takes a text that looks like markup as markup.
QString ShownText(const QLabel& label) {
    // With AutoText, Qt::mightBeRichText decides by looking at the text, so a name such as
    // "<b>Pier</b>" can turn the label into markup.
    const bool markup = label.textFormat() == Qt::RichText ||
                        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    // For markup, the visible text is what the HTML fragment renders as plain text; otherwise it
    // is the text itself.
    return markup ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
}

// The refusal shows the claimant's texts as they are, markup included: a name such as
// "<font color=...>" never hides the rest of it.
TEST_F(TSetupCommDlgTest, AClaimOfAConnectedTerminalsIdentifierShowsAsRefused) {
    StartGprsServer();
    auto sign = ConnectTerminal("860001", "Pier", "127.0.0.7");
    Run([&](TSetupCommDlg& d) {
        EXPECT_TRUE(PollUntilRows(d, 1));
        // Before any claim the refused label is empty.
        EXPECT_TRUE(d.labGPRSRefused->text().isEmpty());
        for (const char* name : {"Pier", "<b>Pier</b>", "<font color=#f0f0f0>Pier", "&lt;Pier"}) {
            SCOPED_TRACE(name);
            // The expected refusal: claimed ID, claimant's name and address, and the address of
            // the terminal holding the ID.
            const QString refusal = QString("Refused ID 860001 (\"%1\") from 127.0.0.9: the terminal at 127.0.0.7 holds that ID.").arg(name);
            // Each stranger claims the held ID from another address. It is destroyed at the end of
            // its iteration.
            auto stranger = ConnectTerminal("860001", name, "127.0.0.9");
            EXPECT_TRUE(PumpUntil([&] {
                d.Timer1Timer();
                return d.labGPRSRefused->text().endsWith(refusal);
            })) << d.labGPRSRefused->text().toStdString();
            // Both the raw label text and what it shows must end with the refusal; that holds only
            // if markup in the name is shown as plain text.
            EXPECT_TRUE(ShownText(*d.labGPRSRefused).endsWith(refusal)) << ShownText(*d.labGPRSRefused).toStdString();
        }
        // No claim replaced the holder: one row remains, at the first terminal's address.
        EXPECT_EQ(d.lvGPRSClients->topLevelItemCount(), 1);
        EXPECT_EQ(d.lvGPRSClients->topLevelItem(0)->text(1), "127.0.0.7");
        d.Button2->click();
    });
}

// A stranger's name turned around by U+202E would read "Lobby" beside the sign's: the page
// writes out what does not show, a row picked puts what it shows in the box, and names that
// differ only by what does not show, or that such characters may show as another, are one
// name, which reaches none of them.
TEST_F(TSetupCommDlgTest, NamesShowWhatDoesNotShowAndLookAlikesAreOneName) {
    StartGprsServer();
    auto sign = ConnectTerminal("860001", "Lobby", "127.0.0.7");
    auto turned = ConnectTerminal("860002", "\u202EybboL", "127.0.0.8");
    auto lookAlike = ConnectTerminal("860003", "Lob\u200Bby", "127.0.0.9");
    Run([&](TSetupCommDlg& d) {
        ASSERT_TRUE(PollUntilRows(d, 3));
        std::set<std::string> names;
        for (int i = 0; i < d.lvGPRSClients->topLevelItemCount(); ++i)
            names.insert(d.lvGPRSClients->topLevelItem(i)->text(0).toStdString());
        EXPECT_EQ(names, (std::set<std::string>{"Lobby", "\\u202EybboL", "Lob\\u200Bby"}));
        d.cbComPort->setEditText("GPRS");
        d.edGPRSClient->setText("Lobby");
        EXPECT_TRUE(d.lvGPRSClients->selectedItems().isEmpty()) << "three answer to Lobby";
        // The row is found by its ID column, since the shown names are escaped.
        d.lvGPRSClients->setCurrentItem(d.lvGPRSClients->findItems("860002", Qt::MatchExactly, 4).value(0));
        EXPECT_EQ(d.edGPRSClient->text().toStdString(), "\\u202EybboL");
        d.Button1->click();
    });
    const std::string chosen = TLinkSettings::Read().GPRSClient;
    // The stored client is the escaped text the row showed, not the raw name.
    EXPECT_EQ(chosen, "\\u202EybboL");
    for (const std::string& name : {chosen, std::string("Lobby")}) {
        try {
            // FindClient must refuse both the chosen name and plain "Lobby". Its exception names
            // all three IDs, as the three names count as one.
            FindClient(name);
            ADD_FAILURE() << name << " names one terminal";
        } catch (const platform::Exception& e) {
            for (const char* id : {"860001", "860002", "860003"})
                EXPECT_NE(e.Message().find(std::string("ID ") + id), std::string::npos) << e.Message();
        }
    }
}

TEST_F(TSetupCommDlgTest, TheAddressBookButtonRefreshesTheTargetGroups) {
    book_.AddRow(Entry("1", "North", "RS232", "COM2", "9600"));
    env_.UseTargetGroup("North");
    Run([&](TSetupCommDlg& d) {
        EXPECT_EQ(d.cbTargetSigns->currentText(), "North");
        // The zero-delay timer fires inside the address-book form's own loop once BitBtn1 opens
        // it. It deletes the only row and closes the form.
        QTimer::singleShot(0, [&] {
            form_->ListView1->selectRow(0);
            form_->btnDelete->click();
            form_->btnClose->click();
        });
        d.BitBtn1->click();
        // After the form closes the target list is rebuilt from the book, which is now empty. The
        // group typed before is cleared, and the port box is free again.
        EXPECT_EQ(d.cbTargetSigns->count(), 0);
        EXPECT_EQ(d.cbTargetSigns->currentText(), "") << "the group is gone";
        EXPECT_TRUE(d.cbComPort->isEnabled());
        d.Button2->click();
    });
}

TEST_F(TSetupCommDlgTest, TerminalsAreTakenInWhenTheServerStartedBeforeTheDialogWasMade) {
    // At start-up the GPRS settings start the server before this dialog exists; terminals
    // must still be taken in, or a send to one fails until the dialog has been opened.
    env_.Set([](platform::Registry& r) {
        r.WriteInteger("GPRSServicePort", testsupport::FreePort());
        r.WriteString("GPRSServiceAddress", "127.0.0.1");
    });
    // No dialog may exist when the server starts, as at start-up.
    dialog_.reset();
    ASSERT_TRUE(StartServer());
    dialog_ = std::make_unique<TSetupCommDlg>(nullptr, *form_, nullptr);
    // The dialog's polling timer runs as soon as the dialog is made, before it is ever shown.
    EXPECT_TRUE(dialog_->Timer1->isActive());
    platform::GprsRegistration reg;
    reg.identifier = "860009";
    reg.textC = "Quay";
    testsupport::SimulatedGprsTerminal terminal(reg);
    terminal.Connect("127.0.0.1", RunningServerPort());
    // The terminal is found by name without the dialog ever being executed.
    EXPECT_TRUE(PumpUntil([] { return FindClient("Quay") != nullptr; }, 30000));
}
