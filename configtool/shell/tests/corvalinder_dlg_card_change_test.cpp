// The main dialog between two simulated cards holding different images: after every change
// of the link's target the pages are read from the new card before a change is sent, a read
// is taken whole or not at all, a change of target while a transaction waits, BIN imports
// that end halfway or were made for another protocol, changes held back by a running
// transaction, and exceptions inside a transaction.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "cardcontrol/params/param_ini_file.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/core/registry.h"
#include "platform/io/serial_port.h"
#include "platform/io/serial_port_names.h"
#include "platform/core/exception.h"
#include "platform/ui/message_window.h"
#include "platform/ui/ui_application.h"
#include "testsupport/sanitizers.h"

using namespace configtool;
using namespace shelltest;
using Image = testsupport::SimulatedCard::Image;

namespace {

constexpr int kComA = 7;
constexpr int kComB = 8;

// The main dialog whose start-up opens the link of its settings and reads the card there as
// the wizard does; Change Transmitting Card runs the real wizard.
class TwoCardDialog : public CCorvalinderDlg {
public:
    explicit TwoCardDialog(ToolFolders folders) : CCorvalinderDlg(std::move(folders)) { Firmware() = {15, 13, 0}; }

    // Runs whenever the module is identified (a read's last step), before it is.
    std::function<void()> onIdentify;
    void IdentifyModule() override {
        if (onIdentify) onIdentify();
        CCorvalinderDlg::IdentifyModule();
    }

    int RunStartupWizard() override {
        if (m_bStartingUp == 0) return CCorvalinderDlg::RunStartupWizard();
        if (m_nCommMode == 1) m_wndCardControl.SetIPAddress(m_strIpAddress, static_cast<int16_t>(m_nIpPort));
        OpenTransaction();
        ConfigMemoryImage image{};
        const bool read = ReadWholeImage(image);
        CloseTransaction();
        if (!read) return platform::IDCANCEL;
        TakeCardImage(image);
        return platform::IDOK;
    }
};

// A card's image: the sizes, order number and protocol version (4.2.build) in the base
// block, every byte of the extended areas from seed.
Image CardImage(int width, int height, const char* order, uint8_t build, uint8_t seed) {
    Image image{};
    for (size_t i = kBaseBlockSize; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + seed);
    ConfigRecord record{};
    UnpackSystemConfigureParam(image.data(), &record);
    record.param.SignWidth = static_cast<uint16_t>(width);
    record.param.SignHeight = static_cast<uint16_t>(height);
    record.param.MaxBrightnessValue = 1000;
    std::memset(record.param.OrderNumber, 0, sizeof record.param.OrderNumber);
    std::strncpy(record.param.OrderNumber, order, sizeof record.param.OrderNumber - 1);
    const uint8_t version[4] = {4, 2, build, 0};
    std::memcpy(record.param.ProtocolVersionNumber, version, 4);
    PackSystemConfigureParam(&record, image.data());
    return image;
}

ConfigRecord RecordOf(const Image& image) {
    ConfigRecord record{};
    UnpackSystemConfigureParam(image.data(), &record);
    return record;
}

// The bytes of after that changed from before to what other holds there.
std::vector<size_t> BytesTakenFrom(const Image& other, const Image& before, const Image& after) {
    std::vector<size_t> taken;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i] && after[i] == other[i]) taken.push_back(i);
    return taken;
}

// The requests that write the card's parameters.
int WriteRequests(const testsupport::SimulatedCard& card) {
    int count = 0;
    for (const auto& frame : card.Frames()) count += frame[6] == 'A' || frame[6] == 'f' || frame[6] == 'B';
    return count;
}

// Card A (address 1) on COM7 and on TCP, card B on COM8 and TCP, or on A's line at address 2.
class CCorvalinderDlgCardChangeTest : public ToolTest {
protected:
    const Image imageA_ = CardImage(320, 160, "RT-A-0001", 0, 0);
    const Image imageB_ = CardImage(640, 96, "RT-B-0002", 2, 128);

    void SetUp() override {
        ToolTest::SetUp();
        RegisterSettingsParts();
    }
    void TearDown() override {
        card_.ShareLine(nullptr);
        if (cardB_) cardB_->Stop();
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    // Starts both cards with their images; B at address 2 shares A's line.
    void StartCards(bool bOnALine = false) {
        cardB_ = std::make_unique<testsupport::SimulatedCard>(bOnALine ? 2 : 1);
        StartSerialCard(kComA);
        portA_ = StartTcpCard();
        if (bOnALine) {
            card_.ShareLine(cardB_.get());
            portB_ = portA_;
        } else {
            const std::string device = cardB_->StartSerial();
            platform::Registry registry(platform::RegRoot::LocalMachine);
            EXPECT_TRUE(registry.OpenKey(platform::kSerialCommKey, true));
            registry.WriteString("COM" + std::to_string(kComB), device);
            portB_ = cardB_->StartTcp();
        }
        for (auto [card, image] : {std::pair{&card_, imageA_}, std::pair{cardB_.get(), imageB_}}) {
            card->SetStoredImage(image);
            card->SetWorkingImage(image);
        }
    }

    void Run(std::function<void(TwoCardDialog&)> body) {
        TwoCardDialog dialog(Folders());
        RunShown(dialog, body);
    }

    static QWidget* BasicPage(QWidget& dialog) { return ChildOfClass<CDlgBasicSetting>(dialog); }
    static std::string ShownWidth(TwoCardDialog& dialog) {
        return ControlAs<QLineEdit>(BasicPage(dialog), 1021)->text().toStdString();
    }
    // Ticks (or clears) Locked on the BASIC tab: a change sent at once.
    static void ClickLocked(TwoCardDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        QTest::mouseClick(ControlAs<QCheckBox>(BasicPage(dialog), 1077), Qt::LeftButton);
    }
    static void SetEdit(TwoCardDialog& dialog, int id, int value) {
        ControlAs<QLineEdit>(&dialog, id)->setText(QString::number(value));
    }
    // The change sent to card B took nothing of card A: B keeps its own sizes, order number
    // and protocol, and holds Locked.
    void ExpectBKeptItsOwn(const Image& before) {
        const Image after = cardB_->WorkingImage();
        EXPECT_EQ(BytesTakenFrom(imageA_, before, after), std::vector<size_t>{});
        const ConfigRecord record = RecordOf(after);
        EXPECT_EQ(record.param.SignWidth, 640);
        EXPECT_EQ(record.param.SignHeight, 96);
        EXPECT_STREQ(record.param.OrderNumber, "RT-B-0002");
        EXPECT_EQ(record.param.ProtocolVersionNumber[2], 2);
        EXPECT_EQ(record.param.Locked, 1);
        EXPECT_TRUE(std::equal(after.begin() + 1536, after.begin() + 2048, imageB_.begin() + 1536));
    }

    // Calls action from the message loop once card A has taken a frame, while the request
    // that sent it still waits for the answer.
    void WhileCardAWaits(QTimer& timer, std::function<void()> action) {
        card_.ClearLogs();
        pagestest::WhilePeerWaits(timer, card_.Faults(), [this] { return !card_.Frames().empty(); },
                                    std::move(action));
    }

    std::unique_ptr<testsupport::SimulatedCard> cardB_;
    uint16_t portA_ = 0;
    uint16_t portB_ = 0;
};

// Each way the HOME view moves the link from card A to card B.
enum class Retarget { PortList, SerialToLan, LanToSerial, HostAndPort, CardAddress };

struct RetargetCase {
    const char* name;
    Retarget kind;
    int startMode;  // 0 serial, 1 LAN to card A's port
    int com;        // the serial port of the settings
};

class CCorvalinderDlgRetargetTest : public CCorvalinderDlgCardChangeTest,
                                    public ::testing::WithParamInterface<RetargetCase> {
protected:
    void Move(TwoCardDialog& dialog, Retarget kind) {
        switch (kind) {
            case Retarget::PortList: {
                auto* combo = ControlAs<QComboBox>(&dialog, IDC_PORT_COMBO);
                combo->setCurrentIndex(combo->findText("COM" + QString::number(kComB)));
                dialog.OnComPortChange();
                break;
            }
            case Retarget::SerialToLan: dialog.OnPngButtonDown(IDC_MODE_LAN); break;
            case Retarget::LanToSerial: dialog.OnPngButtonDown(IDC_MODE_SERIAL); break;
            case Retarget::HostAndPort:
                // The port is B's; the link moves there when Lan connects again.
                SetEdit(dialog, IDC_IP_PORT_EDIT, portB_);
                dialog.OnPngButtonDown(IDC_MODE_SERIAL);
                ASSERT_EQ(ShownWidth(dialog), "320");  // COM7: card A again
                dialog.OnPngButtonDown(IDC_MODE_LAN);
                break;
            case Retarget::CardAddress: SetEdit(dialog, IDC_ADDRESS_EDIT, 2); break;
        }
    }
};

TEST_P(CCorvalinderDlgRetargetTest, TheNewCardIsReadBeforeAChangeReachesIt) {
    const RetargetCase& c = GetParam();
    StartCards(c.kind == Retarget::CardAddress);
    WriteSettings(c.startMode, "COM" + std::to_string(c.com), c.startMode == 1 ? portA_ : portB_);
    Run([&](TwoCardDialog& dialog) {
        ASSERT_EQ(ShownWidth(dialog), "320");
        Move(dialog, c.kind);
        EXPECT_EQ(dialog.m_bPagesOfOtherCard, 0);
        EXPECT_EQ(ShownWidth(dialog), "640");
        EXPECT_EQ(dialog.m_nProtocolVersion[2], 2);
        SaveShot(&dialog, std::string("retarget_") + c.name);

        const Image before = cardB_->WorkingImage();
        ClickLocked(dialog);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        ExpectBKeptItsOwn(before);
        EXPECT_EQ(card_.WorkingImage(), imageA_);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryWay, CCorvalinderDlgRetargetTest,
                         ::testing::Values(RetargetCase{"PortList", Retarget::PortList, 0, kComA},
                                           RetargetCase{"SerialToLan", Retarget::SerialToLan, 0, kComA},
                                           RetargetCase{"LanToSerial", Retarget::LanToSerial, 1, kComB},
                                           RetargetCase{"HostAndPort", Retarget::HostAndPort, 1, kComA},
                                           RetargetCase{"CardAddress", Retarget::CardAddress, 1, kComA}),
                         [](const ::testing::TestParamInfo<RetargetCase>& info) { return info.param.name; });

// A new target that fails the read: the status line says the pages are another card's, and
// nothing goes to it until a read succeeds, not even with Send To LED.
TEST_F(CCorvalinderDlgCardChangeTest, UntilTheNewCardIsReadNoChangeIsSent) {
    StartCards();
    WriteSettings(0, "COM" + std::to_string(kComA), portB_);
    cardB_->framesBeforeRefusal = 0;
    Run([&](TwoCardDialog& dialog) {
        dialog.OnPngButtonDown(IDC_MODE_LAN);
        EXPECT_EQ(dialog.m_bPagesOfOtherCard, 1);
        EXPECT_NE(dialog.StatusText().find(MainDialogState::kPagesOfOtherCard), std::string::npos);
        EXPECT_EQ(ShownWidth(dialog), "320");
        SaveShot(&dialog, "retarget_read_failed");

        // B works again, but the pages are still A's.
        cardB_->framesBeforeRefusal = -1;
        cardB_->ClearLogs();
        ClickLocked(dialog);
        EXPECT_EQ(dialog.StatusText(), std::string(MainDialogState::kChangeNotSent) + MainDialogState::kPagesOfOtherCard);
        EXPECT_TRUE(cardB_->Frames().empty());
        EXPECT_EQ(cardB_->WorkingImage(), imageB_);
        SaveShot(&dialog, "retarget_change_not_sent");

        // Read From LED takes B's image; a change then reaches B with B's values.
        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1049), Qt::LeftButton);
        EXPECT_EQ(dialog.m_bPagesOfOtherCard, 0);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(212));
        EXPECT_EQ(ShownWidth(dialog), "640");
        ClickLocked(dialog);
        ExpectBKeptItsOwn(imageB_);

        // Send To LED would write card A's parameters, which the pages show again after the
        // serial port (card A) was read: it says why it sends nothing.
        cardB_->framesBeforeRefusal = 0;
        dialog.OnPngButtonDown(IDC_MODE_SERIAL);
        ASSERT_EQ(ShownWidth(dialog), "320");
        dialog.OnPngButtonDown(IDC_MODE_LAN);
        ASSERT_EQ(dialog.m_bPagesOfOtherCard, 1);
        cardB_->framesBeforeRefusal = -1;
        cardB_->ClearLogs();
        const Image bBefore = cardB_->WorkingImage();
        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
        EXPECT_EQ(dialog.StatusText(), std::string(MainDialogState::kChangeNotSent) + MainDialogState::kPagesOfOtherCard);
        EXPECT_EQ(WriteRequests(*cardB_), 0);
        EXPECT_EQ(cardB_->WorkingImage(), bBefore);
    });
}

// A change of port while a transaction runs: nothing of the change handlers reaches the new
// card meanwhile, and the new card is read once the transaction has ended.
TEST_F(CCorvalinderDlgCardChangeTest, ATargetChangedDuringATransactionIsReadOnceItEnds) {
    StartCards();
    WriteSettings(0, "COM" + std::to_string(kComA), portB_);
    Run([&](TwoCardDialog& dialog) {
        dialog.m_bBusy = 1;
        auto* combo = ControlAs<QComboBox>(&dialog, IDC_PORT_COMBO);
        combo->setCurrentIndex(combo->findText("COM" + QString::number(kComB)));
        dialog.OnComPortChange();
        EXPECT_EQ(dialog.m_bPagesOfOtherCard, 1);
        EXPECT_EQ(ShownWidth(dialog), "320");
        cardB_->ClearLogs();
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        // Sent as a pending change once the transaction ends, the tick must not carry A's
        // values to B either.
        QTest::mouseClick(ControlAs<QCheckBox>(BasicPage(dialog), 1077), Qt::LeftButton);
        PumpUntil([] { return false; }, 100);
        EXPECT_TRUE(cardB_->Frames().empty());

        dialog.m_bBusy = 0;
        EXPECT_TRUE(PumpUntil([&] { return dialog.m_bPagesOfOtherCard == 0; }, 30000));
        EXPECT_EQ(ShownWidth(dialog), "640");
        EXPECT_EQ(WriteRequests(*cardB_), 0);
        EXPECT_EQ(cardB_->WorkingImage(), imageB_);
    });
}

// Change Transmitting Card: card B answers the firmware, protocol, base block and two
// areas, then fails. The tool's image stays card A's whole; once the wizard is closed
// on card A again, A is read, and Send To LED writes none of B's bytes to it.
TEST_F(CCorvalinderDlgCardChangeTest, AReadCutShortLeavesTheImageAsItWas) {
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    Run([&](TwoCardDialog& dialog) {
        // The port edit names B; the link stays on A until it connects again.
        SetEdit(dialog, IDC_IP_PORT_EDIT, portB_);
        cardB_->framesBeforeRefusal = 5;
        bool failed = false;
        WhenShown<CDlg_Init>([&](CDlg_Init* wizard) {
            failed = PumpUntil([&] { return wizard->StatusText() == dialog.GetStringTableText(331); }, 60000);
            EXPECT_EQ(dialog.m_ConfigImage, imageA_);
            SaveShot(wizard, "card_change_cut_short");
            wizard->m_pageGetOrderNumber->m_editPort->setText(QString::number(portA_));
            wizard->close();
        });
        dialog.OnPngButtonClick(IDC_CHANGE_CARD);
        EXPECT_TRUE(failed);
        // B did answer the base block and the first two areas (and refused the third).
        int areaReads = 0;
        for (const auto& frame : cardB_->Frames()) areaReads += frame[6] == 'h';
        EXPECT_GE(areaReads, 4);  // the protocol version and (at least) three areas

        EXPECT_EQ(dialog.m_bPagesOfOtherCard, 0);
        EXPECT_EQ(dialog.m_ConfigImage, imageA_);
        EXPECT_EQ(ShownWidth(dialog), "320");
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        const Image before = card_.WorkingImage();
        QTest::mouseClick(ControlAs<QPushButton>(ChildOfClass<CDlgAdvancedSetting>(dialog), 1050), Qt::LeftButton);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        EXPECT_EQ(BytesTakenFrom(imageB_, before, card_.WorkingImage()), std::vector<size_t>{});
        EXPECT_EQ(RecordOf(card_.WorkingImage()).param.SignWidth, 320);
    });
}

// Each road through the wizard of Change Transmitting Card, from card A to card B, and then a
// send to B on the pages: a change (Locked) or an explicit one. No byte of card A reaches card
// B, whichever way the wizard ended and whichever way the user sends. The pages count as B's
// only once they hold every area B has: a read that got them, or a BIN file that wrote them;
// an INI file writes only the base block, which an explicit send may then write alone.
enum class Road { IniAreasUnread, IniAreasRead, Bin, Abort, FailedRead, NoMarkerClosed };

// What a send writes to card B.
enum class Reaches { All, BaseBlock, Nothing };

struct RoadCase {
    const char* name;
    Road road;
    bool bMarked;        // B's parameter block holds its marker
    char bRefuses;       // a command B refuses (0: none)
    int bFramesBefore;   // B refuses every frame after this many (-1: no limit)
    Reaches change;      // a change sent at once
    Reaches sendToLed;   // Send To LED, and closing the tool with Yes
};

const RoadCase kRoads[] = {
    {"IniAreasUnread", Road::IniAreasUnread, false, 'h', -1, Reaches::Nothing, Reaches::BaseBlock},
    {"IniAreasRead", Road::IniAreasRead, false, 0, -1, Reaches::All, Reaches::All},
    {"Bin", Road::Bin, false, 'h', -1, Reaches::All, Reaches::All},
    {"Abort", Road::Abort, false, 'h', -1, Reaches::All, Reaches::All},
    {"FailedRead", Road::FailedRead, true, 0, 5, Reaches::Nothing, Reaches::Nothing},
    {"NoMarkerClosed", Road::NoMarkerClosed, false, 0, -1, Reaches::All, Reaches::All},
};

// How the user sends to card B after the wizard: Locked ticked with "SendChangedImediately"
// on; or ticked with it off and then sent explicitly: the BASIC tab's or the ADVANCED tab's
// Send To LED, closing the tool with Yes, or Save To FLASH (the card saves what it holds); or
// Save BIN, whose file an Import BIN would write onto the card: it holds the pages' image only
// while that is wholly B's, and is not written otherwise.
enum class Send { Locked, BasicSendToLed, AdvancedSendToLed, CloseWithYes, SaveToFlash, SaveBin };

const char* SendName(Send send) {
    switch (send) {
        case Send::Locked: return "Locked";
        case Send::BasicSendToLed: return "BasicSendToLed";
        case Send::AdvancedSendToLed: return "AdvancedSendToLed";
        case Send::CloseWithYes: return "CloseWithYes";
        case Send::SaveToFlash: return "SaveToFlash";
        case Send::SaveBin: return "SaveBin";
    }
    return "";
}

class CCorvalinderDlgWizardRoadTest : public CCorvalinderDlgCardChangeTest,
                                      public ::testing::WithParamInterface<std::tuple<RoadCase, Send>> {};

TEST_P(CCorvalinderDlgWizardRoadTest, NoByteOfThePreviousCardReachesTheNewOne) {
    const RoadCase& c = std::get<0>(GetParam());
    const Send send = std::get<1>(GetParam());
    const Reaches reaches = send == Send::SaveToFlash || send == Send::SaveBin ? Reaches::Nothing
                            : send == Send::Locked    ? c.change
                                                      : c.sendToLed;
    StartCards();
    // Card A also holds bits that no field covers, which no packer writes.
    Image imageA = imageA_;
    imageA[111] = static_cast<uint8_t>((imageA[111] & 0x3F) | 0x40);
    imageA[255] = static_cast<uint8_t>((imageA[255] & 0x3F) | 0x40);
    for (size_t i : {127, 250, 251, 252}) imageA[i] = 0x5A;
    card_.SetWorkingImage(imageA);
    card_.SetStoredImage(imageA);
    Image unmarked = imageB_;
    if (!c.bMarked) unmarked[128] = unmarked[129] = 0;
    cardB_->SetWorkingImage(unmarked);
    cardB_->SetStoredImage(unmarked);
    const Image bBefore = cardB_->WorkingImage();
    // The files that initialise B: neither holds a byte of A's areas.
    const Image binFile = CardImage(512, 64, "RT-BIN-0008", 0, 64);
    ASSERT_EQ(WriteConfigBinFile(data_ / "b.bin", binFile), "");
    cardparams::ParamProtocol protocol;
    protocol.Learn({4, 2, 2});
    const Image iniImage = CardImage(800, 64, "RT-INI-0007", 0, 32);
    const ConfigRecord iniRecord = RecordOf(iniImage);
    const Image& file = c.road == Road::Bin ? binFile : iniImage;
    // The bytes of after that changed from before to what card A held, and neither card B
    // nor the file did.
    const auto OnlyAHeld = [&](const Image& before, const Image& after) {
        std::vector<size_t> taken;
        for (size_t i : BytesTakenFrom(imageA, before, after))
            if (imageA[i] != bBefore[i] && imageA[i] != file[i]) taken.push_back(i);
        return taken;
    };
    ASSERT_EQ(cardparams::TransferStandardToINI(&iniRecord.param, (data_ / "b.ini").c_str(), protocol),
              cardparams::kStatusDone);
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    Run([&](TwoCardDialog& dialog) {
        ASSERT_EQ(dialog.m_ConfigImage, imageA);
        // The port edit names B; the wizard goes there.
        SetEdit(dialog, IDC_IP_PORT_EDIT, portB_);
        cardB_->refuseCommand = static_cast<uint8_t>(c.bRefuses);
        cardB_->framesBeforeRefusal = c.bFramesBefore;
        WhenShown<CDlg_Init>([&](CDlg_Init* wizard) {
            if (c.road == Road::FailedRead) {
                EXPECT_TRUE(PumpUntil([&] { return wizard->StatusText() == dialog.GetStringTableText(331); }));
                wizard->close();
                return;
            }
            ASSERT_TRUE(PumpUntil([&] { return !wizard->isVisible() || wizard->Step() == CDlg_Init::kInitialisation; }));
            switch (c.road) {
                case Road::IniAreasUnread:
                case Road::IniAreasRead:
                case Road::Bin:
                    wizard->m_pageSendIniParam->m_editPath->setText(
                        QString::fromStdString(data_ / (c.road == Road::Bin ? "b.bin" : "b.ini")));
                    wizard->OnNext();
                    break;
                case Road::Abort:
                    QTest::mouseClick(ControlAs<QPushButton>(wizard, 1357), Qt::LeftButton);
                    break;
                default: break;
            }
            SaveShot(wizard, std::string("wizard_road_") + c.name);
            if (wizard->isVisible()) wizard->close();
        });
        dialog.OnPngButtonClick(IDC_CHANGE_CARD);
        cardB_->refuseCommand = 0;
        const Image afterWizard = cardB_->WorkingImage();
        EXPECT_EQ(OnlyAHeld(bBefore, afterWizard), std::vector<size_t>{});
        if (c.road == Road::IniAreasUnread || c.road == Road::IniAreasRead) {
            EXPECT_TRUE(std::equal(afterWizard.begin() + kBaseBlockSize, afterWizard.end(),
                                   bBefore.begin() + kBaseBlockSize));
        }
        if (c.road == Road::Bin) {
            EXPECT_EQ(afterWizard, binFile);
        }
        SaveShot(&dialog, std::string("after_wizard_road_") + c.name);

        cardB_->ClearLogs();
        if (send != Send::Locked) dialog.m_bSendChangedImmediately = 0;
        ClickLocked(dialog);
        if (send != Send::Locked) {
            ASSERT_EQ(WriteRequests(*cardB_), 0);
        }
        switch (send) {
            case Send::Locked: break;
            case Send::BasicSendToLed:
                QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
                break;
            case Send::AdvancedSendToLed:
                dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
                QTest::mouseClick(ControlAs<QPushButton>(ChildOfClass<CDlgAdvancedSetting>(dialog), 1050),
                                  Qt::LeftButton);
                break;
            case Send::CloseWithYes:
                script_.AnswerMessageBox(platform::IDYES);
                platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
                // The tool closes once the pages' changes are on the card.
                EXPECT_EQ(dialog.isVisible(), reaches != Reaches::All);
                break;
            case Send::SaveToFlash:
                QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1051), Qt::LeftButton);
                break;
            case Send::SaveBin:
                script_.AnswerFileDialog({true, {data_ / "saved.bin"}, 1});
                dialog.OnExportBin();
                ASSERT_TRUE(PumpUntil([&] { return dialog.m_nWorkerState == 0; }));
                break;
        }
        SaveShot(&dialog, std::string("road_") + c.name + "_" + SendName(send));
        const Image after = cardB_->WorkingImage();
        EXPECT_EQ(OnlyAHeld(afterWizard, after), std::vector<size_t>{});
        // Every area B held is B's still (or the file's that wrote them).
        const Image& areas = c.road == Road::Bin ? binFile : bBefore;
        if (send == Send::SaveBin) {
            EXPECT_EQ(after, afterWizard);
            EXPECT_EQ(WriteRequests(*cardB_), 0);
            const std::string saved = data_ / "saved.bin";
            // Saved only when a change would reach every byte of B.
            if (c.change == Reaches::All) {
                EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(482));
                const std::vector<uint8_t> bytes = platform::ReadFileBytes(saved);
                ASSERT_EQ(bytes.size(), areas.size());
                Image fileImage{};
                std::copy(bytes.begin(), bytes.end(), fileImage.begin());
                EXPECT_EQ(RecordOf(fileImage).param.Locked, 1);
                for (size_t i = kBaseBlockSize; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], areas[i]) << "byte " << i;
            } else {
                EXPECT_FALSE(std::filesystem::exists(saved));
                EXPECT_TRUE(script_.FileDialogs().empty());
                EXPECT_EQ(dialog.StatusText(),
                          std::string(CCorvalinderDlg::kExportNotSaved) + dialog.PagesOfOtherCardText());
            }
            if (dialog.m_nUnsentChanges != 0) script_.AnswerMessageBox(platform::IDNO);
            return;
        }
        switch (reaches) {
            case Reaches::All:
                EXPECT_GT(WriteRequests(*cardB_), 0);
                EXPECT_EQ(RecordOf(after).param.Locked, 1);
                for (size_t i = kBaseBlockSize; i < after.size(); ++i) ASSERT_EQ(after[i], areas[i]) << "byte " << i;
                break;
            case Reaches::BaseBlock:
                EXPECT_EQ(RecordOf(after).param.Locked, 1);
                EXPECT_TRUE(std::equal(after.begin() + kBaseBlockSize, after.end(), afterWizard.begin() + kBaseBlockSize));
                EXPECT_EQ(dialog.StatusText(),
                          dialog.GetStringTableText(215) + " " + MainDialogState::kAreasOfOtherCard);
                break;
            case Reaches::Nothing:
                EXPECT_EQ(after, afterWizard);
                if (send == Send::SaveToFlash) {
                    // The card saves what it holds.
                    EXPECT_EQ(OnlyAHeld(afterWizard, cardB_->StoredImage()), std::vector<size_t>{});
                    break;
                }
                EXPECT_EQ(WriteRequests(*cardB_), 0);
                EXPECT_EQ(dialog.StatusText(),
                          std::string(MainDialogState::kChangeNotSent) + dialog.PagesOfOtherCardText());
                break;
        }
        // Closing at the end of the test drops what the pages kept unsent.
        if (dialog.m_nUnsentChanges != 0) script_.AnswerMessageBox(platform::IDNO);
    });
}

INSTANTIATE_TEST_SUITE_P(EachRoad, CCorvalinderDlgWizardRoadTest,
                         ::testing::Combine(::testing::ValuesIn(kRoads),
                                            ::testing::Values(Send::Locked, Send::BasicSendToLed,
                                                              Send::AdvancedSendToLed, Send::CloseWithYes,
                                                              Send::SaveToFlash, Send::SaveBin)),
                         [](const ::testing::TestParamInfo<std::tuple<RoadCase, Send>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    SendName(std::get<1>(info.param));
                         });

// A BIN import whose extended write fails: the card took the file's base block, so
// the pages show the file and the status line says the card holds only part of it; Send To
// LED then writes the rest.
TEST_F(CCorvalinderDlgCardChangeTest, AnImportCutShortShowsTheFileAndSaysTheCardHoldsPart) {
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    const Image file = CardImage(256, 128, "RT-FILE-0003", 0, 64);
    ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", file), "");
    Run([&](TwoCardDialog& dialog) {
        card_.refuseCommand = 'f';
        script_.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
        dialog.OnImportBin();
        card_.refuseCommand = 0;
        EXPECT_EQ(dialog.StatusText().rfind(dialog.GetStringTableText(536), 0), 0u);
        EXPECT_NE(dialog.StatusText().find("holds the file's first 1,024 bytes"), std::string::npos);
        const Image onCard = card_.WorkingImage();
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + kBaseBlockSize, onCard.begin()));
        EXPECT_EQ(dialog.m_ConfigImage, file);
        EXPECT_EQ(ShownWidth(dialog), "256");
        SaveShot(&dialog, "import_cut_short");

        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        QTest::mouseClick(ControlAs<QPushButton>(ChildOfClass<CDlgAdvancedSetting>(dialog), 1050), Qt::LeftButton);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        const Image sent = card_.WorkingImage();
        EXPECT_EQ(RecordOf(sent).param.SignWidth, 256);
        EXPECT_TRUE(std::equal(sent.begin() + 1536, sent.end(), file.begin() + 1536));
    });
}

// A BIN import while another program holds the serial port: the import says the port did not
// open and sends nothing; once the other program lets go, the import goes through.
TEST_F(CCorvalinderDlgCardChangeTest, AnImportWhileAnotherProgramHoldsThePortSendsNothing) {
    StartCards();
    WriteSettings(0, "COM" + std::to_string(kComA), portA_);
    const Image file = CardImage(256, 128, "RT-FILE-0006", 0, 64);
    ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", file), "");
    Run([&](TwoCardDialog& dialog) {
        platform::SerialPort other;
        other.Open(platform::SerialPortDevice(kComA), 115200);
        card_.ClearLogs();
        script_.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
        dialog.OnImportBin();
        EXPECT_EQ(dialog.StatusText(),
                  "Failed to open COM device, make sure COM exist and not being used! Nothing was sent to the card.");
        EXPECT_EQ(WriteRequests(card_), 0);
        EXPECT_EQ(card_.WorkingImage(), imageA_);
        EXPECT_EQ(ShownWidth(dialog), "320");
        EXPECT_EQ(dialog.m_bBusy, 0);

        other.Close();
        script_.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
        dialog.OnImportBin();
        EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
        EXPECT_EQ(card_.WorkingImage(), file);
    });
}

// A file made for protocol 4.2.1 onto a card of 4.2.0: the user is told and asked; No
// writes nothing, Yes writes the file. A file for the card's protocol asks nothing.
TEST_F(CCorvalinderDlgCardChangeTest, AFileForAnotherProtocolIsWrittenOnlyWhenTheUserSaysSo) {
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    const Image file = CardImage(256, 128, "RT-FILE-0004", 1, 64);
    ASSERT_EQ(WriteConfigBinFile(data_ / "newer.bin", file), "");
    Run([&](TwoCardDialog& dialog) {
        ASSERT_EQ(dialog.m_nProtocolVersion, (std::array<uint8_t, 4>{4, 2, 0, 0}));
        card_.ClearLogs();
        script_.AnswerFileDialog({true, {data_ / "newer.bin"}, 1});
        script_.AnswerMessageBox(platform::IDNO);
        dialog.OnImportBin();
        ASSERT_EQ(script_.MessageBoxes().size(), 1u);
        const platform::MessageBoxRequest& question = script_.MessageBoxes()[0];
        EXPECT_NE(question.text.find("made for protocol version 4.2.1"), std::string::npos) << question.text;
        EXPECT_NE(question.text.find("the card uses 4.2.0"), std::string::npos) << question.text;
        EXPECT_EQ(platform::MessageBoxButtons(question.style), platform::MB_YESNO);
        EXPECT_EQ(dialog.StatusText(), "The BIN file was not imported; nothing was sent.");
        EXPECT_EQ(WriteRequests(card_), 0);
        EXPECT_EQ(card_.WorkingImage(), imageA_);
        EXPECT_EQ(ShownWidth(dialog), "320");
        EXPECT_EQ(dialog.m_bBusy, 0);

        script_.AnswerFileDialog({true, {data_ / "newer.bin"}, 1});
        script_.AnswerMessageBox(platform::IDYES);
        dialog.OnImportBin();
        EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
        EXPECT_EQ(card_.WorkingImage(), file);
        EXPECT_EQ(dialog.m_nProtocolVersion, (std::array<uint8_t, 4>{4, 2, 1, 0}));

        script_.AnswerFileDialog({true, {data_ / "newer.bin"}, 1});
        dialog.OnImportBin();
        EXPECT_EQ(script_.MessageBoxes().size(), 2u);
        EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
    });
}

}  // namespace

namespace {

// What a transaction waits for when the card address changes.
enum class Waiting { ReadFromLed, Import };

class CCorvalinderDlgRetargetDuringTest : public CCorvalinderDlgCardChangeTest,
                                          public ::testing::WithParamInterface<Waiting> {};

// The card address changes to card B while a transaction waits for card A, and B then fails
// its read: the transaction stays with A, nothing it brings back is taken, the pages stay
// "another card's", and no change reaches B.
TEST_P(CCorvalinderDlgRetargetDuringTest, NothingOfCardAReachesCardB) {
    StartCards(true);
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    const Image file = CardImage(256, 128, "RT-FILE-0005", 0, 64);
    ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", file), "");
    cardB_->refuseCommand = 'g';
    Run([&](TwoCardDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        card_.Faults().delayMs = 300;
        QTimer change;
        WhileCardAWaits(change, [&] {
            SetEdit(dialog, IDC_ADDRESS_EDIT, 2);
            // Held: the transaction keeps card A.
            EXPECT_EQ(dialog.m_nCardAddress, 1);
            EXPECT_EQ(dialog.m_bPagesOfOtherCard, 1);
        });
        if (GetParam() == Waiting::ReadFromLed) {
            QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1049), Qt::LeftButton);
        } else {
            script_.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
            dialog.OnImportBin();
            // The file went to card A whole.
            EXPECT_EQ(card_.WorkingImage(), file);
        }
        card_.Faults().delayMs = 0;
        ASSERT_FALSE(change.isActive());
        // Once the transaction has ended, the link moves to B, whose read fails.
        ASSERT_TRUE(PumpUntil([&] { return dialog.m_nCardAddress == 2 && !cardB_->Frames().empty(); }));
        EXPECT_NE(dialog.StatusText().find(MainDialogState::kPagesOfOtherCard), std::string::npos);
        EXPECT_EQ(dialog.m_bPagesOfOtherCard, 1);
        SaveShot(&dialog, GetParam() == Waiting::ReadFromLed ? "retarget_during_read" : "retarget_during_import");

        ClickLocked(dialog);
        EXPECT_EQ(dialog.StatusText(), std::string(MainDialogState::kChangeNotSent) + MainDialogState::kPagesOfOtherCard);
        EXPECT_EQ(WriteRequests(*cardB_), 0);
        EXPECT_EQ(cardB_->WorkingImage(), imageB_);
        // The tick is not on the card: closing asks (No).
        EXPECT_NE(dialog.m_nUnsentChanges, 0);
        script_.AnswerMessageBox(platform::IDNO);
    });
    EXPECT_EQ(WriteRequests(*cardB_), 0);
}

INSTANTIATE_TEST_SUITE_P(EachWait, CCorvalinderDlgRetargetDuringTest,
                         ::testing::Values(Waiting::ReadFromLed, Waiting::Import),
                         [](const ::testing::TestParamInfo<Waiting>& info) {
                             return info.param == Waiting::ReadFromLed ? "ReadFromLed" : "Import";
                         });

// Change Transmitting Card pressed while a transaction waits for the card is refused: its
// wizard would open and close the link under the transaction.
TEST_F(CCorvalinderDlgCardChangeTest, ChangeTransmittingCardIsRefusedWhileATransactionWaits) {
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    bool wizardShown = false;
    Run([&](TwoCardDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        WhenShown<CDlg_Init>(
            [&](CDlg_Init* wizard) {
                wizardShown = true;
                wizard->close();
            },
            3000);
        card_.Faults().delayMs = 300;
        std::string refused;
        QTimer press;
        WhileCardAWaits(press, [&] {
            dialog.OnPngButtonClick(IDC_CHANGE_CARD);
            refused = dialog.StatusText();
        });
        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1049), Qt::LeftButton);
        card_.Faults().delayMs = 0;
        EXPECT_EQ(refused, dialog.GetStringTableText(224));
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(212));
        EXPECT_EQ(dialog.m_bBusy, 0);
    });
    EXPECT_FALSE(wizardShown);
}

// A change made in Test brightness while a slow send runs is held, and sent when the send
// has ended.
TEST_F(CCorvalinderDlgCardChangeTest, ATestBrightnessChangeHeldByASlowSendIsSentWhenItEnds) {
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    Run([&](TwoCardDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        CDlg_Inner inner(dialog, &dialog);
        card_.Faults().delayMs = 300;
        std::string held;
        QTimer change;
        WhileCardAWaits(change, [&] {
            ControlAs<QLineEdit>(&inner, 1374)->setText("77");
            held = dialog.StatusText();
        });
        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
        card_.Faults().delayMs = 0;
        EXPECT_EQ(held, MainDialogState::kChangeHeld);
        EXPECT_EQ(dialog.m_Config.param.AutoBrightnessMaxValue, 77);
        EXPECT_TRUE(PumpUntil([&] { return RecordOf(card_.WorkingImage()).param.AutoBrightnessMaxValue == 77; }));
        PumpUntil([&] { return dialog.StatusText() == dialog.GetStringTableText(215); });
        std::cerr << "STATUS " << dialog.StatusText() << "\n";
        EXPECT_EQ(dialog.m_bBaseWritePending, 0);
    });
}

// A Send To LED held by a running operation, or a change that met it (a tick sent at once, a
// Test brightness level written straight to the base block), and then a change of card address
// held too: once the operation has ended the new card is read, and what was held, meant for the
// previous card's pages, is not sent; the status line says so instead of dropping it silently.
// A new card that refuses the read leaves the pages the previous card's: what was held is not
// sent either, and the loop waits for the user instead of trying it again and again.
TEST_F(CCorvalinderDlgCardChangeTest, ASendToLedHeldForThePreviousCardIsNotSentAndTheStatusSaysSo) {
    enum class Held { SendToLed, Tick, TestBrightness };
    struct Case {
        const char* name;
        Held held;
        const char* note;
    };
    const Case cases[] = {
        {"a held Send To LED", Held::SendToLed, CCorvalinderDlg::kHeldSendNotSent},
        {"a held tick", Held::Tick, CCorvalinderDlg::kHeldChangeNotSent},
        {"a held Test brightness level", Held::TestBrightness, CCorvalinderDlg::kHeldChangeNotSent},
    };
    StartCards(true);
    for (const bool newCardAnswers : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (newCardAnswers ? "" : ", the new card refuses the read"));
        WriteSettings(1, "COM" + std::to_string(kComA), portA_);
        card_.Faults().Reset();
        card_.SetWorkingImage(imageA_);
        cardB_->framesBeforeRefusal = newCardAnswers ? -1 : 0;
        Run([&](TwoCardDialog& dialog) {
            dialog.m_bSendChangedImmediately = c.held == Held::SendToLed ? 0 : 1;
            if (c.held == Held::SendToLed) ClickLocked(dialog);
            dialog.OnPngButtonDown(IDC_TAB_BASIC);
            CDlg_Inner inner(dialog, &dialog);
            card_.Faults().delayMs = 300;
            QTimer press;
            WhileCardAWaits(press, [&] {
                switch (c.held) {
                    case Held::SendToLed:
                        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
                        break;
                    case Held::Tick: ClickLocked(dialog); break;
                    case Held::TestBrightness: ControlAs<QLineEdit>(&inner, 1374)->setText("77"); break;
                }
                SetEdit(dialog, IDC_ADDRESS_EDIT, 2);
            });
            QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1051), Qt::LeftButton);
            card_.Faults().delayMs = 0;
            if (newCardAnswers) {
                ASSERT_TRUE(PumpUntil([&] { return dialog.m_nCardAddress == 2 && dialog.m_bPagesOfOtherCard == 0; }));
                EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(212) + " " + c.note);
                EXPECT_EQ(ShownWidth(dialog), "640");
            } else {
                ASSERT_TRUE(PumpUntil([&] { return dialog.m_nCardAddress == 2 && dialog.m_bBusy == 0; }));
                EXPECT_LT(WaitsOfAnIdleLoop(200), 20);
                EXPECT_EQ(dialog.StatusText(),
                          std::string(MainDialogState::kChangeNotSent) + MainDialogState::kPagesOfOtherCard);
                EXPECT_EQ(ShownWidth(dialog), "320");
            }
            EXPECT_EQ(dialog.m_nHeldSendToLed, 0);
            EXPECT_EQ(dialog.m_bSendPending, 0);
            EXPECT_EQ(dialog.m_bBaseWritePending, 0);
            EXPECT_EQ(WriteRequests(*cardB_), 0);
            EXPECT_EQ(cardB_->WorkingImage(), imageB_);
            EXPECT_EQ(card_.WorkingImage(), imageA_);
            // The changes the card did not get are asked about when the test closes the tool.
            if (dialog.m_nUnsentChanges != 0) script_.AnswerMessageBox(platform::IDNO);
        });
    }
}

// A Send To LED held by a running operation (Save To FLASH, which leaves the pages' kept changes
// as they are), or a change sent at once that met it, goes out once the operation has ended. A
// change of card address made while it goes out waits for it: the change goes whole to the card
// it was held for (the base block, every extended block and the protocol version), nothing to
// the new card, which is read after; that read says where the held change went, and its result.
TEST_F(CCorvalinderDlgCardChangeTest, AHeldSendToLedGoesWholeToItsCardWhenTheAddressChangesMeanwhile) {
    StartCards(true);
    for (const bool sendToLed : {true, false}) {
        SCOPED_TRACE(sendToLed ? "a held Send To LED" : "a held change");
        // The last run left the settings on card B.
        WriteSettings(1, "COM" + std::to_string(kComA), portA_);
        card_.Faults().Reset();
        for (auto [card, image] : {std::pair{&card_, imageA_}, std::pair{cardB_.get(), imageB_}}) {
            card->SetStoredImage(image);
            card->SetWorkingImage(image);
        }
        Run([&](TwoCardDialog& dialog) {
            dialog.m_bSendChangedImmediately = sendToLed ? 0 : 1;
            if (sendToLed) ClickLocked(dialog);
            // A change of the extended areas too, as the illumination editor makes one.
            dialog.m_PreservedImageBytes[0] ^= 0xFF;
            card_.Faults().delayMs = 300;
            QTimer press;
            WhileCardAWaits(press, [&] {
                if (sendToLed)
                    QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
                else
                    ClickLocked(dialog);
            });

            QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1051), Qt::LeftButton);
            card_.Faults().delayMs = 0;
            ASSERT_TRUE(dialog.m_nHeldSendToLed != 0 || dialog.m_bSendPending != 0);
            // The held send starts at the next idle pass; the address changes at its first request.
            card_.ClearLogs();
            QTimer atRequest;
            pagestest::AtEachRequest(
                atRequest, card_.Faults(), [&] { return card_.Frames().size(); },
                [&](size_t) {
                    SetEdit(dialog, IDC_ADDRESS_EDIT, 2);
                    return false;
                });
            ASSERT_TRUE(PumpUntil([&] { return dialog.m_nCardAddress == 2 && dialog.m_bPagesOfOtherCard == 0; }));
            using R = pagestest::CardRequest;
            EXPECT_EQ(pagestest::CardRequests(card_),
                      (std::vector<R>{{'f', 0, 512}, {'f', 512, 512}, {'f', 1280, 256}, {'f', 1024, 256},
                                      {'f', 1536, 512}, {'f', 2048, 512}, {'f', 2560, 512}, {'f', 3072, 512},
                                      {'f', 3584, 512}, {'f', 234, 4}}));
            ConfigRecord record = RecordOf(imageA_);
            record.param.Locked = 1;
            Image expected = imageA_;
            PackSystemConfigureParam(&record, expected.data());
            expected[1152] ^= 0xFF;
            EXPECT_EQ(card_.WorkingImage(), expected);
            EXPECT_EQ(WriteRequests(*cardB_), 0);
            EXPECT_EQ(cardB_->WorkingImage(), imageB_);
            EXPECT_EQ(ShownWidth(dialog), "640");
            EXPECT_EQ(dialog.m_nHeldSendToLed, 0);
            EXPECT_EQ(dialog.m_bSendPending, 0);
            EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(212) + " " +
                                               CCorvalinderDlg::kHeldChangeWentToPreviousCard + " " +
                                               dialog.GetStringTableText(535));
        });
    }
}

// A change held back by a running operation, then the tool closed: "SendChangedImediately" off
// and Send To LED pressed, or on and Locked ticked. The window stays while the operation runs,
// and once it has ended the tool asks for the held change as for one kept unsent, the
// operation's result above the question. No drops it, so nothing the user declined reaches the
// card after the window has gone; Yes sends it, and the tool closes once it is on the card.
struct HeldCloseCase {
    const char* name;
    int sendChangedImmediately;
    int answer;
};

const HeldCloseCase kHeldCloses[] = {
    {"SendToLedNo", 0, platform::IDNO},
    {"SendToLedYes", 0, platform::IDYES},
    {"ChangeNo", 1, platform::IDNO},
    {"ChangeYes", 1, platform::IDYES},
};

class CCorvalinderDlgHeldCloseTest : public CCorvalinderDlgCardChangeTest,
                                     public ::testing::WithParamInterface<HeldCloseCase> {};

TEST_P(CCorvalinderDlgHeldCloseTest, NothingDeclinedReachesTheCardAndNothingIsSentUnseen) {
    const HeldCloseCase& c = GetParam();
    const bool yes = c.answer == platform::IDYES;
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    bool askedWhileRunning = true;
    bool openAfterClose = false;
    std::string waitText;
    Run([&](TwoCardDialog& dialog) {
        dialog.m_bSendChangedImmediately = c.sendChangedImmediately;
        if (c.sendChangedImmediately == 0) ClickLocked(dialog);
        ASSERT_EQ(RecordOf(card_.WorkingImage()).param.Locked, 0);
        card_.Faults().delayMs = 300;
        const size_t boxes = script_.MessageBoxes().size();
        script_.AnswerMessageBox(c.answer);
        QTimer press;
        WhileCardAWaits(press, [&] {
            if (c.sendChangedImmediately == 0)
                QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
            else
                ClickLocked(dialog);
            EXPECT_TRUE(dialog.m_nHeldSendToLed != 0 || dialog.m_bSendPending != 0);
            platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
            askedWhileRunning = script_.MessageBoxes().size() > boxes;
            openAfterClose = dialog.isVisible();
            waitText = dialog.StatusText();
        });
        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1051), Qt::LeftButton);  // Save To FLASH
        card_.Faults().delayMs = 0;
        ASSERT_TRUE(PumpUntil([&] { return script_.MessageBoxes().size() > boxes; }));
        EXPECT_EQ(script_.MessageBoxes().back().text,
                  dialog.GetStringTableText(218) + "\n\n" + CCorvalinderDlg::kUnsentChangesQuestion);
        EXPECT_TRUE(PumpUntil([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.m_nUnsentChanges, 0);
        EXPECT_EQ(dialog.m_nHeldSendToLed, 0);
        EXPECT_EQ(dialog.m_bSendPending, 0);
    });
    EXPECT_FALSE(askedWhileRunning);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(waitText, CCorvalinderDlg::kCloseWaitsForOperation);
    EXPECT_EQ(RecordOf(card_.WorkingImage()).param.Locked, yes ? 1 : 0);
    EXPECT_EQ(script_.Unexpected(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, CCorvalinderDlgHeldCloseTest, ::testing::ValuesIn(kHeldCloses),
                         [](const ::testing::TestParamInfo<HeldCloseCase>& info) { return info.param.name; });

// OpenBinFile or SaveBinFile while an import runs is refused before a file is chosen (no
// file the user picked can seem imported or written by the import's success); the import's own
// result follows when it ends.
TEST_F(CCorvalinderDlgCardChangeTest, ASecondFileJobWhileAnImportRunsIsRefusedBeforeAFileIsChosen) {
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    const Image file = CardImage(256, 128, "RT-FILE-0006", 0, 64);
    ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", file), "");
    for (const bool secondImports : {true, false}) {
        SCOPED_TRACE(secondImports ? "OpenBinFile" : "SaveBinFile");
        card_.SetWorkingImage(imageA_);
        card_.SetStoredImage(imageA_);
        Run([&](TwoCardDialog& dialog) {
            const size_t dialogs = script_.FileDialogs().size();
            script_.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
            card_.Faults().delayMs = 300;
            std::string refused;
            QTimer meanwhile;
            WhileCardAWaits(meanwhile, [&] {
                if (secondImports)
                    dialog.OnImportBin();
                else
                    dialog.OnExportBin();
                refused = dialog.StatusText();
            });
            dialog.OnImportBin();
            card_.Faults().delayMs = 0;
            EXPECT_FALSE(meanwhile.isActive());
            EXPECT_EQ(refused, dialog.GetStringTableText(224));
            EXPECT_EQ(script_.FileDialogs().size(), dialogs + 1) << "the second job chose a file";
            EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
            EXPECT_EQ(card_.WorkingImage(), file);
        });
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// A card operation that begins while the import's file is being chosen (the idle pass sends a
// held change, say): nothing of the file is sent, and a box says so, naming it, since the
// operation's own result takes the status line.
TEST_F(CCorvalinderDlgCardChangeTest, AFileChosenWhileAnOperationBeganIsNotImportedAndABoxSaysSo) {
    StartCards();
    WriteSettings(1, "COM" + std::to_string(kComA), portA_);
    const Image file = CardImage(256, 128, "RT-FILE-0006", 0, 64);
    ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", file), "");
    class BusyFileDialog : public platform::DialogScript {
    public:
        std::function<void()> meanwhile;
        platform::FileDialogResult OnFileDialog(const platform::FileDialogRequest& request) override {
            if (meanwhile) meanwhile();
            return DialogScript::OnFileDialog(request);
        }
    } dialogs;
    Run([&](TwoCardDialog& dialog) {
        dialogs.meanwhile = [&] { dialog.m_bBusy = 1; };
        dialogs.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
        dialogs.AnswerMessageBox(platform::IDOK);
        card_.ClearLogs();
        dialog.OnImportBin();
        dialog.m_bBusy = 0;
        ASSERT_EQ(dialogs.MessageBoxes().size(), 1u);
        EXPECT_EQ(dialogs.MessageBoxes()[0].text,
                  "\"" + data_ / "file.bin" +
                      "\" was not imported: another operation began while it was being chosen. Try again when it "
                      "has ended.");
        EXPECT_EQ(WriteRequests(card_), 0);
        EXPECT_EQ(card_.WorkingImage(), imageA_);
    });
}

// An exception inside a card transaction (here the module identification at the end of Read
// From LED) is shown, and nothing is left held: not the busy flag, not the button, not the
// "please wait"; the next change is sent. A handler that fails while a transaction waits
// does not cut the transaction short.
TEST_F(CCorvalinderDlgCardChangeTest, AnExceptionInsideATransactionLeavesNothingHeld) {
    StartCards();
    WriteSettings(0, "COM" + std::to_string(kComA), portA_);
    struct ExceptionBox {
        ExceptionBox() { platform::UiApplication::SetExceptionBox(true, "Corvalinder"); }
        ~ExceptionBox() { platform::UiApplication::SetExceptionBox(false); }
    } box;
    const testsupport::ScopedLeakCheckOff deliveryLeftovers;
    Run([&](TwoCardDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        auto* read = ControlAs<QPushButton>(BasicPage(dialog), 1049);
        dialog.onIdentify = [] { throw platform::Exception("The module table cannot be read."); };
        script_.AnswerMessageBox(platform::IDOK);
        QTest::mouseClick(read, Qt::LeftButton);
        dialog.onIdentify = nullptr;
        ASSERT_EQ(script_.MessageBoxes().size(), 1u);
        EXPECT_EQ(script_.MessageBoxes()[0].text, "The module table cannot be read.");
        EXPECT_EQ(dialog.m_bBusy, 0);
        EXPECT_TRUE(read->isEnabled());
        EXPECT_EQ(dialog.StatusText(), CardOperation::kStoppedByError);
        SaveShot(&dialog, "transaction_exception");

        ClickLocked(dialog);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        EXPECT_EQ(RecordOf(card_.WorkingImage()).param.Locked, 1);

        // A timer's handler fails while the next change waits for the card.
        card_.Faults().delayMs = 200;
        script_.AnswerMessageBox(platform::IDOK);
        QTimer failing;
        WhileCardAWaits(failing, [] { throw platform::Exception("A timer failed."); });
        QTest::mouseClick(ControlAs<QCheckBox>(BasicPage(dialog), 1076), Qt::LeftButton);
        card_.Faults().delayMs = 0;
        EXPECT_EQ(script_.MessageBoxes().size(), 2u);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        EXPECT_EQ(card_.WorkingImage(), dialog.m_ConfigImage);
        EXPECT_EQ(RecordOf(card_.WorkingImage()).param.BlackScreen, 1);
        EXPECT_EQ(dialog.m_bBusy, 0);
    });
}

}  // namespace
