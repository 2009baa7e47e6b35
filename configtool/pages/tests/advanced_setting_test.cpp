// The advanced container: its tab bar and pages, its captions after a language change, its
// Connect Device caption, its buttons and dialogs against the busy guard, its transactions
// over the simulated card and its look.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>

#include "configtool/controls/png_button.h"
#include "configtool/pages/advanced_display_mode.h"
#include "configtool/pages/advanced_other_settings.h"
#include "configtool/pages/advanced_system_status.h"
#include "configtool/pages/advanced_testing_status.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/dlg_protocol_version.h"
#include "configtool/pages/dlg_send_page.h"
#include "configtool/pages/scanning_param.h"
#include "configtool/pages/tests/advanced_test_support.h"
#include "platform/ui/bitmap_image.h"
#include "platform/core/exception.h"
#include "platform/ui/control_id.h"
#include "platform/ui/ui_application.h"
#include "testsupport/sanitizers.h"

using namespace configtool;
using namespace pagestest;

namespace {

// Runs the message loop until done() holds (at most thirty seconds).
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done()) QTest::qWait(5);
    }
    return done();
}

// Calls body with the modal dialog of class D once it shows.
template <class D>
void WhenShown(std::function<void(D*)> body) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, body] {
        auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        body(dialog);
    });
    timer->start(10);
}

class CDlgAdvancedSettingTest : public AdvancedTest {
protected:
    void PressTab(int index) {
        CPngButton* tab = Container().TabButton(index);
        QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(20, 10));
        // The press reaches the container as a posted message.
        PumpUntil([&] { return Container().SelectedTab() == index; });
    }
    void Press(int id) { QTest::mouseClick(ControlAs<QPushButton>(&Container(), id), Qt::LeftButton); }
};

TEST_F(CDlgAdvancedSettingTest, TabsShowTheirPagesAndOnlyANewTabReloadsTheLanguage) {
    int reloads = 0;
    Container().SetLanguageReload([&] { ++reloads; });
    EXPECT_EQ(Container().SelectedTab(), 0);
    struct Row {
        int id, x, width;
    };
    const Row rows[] = {{3007, 0, 110}, {3008, 110, 105}, {3009, 215, 110}, {3010, 325, 130}, {3015, 455, 110}};
    for (int index = 0; index < CDlgAdvancedSetting::kPageCount; ++index) {
        EXPECT_EQ(platform::ControlId(Container().TabButton(index)), rows[index].id);
        EXPECT_EQ(Container().TabButton(index)->geometry(), QRect(rows[index].x, 0, rows[index].width, 32));
        EXPECT_EQ(Container().Page(index)->pos(), QPoint(0, 32));
    }
    for (int index : {2, 4, 1, 3, 0}) {
        SCOPED_TRACE(index);
        PressTab(index);
        ASSERT_EQ(Container().SelectedTab(), index);
        for (int other = 0; other < CDlgAdvancedSetting::kPageCount; ++other) {
            EXPECT_EQ(Container().Page(other)->isVisible(), other == index);
            EXPECT_EQ(Container().TabButton(other)->m_bPressed, other == index);
        }
    }
    EXPECT_EQ(reloads, 5);
    // The tab of the page already shown does nothing.
    PressTab(0);
    QApplication::processEvents();
    EXPECT_EQ(reloads, 5);
    // Ids that are no tab are ignored.
    Container().OnTabSelect(3011);
    EXPECT_EQ(Container().SelectedTab(), 0);
    EXPECT_EQ(reloads, 5);
}

TEST_F(CDlgAdvancedSettingTest, TabsTakeShortGreyCaptionsAfterALanguageChange) {
    std::filesystem::create_directories(state_->m_folders.data + "Language");
    WriteText(state_->m_folders.data + "Language/deutsch.ini",
              "[Setting]\r\nLanguage=Deutsch\r\n[Dialog String]\r\nIDD164_3007=Systemzustand\r\n"
              "[String Table]\r\nIDS_STRINGTABLE_236=Abtastung\r\n");
    const char* full[] = {"SystemStatus", "DisplayMode", "TestingStatus", "ScanningParams", "OtherSettings"};
    const int tips[] = {233, 234, 235, 236, 307};
    for (int index = 0; index < CDlgAdvancedSetting::kPageCount; ++index) {
        CPngButton* tab = Container().TabButton(index);
        EXPECT_EQ(tab->m_strCaption, full[index]);
        EXPECT_EQ(tab->m_crCaption, 0xFF0000u);
        EXPECT_EQ(tab->toolTip().toStdString(), state_->Text(tips[index]));
    }
    state_->m_language.SelectLanguageFile("Deutsch");
    Container().ApplyLanguage();
    const char* changed[] = {"Systemzustand", "Display", "Test", "Scan", "Other"};
    for (int index = 0; index < CDlgAdvancedSetting::kPageCount; ++index) {
        CPngButton* tab = Container().TabButton(index);
        EXPECT_EQ(tab->m_strCaption, changed[index]);
        EXPECT_EQ(tab->m_crCaption, 0xD3D3D3u);
    }
    EXPECT_EQ(Container().TabButton(3)->toolTip(), "Abtastung");
}

TEST_F(CDlgAdvancedSettingTest, ConnectDeviceShowsTheConnectionState) {
    struct Case {
        int connected;
        const char* caption;
        QColor colour;
    };
    const Case cases[] = {{1, "Disconnect Device", QColor(255, 0, 0)},
                          {0, "Connect Device", QColor(255, 255, 0)},
                          {2, "Disconnect Device", QColor(255, 0, 0)},
                          {7, "Disconnect Device", QColor(255, 0, 0)}};
    auto* button = ControlAs<QPushButton>(&Container(), 1048);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connected);
        state_->m_bDeviceConnected = c.connected;
        Container().UpdateConnectButton();
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), c.colour);
    }
    // Pressing it does nothing.
    RecordingControl* control = AttachRecordingControl(*state_);
    Press(1048);
    EXPECT_TRUE(control->calls.empty());
}

// Until the connection state changes, Connect Device looks like its neighbours: blue text
// (0xFF0000) on the page's face (0xFCDBAE), on the advanced container and the basic page,
// after a read and after a failed send alike.
TEST_F(CDlgAdvancedSettingTest, ConnectDeviceStartsWithTheButtonsBlueTextOnTheFace) {
    Start();
    card_.replyTypeOverride = 'e';  // the basic page's send fails: still not connected
    Basic().OnSendToLed();
    card_.replyTypeOverride = 0;
    Container().OnReadFromLed();
    ASSERT_EQ(state_->m_bDeviceConnected, 0);
    Basic().show();
    for (QWidget* page : {static_cast<QWidget*>(&Container()), static_cast<QWidget*>(&Basic())}) {
        auto* connect = ControlAs<QPushButton>(page, 1048);
        auto* read = ControlAs<QPushButton>(page, 1049);
        ASSERT_TRUE(connect && read);
        EXPECT_EQ(connect->text(), "Connect Device");
        EXPECT_TRUE(connect->isEnabled());
        for (QPushButton* button : {connect, read}) {
            EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
            EXPECT_EQ(button->palette().color(QPalette::Button), QColor(0xAE, 0xDB, 0xFC));
        }
        // As drawn: blue letters, none yellow.
        const QImage picture = connect->grab().toImage();
        int blue = 0, yellow = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
                yellow += c.red() > 200 && c.green() > 200 && c.blue() < 100;
            }
        }
        EXPECT_GT(blue, 20);
        EXPECT_EQ(yellow, 0);
    }
}

TEST_F(CDlgAdvancedSettingTest, EveryDropDownListShowsItsLongestItemWhole) {
    Start();
    // A style that makes a list as wide as its combo box.
    std::unique_ptr<QStyle> narrowLists(QStyleFactory::create("Windows"));
    ASSERT_TRUE(narrowLists);
    int lists = 0;
    for (int index = 0; index < CDlgAdvancedSetting::kPageCount; ++index) {
        QWidget* page = ShownPage(index);
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || combo->count() == 0) continue;
            SCOPED_TRACE(platform::ControlId(combo));
            combo->setStyle(narrowLists.get());
            combo->showPopup();
            QAbstractItemView* list = combo->view();
            for (int i = 0; i < combo->count(); ++i)
                EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(list->model()->index(i, 0)).width())
                    << combo->itemText(i).toStdString();
            combo->hidePopup();
            combo->setStyle(nullptr);
            ++lists;
        }
    }
    EXPECT_GT(lists, 30);
}

TEST_F(CDlgAdvancedSettingTest, DialogsMeetTheBusyGuard) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_nCommMode = 1;
    state_->m_Config.param.MaxBrightnessValue = 1000;  // the basic page stores
    const std::string page = folder_ / "page.bin";
    WriteText(page, std::string(300, '\x01'));
    state_->m_strPageFilePath = page;

    // Send Page while a transaction runs is dropped.
    state_->m_bBusy = 1;
    WhenShown<CDlg_SendPage>([](CDlg_SendPage* dialog) { dialog->accept(); });
    Press(1376);
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(state_->m_bSendPending, 0);
    // Protocol version while one runs is sent later.
    WhenShown<CDlg_ProtocolVersion>([](CDlg_ProtocolVersion* dialog) { dialog->OnOK(); });
    Press(1375);
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(state_->m_bSendPending, 1);

    // Once free, each sends.
    state_->m_bBusy = 0;
    state_->m_bSendPending = 0;
    WhenShown<CDlg_SendPage>([](CDlg_SendPage* dialog) { dialog->accept(); });
    Press(1376);
    EXPECT_EQ(control->Count(60), 2);
    WhenShown<CDlg_ProtocolVersion>([](CDlg_ProtocolVersion* dialog) { dialog->OnOK(); });
    Press(1375);
    EXPECT_EQ(control->Count(54), 1);
    // Cancel sends nothing.
    control->calls.clear();
    WhenShown<CDlg_ProtocolVersion>([](CDlg_ProtocolVersion* dialog) { dialog->reject(); });
    Press(1375);
    EXPECT_TRUE(control->calls.empty());

    bool inner = false;
    WhenShown<CDlg_Inner>([&](CDlg_Inner* dialog) {
        inner = true;
        dialog->reject();
    });
    Press(1374);
    EXPECT_TRUE(inner);
}

TEST_F(CDlgAdvancedSettingTest, AProtocolVersionSetInTheDialogStaysOnTheCardAfterLaterWrites) {
    Start([](ConfigRecord& r) {
        r.param.ProtocolVersionNumber[0] = 4;
        r.param.ProtocolVersionNumber[1] = 2;
    });
    const auto version = [](const auto& image) {
        return std::array<uint8_t, 4>{image[234], image[235], image[236], image[237]};
    };
    WhenShown<CDlg_ProtocolVersion>([](CDlg_ProtocolVersion* dialog) {
        ControlAs<QLineEdit>(dialog, 1463)->setText("2");
        dialog->OnOK();
    });
    Press(1375);
    const std::array<uint8_t, 4> v422{4, 2, 2, 0};
    EXPECT_EQ(state_->m_nProtocolVersion, v422);
    EXPECT_EQ(version(card_.WorkingImage()), v422);
    // The tool's image (what a BIN export writes) and the record say so too.
    EXPECT_EQ(version(state_->m_ConfigImage), v422);

    // A base-block write of the test-brightness dialog carries the version it holds.
    WhenShown<CDlg_Inner>([](CDlg_Inner* dialog) {
        ControlAs<QLineEdit>(dialog, 1374)->setText("150");
        dialog->reject();
    });
    Press(1374);
    ASSERT_FALSE(CardRequests(card_).empty());
    ASSERT_EQ(CardRequests(card_).back(), CardRequest{'A'});
    EXPECT_EQ(version(card_.WorkingImage()), v422);
}

TEST_F(CDlgAdvancedSettingTest, AChangeDuringATransactionWaitsAndTheSettingOffWaitsForSendToLed) {
    Start();
    state_->m_bBusy = 1;
    ClickBox(Control<QCheckBox>(CDlgAdvancedSetting::kSystemStatus, 4009));
    EXPECT_EQ(state_->m_bSendPending, 1);
    EXPECT_EQ(state_->m_bExplicitSend, 1);
    EXPECT_TRUE(card_.Frames().empty());
    // Send To LED while busy is marked pending too.
    state_->m_bSendPending = 0;
    Press(1050);
    EXPECT_EQ(state_->m_bSendPending, 1);
    EXPECT_TRUE(card_.Frames().empty());

    state_->m_bBusy = 0;
    state_->m_bSendChangedImmediately = 0;
    ClickBox(Control<QCheckBox>(CDlgAdvancedSetting::kSystemStatus, 4010));
    Control<QLineEdit>(CDlgAdvancedSetting::kOtherSettings, 5218)->setText("123");
    EXPECT_TRUE(card_.Frames().empty());
    Press(1050);
    EXPECT_EQ(CardBits(15, 3, 3), 1);  // MonitorEnvironment
    EXPECT_EQ(CardBits(15, 2, 2), 1);  // DetectPerPixel
    EXPECT_EQ(CardBits(57, 7, 0), 123);
    EXPECT_EQ(state_->Status(), state_->Text(535));
}

// A change whose send an exception ends (the card control fails in the middle of it) is
// shown in the program's box and leaves no mode of that change set: the flags that make a
// pixel type, sampling mode or virtual pixel send different are clear, the busy flag too,
// and the next change is sent.
TEST_F(CDlgAdvancedSettingTest, AChangeWhoseSendFailsLeavesNoSendModeSet) {
    // The throw unwinds through Qt's event delivery, which is built without exceptions: what
    // it held (objects made earlier in the test among them) stays allocated. That is Qt's,
    // not a leak of the code under test.
    const testsupport::ScopedLeakCheckOff deliveryLeftovers;
    Start();
    struct ExceptionBox {
        ExceptionBox() { platform::UiApplication::SetExceptionBox(true, "Corvalinder"); }
        ~ExceptionBox() { platform::UiApplication::SetExceptionBox(false); }
    } box;
    Basic().show();
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<bool()> modeSet;
    } cases[] = {
        {"pixel type", [&] { Choose(Control<QComboBox>(CDlgAdvancedSetting::kScanningParams, 4618), 3); },
         [&] {
             return dynamic_cast<CDlgAdvanced_ScanningParam&>(*Container().Page(CDlgAdvancedSetting::kScanningParams))
                 .InPixelTypeChange();
         }},
        {"sampling mode", [&] { Choose(Control<QComboBox>(CDlgAdvancedSetting::kDisplayMode, 4214), 1); },
         [&] { return Container().DisplayModePage()->m_bSamplingModeSend != 0; }},
        {"virtual pixel", [&] { ClickBox(ControlAs<QCheckBox>(&Basic(), 1078)); },
         [&] { return Basic().m_bInVirtualPixelHandler; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingControl* control = AttachRecordingControl(*state_);
        bool thrown = false;
        control->onCall = [&](DispId) {
            if (thrown) return;
            thrown = true;
            throw platform::Exception("The card control failed.");
        };
        const size_t boxes = script_.MessageBoxes().size();
        script_.AnswerMessageBox(platform::IDOK);
        c.change();
        ASSERT_TRUE(thrown);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(script_.MessageBoxes().back().text, "The card control failed.");
        EXPECT_FALSE(c.modeSet());
        EXPECT_EQ(state_->m_bBusy, 0);
        // The next change goes to the card.
        const int calls = static_cast<int>(control->calls.size());
        ClickBox(Control<QCheckBox>(CDlgAdvancedSetting::kDisplayMode, 4200));
        EXPECT_GT(static_cast<int>(control->calls.size()), calls);
    }
}

TEST_F(CDlgAdvancedSettingTest, ReadAndSaveToFlashReachTheCard) {
    Start([](ConfigRecord& r) {
        r.param.SignWidth = 640;
        r.param.Zoom = 1;
        r.param.GridUnit = 1;
        r.param.GammaTableStatus = 1;
        r.param.ScanningBoardTotalNum = 9;
    });
    // The read showed the card on every page and on the basic page.
    EXPECT_TRUE(Control<QCheckBox>(CDlgAdvancedSetting::kSystemStatus, 4007)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(CDlgAdvancedSetting::kTestingStatus, 4404)->isChecked());
    EXPECT_EQ(Control<QComboBox>(CDlgAdvancedSetting::kDisplayMode, 4217)->currentIndex(), 1);
    EXPECT_EQ(Control<QLineEdit>(CDlgAdvancedSetting::kOtherSettings, 5204)->text(), "9");
    EXPECT_EQ(ControlAs<QLineEdit>(&Basic(), 1021)->text(), "640");
    EXPECT_EQ(state_->identified, 1);
    EXPECT_EQ(state_->m_bConfigRead, 1);

    // Save To FLASH: the card keeps its working parameters; the pages store, nothing goes out.
    Control<QLineEdit>(CDlgAdvancedSetting::kOtherSettings, 5218)->setText("44");
    card_.SetStoredImage({});
    card_.ClearLogs();
    state_->m_Config.param.CurrentValueBrightnessRed = 0;
    Press(1051);
    EXPECT_EQ(card_.StoredImage(), card_.WorkingImage());
    EXPECT_EQ(state_->m_Config.param.CurrentValueBrightnessRed, 44);
    ASSERT_EQ(CardRequests(card_).size(), 1u);
    EXPECT_EQ(state_->Status(), state_->Text(218));
    EXPECT_TRUE(ControlAs<QPushButton>(&Container(), 1051)->isEnabled());

    EXPECT_EQ(state_->m_bBusy, 0);
}

// Read From LED against a card whose reply is not the image asked (in a data hub frame,
// one byte longer, another read's reply, an acknowledgement): the read fails, the pages keep
// what they showed, and Send To LED then writes the tool's own image back, so the card keeps
// every byte.
TEST_F(CDlgAdvancedSettingTest, AReadNotAnsweredWithTheImageShowsAndSendsNothingOfIt) {
    Start([](configtool::ConfigRecord& r) {
        r.param.SignWidth = 640;
        r.param.SignHeight = 480;
        r.param.ScanningBoardTotalNum = 9;
    });
    const auto stored = card_.StoredImage();
    const auto working = card_.WorkingImage();
    const std::pair<const char*, std::function<void()>> replies[] = {
        {"in a data hub frame", [this] { card_.replyAsDataHub = true; }},
        {"one byte longer", [this] { card_.cutReplyTo = 4097; }},
        {"with another read's reply", [this] { card_.answerAs = 'X'; }},
        {"acknowledged", [this] { card_.replyTypeOverride = 'C'; }},
    };
    for (const auto& [what, make] : replies) {
        SCOPED_TRACE(what);
        card_.cutReplyCommand = 'g';
        card_.cutReplyStart = 0;
        make();
        Press(1049);
        EXPECT_EQ(state_->Status(), state_->Text(213));
        EXPECT_EQ(ControlAs<QLineEdit>(&Basic(), 1021)->text(), "640");
        EXPECT_EQ(ControlAs<QLineEdit>(&Basic(), 1023)->text(), "480");
        EXPECT_EQ(Control<QLineEdit>(CDlgAdvancedSetting::kOtherSettings, 5204)->text(), "9");
        // The card answers the writes as it answered the read.
        Press(1050);
        EXPECT_EQ(card_.StoredImage(), stored);
        EXPECT_EQ(card_.WorkingImage(), working);
        EXPECT_EQ(state_->m_bBusy, 0);
        card_.replyAsDataHub = false;
        card_.cutReplyTo = -1;
        card_.answerAs = 0;
        card_.replyTypeOverride = 0;
    }
}

TEST_F(CDlgAdvancedSettingTest, TheContainerWithTheSystemStatusPageLooksAsStored) {
    // The skin pictures of the tab bar from the test's folder.
    state_ = std::make_unique<TestState>(LEDSUITE_TEST_DATA, folder_.Path());
    state_->m_Config.param.Alternate = 1;
    state_->m_Config.param.VoiceValueRight = 128;
    state_->m_Config.param.MirrorHorz = 1;
    Container().LoadFromConfig();
    const QImage shot = Container().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString golden = QString::fromUtf8(LEDSUITE_TEST_DATA) + QStringLiteral("/advanced_system_status.png");
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) shot.save(golden);
    const QImage stored(golden);
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(platform::FromQImage(stored).ConvertTo(24), platform::FromQImage(shot).ConvertTo(24));
}

}  // namespace
