// The four pages of the advanced container over the simulated card: every control against
// its field in the card's working image, the loads, the combo texts and the page rules.

#include <gtest/gtest.h>

#include <cstring>


#include "configtool/pages/advanced_display_mode.h"
#include "configtool/pages/advanced_other_settings.h"
#include "configtool/pages/advanced_system_status.h"
#include "configtool/pages/advanced_testing_status.h"
#include "configtool/pages/cabinet_position_setting.h"
#include "configtool/pages/factory_settings.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/pages/tests/advanced_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

// Page indexes of the container, used to find each page's controls.
constexpr int kSystem = CDlgAdvancedSetting::kSystemStatus;
constexpr int kDisplay = CDlgAdvancedSetting::kDisplayMode;
constexpr int kTesting = CDlgAdvancedSetting::kTestingStatus;
constexpr int kOther = CDlgAdvancedSetting::kOtherSettings;

// Combo item texts in list order, so a whole list compares in one EXPECT_EQ.
std::vector<std::string> Items(QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
}

// Every editor button of the pages asks the program for its editor with the page.
class EditorButtons {
public:
    // Each id gets an opener that records the id and the page it was asked with; the lambda holds
    // this, so the openers must not outlive the object.
    explicit EditorButtons(std::initializer_list<int> ids) : ids_(ids) {
        for (int id : ids_) SetTableEditorOpener(id, [this, id](QWidget* page) { opened.push_back({id, page}); });
    }
    // Removing the openers keeps later tests from calling a lambda whose object is gone, and
    // leaves those buttons doing nothing again.
    ~EditorButtons() {
        for (int id : ids_) SetTableEditorOpener(id, nullptr);
    }
    std::vector<std::pair<int, QWidget*>> opened;

private:
    std::vector<int> ids_;
};

class CDlgAdvanced_SystemStatusTest : public AdvancedTest {};

TEST_F(CDlgAdvanced_SystemStatusTest, EveryControlReachesItsFieldOnTheCard) {
    Start();
    OnPage(kSystem);
    // Each step acts on one control and then reads the named card byte's bits, high to low,
    // against the number; a step with an empty action only checks another byte after the previous
    // step. "300" in the left volume is clamped to 255 and lands in byte 17, the card's right
    // volume.
    RunSteps({
        {"reverse", Tick(4003), 14, 5, 5, 1},
        {"left-right mirror", Tick(4004), 14, 1, 1, 1},
        {"clockwise", Tick(4006), 15, 7, 7, 1},
        {"zoom", Tick(4007), 15, 6, 6, 1},
        {"receive scanning", Tick(4008), 15, 5, 5, 1},
        {"monitor environment", Tick(4009), 15, 3, 3, 1},
        {"detect per pixel", Tick(4010), 15, 2, 2, 1},
        {"adjust per pixel", Tick(4011), 15, 1, 1, 1},
        {"sound", Tick(4012), 15, 0, 0, 1},
        {"alternation", Pick(4013, 3), 14, 7, 6, 3},
        {"copy mode", Pick(4014, 1), 15, 4, 4, 1},
        {"capture card top-bottom mirror", Pick(4019, 1), 14, 0, 0, 1},
        {"... is not the multi-board mode", [] {}, 21, 0, 0, 0},
        {"multi-board mode", Pick(4019, 2), 21, 0, 0, 1},
        {"... without the mirror", [] {}, 14, 0, 0, 0},
        // The left volume is the card's right one, and the other way round.
        {"left volume", Type(4016, "300"), 17, 7, 0, 255},
        {"right volume", Type(4018, "77"), 16, 7, 0, 77},
        {"right volume cleared", Type(4018, ""), 16, 7, 0, 0},
    });
    // The edits show the clamped 255 and, for the cleared edit, 0.
    EXPECT_EQ(Control<QLineEdit>(kSystem, 4016)->text(), "255");
    EXPECT_EQ(Control<QLineEdit>(kSystem, 4018)->text(), "0");
}

TEST_F(CDlgAdvanced_SystemStatusTest, TheCaptureCardComboLoadsFromTwoBitsAndTheMirrorBoxStaysInThePage) {
    struct Case {
        int mirrorVert, multiBoard, index;
    };
    // Both bits set still give index 2: the multi-board bit wins over the mirror bit.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 2}, Case{1, 1, 2}}) {
        SCOPED_TRACE(std::to_string(c.mirrorVert) + std::to_string(c.multiBoard));
        state_->m_Config.param.MirrorVert = static_cast<uint8_t>(c.mirrorVert);
        state_->m_Config.param.MultiBoardScanningBoardMode = static_cast<uint8_t>(c.multiBoard);
        // Each case loads the changed record into the same pages and reads the combo's selection.
        Container().LoadFromConfig();
        EXPECT_EQ(Control<QComboBox>(kSystem, 4019)->currentIndex(), c.index);
    }
    container_.reset();
    basic_.reset();

    Start();
    // (The first send after a read also stores what the basic page shows.)
    Container().OnSendToLed();
    // Logs are cleared after that first send, so BaseSends counts only what the box causes.
    card_.ClearLogs();
    const auto before = card_.WorkingImage();
    ClickBox(Control<QCheckBox>(kSystem, 4005));
    EXPECT_EQ(Container().SystemStatusPage()->m_bMirrorTopBottom, 1);
    // The click still sends once, but the image is byte for byte as before: the box changes only
    // the page's member.
    EXPECT_EQ(BaseSends(), 1);
    EXPECT_EQ(card_.WorkingImage(), before);
}

TEST_F(CDlgAdvanced_SystemStatusTest, CombosListTheirTextsAndAnUnchangedChoiceSendsNothing) {
    // The record's Alternate of 1 preselects the second alternation item.
    Start([](ConfigRecord& r) { r.param.Alternate = 1; });
    QComboBox* alternation = Control<QComboBox>(kSystem, 4013);
    EXPECT_EQ(Items(alternation), (std::vector<std::string>{"Normal", "Red-Green Alternate", "Red-Blue Alternate",
                                                            "Green-Blue Alternate"}));
    EXPECT_EQ(Items(Control<QComboBox>(kSystem, 4014)),
              (std::vector<std::string>{"Backup Application", "Double-Sided Copy"}));
    EXPECT_EQ(Items(Control<QComboBox>(kSystem, 4019)),
              (std::vector<std::string>{"standard capture card normal", "standard capture card top-bottom mirror",
                                        "multi-board and scanning card mode"}));
    EXPECT_EQ(alternation->currentIndex(), 1);
    // Choosing the item already shown sends no frame and leaves the popup closed.
    Choose(alternation, 1);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_FALSE(alternation->view()->isVisible());
}

class CDlgAdvanced_TestingStatusTest : public AdvancedTest {};

TEST_F(CDlgAdvanced_TestingStatusTest, EveryControlReachesItsFieldOnTheCard) {
    Start();
    OnPage(kTesting);
    // Speed takes bits 7..4 of byte 20, so item 15 reads back as 15; the order number and the
    // debug byte are clamped to 255 like the volumes.
    RunSteps({
        {"red", Tick(4400), 20, 3, 3, 1},
        {"green", Tick(4401), 20, 2, 2, 1},
        {"blue", Tick(4402), 20, 1, 1, 1},
        {"realtime", Tick(4403), 20, 0, 0, 1},
        {"grid unit", Tick(4404), 21, 7, 7, 1},
        {"speed", Pick(4413, 15), 20, 7, 4, 15},
        {"configure mode", Pick(1453, 1), 21, 6, 6, 1},
        {"off-state black screen", Tick(4411), 21, 1, 1, 1},
        {"order number", Type(4419, "300"), 117, 7, 0, 255},
        {"debug byte", Type(4420, "777"), 63, 7, 0, 255},
        {"debug byte again", Type(4420, "99"), 63, 7, 0, 99},
    });
    EXPECT_EQ(Control<QLineEdit>(kTesting, 4419)->text(), "255");

    // Grayscale Bar stays in the page.
    const auto before = card_.WorkingImage();
    // Grayscale Bar sets only the page member; the working image stays as it was.
    ClickBox(Control<QCheckBox>(kTesting, 4405));
    EXPECT_EQ(Container().TestingStatusPage()->m_bGrayscaleBar, 1);
    EXPECT_EQ(card_.WorkingImage(), before);
}

TEST_F(CDlgAdvanced_TestingStatusTest, BothOffStateBoxesShowTheOneBit) {
    // The record's single off-state bit is 1, so the black-screen box is ticked and the testing
    // box, which shows the same bit the other way round, is not.
    Start([](ConfigRecord& r) { r.param.OffStateBlackScreen = 1; });
    QCheckBox* testing = Control<QCheckBox>(kTesting, 4410);
    QCheckBox* blackScreen = Control<QCheckBox>(kTesting, 4411);
    EXPECT_FALSE(testing->isChecked());
    EXPECT_TRUE(blackScreen->isChecked());
    // Ticking the testing box clears bit 1 of byte 21 and the record's field, and a reload swaps
    // both boxes.
    ClickBox(testing);
    EXPECT_EQ(CardBits(21, 1, 1), 0);
    EXPECT_EQ(state_->m_Config.param.OffStateBlackScreen, 0);
    Container().LoadFromConfig();
    EXPECT_TRUE(testing->isChecked());
    EXPECT_FALSE(blackScreen->isChecked());
    // After the reload these testing controls are enabled.
    for (int id : {4400, 4401, 4402, 4404, 4405, 4412, 4413})
        EXPECT_TRUE(platform::FindControl(Container().Page(kTesting), id)->isEnabled()) << id;
}

TEST_F(CDlgAdvanced_TestingStatusTest, SpeedItemsKeepTheBlankAfterFastest) {
    QComboBox* speed = Control<QComboBox>(kTesting, 4413);
    ASSERT_EQ(speed->count(), 16);
    // Item 0 keeps a blank before its closing parenthesis; the items between are bare numbers.
    EXPECT_EQ(speed->itemText(0), "0(Fastest )");
    EXPECT_EQ(speed->itemText(1), "1");
    EXPECT_EQ(speed->itemText(14), "14");
    EXPECT_EQ(speed->itemText(15), "15(Slowest)");
    // The configure-mode combo takes its two items from the program's text table.
    EXPECT_EQ(Items(Control<QComboBox>(kTesting, 1453)),
              (std::vector<std::string>{state_->Text(495), state_->Text(496)}));
}

TEST_F(CDlgAdvanced_TestingStatusTest, SaveToScanningboardReachesTheCard) {
    Start();
    // Button 1085 makes exactly one card request, with command 'b', and the status line then shows
    // text 491.
    QTest::mouseClick(Control<QPushButton>(kTesting, 1085), Qt::LeftButton);
    const std::vector<CardRequest> requests = CardRequests(card_);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 'b');
    EXPECT_EQ(state_->Status(), state_->Text(491));
}

class CDlgAdvanced_DisplayModeTest : public AdvancedTest {};

TEST_F(CDlgAdvanced_DisplayModeTest, EveryControlReachesItsFieldOnTheCard) {
    Start();
    OnPage(kDisplay);
    // Compensate red "70000" is clamped to 65535, so both its bytes read 0xFF; green "258" is
    // 0x0102, high byte 1 in 1026 and low byte 2 in 1027. Clearing red leaves 0 in its low byte.
    RunSteps({
        {"line reverse", Tick(4200), 18, 7, 7, 1},
        {"line adjust right", Pick(4207, 1), 18, 6, 6, 1},
        {"line adjust value", Pick(4208, 3), 18, 5, 4, 3},
        {"field reverse", Tick(4201), 18, 3, 3, 1},
        {"field adjust bottom", Pick(4210, 1), 18, 2, 2, 1},
        {"field adjust value", Pick(4211, 2), 18, 1, 0, 2},
        {"clock reverse", Tick(4202), 19, 7, 7, 1},
        {"clock delay", Pick(4213, 5), 19, 6, 4, 5},
        {"4 to 1", Tick(4203), 19, 3, 3, 1},
        {"gamma table status", Pick(4217, 1), 44, 0, 0, 1},
        {"raw gamma table", Pick(4219, 1), 126, 6, 6, 1},
        {"grey depth", Pick(4224, 9), 1030, 7, 4, 9},
        {"compensate red", Type(1464, "70000"), 1024, 7, 0, 0xFF},
        {"... low byte", [] {}, 1025, 7, 0, 0xFF},
        {"compensate green", Type(1465, "258"), 1026, 7, 0, 1},
        {"... low byte", [] {}, 1027, 7, 0, 2},
        {"compensate red cleared", Type(1464, ""), 1025, 7, 0, 0},
    });
    EXPECT_EQ(Control<QLineEdit>(kDisplay, 1464)->text(), "0");
    EXPECT_EQ(Items(Control<QComboBox>(kDisplay, 4214)),
              (std::vector<std::string>{"KVT-GRAY", "KVT-NOGRAY", "TP-LINE-FIELD MODE",
                                        "STD-LDC-INPUT/TP-NORMAL MODE"}));
    // Grey depth item 15 reads "16", one above its index.
    EXPECT_EQ(Control<QComboBox>(kDisplay, 4224)->itemText(15), "16");
}

TEST_F(CDlgAdvanced_DisplayModeTest, TheSamplingModeFixesTheSignWidthAndPositionUp) {
    // KVT-NOGRAY counts in eights with the remainder dropped: width 100 goes out as 12 and X 20 as
    // 2, while the basic page keeps showing pixels.
    Start([](ConfigRecord& r) {
        r.param.SignWidth = 100;
        r.param.SamplingPosX = 20;
    });
    QComboBox* mode = Control<QComboBox>(kDisplay, 4214);
    Choose(mode, 1);  // KVT-NOGRAY counts the width in eights
    ConfigRecord sent{};
    UnpackSystemConfigureParam(card_.WorkingImage().data(), &sent);
    EXPECT_EQ(sent.param.KVTGrayeMode, 1);
    EXPECT_EQ(sent.param.SignWidth, 12);
    EXPECT_EQ(sent.param.SamplingPosX, 2);
    // The basic page keeps showing pixels.
    EXPECT_EQ(Basic().m_nSignWidth, 100);
    EXPECT_EQ(ControlAs<QLineEdit>(&Basic(), 1021)->text(), "100");
    EXPECT_EQ(ControlAs<QLineEdit>(&Basic(), 1025)->text(), "20");
    EXPECT_EQ(Container().DisplayModePage()->m_bSamplingModeSend, 0);

    // Back to a mode without the fix-up: a width above 4096 keeps its multiple.
    ControlAs<QLineEdit>(&Basic(), 1021)->setText("5000");
    // Mode 0 keeps pixels, but 5000 is above 4096, so the card gets 2500 with the position
    // multiple 1.
    Choose(mode, 0);
    UnpackSystemConfigureParam(card_.WorkingImage().data(), &sent);
    EXPECT_EQ(sent.param.KVTGrayeMode, 0);
    EXPECT_EQ(sent.param.SignWidth, 2500);
    EXPECT_EQ(sent.param.DisplayPositionMultiple, 1);

    // Every other store keeps the mode's units.
    Choose(mode, 1);
    // Back in KVT-NOGRAY, a send caused by another combo still divides: 104 goes out as 13, and
    // the basic edit keeps 104.
    ControlAs<QLineEdit>(&Basic(), 1021)->setText("104");
    Choose(Control<QComboBox>(kDisplay, 4207), 1);
    UnpackSystemConfigureParam(card_.WorkingImage().data(), &sent);
    EXPECT_EQ(sent.param.SignWidth, 13);
    EXPECT_EQ(ControlAs<QLineEdit>(&Basic(), 1021)->text(), "104");
}

TEST_F(CDlgAdvanced_DisplayModeTest, WithTheSettingOffATickWaitsForSendToLed) {
    Start();
    // With immediate sends off, the tick and the combo choice change only the page until Send To
    // LED (1050) puts both on the card.
    state_->m_bSendChangedImmediately = 0;
    ClickBox(Control<QCheckBox>(kDisplay, 4203));
    EXPECT_EQ(Container().DisplayModePage()->m_bSampling4to1, 1);
    EXPECT_TRUE(card_.Frames().empty());
    Choose(Control<QComboBox>(kDisplay, 4224), 3);
    EXPECT_TRUE(card_.Frames().empty());
    QTest::mouseClick(ControlAs<QPushButton>(&Container(), 1050), Qt::LeftButton);
    EXPECT_EQ(CardBits(19, 3, 3), 1);
    EXPECT_EQ(CardBits(1030, 7, 4), 3);
}

// The sampling mode's rule writes the width and the X position itself; every later send,
// from any page, must keep them and not put the values from before the rule back.
TEST_F(CDlgAdvanced_DisplayModeTest, ChangesAfterTheSamplingModeKeepTheWidthAndPositionItWrote) {
    // 400 and 16 become 50 and 2 under KVT-NOGRAY; that image is the baseline each later change is
    // checked against.
    Start([](ConfigRecord& r) {
        r.param.SignWidth = 400;
        r.param.SamplingPosX = 16;
    });
    Choose(Control<QComboBox>(kDisplay, 4214), 1);  // KVT-NOGRAY
    auto expected = card_.WorkingImage();
    ConfigRecord sent{};
    UnpackSystemConfigureParam(expected.data(), &sent);
    ASSERT_EQ(sent.param.KVTGrayeMode, 1);
    ASSERT_EQ(sent.param.SignWidth, 50);
    ASSERT_EQ(sent.param.SamplingPosX, 2);

    const struct {
        const char* what;
        std::function<void()> change;
        int byte;
        uint8_t bit;
    } changes[] = {
        {"Reverse Line Signal", [&] { ClickBox(Control<QCheckBox>(kDisplay, 4200)); }, 18, 0x80},
        {"Black Screen on the basic page", [&] { ControlAs<QCheckBox>(&Basic(), 1076)->click(); }, 14, 0x10},
        {"Send To LED", [&] { QTest::mouseClick(ControlAs<QPushButton>(&Container(), 1050), Qt::LeftButton); }, 0, 0},
    };
    // Each change flips its one bit in the expected image; Send To LED flips nothing, so the image
    // must stay as the mode wrote it, width and X included.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        card_.ClearLogs();
        change.change();
        EXPECT_EQ(BaseSends(), 1);
        // XOR keeps earlier flips in expected, since the changes run one after another on the same
        // card.
        expected[static_cast<size_t>(change.byte)] ^= change.bit;
        EXPECT_EQ(card_.WorkingImage(), expected);
    }
}

TEST_F(CDlgAdvanced_DisplayModeTest, TheGammaButtonsOpenTheirTables) {
    // The openers live only for this test and are removed when editors goes out of scope.
    EditorButtons editors{1467, 1468, 1469};
    for (int id : {1467, 1468, 1469}) QTest::mouseClick(Control<QPushButton>(kDisplay, id), Qt::LeftButton);
    QWidget* page = Container().Page(kDisplay);
    // Each button asks for its table once, in click order, with the display page.
    EXPECT_EQ(editors.opened, (std::vector<std::pair<int, QWidget*>>{{1467, page}, {1468, page}, {1469, page}}));
}

class CDlgAdvanced_OtherSettingsTest : public AdvancedTest {};

TEST_F(CDlgAdvanced_OtherSettingsTest, EveryControlReachesItsFieldOnTheCard) {
    // Line discharge time 5 makes choosing item 0 a real change, and EnableLineAvailable 1 makes
    // the row-enable tick clear the field.
    Start([](ConfigRecord& r) {
        r.param.EmcLineDischargeTime = 5;
        r.param.EnableLineAvailable = 1;
    });
    OnPage(kOther);
    // Adjust width "300" is clamped to 255 and goes out as 254, and height 7 as 6: the card holds
    // one less than the edit. The three thresholds each take two bits of byte 60.
    RunSteps({
        {"scanning-board total", Type(5204, "300"), 54, 7, 0, 255},
        {"scanning-board total cleared", Type(5204, ""), 54, 7, 0, 0},
        {"datasource level", Pick(5214, 3), 56, 3, 2, 3},
        // The field becomes 0, which the image keeps as a set bit.
        {"row enable invalid", Tick(5215), 56, 1, 1, 1},
        {"STB row counting", Tick(5216), 56, 0, 0, 1},
        {"current red", Type(5218, "200"), 57, 7, 0, 200},
        {"current green", Type(5220, "999"), 58, 7, 0, 255},
        {"current blue", Type(5222, "17"), 59, 7, 0, 17},
        {"threshold red", Type(5225, "2"), 60, 7, 6, 2},
        {"threshold green", Type(5227, "1"), 60, 5, 4, 1},
        {"threshold blue", Type(5229, "3"), 60, 3, 2, 3},
        {"blanking time", Pick(5232, 31), 61, 7, 3, 31},
        {"blanking delay", Pick(5234, 7), 61, 2, 0, 7},
        {"card heartbeat", Pick(5236, 15), 62, 7, 4, 15},
        {"board heartbeat", Pick(5238, 4), 62, 3, 0, 4},
        {"GCLK doubling", Tick(5242), 60, 1, 1, 1},
        {"net compatibility", Pick(5248, 1), 60, 0, 0, 1},
        {"SDRAM clock delay", Tick(5243), 34, 7, 7, 1},
        {"line scanning increase", Tick(5244), 34, 6, 6, 1},
        {"adjust width", Type(5246, "300"), 45, 7, 0, 254},
        {"adjust height", Type(5250, "7"), 46, 7, 0, 6},
        {"EMC mode", Pick(5261, 2), 55, 7, 6, 2},
        {"line discharge time 1", Pick(5262, 0), 55, 3, 0, 0},
        {"column spread level", Pick(5264, 3), 55, 5, 4, 3},
        {"sync spread level", Pick(5266, 9), 44, 4, 1, 9},
    });
    // Cleared, the board total edit shows 1 while its card byte reads 0.
    EXPECT_EQ(Control<QLineEdit>(kOther, 5204)->text(), "1");
    EXPECT_EQ(Control<QLineEdit>(kOther, 5246)->text(), "255");
    // Typing 20 into a threshold edit is cut to 3, the most two bits hold, in both the edit and
    // the member.
    Control<QLineEdit>(kOther, 5227)->setText("20");
    EXPECT_EQ(Control<QLineEdit>(kOther, 5227)->text(), "3");
    EXPECT_EQ(Container().OtherSettingsPage()->m_nThresholdGreen, 3);
}

// A threshold voltage is two bits of the card's byte 60: the edit takes no more than they
// hold, so the page never shows a value the card does not have.
TEST_F(CDlgAdvanced_OtherSettingsTest, ThresholdVoltagesTakeOnlyWhatTheirTwoBitsHold) {
    Start([](ConfigRecord& r) {
        r.param.ThresholdVoltageBrightnessRed = 1;
        r.param.ThresholdVoltageBrightnessGreen = 2;
        r.param.ThresholdVoltageBrightnessBlue = 1;
    });
    const CDlgAdvanced_OtherSettings& page = *Container().OtherSettingsPage();
    const struct {
        int id;
        int hi, lo;
        // A reference to the page member, so each check reads the value after the edit's handler
        // has run.
        const int& member;
    } edits[] = {{5225, 7, 6, page.m_nThresholdRed},
                 {5227, 5, 4, page.m_nThresholdGreen},
                 {5229, 3, 2, page.m_nThresholdBlue}};
    // Every edit ends at "2", so bits 7..2 of byte 60 end as 10 10 10.
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.id);
        // "15" and "4" become 3 and "-2" becomes 0; each result must agree in the edit, the member
        // and the card bits.
        for (const auto& [typed, kept] : {std::pair{"15", 3}, {"4", 3}, {"0", 0}, {"-2", 0}, {"3", 3}, {"2", 2}}) {
            SCOPED_TRACE(typed);
            Control<QLineEdit>(kOther, edit.id)->setText(typed);
            EXPECT_EQ(Control<QLineEdit>(kOther, edit.id)->text().toStdString(), std::to_string(kept));
            EXPECT_EQ(edit.member, kept);
            EXPECT_EQ(CardBits(60, edit.hi, edit.lo), kept);
        }
    }
    // Each edit wrote its own two bits only.
    EXPECT_EQ(CardBits(60, 7, 2), 0b101010);
}

TEST_F(CDlgAdvanced_OtherSettingsTest, AValueFromTheCardOutsideTheEditsRangeSurvivesOtherChanges) {
    // An erased card holds 0xFF: an adjust-brightness area of 256 x 256, more than the edits
    // let a user type. A change elsewhere must send the area as the card had it.
    Start([](ConfigRecord& r) {
        r.param.AdjustBrightnessWidth = 256;
        r.param.AdjustBrightnessHeight = 256;
    });
    // The card's 255 shows as 256, one more than the byte.
    EXPECT_EQ(Control<QLineEdit>(kOther, 5246)->text(), "256");
    // A tick on the system page sends the whole image; the area bytes must keep 0xFF rather than a
    // value clamped to the edit's range.
    ClickBox(Control<QCheckBox>(kSystem, 4003));
    EXPECT_EQ(BaseSends(), 1);
    EXPECT_EQ(CardBits(45, 7, 0), 0xFF);
    EXPECT_EQ(CardBits(46, 7, 0), 0xFF);
    // What a user types is still kept within the range.
    Control<QLineEdit>(kOther, 5250)->setText("999");
    // Typed 999 clamps to 255 and goes out as 254, while the width byte stays 0xFF.
    EXPECT_EQ(Control<QLineEdit>(kOther, 5250)->text(), "255");
    EXPECT_EQ(CardBits(46, 7, 0), 254);
    EXPECT_EQ(CardBits(45, 7, 0), 0xFF);
}

TEST_F(CDlgAdvanced_OtherSettingsTest, LoadsSelectTheRecordsItemsAndTheHeartbeatTexts) {
    Start([](ConfigRecord& r) {
        r.param.EmcLineDischargeTime = 1;
        r.param.TransmittingCardHeartBeatTime = 15;
        r.param.ScanningBoardHeartBeatTime = 9;
        r.param.EnableLineAvailable = 0;
        r.param.ScanningBoardTotalNum = 12;
    });
    // Card heartbeat 15 picks the last item, and board heartbeat 9 the tenth, 34 seconds;
    // EnableLineAvailable 0 shows as a ticked box.
    EXPECT_EQ(Control<QComboBox>(kOther, 5262)->currentText(), "1");
    EXPECT_EQ(Control<QComboBox>(kOther, 5236)->currentText(), "Heart beat disabled");
    EXPECT_EQ(Control<QComboBox>(kOther, 5238)->currentText(), "34 Seconds");
    EXPECT_TRUE(Control<QCheckBox>(kOther, 5215)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(kOther, 5204)->text(), "12");

    std::vector<std::string> card;
    // Fifteen items from 2 to 30 minutes, then the disabled item at index 15.
    for (int minutes = 2; minutes <= 30; minutes += 2) card.push_back(std::to_string(minutes) + " Minutes");
    card.push_back("Heart beat disabled");
    EXPECT_EQ(Items(Control<QComboBox>(kOther, 5236)), card);
    std::vector<std::string> board;
    for (int seconds : {3, 7, 10, 13, 17, 20, 23, 27, 30, 34, 37, 40, 44, 47, 50, 54})
        board.push_back(std::to_string(seconds) + " Seconds");
    EXPECT_EQ(Items(Control<QComboBox>(kOther, 5238)), board);
}

TEST_F(CDlgAdvanced_OtherSettingsTest, ALanguageSwitchRefillsTheCombosAndKeepsTheChoices) {
    // A language file giving the minute word, the fastest word and the left word.
    std::filesystem::create_directories(state_->m_folders.data + "Language");
    WriteText(state_->m_folders.data + "Language/deutsch.ini",
              "[Setting]\r\nLanguage=Deutsch\r\n[String Table]\r\nIDS_STRINGTABLE_351=Minuten\r\n"
              "IDS_STRINGTABLE_354=Schnell\r\nIDS_STRINGTABLE_243=Links\r\n");
    Start([](ConfigRecord& r) {
        r.param.TransmittingCardHeartBeatTime = 2;
        r.param.TestingSpeed = 0;
        r.param.LineSignalAdjustHorz = 1;
    });
    state_->m_language.SelectLanguageFile("Deutsch");
    Container().ApplyLanguage();
    // Heartbeat 2 is item 2, six minutes, now in the new language; speed item 0 takes the new word
    // without the blank, the line-adjust combo keeps item 1, and the refill sends nothing.
    EXPECT_EQ(Control<QComboBox>(kOther, 5236)->currentText(), "6 Minuten");
    EXPECT_EQ(Control<QComboBox>(kTesting, 4413)->currentText(), "0(Schnell)");
    EXPECT_EQ(Control<QComboBox>(kDisplay, 4207)->itemText(0), "Links");
    EXPECT_EQ(Control<QComboBox>(kDisplay, 4207)->currentIndex(), 1);
    EXPECT_TRUE(card_.Frames().empty());
}

TEST_F(CDlgAdvanced_OtherSettingsTest, TheMultipleFollowsTheBasicPageAndItsComboSendsBothPages) {
    Start();
    QComboBox* multiple = Control<QComboBox>(kOther, 5212);
    EXPECT_FALSE(multiple->isEnabled());
    // A width of 9000 on the basic page selects item 2 of the disabled multiple combo.
    ControlAs<QLineEdit>(&Basic(), 1021)->setText("9000");
    EXPECT_EQ(multiple->currentIndex(), 2);

    card_.ClearLogs();
    multiple->setEnabled(true);
    // Enabled for the test, a choice sends the container's pair and then the basic page's, so two
    // extended requests ('f', 1280, 256) go out, and afterwards busy is 0 and explicit send is 1.
    Choose(multiple, 1);
    // The container's send pair, then the basic page's.
    EXPECT_EQ(BaseSends(), 2);
    int extended = 0;
    for (const CardRequest& request : CardRequests(card_)) extended += request == CardRequest{'f', 1280, 256};
    EXPECT_EQ(extended, 2);
    EXPECT_EQ(state_->m_bBusy, 0);
    EXPECT_EQ(state_->m_bExplicitSend, 1);
}

TEST_F(CDlgAdvanced_OtherSettingsTest, EditorButtonsOpenTheirEditorsWhichSendWhatTheyChanged) {
    Start();
    EditorButtons editors{5239, 5257, 5268};
    QWidget* page = ShownPage(kOther);
    QTest::mouseClick(ControlAs<QPushButton>(page, 5239), Qt::LeftButton);
    QTest::mouseClick(ControlAs<QPushButton>(page, 5268), Qt::LeftButton);
    // The card's gamma table is reachable too: its button is shown and free to click.
    QPushButton* gamma = ControlAs<QPushButton>(page, 5257);
    EXPECT_TRUE(gamma->isVisible());
    // childAt at the button's centre returns the button, so no sibling covers it.
    EXPECT_EQ(page->childAt(gamma->geometry().center()), gamma);
    QTest::mouseClick(gamma, Qt::LeftButton);
    EXPECT_EQ(editors.opened, (std::vector<std::pair<int, QWidget*>>{{5239, page}, {5268, page}, {5257, page}}));
    // Control 5210 stays hidden, and opening editors sends nothing by itself.
    EXPECT_FALSE(platform::FindControl(page, 5210)->isVisible());
    EXPECT_TRUE(card_.Frames().empty());
    // An editor that ended with OK has the page send, without a store of its own.
    SendPageChange(page);
    EXPECT_EQ(BaseSends(), 1);
    // SendPageChange with a widget that is not the page adds no send, so the count stays at one.
    QWidget other;
    SendPageChange(&other);
    EXPECT_EQ(BaseSends(), 1);
}

TEST_F(CDlgAdvanced_OtherSettingsTest, CabinetPositionsReachTheCardAfterOkWithTheBoardTotal) {
    // LanA has 2 x 3 = 6 boards and LanB 1 x 4 = 4, so the total becomes 10 and LanB's first board
    // number 6.
    Start([](configtool::ConfigRecord& r) {
        r.param.ScanningBoardTotalRow = 2;
        r.param.ScanningBoardTotalColumn = 3;
        r.pro.ScanningBoardRow_LanPort[0] = 2;
        r.pro.ScanningBoardColumn_LanPort[0] = 3;
        r.pro.ScanningBoardRow_LanPort[1] = 1;
        r.pro.ScanningBoardColumn_LanPort[1] = 4;
        r.param.SignalInputDirection = 3;
    });
    ASSERT_EQ(state_->m_bPositionTableValid, 1);
    QWidget* page = ShownPage(kOther);
    // Inside the modal dialog Apply stores board 0 at 100, 60, the port combo switches to LanB,
    // then OK closes it.
    WhenModal([](QWidget* dialog) {
        ASSERT_NE(dynamic_cast<CDlgAdvanced_CabinetPositionSetting*>(dialog), nullptr);
        // Board 0 (top left) at 100, 60; then LanB.
        ControlAs<QLineEdit>(dialog, 1354)->setText("100");
        ControlAs<QLineEdit>(dialog, 1355)->setText("60");
        QTest::mouseClick(ControlAs<QPushButton>(dialog, CDlgAdvanced_CabinetPositionSetting::kApply), Qt::LeftButton);
        auto* port = ControlAs<QComboBox>(dialog, 1362);
        port->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is raised by hand as a user's
        // choice would raise it.
        emit port->activated(1);
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(ControlAs<QPushButton>(page, 5240), Qt::LeftButton);
    EXPECT_EQ(script_.Unexpected(), 0);
    // LanB's 4 boards after LanA's 6.
    EXPECT_EQ(Control<QLineEdit>(kOther, 5204)->text(), "10");
    EXPECT_EQ(BaseSends(), 1);
    configtool::ConfigRecord onCard{};
    const auto image = card_.WorkingImage();
    configtool::UnpackSystemConfigureParam(image.data(), &onCard);
    EXPECT_EQ(onCard.param.ScanningBoardTotalNum, 10);
    EXPECT_EQ(onCard.param.CabinetPosX[0], 100);
    EXPECT_EQ(onCard.param.CabinetPosY[0], 60);
    EXPECT_EQ(onCard.param.FirstScanningBordNumber, 6);

    // Cancel sends nothing.
    card_.ClearLogs();
    // Cancel sends no frame.
    WhenModal([](QWidget* dialog) { QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDCANCEL), Qt::LeftButton); });
    QTest::mouseClick(ControlAs<QPushButton>(page, 5240), Qt::LeftButton);
    EXPECT_TRUE(card_.Frames().empty());
}

TEST_F(CDlgAdvanced_OtherSettingsTest, CabinetBasicParametersReachTheCardAfterOk) {
    Start([](configtool::ConfigRecord& r) {
        // Sampling speed 9 is checked after OK to come back unchanged.
        r.param.SamplingSpeed = 9;
        r.param.TransmittingCardAddr = 1;  // OK refuses a card number outside 1..15
    });
    QWidget* page = ShownPage(kOther);
    WhenModal([](QWidget* dialog) {
        ASSERT_NE(dynamic_cast<CDialogFactorySettings*>(dialog), nullptr);
        ControlAs<QLineEdit>(dialog, 1242)->setText("RT_20260101_A1");
        // "12.5" is stored in tenths as 125, and "3000" in hundreds as 30.
        ControlAs<QLineEdit>(dialog, 1264)->setText("12.5");
        ControlAs<QLineEdit>(dialog, 1277)->setText("3000");
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDOK), Qt::LeftButton);
        // A refusal keeps the dialog open: end it, so that the test fails instead of waiting.
        EXPECT_FALSE(dialog->isVisible());
        // reject ends the modal loop, so a refused OK fails the checks instead of blocking the
        // test.
        if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
    QTest::mouseClick(ControlAs<QPushButton>(page, 5241), Qt::LeftButton);
    EXPECT_EQ(script_.Unexpected(), 0);
    EXPECT_EQ(BaseSends(), 1);
    configtool::ConfigRecord onCard{};
    const auto image = card_.WorkingImage();
    configtool::UnpackSystemConfigureParam(image.data(), &onCard);
    const auto& p = onCard.param;
    // The order number is compared as its 14 raw bytes.
    EXPECT_EQ(std::string(p.OrderNumber, 14), "RT_20260101_A1");
    EXPECT_EQ(p.RatingVoltageRightBottom[2], 125);
    EXPECT_EQ(p.RatingFanSpeedRightBottom[7], 30);
    EXPECT_EQ(p.SamplingSpeed, 9);
    EXPECT_EQ(p.MaxBrightnessValue, 1000);
}

// The factory rows the dialog shows disabled are not the user's: OK keeps the card's values
// there, zero included, and a dialog closed with OK untouched leaves the card's bytes as they were.
TEST_F(CDlgAdvanced_OtherSettingsTest, CabinetBasicParametersKeepTheDisabledFactoryValues) {
    // Red factory values start at 0 and the green ones at 7 and 9; both must come back as they
    // were.
    Start([](configtool::ConfigRecord& r) {
        std::memcpy(r.param.OrderNumber, "RT_20260101_A1", 14);
        r.param.MaxFactoryBrightnessGreen = 7;
        r.param.MaxBrightness0Value = 0;
        r.param.MaxFactoryBrightness31Green = 9;
        // The enabled fields within the ranges OK keeps them in.
        r.param.ModuleWidth = 16;
        r.param.ModuleHeight = 16;
        r.param.CabinetTotalRow = 1;
        r.param.CabinetTotalColumn = 1;
        r.param.TransmittingCardAddr = 1;
    });
    const auto before = card_.WorkingImage();
    QWidget* page = ShownPage(kOther);
    WhenModal([](QWidget* dialog) {
        // These factory edits are disabled, so OK must write back the card's values for them.
        for (int id : {1285, 1301, 1294, 1312}) EXPECT_FALSE(ControlAs<QLineEdit>(dialog, id)->isEnabled()) << id;
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(ControlAs<QPushButton>(page, 5241), Qt::LeftButton);
    EXPECT_EQ(script_.Unexpected(), 0);
    EXPECT_EQ(BaseSends(), 1);
    const auto after = card_.WorkingImage();
    configtool::ConfigRecord onCard{};
    configtool::UnpackSystemConfigureParam(after.data(), &onCard);
    const auto& p = onCard.param;
    EXPECT_EQ(p.MaxFactoryBrightnessRed, 0);
    EXPECT_EQ(p.MaxFactoryBrightness0Red, 0);
    EXPECT_EQ(p.MaxFactoryBrightness31Red, 0);
    EXPECT_EQ(p.MaxFactoryBrightness32Red, 0);
    EXPECT_EQ(p.MaxFactoryBrightnessGreen, 7);
    EXPECT_EQ(p.MaxFactoryBrightness31Green, 9);
    // After an untouched OK the whole image matches the one before, byte by byte.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "image byte " << i;
}

}  // namespace
