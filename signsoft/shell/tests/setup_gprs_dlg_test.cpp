// The GPRS settings and the program's GPRS server, on loopback addresses of the test's own.
#include "signsoft/shell/setup_gprs_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/io/io_error.h"
#include "platform/io/tcp_socket.h"
#include "shell_test_support.h"
#include "testsupport/loopback_server.h"

using shelltest::ShellEnvironment;

namespace {

// A loopback address no other test process uses, so a port handed out on it stays free.
std::string OwnLoopbackAddress() {
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string(1 + (pid >> 15) % 254) + "." + std::to_string((pid >> 7) & 0xFF) + "." +
           std::to_string(1 + (pid & 0x7F));
}

class TSetupGPRSDlgTest : public ::testing::Test {
protected:
    void SetUp() override { ShellEnvironment::WriteRootString("GPRSServiceAddress", address_); }
    void TearDown() override { StopServer(); }

    ShellEnvironment env_;
    platform::DialogScript script_;
    std::string address_ = OwnLoopbackAddress();
};

}  // namespace

// The default port is checked as the value the dialog uses and stores; the server itself
// starts only on a port the system handed out.
TEST_F(TSetupGPRSDlgTest, ANonNumberPortStartsAndStoresTheDefaultAndCancelKeepsTheServer) {
    TSetupGPRSDlg dialog;
    EXPECT_EQ(dialog.btnStartStop->text(), "Start GPRS Service");
    EXPECT_EQ(dialog.edPort->text(), "5010");
    QTimer::singleShot(0, [&] {
        dialog.edPort->setText("gprs");
        dialog.btnOK->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.GPRSServicePort, 5010);
    EXPECT_EQ(dialog.edPort->text(), "5010");
    EXPECT_EQ(ShellEnvironment::ReadRoot("GPRSServicePort"), 5010);
    EXPECT_FALSE(IsServerRunning());

    // Started from the dialog on a port of its own, the server outlives a Cancel.
    const uint16_t port = testsupport::FreePort(address_);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.edPort->text(), "5010");
        dialog.edPort->setText(QString::number(port));
        dialog.btnStartStop->click();
        EXPECT_TRUE(IsServerRunning());
        EXPECT_EQ(RunningServerPort(), port);
        EXPECT_EQ(dialog.GPRSServicePort, port);
        EXPECT_EQ(ShellEnvironment::ReadRoot("GPRSServicePort"), port);
        EXPECT_EQ(ShellEnvironment::ReadRoot("GPRSAutoStart"), 0);
        EXPECT_EQ(dialog.btnStartStop->text(), "Stop GPRS Service");
        EXPECT_FALSE(dialog.edPort->isEnabled());
        dialog.chkAutoStart->setChecked(true);
        dialog.btnCancel->click();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(IsServerRunning());
    EXPECT_EQ(ShellEnvironment::ReadRoot("GPRSAutoStart"), 0) << "Cancel writes nothing";
    EXPECT_TRUE(script_.MessageBoxes().empty());

    // Stopping from the dialog, then OK stores the box.
    QTimer::singleShot(0, [&] {
        dialog.btnStartStop->click();
        EXPECT_FALSE(IsServerRunning());
        EXPECT_EQ(dialog.btnStartStop->text(), "Start GPRS Service");
        EXPECT_TRUE(dialog.edPort->isEnabled());
        dialog.edPort->setText("70000");  // no port number
        dialog.chkAutoStart->setChecked(true);
        dialog.btnOK->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.GPRSServicePort, 5010);
    EXPECT_EQ(ShellEnvironment::ReadRoot("GPRSServicePort"), 5010);
    EXPECT_EQ(ShellEnvironment::ReadRoot("GPRSAutoStart"), 1);
}

TEST_F(TSetupGPRSDlgTest, AFailedStartIsShown) {
    platform::TcpListener taken;
    const uint16_t port = taken.Listen(address_, 0);
    TSetupGPRSDlg dialog;
    dialog.edPort->setText(QString::number(port));
    dialog.StartStopClick();
    EXPECT_FALSE(IsServerRunning());
    EXPECT_EQ(dialog.btnStartStop->text(), "Start GPRS Service");
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_NE(script_.MessageBoxes()[0].text.find(std::to_string(port)), std::string::npos);
    EXPECT_EQ(script_.MessageBoxes()[0].caption, "Setup GPRS");
}

// The service and its dialog read the stored port by one rule: a number that is no port
// (0 included) is the default, so the service listens where the dialog says.
TEST_F(TSetupGPRSDlgTest, AStoredPortIsTheOneTheServiceUsesAndTheDialogShows) {
    struct Row {
        int stored;
        int port;
    };
    for (const Row row : {Row{0, 5010}, Row{-1, 5010}, Row{65536, 5010}, Row{-2147483647 - 1, 5010},
                          Row{2147483647, 5010}, Row{1, 1}, Row{5011, 5011}, Row{65535, 65535}}) {
        SCOPED_TRACE(row.stored);
        ShellEnvironment::WriteRoot("GPRSServicePort", row.stored);
        EXPECT_EQ(GetGPRSServicePort(), row.port);
        TSetupGPRSDlg dialog;
        EXPECT_EQ(dialog.GPRSServicePort, row.port);
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(dialog.edPort->text(), QString::number(row.port));
            dialog.btnCancel->click();
        });
        EXPECT_FALSE(dialog.Execute());
    }
}

TEST_F(TSetupGPRSDlgTest, CreationStartsTheServerWhenSetAndItsEndStopsIt) {
    const uint16_t port = testsupport::FreePort(address_);
    ShellEnvironment::WriteRoot("GPRSServicePort", port);
    ShellEnvironment::WriteRoot("GPRSAutoStart", 1);
    {
        TSetupGPRSDlg dialog;
        EXPECT_TRUE(IsServerRunning());
        EXPECT_EQ(dialog.btnStartStop->text(), "Stop GPRS Service");
        EXPECT_EQ(dialog.GPRSServicePort, port);
        EXPECT_EQ(RunningServerPort(), port);
    }
    EXPECT_FALSE(IsServerRunning());
    ShellEnvironment::WriteRoot("GPRSAutoStart", 0);
    TSetupGPRSDlg idle;
    EXPECT_FALSE(IsServerRunning());
}

TEST_F(TSetupGPRSDlgTest, TheAddressTheServiceListensOnIsShownCheckedAndStored) {
    TSetupGPRSDlg dialog;
    EXPECT_EQ(dialog.edAddress->text().toStdString(), address_);
    QTimer::singleShot(0, [&] {
        dialog.edAddress->setText(" 300.1.1.1 ");
        dialog.btnOK->click();
        ASSERT_EQ(script_.MessageBoxes().size(), 1u);
        EXPECT_EQ(script_.MessageBoxes()[0].text,
                  "GPRS Service Address \"300.1.1.1\" is not an IP address (an IPv4 address is four numbers from 0 "
                  "to 255).");
        EXPECT_TRUE(dialog.isVisible()) << "a refused address keeps the dialog open";
        EXPECT_EQ(ShellEnvironment::ReadRootString("GPRSServiceAddress"), address_) << "and writes nothing";
        dialog.edAddress->setText(" 127.0.0.1 ");
        dialog.btnOK->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(ShellEnvironment::ReadRootString("GPRSServiceAddress"), "127.0.0.1");

    // The service listens there alone, and the box is locked while it runs.
    ShellEnvironment::WriteRoot("GPRSServicePort", testsupport::FreePort(address_));
    ASSERT_TRUE(StartServer());
    EXPECT_FALSE(dialog.edAddress->isEnabled());
    platform::TcpSocket elsewhere;
    EXPECT_THROW(elsewhere.Connect("127.0.0.2", RunningServerPort(), 10000), platform::EIoError);
    platform::TcpSocket there;
    EXPECT_NO_THROW(there.Connect("127.0.0.1", RunningServerPort(), 10000));
    StopServer();
    EXPECT_TRUE(dialog.edAddress->isEnabled());

    // Empty: every address of the computer.
    QTimer::singleShot(0, [&] {
        dialog.edAddress->clear();
        dialog.btnOK->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(ShellEnvironment::ReadRootString("GPRSServiceAddress"), "");
}
