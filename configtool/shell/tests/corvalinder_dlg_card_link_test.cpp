// Two programs of one user on one card: every card operation of the main dialog that sends
// more than one request holds the card (the serial port, or the card's lock over TCP) from
// its first request to its last, so another program that wants the card between two of its
// requests is refused and gets it only after the last; the card ends as if the two had run
// one after the other, byte for byte.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cardcontrol/control_ids.h"
#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_ini_file.h"
#include "configtool/core/config_image.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/advanced_other_settings.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/cabinet_position_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/gamma_table_dlgs.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/com/activation.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace shelltest;
using platform::com::DispId;
using platform::com::Variant;
using Image = testsupport::SimulatedCard::Image;

namespace {

constexpr int kCom = 7;

// The built card control with a hook after each of the tool's calls: between two requests
// of an operation, or after its last, where another program may act.
class InterposedControl : public platform::com::ComObject<platform::com::IDispatch> {
public:
    explicit InterposedControl(platform::com::ComPtr<platform::com::IDispatch> control)
        : control_(std::move(control)) {}
    platform::com::HRESULT GetIDsOfNames(std::span<const std::string> names, DispId* ids) override {
        return control_->GetIDsOfNames(names, ids);
    }
    platform::com::HRESULT Invoke(DispId id, std::span<const Variant> args, Variant* result) override {
        const platform::com::HRESULT hr = control_->Invoke(id, args, result);
        if (afterCall) afterCall();
        return hr;
    }

    // Set and cleared while no call runs (the worker's calls come between).
    std::function<void()> afterCall;

private:
    platform::com::ComPtr<platform::com::IDispatch> control_;
};

// The main dialog, linked at start-up to the card of its settings through an interposed
// control, and reading it there as the wizard does.
class LinkedDialog : public CCorvalinderDlg {
public:
    using CCorvalinderDlg::CCorvalinderDlg;

    int RunStartupWizard() override {
        if (m_bStartingUp == 0) return CCorvalinderDlg::RunStartupWizard();
        platform::com::ComPtr<platform::com::IDispatch> control;
        EXPECT_TRUE(platform::com::Succeeded(platform::com::CreateInstance(cardcontrol::kControlClass, control)));
        interposed = new InterposedControl(std::move(control));
        m_wndCardControl.Attach(platform::com::ComPtr<platform::com::IDispatch>(interposed));
        if (m_nCommMode == 1) m_wndCardControl.SetIPAddress(m_strIpAddress, static_cast<int16_t>(m_nIpPort));
        return ReadFromNewTarget() ? platform::IDOK : platform::IDCANCEL;
    }

    InterposedControl* interposed = nullptr;  // the wrapper keeps it alive
};

// A card image with a value in every byte past the base block and base values the pages
// send as they stand; without the parameter marker when asked.
Image CardImage(uint8_t seed, bool marker = true) {
    Image image{};
    for (size_t i = kBaseBlockSize; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + seed);
    ConfigRecord record{};
    UnpackSystemConfigureParam(image.data(), &record);
    record.param.SignWidth = 320;
    record.param.SignHeight = static_cast<uint16_t>(96 + seed % 64);
    record.param.MaxBrightnessValue = 1000;
    std::strncpy(record.param.OrderNumber, "RT-LINK-0001", sizeof record.param.OrderNumber - 1);
    const uint8_t version[4] = {4, 2, 0, 0};
    std::memcpy(record.param.ProtocolVersionNumber, version, 4);
    PackSystemConfigureParam(&record, image.data());
    if (!marker) image[128] = image[129] = 0;
    return image;
}

// How many bytes differ, for a message that fits on a line.
size_t Differing(const Image& a, const Image& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

// Another configuration tool of this user on the same card, with a card control and state
// of its own: after each call of the tool under test, once that has sent a request, it
// runs a card operation as any tool does, and the first time its link opens it writes its
// own image whole and lets go.
class OtherTool {
public:
    OtherTool(const std::string& folder, const testsupport::SimulatedCard& card, Image image)
        : state_(folder), card_(card), image_(image) {
        EXPECT_TRUE(state_.m_wndCardControl.Create());
    }
    void UseSerial(const std::string& comPort) {
        state_.m_nCommMode = 0;
        state_.m_strComPort = comPort;
    }
    void UseTcp(uint16_t port) {
        state_.m_nCommMode = 1;
        EXPECT_EQ(state_.m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(port)), 1);
    }
    // From now on, once the card has taken another frame.
    void Watch() { framesAtStart_ = card_.Frames().size(); }

    void AfterCall() {
        if (!framesAtStart_ || wrote_ || card_.Frames().size() <= *framesAtStart_) return;
        const CardOperation operation(state_);
        const TransactionLink link(state_, operation.Target());
        if (!link.Opened()) {
            ++refusals_;
            return;
        }
        framesAtWrite_ = card_.Frames().size();
        EXPECT_EQ(state_.m_wndCardControl.SetSystemConfigureParamExtra(state_.m_nCardAddress, 0, 4096, image_.data()),
                  0);
        wrote_ = true;
    }

    bool Wrote() const { return wrote_; }
    int Refusals() const { return refusals_; }
    size_t FramesAtWrite() const { return framesAtWrite_; }
    const Image& Written() const { return image_; }

private:
    pagestest::TestState state_;
    const testsupport::SimulatedCard& card_;
    const Image image_;
    std::optional<size_t> framesAtStart_;
    std::atomic<bool> wrote_{false};
    std::atomic<int> refusals_{0};
    std::atomic<size_t> framesAtWrite_{0};
};

// One user operation of the main dialog; run calls begin() right before the operation
// starts, after what prepares it.
struct Operation {
    const char* name;
    std::function<void(LinkedDialog&, const std::function<void()>& begin, const std::string& file)> run;
    bool cardWithoutMarker = false;  // the wizard's initialisation wants one
    const char* file = "";           // "bin" or "ini": the file the operation sends
    bool fileDialog = false;         // the file is chosen in a file dialog
};

CDlgAdvancedSetting* Container(LinkedDialog& dialog) { return ChildOfClass<CDlgAdvancedSetting>(dialog); }
CDlgBasicSetting* Basic(LinkedDialog& dialog) { return ChildOfClass<CDlgBasicSetting>(dialog); }

void Click(QWidget* parent, int id) { QTest::mouseClick(ControlAs<QAbstractButton>(parent, id), Qt::LeftButton); }

// Change Transmitting Card up to the wizard's initialisation, which sends file.
void InitialiseThroughTheWizard(LinkedDialog& dialog, const std::function<void()>& begin, const std::string& file) {
    WhenShown<CDlg_Init>([&](CDlg_Init* wizard) {
        ASSERT_TRUE(PumpUntil([&] { return wizard->Step() == CDlg_Init::kInitialisation; }));
        wizard->m_pageSendIniParam->m_editPath->setText(QString::fromStdString(file));
        begin();
        wizard->OnNext();
        if (wizard->isVisible()) {
            ADD_FAILURE() << wizard->StatusText();
            wizard->close();
        }
    });
    dialog.OnPngButtonClick(IDC_CHANGE_CARD);
}

const Operation kOperations[] = {
    {"SendToLedAdvanced",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
         begin();
         Click(Container(dialog), 1050);
     }},
    {"SendToLedBasic",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_BASIC);
         begin();
         Click(Basic(dialog), 1050);
     }},
    {"ChangeOnBasicPage",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_BASIC);
         begin();
         Click(Basic(dialog), 1077);  // Locked
     }},
    {"CabinetPositions",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
         WhenShown<CDlgAdvanced_CabinetPositionSetting>([](CDlgAdvanced_CabinetPositionSetting* d) { d->accept(); });
         begin();
         Container(dialog)->OtherSettingsPage()->OnCabinetPosition();
     }},
    {"DisplayPositionMultiple",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
         begin();
         Container(dialog)->SendChangeWithBasicPage();
     }},
    {"HeldChange",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.m_bSendPending = 1;
         begin();
         dialog.SendHeldChanges();
     }},
    {"HardwareReset",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_BASIC);
         begin();
         Click(Basic(dialog), 1084);
     }},
    {"ImportBin",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         begin();
         dialog.OnImportBin();
     },
     false, "bin", true},
    // The card gamma table is two operations: its read, and after the user's edit its write
    // (the card is free while the user edits).
    {"CardGammaTableRead",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
         WhenShown<CDlgAdvanced_GammaCorrectionTable>([](CDlgAdvanced_GammaCorrectionTable* d) { d->reject(); });
         begin();
         RunCardGammaTable(dialog, nullptr, Container(dialog)->OtherSettingsPage());
     }},
    {"CardGammaTableWrite",
     [](LinkedDialog& dialog, const auto& begin, const auto&) {
         dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
         WhenShown<CDlgAdvanced_GammaCorrectionTable>([&](CDlgAdvanced_GammaCorrectionTable* d) {
             begin();
             // An edit: OK without one writes nothing.
             ++dialog.m_GammaTable[0];
             d->accept();
         });
         RunCardGammaTable(dialog, nullptr, Container(dialog)->OtherSettingsPage());
     }},
    {"WizardBin", InitialiseThroughTheWizard, true, "bin"},
    {"WizardIni", InitialiseThroughTheWizard, true, "ini"},
};

struct LinkCase {
    const Operation* operation;
    int mode;  // 0 serial, 1 LAN
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.operation->name << (c.mode == 0 ? " serial" : " LAN"); }

std::string CaseName(const ::testing::TestParamInfo<LinkCase>& info) {
    return std::string(info.param.operation->name) + (info.param.mode == 0 ? "_Serial" : "_Lan");
}

std::vector<LinkCase> EveryCase() {
    std::vector<LinkCase> cases;
    for (const Operation& operation : kOperations)
        for (int mode : {0, 1}) cases.push_back({&operation, mode});
    return cases;
}

struct CardAfter {
    Image working;
    Image stored;
};

// The main dialog with its pages, and a card on COM7 and on TCP.
class CCorvalinderDlgTwoToolsTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        RegisterSettingsParts();
        StartSerialCard(kCom);
        port_ = StartTcpCard();
    }
    void TearDown() override {
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    uint16_t port_ = 0;
};

class CCorvalinderDlgCardLinkTest : public CCorvalinderDlgTwoToolsTest, public ::testing::WithParamInterface<LinkCase> {
protected:

    // The file the operation sends: a parameter image of its own, as .bin or as INI.
    std::string File(const Operation& operation) {
        const Image image = CardImage(77);
        if (std::strcmp(operation.file, "bin") == 0) {
            EXPECT_EQ(WriteConfigBinFile(data_ / "file.bin", image), "");
            return data_ / "file.bin";
        }
        if (std::strcmp(operation.file, "ini") == 0) {
            cardparams::SystemConfigureParam record{};
            cardparams::UnpackRawParamBlock(&record, image.data(), cardparams::ProtocolVersion{});
            cardparams::ParamProtocol protocol;
            protocol.Learn({4, 2, 0});
            EXPECT_EQ(cardparams::TransferStandardToINI(&record, (data_ / "file.ini").c_str(), protocol),
                      cardparams::kStatusDone);
            return data_ / "file.ini";
        }
        return {};
    }

    // Runs the operation on a fresh dialog and card; with other, that tool wants the card
    // from the operation's first request on. What the card holds afterwards.
    CardAfter Run(const LinkCase& c, OtherTool* other) {
        const Image start = CardImage(3, !c.operation->cardWithoutMarker);
        card_.SetStoredImage(start);
        card_.SetWorkingImage(start);
        WriteSettings(c.mode, "COM" + std::to_string(kCom), port_);
        const std::string file = File(*c.operation);
        if (c.operation->fileDialog) script_.AnswerFileDialog({true, {file}, 1});
        LinkedDialog dialog(Folders());
        RunShown<LinkedDialog>(dialog, [&](LinkedDialog& shown) {
            ASSERT_EQ(shown.m_bConfigRead, 1);
            const auto begin = [&] {
                if (!other) return;
                other->Watch();
                shown.interposed->afterCall = [other] { other->AfterCall(); };
            };
            c.operation->run(shown, begin, file);
            shown.interposed->afterCall = nullptr;
            status_ = shown.StatusText();
        });
        return {card_.WorkingImage(), card_.StoredImage()};
    }

    std::string status_;
};

TEST_P(CCorvalinderDlgCardLinkTest, AnotherProgramGetsTheCardOnlyBetweenOperations) {
    const LinkCase& c = GetParam();
    const CardAfter alone = Run(c, nullptr);
    const std::string statusAlone = status_;

    card_.ClearLogs();
    OtherTool other(data_.Path(), card_, CardImage(200));
    if (c.mode == 0)
        other.UseSerial("COM" + std::to_string(kCom));
    else
        other.UseTcp(port_);
    const CardAfter contested = Run(c, &other);

    // It asked between the operation's requests and was refused.
    EXPECT_GE(other.Refusals(), 1);
    EXPECT_EQ(status_, statusAlone);
    // The card holds what the operation alone left, or, where the other tool took the card
    // after the operation's last request, the other tool's image.
    EXPECT_EQ(Differing(contested.stored, alone.stored), 0u);
    if (other.Wrote()) {
        EXPECT_EQ(card_.Frames().size(), other.FramesAtWrite() + 1) << "requests of the operation came after";
        EXPECT_EQ(Differing(contested.working, other.Written()), 0u);
    } else {
        EXPECT_EQ(Differing(contested.working, alone.working), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, CCorvalinderDlgCardLinkTest, ::testing::ValuesIn(EveryCase()), CaseName);

// Two tools on one TCP card: while the first one's Send To LED runs, the second imports a
// whole .bin file. The second is told the card is in use and sends nothing, the first ends
// with its success; afterwards the second's import goes through. The card holds each tool's
// image whole, byte for byte.
TEST_F(CCorvalinderDlgTwoToolsTest, ASecondToolIsToldTheCardIsInUseAndSendsNothing) {
    const Image start = CardImage(3);
    card_.SetStoredImage(start);
    card_.SetWorkingImage(start);
    const Image file = CardImage(150);
    ASSERT_EQ(WriteConfigBinFile(data_ / "file.bin", file), "");
    WriteSettings(1, "COM" + std::to_string(kCom), port_);
    LinkedDialog second(ToolFolders{CORVALINDER_PROGRAM_DIR, data_ / "Second/"});
    second.OnCreate();
    ASSERT_EQ(second.CreateCardControl(), 1);
    second.m_nCommMode = 1;
    ASSERT_EQ(second.m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(port_)), 1);

    LinkedDialog first(Folders());
    RunShown<LinkedDialog>(first, [&](LinkedDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        card_.ClearLogs();
        std::string secondStatus;
        dialog.interposed->afterCall = [&] {
            if (card_.Frames().empty() || !secondStatus.empty()) return;
            script_.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
            second.OnImportBin();
            secondStatus = second.StatusText();
        };
        Click(Container(dialog), 1050);
        dialog.interposed->afterCall = nullptr;

        EXPECT_EQ(secondStatus, "The card at 127.0.0.1:" + std::to_string(port_) +
                                    " is in use by another program: nothing was sent to it.");
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        // The first tool's ten requests alone: the base block in two halves, the seven
        // extended areas and the protocol version.
        EXPECT_EQ(card_.Frames().size(), 10u);
        EXPECT_EQ(Differing(card_.WorkingImage(), dialog.m_ConfigImage), 0u);
        EXPECT_NE(Differing(card_.WorkingImage(), file), 0u);

        script_.AnswerFileDialog({true, {data_ / "file.bin"}, 1});
        second.OnImportBin();
        EXPECT_EQ(second.StatusText(), "Import BIN configure parameters successfully!");
        EXPECT_EQ(Differing(card_.WorkingImage(), file), 0u);
    });
}

}  // namespace
