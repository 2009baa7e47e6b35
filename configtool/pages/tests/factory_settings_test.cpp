// The cabinet basic parameters dialog: what it shows of the record, the cabinet types'
// voltage and fan tables, the clamps and refusal of OK, and what OK stores.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "configtool/core/firmware_numbers.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/factory_settings.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

class CDialogFactorySettingsTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        auto& p = state_->m_Config.param;
        p.MaxBrightnessValue = 1000;
        p.MaxFactoryBrightnessRed = 300;
        p.MaxFactoryBrightnessGreen = 400;
        p.TransmittingCardAddr = 3;
        // As a card's record unpacks them (stored as value - 1).
        p.ModuleWidth = p.ModuleHeight = 16;
        p.CabinetTotalRow = p.CabinetTotalColumn = 1;
        std::memcpy(p.OrderNumber, "RT1610-033", 10);
        std::fill(std::begin(p.RatingVoltageRightBottom), std::end(p.RatingVoltageRightBottom), 50);
        std::fill(std::begin(p.RatingFanSpeedLeftTop), std::end(p.RatingFanSpeedLeftTop), 255);
    }
    void TearDown() override {
        dialog_.reset();
        CardTest::TearDown();
    }
    CDialogFactorySettings& Open(CDlgBasicSetting* basic = nullptr) {
        dialog_ = std::make_unique<CDialogFactorySettings>(*state_, basic);
        dialog_->show();
        return *dialog_;
    }
    QLineEdit* Edit(int id) { return ControlAs<QLineEdit>(dialog_.get(), id); }
    void Type(int id, const QString& text) { Edit(id)->setText(text); }
    void SelectType(int index) {
        auto* combo = ControlAs<QComboBox>(dialog_.get(), CDialogFactorySettings::kTypeCombo);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void Click(int id) { QTest::mouseClick(ControlAs<QAbstractButton>(dialog_.get(), id), Qt::LeftButton); }
    // The text of the last message box; empty when none was shown.
    std::string LastMessage() const {
        return script_.MessageBoxes().empty() ? std::string() : script_.MessageBoxes().back().text;
    }
    void ClickBox(int id) {
        auto* box = ControlAs<QCheckBox>(dialog_.get(), id);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    std::unique_ptr<CDialogFactorySettings> dialog_;
};

TEST_F(CDialogFactorySettingsTest, ShowsTheRecordAndTheFirstCabinetType) {
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "Cabinet Basic Parameters");
    EXPECT_EQ(Edit(1242)->text(), "RT1610-033");
    EXPECT_EQ(Edit(1235)->text(), "1000");
    EXPECT_EQ(Edit(1285)->text(), "300");
    EXPECT_EQ(Edit(1289)->text(), "300");  // blue: 1000 - 300 - 400
    EXPECT_EQ(Edit(1336)->text(), "3");
    EXPECT_EQ(Edit(1262)->text(), "5.0");
    EXPECT_EQ(Edit(1270)->text(), "0");
    auto* type = ControlAs<QComboBox>(dialog_.get(), CDialogFactorySettings::kTypeCombo);
    EXPECT_EQ(type->itemText(0).toStdString(), state_->Text(321));
    EXPECT_EQ(type->count(), 4);
    // Type 3 (upper left) has the left-top fan table.
    SelectType(2);
    EXPECT_EQ(Edit(1277)->text(), "25500");
    EXPECT_EQ(Edit(1262)->text(), "0.0");
    for (int id : {1284, 1285, 1287, 1291, 1292, 1294, 1301, 1303, 1310, 1314})
        EXPECT_FALSE(platform::FindControl(dialog_.get(), id)->isEnabled()) << id;
    for (int id : {1235, 1289, 1298, 1307, 1316, 1242}) EXPECT_TRUE(Edit(id)->isEnabled()) << id;
    EXPECT_EQ(ControlAs<QComboBox>(dialog_.get(), 1376)->itemText(1).toStdString(), state_->Text(485));
    EXPECT_EQ(ControlAs<QComboBox>(dialog_.get(), 1378)->itemText(1).toStdString(), state_->Text(489));
}

TEST_F(CDialogFactorySettingsTest, AllCabinetsTheSameTakeAVoltageAndFanSpeedsAreHundreds) {
    Open();
    ClickBox(CDialogFactorySettings::kAllSameCheck);
    Type(1264, "12.5");  // channel 3
    Type(1271, "1999");  // fan channel 2: 19 hundreds
    SelectType(3);
    EXPECT_EQ(Edit(1264)->text(), "12.5");
    EXPECT_EQ(Edit(1271)->text(), "1900");
    // Checking the box copied type 1's tables to the others first.
    EXPECT_EQ(Edit(1262)->text(), "5.0");
    Click(platform::IDOK);
    ASSERT_EQ(dialog_->result(), QDialog::Accepted);
    const auto& p = state_->m_Config.param;
    for (const uint8_t* table : {p.RatingVoltageRightBottom, p.RatingVoltageRightTop, p.RatingVoltageLeftBottom,
                                 p.RatingVoltageLeftTop})
        EXPECT_EQ(table[2], 125);
    for (const uint8_t* table : {p.RatingFanSpeedRightBottom, p.RatingFanSpeedRightTop, p.RatingFanSpeedLeftBottom,
                                 p.RatingFanSpeedLeftTop})
        EXPECT_EQ(table[1], 19);
    // Values beyond a byte are the most a byte holds.
    EXPECT_EQ(p.RatingFanSpeedLeftTop[0], 0);
}

TEST_F(CDialogFactorySettingsTest, OnlyTheSelectedTypeChangesWithoutTheBoxAndSizesStayInTheDialog) {
    Open();
    Type(1263, "3.3");
    Type(1239, "640");
    Type(1240, "480");
    SelectType(1);
    // A type never edited shows 0 x 0.
    EXPECT_EQ(Edit(1239)->text(), "0");
    EXPECT_EQ(Edit(1240)->text(), "0");
    EXPECT_EQ(Edit(1263)->text(), "0.0");
    SelectType(0);
    EXPECT_EQ(Edit(1239)->text(), "640");
    EXPECT_EQ(Edit(1263)->text(), "3.3");
    Click(platform::IDOK);
    EXPECT_EQ(state_->m_Config.param.RatingVoltageRightBottom[1], 33);
    EXPECT_EQ(state_->m_Config.param.RatingVoltageRightTop[1], 0);
}

// An empty edit is taken as the least its field holds; a number the field cannot hold is
// refused with the field's name and range, and nothing is stored.
TEST_F(CDialogFactorySettingsTest, OkTakesAnEmptyEditAsItsLeastAndRefusesANumberItsFieldCannotHold) {
    struct Case {
        int id;
        const char* typed;
        const char* refusal;  // empty: taken, and shown as expected
        const char* shown;
    };
    const Case cases[] = {
        {5202, "", "", "0"},
        {1336, "", "", "1"},
        {1336, "16", "Transmitting card number must be between 1 and 15", ""},
        {1237, "0", "Module width must be between 1 and 256", ""},
        {1282, "300", "Cabinet row must be between 1 and 256", ""},
        {1243, "999", "Temperature sensor number must be between 0 and 255", ""},
        {1245, "70000", "Single lamp peak current(mA) Red must be between 0 and 65535", ""},
        {1235, "99999", "Max brightness(CD/m2) must be between 1 and 65535", ""},
        {5202, "256", "Sampling speed must be between 0 and 255", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        const ConfigRecord before = state_->m_Config;
        Open();
        Type(c.id, c.typed);
        const size_t boxes = script_.MessageBoxes().size();
        if (*c.refusal) script_.AnswerMessageBox(platform::IDOK);
        Click(platform::IDOK);
        if (!*c.refusal) {
            EXPECT_EQ(Edit(c.id)->text(), c.shown);
            EXPECT_EQ(dialog_->result(), QDialog::Accepted);
            continue;
        }
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(LastMessage(), std::string(c.refusal) + ", please check and input again!");
        EXPECT_EQ(Edit(c.id)->text(), c.typed);
        EXPECT_EQ(Edit(c.id)->selectedText(), c.typed);
        EXPECT_TRUE(state_->m_Config.param == before.param);
        Click(platform::IDCANCEL);
    }
    const auto& p = state_->m_Config.param;
    EXPECT_EQ(p.SamplingSpeed, 0);
    EXPECT_EQ(p.TransmittingCardAddr, 1);
    EXPECT_EQ(script_.Unexpected(), 0);
    // The levels and the anti-dust pressure are clamped as they are typed.
    Open();
    Type(1066, "5000");
    EXPECT_EQ(Edit(1066)->text(), "4095");
    Type(1319, "200");
    EXPECT_EQ(Edit(1319)->text(), "127");
    Type(1069, "");
    EXPECT_EQ(Edit(1069)->text(), "0");
}

// The recipe: voltages and fan speeds the bytes cannot hold are refused with their range,
// never stored as the "not in use" marker; "5" is 5 V, not 0.5 V.
TEST_F(CDialogFactorySettingsTest, VoltagesAndFanSpeedsAreTakenAsTypedOrRefusedWithTheirRange) {
    const ConfigRecord before = state_->m_Config;
    Open();
    Type(1262, "30.0");
    Type(1263, "5");
    Type(1270, "30000");
    const std::string voltage1 = "Alarm voltage 1 must be between 0.0 and 25.5 with at most one decimal (25.5: the "
                                 "channel is not in use), please check and input again!";
    const std::string fan1 = "Fan's alarm speed 1 must be between 0 and 25500, please check and input again!";
    for (int i = 0; i < 3; ++i) script_.AnswerMessageBox(platform::IDOK);
    Click(platform::IDOK);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(LastMessage(), voltage1);
    EXPECT_EQ(Edit(1262)->selectedText(), "30.0");
    EXPECT_TRUE(state_->m_Config.param == before.param);
    // Neither another cabinet type nor "All cabinet is the same" takes the shown values
    // before they are put right.
    SelectType(1);
    EXPECT_EQ(ControlAs<QComboBox>(dialog_.get(), CDialogFactorySettings::kTypeCombo)->currentIndex(), 0);
    EXPECT_EQ(Edit(1262)->text(), "30.0");
    EXPECT_EQ(LastMessage(), voltage1);
    Type(1262, "25.5");  // typed: the marker is what the user asked for
    Click(platform::IDOK);
    EXPECT_EQ(LastMessage(), fan1);
    EXPECT_TRUE(dialog_->isVisible());
    Type(1270, "25000");
    Click(platform::IDOK);
    ASSERT_EQ(dialog_->result(), QDialog::Accepted);
    const auto& p = state_->m_Config.param;
    EXPECT_EQ(p.RatingVoltageRightBottom[0], 255);
    EXPECT_EQ(p.RatingVoltageRightBottom[1], 50);
    EXPECT_EQ(p.RatingFanSpeedRightBottom[0], 250);
    EXPECT_EQ(script_.MessageBoxes().size(), 3u);

    // The forms a voltage takes, and those refused.
    struct Case {
        const char* typed;
        int stored;  // -1: refused
    };
    for (const Case c : {Case{"5.0", 50}, Case{"12.", 120}, Case{".5", 5}, Case{"0", 0}, Case{"", 0},
                         Case{"25.6", -1}, Case{"1.55", -1}, Case{"1.2.", -1}, Case{".", -1}}) {
        SCOPED_TRACE(c.typed);
        Open();
        Type(1264, c.typed);
        if (c.stored < 0) script_.AnswerMessageBox(platform::IDOK);
        Click(platform::IDOK);
        if (c.stored < 0) {
            EXPECT_TRUE(dialog_->isVisible());
            EXPECT_EQ(LastMessage().rfind("Alarm voltage 3 must be", 0), 0u);
            continue;
        }
        ASSERT_EQ(dialog_->result(), QDialog::Accepted);
        EXPECT_EQ(state_->m_Config.param.RatingVoltageRightBottom[2], c.stored);
    }
    // A box checked over a value the byte cannot hold is refused and stays clear.
    Open();
    Type(1262, "99");
    script_.AnswerMessageBox(platform::IDOK);
    ClickBox(CDialogFactorySettings::kAllSameCheck);
    EXPECT_FALSE(ControlAs<QCheckBox>(dialog_.get(), CDialogFactorySettings::kAllSameCheck)->isChecked());
    EXPECT_EQ(LastMessage(), voltage1);
    EXPECT_EQ(script_.Unexpected(), 0);
}

// An order number is kept in the system code page: characters it lacks would be stored as
// "?", so they are refused.
TEST_F(CDialogFactorySettingsTest, AnOrderNumberTheCodePageCannotHoldIsRefused) {
    const ConfigRecord before = state_->m_Config;
    Open();
    Type(1242, QString::fromUtf8("RT-\u4E2D\u6587"));
    script_.AnswerMessageBox(platform::IDOK);
    Click(platform::IDOK);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(LastMessage(),
              "Order number must be at most 15 characters of the system code page, please check and input again!");
    EXPECT_TRUE(state_->m_Config.param == before.param);
    Type(1242, QString::fromUtf8("RT-\u00C9T\u00C9"));  // in Windows-1252
    Click(platform::IDOK);
    ASSERT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(std::string(state_->m_Config.param.OrderNumber, 6), "RT-\xC9T\xC9");
}

TEST_F(CDialogFactorySettingsTest, AMaximumBrightnessOfZeroIsRefusedAndLeavesTheRecordAlone) {
    const ConfigRecord before = state_->m_Config;
    Open();
    Type(1242, "NEW-ORDER");
    Type(1235, "0");
    script_.AnswerMessageBox(platform::IDOK);
    Click(platform::IDOK);
    EXPECT_TRUE(dialog_->isVisible());
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(script_.MessageBoxes().back().text, state_->Text(357));
    EXPECT_EQ(Edit(1235)->text(), "1000");
    EXPECT_EQ(Edit(1235)->selectedText(), "1000");
    EXPECT_TRUE(state_->m_Config.param == before.param);
    Click(platform::IDCANCEL);
    EXPECT_TRUE(state_->m_Config.param == before.param);
}

TEST_F(CDialogFactorySettingsTest, OkStoresTheOrderNumberAndTheLimitsAndUpdatesTheBasicPage) {
    const FirmwareNumbers firmware{15, 13, 0};
    CDlgBasicSetting basic(*state_, &firmware);
    basic.LoadFromConfig();
    Open(&basic);
    EXPECT_EQ(Edit(1289)->text(), "300");
    Type(1242, "ORDER-12345678901234");  // 20 characters: 15 are kept
    Type(1235, "2000");
    Type(1069, "4000");
    Type(1319, "100");
    Click(platform::IDOK);
    ASSERT_EQ(dialog_->result(), QDialog::Accepted);
    const auto& p = state_->m_Config.param;
    EXPECT_EQ(std::string(p.OrderNumber, sizeof p.OrderNumber), "ORDER-123456789");
    EXPECT_EQ(p.MaxBrightnessValue, 2000);
    EXPECT_EQ(p.AutoBrightnessFullValue, 4000);
    EXPECT_EQ(p.AntidustAlarmValue, 100);
    EXPECT_EQ(basic.m_nBlueLimits[0], 1300);
    // The typed blue value is not stored anywhere.
    EXPECT_EQ(p.MaxFactoryBrightnessRed, 300);
}

}  // namespace
