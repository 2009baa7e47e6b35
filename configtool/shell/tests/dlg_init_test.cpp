// The start-up wizard against the simulated card: baud detection, the LAN attempt, the
// address edit, the card without parameters and its initialisation from a file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_ini_file.h"
#include "configtool/core/config_image.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/dlg_init.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/core/profile_ini.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/io/serial_port.h"
#include "platform/io/serial_port_names.h"
#include "platform/ui/control_id.h"
#include "platform/ui/ui_application.h"

using namespace configtool;
using namespace shelltest;

namespace {

// The main dialog, whose module identification may fail as a test asks.
class HookedMainDialog : public CCorvalinderDlg {
public:
    using CCorvalinderDlg::CCorvalinderDlg;
    void IdentifyModule() override {
        if (onIdentify) onIdentify();
        CCorvalinderDlg::IdentifyModule();
    }
    std::function<void()> onIdentify;
};

class CDlg_InitTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        main_ = std::make_unique<HookedMainDialog>(Folders(), &firmware_);
        main_->OnCreate();
        main_->m_strIpAddress = "127.0.0.1";  // never the private default host
        ASSERT_EQ(main_->CreateCardControl(), 1);
    }
    void TearDown() override {
        main_.reset();
        ToolTest::TearDown();
    }

    void UseSerialCard(int baudRate) {
        main_->m_strComPort = "COM" + std::to_string(StartSerialCard(7, baudRate));
        main_->m_nCommMode = 0;
    }
    void UseTcpCard() {
        main_->m_strIpAddress = "127.0.0.1";
        main_->m_nIpPort = StartTcpCard();
        main_->m_nCommMode = 1;
    }
    // Runs the wizard; body (when given) acts on it once it shows. The wizard's result.
    int RunWizard(std::function<void(CDlg_Init*)> body = nullptr) {
        if (body) WhenShown<CDlg_Init>(body);
        CDlg_Init wizard(*main_, firmware_);
        return wizard.exec();
    }
    // Waits for the wizard's status text, then closes the wizard.
    static void CloseWhenStatus(CDlg_Init* wizard, const std::string& text) {
        EXPECT_TRUE(PumpUntil([&] { return wizard->StatusText() == text; })) << wizard->StatusText();
        wizard->close();
    }
    int CountRequests(char command) {
        int count = 0;
        for (const auto& frame : card_.Frames()) count += frame[6] == command;
        return count;
    }

    FirmwareNumbers firmware_;
    std::unique_ptr<HookedMainDialog> main_;
};

const char kFailedToCommunicate[] = "Failed to communicate with transmitting card, please check connection and settings!";
const char kFailedToOpenPort[] = "Failed to open COM device, make sure COM exist and not being used!";

TEST_F(CDlg_InitTest, FindsACardAt9600OnTheSecondTryAndReadsItsFirmwareNumbers) {
    card_.SetFirmwareVersion("LEDCARD PLD15MCU13");
    UseSerialCard(9600);
    main_->m_nBaudRate = 115200;
    EXPECT_EQ(RunWizard(), QDialog::Accepted);
    EXPECT_EQ(main_->m_nBaudRate, 9600);
    EXPECT_EQ(firmware_, (FirmwareNumbers{15, 13, 0}));
    EXPECT_EQ(main_->m_ConfigImage, card_.WorkingImage());
    EXPECT_EQ(main_->m_nProtocolVersion, (std::array<uint8_t, 4>{4, 2, 0, 0}));
    EXPECT_EQ(main_->StatusText(), "Get system configure parameters successfully !");
}

TEST_F(CDlg_InitTest, OverTheLanOneAttemptIsMade) {
    UseTcpCard();
    card_.replyTypeOverride = 'e';  // every request fails at once
    EXPECT_EQ(RunWizard([](CDlg_Init* wizard) { CloseWhenStatus(wizard, kFailedToCommunicate); }), QDialog::Rejected);
    EXPECT_EQ(CountRequests('Q'), 1);
}

TEST_F(CDlg_InitTest, AnAddressAbove16IsShownAs16AndVerifiedWithIt) {
    testsupport::SimulatedCard card16(16);
    const uint16_t port16 = card16.StartTcp();
    UseTcpCard();
    card_.Stop();  // nothing answers at first
    const int result = RunWizard([&](CDlg_Init* wizard) {
        ASSERT_TRUE(PumpUntil([&] { return wizard->StatusText() == kFailedToCommunicate; }));
        SaveShot(wizard, "wizard_failed");
        CDlg_Init_GetOrderNumber* page = wizard->m_pageGetOrderNumber;
        page->m_editPort->setText(QString::number(port16));
        page->m_editAddress->setText("20");  // the verification runs again, with 16
        EXPECT_EQ(page->m_editAddress->text(), "16");
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(main_->m_nCardAddress, 16);
    EXPECT_EQ(main_->m_nIpPort, port16);
    EXPECT_EQ(main_->m_ConfigImage, card16.WorkingImage());
}

TEST_F(CDlg_InitTest, NoComPortSelectedAsksForOne) {
    main_->m_strComPort = "COM99";
    main_->m_nCommMode = 0;
    EXPECT_EQ(RunWizard([](CDlg_Init* wizard) {
                  CloseWhenStatus(wizard, "Serial port does not exist or being used, please select another serial "
                                          "port to continue!");
              }),
              QDialog::Rejected);
    EXPECT_TRUE(card_.Frames().empty());
}

TEST_F(CDlg_InitTest, ClosedWhileVerifyingItEndsWithoutOk) {
    UseTcpCard();
    card_.Faults().delayMs = 300;  // the firmware reply comes after the wizard closed
    EXPECT_EQ(RunWizard([this](CDlg_Init* wizard) {
                  pagestest::WhilePeerWaits(*new QTimer(wizard), card_.Faults(),
                                            [this] { return !card_.Frames().empty(); }, [wizard] { wizard->close(); });
              }),
              QDialog::Rejected);
    EXPECT_EQ(CountRequests('d'), 0);
}

// Runs step every few milliseconds (also while the wizard waits for the card, as the user's
// clicks come) until it returns true; after the time-out the wizard is closed instead.
void WatchWizard(CDlg_Init* wizard, std::function<bool()> step, int timeoutMs = 30000) {
    auto* timer = new QTimer(wizard);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, wizard, step, end] {
        if (step()) {
            timer->stop();
        } else if (std::chrono::steady_clock::now() >= end) {
            timer->stop();
            ADD_FAILURE() << "the wizard showed " << wizard->StatusText();
            wizard->close();
        }
    });
    timer->start(5);
}

std::string Probing(const std::string& rate) { return "Getting firmware version, please wait... (" + rate + ")"; }

// A baud setting that is no rate the port takes would keep every port from opening: the
// settings file's value reads as a missing key, and a rate the port refuses gives way to the
// wizard's list; either way the card is found.
TEST_F(CDlg_InitTest, ABaudSettingThatIsNoRateLeavesTheWizardSearchingItsRates) {
    const int com = StartSerialCard(7, 115200);
    // A wizard that stays open failed: it is closed.
    const auto closeWhenFailed = [](CDlg_Init* wizard) {
        PumpUntil([wizard] {
            return !wizard->isVisible() || wizard->StatusText() == kFailedToCommunicate ||
                   wizard->StatusText() == kFailedToOpenPort;
        });
        if (wizard->isVisible()) wizard->close();
    };
    for (const char* baud : {"0", "", "fast", "-9600"}) {
        SCOPED_TRACE(std::string("baud=") + baud);
        WriteText(SettingsPath(), "[CommunicationSet]\nmode=0\naddr=1\ncom=COM" + std::to_string(com) +
                                      "\nbaud=" + baud + "\nip=127.0.0.1\nport=8055\n");
        main_->LoadSettings();
        EXPECT_EQ(main_->m_nBaudRate, 115200);
        EXPECT_EQ(RunWizard(closeWhenFailed), QDialog::Accepted);
        EXPECT_EQ(main_->m_ConfigImage, card_.WorkingImage());
    }
    // A rate no port takes, however it came.
    main_->m_nBaudRate = 0;
    EXPECT_EQ(RunWizard(closeWhenFailed), QDialog::Accepted);
    EXPECT_EQ(main_->m_nBaudRate, 115200);
}

// A rate picked in the wizard's list is the one the verification tries first.
TEST_F(CDlg_InitTest, ARatePickedInTheWizardsListIsTheOneItTries) {
    const int com = StartSerialCard(7, 38400);
    UseTcpCard();
    main_->m_strComPort = "COM" + std::to_string(com);
    card_.replyTypeOverride = 'e';  // the LAN attempt fails at once
    std::vector<std::string> rates;  // the baud box as the verification goes
    const int result = RunWizard([&](CDlg_Init* wizard) {
        ASSERT_TRUE(PumpUntil([&] { return wizard->StatusText() == kFailedToCommunicate; }));
        card_.replyTypeOverride = 0;
        CDlg_Init_GetOrderNumber* page = wizard->m_pageGetOrderNumber;
        QTest::mouseClick(page->m_radioSerial, Qt::LeftButton);
        QObject::connect(page->m_comboBaud, &QComboBox::currentTextChanged,
                         [&](const QString& text) { rates.push_back(text.toStdString()); });
        const int picked = page->m_comboBaud->findText("38400");
        page->m_comboBaud->setCurrentIndex(picked);
        emit page->m_comboBaud->activated(picked);
        if (wizard->isVisible()) {
            ADD_FAILURE() << wizard->StatusText();
            wizard->close();
        }
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(rates, std::vector<std::string>{"38400"});
    EXPECT_EQ(main_->m_nBaudRate, 38400);
    EXPECT_EQ(main_->m_nCommMode, 0);
}

const char kLinkClosed[] = "Aborted: the link to the transmitting card is closed. Next opens it again.";

// Abort while no probe runs drops the link and says so; the next probe, started by Next, goes
// through every rate it needs (the Abort was not its own).
TEST_F(CDlg_InitTest, AbortOutsideAProbeSaysWhatItDidAndLeavesTheNextProbeWhole) {
    const int com = StartSerialCard(7, 9600);
    UseTcpCard();
    main_->m_strComPort = "COM" + std::to_string(com);
    main_->m_nBaudRate = 115200;
    card_.replyTypeOverride = 'e';  // the LAN attempt fails at once
    std::string afterAbort;
    const int result = RunWizard([&](CDlg_Init* wizard) {
        ASSERT_TRUE(PumpUntil([&] { return wizard->StatusText() == kFailedToCommunicate; }));
        card_.replyTypeOverride = 0;
        QTest::mouseClick(ControlAs<QPushButton>(wizard, 1357), Qt::LeftButton);
        afterAbort = wizard->StatusText();
        SaveShot(wizard, "wizard_abort_idle");
        QTest::mouseClick(wizard->m_pageGetOrderNumber->m_radioSerial, Qt::LeftButton);
        QTest::mouseClick(ControlAs<QPushButton>(wizard, 1354), Qt::LeftButton);
        if (wizard->isVisible()) {
            ADD_FAILURE() << wizard->StatusText();
            wizard->close();
        }
    });
    EXPECT_EQ(afterAbort, kLinkClosed);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(main_->m_nBaudRate, 9600);
}

// A verification that an exception ends (here the pages failing to take the card's
// parameters at Change Transmitting Card) is shown in the program's box and fails as one the
// card did not answer: Next is enabled again, and the next verification runs and ends the
// wizard with OK.
TEST_F(CDlg_InitTest, AVerificationThatAnExceptionEndsLeavesTheWizardUsable) {
    UseTcpCard();
    main_->m_bStartingUp = 0;
    struct ExceptionBox {
        ExceptionBox() { platform::UiApplication::SetExceptionBox(true, "Corvalinder"); }
        ~ExceptionBox() { platform::UiApplication::SetExceptionBox(false); }
    } box;
    int failures = 1;
    main_->onIdentify = [&] {
        if (failures-- > 0) throw platform::Exception("The module table cannot be read.");
    };
    script_.AnswerMessageBox(platform::IDOK);
    std::string statusAfterBox;
    const int result = RunWizard([&](CDlg_Init* wizard) {
        auto* next = static_cast<QPushButton*>(platform::FindControl(wizard, 1354));
        WatchWizard(wizard, [&, wizard, next] {
            if (script_.MessageBoxes().empty() || !next->isEnabled()) return false;
            statusAfterBox = wizard->StatusText();
            QTest::mouseClick(next, Qt::LeftButton);
            return true;
        });
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(script_.MessageBoxes()[0].text, "The module table cannot be read.");
    EXPECT_EQ(statusAfterBox, kFailedToCommunicate);
}

// A silent serial card: the wizard shows which rate of how many it is trying as it goes (a
// current rate the list lacks comes first, and counts), and Abort ends the probe within the
// request that runs.
TEST_F(CDlg_InitTest, ProbingASilentCardShowsTheRateOfHowManyAndAbortEndsItWithinOneTry) {
    UseSerialCard(115200);
    card_.Faults().silence = true;
    main_->m_nBaudRate = 1200;
    std::vector<std::string> shown;
    std::vector<std::string> boxes;  // the baud box at each status
    size_t framesAtAbort = 0;
    EXPECT_EQ(RunWizard([&](CDlg_Init* wizard) {
                  auto* next = static_cast<QPushButton*>(platform::FindControl(wizard, 1354));
                  const auto note = [&, wizard] {
                      if (shown.empty() || shown.back() != wizard->StatusText()) {
                          shown.push_back(wizard->StatusText());
                          boxes.push_back(wizard->m_pageGetOrderNumber->m_comboBaud->currentText().toStdString());
                      }
                  };
                  note();  // the status before the probe starts, which a late first look would miss
                  WatchWizard(wizard, [&, wizard, next, note] {
                      note();
                      // The first rate's three tries go by unheard (the card listens at 115200).
                      if (framesAtAbort == 0 && wizard->StatusText() == Probing("115200 baud, 2 of 9") &&
                          !card_.Frames().empty()) {
                          framesAtAbort = card_.Frames().size();
                          QTest::mouseClick(static_cast<QPushButton*>(platform::FindControl(wizard, 1357)), Qt::LeftButton);
                          return false;
                      }
                      if (framesAtAbort == 0 || !next->isEnabled()) return false;
                      wizard->close();
                      return true;
                  });
              }),
              QDialog::Rejected);
    EXPECT_EQ(shown, (std::vector<std::string>{"Transmitting Card Verification", Probing("1200 baud, 1 of 9"),
                                               Probing("115200 baud, 2 of 9"), kFailedToCommunicate}));
    // The baud box shows the rate being tried, the one the list lacks too.
    EXPECT_EQ(boxes, (std::vector<std::string>{"115200", "1200", "115200", "115200"}));
    EXPECT_GE(framesAtAbort, 1u);
    EXPECT_LE(card_.Frames().size(), framesAtAbort + 1);
    EXPECT_EQ(main_->m_nBaudRate, 1200);
}

// Closing the wizard while it probes a silent card ends the probe within the request that
// runs, and the wizard without OK.
TEST_F(CDlg_InitTest, ClosedWhileProbingASilentCardItEndsWithinOneTry) {
    UseSerialCard(115200);
    card_.Faults().silence = true;
    main_->m_nBaudRate = 115200;
    size_t framesAtClose = 0;
    EXPECT_EQ(RunWizard([&](CDlg_Init* wizard) {
                  WatchWizard(wizard, [&, wizard] {
                      if (wizard->StatusText() != Probing("115200 baud, 1 of 8") || card_.Frames().empty()) return false;
                      framesAtClose = card_.Frames().size();
                      wizard->close();
                      return true;
                  });
              }),
              QDialog::Rejected);
    EXPECT_GE(framesAtClose, 1u);
    EXPECT_LE(card_.Frames().size(), framesAtClose + 1);
}

// Each read of the verification takes only its own whole block or area, from a card frame.
// A reply of nothing, one byte, one byte short or one byte more, another read's reply, and
// for every read a reply in a data hub frame or an acknowledgement, fail the verification:
// a misread parameter block is no card without parameters, so the card (which holds valid
// ones) is not offered initialisation. The tool's image stays as it was and the card keeps
// every byte; whole replies are taken.
TEST_F(CDlg_InitTest, EveryReadOfTheVerificationTakesItsWholeReplyOrNothing) {
    UseTcpCard();
    const ConfigMemoryImage before = [] {
        ConfigMemoryImage image;
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3 + 1);
        return image;
    }();
    const auto stored = card_.StoredImage();
    const auto working = card_.WorkingImage();
    // Runs the verification: answered, it takes the card's image; else it ends failed.
    const auto verify = [&](bool answered) {
        main_->m_ConfigImage = before;
        if (answered) {
            EXPECT_EQ(RunWizard(), QDialog::Accepted);
            EXPECT_EQ(main_->m_ConfigImage, card_.WorkingImage());
        } else {
            std::string ended;
            EXPECT_EQ(RunWizard([&](CDlg_Init* wizard) {
                          PumpUntil([&] {
                              return wizard->StatusText() == kFailedToCommunicate ||
                                     wizard->Step() == CDlg_Init::kInitialisation || !wizard->isVisible();
                          });
                          ended = wizard->StatusText();
                          wizard->close();
                      }),
                      QDialog::Rejected);
            EXPECT_EQ(ended, kFailedToCommunicate);
            EXPECT_EQ(main_->m_ConfigImage, before);
        }
        EXPECT_EQ(card_.StoredImage(), stored);
        EXPECT_EQ(card_.WorkingImage(), working);
    };
    struct Read {
        char command;
        int start, whole;
        char other;  // a read whose reply is not this one's
    };
    const Read reads[] = {{'d', -1, 1024, 'X'},  {'h', 234, 4, 'D'},    {'h', 1024, 256, 'D'},
                          {'h', 1280, 256, 'Q'}, {'h', 1536, 512, 'D'}, {'h', 2048, 512, 'D'},
                          {'h', 2560, 512, 'J'}, {'h', 3072, 512, 'D'}, {'h', 3584, 512, 'd'}};
    for (const Read& read : reads) {
        card_.cutReplyCommand = static_cast<uint8_t>(read.command);
        card_.cutReplyStart = read.start;
        for (const int replied : {0, 1, read.whole - 1, read.whole + 1, read.whole}) {
            SCOPED_TRACE(std::string(1, read.command) + std::to_string(read.start) + ", " + std::to_string(replied) +
                         " bytes");
            card_.cutReplyTo = replied;
            verify(replied == read.whole);
        }
        SCOPED_TRACE(std::string(1, read.command) + std::to_string(read.start) + " answered as '" + read.other + "'");
        card_.cutReplyTo = -1;
        card_.answerAs = static_cast<uint8_t>(read.other);
        verify(false);
        card_.answerAs = 0;
    }
    card_.cutReplyCommand = 0;
    {
        SCOPED_TRACE("every reply in a data hub frame");
        card_.replyAsDataHub = true;
        verify(false);
        card_.replyAsDataHub = false;
    }
    {
        SCOPED_TRACE("every read acknowledged");
        card_.replyTypeOverride = 'C';
        verify(false);
        card_.replyTypeOverride = 0;
    }
}

class CDlg_InitFileTest : public CDlg_InitTest {
protected:
    void SetUp() override {
        CDlg_InitTest::SetUp();
        // A card without a valid parameter block.
        auto image = card_.WorkingImage();
        image[128] = image[129] = 0;
        card_.SetWorkingImage(image);
        card_.SetStoredImage(image);
        UseTcpCard();
    }
    // Runs the wizard up to its second page, sends path and returns the wizard's result.
    int Initialise(const std::string& path, std::string* status = nullptr) {
        return RunWizard([=](CDlg_Init* wizard) {
            ASSERT_TRUE(PumpUntil([&] { return wizard->Step() == CDlg_Init::kInitialisation; }));
            EXPECT_EQ(wizard->StatusText(), "Transmitting Card Initialization");
            SaveShot(wizard, "wizard_initialisation");
            wizard->m_pageSendIniParam->m_editPath->setText(QString::fromStdString(path));
            wizard->OnNext();
            if (wizard->isVisible()) {
                if (status) *status = wizard->StatusText();
                wizard->close();
            }
        });
    }
    // A whole parameter INI file, as the card control writes it from a blank card's block at
    // the newest protocol (so it holds every key any protocol reads), with the "key=value"
    // lines of keys set in it.
    static void WriteIni(const std::string& path, const std::string& keys) {
        std::filesystem::remove(path);
        cardparams::ParamProtocol protocol;
        protocol.Learn({4, 2, 2});
        const std::array<uint8_t, kBaseBlockSize> blank{};
        cardparams::SystemConfigureParam record{};
        cardparams::UnpackRawParamBlock(&record, blank.data(), protocol.version);
        ASSERT_EQ(cardparams::TransferStandardToINI(&record, path.c_str(), protocol), cardparams::kStatusDone);
        platform::IniFile ini(path);
        std::istringstream lines(keys);
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            ASSERT_NE(equals, std::string::npos) << line;
            ASSERT_TRUE(ini.WriteString("SystemConfigParam", line.substr(0, equals), line.substr(equals + 1)));
        }
    }
    static cardparams::SystemConfigureParam BaseRecord(const testsupport::SimulatedCard::Image& image) {
        cardparams::SystemConfigureParam record{};
        cardparams::UnpackRawParamBlock(&record, image.data(), cardparams::ProtocolVersion{});
        return record;
    }
};

TEST_F(CDlg_InitFileTest, AnIniFileWrittenByConfigparserInitialisesTheCard) {
    // In a folder named "bin": still an INI file.
    std::filesystem::create_directories(data_ / "bin");
    const std::string path = data_ / "bin/params.ini";
    // Python's configparser writes every key of a whole file again its own way ("key = value").
    WriteIni(data_ / "whole.ini", "");
    const std::string command = "/usr/bin/python3 -c \"import configparser, sys\n"
                                "p = configparser.ConfigParser(interpolation=None)\n"
                                "p.optionxform = str\n"
                                "assert p.read(sys.argv[1])\n"
                                "p['VerifyHead'] = {'verify': 'xxCORVALINDERyy'}\n"
                                "p['VersionNumber'] = {'version': '17'}\n"
                                "p['SystemConfigParam'].update({'SignWidth': '320', 'SignHeight': '48', "
                                "'SamplingPosX': '100'})\n"
                                "p.write(open(sys.argv[2], 'w'))\n\" '" + data_ / "whole.ini" + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Initialise(path), QDialog::Accepted);
    const auto stored = BaseRecord(card_.StoredImage());
    EXPECT_EQ(stored.SignWidth, 320);
    EXPECT_EQ(stored.SignHeight, 48);
    EXPECT_EQ(stored.SamplingPosX, 100);
    // The tool's image holds what the card now holds.
    EXPECT_EQ(BaseRecord(main_->m_ConfigImage).SignWidth, 320);
    EXPECT_EQ(main_->StatusText(), "Send INI file configure parameters to initialize transmitting card successfully!");
}

// Abort on the initialisation page drops the link and says so; the wizard stays on its page,
// and Next opens the link again and sends the file.
TEST_F(CDlg_InitFileTest, AbortOnTheInitialisationPageSaysItClosedTheLinkAndNextSendsAgain) {
    ConfigMemoryImage image = card_.WorkingImage();
    image[128] = 'R';
    image[129] = 'T';
    ASSERT_EQ(WriteConfigBinFile(data_ / "card.bin", image), "");
    std::string afterAbort;
    bool stayed = false;
    const int result = RunWizard([&](CDlg_Init* wizard) {
        ASSERT_TRUE(PumpUntil([&] { return wizard->Step() == CDlg_Init::kInitialisation; }));
        card_.ClearLogs();
        QTest::mouseClick(ControlAs<QPushButton>(wizard, 1357), Qt::LeftButton);
        afterAbort = wizard->StatusText();
        stayed = wizard->isVisible() && wizard->Step() == CDlg_Init::kInitialisation;
        SaveShot(wizard, "wizard_abort_initialisation");
        wizard->m_pageSendIniParam->m_editPath->setText(QString::fromStdString(data_ / "card.bin"));
        QTest::mouseClick(ControlAs<QPushButton>(wizard, 1354), Qt::LeftButton);
        if (wizard->isVisible()) {
            ADD_FAILURE() << wizard->StatusText();
            wizard->close();
        }
    });
    EXPECT_EQ(afterAbort, kLinkClosed);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(card_.StoredImage(), image);
}

TEST_F(CDlg_InitFileTest, BinImagesInitialiseTheCardWhateverTheExtensionsCase) {
    for (const char* name : {"card.bin", "CARD.BIN"}) {
        SCOPED_TRACE(name);
        // The card's own parameter block with the marker, then every extended area.
        ConfigMemoryImage image = card_.WorkingImage();
        for (size_t i = kBaseBlockSize; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
        image[128] = 'R';
        image[129] = 'T';
        ASSERT_EQ(WriteConfigBinFile(data_ / name, image), "");
        EXPECT_EQ(Initialise(data_ / name), QDialog::Accepted);
        EXPECT_EQ(card_.StoredImage(), image);
        EXPECT_EQ(main_->m_ConfigImage, image);
        auto blank = image;
        blank[128] = blank[129] = 0;
        card_.SetWorkingImage(blank);
        card_.SetStoredImage(blank);
    }
}

TEST_F(CDlg_InitFileTest, AfterStartUpTheRecordTakesTheFilesParameters) {
    // Change Transmitting Card: the record holds the previous card's values.
    main_->m_bStartingUp = 0;
    main_->m_Config.param.SignWidth = 999;
    main_->m_Config.param.SamplingPosX = 7;
    ConfigMemoryImage image = card_.WorkingImage();
    ConfigRecord file{};
    file.param.SignWidth = 640;
    file.param.SignHeight = 64;
    file.param.SamplingPosX = 120;
    std::copy_n(image.begin() + 234, 4, file.param.ProtocolVersionNumber);  // the card's
    PackSystemConfigureParam(&file, image.data());
    image[128] = 'R';
    image[129] = 'T';
    ASSERT_EQ(WriteConfigBinFile(data_ / "next.bin", image), "");
    EXPECT_EQ(Initialise(data_ / "next.bin"), QDialog::Accepted);
    EXPECT_EQ(card_.StoredImage(), image);
    // A later send packs the record: it must be the new card's, not the previous one's.
    EXPECT_EQ(main_->m_Config.param.SignWidth, 640);
    EXPECT_EQ(main_->m_Config.param.SignHeight, 64);
    EXPECT_EQ(main_->m_Config.param.SamplingPosX, 120);
}

TEST_F(CDlg_InitFileTest, TheCardKeepsItsOwnProtocolVersionWhateverTheFileSays) {
    // The protocol version is what the card's firmware speaks: a file made at another
    // version must not make the card declare that one. Every later extended send writes the
    // tool's protocol version, so it must be the card's too, never zeros or the version of
    // the card the tool saw before.
    const auto fileFor = [&](const std::array<uint8_t, 3>& version) {
        ConfigMemoryImage image = card_.WorkingImage();
        image[128] = 'R';
        image[129] = 'T';
        std::copy(version.begin(), version.end(), image.begin() + 234);
        ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", image), "");
        WriteIni(data_ / "file.ini", "SignWidth=320\nProtocolVersionNumber=" + std::to_string(version[0]) +
                                         std::to_string(version[1]) + std::to_string(version[2]) + "\n");
    };
    const struct {
        std::array<uint8_t, 3> card, file;
        const char* name;
        int startingUp;
    } cases[] = {{{4, 2, 0}, {4, 2, 2}, "file.ini", 1}, {{4, 2, 0}, {4, 2, 1}, "file.bin", 1},
                 {{4, 2, 1}, {4, 2, 2}, "file.bin", 1}, {{4, 2, 1}, {4, 2, 2}, "file.ini", 1},
                 {{4, 2, 1}, {4, 2, 2}, "file.bin", 0}, {{4, 2, 1}, {4, 2, 2}, "file.ini", 0},
                 {{4, 2, 2}, {4, 2, 0}, "file.ini", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.file[2]) + " onto a card at " +
                     std::to_string(c.card[2]) + (c.startingUp ? ", at start-up" : ", after start-up"));
        auto blank = card_.WorkingImage();
        blank[128] = blank[129] = 0;
        std::copy(c.card.begin(), c.card.end(), blank.begin() + 234);
        card_.SetWorkingImage(blank);
        card_.SetStoredImage(blank);
        fileFor(c.file);
        main_->m_bStartingUp = c.startingUp;
        main_->m_nProtocolVersion = c.startingUp ? std::array<uint8_t, 4>{} : std::array<uint8_t, 4>{4, 1, 9, 0};
        ASSERT_EQ(Initialise(data_ / c.name), QDialog::Accepted);
        const auto stored = card_.StoredImage();
        const std::array<uint8_t, 4> cardVersion = {c.card[0], c.card[1], c.card[2], 0};
        EXPECT_EQ((std::array<uint8_t, 4>{stored[234], stored[235], stored[236], stored[237]}), cardVersion);
        EXPECT_EQ(main_->m_nProtocolVersion, cardVersion);
        EXPECT_TRUE(std::equal(cardVersion.begin(), cardVersion.end(), main_->m_ConfigImage.begin() + 234));
    }
}

TEST_F(CDlg_InitFileTest, AnIniFileIsReadAtTheProtocolTheCardReported) {
    // The output widths exist only above 4.2.0: the verification must have taught the card
    // control the card's version before the file is read and packed.
    WriteIni(data_ / "widths.ini", "OutputWidth_LanA=3\nOutputWidth_LanB=5\nOutputWidth_LanD=7\n");
    const struct {
        std::array<uint8_t, 3> version;
        uint8_t byte115, byte116;
    } cases[] = {{{4, 2, 0}, 0, 0}, {{4, 2, 1}, 0x35, 0x07}, {{4, 2, 2}, 0x35, 0x07}, {{4, 3, 0}, 0x35, 0x07}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version[0]) + "." + std::to_string(c.version[1]) + "." +
                     std::to_string(c.version[2]));
        auto blank = card_.WorkingImage();
        std::copy(c.version.begin(), c.version.end(), blank.begin() + 234);
        card_.SetWorkingImage(blank);
        card_.SetStoredImage(blank);
        main_->m_Config = {};
        ASSERT_EQ(Initialise(data_ / "widths.ini"), QDialog::Accepted);
        const auto stored = card_.StoredImage();
        EXPECT_EQ(stored[115], c.byte115);
        EXPECT_EQ(stored[116], c.byte116);
        // The tool's image is what the card holds.
        EXPECT_EQ(main_->m_ConfigImage[115], c.byte115);
        EXPECT_EQ(main_->m_ConfigImage[116], c.byte116);
    }
}

TEST_F(CDlg_InitFileTest, AnIniFileTheCardRefusedLeavesTheRecordAsItWas) {
    // Change Transmitting Card: the record holds the previous card's values.
    main_->m_bStartingUp = 0;
    main_->m_Config.param.SignWidth = 999;
    main_->m_Config.param.ScanType = 5;
    WriteIni(data_ / "refused.ini", "SignWidth=320\nScanType=9\n");
    const int result = RunWizard([&](CDlg_Init* wizard) {
        ASSERT_TRUE(PumpUntil([&] { return wizard->Step() == CDlg_Init::kInitialisation; }));
        card_.replyTypeOverride = 'e';  // the card refuses the parameters
        wizard->m_pageSendIniParam->m_editPath->setText(QString::fromStdString(data_ / "refused.ini"));
        wizard->OnNext();
        EXPECT_EQ(wizard->StatusText(), "Failed to send INI or Bin file, please check connection or back to check settings!");
        wizard->close();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // The next send packs the record: it must not carry the file the card never took.
    EXPECT_EQ(main_->m_Config.param.SignWidth, 999);
    EXPECT_EQ(main_->m_Config.param.ScanType, 5);
}

TEST_F(CDlg_InitFileTest, BadFilesAreRefusedBeforeAnythingIsSent) {
    WriteText(data_ / "short.bin", std::string(1000, '\x01'));
    WriteText(data_ / "bad.ini", "no sections here\n");
    ASSERT_EQ(::mkfifo((data_ / "fifo.ini").c_str(), 0600), 0);
    for (int i = 0; i < 4; ++i) script_.AnswerMessageBox(platform::IDOK);
    const auto before = card_.StoredImage();
    for (const std::string& path : {data_ / "short.bin", data_ / "bad.ini", std::string(), data_ / "fifo.ini"}) {
        card_.ClearLogs();
        EXPECT_EQ(Initialise(path), QDialog::Rejected);
        EXPECT_EQ(CountRequests('f') + CountRequests('A') + CountRequests('B'), 0);
    }
    EXPECT_EQ(card_.StoredImage(), before);
    ASSERT_EQ(script_.MessageBoxes().size(), 4u);
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Invalid Bin configure file, please check and try again!\n\"" +
                                                  data_ / "short.bin" +
                                                  "\" holds 1000 bytes; a BIN parameter file holds 1024 or 4096.");
    EXPECT_EQ(script_.MessageBoxes()[1].text, "Invalid INI configure file, please check and try again!");
    EXPECT_EQ(script_.MessageBoxes()[2].text,
              "To initialize transmitting card, please select an valid INI file before!");
    // What is no regular file is refused at once, naming it and what it is.
    EXPECT_EQ(script_.MessageBoxes()[3].text, "Invalid INI configure file, please check and try again!\nCannot open "
                                              "file \"" + data_ / "fifo.ini" + "\". Not a regular file (a FIFO)");
}

// An INI file with numbers its fields cannot hold (or the pages never offer), or a text
// longer than its field, is refused before anything reaches the card, naming each key, its
// number and its range (its length and its field's); one at the limits is sent as it is.
TEST_F(CDlg_InitFileTest, IniNumbersOutsideTheirFieldsAreRefusedWithKeyValueAndRange) {
    const std::string invalid = "Invalid INI configure file, please check and try again!";
    const struct {
        std::string keys;
        const char* message;  // after the invalid-file line; empty: the file is sent
    } cases[] = {
        {"SignWidth=99999\nBrightnessRed=300\nMaxBrightnessValue=-5\n",
         "SignWidth=99999 is not within 1..4096\nBrightnessRed=300 is not within 0..255\n"
         "MaxBrightnessValue=-5 is not within 0..65535"},
        {"SignWidth=0\n", "SignWidth=0 is not within 1..4096"},
        {"ScanningRange=4097\n", "ScanningRange=4097 is not within 1..4096"},
        {"16PixelReverse=2\n", "16PixelReverse=2 is not within 0..1"},
        {"CabinetPosX_256=4096\n", "CabinetPosX_256=4096 is not within 0..4095"},
        {"ConstantCurrentStyle=7\n", "ConstantCurrentStyle=7 is not within 0..6"},  // seven chips
        {"SamplingWidth=4294967297\n", "SamplingWidth=4294967297 is not within 1..65536"},
        {"ScanningBoardTotalColumn=257\n", "ScanningBoardTotalColumn=257 is not within 1..256"},
        // Texts are refused as numbers are, never cut to their fields.
        {"OrderNumber=RT" + std::string(98, 'Y') + "\n",
         "OrderNumber is 100 characters long; its field holds 15"},
        {"ProtocolVersionNumber=4201\n", "ProtocolVersionNumber is 4 characters long; its field holds 3"},
        // At the limits; a total row of 0 the reader itself takes as 1.
        {"SignWidth=4096\nBrightnessRed=255\nMaxBrightnessValue=65535\nConstantCurrentStyle=6\nCabinetPosX_256=4095\n"
         "ScanningRange=4096\n16PixelReverse=1\nScanningBoardTotalRow=0\nOrderNumber=RT3456789012345\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto blank = card_.WorkingImage();
        blank[128] = blank[129] = 0;
        card_.SetWorkingImage(blank);
        card_.SetStoredImage(blank);
        card_.ClearLogs();
        WriteIni(data_ / "card.ini", c.keys);
        const size_t boxes = script_.MessageBoxes().size();
        if (*c.message) script_.AnswerMessageBox(platform::IDOK);
        const int result = Initialise(data_ / "card.ini");
        if (*c.message) {
            EXPECT_EQ(result, QDialog::Rejected);
            ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script_.MessageBoxes().back().text, invalid + "\n" + c.message);
            EXPECT_EQ(CountRequests('f') + CountRequests('A') + CountRequests('B'), 0);
            EXPECT_EQ(card_.StoredImage(), blank);
            EXPECT_EQ(card_.WorkingImage(), blank);
        } else {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(script_.MessageBoxes().size(), boxes);
            const auto stored = BaseRecord(card_.StoredImage());
            EXPECT_EQ(stored.SignWidth, 4096);
            EXPECT_EQ(stored.BrightnessRed, 255);
            EXPECT_EQ(stored.MaxBrightnessValue, 65535);
            EXPECT_EQ(stored.ConstantCurrentStyle, 6);
            EXPECT_EQ(stored.CabinetPosX[255], 4095);
            EXPECT_EQ(stored.ScanningRange, 4096);
            EXPECT_EQ(stored._16PixelReverse, 1);
            EXPECT_EQ(stored.ScanningBoardTotalRow, 1);
            EXPECT_EQ(std::string(stored.OrderNumber, 15), "RT3456789012345");
        }
    }
}

// An INI file that lacks keys the card control reads would give the card the reader's
// defaults (an empty order number, a maximum brightness of 0, module sizes of 256 wrapped
// from 0): it is refused naming the first missing keys and counting the rest, and nothing
// is sent or saved.
TEST_F(CDlg_InitFileTest, AnIniFileThatLacksKeysIsRefusedNamingThemAndNothingIsSentOrSaved) {
    const std::string invalid = "Invalid INI configure file, please check and try again!\n";
    const std::string few = "[VerifyHead]\nverify=CORVALINDER\n[VersionNumber]\nversion=19\n[SystemConfigParam]\n"
                            "SignWidth=96\nSignHeight=32\nSamplingWidth=96\nSamplingHeight=32\nSamplingPo";
    WriteText(data_ / "few.ini", few);
    WriteIni(data_ / "one.ini", "");
    platform::IniFile(data_ / "one.ini").DeleteKey("SystemConfigParam", "MaxBrightnessValue");
    WriteIni(data_ / "word.ini", "ModuleWidth=wide\n");
    const struct {
        std::string file;
        std::string head;  // the start of the problems
        std::string tail;  // their end
    } cases[] = {
        {"few.ini", "The file lacks ", " keys: SamplingPosX, SamplingPosY, BrightnessRed, BrightnessGreen, "
                                       "BrightnessBlue, Alternate, Reverse, BlackScreen and "},
        {"one.ini", "The file lacks 1 key: MaxBrightnessValue", ""},
        {"word.ini", "ModuleWidth=\"wide\" is not a number", ""},
    };
    const auto blank = card_.StoredImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        card_.ClearLogs();
        script_.AnswerMessageBox(platform::IDOK);
        const size_t boxes = script_.MessageBoxes().size();
        EXPECT_EQ(Initialise(data_ / c.file), QDialog::Rejected);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        const std::string message = script_.MessageBoxes().back().text;
        EXPECT_EQ(message.substr(0, invalid.size() + c.head.size()), invalid + c.head);
        if (!c.tail.empty()) {
            EXPECT_NE(message.find(c.tail), std::string::npos) << message;
            EXPECT_EQ(message.substr(message.size() - 5), " more") << message;
        } else {
            EXPECT_EQ(message, invalid + c.head);
        }
        EXPECT_EQ(CountRequests('f') + CountRequests('A') + CountRequests('B'), 0);
        EXPECT_EQ(card_.StoredImage(), blank);
        EXPECT_EQ(card_.WorkingImage(), blank);
    }
}

// Only a base block (1,024 bytes) or a whole image (4,096) initialises a card: a file of any
// other size, such as the first 1,500 bytes of an export, is refused naming its size before
// anything is sent or saved. A base block goes with an all-zero extended area.
TEST_F(CDlg_InitFileTest, ABinFileOfAnotherSizeIsRefusedNamingItAndNothingIsSentOrSaved) {
    ConfigMemoryImage image = card_.WorkingImage();
    for (size_t i = kBaseBlockSize; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    image[128] = 'R';
    image[129] = 'T';
    const auto blank = card_.StoredImage();
    for (const size_t size : {size_t{1}, size_t{1023}, size_t{1025}, size_t{1500}, size_t{4095}, size_t{4097}}) {
        SCOPED_TRACE(size);
        const std::string path = data_ / ("cut" + std::to_string(size) + ".bin");
        WriteResizedImage(path, image, size, '\x33');
        card_.ClearLogs();
        script_.AnswerMessageBox(platform::IDOK);
        const size_t boxes = script_.MessageBoxes().size();
        EXPECT_EQ(Initialise(path), QDialog::Rejected);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(script_.MessageBoxes().back().text,
                  "Invalid Bin configure file, please check and try again!\n\"" + path + "\" holds " +
                      std::to_string(size) + " bytes; a BIN parameter file holds 1024 or 4096.");
        EXPECT_EQ(CountRequests('f') + CountRequests('A') + CountRequests('B'), 0);
        EXPECT_EQ(card_.StoredImage(), blank);
        EXPECT_EQ(card_.WorkingImage(), blank);
    }
    WriteText(data_ / "base.bin", std::string(image.begin(), image.begin() + kBaseBlockSize));
    EXPECT_EQ(Initialise(data_ / "base.bin"), QDialog::Accepted);
    ConfigMemoryImage base{};
    std::copy_n(image.begin(), kBaseBlockSize, base.begin());
    EXPECT_EQ(card_.StoredImage(), base);
}

// Only a card's parameter image initialises a card: any other 4,096 bytes are refused with
// what is wrong, and the card keeps what it held.
TEST_F(CDlg_InitFileTest, ABinFileThatIsNoCardImageIsRefusedWithWhatIsWrong) {
    const std::string invalid = "Invalid Bin configure file, please check and try again!";
    const auto blank = card_.StoredImage();
    ConfigMemoryImage noise;
    std::mt19937 random(57);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    noise[128] = 'X';
    ConfigMemoryImage marked = card_.WorkingImage();  // the card's own block, with the marker
    marked[128] = 'R';
    marked[129] = 'T';
    ConfigMemoryImage badChip = marked;
    badChip[27] = 45;  // ConstantCurrentStyle 45: no such driver chip
    ConfigMemoryImage badMapping = marked;
    badMapping[34] = 0x30;  // MappingRed 3: no such colour
    const struct {
        const ConfigMemoryImage* image;
        const char* message;
    } cases[] = {
        {&noise, "It is not a card parameter image: bytes 128-129 do not hold \"RT\"."},
        {&badChip, "ConstantCurrentStyle=45 is not within 0..6"},
        {&badMapping, "MappingRed=3 is not within 0..2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", *c.image), "");
        card_.ClearLogs();
        script_.AnswerMessageBox(platform::IDOK);
        const size_t boxes = script_.MessageBoxes().size();
        EXPECT_EQ(Initialise(data_ / "file.bin"), QDialog::Rejected);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(script_.MessageBoxes().back().text, invalid + "\n" + c.message);
        EXPECT_EQ(CountRequests('f') + CountRequests('A') + CountRequests('B'), 0);
        EXPECT_EQ(card_.StoredImage(), blank);
        EXPECT_EQ(card_.WorkingImage(), blank);
    }
    // The same card's image as the tool exports it initialises the card.
    ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", marked), "");
    EXPECT_EQ(Initialise(data_ / "file.bin"), QDialog::Accepted);
    EXPECT_EQ(card_.StoredImage(), marked);
}

TEST_F(CDlg_InitTest, EnterAndEscapeCloseNeitherTheWizardNorTheMainDialog) {
    main_->m_strComPort = "COM99";  // the wizard stays open
    bool stillOpen = false;
    RunWizard([&](CDlg_Init* wizard) {
        auto* next = qobject_cast<QPushButton*>(platform::FindControl(wizard, 1354));
        next->setFocus();
        QTest::keyClick(next, Qt::Key_Return);
        QTest::keyClick(wizard->m_pageGetOrderNumber->m_editAddress, Qt::Key_Escape);
        QTest::keyClick(wizard, Qt::Key_Enter);
        PumpUntil([] { return false; }, 100);
        stillOpen = wizard->isVisible();
        wizard->close();
    });
    EXPECT_TRUE(stillOpen);

    main_->show();
    QTest::keyClick(platform::FindControl(main_.get(), IDC_ADDRESS_EDIT), Qt::Key_Escape);
    QTest::keyClick(platform::FindControl(main_.get(), IDC_HOST_EDIT), Qt::Key_Return);
    QTest::keyClick(main_.get(), Qt::Key_Escape);
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(main_->isVisible());
    main_->hide();
}

// Whether the verification ended without finding the card.
bool PassFailed(CDlg_Init* wizard) {
    const std::string status = wizard->StatusText();
    return status == kFailedToCommunicate || status == kFailedToOpenPort ||
           status.rfind("Serial port does not exist", 0) == 0;
}

// A first pass whose link does not open asks the card nothing, so it never says that the card
// failed to answer: it says that the link did not open. Once the port is free, Next reaches
// the card.
TEST_F(CDlg_InitTest, APassWhoseLinkDoesNotOpenSaysSoAndNeverThatTheCardFailedToAnswer) {
    const int com = StartSerialCard(7, 115200);
    {
        platform::Registry registry(platform::RegRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(platform::kSerialCommKey, true));
        registry.WriteString("COM8", data_ / "no-such-tty");
    }
    platform::SerialPort otherProgram;  // holds the card's port as another program would
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool freedForNext;  // the port is let go and Next pressed
    } cases[] = {
        {"a port another program holds",
         [&] {
             UseSerialCard(115200);
             main_->m_strComPort = "COM" + std::to_string(com);
             otherProgram.Open(platform::SerialPortDevice(com), 115200);
         },
         true},
        {"a port whose device is gone", [&] { main_->m_strComPort = "COM8"; }, false},
        {"a LAN host too long for the control",
         [&] {
             main_->m_nCommMode = 1;
             main_->m_strIpAddress = std::string(40, 'h');
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main_->m_nCommMode = 0;
        c.arrange();
        card_.ClearLogs();
        std::string failure;
        const int result = RunWizard([&](CDlg_Init* wizard) {
            ASSERT_TRUE(PumpUntil([&] { return PassFailed(wizard); }));
            failure = wizard->StatusText();
            EXPECT_TRUE(card_.Frames().empty());
            if (!c.freedForNext) {
                wizard->close();
                return;
            }
            otherProgram.Close();
            QTest::mouseClick(static_cast<QPushButton*>(platform::FindControl(wizard, 1354)), Qt::LeftButton);
            if (wizard->isVisible()) {
                ADD_FAILURE() << wizard->StatusText();
                wizard->close();
            }
        });
        EXPECT_EQ(failure, kFailedToOpenPort);
        EXPECT_EQ(result, c.freedForNext ? QDialog::Accepted : QDialog::Rejected);
        if (c.freedForNext) {
            EXPECT_EQ(main_->m_ConfigImage, card_.WorkingImage());
        }
    }
}

// Threads that keep every core busy while they live.
class BusyCores {
public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                while (!stop_) spins_.fetch_add(1, std::memory_order_relaxed);
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> spins_{0};
    std::vector<std::thread> threads_;
};

// Started again and again on a busy machine, the wizard's first pass reaches the card and
// ends the wizard every time.
TEST_F(CDlg_InitTest, OnABusyMachineEveryFirstPassReachesTheCard) {
    UseSerialCard(115200);
    const BusyCores busy;
    for (int start = 1; start <= 8; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        card_.ClearLogs();
        std::string failure;
        const int result = RunWizard([&](CDlg_Init* wizard) {
            PumpUntil([&] { return !wizard->isVisible() || PassFailed(wizard); });
            if (!wizard->isVisible()) return;
            failure = wizard->StatusText();
            wizard->close();
        });
        EXPECT_EQ(failure, "");
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_GE(CountRequests('Q'), 1);
        EXPECT_EQ(main_->m_ConfigImage, card_.WorkingImage());
    }
}

}  // namespace
