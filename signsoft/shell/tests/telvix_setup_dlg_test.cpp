// The TCP/IP box dialog against loopback boxes; the factory host is never used.
#include "signsoft/shell/telvix_setup_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "shell_test_support.h"
#include "signsoft/shell/ip_edit.h"
#include "testsupport/simulated_tcp_box.h"

using shelltest::PumpUntil;
using shelltest::ShellEnvironment;

namespace {

// Each test gets its own ShellEnvironment and DialogScript. The script collects the message boxes
// the dialog raises, and the tests read them back through MessageBoxes().
class TTelvixSetupDlgTest : public ::testing::Test {
protected:
    // The dialog, shown without its own loop, pointed at a loopback box.
    TTelvixSetupDlg& Dialog(uint16_t port) {
        // The new dialog is built before it is assigned, so any earlier one is destroyed only
        // after it. Holding it in dialog_ keeps the returned reference valid until the fixture
        // ends or dialog_ is reset.
        dialog_ = std::make_unique<TTelvixSetupDlg>();
        dialog_->show();
        // Edit1 takes the host and Edit2 the port of the box to send to.
        dialog_->Edit1->setText("127.0.0.1");
        dialog_->Edit2->setText(QString::number(port));
        return *dialog_;
    }
    // Runs events until at least count message boxes have been collected, giving up after the
    // 20000 limit passed to PumpUntil. It returns false on timeout, so callers ASSERT on it.
    bool WaitForMessage(size_t count = 1) {
        return PumpUntil([&] { return script_.MessageBoxes().size() >= count; }, 20000);
    }

    // env_ is declared first, so it is built before and destroyed after dialog_, which outlives
    // nothing it needs.
    ShellEnvironment env_;
    platform::DialogScript script_;
    std::unique_ptr<TTelvixSetupDlg> dialog_;
};

}  // namespace

TEST_F(TTelvixSetupDlgTest, AGoodSendIsToldAndRemembered) {
    testsupport::SimulatedTcpBox box;
    // Start returns the port the loopback box listens on.
    TTelvixSetupDlg& d = Dialog(box.Start());
    d.IpEdit1->SetAddress("10.0.0.9");
    d.IpEdit2->SetAddress("255.255.255.0");
    d.IpEdit3->SetAddress("10.0.0.1");
    d.Edit3->setText("6001");
    d.ComboBox1->setEditText("38400");
    // The click turns Send off at once; it stays off until the result message has been shown.
    QTest::mouseClick(d.btnSend, Qt::LeftButton);
    EXPECT_FALSE(d.btnSend->isEnabled());
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Send configuration ok.");
    EXPECT_EQ(script_.MessageBoxes()[0].caption, "Send");
    EXPECT_TRUE(d.btnSend->isEnabled());
    // The record layout is fixed by these offsets. Bytes 77 to 80 carry the address octets in
    // order, and 93-94 and 107-108 carry the port and baud rate low byte first. For example, 6001
    // is 0x1771, so record[93] is 0x71 and record[94] is 0x17.
    ASSERT_TRUE(box.WaitForBytes(kTelvixRecordSize, 30000));
    const std::vector<uint8_t> record = box.Received();
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 77, record.begin() + 81), (std::vector<uint8_t>{10, 0, 0, 9}));
    EXPECT_EQ(record[93] | record[94] << 8, 6001);
    EXPECT_EQ(record[107] | record[108] << 8, 38400);

    const std::string key = "\\Telvix";
    EXPECT_EQ(ShellEnvironment::ReadRootString("RemoteHost", key), "127.0.0.1");
    EXPECT_EQ(ShellEnvironment::ReadRoot("RemotePort", key), box.Port());
    EXPECT_EQ(ShellEnvironment::ReadRoot("IPAddress", key), 0x0900000A);
    EXPECT_EQ(ShellEnvironment::ReadRoot("SubnetMask", key), 0x00FFFFFF);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Gateway", key), 0x0100000A);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Port", key), 6001);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Baudrate", key), 38400);

    // The next opening shows what was sent.
    TTelvixSetupDlg again;
    // A zero-delay single shot runs only once Execute's loop is turning, so the queued Close click
    // lets Execute return with the loaded values in place.
    QTimer::singleShot(0, [&] { again.btnClose->click(); });
    again.Execute();
    EXPECT_EQ(again.Edit1->text(), "127.0.0.1");
    EXPECT_EQ(again.IpEdit1->Address(), "10.0.0.9");
    EXPECT_EQ(again.ComboBox1->currentText(), "38400");
}

TEST_F(TTelvixSetupDlgTest, AnUnreachableBoxIsAConnectionTimeoutAndNothingIsStored) {
    // In Refuse mode the box turns the connection down, and the dialog still reports it as a
    // timeout.
    testsupport::SimulatedTcpBox box(testsupport::SimulatedTcpBox::Refuse);
    TTelvixSetupDlg& d = Dialog(box.Start());
    d.SendClick();
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Connection timeout.");
    // A failed send writes nothing under \Telvix, not even the host that was typed.
    EXPECT_FALSE(ShellEnvironment::ReadRootString("RemoteHost", "\\Telvix").has_value());
    EXPECT_FALSE(ShellEnvironment::ReadRoot("IPAddress", "\\Telvix").has_value());
}

// The octet check runs inside SendClick before any thread starts. One message is present right
// after the call, it names both the field and the bad text, and the box sees zero connections.
TEST_F(TTelvixSetupDlgTest, AnAddressNumberAbove255StopsTheSend) {
    testsupport::SimulatedTcpBox box;
    TTelvixSetupDlg& d = Dialog(box.Start());
    d.IpEdit3->SetAddress("10.0.300.1");
    d.SendClick();
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_NE(script_.MessageBoxes()[0].text.find("Gateway"), std::string::npos);
    EXPECT_NE(script_.MessageBoxes()[0].text.find("10.0.300.1"), std::string::npos);
    EXPECT_EQ(d.Thread(), nullptr);
    EXPECT_TRUE(d.btnSend->isEnabled());
    EXPECT_EQ(box.Connections(), 0);
}

TEST_F(TTelvixSetupDlgTest, LeavingABoxPutsItsDefaultBackAndFactoryDefaultsLoad) {
    TTelvixSetupDlg d;
    d.show();
    d.activateWindow();
    // Focus changes only take effect in an active window, so leaving a box would do nothing before
    // this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    struct Case {
        QWidget* box;
        const char* typed;
        const char* after;
    };
    QLineEdit* baud = d.ComboBox1->lineEdit();
    // Out-of-range, non-numeric and empty entries fall back on leaving the box. 0, 70000 and 99999
    // are refused, 65535 and 5006 are kept, and the defaults are 9600 baud and port 5005.
    const Case cases[] = {
        {baud, "70000", "9600"}, {baud, "0", "9600"},     {baud, "65535", "65535"}, {baud, "", "9600"},
        {d.Edit3, "0", "5005"},  {d.Edit3, "x", "5005"},  {d.Edit3, "99999", "5005"}, {d.Edit2, "", "5005"},
        {d.Edit2, "5006", "5006"},
    };
    for (const Case& c : cases) {
        // The baud line edit belongs to the combo box, so focus goes to the combo and the keys to
        // its edit.
        QWidget* focus = c.box == baud ? static_cast<QWidget*>(d.ComboBox1) : c.box;
        focus->setFocus();
        auto* edit = static_cast<QLineEdit*>(c.box);
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, c.typed);
        // Moving focus to Edit1 is what makes the box under test lose focus and apply its check.
        d.Edit1->setFocus();
        EXPECT_EQ(edit->text().toStdString(), c.after) << c.typed;
    }
    d.IpEdit1->SetAddress("1.1.1.1");
    // Default resets address, mask, gateway, port and baud together. The host in Edit1 is not
    // among the values checked.
    d.btnDefault->click();
    EXPECT_EQ(d.IpEdit1->Address(), kTelvixFactoryAddress);
    EXPECT_EQ(d.IpEdit2->Address(), "255.255.255.0");
    EXPECT_EQ(d.IpEdit3->Address(), kTelvixFactoryGateway);
    EXPECT_EQ(d.Edit3->text(), "5005");
    EXPECT_EQ(d.ComboBox1->currentText(), "9600");
}

TEST_F(TTelvixSetupDlgTest, CloseLetsGoOfAStalledSend) {
    // In Stall mode the box never completes the exchange, so the send thread is still running when
    // Close is clicked.
    testsupport::SimulatedTcpBox box(testsupport::SimulatedTcpBox::Stall);
    TTelvixSetupDlg& d = Dialog(box.Start());
    d.SendClick();
    ASSERT_NE(d.Thread(), nullptr);
    // Close stops and lets go of the thread. It hides the dialog and turns Send back on, and no
    // message or stored setting follows later.
    d.btnClose->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Thread(), nullptr);
    EXPECT_TRUE(d.btnSend->isEnabled());
    dialog_.reset();  // waits for the stopped thread
    EXPECT_TRUE(script_.MessageBoxes().empty());
    EXPECT_FALSE(ShellEnvironment::ReadRootString("RemoteHost", "\\Telvix").has_value());
}
