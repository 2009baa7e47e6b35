// New, About, Change Baudrate, Install Fonts for Windows and Broadcasting inhibit.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "signsoft/comm/communication.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/shell/about_dlg.h"
#include "signsoft/shell/broadcast_inhibit_dlg.h"
#include "signsoft/shell/install_win_fonts_dlg.h"
#include "signsoft/shell/new_file_dlg.h"
#include "signsoft/shell/set_baud_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"

using namespace shelltest;

// The dialog offers exactly four kinds in this caption order. The kind read on show must be the
// first (0). After row 2 is chosen and empty space is clicked, Script must still be the single
// selected item.
TEST(TNewFileDlg, OneKindStaysSelected) {
    TNewFileDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "New");
    ASSERT_EQ(dialog.ListView1->count(), 4);
    const char* const captions[] = {"Text", "Image", "Script", "Animation"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.ListView1->item(i)->text().toStdString(), captions[i]);
    int kind = -1;
    // The handler is registered before Execute, so these steps run while the dialog is open. The
    // final OK click is what lets Execute return true.
    WhenShown<TNewFileDlg>([&](TNewFileDlg& d) {
        kind = d.SelectedKind();  // the first is chosen at the start
        d.ListView1->setCurrentRow(2);
        // A click on the empty area below the items keeps "Script".
        QTest::mouseClick(d.ListView1->viewport(), Qt::LeftButton, {},
                          QPoint(d.ListView1->viewport()->width() - 3, d.ListView1->viewport()->height() - 3));
        d.OKButton->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(dialog.SelectedKind(), TNewFileDlg::nkScript);
    EXPECT_EQ(dialog.ListView1->selectedItems().size(), 1);
}

TEST(TAboutDlg, ShowsTheTitleAndVersionAndCollectsTypedText) {
    ShellEnvironment env;
    TAboutDlg dialog;
    // VersionText turns a four-part dotted version into the labelled form. A two-part value such
    // as "2.5" yields an empty string.
    EXPECT_EQ(TAboutDlg::VersionText("1.0.1.1"), "Version 1.0 Release 1 Build 1");
    EXPECT_EQ(TAboutDlg::VersionText("2.5"), "");
    WhenShown<TAboutDlg>([](TAboutDlg& d) {
        EXPECT_EQ(d.labProductName1->text().toStdString(), "KVT Sign Software");
        EXPECT_EQ(d.labProductName2->text().toStdString(), "KVT Sign Software");
        EXPECT_EQ(d.labVersion->text().toStdString(), "Version 1.0 Release 1 Build 1");
        QTest::keyClicks(&d, "Ab 9,-x!");  // only letters, digits and blanks are taken
        // Typing "Ab 9,-x!" keeps "Ab 9x", and Backspace then drops the x, leaving the "Ab 9"
        // checked below.
        QTest::keyClick(&d, Qt::Key_Backspace);
        QTest::mouseClick(&d, Qt::LeftButton);  // a click closes with OK
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.CommandText(), "Ab 9");
}

TEST(TAboutDlg, TheManufacturerSeesTheLinkCounters) {
    ShellEnvironment env;
    // ProductLevel and the counters are globals that the dialog reads at construction. The level
    // is put back to plEndUser at the end so later tests see the default.
    ProductLevel = plManufacturer;
    SignFramesSent = 11;
    SignFramesReceived = 22;
    RxBadCount = 3;
    RxFrameCount = 44;
    TAboutDlg dialog;
    // Return closes the dialog. At this level CommandText holds the link counters instead of typed
    // text.
    WhenShown<TAboutDlg>([](TAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Return); });
    dialog.Execute();
    // The pairs are ordered differently. Send shows received over sent (22/11), while Receive
    // shows bad over total frames (3/44).
    EXPECT_EQ(dialog.CommandText(), "Send: 22/11, Receive: 3/44");
    ProductLevel = plEndUser;
}

TEST(TSetBaudDlg, TheListFollowsTheLink) {
    ShellEnvironment env;
    // Collects every combo entry's text in order, so whole lists can be compared.
    auto items = [](const TSetBaudDlg& d) {
        std::vector<std::string> texts;
        for (int i = 0; i < d.cbBaudRate->count(); ++i) texts.push_back(d.cbBaudRate->itemText(i).toStdString());
        return texts;
    };
    {
        TSetBaudDlg dialog;
        // With no settings written, the eight serial rates are offered and 9600 is current.
        dialog.LoadFromRegistry();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Change Baudrate");
        EXPECT_EQ(items(dialog), (std::vector<std::string>{"4800", "9600", "14400", "19200", "28800", "38400", "57600",
                                                            "115200"}));
        EXPECT_EQ(dialog.cbBaudRate->currentText().toStdString(), "9600");
    }
    // A ComPort of TcpIp shrinks the list to six rates, without 14400 and 28800. The stored
    // BaudRate 57600 becomes the current entry.
    ShellEnvironment::WriteRootString("ComPort", "TcpIp");
    ShellEnvironment::WriteRoot("BaudRate", 57600);
    TSetBaudDlg dialog;
    dialog.LoadFromRegistry();
    EXPECT_EQ(items(dialog), (std::vector<std::string>{"4800", "9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(dialog.cbBaudRate->currentText().toStdString(), "57600");
    int rate = 0;
    dialog.cbBaudRate->setEditText("14400");  // not for a TCP/IP box
    // SelectedBaudRate returns false for a rate absent from this link's list.
    EXPECT_FALSE(dialog.SelectedBaudRate(rate));
    // Surrounding blanks are ignored, so 115200 is accepted and written into rate.
    dialog.cbBaudRate->setEditText(" 115200 ");
    EXPECT_TRUE(dialog.SelectedBaudRate(rate));
    EXPECT_EQ(rate, 115200);
}

TEST(TInstallWinFontsDlg, ListsWhatTheCallerFills) {
    TInstallWinFontsDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Install Fonts for Windows");
    // The dialog does not fill its list; the caller adds the font names.
    dialog.ListBox1->addItem("Sign Sans");
    WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.CancelButton->click(); });
    // Cancel makes Execute return false and OK makes it return true; the same dialog can be
    // executed again.
    EXPECT_FALSE(dialog.Execute());
    WhenShown<TInstallWinFontsDlg>([](TInstallWinFontsDlg& d) { d.OKButton->click(); });
    EXPECT_TRUE(dialog.Execute());
}

TEST(TBroadcastInhibitDlg, SaysWhatWasRefused) {
    // WarningText puts the first phrase after "trying to" and the second after "forbidden when",
    // around fixed text about a zero sign address.
    EXPECT_EQ(TBroadcastInhibitDlg::WarningText("change baud rate on the sign", "changing baud rate on the sign"),
              "You are trying to change baud rate on the sign, but you have setup the sign address to zero. "
              "Brodcasting is forbidden when changing baud rate on the sign.");
    std::string caption;
    WhenShown<TBroadcastInhibitDlg>([&](TBroadcastInhibitDlg& d) {
        caption = d.windowTitle().toStdString();
        QTest::keyClick(&d, Qt::Key_Escape);  // OK is the cancel button too
    });
    // ShowBroadcastWarning opens the dialog itself. The handler captures its title before Escape
    // closes it, and the null parent is accepted.
    ShowBroadcastWarning(nullptr, "configure the sign", "configuring the sign");
    EXPECT_EQ(caption, "Broadcasting inhibit");
}
