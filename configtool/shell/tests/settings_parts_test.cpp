// The settings pages in the program's main dialog: the BASIC tab, its Set Manual dialog,
// the display-area frame on the desktop, the idle pass and the language switch; the
// ADVANCED tab with its five pages and its dialogs, and the BIN export of its pages.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "cardcontrol/params/param_ini_file.h"
#include "configtool/core/card_lock.h"
#include "configtool/controls/bit_slider.h"
#include "configtool/controls/png_button.h"
#include "configtool/controls/sx_group_box.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/advanced_page.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/dlg_protocol_version.h"
#include "configtool/pages/dlg_send_page.h"
#include "configtool/pages/edit_committer.h"
#include "configtool/pages/play_wnd.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/ui/control_id.h"
#include "platform/ui/message_window.h"

using namespace configtool;
using namespace shelltest;
using platform::FindControl;

namespace {

// The main dialog with a LAN link to the test's card, knowing the firmware numbers the simulated
// card reports, as if the wizard had read them.
class FirmwareMainDialog : public LanMainDialog {
public:
    FirmwareMainDialog(ToolFolders folders, uint16_t port) : LanMainDialog(std::move(folders), port) {
        Firmware() = {15, 13, 0};
    }
};

class CDlgBasicSettingProgramTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        port_ = StartTcpCard();
        WriteSettings(1, "COM1", port_);
        // A card with a sign of 256 x 128 shown from (64, 48).
        ChangeCardRecord([](ConfigRecord& record) {
            record.param.SignWidth = 256;
            record.param.SignHeight = 128;
            record.param.SamplingPosX = 64;
            record.param.SamplingPosY = 48;
            record.param.MaxBrightnessValue = 1000;
        });
        RegisterSettingsParts();
    }
    // Changes the record the card holds (stored and working alike).
    void ChangeCardRecord(const std::function<void(ConfigRecord&)>& change) {
        ConfigRecord record{};
        auto image = card_.StoredImage();
        UnpackSystemConfigureParam(image.data(), &record);
        change(record);
        PackSystemConfigureParam(&record, image.data());
        card_.SetStoredImage(image);
        card_.SetWorkingImage(image);
    }
    void TearDown() override {
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    void Run(std::function<void(FirmwareMainDialog&)> body) {
        FirmwareMainDialog dialog(Folders(), port_);
        dialog.m_ConfigImage = card_.StoredImage();
        RunShown(dialog, body);
    }
    static CDlgBasicSetting* BasicPage(QWidget& dialog) { return ChildOfClass<CDlgBasicSetting>(dialog); }

    uint16_t port_ = 0;
};

TEST_F(CDlgBasicSettingProgramTest, TheBasicTabShowsThePageItsDialogAndTheFrame) {
    Run([&](FirmwareMainDialog& dialog) {
        CDlgBasicSetting* page = BasicPage(dialog);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->isVisible());
        auto* frame = ChildOfClass<CPlayWnd>(dialog);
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
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        CDlgBasicSetting* page = BasicPage(dialog);
        dialog.m_bBusy = 1;
        QTest::mouseClick(ControlAs<QCheckBox>(page, 1077), Qt::LeftButton);
        EXPECT_EQ(dialog.m_bSendPending, 1);
        card_.ClearLogs();
        PumpUntil([] { return false; }, 100);
        EXPECT_TRUE(card_.Frames().empty());

        dialog.m_bBusy = 0;
        EXPECT_TRUE(PumpUntil([&] { return dialog.m_bSendPending == 0; }, 30000));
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
    Run([&](FirmwareMainDialog& dialog) {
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

// The ADVANCED tab over a card whose record the advanced pages show: heartbeat disabled, 20
// scanning boards, red-blue alternation.
class CDlgAdvancedSettingProgramTest : public CDlgBasicSettingProgramTest {
protected:
    void SetUp() override {
        CDlgBasicSettingProgramTest::SetUp();
        ChangeCardRecord([](ConfigRecord& record) {
            record.param.TransmittingCardHeartBeatTime = 15;
            record.param.ScanningBoardTotalNum = 20;
            record.param.Alternate = 2;
        });
    }

    static CDlgAdvancedSetting* Container(QWidget& dialog) { return ChildOfClass<CDlgAdvancedSetting>(dialog); }
    // Presses a tab of the container as the mouse does; the press reaches the container as
    // a posted message.
    static void PressTab(CDlgAdvancedSetting& container, int index) {
        CPngButton* tab = container.TabButton(index);
        QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(20, 10));
        PumpUntil([&] { return container.SelectedTab() == index; }, 30000);
    }
    // Clicks a check box on its box (a click beside a short caption misses it).
    static void ClickBox(QWidget* page, int id) {
        auto* box = ControlAs<QCheckBox>(page, id);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // Chooses a combo box item as the user does.
    static void Choose(QWidget* page, int id, int index) {
        auto* combo = ControlAs<QComboBox>(page, id);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    ConfigRecord WorkingRecord() {
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        return record;
    }
};

TEST_F(CDlgAdvancedSettingProgramTest, TheAdvancedTabShowsTheContainerAndItsFivePages) {
    Run([&](FirmwareMainDialog& dialog) {
        CDlgAdvancedSetting* container = Container(dialog);
        ASSERT_NE(container, nullptr);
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
        for (int index : {1, 2, 3, 4, 0}) {
            SCOPED_TRACE(index);
            PressTab(*container, index);
            ASSERT_EQ(container->SelectedTab(), index);
            for (int page = 0; page < CDlgAdvancedSetting::kPageCount; ++page)
                EXPECT_EQ(container->Page(page)->isVisible(), page == index);
            EXPECT_TRUE(container->TabButton(index)->m_bPressed);
            SaveShot(&dialog, shots[index]);
        }

        // A change on a page reaches the card at once.
        ClickBox(container->Page(0), 4004);
        EXPECT_EQ(WorkingRecord().param.MirrorHorz, 1);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));

        // Enter and Escape in a page end nothing.
        QLineEdit* volume = ControlAs<QLineEdit>(container->Page(0), 4016);
        volume->setFocus();
        QTest::keyClick(volume, Qt::Key_Escape);
        QTest::keyClick(volume, Qt::Key_Return);
        PumpUntil([] { return false; }, 50);
        EXPECT_TRUE(dialog.isVisible());

        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        EXPECT_FALSE(container->isVisible());
    });
}

TEST_F(CDlgAdvancedSettingProgramTest, TheContainersButtonsOpenTheirDialogs) {
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        const auto press = [&](int id) { QTest::mouseClick(ControlAs<QPushButton>(container, id), Qt::LeftButton); };

        bool inner = false;
        WhenShown<CDlg_Inner>([&](CDlg_Inner* shown) {
            inner = true;
            SaveShot(shown, "advanced_test_brightness");
            shown->reject();
        });
        press(1374);
        EXPECT_TRUE(inner);

        // A new protocol version goes to the card with the change rule.
        WhenShown<CDlg_ProtocolVersion>([&](CDlg_ProtocolVersion* shown) {
            ControlAs<QLineEdit>(shown, 1462)->setText("3");
            QTest::mouseClick(ControlAs<QPushButton>(shown, platform::IDOK), Qt::LeftButton);
        });
        card_.ClearLogs();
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
        EXPECT_TRUE(card_.Frames().empty());

        // The card control has no page method: OK says so once, sends nothing, and the
        // dialog opens again.
        dialog.m_strPageFilePath = data_ / "pages.bin";
        WriteText(dialog.m_strPageFilePath, std::string(300, 'p'));
        for (int round = 0; round < 2; ++round) {
            sendPage = false;
            WhenShown<CDlg_SendPage>([&](CDlg_SendPage* shown) {
                sendPage = true;
                QTest::mouseClick(ControlAs<QPushButton>(shown, platform::IDOK), Qt::LeftButton);
            });
            press(1376);
            EXPECT_TRUE(sendPage);
            EXPECT_EQ(dialog.StatusText(), CardTransactions::kNoPageSend);
            EXPECT_TRUE(card_.Frames().empty());
            EXPECT_TRUE(ControlAs<QPushButton>(container, 1376)->isEnabled());
        }
        SaveShot(&dialog, "advanced_send_page_withdrawn");
    });
}

TEST_F(CDlgAdvancedSettingProgramTest, ALanguageSwitchRecaptionsTheTabsAndRefillsThePages) {
    std::filesystem::create_directories(Folders().DataLanguageFolder());
    WriteText(Folders().DataLanguageFolder() + "deutsch.ini",
              "[Setting]\r\nLanguage=Deutsch\r\n[Dialog String]\r\nIDD164_3007=System\xc3\xa4\r\n"
              "IDD165_4004=Spiegel\r\nIDD164_1049=Lesen\r\n[String Table]\r\nIDS_STRINGTABLE_352=Aus\r\n");
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        auto* combo = ControlAs<QComboBox>(&dialog, IDC_LANGUAGE_COMBO);
        combo->setCurrentIndex(combo->findText("Deutsch"));
        card_.ClearLogs();
        dialog.OnLanguageChange();
        EXPECT_TRUE(card_.Frames().empty());
        EXPECT_EQ(container->TabButton(0)->m_strCaption, "System\xc3\xa4");
        EXPECT_EQ(container->TabButton(3)->m_strCaption, "Scan");
        EXPECT_EQ(container->TabButton(3)->m_crCaption, 0xD3D3D3u);
        EXPECT_EQ(platform::GetControlText(FindControl(container->Page(0), 4004)), "Spiegel");
        EXPECT_EQ(platform::GetControlText(FindControl(container, 1049)), "Lesen");
        EXPECT_EQ(ControlAs<QComboBox>(container->Page(4), 5236)->currentText(), "Aus");
        EXPECT_EQ(ControlAs<QComboBox>(container->Page(0), 4013)->currentIndex(), 2);
        SaveShot(&dialog, "advanced_deutsch");
    });
}

TEST_F(CDlgAdvancedSettingProgramTest, AnAdvancedChangeThatMetATransactionIsSentByTheIdlePass) {
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        dialog.m_bBusy = 1;
        ClickBox(container->Page(0), 4012);
        EXPECT_EQ(dialog.m_bSendPending, 1);
        card_.ClearLogs();
        PumpUntil([] { return false; }, 100);
        EXPECT_TRUE(card_.Frames().empty());

        dialog.m_bBusy = 0;
        EXPECT_TRUE(PumpUntil([&] { return dialog.m_bSendPending == 0; }, 30000));
        EXPECT_EQ(WorkingRecord().param.VoiceAvailable, 1);
    });
}

// With "SendChangedImediately" off, closing the tool while the pages keep a change not sent
// asks first: Cancel keeps it open, No closes without the change, Yes sends it and closes.
// With the setting on the change went at once, and closing asks nothing.
TEST_F(CDlgAdvancedSettingProgramTest, ClosingWithAChangeNotSentAsksFirst) {
    struct Case {
        const char* name;
        int sendChangedImmediately;
        std::vector<int> answers;  // to the questions, in turn
        bool closes;               // at the first close
        int locked;                // on the card at the end
    };
    const Case cases[] = {
        {"Cancel", 0, {platform::IDCANCEL, platform::IDNO}, false, 0},
        {"No", 0, {platform::IDNO}, true, 0},
        {"Yes", 0, {platform::IDYES}, true, 1},
        {"setting on", 1, {}, true, 1},
    };
    const auto initial = card_.WorkingImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_.SetWorkingImage(initial);
        card_.SetStoredImage(initial);
        const size_t boxes = script_.MessageBoxes().size();
        for (int answer : c.answers) script_.AnswerMessageBox(answer);
        bool closed = false;
        Run([&](FirmwareMainDialog& dialog) {
            dialog.m_bSendChangedImmediately = c.sendChangedImmediately;
            dialog.OnPngButtonDown(IDC_TAB_BASIC);
            auto* locked = ControlAs<QCheckBox>(BasicPage(dialog), 1077);
            QTest::mouseClick(locked, Qt::LeftButton, {}, QPoint(6, locked->height() / 2));
            ASSERT_TRUE(locked->isChecked());
            EXPECT_EQ(WorkingRecord().param.Locked, c.sendChangedImmediately);
            platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
            closed = !dialog.isVisible();
            SaveShot(&dialog, std::string("close_unsent_") + c.name);
        });
        EXPECT_EQ(closed, c.closes);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + c.answers.size());
        for (size_t i = boxes; i < script_.MessageBoxes().size(); ++i) {
            EXPECT_EQ(script_.MessageBoxes()[i].text, CCorvalinderDlg::kUnsentChangesQuestion);
            EXPECT_EQ(platform::MessageBoxButtons(script_.MessageBoxes()[i].style), platform::MB_YESNOCANCEL);
        }
        EXPECT_EQ(WorkingRecord().param.Locked, c.locked);
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// Every kind of change handler counts a change that "SendChangedImediately" off keeps on the
// pages: closing asks about each (here No), and nothing reaches the card.
TEST_F(CDlgAdvancedSettingProgramTest, ClosingAsksAboutAChangeOfEveryKindOfHandler) {
    struct Case {
        const char* name;
        std::function<void(FirmwareMainDialog&)> change;
    };
    const Case cases[] = {
        {"basic check box",
         [](FirmwareMainDialog& dialog) {
             dialog.OnPngButtonDown(IDC_TAB_BASIC);
             auto* locked = ControlAs<QCheckBox>(BasicPage(dialog), 1077);
             QTest::mouseClick(locked, Qt::LeftButton, {}, QPoint(6, locked->height() / 2));
         }},
        {"basic colour slider",
         [](FirmwareMainDialog& dialog) {
             dialog.OnPngButtonDown(IDC_TAB_BASIC);
             auto* red = dynamic_cast<QSlider*>(FindControl(BasicPage(dialog), 1041));
             red->setValue(red->value() == 60 ? 61 : 60);
         }},
        {"advanced check box",
         [](FirmwareMainDialog& dialog) {
             dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
             ClickBox(Container(dialog)->Page(0), 4012);
         }},
        {"display position multiple, sent with the basic page",
         [](FirmwareMainDialog& dialog) {
             dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
             auto* multiple = ControlAs<QComboBox>(Container(dialog)->Page(4), 5212);
             multiple->setEnabled(true);
             Choose(Container(dialog)->Page(4), 5212, multiple->currentIndex() == 1 ? 2 : 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxes = script_.MessageBoxes().size();
        script_.AnswerMessageBox(platform::IDNO);
        bool closed = false;
        Run([&](FirmwareMainDialog& dialog) {
            dialog.m_bSendChangedImmediately = 0;
            card_.ClearLogs();
            c.change(dialog);
            platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
            closed = !dialog.isVisible();
        });
        EXPECT_TRUE(closed);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(script_.MessageBoxes().back().text, CCorvalinderDlg::kUnsentChangesQuestion);
        EXPECT_TRUE(card_.Frames().empty());
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// A change on an ADVANCED page is still unsent after the BASIC page's Send To LED, which stores
// that page only: closing asks. After the container's Send To LED, which stores every page,
// it asks nothing.
TEST_F(CDlgAdvancedSettingProgramTest, ClosingAsksUntilASendToLedStoredTheChangedPage) {
    script_.AnswerMessageBox(platform::IDCANCEL);
    Run([&](FirmwareMainDialog& dialog) {
        dialog.m_bSendChangedImmediately = 0;
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        ClickBox(container->Page(0), 4012);
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        EXPECT_EQ(WorkingRecord().param.VoiceAvailable, 0);
        platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(script_.MessageBoxes().size(), 1u);

        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        QTest::mouseClick(ControlAs<QPushButton>(container, 1050), Qt::LeftButton);
        EXPECT_EQ(WorkingRecord().param.VoiceAvailable, 1);
        platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(script_.MessageBoxes().size(), 1u);
}

// With "SendChangedImediately" off, only what puts the card's bytes on the pages (a read, a
// send, an import that wrote the card) drops the changes they keep unsent. Every other road
// leaves them on the pages and counted: closing afterwards still asks (here Cancel).
TEST_F(CDlgAdvancedSettingProgramTest, AChangeNotSentOutlivesEveryRoadThatDoesNotReplaceThePages) {
    const std::string bin = data_ / "card.bin";
    const auto image = card_.WorkingImage();
    WriteText(bin, std::string(image.begin(), image.end()));
    const std::string shortBin = data_ / "short.bin";
    WriteText(shortBin, std::string(image.begin(), image.begin() + 1000));
    const auto importBin = [this](const std::string& path) {
        return [this, path](FirmwareMainDialog& dialog) {
            script_.AnswerFileDialog({true, {path}, 1});
            dialog.OnImportBin();
        };
    };
    struct Case {
        const char* name;
        std::function<void(FirmwareMainDialog&)> road;
        bool keeps;  // the change is still on the page and closing asks
    };
    const Case cases[] = {
        {"pixel-spacing group chosen", [](FirmwareMainDialog& dialog) { dialog.SelectGroup(0); }, true},
        {"module chosen", [](FirmwareMainDialog& dialog) { dialog.SelectModule(0); }, true},
        {"BIN import refused: the card is in use by another program",
         [&](FirmwareMainDialog& dialog) {
             const CardLock other("127.0.0.1", port_);
             ASSERT_TRUE(other.Held());
             importBin(bin)(dialog);
         },
         true},
        {"BIN import failed: the card refuses it",
         [&](FirmwareMainDialog& dialog) {
             card_.refuseFrames = 1000;
             importBin(bin)(dialog);
             card_.refuseFrames = 0;
         },
         true},
        {"BIN import refused: not a parameter image", importBin(shortBin), true},
        {"Read From LED failed",
         [&](FirmwareMainDialog& dialog) {
             card_.refuseFrames = 1000;
             QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1049), Qt::LeftButton);
             card_.refuseFrames = 0;
         },
         true},
        {"language switch",
         [](FirmwareMainDialog& dialog) { dialog.ReloadLanguageTexts(dialog.m_language.CurrentLanguageName()); }, true},
        {"BIN import that wrote the card", importBin(bin), false},
        {"Read From LED",
         [](FirmwareMainDialog& dialog) {
             QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1049), Qt::LeftButton);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_.SetWorkingImage(image);
        const size_t boxes = script_.MessageBoxes().size();
        if (c.keeps) script_.AnswerMessageBox(platform::IDCANCEL);
        bool closed = false;
        bool lockedShown = false;
        Run([&](FirmwareMainDialog& dialog) {
            dialog.m_bSendChangedImmediately = 0;
            dialog.OnPngButtonDown(IDC_TAB_BASIC);
            auto* locked = ControlAs<QCheckBox>(BasicPage(dialog), 1077);
            QTest::mouseClick(locked, Qt::LeftButton, {}, QPoint(6, locked->height() / 2));
            ASSERT_TRUE(locked->isChecked());
            c.road(dialog);
            lockedShown = ControlAs<QCheckBox>(BasicPage(dialog), 1077)->isChecked();
            platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
            closed = !dialog.isVisible();
            // Closed for good without the change (a second question is answered No).
            if (!closed) script_.AnswerMessageBox(platform::IDNO);
        });
        EXPECT_EQ(lockedShown, c.keeps);
        EXPECT_EQ(closed, !c.keeps);
        EXPECT_EQ(script_.MessageBoxes().size(), boxes + (c.keeps ? 2 : 0));
        if (c.keeps && script_.MessageBoxes().size() > boxes) {
            EXPECT_EQ(script_.MessageBoxes()[boxes].text, CCorvalinderDlg::kUnsentChangesQuestion);
        }
        EXPECT_EQ(WorkingRecord().param.Locked, 0);
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// With "SendChangedImediately" off, a Send To LED that meets a running card operation (Save
// To FLASH waiting for the card) is held and pressed again once the operation has ended: it
// writes what that button writes (the basic page's stores that page alone, the container's
// every page), never nothing. Closing meanwhile waits for the operation's end and then asks;
// Yes is such a press too, and the tool closes once the send went.
TEST_F(CDlgAdvancedSettingProgramTest, ASendToLedHeldByARunningOperationIsSentWhenItEnds) {
    enum class Press { BasicSendToLed, AdvancedSendToLed, CloseWithYes };
    struct Case {
        const char* name;
        Press press;
        int voice;     // the advanced page's kept change on the card at the end
        int unsent;    // m_nUnsentChanges at the end
    };
    const Case cases[] = {
        {"basic page", Press::BasicSendToLed, 0, MainDialogState::kUnsentAdvancedPages},
        {"container", Press::AdvancedSendToLed, 1, 0},
        {"closing with Yes", Press::CloseWithYes, 1, 0},
    };
    const auto initial = card_.WorkingImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_.SetWorkingImage(initial);
        card_.SetStoredImage(initial);
        const size_t boxes = script_.MessageBoxes().size();
        Run([&](FirmwareMainDialog& dialog) {
            dialog.m_bSendChangedImmediately = 0;
            dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
            CDlgAdvancedSetting* container = Container(dialog);
            ClickBox(container->Page(0), 4012);
            dialog.OnPngButtonDown(IDC_TAB_BASIC);
            auto* locked = ControlAs<QCheckBox>(BasicPage(dialog), 1077);
            QTest::mouseClick(locked, Qt::LeftButton, {}, QPoint(6, locked->height() / 2));
            ASSERT_TRUE(locked->isChecked());
            ASSERT_EQ(WorkingRecord().param.Locked, 0);
            QWidget* page = BasicPage(dialog);
            if (c.press != Press::BasicSendToLed) {
                dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
                page = container;
            }

            card_.Faults().delayMs = 300;
            card_.ClearLogs();
            std::string held;
            QTimer press;
            pagestest::WhilePeerWaits(
                press, card_.Faults(), [&] { return !card_.Frames().empty(); },
                [&] {
                    if (c.press == Press::CloseWithYes) {
                        script_.AnswerMessageBox(platform::IDYES);
                        platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
                    } else {
                        QTest::mouseClick(ControlAs<QPushButton>(page, 1050), Qt::LeftButton);
                    }
                    held = dialog.StatusText();
                });
            QTest::mouseClick(ControlAs<QPushButton>(page, 1051), Qt::LeftButton);
            card_.Faults().delayMs = 0;
            const bool closing = c.press == Press::CloseWithYes;
            EXPECT_EQ(held, closing ? CCorvalinderDlg::kCloseWaitsForOperation : MainDialogState::kChangeHeld);

            EXPECT_TRUE(PumpUntil([&] { return WorkingRecord().param.Locked == 1; }, 30000));
            EXPECT_TRUE(PumpUntil([&] { return dialog.m_bSendPending == 0 && dialog.m_bBusy == 0; }, 30000));
            EXPECT_EQ(dialog.isVisible(), !closing);
            EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
            EXPECT_EQ(WorkingRecord().param.VoiceAvailable, c.voice);
            EXPECT_EQ(dialog.m_nHeldSendToLed, 0);
            EXPECT_EQ(dialog.m_nUnsentChanges, c.unsent);
            // Closing asks about the advanced page's change still kept (answered whatever is
            // kept, so that a send that never went fails the test instead of hanging it).
            if (dialog.m_nUnsentChanges != 0) script_.AnswerMessageBox(platform::IDNO);
        });
        EXPECT_EQ(script_.MessageBoxes().size(), boxes + (c.press == Press::CloseWithYes || c.unsent != 0 ? 1 : 0));
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

TEST_F(CDlgAdvancedSettingProgramTest, TheBinExportHoldsWhatTheAdvancedPagesShow) {
    const std::string path = data_ / "export.bin";
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        dialog.m_bSendChangedImmediately = 0;
        ControlAs<QLineEdit>(container->Page(4), 5204)->setText("77");
        ControlAs<QLineEdit>(container->Page(2), 4420)->setText("99");
        card_.ClearLogs();
        script_.AnswerFileDialog({true, {path}, 1});
        dialog.OnExportBin();
        EXPECT_TRUE(card_.Frames().empty());
        // Closing asks about the changes, which went to the file only: they are not sent.
        script_.AnswerMessageBox(platform::IDNO);
    });
    EXPECT_TRUE(card_.Frames().empty());
    const std::string bytes = ReadText(path);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[54]), 76);  // ScanningBoardTotalNum, stored less one
    EXPECT_EQ(static_cast<uint8_t>(bytes[63]), 99);  // the debug byte
}

}  // namespace

namespace {

// The tool from end to end as an installer uses it: values changed on the BASIC page and on
// each ADVANCED page reach the card's image; the exported .bin file, and an INI file made from
// it, initialise a fresh card through the start-up wizard to the same parameters.
class CCorvalinderDlgRoundTripTest : public CDlgAdvancedSettingProgramTest {
protected:
    // Blanks the card as a new one: no valid parameter block.
    void MakeCardFresh() {
        const testsupport::SimulatedCard::Image blank{};
        card_.SetWorkingImage(blank);
        card_.SetStoredImage(blank);
    }
    // Changes a value on the BASIC page and on each ADVANCED page as a user does; each change
    // reaches the card at once, as a new protocol version does.
    void ChangeEveryPage(FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        CDlgBasicSetting* basic = BasicPage(dialog);
        ControlAs<QLineEdit>(basic, 1021)->setText("512");
        QTest::mouseClick(ControlAs<QCheckBox>(basic, 1076), Qt::LeftButton, {},
                          QPoint(6, ControlAs<QCheckBox>(basic, 1076)->height() / 2));
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        ClickBox(container->Page(0), 4004);
        Choose(container->Page(1), 4207, 1);
        ControlAs<QLineEdit>(container->Page(2), 4420)->setText("99");
        Choose(container->Page(3), 4645, 5);
        ControlAs<QLineEdit>(container->Page(4), 5204)->setText("77");
        WhenShown<CDlg_ProtocolVersion>([](CDlg_ProtocolVersion* shown) {
            ControlAs<QLineEdit>(shown, 1463)->setText("1");
            QTest::mouseClick(ControlAs<QPushButton>(shown, platform::IDOK), Qt::LeftButton);
        });
        QTest::mouseClick(ControlAs<QPushButton>(container, 1375), Qt::LeftButton);

        const auto image = card_.WorkingImage();
        EXPECT_EQ(((image[0] << 4) | (image[1] >> 4)) + 1, 512);  // SignWidth, 12 bits less one
        const ConfigRecord card = WorkingRecord();
        EXPECT_EQ(card.param.BlackScreen, 1);
        EXPECT_EQ(card.param.MirrorHorz, 1);
        EXPECT_EQ(card.param.LineSignalAdjustHorz, 1);
        EXPECT_EQ(image[63], 99);  // the debug byte
        EXPECT_EQ(image[111] & 0x3F, 5);  // ScanType
        EXPECT_EQ(image[54], 76);  // ScanningBoardTotalNum, less one
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 234, image.begin() + 238), std::vector<uint8_t>({4, 2, 1, 0}));
    }
    void ExportAndRebuild(FirmwareMainDialog& dialog);
    // Runs the wizard from the main dialog (as Change Transmitting Card does) and initialises
    // the card from path; the wizard's result.
    int InitialiseFrom(CCorvalinderDlg& dialog, const std::string& path) {
        WhenShown<CDlg_Init>([=](CDlg_Init* wizard) {
            ASSERT_TRUE(PumpUntil([&] { return wizard->Step() == CDlg_Init::kInitialisation; }))
                << wizard->StatusText();
            wizard->m_pageSendIniParam->m_editPath->setText(QString::fromStdString(path));
            wizard->OnNext();
            if (wizard->isVisible()) {
                ADD_FAILURE() << wizard->StatusText();
                wizard->close();
            }
        });
        FirmwareNumbers firmware;
        CDlg_Init wizard(dialog, firmware);
        return wizard.exec();
    }
};

// Changes every page, exports the image and rebuilds the card from the file as a new one.
void CCorvalinderDlgRoundTripTest::ExportAndRebuild(FirmwareMainDialog& dialog) {
    const std::string binPath = data_ / "card.bin";
    dialog.m_nProtocolVersion = {4, 2, 0, 0};  // as the wizard read it
    ChangeEveryPage(dialog);
    const testsupport::SimulatedCard::Image cardA = card_.WorkingImage();

    script_.AnswerFileDialog({true, {binPath}, 1});
    dialog.OnExportBin();
    EXPECT_EQ(dialog.StatusText(), "Export BIN configure parameters successfully!");
    const std::string file = ReadText(binPath);
    ASSERT_EQ(file.size(), 4096u);
    for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(file[i]), cardA[i]) << "file byte " << i;

    // A new card: the wizard's second page sends the file, the card saves it.
    MakeCardFresh();
    EXPECT_EQ(InitialiseFrom(dialog, binPath), QDialog::Accepted);
    EXPECT_EQ(card_.WorkingImage(), cardA);
    EXPECT_EQ(card_.StoredImage(), cardA);
    // The pages show the new card's values.
    EXPECT_EQ(ControlAs<QLineEdit>(BasicPage(dialog), 1021)->text(), "512");
    EXPECT_EQ(ControlAs<QLineEdit>(Container(dialog)->Page(4), 5204)->text(), "77");

    // The menu's import sends the file to the card's working image.
    MakeCardFresh();
    script_.AnswerFileDialog({true, {binPath}, 1});
    dialog.OnImportBin();
    EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
    EXPECT_EQ(card_.WorkingImage(), cardA);
}

TEST_F(CCorvalinderDlgRoundTripTest, AnExportedBinRebuildsTheCardOnAFreshOne) {
    Run([&](FirmwareMainDialog& dialog) { ExportAndRebuild(dialog); });
}

TEST_F(CCorvalinderDlgRoundTripTest, OverTheSerialPortTheSameRoadEndsTheSame) {
    const int port = StartSerialCard(7);
    Run([&](FirmwareMainDialog& dialog) {
        // Serial mode as the user picks it: the port, then the Serial button.
        dialog.m_wndCardControl.UnsetIPAddress();
        dialog.m_strComPort = "COM" + std::to_string(port);
        dialog.OnPngButtonDown(IDC_MODE_SERIAL);
        ASSERT_EQ(dialog.m_nCommMode, 0);
        ExportAndRebuild(dialog);
        EXPECT_GT(card_.SerialRepliesSent(), 0);
    });
}

TEST_F(CCorvalinderDlgRoundTripTest, ANewProtocolVersionOutlivesALaterBaseBlockSend) {
    Run([&](FirmwareMainDialog& dialog) {
        dialog.m_nProtocolVersion = {4, 2, 0, 0};
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        WhenShown<CDlg_ProtocolVersion>([](CDlg_ProtocolVersion* shown) {
            ControlAs<QLineEdit>(shown, 1463)->setText("2");
            QTest::mouseClick(ControlAs<QPushButton>(shown, platform::IDOK), Qt::LeftButton);
        });
        QTest::mouseClick(ControlAs<QPushButton>(container, 1375), Qt::LeftButton);
        const std::vector<uint8_t> version{4, 2, 2, 0};
        const auto onCard = [&] {
            const auto image = card_.WorkingImage();
            return std::vector<uint8_t>(image.begin() + 234, image.begin() + 238);
        };
        EXPECT_EQ(onCard(), version);

        // Test brightness writes the base block alone, which holds bytes 234-237.
        WhenShown<CDlg_Inner>([](CDlg_Inner* inner) {
            ControlAs<QLineEdit>(inner, 1374)->setText("150");
            inner->reject();
        });
        QTest::mouseClick(ControlAs<QPushButton>(container, 1374), Qt::LeftButton);
        EXPECT_EQ(WorkingRecord().param.AutoBrightnessMaxValue, 150);
        EXPECT_EQ(onCard(), version);

        script_.AnswerFileDialog({true, {data_ / "card.bin"}, 1});
        dialog.OnExportBin();
        const std::string file = ReadText(data_ / "card.bin");
        ASSERT_EQ(file.size(), 4096u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 234, file.begin() + 238), version);
    });
}

TEST_F(CCorvalinderDlgRoundTripTest, AnIniFileOfTheExportRewrittenByConfigparserRebuildsTheBaseBlock) {
    const std::string binPath = data_ / "card.bin";
    const std::string iniPath = data_ / "card.ini";
    const std::string rewritten = data_ / "rewritten.ini";
    Run([&](FirmwareMainDialog& dialog) {
        dialog.m_nProtocolVersion = {4, 2, 0, 0};
        ChangeEveryPage(dialog);
        const testsupport::SimulatedCard::Image cardA = card_.WorkingImage();
        script_.AnswerFileDialog({true, {binPath}, 1});
        dialog.OnExportBin();

        // The card control's INI writer takes the exported image; python's configparser then
        // rewrites the file its own way (keys in lower case, blanks around "=").
        cardparams::ParamProtocol protocol;
        protocol.Learn({4, 2, 1});
        ConfigMemoryImage exported{};
        ASSERT_EQ(std::filesystem::file_size(binPath), 4096u);
        ASSERT_EQ(ReadImportedBinFile(binPath, exported), "");
        ASSERT_EQ(cardparams::TransferRawToINI(exported.data(), 4096, iniPath.c_str(), protocol), 1);
        const std::string command = "/usr/bin/python3 -c \"import configparser, sys\n"
                                    "p = configparser.ConfigParser(interpolation=None)\n"
                                    "assert p.read(sys.argv[1])\n"
                                    "p.write(open(sys.argv[2], 'w'))\n\" '" +
                                    iniPath + "' '" + rewritten + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_NE(ReadText(rewritten).find("signwidth = 512"), std::string::npos);

        MakeCardFresh();
        EXPECT_EQ(InitialiseFrom(dialog, rewritten), QDialog::Accepted);
        // The INI form carries the base block. Only bits 7-6 of byte 111 differ: the tool
        // always sets them, the INI writer has no value for them and writes 0.
        auto expected = cardA;
        expected[111] &= 0x3F;
        for (const auto& image : {card_.WorkingImage(), card_.StoredImage()})
            for (size_t i = 0; i < 1024; ++i) EXPECT_EQ(image[i], expected[i]) << "card byte " << i;
    });
}

}  // namespace

namespace {

// In KVT-NOGRAY the card holds the sign width and display X in units of 8 pixels; the
// BASIC page shows and edits pixels whatever the mode.
TEST_F(CDlgAdvancedSettingProgramTest, SamplingModesKeepThePixelWidthAndXThroughEveryStore) {
    ChangeCardRecord([](ConfigRecord& record) {
        record.param.SignWidth = 320;
        record.param.SamplingPosX = 80;
        record.param.KVTGrayeMode = 0;
    });
    const std::string binPath = data_ / "nogray.bin";
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        CDlgBasicSetting* basic = BasicPage(dialog);
        const auto onCard = [&](const ConfigRecord& record) {
            return std::vector<int>{record.param.KVTGrayeMode, record.param.SignWidth, record.param.SamplingPosX};
        };
        const auto shown = [&] {
            return std::vector<int>{ControlAs<QLineEdit>(basic, 1021)->text().toInt(),
                                    ControlAs<QLineEdit>(basic, 1025)->text().toInt()};
        };
        const std::vector<int> pixels{320, 80};
        // KVT-NOGRAY, TP-LINE-FIELD, KVT-NOGRAY, KVT-GRAY, KVT-NOGRAY, each followed by an
        // unrelated change.
        for (int mode : {1, 2, 1, 0, 1}) {
            SCOPED_TRACE(mode);
            const std::vector<int> expected = mode == 1 ? std::vector<int>{1, 40, 10} : std::vector<int>{mode, 320, 80};
            Choose(container->Page(1), 4214, mode);
            EXPECT_EQ(onCard(WorkingRecord()), expected);
            EXPECT_EQ(shown(), pixels);
            ClickBox(container->Page(0), 4004);
            EXPECT_EQ(onCard(WorkingRecord()), expected);
            EXPECT_EQ(shown(), pixels);
        }

        // A change of the BASIC page, Save To FLASH and the BIN export store the same.
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        ClickBox(basic, 1076);
        EXPECT_EQ(onCard(WorkingRecord()), (std::vector<int>{1, 40, 10}));
        EXPECT_EQ(shown(), pixels);
        QTest::mouseClick(ControlAs<QPushButton>(basic, 1051), Qt::LeftButton);
        ConfigRecord stored{};
        UnpackSystemConfigureParam(card_.StoredImage().data(), &stored);
        EXPECT_EQ(onCard(stored), (std::vector<int>{1, 40, 10}));
        script_.AnswerFileDialog({true, {binPath}, 1});
        dialog.OnExportBin();
        ConfigMemoryImage file{};
        ASSERT_EQ(std::filesystem::file_size(binPath), 4096u);
        ASSERT_EQ(ReadImportedBinFile(binPath, file), "");
        ConfigRecord exported{};
        UnpackSystemConfigureParam(file.data(), &exported);
        EXPECT_EQ(onCard(exported), (std::vector<int>{1, 40, 10}));

        // A read of a card in KVT-NOGRAY shows its width and X times 8.
        ChangeCardRecord([](ConfigRecord& record) {
            record.param.SignWidth = 48;
            record.param.SamplingPosX = 6;
        });
        QTest::mouseClick(ControlAs<QPushButton>(basic, 1049), Qt::LeftButton);
        EXPECT_EQ(shown(), (std::vector<int>{384, 48}));
        EXPECT_EQ(basic->SignRect(), QRect(48, 48, 384, 128));
    });
}

// A card whose image holds a maximum brightness of 0: the BASIC page stores nothing (message
// 357), so no change goes to the card; the control shows the record's value again and the
// status line says why.
TEST_F(CDlgAdvancedSettingProgramTest, WithAZeroMaximumBrightnessNoChangeIsSentAndTheStatusSaysWhy) {
    ChangeCardRecord([](ConfigRecord& record) { record.param.MaxBrightnessValue = 0; });
    Run([&](FirmwareMainDialog& dialog) {
        CDlgBasicSetting* basic = BasicPage(dialog);
        CDlgAdvancedSetting* container = Container(dialog);
        const auto checked = [](QWidget* page, int id) { return ControlAs<QAbstractButton>(page, id)->isChecked(); };
        struct Case {
            const char* what;
            int tab;
            std::function<void()> change;
            std::function<bool()> showsTheRecord;
        };
        const Case cases[] = {
            {"Black Screen", IDC_TAB_BASIC, [&] { ClickBox(basic, 1076); },
             [&] { return !checked(basic, 1076) && basic->m_bBlackScreen == 0; }},
            {"width", IDC_TAB_BASIC, [&] { ControlAs<QLineEdit>(basic, 1021)->setText("500"); },
             [&] { return ControlAs<QLineEdit>(basic, 1021)->text() == "256" && basic->m_nSignWidth == 256; }},
            {"Warm", IDC_TAB_BASIC, [&] { QTest::mouseClick(ControlAs<QRadioButton>(basic, 1080), Qt::LeftButton, {}, QPoint(6, 6)); },
             [&] { return checked(basic, 1083) && basic->m_nPreset == CDlgBasicSetting::kUser; }},
            {"Left-Right Mirror", IDC_TAB_ADVANCED, [&] { ClickBox(container->Page(0), 4004); },
             [&] { return !checked(container->Page(0), 4004); }},
            {"Horizontal adjust", IDC_TAB_ADVANCED, [&] { Choose(container->Page(1), 4207, 1); },
             [&] { return ControlAs<QComboBox>(container->Page(1), 4207)->currentIndex() == 0; }},
            {"left volume", IDC_TAB_ADVANCED, [&] { ControlAs<QLineEdit>(container->Page(0), 4016)->setText("77"); },
             [&] { return ControlAs<QLineEdit>(container->Page(0), 4016)->text() == "0"; }},
            {"Send To LED", IDC_TAB_ADVANCED, [&] { QTest::mouseClick(ControlAs<QPushButton>(container, 1050), Qt::LeftButton); },
             [] { return true; }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            dialog.OnPngButtonDown(c.tab);
            card_.ClearLogs();
            dialog.SetStatusText("");
            const size_t boxes = script_.MessageBoxes().size();
            c.change();
            EXPECT_TRUE(card_.Frames().empty());
            ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script_.MessageBoxes().back().text, dialog.GetStringTableText(357));
            EXPECT_TRUE(c.showsTheRecord());
            EXPECT_EQ(dialog.StatusText(), CardTransactions::kNotSentZeroMaxBrightness);
        }
        EXPECT_EQ(WorkingRecord().param.BlackScreen, 0);

        // Once Cabinet basic parameters gave the card a maximum, changes go out again.
        dialog.m_Config.param.MaxBrightnessValue = 1000;
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        ClickBox(basic, 1076);
        EXPECT_EQ(WorkingRecord().param.BlackScreen, 1);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
    });
}

// A pause in typing never sends an edit that is empty, a lone sign or below its field's
// minimum, on any page; Enter then applies the field's rule and sends.
TEST_F(CDlgAdvancedSettingProgramTest, APauseNeverSendsAnEmptyEditASignOrANumberBelowTheMinimum) {
    struct DelayBack {
        ~DelayBack() { EditCommitter::SetDelayMs(EditCommitter::kDefaultDelayMs); }
    } delayBack;
    // A pause of no time: the pause has passed once the loop has run.
    EditCommitter::SetDelayMs(0);
    Run([&](FirmwareMainDialog& dialog) {
        QWidget* basic = BasicPage(dialog);
        CDlgAdvancedSetting* container = Container(dialog);
        constexpr int kBasic = -1;
        struct Case {
            int page;  // of the ADVANCED tab, or kBasic
            int id;
            const char* typed;
            const char* afterEnter;
        };
        const Case cases[] = {
            {kBasic, 1021, "", "1"}, {kBasic, 1021, "0", "1"}, {kBasic, 1025, "", "0"}, {kBasic, 1029, "0", "1"},
            {kBasic, 1044, "", "0"}, {0, 4016, "", "0"},       {1, 1464, "-", "0"},     {4, 5204, "0", "1"},
            {4, 5204, "-", "1"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.id) + " \"" + c.typed + "\"");
            dialog.OnPngButtonDown(c.page == kBasic ? IDC_TAB_BASIC : IDC_TAB_ADVANCED);
            if (c.page != kBasic) container->ShowPage(c.page);
            QWidget* page = c.page == kBasic ? basic : container->Page(c.page);
            QLineEdit* edit = ControlAs<QLineEdit>(page, c.id);
            edit->setFocus();
            edit->selectAll();
            card_.ClearLogs();
            if (*c.typed)
                QTest::keyClicks(edit, c.typed);
            else
                QTest::keyClick(edit, Qt::Key_Backspace);
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            EXPECT_TRUE(card_.Frames().empty());
            EXPECT_EQ(edit->text().toStdString(), c.typed);
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_EQ(edit->text().toStdString(), c.afterEnter);
            EXPECT_FALSE(card_.Frames().empty());
        }
        // A number within the range goes when typing pauses.
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        QLineEdit* width = ControlAs<QLineEdit>(basic, 1021);
        width->setFocus();
        width->selectAll();
        card_.ClearLogs();
        QTest::keyClicks(width, "320");
        EXPECT_TRUE(PumpUntil([&] { return !card_.Frames().empty(); }, 30000));
        EXPECT_EQ(WorkingRecord().param.SignWidth, 320);
    });
}

// A drag of a colour slider on a slow card: the thumb follows the pointer while a send runs,
// the latest value waits as the pending send, and the card ends with the value let go of.
TEST_F(CDlgBasicSettingProgramTest, ASliderDraggedWhileASendRunsFollowsThePointerAndTheCardGetsTheLastValue) {
    ChangeCardRecord([](ConfigRecord& record) { record.param.BrightnessRed = 100; });
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        auto* slider = dynamic_cast<CBitSlider*>(FindControl(BasicPage(dialog), 1041));
        ASSERT_NE(slider, nullptr);
        ASSERT_EQ(slider->value(), 100);
        QWidget* thumb = slider->ThumbWindow();
        ASSERT_EQ(thumb->x(), slider->GetThumbRect().left);  // without waiting for a paint
        // The pointer's places, on the screen: the thumb window moves under it while dragged.
        const QPoint grip = thumb->mapToGlobal(QPoint(thumb->width() / 2, thumb->height() / 2));
        const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint global) {
            QMouseEvent event(type, QPointF(thumb->mapFromGlobal(global)), QPointF(global), button, held,
                              Qt::NoModifier);
            QApplication::sendEvent(thumb, &event);
        };
        const auto baseWrites = [&] {
            int writes = 0;
            for (const auto& frame : card_.Frames())
                writes += frame[6] == 'f' && ((frame[7] << 4) | (frame[8] >> 4)) == 0;
            return writes;
        };

        // The card answers after 300 ms. The first move sends; the drag goes on while that
        // send runs, and again while the pending send that follows it runs, where it ends.
        card_.Faults().delayMs = 300;
        card_.ClearLogs();
        std::vector<int> held;
        int released = -1;
        int step = 1;
        const auto moveOn = [&](int last) {
            while (step < last) {
                ++step;
                mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(5 * step, 0));
                held.push_back(slider->value());
            }
        };
        QTimer during;
        pagestest::AtEachRequest(during, card_.Faults(), [&] { return card_.Frames().size(); }, [&](size_t frames) {
            EXPECT_EQ(dialog.m_bBusy, 1);
            if (frames == 1) {
                moveOn(6);  // during the first move's send (its first block)
            } else if (frames >= 3) {
                moveOn(10);  // during the pending send (past the first send's two blocks)
                mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grip + QPoint(50, 0));
                released = slider->value();
                card_.Faults().delayMs = 0;
                return false;
            }
            return true;
        });
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grip);
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(5, 0));
        EXPECT_EQ(held.size(), 5u);
        EXPECT_EQ(dialog.m_bSendPending, 1);

        EXPECT_TRUE(PumpUntil([&] { return released >= 0 && dialog.m_bSendPending == 0 && dialog.m_bBusy == 0; }, 20000));
        ASSERT_EQ(held.size(), 9u);
        // The thumb never went back while held.
        int previous = 100;
        for (int value : held) {
            EXPECT_GT(value, previous);
            previous = value;
        }
        EXPECT_EQ(released, held.back());
        EXPECT_GT(released, 130);
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        EXPECT_EQ(record.param.BrightnessRed, released);
        EXPECT_EQ(slider->value(), released);
        EXPECT_EQ(ControlAs<QLineEdit>(BasicPage(dialog), 1044)->text().toInt(), released);
        // One write for the first move and one for each pending send: none per move.
        EXPECT_EQ(baseWrites(), 3);
    });
}

// Hardware reset makes the card run its stored image again: the pages read it, so that they
// show what the card runs and the next change writes nothing older.
TEST_F(CDlgBasicSettingProgramTest, AfterAHardwareResetThePagesShowAndWriteWhatTheCardRuns) {
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        CDlgBasicSetting* basic = BasicPage(dialog);
        const auto stored = card_.StoredImage();
        // Changes that reach the card's working image only.
        ControlAs<QLineEdit>(basic, 1021)->setText("512");
        QTest::mouseClick(ControlAs<QCheckBox>(basic, 1076), Qt::LeftButton, {},
                          QPoint(6, ControlAs<QCheckBox>(basic, 1076)->height() / 2));
        ASSERT_NE(card_.WorkingImage(), stored);

        QTest::mouseClick(ControlAs<QPushButton>(basic, 1084), Qt::LeftButton);
        EXPECT_EQ(card_.WorkingImage(), stored);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(476));
        EXPECT_EQ(ControlAs<QLineEdit>(basic, 1021)->text(), "256");
        EXPECT_FALSE(ControlAs<QCheckBox>(basic, 1076)->isChecked());

        // Warm writes its colours and nothing else.
        QTest::mouseClick(ControlAs<QRadioButton>(basic, 1080), Qt::LeftButton, {}, QPoint(6, 6));
        auto expected = stored;
        ConfigRecord record{};
        UnpackSystemConfigureParam(expected.data(), &record);
        record.param.BrightColorTemperature = 0;
        record.param.BrightnessRed = 255;
        record.param.BrightnessGreen = 225;
        record.param.BrightnessBlue = 188;
        PackSystemConfigureParam(&record, expected.data());
        EXPECT_EQ(card_.WorkingImage(), expected);
    });
}

// After a load the BASIC page shows the preset User whatever the card's colour temperature;
// a write keeps the card's temperature until the user picks a preset.
TEST_F(CDlgAdvancedSettingProgramTest, TheCardsColourTemperatureStaysUntilTheUserPicksAPreset) {
    ChangeCardRecord([](ConfigRecord& record) {
        record.param.BrightColorTemperature = 0;  // Warm
        record.param.BrightnessRed = 255;
        record.param.BrightnessGreen = 225;
        record.param.BrightnessBlue = 188;
    });
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        CDlgBasicSetting* basic = BasicPage(dialog);
        EXPECT_TRUE(ControlAs<QRadioButton>(basic, 1083)->isChecked());
        const auto temperature = [&] { return (card_.WorkingImage()[255] >> 4) & 3; };
        ClickBox(basic, 1076);
        EXPECT_EQ(WorkingRecord().param.BlackScreen, 1);
        EXPECT_EQ(temperature(), 0);
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        ClickBox(Container(dialog)->Page(0), 4004);
        EXPECT_EQ(WorkingRecord().param.MirrorHorz, 1);
        EXPECT_EQ(temperature(), 0);

        // The user's pick is written.
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        QTest::mouseClick(ControlAs<QRadioButton>(basic, 1082), Qt::LeftButton, {}, QPoint(6, 6));
        EXPECT_EQ(temperature(), 2);
        QTest::mouseClick(ControlAs<QRadioButton>(basic, 1083), Qt::LeftButton, {}, QPoint(6, 6));
        EXPECT_EQ(temperature(), 3);
        // A read shows User again and keeps what the card holds.
        ChangeCardRecord([](ConfigRecord& record) { record.param.BrightColorTemperature = 1; });
        QTest::mouseClick(ControlAs<QPushButton>(basic, 1049), Qt::LeftButton);
        EXPECT_TRUE(ControlAs<QRadioButton>(basic, 1083)->isChecked());
        ClickBox(basic, 1076);
        EXPECT_EQ(temperature(), 1);
    });
}

// Test brightness keeps the minimum at most the maximum, as the BASIC page does, so that a
// later send of the page writes the levels the dialog sent.
TEST_F(CDlgAdvancedSettingProgramTest, TestBrightnessNeverSendsAMinimumAboveTheMaximum) {
    ChangeCardRecord([](ConfigRecord& record) {
        record.param.AutoBrightnessMinValue = 10;
        record.param.AutoBrightnessMaxValue = 100;
    });
    Run([&](FirmwareMainDialog& dialog) {
        dialog.m_nProtocolVersion = {4, 2, 0, 0};  // as the wizard read it
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        WhenShown<CDlg_Inner>([&](CDlg_Inner* inner) {
            ControlAs<QLineEdit>(inner, 1374)->setText("50");
            ControlAs<QLineEdit>(inner, 1375)->setText("200");
            EXPECT_EQ(ControlAs<QLineEdit>(inner, 1375)->text(), "50");
            EXPECT_EQ(WorkingRecord().param.AutoBrightnessMinValue, 50);
            EXPECT_EQ(WorkingRecord().param.AutoBrightnessMaxValue, 50);
            // A lower maximum takes the minimum down with it.
            ControlAs<QLineEdit>(inner, 1374)->setText("40");
            EXPECT_EQ(ControlAs<QLineEdit>(inner, 1375)->text(), "40");
            QTest::mouseClick(ControlAs<QPushButton>(inner, platform::IDOK), Qt::LeftButton);
            EXPECT_TRUE(inner->isVisible());
            inner->reject();
        });
        QTest::mouseClick(ControlAs<QPushButton>(container, 1374), Qt::LeftButton);
        const ConfigRecord tried = WorkingRecord();
        EXPECT_EQ(tried.param.AutoBrightnessMinValue, 40);
        EXPECT_EQ(tried.param.AutoBrightnessMaxValue, 40);

        // An unrelated change of the BASIC page changes its one bit.
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        auto expected = card_.WorkingImage();
        ClickBox(BasicPage(dialog), 1076);
        expected[14] ^= 0x10;  // BlackScreen
        EXPECT_EQ(card_.WorkingImage(), expected);
    });
}

// The debug byte of the TestingStatus page takes 0-255 as the order number beside it does.
TEST_F(CDlgAdvancedSettingProgramTest, TheDebugByteTakesNumbersFromZeroTo255) {
    Run([&](FirmwareMainDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = Container(dialog);
        container->ShowPage(2);
        for (int id : {4419, 4420}) {
            SCOPED_TRACE(id);
            QLineEdit* edit = ControlAs<QLineEdit>(container->Page(2), id);
            edit->setText("777");
            EXPECT_EQ(edit->text(), "255");
            EXPECT_EQ(card_.WorkingImage()[id == 4419 ? 117 : 63], 255);
            edit->setText("12");
            EXPECT_EQ(card_.WorkingImage()[id == 4419 ? 117 : 63], 12);
        }
    });
}

}  // namespace
