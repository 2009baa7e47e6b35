/*
 * Builds the OtherSettings page from its template, fills the number lists and binds each control
 * to an int member. Check boxes store their member on click. Combo boxes and edits store theirs on
 * a user choice or commit, or when UpdateData(true) runs. LoadFromConfig and SaveToConfig copy the
 * members from and to m_Config.param, inverting the row-enable flag and shifting the discharge
 * time by one. FillComboBoxes rebuilds the localised lists on each ApplyLanguage call. Other pages
 * and the container drive the multiples and the line-scanning box through
 * SetDisplayPositionMultiple, LockPositionMultiples and AllowLineScanningIncrease.
 */
#include "configtool/pages/advanced_other_settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/cabinet_position_setting.h"
#include "configtool/pages/factory_settings.h"
#include "configtool/pages/table_editor_openers.h"

namespace configtool {

namespace {

// X positions of the two columns: labels and controls of the left column at kLabelA and kControlA,
// those of the right column at kLabelB and kControlB; the R, G and B edits step 28 to the right of
// kControlA.
constexpr int kLabelA = 8, kControlA = 140, kLabelB = 280, kControlB = 414;

// Rows with id -1 are plain labels; each row with an id is later found by Combo, Edit or Button,
// so an id that is bound below but missing here makes the bind return early and the member only
// ever holds its default.
constexpr TemplateControl kOtherSettingsControls[] = {
    {-1, ControlKind::Static, "Scanning-board total:", kLabelA, 12, 128, 10},
    {5204, ControlKind::Edit, "", kControlA, 10, 36, 13},
    {-1, ControlKind::Static, "Scanning range multiple:", kLabelA, 30, 128, 10, true},
    {5210, ControlKind::ComboBox, "", kControlA, 28, 40, 14, true},
    {-1, ControlKind::Static, "Cabinet/display X-position multiple:", kLabelA, 30, 128, 10},
    {5212, ControlKind::ComboBox, "", kControlA, 28, 40, 14},
    {-1, ControlKind::Static, "Transmission datasource level:", kLabelA, 48, 128, 10},
    {5214, ControlKind::ComboBox, "", kControlA, 46, 96, 14},
    {5215, ControlKind::CheckBox, "row enable invalid(d4973 blanking circuit)", kLabelA, 64, 220, 12},
    {5216, ControlKind::CheckBox, "STB row counting", kLabelA, 80, 220, 12},
    {-1, ControlKind::Static, "White balance current:", kLabelA, 100, 128, 10},
    {5218, ControlKind::Edit, "", kControlA, 98, 24, 13},
    {5220, ControlKind::Edit, "", kControlA + 28, 98, 24, 13},
    {5222, ControlKind::Edit, "", kControlA + 56, 98, 24, 13},
    {-1, ControlKind::Static, "(R) (G) (B)", kControlA + 84, 100, 48, 10},
    {-1, ControlKind::Static, "Threshold voltage:", kLabelA, 118, 128, 10},
    {5225, ControlKind::Edit, "", kControlA, 116, 24, 13},
    {5227, ControlKind::Edit, "", kControlA + 28, 116, 24, 13},
    {5229, ControlKind::Edit, "", kControlA + 56, 116, 24, 13},
    {-1, ControlKind::Static, "(R) (G) (B)", kControlA + 84, 118, 48, 10},
    {-1, ControlKind::Static, "Blanking time:", kLabelA, 136, 128, 10},
    {5232, ControlKind::ComboBox, "", kControlA, 134, 40, 14},
    {-1, ControlKind::Static, "Blanking delay:", kLabelA, 154, 128, 10},
    {5234, ControlKind::ComboBox, "", kControlA, 152, 40, 14},
    {-1, ControlKind::Static, "Enable column spread level:", kLabelA, 172, 128, 10},
    {5264, ControlKind::ComboBox, "", kControlA, 170, 40, 14},
    {-1, ControlKind::Static, "Transmitting card heart beat time:", kLabelB, 12, 130, 10},
    {5236, ControlKind::ComboBox, "", kControlB, 10, 100, 14},
    {-1, ControlKind::Static, "Scanning board heart beat time:", kLabelB, 30, 130, 10},
    {5238, ControlKind::ComboBox, "", kControlB, 28, 100, 14},
    {5242, ControlKind::CheckBox, "GCLK frequency doubling", kLabelB, 46, 130, 12},
    {-1, ControlKind::Static, "Net compatibility:", kLabelB, 64, 70, 10},
    {5248, ControlKind::ComboBox, "", kLabelB + 74, 62, 160, 14},
    {5243, ControlKind::CheckBox, "SDRAM clock delay", kLabelB, 82, 110, 12},
    {5244, ControlKind::CheckBox, "Line scanning increase", kLabelB + 120, 82, 114, 12},
    {-1, ControlKind::Static, "Adjust brightness width:", kLabelB, 100, 130, 10},
    {5246, ControlKind::Edit, "", kControlB, 98, 36, 13},
    {-1, ControlKind::Static, "Adjust brightness height:", kLabelB, 118, 130, 10},
    {5250, ControlKind::Edit, "", kControlB, 116, 36, 13},
    {-1, ControlKind::Static, "EMC mode:", kLabelB, 136, 130, 10},
    {5261, ControlKind::ComboBox, "", kControlB, 134, 70, 14},
    {-1, ControlKind::Static, "Line discharge time:", kLabelB, 154, 130, 10},
    {5262, ControlKind::ComboBox, "", kControlB, 152, 40, 14},
    {-1, ControlKind::Static, "Sync spread level:", kLabelB, 172, 130, 10},
    {5266, ControlKind::ComboBox, "", kControlB, 170, 40, 14},
    {5239, ControlKind::PushButton, "Unregular module pixel matrix", kLabelA, 186, 120, 14},
    {5240, ControlKind::PushButton, "Cabinet position parameters", kLabelA + 126, 186, 120, 14},
    {5241, ControlKind::PushButton, "Cabinet basic parameters", kLabelA + 252, 186, 120, 14},
    // Beside the GCLK box, where the row of editor buttons has no room left.
    {5257, ControlKind::PushButton, "Gamma correction table", kControlB, 44, 100, 14},
    {5268, ControlKind::PushButton, "Illumination bright table", kLabelA + 378, 186, 120, 14},
};
// The page template: the class's id 178, 524 wide and 204 high, holding the rows above.
constexpr DialogTemplate kOtherSettingsTemplate{CDlgAdvanced_OtherSettings::kTemplateId, 524, 204, kOtherSettingsControls};

}  // namespace

// The base constructor has already created the template controls, so the lookups below find them;
// the members still hold their in-class defaults until LoadFromConfig runs.
CDlgAdvanced_OtherSettings::CDlgAdvanced_OtherSettings(MainDialogState& dlg, CDlgAdvancedSetting& container,
                                                       QWidget* parent)
    : CAdvancedPage(dlg, container, kOtherSettingsTemplate, parent) {
    // The combo boxes that keep the items of the template.
    FillCombo(5210, {"X1", "X2", "X4", "X8"});
    // Same four items as 5210, so a member index 0..3 selects X1..X8.
    FillCombo(5212, {"X1", "X2", "X4", "X8"});
    // The index equals the number shown: index 5 shows "5", for 32 items 0..31.
    FillCombo(5232, NumberItems(0, 31));
    FillCombo(5234, NumberItems(0, 7));
    // Items 1..16, so index k shows k + 1; a record value of 4 is loaded as index 3 and shows "4".
    FillCombo(5262, NumberItems(1, 16));
    FillCombo(5264, NumberItems(0, 3));
    FillCombo(5266, NumberItems(0, 15));
    // The multiple follows the sign width of the basic page; it is shown, not chosen.
    Combo(5212)->setEnabled(false);

    // A typed total outside 1..256 is clamped, so 300 becomes 256; it is saved as a 16-bit value
    // because 256 does not fit a byte.
    BindEdit(5204, m_nScanningBoardTotal, 1, 256);
    BindCombo(5210, m_nScanningRangeMultiple);
    // When LockPositionMultiples has enabled this box, a user choice sends the container's and the
    // basic page's blocks in one card operation instead of the plain page send.
    BindCombo(5212, m_nDisplayPositionMultiple, [this] { container_.SendChangeWithBasicPage(); });
    BindCombo(5214, m_nTransDataSourceGrayLevel);
    BindCheck(5215, m_bRowEnableInvalid);
    BindCheck(5216, m_bLineCountingSelection);
    // Currents are kept to 0..255 so the byte cast in SaveToConfig never wraps a typed value.
    BindEdit(5218, m_nCurrentRed, 0, 255);
    BindEdit(5220, m_nCurrentGreen, 0, 255);
    BindEdit(5222, m_nCurrentBlue, 0, 255);
    // A threshold voltage is a two-bit field: a larger number would reach the card cut.
    BindEdit(5225, m_nThresholdRed, 0, 3);
    BindEdit(5227, m_nThresholdGreen, 0, 3);
    BindEdit(5229, m_nThresholdBlue, 0, 3);
    BindCombo(5232, m_nBlankingTime);
    BindCombo(5234, m_nBlankingDelay);
    BindCombo(5236, m_nCardHeartBeat);
    BindCombo(5238, m_nBoardHeartBeat);
    BindCheck(5242, m_bGclkDoubling);
    BindCombo(5248, m_nNetCompatibility);
    BindCheck(5243, m_bSdramClockDelay);
    BindCheck(5244, m_bLineScanningIncrease);
    // The brightness area is 1..255 on both sides, saved as 16-bit fields.
    BindEdit(5246, m_nAdjustBrightnessWidth, 1, 255);
    BindEdit(5250, m_nAdjustBrightnessHeight, 1, 255);
    BindCombo(5261, m_nEmcStyle);
    BindCombo(5262, m_nLineDischargeTime);
    BindCombo(5264, m_nColumnSpreadLevel);
    BindCombo(5266, m_nSyncSpreadLevel);
    // The three table buttons share one handler that passes its own id on to OpenTableEditor.
    for (int id : {5239, 5257, 5268})
        if (QAbstractButton* button = Button(id))
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnTableEditor(id); });
    if (QAbstractButton* button = Button(5240))
        connect(button, &QAbstractButton::clicked, this, [this] { OnCabinetPosition(); });
    if (QAbstractButton* button = Button(5241))
        connect(button, &QAbstractButton::clicked, this, [this] { OnCabinetBasicParameters(); });
    // The check boxes show the default members first; ApplyLanguage then fills the localised combo
    // boxes, and its UpdateData(false) selects the entries from the members.
    SetChecks();
    ApplyLanguage();
}

// Runs on every ApplyLanguage call, so the localised lists are rebuilt in the new language;
// FillCombo clears each selection, which is why it ends by reselecting from the members.
void CDlgAdvanced_OtherSettings::FillComboBoxes() {
    FillCombo(5214, {Text(308), Text(309), Text(310), Text(311)});
    FillCombo(5248, {Text(361), Text(362)});
    std::vector<std::string> card;
    char item[160];
    // Fifteen items, 2, 4, ... 30 minutes, so index k shows 2(k + 1): index 0 shows 2 and index 14
    // shows 30.
    for (int minutes = 2; minutes <= 30; minutes += 2) {
        std::snprintf(item, sizeof item, "%d %s", minutes, Text(351).c_str());
        card.push_back(item);
    }
    // The sixteenth item, index 15, has no minute count.
    card.push_back(Text(352));
    FillCombo(5236, card);
    std::vector<std::string> board;
    // Index k - 1 shows k x 3.35 rounded by "%.0f": k = 1 shows 3, k = 2 shows 7 (6.7), k = 16
    // shows 54 (53.6).
    for (int k = 1; k <= 16; ++k) {
        std::snprintf(item, sizeof item, "%.0f %s", k * 3.35, Text(353).c_str());
        board.push_back(item);
    }
    FillCombo(5238, board);
    FillCombo(5261, {Text(442), Text(443), Text(444), Text(445)});
    // Reselects every bound combo box from its member; a member past the new list length shows no
    // selection.
    UpdateData(false);
}

// Updates member and box together; the signal blocker keeps the reselection from reaching any
// handler, so the value is shown without being sent back to the card.
void CDlgAdvanced_OtherSettings::SetDisplayPositionMultiple(int multiple) {
    m_nDisplayPositionMultiple = multiple;
    const QSignalBlocker quiet(Combo(5212));
    Combo(5212)->setCurrentIndex(multiple);
}

void CDlgAdvanced_OtherSettings::OnTableEditor(int id) { OpenTableEditor(id, this); }

void CDlgAdvanced_OtherSettings::OnCabinetPosition() {
    const auto boardTotal = [this](int total) {
        m_nScanningBoardTotal = std::clamp(total, 1, 256);
        UpdateData(false);
    };
    CDlgAdvanced_CabinetPositionSetting dialog(dlg_, boardTotal, this);
    // Only OK sends; a cancelled dialog leaves the card untouched, although a board total it
    // reported stays in the member and the edit.
    if (dialog.exec() == QDialog::Accepted) SendChange();
}

// This dialog edits the basic page's values, yet its OK is sent through this page's change path.
void CDlgAdvanced_OtherSettings::OnCabinetBasicParameters() {
    CDialogFactorySettings dialog(dlg_, container_.BasicPage(), this);
    if (dialog.exec() == QDialog::Accepted) SendChange();
}

// Locking first sets both multiples to index 0 (X1) and shows them, then disables the boxes;
// unlocking only enables them and keeps whatever they hold.
void CDlgAdvanced_OtherSettings::LockPositionMultiples(bool locked) {
    if (locked) {
        m_nScanningRangeMultiple = 0;
        m_nDisplayPositionMultiple = 0;
        UpdateData(false);
    }
    EnableControls({5210, 5212}, !locked);
}

// Disallowing clears the member and unchecks the box before disabling it, so a disabled box never
// shows a set value; allowing keeps the current state.
void CDlgAdvanced_OtherSettings::AllowLineScanningIncrease(bool allowed) {
    if (!allowed) {
        m_bLineScanningIncrease = 0;
        SetChecks();
    }
    EnableControls({5244}, allowed);
}

// Copies the record without range checks; a combo value beyond its list shows no selection, and
// UpdateData(true) then leaves that member as loaded.
void CDlgAdvanced_OtherSettings::LoadFromConfig() {
    const auto& p = dlg_.m_Config.param;
    m_nScanningBoardTotal = p.ScanningBoardTotalNum;
    m_nScanningRangeMultiple = p.ScanningRangeMultiple;
    m_nDisplayPositionMultiple = p.DisplayPositionMultiple;
    m_nTransDataSourceGrayLevel = p.TransDataSourceGrayLevel;
    // Inverted: a record EnableLineAvailable of 1 loads as 0 and leaves box 5215 unchecked.
    m_bRowEnableInvalid = 1 - p.EnableLineAvailable;
    m_bLineCountingSelection = p.LineCountingSelection;
    m_nCurrentRed = p.CurrentValueBrightnessRed;
    m_nCurrentGreen = p.CurrentValueBrightnessGreen;
    m_nCurrentBlue = p.CurrentValueBrightnessBlue;
    m_nThresholdRed = p.ThresholdVoltageBrightnessRed;
    m_nThresholdGreen = p.ThresholdVoltageBrightnessGreen;
    m_nThresholdBlue = p.ThresholdVoltageBrightnessBlue;
    m_nBlankingTime = p.CleanupShadowTime;
    m_nBlankingDelay = p.CleanupShadowDelay;
    m_nCardHeartBeat = p.TransmittingCardHeartBeatTime;
    m_nBoardHeartBeat = p.ScanningBoardHeartBeatTime;
    m_bGclkDoubling = p.GCLKFrequecyMultiple;
    m_nNetCompatibility = p.NetCompatibility;
    m_bSdramClockDelay = p.SDRAMClockDelay;
    m_bLineScanningIncrease = p.LineScanningIncrease;
    m_nAdjustBrightnessWidth = p.AdjustBrightnessWidth;
    m_nAdjustBrightnessHeight = p.AdjustBrightnessHeight;
    m_nEmcStyle = p.EmcStyle;
    // The record holds 1..16 and the combo box index 0..15, so one is taken off here and added
    // back in SaveToConfig.
    m_nLineDischargeTime = p.EmcLineDischargeTime - 1;
    m_nColumnSpreadLevel = p.EmcColumnEnableSpreadLevel;
    m_nSyncSpreadLevel = p.SyncSpreadLevel;
    // SetChecks before UpdateData: check boxes are not part of UpdateData's lists.
    SetChecks();
    UpdateData(false);
}

// Starts with UpdateData(true) so combo and edit values not yet committed reach their members;
// check boxes already stored theirs on click.
void CDlgAdvanced_OtherSettings::SaveToConfig() {
    UpdateData(true);
    auto& p = dlg_.m_Config.param;
    // Keeps the low eight bits; every bound value of this page except the board total and
    // brightness area fits, for example an edit kept to 0..255.
    const auto byte = [](int value) { return static_cast<uint8_t>(value); };
    p.ScanningBoardTotalNum = static_cast<uint16_t>(m_nScanningBoardTotal);
    p.ScanningRangeMultiple = byte(m_nScanningRangeMultiple);
    p.DisplayPositionMultiple = byte(m_nDisplayPositionMultiple);
    p.TransDataSourceGrayLevel = byte(m_nTransDataSourceGrayLevel);
    // Undoes the load inversion: an unchecked box (member 0) stores EnableLineAvailable 1.
    p.EnableLineAvailable = byte(1 - m_bRowEnableInvalid);
    p.LineCountingSelection = byte(m_bLineCountingSelection);
    p.CurrentValueBrightnessRed = byte(m_nCurrentRed);
    p.CurrentValueBrightnessGreen = byte(m_nCurrentGreen);
    p.CurrentValueBrightnessBlue = byte(m_nCurrentBlue);
    p.ThresholdVoltageBrightnessRed = byte(m_nThresholdRed);
    p.ThresholdVoltageBrightnessGreen = byte(m_nThresholdGreen);
    p.ThresholdVoltageBrightnessBlue = byte(m_nThresholdBlue);
    p.CleanupShadowTime = byte(m_nBlankingTime);
    p.CleanupShadowDelay = byte(m_nBlankingDelay);
    p.TransmittingCardHeartBeatTime = byte(m_nCardHeartBeat);
    p.ScanningBoardHeartBeatTime = byte(m_nBoardHeartBeat);
    p.GCLKFrequecyMultiple = byte(m_bGclkDoubling);
    p.NetCompatibility = byte(m_nNetCompatibility);
    p.SDRAMClockDelay = byte(m_bSdramClockDelay);
    p.LineScanningIncrease = byte(m_bLineScanningIncrease);
    p.AdjustBrightnessWidth = static_cast<uint16_t>(m_nAdjustBrightnessWidth);
    p.AdjustBrightnessHeight = static_cast<uint16_t>(m_nAdjustBrightnessHeight);
    p.EmcStyle = byte(m_nEmcStyle);
    // Reverses the load offset: index 3 is stored as 4.
    p.EmcLineDischargeTime = byte(m_nLineDischargeTime + 1);
    p.EmcColumnEnableSpreadLevel = byte(m_nColumnSpreadLevel);
    p.SyncSpreadLevel = byte(m_nSyncSpreadLevel);
}

}  // namespace configtool
