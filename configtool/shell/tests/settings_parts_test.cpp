// The settings pages in the program's main dialog: the BASIC tab, its Set Manual dialog,
// the display-area frame on the desktop, the idle pass and the language switch.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "configtool/controls/png_button.h"
#include "configtool/controls/sx_group_box.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/play_wnd.h"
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
class LanMainDialog : public CCorvalinderDlg {
public:
    LanMainDialog(ToolFolders folders, uint16_t port) : CCorvalinderDlg(std::move(folders)), port_(port) {
        Firmware() = {15, 13, 0};
    }
    int RunStartupWizard() override {
        m_nCommMode = 1;
        m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(port_));
        return platform::IDOK;
    }

private:
    uint16_t port_;
};

class CDlgBasicSettingProgramTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        port_ = StartTcpCard();
        WriteSettings(1, "COM1", port_);
        // A card with a sign of 256 x 128 shown from (64, 48).
        ConfigRecord record{};
        auto image = card_.StoredImage();
        UnpackSystemConfigureParam(image.data(), &record);
        record.param.SignWidth = 256;
        record.param.SignHeight = 128;
        record.param.SamplingPosX = 64;
        record.param.SamplingPosY = 48;
        record.param.MaxBrightnessValue = 1000;
        PackSystemConfigureParam(&record, image.data());
        card_.SetStoredImage(image);
        card_.SetWorkingImage(image);
        RegisterSettingsParts();
    }
    void TearDown() override {
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    void Run(std::function<void(LanMainDialog&)> body) {
        bool ran = false;
        LanMainDialog dialog(Folders(), port_);
        dialog.m_ConfigImage = card_.StoredImage();
        WhenShown<LanMainDialog>([&](LanMainDialog* shown) {
            body(*shown);
            ran = true;
            platform::PostMessage(shown->Handle(), platform::WM_CLOSE);
        });
        dialog.DoModal();
        EXPECT_TRUE(ran);
    }
    // The child of class W (the tool's widgets declare no Qt meta-object of their own).
    template <class W>
    static W* Child(QWidget& dialog) {
        for (QWidget* child : dialog.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<W*>(child)) return found;
        return nullptr;
    }
    static CDlgBasicSetting* BasicPage(QWidget& dialog) { return Child<CDlgBasicSetting>(dialog); }

    uint16_t port_ = 0;
};

TEST_F(CDlgBasicSettingProgramTest, TheBasicTabShowsThePageItsDialogAndTheFrame) {
    Run([&](LanMainDialog& dialog) {
        CDlgBasicSetting* page = BasicPage(dialog);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->isVisible());
        auto* frame = Child<CPlayWnd>(dialog);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->geometry(), QRect(59, 43, 266, 138));

        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        ASSERT_EQ(dialog.m_nCurrentTab, 1);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->pos(), QPoint(4, 105));
        EXPECT_EQ(ControlAs<QLineEdit>(page, 1021)->text(), "256");
        EXPECT_EQ(ControlAs<QLineEdit>(page, 1025)->text(), "64");
        SaveShot(&dialog, "main_basic_page");

        bool innerShown = false;
        WhenShown<CDlg_Inner>([&](CDlg_Inner* inner) {
            innerShown = true;
            SaveShot(inner, "test_brightness");
            inner->reject();
        });
        QTest::mouseClick(ControlAs<QPushButton>(page, 1079), Qt::LeftButton);
        EXPECT_TRUE(innerShown);

        // Typing a position moves the frame and reaches the card.
        ControlAs<QLineEdit>(page, 1025)->setText("100");
        EXPECT_EQ(frame->geometry(), QRect(95, 43, 266, 138));
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        EXPECT_EQ(record.param.SamplingPosX, 100);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));

        dialog.OnPngButtonDown(IDC_TAB_HOME);
        EXPECT_FALSE(page->isVisible());
    });
}

TEST_F(CDlgBasicSettingProgramTest, AChangeThatMetATransactionIsSentByTheIdlePass) {
    Run([&](LanMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        CDlgBasicSetting* page = BasicPage(dialog);
        dialog.m_bBusy = 1;
        QTest::mouseClick(ControlAs<QCheckBox>(page, 1077), Qt::LeftButton);
        EXPECT_EQ(dialog.m_bSendPending, 1);
        card_.ClearLogs();
        PumpUntil([] { return false; }, 100);
        EXPECT_TRUE(card_.Frames().empty());

        dialog.m_bBusy = 0;
        EXPECT_TRUE(PumpUntil([&] { return dialog.m_bSendPending == 0; }, 5000));
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        EXPECT_EQ(record.param.Locked, 1);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
    });
}

TEST_F(CDlgBasicSettingProgramTest, TheGroupBoxesTakeTheNewLanguage) {
    std::filesystem::create_directories(Folders().DataLanguageFolder());
    WriteText(Folders().DataLanguageFolder() + "deutsch.ini",
              "[Setting]\r\nLanguage=Deutsch\r\n[Dialog String]\r\nIDD139_1016=Schildgr\xc3\xb6\xc3\x9f" "e\r\n"
              "IDD139_1049=Lesen\r\n");
    Run([&](LanMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        CDlgBasicSetting* page = BasicPage(dialog);
        auto* combo = ControlAs<QComboBox>(&dialog, IDC_LANGUAGE_COMBO);
        combo->setCurrentIndex(combo->findText("Deutsch"));
        card_.ClearLogs();
        dialog.OnLanguageChange();
        // A language switch changes texts only: nothing goes to the card, nothing waits.
        EXPECT_TRUE(card_.Frames().empty());
        EXPECT_EQ(dialog.m_bSendPending, 0);
        EXPECT_EQ(dynamic_cast<CSxGroupBox*>(FindControl(page, 1016))->m_strCaption, "Schildgr\xc3\xb6\xc3\x9f" "e");
        EXPECT_EQ(dynamic_cast<CSxGroupBox*>(FindControl(page, 1017))->m_strCaption, "Display Area");
        EXPECT_EQ(platform::GetControlText(FindControl(page, 1049)), "Lesen");
    });
}

}  // namespace
