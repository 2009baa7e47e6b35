// The advanced container in the program's main dialog: the ADVANCED tab with its five tabs
// and pages, its dialogs, the language switch, the idle pass and the BIN export.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "configtool/controls/png_button.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/advanced_display_mode.h"
#include "configtool/pages/advanced_other_settings.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/advanced_system_status.h"
#include "configtool/pages/advanced_testing_status.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/dlg_protocol_version.h"
#include "configtool/pages/dlg_send_page.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/ui/control_id.h"
#include "platform/ui/message_window.h"

using namespace configtool;
using namespace shelltest;
using platform::FindControl;

namespace {

// The main dialog with a LAN link to the test's card in place of the start-up wizard.
class AdvancedMainDialog : public CCorvalinderDlg {
public:
    AdvancedMainDialog(ToolFolders folders, uint16_t port) : CCorvalinderDlg(std::move(folders)), port_(port) {
        Firmware() = {15, 13, 0};
    }
    // Replaces the start-up wizard: it sets m_nCommMode to 1 with the local test card's address
    // and port, then returns IDOK so start-up goes on as if the user had finished the wizard.
    int RunStartupWizard() override {
        m_nCommMode = 1;
        m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(port_));
        return platform::IDOK;
    }

private:
    uint16_t port_;
};

class CDlgAdvancedSettingProgramTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The settings written here name the test card's port, so the dialog's start-up finds it.
        port_ = StartTcpCard();
        WriteSettings(1, "COM1", port_);
        // A card whose record the pages show: heartbeat disabled, 20 scanning boards.
        ConfigRecord record{};
        // The record is changed inside the stored image, and the same image then becomes the
        // working image too. Both card memories agree before the dialog reads them: Alternate 2 is
        // the combo index, 15 the heart beat entry and 20 the board count that the first test
        // expects.
        auto image = card_.StoredImage();
        UnpackSystemConfigureParam(image.data(), &record);
        record.param.SignWidth = 256;
        record.param.SignHeight = 128;
        record.param.MaxBrightnessValue = 1000;
        record.param.TransmittingCardHeartBeatTime = 15;
        record.param.ScanningBoardTotalNum = 20;
        record.param.Alternate = 2;
        PackSystemConfigureParam(&record, image.data());
        card_.SetStoredImage(image);
        card_.SetWorkingImage(image);
        // The pages exist only while the settings parts are registered; TearDown registers an
        // empty list so the next test starts without them.
        RegisterSettingsParts();
    }
    void TearDown() override {
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    // The body runs once the dialog is shown, then WM_CLOSE is posted so DoModal returns. ran
    // catches a dialog that closed before the body ever ran.
    void Run(std::function<void(AdvancedMainDialog&)> body) {
        bool ran = false;
        AdvancedMainDialog dialog(Folders(), port_);
        // The main dialog gets the stored image directly, and the pages fill from it.
        dialog.m_ConfigImage = card_.StoredImage();
        WhenShown<AdvancedMainDialog>([&](AdvancedMainDialog* shown) {
            body(*shown);
            ran = true;
            platform::PostMessage(shown->Handle(), platform::WM_CLOSE);
        });
        dialog.DoModal();
        EXPECT_TRUE(ran);
    }
    template <class W>
    static W* Child(QWidget& dialog) {
        for (QWidget* child : dialog.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<W*>(child)) return found;
        return nullptr;
    }
    static CDlgAdvancedSetting* Container(QWidget& dialog) { return Child<CDlgAdvancedSetting>(dialog); }
    // Presses a tab of the container as the mouse does; the press reaches the container as
    // a posted message.
    static void PressTab(CDlgAdvancedSetting& container, int index) {
        CPngButton* tab = container.TabButton(index);
        QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(20, 10));
        // The press arrives as a posted message, so the test pumps events until the container
        // reports the tab as selected, or the limit passes.
        PumpUntil([&] { return container.SelectedTab() == index; }, 2000);
    }
    // Clicks a check box on its box (a click beside a short caption misses it).
    static void ClickBox(QWidget* page, int id) {
        auto* box = ControlAs<QCheckBox>(page, id);
        // Clicks 6 pixels from the left edge at mid height, where the box itself is.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // The record as the card's working memory holds it, that is, what the card has received.
    ConfigRecord WorkingRecord() {
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        return record;
    }

    uint16_t port_ = 0;
};

TEST_F(CDlgAdvancedSettingProgramTest, TheAdvancedTabShowsTheContainerAndItsFivePages) {
    Run([&](AdvancedMainDialog& dialog) {
        CDlgAdvancedSetting* container = Container(dialog);
        ASSERT_NE(container, nullptr);
        // The container exists from the start but is hidden until the ADVANCED tab is pressed.
        EXPECT_FALSE(container->isVisible());
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        ASSERT_EQ(dialog.m_nCurrentTab, 2);
        EXPECT_TRUE(container->isVisible());
        EXPECT_EQ(container->pos(), QPoint(4, 105));
        // The pages show the record the main dialog read at start-up.
        EXPECT_EQ(ControlAs<QComboBox>(container->Page(0), 4013)->currentIndex(), 2);
        EXPECT_EQ(ControlAs<QComboBox>(container->Page(4), 5236)->currentText(), "Heart beat disabled");
        EXPECT_EQ(ControlAs<QLineEdit>(container->Page(4), 5204)->text(), "20");

        const char* shots[] = {"advanced_system_status", "advanced_display_mode", "advanced_testing_status",
                               "advanced_scanning_params", "advanced_other_settings"};
        // Each press changes the selection, and the loop ends on page 0, which the check box steps
        // below use.
        for (int index : {1, 2, 3, 4, 0}) {
            SCOPED_TRACE(index);
            PressTab(*container, index);
            ASSERT_EQ(container->SelectedTab(), index);
            // Exactly one page is visible: the one belonging to the pressed tab.
            for (int page = 0; page < CDlgAdvancedSetting::kPageCount; ++page)
                EXPECT_EQ(container->Page(page)->isVisible(), page == index);
            EXPECT_TRUE(container->TabButton(index)->m_bPressed);
            SaveShot(&dialog, shots[index]);
        }

        // A change on a page reaches the card at once.
        ClickBox(container->Page(0), 4004);
        // The working record changing shows that the click was sent to the card with no other
        // step.
        EXPECT_EQ(WorkingRecord().param.MirrorHorz, 1);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));

        // Enter and Escape in a page end nothing.
        QLineEdit* volume = ControlAs<QLineEdit>(container->Page(0), 4016);
        volume->setFocus();
        QTest::keyClick(volume, Qt::Key_Escape);
        QTest::keyClick(volume, Qt::Key_Return);
        // Only pumps events for the given time, so a posted close would have taken effect before
        // the check.
        PumpUntil([] { return false; }, 50);
        EXPECT_TRUE(dialog.isVisible());

        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        EXPECT_FALSE(container->isVisible());
    });
}

TEST_F(CDlgAdvancedSettingProgramTest, TheContainersButtonsOpenTheirDialogs) {
    Run([&](AdvancedMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        const auto press = [&](int id) { QTest::mouseClick(ControlAs<QPushButton>(container, id), Qt::LeftButton); };

        bool inner = false;
        WhenShown<CDlg_Inner>([&](CDlg_Inner* shown) {
            inner = true;
            SaveShot(shown, "advanced_test_brightness");
            shown->reject();
        });
        // The handler rejects the dialog so the test goes on; inner shows that the button opened
        // it.
        press(1374);
        EXPECT_TRUE(inner);

        // A new protocol version goes to the card with the change rule.
        WhenShown<CDlg_ProtocolVersion>([&](CDlg_ProtocolVersion* shown) {
            ControlAs<QLineEdit>(shown, 1462)->setText("3");
            QTest::mouseClick(ControlAs<QPushButton>(shown, platform::IDOK), Qt::LeftButton);
        });
        card_.ClearLogs();
        // The protocol version is checked twice: in the dialog's array and in the card's working
        // image.
        press(1375);
        EXPECT_EQ(dialog.m_nProtocolVersion[1], 3);
        EXPECT_EQ(card_.WorkingImage()[235], 3);

        bool sendPage = false;
        WhenShown<CDlg_SendPage>([&](CDlg_SendPage* shown) {
            sendPage = true;
            shown->reject();
        });
        card_.ClearLogs();
        press(1376);
        EXPECT_TRUE(sendPage);
        // Rejecting the send page sends no frame to the card.
        EXPECT_TRUE(card_.Frames().empty());
    });
}

TEST_F(CDlgAdvancedSettingProgramTest, ALanguageSwitchRecaptionsTheTabsAndRefillsThePages) {
    // The language file gives captions for tab 0, check box 4004 and control 1049, plus one string
    // table text. The Scan tab has no entry and keeps its caption.
    std::filesystem::create_directories(Folders().DataLanguageFolder());
    WriteText(Folders().DataLanguageFolder() + "deutsch.ini",
              "[Setting]\r\nLanguage=Deutsch\r\n[Dialog String]\r\nIDD164_3007=System\xc3\xa4\r\n"
              "IDD165_4004=Spiegel\r\nIDD164_1049=Lesen\r\n[String Table]\r\nIDS_STRINGTABLE_352=Aus\r\n");
    Run([&](AdvancedMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        auto* combo = ControlAs<QComboBox>(&dialog, IDC_LANGUAGE_COMBO);
        combo->setCurrentIndex(combo->findText("Deutsch"));
        card_.ClearLogs();
        dialog.OnLanguageChange();
        // A language switch only recaptions and refills; it sends nothing to the card.
        EXPECT_TRUE(card_.Frames().empty());
        EXPECT_EQ(container->TabButton(0)->m_strCaption, "System\xc3\xa4");
        EXPECT_EQ(container->TabButton(3)->m_strCaption, "Scan");
        EXPECT_EQ(container->TabButton(3)->m_crCaption, 0xD3D3D3u);
        EXPECT_EQ(platform::GetControlText(FindControl(container->Page(0), 4004)), "Spiegel");
        EXPECT_EQ(platform::GetControlText(FindControl(container, 1049)), "Lesen");
        EXPECT_EQ(ControlAs<QComboBox>(container->Page(4), 5236)->currentText(), "Aus");
        // Refilling the combo's texts keeps its selected index.
        EXPECT_EQ(ControlAs<QComboBox>(container->Page(0), 4013)->currentIndex(), 2);
        SaveShot(&dialog, "advanced_deutsch");
    });
}

TEST_F(CDlgAdvancedSettingProgramTest, AnAdvancedChangeThatMetATransactionIsSentByTheIdlePass) {
    Run([&](AdvancedMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        // While m_bBusy is set, the change is only marked pending, and 100 of pumping send
        // nothing.
        dialog.m_bBusy = 1;
        ClickBox(container->Page(0), 4012);
        EXPECT_EQ(dialog.m_bSendPending, 1);
        card_.ClearLogs();
        PumpUntil([] { return false; }, 100);
        EXPECT_TRUE(card_.Frames().empty());

        dialog.m_bBusy = 0;
        // Once m_bBusy is cleared, the idle pass sends the pending change and clears the flag.
        EXPECT_TRUE(PumpUntil([&] { return dialog.m_bSendPending == 0; }, 5000));
        EXPECT_EQ(WorkingRecord().param.VoiceAvailable, 1);
    });
}

TEST_F(CDlgAdvancedSettingProgramTest, TheBinExportHoldsWhatTheAdvancedPagesShow) {
    const std::string path = data_ / "export.bin";
    Run([&](AdvancedMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        // With immediate sending off, the edits stay on the pages, so the export must read them
        // there rather than from the card.
        dialog.m_bSendChangedImmediately = 0;
        ControlAs<QLineEdit>(container->Page(4), 5204)->setText("77");
        ControlAs<QLineEdit>(container->Page(2), 4420)->setText("99");
        card_.ClearLogs();
        // The scripted file dialog accepts the path, so OnExportBin writes there without a user.
        script_.AnswerFileDialog({true, {path}, 1});
        dialog.OnExportBin();
        EXPECT_TRUE(card_.Frames().empty());
    });
    const std::string bytes = ReadText(path);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[54]), 76);  // ScanningBoardTotalNum, stored less one
    EXPECT_EQ(static_cast<uint8_t>(bytes[63]), 99);  // the debug byte
}

}  // namespace
