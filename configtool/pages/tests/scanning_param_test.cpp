// The scanning parameters page: its conversions between the record and the controls, the
// rules it applies to the pages around it, the rotation group, the More dialog, and the
// transactions of its table buttons, against the simulated card through the real control.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/card_transactions.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/scanning_param.h"
#include "configtool/pages/scanning_param_ex.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

using Param = cardparams::SystemConfigureParam;

// The pages around the page as the container would be: its change rule runs the container's
// sends, whose base send stores the page first.
class Neighbours : public ScanningParamNeighbours, public TransactionOwner {
public:
    Neighbours(MainDialogState& state, CDlgAdvanced_ScanningParam& page)
        : page_(page), transactions_(state, *this, CardTransactions::Kind::Container) {}

    void SendChange() override {
        ++changes;
        pixelModeSending = page_.PixelModeSending();
        transactions_.OnControlChanged();
    }
    bool VirtualPixelOn() const override { return virtualPixel; }
    void ReloadBasicPage() override { ++basicReloads; }
    void LockPositionMultiples(bool locked) override { multiplesLocked = locked; }
    void AllowLineScanningIncrease(bool allowed) override { lineScanningAllowed = allowed; }

    void ReloadPages() override { page_.LoadFromConfig(); }
    void StorePagesForSend() override { page_.SaveToConfig(); }
    void StorePagesAfterFlash() override { page_.SaveToConfig(); }
    QWidget* Button(CardButton) const override { return nullptr; }

    int changes = 0;
    bool pixelModeSending = false;
    bool virtualPixel = false;
    int basicReloads = 0;
    std::optional<bool> multiplesLocked;
    std::optional<bool> lineScanningAllowed;

private:
    CDlgAdvanced_ScanningParam& page_;
    CardTransactions transactions_;
};

// Runs action on the next modal dialog once it is open (the click that opens it may pump
// events before the dialog exists).
void WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

class CDlgAdvanced_ScanningParamTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        ConnectTcp();
    }
    void TearDown() override {
        for (int id : {1375, 1376, 1382}) SetTableEditorDialog(id, nullptr);
        neighbours_.reset();
        page_.reset();
        CardTest::TearDown();
    }

public:
    CDlgAdvanced_ScanningParam& Page() {
        if (!page_) {
            page_ = std::make_unique<CDlgAdvanced_ScanningParam>(*state_);
            neighbours_ = std::make_unique<Neighbours>(*state_, *page_);
            page_->SetNeighbours(neighbours_.get());
            page_->LoadFromConfig();
            page_->show();
        }
        return *page_;
    }
    QComboBox* Combo(int id) { return ControlAs<QComboBox>(&Page(), id); }
    QLineEdit* Edit(int id) { return ControlAs<QLineEdit>(&Page(), id); }
    void Select(int id, int index) {
        Combo(id)->setCurrentIndex(index);
        emit Combo(id)->activated(index);
    }
    void Click(int id) { QTest::mouseClick(ControlAs<QAbstractButton>(&Page(), id), Qt::LeftButton); }
    void Type(int id, const QString& text) {
        QLineEdit* edit = Edit(id);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }

protected:
    ConfigRecord OnCard() const {
        ConfigRecord record{};
        const auto image = card_.WorkingImage();
        UnpackSystemConfigureParam(image.data(), &record);
        return record;
    }
    // Full sends (base and extended) the card took since the logs were cleared.
    int Sends() const {
        int sends = 0;
        for (const CardRequest& request : CardRequests(card_)) sends += request.command == 'f' && request.start == 0;
        return sends;
    }

    std::unique_ptr<CDlgAdvanced_ScanningParam> page_;
    std::unique_ptr<Neighbours> neighbours_;
};

TEST_F(CDlgAdvanced_ScanningParamTest, EachControlReachesItsFieldOnTheCard) {
    struct Case {
        const char* what;
        std::function<void(CDlgAdvanced_ScanningParamTest&)> change;
        std::function<int(const Param&)> field;
        int expected;
    };
    using T = CDlgAdvanced_ScanningParamTest;
    const Case cases[] = {
        {"1/32 scanning", [](T& t) { t.Select(4617, 5); }, [](const Param& p) { return p.ScanningMode; }, 6},
        {"1/2 scanning", [](T& t) { t.Select(4617, 4); }, [](const Param& p) { return p.ScanningMode; }, 4},
        {"asynchronous", [](T& t) { t.Select(4629, 1); }, [](const Param& p) { return p.ScanningAsynchronous; }, 1},
        {"counting", [](T& t) { t.Select(4616, 1); }, [](const Param& p) { return p.ScanCounting; }, 1},
        {"grey mode", [](T& t) { t.Select(4619, 3); }, [](const Param& p) { return p.ScanningGrayMode; }, 3},
        {"row direction", [](T& t) { t.Select(4620, 1); }, [](const Param& p) { return p.ScanLineDirection; }, 1},
        {"driver chip", [](T& t) { t.Select(4621, 6); }, [](const Param& p) { return p.ConstantCurrentStyle; }, 6},
        {"vertical return", [](T& t) { t.Select(4623, 1); }, [](const Param& p) { return p.ReturnDirection; }, 1},
        {"return 16", [](T& t) { t.Select(4624, 3); }, [](const Param& p) { return p.ReturnPixel; }, 3},
        {"20MHz", [](T& t) { t.Select(4626, 7); }, [](const Param& p) { return p.DotClockFrequency; }, 7},
        {"80%", [](T& t) { t.Select(4627, 7); }, [](const Param& p) { return p.DotClockDutyCycle; }, 7},
        {"delay 2", [](T& t) { t.Select(4628, 2); }, [](const Param& p) { return p.BadDetectionCurrentLevel; }, 2},
        {"green mapping", [](T& t) { t.Select(4633, 2); }, [](const Param& p) { return p.MappingGreen; }, 2},
        {"low bright green 64", [](T& t) { t.Select(4639, 63); }, [](const Param& p) { return p.LowBrightCompensationGreen; }, 63},
        {"1/64 scanning type", [](T& t) { t.Select(4645, 63); }, [](const Param& p) { return p.ScanType; }, 63},
        {"256 columns", [](T& t) { t.Select(4647, 255); }, [](const Param& p) { return p.DisplayUnitWidth; }, 255},
        {"7 rows", [](T& t) { t.Select(4649, 6); }, [](const Param& p) { return p.DisplayUnitHeight; }, 6},
        {"brightness", [](T& t) { t.Click(4600); }, [](const Param& p) { return p.ScanningBrightness; }, 1},
        {"data reverse", [](T& t) { t.Click(4601); }, [](const Param& p) { return p.DataReverse; }, 1},
        {"reverse 8 pixel", [](T& t) { t.Click(4603); }, [](const Param& p) { return p._8PixelReverse; }, 1},
        {"reverse 2 row", [](T& t) { t.Click(4609); }, [](const Param& p) { return p._2RowReverse; }, 1},
        {"reverse 16 output", [](T& t) { t.Click(4610); }, [](const Param& p) { return p._16KouReverse; }, 1},
        {"reverse 32 row", [](T& t) { t.Click(4636); }, [](const Param& p) { return p.Scanning32RowReverse; }, 1},
        {"PWM gamma", [](T& t) { t.Click(4637); }, [](const Param& p) { return p.GammaTableStyle; }, 1},
        // The card keeps the range in steps of 16.
        {"scanning range", [](T& t) { t.Type(4615, "200"); }, [](const Param& p) { return p.ScanningRange; }, 208},
        {"redundancy length", [](T& t) { t.Type(1454, "77"); }, [](const Param& p) { return p.RedundancyUnitLength; }, 77},
    };
    Page();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card_.ClearLogs();
        c.change(*this);
        EXPECT_GE(Sends(), 1);
        EXPECT_EQ(c.field(OnCard().param), c.expected);
    }
    // A record holding 6 shows "1/32 scanning".
    state_->m_Config.param.ScanningMode = 6;
    Page().LoadFromConfig();
    EXPECT_EQ(Combo(4617)->currentText().toStdString(), state_->Text(432));
    EXPECT_EQ(state_->m_bBusy, 0);
    EXPECT_EQ(state_->m_bExplicitSend, 1);
}

TEST_F(CDlgAdvanced_ScanningParamTest, Output32RowsSetsOnlyItsOwnFlag) {
    state_->m_Config.param.DataOutputRow = 1;
    Page();
    Select(4622, 4);
    EXPECT_EQ(OnCard().param.Scanning32OutputRow, 1);
    EXPECT_EQ(OnCard().param.DataOutputRow, 1);
    Page().LoadFromConfig();
    EXPECT_EQ(Combo(4622)->currentText().toStdString(), state_->Text(433));
    Select(4622, 2);  // "Output 8 rows"
    EXPECT_EQ(OnCard().param.Scanning32OutputRow, 0);
    EXPECT_EQ(OnCard().param.DataOutputRow, 2);
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheRangeEditsCorrectWhatIsTyped) {
    Page();
    // The card keeps the range as (range - 1) / 16 in byte 25.
    Type(4615, "5000");
    EXPECT_EQ(Edit(4615)->text(), "4096");
    EXPECT_EQ(state_->m_Config.param.ScanningRange, 4096);
    EXPECT_EQ(card_.WorkingImage()[25], 255);
    Type(4615, "");
    EXPECT_EQ(Edit(4615)->text(), "1");
    EXPECT_EQ(state_->m_Config.param.ScanningRange, 1);
    EXPECT_EQ(card_.WorkingImage()[25], 0);
    Type(1454, "300");
    EXPECT_EQ(Edit(1454)->text(), "255");
    EXPECT_EQ(OnCard().param.RedundancyUnitLength, 255);
    Type(1454, "");
    EXPECT_EQ(Edit(1454)->text(), "0");
    EXPECT_EQ(OnCard().param.RedundancyUnitLength, 0);
}

TEST_F(CDlgAdvanced_ScanningParamTest, ChoosingTheShownItemSendsNothing) {
    state_->m_Config.param.ScanningGrayMode = 2;
    Page();
    card_.ClearLogs();
    Select(4619, 2);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(neighbours_->changes, 0);
}

TEST_F(CDlgAdvanced_ScanningParamTest, AVirtualPixelModeLocksTheMultiplesAtZero) {
    auto& p = state_->m_Config.param;
    p.ScanningRangeMultiple = 2;
    p.DisplayPositionMultiple = 1;
    neighbours_.reset();
    Page();
    neighbours_->virtualPixel = true;
    Select(4618, 3);  // "Virtual Pixel(1R1G1B)"
    EXPECT_EQ(neighbours_->multiplesLocked, std::optional<bool>(true));
    EXPECT_TRUE(neighbours_->pixelModeSending);
    EXPECT_FALSE(Page().PixelModeSending());
    EXPECT_EQ(OnCard().param.ScanningRangeMultiple, 0);
    EXPECT_EQ(OnCard().param.DisplayPositionMultiple, 0);
    EXPECT_EQ(OnCard().param.ScanningPixelMode, 3);
    EXPECT_EQ(state_->identified, 1);

    // "Overlay Pixel" frees them again, without the old values.
    Select(4618, 0);
    EXPECT_EQ(neighbours_->multiplesLocked, std::optional<bool>(false));
    EXPECT_EQ(p.DisplayPositionMultiple, 0);
    // Without the basic page's box a virtual pixel mode leaves them free.
    neighbours_->virtualPixel = false;
    p.DisplayPositionMultiple = 1;
    Select(4618, 1);
    EXPECT_EQ(neighbours_->multiplesLocked, std::optional<bool>(false));
    EXPECT_EQ(OnCard().param.DisplayPositionMultiple, 1);
    // The basic page's box asks the page for the rule.
    neighbours_->virtualPixel = true;
    Page().UpdatePixelTypeControls();
    EXPECT_EQ(neighbours_->multiplesLocked, std::optional<bool>(true));
    EXPECT_EQ(p.DisplayPositionMultiple, 0);
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheMy9868DriverChipRulesOutLineScanningIncrease) {
    state_->m_Config.param.LineScanningIncrease = 1;
    Page();
    EXPECT_EQ(neighbours_->lineScanningAllowed, std::optional<bool>(true));
    Select(4621, 4);
    EXPECT_EQ(Combo(4621)->currentText(), "MY9868");
    EXPECT_EQ(neighbours_->lineScanningAllowed, std::optional<bool>(false));
    EXPECT_EQ(state_->m_Config.param.LineScanningIncrease, 0);
    EXPECT_EQ(state_->identified, 1);
    EXPECT_EQ(neighbours_->basicReloads, 1);
    Select(4621, 5);
    EXPECT_EQ(neighbours_->lineScanningAllowed, std::optional<bool>(true));
    // A load applies the rule too, before the OtherSettings page loads the record.
    state_->m_Config.param.ConstantCurrentStyle = 4;
    state_->m_Config.param.LineScanningIncrease = 1;
    Page().LoadFromConfig();
    EXPECT_EQ(neighbours_->lineScanningAllowed, std::optional<bool>(false));
    EXPECT_EQ(state_->m_Config.param.LineScanningIncrease, 0);
}

TEST_F(CDlgAdvanced_ScanningParamTest, AChangeWhileBusyIsPendingAndStillIdentifiesTheModule) {
    Page();
    card_.ClearLogs();
    state_->m_bBusy = 1;
    Click(4605);  // "Reverse 2 pixel", one of the module's values
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(state_->m_bSendPending, 1);
    EXPECT_EQ(state_->identified, 1);
    // The module is identified from the record, which holds the change already.
    EXPECT_EQ(state_->m_Config.param._2PixelReverse, 1);
    state_->m_bBusy = 0;
    // Settings that are no module value identify nothing.
    Select(4626, 3);
    EXPECT_EQ(state_->identified, 1);
    Click(4637);
    EXPECT_EQ(neighbours_->basicReloads, 1);
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheRotationGroupWritesTheBaseBlockAtOnce) {
    state_->m_Config.param.CabinetWidth = 100;
    Page();
    EXPECT_EQ(Edit(1443)->text(), "100");
    card_.ClearLogs();
    Click(1440);
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'A'}}));
    EXPECT_EQ(OnCard().param.ScanningBoardClockwise90Degree, 1);
    EXPECT_EQ(neighbours_->changes, 0);

    Type(1443, "5000");
    EXPECT_EQ(Edit(1443)->text(), "4096");
    EXPECT_EQ(OnCard().param.CabinetWidth, 4096);
    Type(1444, "");
    EXPECT_EQ(Edit(1444)->text(), "1");
    EXPECT_EQ(OnCard().param.CabinetHeight, 1);
    Type(1448, "999");
    EXPECT_EQ(Edit(1448)->text(), "255");
    EXPECT_EQ(OnCard().param.AdjustBrightThresholdDataSource, 255);
    Select(1446, 1);
    EXPECT_EQ(OnCard().param.AdustBrightSetDataSource, 1);
    EXPECT_EQ(neighbours_->changes, 0);
    for (char command : {'f'})
        for (const CardRequest& request : CardRequests(card_)) EXPECT_NE(request.command, command);
}

TEST_F(CDlgAdvanced_ScanningParamTest, AfterTheMoreDialogsOkThePageSendsTheDialogsValues) {
    state_->m_Config.param.CabinetWidth = 100;
    state_->m_Config.param.CabinetHeight = 50;
    Page();
    card_.ClearLogs();
    WhenModal([](QWidget* dialog) {
        ASSERT_NE(dynamic_cast<CDlgAdvanced_ScanningParamEx*>(dialog), nullptr);
        // Written into the record quietly; OK takes what the dialog shows.
        {
            const QSignalBlocker block(ControlAs<QLineEdit>(dialog, 1443));
            ControlAs<QLineEdit>(dialog, 1443)->setText("640");
        }
        ControlAs<QCheckBox>(dialog, 1445)->setChecked(true);
        ControlAs<QComboBox>(dialog, 1380)->setCurrentIndex(4);
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDOK), Qt::LeftButton);
    });
    Click(1374);
    EXPECT_EQ(script_.Unexpected(), 0);
    EXPECT_EQ(neighbours_->changes, 1);
    EXPECT_EQ(Sends(), 1);
    EXPECT_EQ(Edit(1443)->text(), "640");
    EXPECT_TRUE(ControlAs<QCheckBox>(&Page(), 1445)->isChecked());
    const auto p = OnCard().param;
    EXPECT_EQ(p.CabinetWidth, 640);
    EXPECT_EQ(p.DM5958RowControl, 1);
    EXPECT_EQ(p.ScanningPortOffsetVert[9], 4);

    // Cancel sends nothing more.
    card_.ClearLogs();
    WhenModal([](QWidget* dialog) {
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDCANCEL), Qt::LeftButton);
    });
    Click(1374);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(neighbours_->changes, 1);
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheComboBoxesShowTheLanguageTexts) {
    Page();
    ASSERT_EQ(Combo(4621)->count(), 7);
    EXPECT_EQ(Combo(4621)->itemText(0), "MBI5026/HC595(common)");
    EXPECT_EQ(Combo(4621)->itemText(6), "ICN2038S");
    ASSERT_EQ(Combo(4645)->count(), 64);
    EXPECT_EQ(Combo(4645)->itemText(0), "Static scanning");
    EXPECT_EQ(Combo(4645)->itemText(1), "1/2 scanning");
    EXPECT_EQ(Combo(4645)->itemText(63), "1/64 scanning");
    ASSERT_EQ(Combo(4647)->count(), 256);
    EXPECT_EQ(Combo(4647)->itemText(0), "1 column");
    EXPECT_EQ(Combo(4649)->itemText(255), "256 row");
    EXPECT_EQ(Combo(4617)->count(), 6);
    EXPECT_EQ(Combo(4622)->count(), 5);
    EXPECT_EQ(Combo(4640)->itemText(31), "32");
    for (int id : {4617, 4622, 4623, 4624}) EXPECT_TRUE(Combo(id)->isHidden());
    // A refill keeps the selections.
    Select(4626, 5);
    Page().FillComboBoxes();
    EXPECT_EQ(Combo(4626)->currentIndex(), 5);
    EXPECT_EQ(Combo(4626)->itemText(5), "15MHz");
}

// The table buttons: the editors are the program's; here they are stand-ins that edit the
// main dialog's table and answer OK or Cancel.
TEST_F(CDlgAdvanced_ScanningParamTest, ScanMappingIsReadFromTheCardEditedAndWrittenBack) {
    auto image = card_.WorkingImage();
    for (int i = 0; i < 256; ++i) image[1280 + i] = static_cast<uint8_t>(255 - i);
    card_.SetWorkingImage(image);
    bool answer = true;
    std::array<uint8_t, 256> seen{};
    SetTableEditorDialog(1375, [&](QWidget* page) {
        EXPECT_EQ(page, &Page());
        EXPECT_FALSE(platform::FindControl(page, 1375)->isEnabled());
        EXPECT_EQ(state_->m_bBusy, 1);
        seen = state_->m_ScanMappingTable;
        state_->m_ScanMappingTable[0] = 44;
        return answer;
    });
    Page();
    card_.ClearLogs();
    Click(1375);
    EXPECT_EQ(seen[0], 255);
    EXPECT_EQ(seen[255], 0);
    const std::vector<std::string> expected{state_->Text(519), state_->Text(520), state_->Text(522), state_->Text(523)};
    EXPECT_EQ(state_->statuses, expected);
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'h', 1280, 256}, {'f', 1280, 256}}));
    EXPECT_EQ(card_.WorkingImage()[1280], 44);
    EXPECT_EQ(card_.WorkingImage()[1281], 254);
    // The image holds the new table too, so the next extended send keeps it.
    EXPECT_EQ(state_->m_ConfigImage[1280], 44);
    EXPECT_EQ(state_->m_ConfigImage[1281], 254);
    EXPECT_TRUE(platform::FindControl(&Page(), 1375)->isEnabled());
    EXPECT_EQ(state_->m_bBusy, 0);

    // Cancel writes nothing.
    answer = false;
    card_.ClearLogs();
    Click(1375);
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'h', 1280, 256}}));
    // A failed read ends there.
    card_.replyTypeOverride = 'R';
    Click(1375);
    card_.replyTypeOverride = 0;
    EXPECT_EQ(state_->Status(), state_->Text(521));
    // While busy the button does nothing.
    state_->statuses.clear();
    state_->m_bBusy = 1;
    Click(1375);
    EXPECT_TRUE(state_->statuses.empty());
}

TEST_F(CDlgAdvanced_ScanningParamTest, RedundancyGoesFromTheImageToTheCard) {
    for (int i = 0; i < 32; ++i) state_->m_ConfigImage[1248 + i] = static_cast<uint8_t>(i + 1);
    SetTableEditorDialog(1376, [&](QWidget*) {
        EXPECT_EQ(state_->m_RedundancyTable[31], 32);
        state_->m_RedundancyTable[31] = 0x80;
        return true;
    });
    Page();
    card_.ClearLogs();
    Click(1376);
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'f', 1248, 32}}));
    const auto working = card_.WorkingImage();
    EXPECT_EQ(working[1248], 1);
    EXPECT_EQ(working[1279], 0x80);
    EXPECT_EQ(state_->m_ConfigImage[1279], 0x80);
    EXPECT_EQ(state_->statuses, (std::vector<std::string>{state_->Text(528), state_->Text(529)}));
    EXPECT_EQ(state_->m_bBusy, 0);
}

TEST_F(CDlgAdvanced_ScanningParamTest, DepictPacksRowAndColumnIntoTheImageBytes) {
    auto& p = state_->m_Config.param;
    p.DisplayUnitWidth = 63;  // 64 columns: k = 4
    p.DisplayUnitHeight = 31;
    p.ScanType = 3;           // 1/4 scanning: 16 x 8 points
    for (int i = 0; i < 256; ++i) state_->m_ConfigImage[1280 + i] = static_cast<uint8_t>(i);
    bool answer = true;
    int runs = 0;
    SetTableEditorDialog(1382, [&](QWidget*) {
        EXPECT_EQ(state_->m_nDepictCount, 128);
        if (runs++ == 0) {
            EXPECT_EQ(state_->m_DepictColumnTable[0x5A], 0xA);
            EXPECT_EQ(state_->m_DepictRowTable[0x5A], 0x5);
            EXPECT_EQ(state_->m_DepictColumnTable[127], 0xF);
            EXPECT_EQ(state_->m_DepictRowTable[127], 0x7);
        }
        for (int i = 0; i < 128; ++i) {
            state_->m_DepictColumnTable[i] = static_cast<uint8_t>(i % 16);
            state_->m_DepictRowTable[i] = static_cast<uint8_t>(7 - i / 16);
        }
        return answer;
    });
    Page();
    card_.ClearLogs();
    Click(1382);
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'['}, {'f', 1280, 256}}));
    EXPECT_EQ(card_.LastWizardBytes(), (std::vector<uint8_t>{255, 0, 0}));
    const auto working = card_.WorkingImage();
    for (int i : {0, 17, 127}) EXPECT_EQ(working[1280 + i], ((7 - i / 16) << 4) | (i % 16)) << i;
    // The bytes past the table are sent as they were.
    EXPECT_EQ(working[1280 + 128], 128);
    EXPECT_EQ(state_->Status(), state_->Text(523));

    // Cancel still takes the card out of its set-up mode, and writes nothing.
    answer = false;
    card_.ClearLogs();
    Click(1382);
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'['}}));
    EXPECT_EQ(card_.LastWizardBytes(), (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(CDlgAdvanced_ScanningParamTest, DepictSplitsByTheUnitWidthAndRefusesUnitsBeyondOneByte) {
    struct Case {
        int width, height, scanType;
        int points;  // -1: refused
        int k;
    };
    const Case cases[] = {{64, 32, 3, 128, 4}, {65, 32, 3, 128, 5}, {32, 32, 3, 64, 3}, {33, 8, 0, 64, 4},
                          {128, 16, 1, 256 /* over a byte */, -1}, {256, 4, 3, 64, 6}, {3, 1, 0, 0, 3}};
    int seenCount = -1;
    uint8_t seenColumn = 0;
    SetTableEditorDialog(1382, [&](QWidget*) {
        seenCount = state_->m_nDepictCount;
        seenColumn = state_->m_DepictColumnTable[0];
        return false;
    });
    Page();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto& p = state_->m_Config.param;
        p.DisplayUnitWidth = static_cast<uint8_t>(c.width - 1);
        p.DisplayUnitHeight = static_cast<uint8_t>(c.height - 1);
        p.ScanType = static_cast<uint8_t>(c.scanType);
        state_->m_ConfigImage[1280] = 0xFF;
        seenCount = -1;
        card_.ClearLogs();
        Click(1382);
        if (c.k < 0) {
            EXPECT_EQ(seenCount, -1);
            EXPECT_EQ(state_->Status(), state_->Text(CDlgAdvanced_ScanningParam::kDepictTooLargeText));
            EXPECT_TRUE(card_.Frames().empty());
        } else {
            EXPECT_EQ(seenCount, c.points);
            if (c.points > 0) {
                EXPECT_EQ(seenColumn, (1 << c.k) - 1);
            }
        }
        EXPECT_EQ(state_->m_bBusy, 0);
    }
}

TEST_F(CDlgAdvanced_ScanningParamTest, InSerialModeAPortThatDoesNotOpenEndsTheTableButtons) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_nCommMode = 0;
    state_->m_strComPort = "COM3";
    for (int id : {1375, 1376, 1382}) SetTableEditorDialog(id, [](QWidget*) { return true; });
    control->results[37] = 1;
    Page();
    // A port that opens: the scan mapping read and write each run inside their own bracket.
    Click(1375);
    EXPECT_EQ(control->Ids(), (std::vector<DispId>{14, 37, 15, 14, 35, 15}));
    control->calls.clear();
    control->results[14] = 0;
    for (int id : {1375, 1376, 1382}) {
        SCOPED_TRACE(id);
        state_->statuses.clear();
        Click(id);
        EXPECT_EQ(state_->Status(), state_->Text(338));
        EXPECT_EQ(state_->m_bBusy, 0);
        EXPECT_TRUE(platform::FindControl(&Page(), id)->isEnabled());
    }
    for (const auto& call : control->calls) EXPECT_TRUE(call.id == 14 || call.id == 15) << call.id;
}

}  // namespace
