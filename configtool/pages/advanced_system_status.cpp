/*
 * Builds the SystemStatus page from a fixed control table and moves its values between the page's
 * members and the configuration record `dlg_.m_Config.param`. The constructor binds each check
 * box, combo box and edit to an int member, then sets the checks and takes the language texts.
 * `FillComboBoxes` fills the three combos from string-table texts and shows the members again,
 * since filling a combo loses its selection. `LoadFromConfig` copies the record into the members
 * and the controls. `SaveToConfig` writes the members back, splitting the three-way capture-card
 * choice into two record fields.
 */
#include "configtool/pages/advanced_system_status.h"

#include "configtool/core/main_dialog_state.h"

namespace configtool {

namespace {

// Each row gives a control id, its kind, default caption, position and size, in the template's
// units. The ids here are the ones the Bind calls and `FillCombo` refer to.
constexpr TemplateControl kSystemStatusControls[] = {
    {4003, ControlKind::CheckBox, "Reverse", 14, 12, 126, 12},
    {4004, ControlKind::CheckBox, "Left-Right Mirror", 14, 28, 126, 12},
    {4005, ControlKind::CheckBox, "Top-Bottom Mirror", 14, 44, 126, 12},
    {4006, ControlKind::CheckBox, "Clockwise 90 Degree", 14, 60, 126, 12},
    {4007, ControlKind::CheckBox, "Zoom/Hardware copying", 14, 76, 126, 12},
    {4008, ControlKind::CheckBox, "Receive Scanning", 150, 12, 130, 12},
    {4009, ControlKind::CheckBox, "Monitor Environment", 150, 28, 130, 12},
    {4010, ControlKind::CheckBox, "Detect Per Pixel", 150, 44, 130, 12},
    {4011, ControlKind::CheckBox, "Adjust Brightness Per Pixel", 150, 60, 130, 12},
    {4012, ControlKind::CheckBox, "Eliminate splicing gap", 150, 76, 130, 12},
    {4013, ControlKind::ComboBox, "", 296, 10, 150, 14},
    {4014, ControlKind::ComboBox, "", 296, 30, 150, 14},
    {4019, ControlKind::ComboBox, "", 296, 50, 210, 14},
    {4015, ControlKind::Static, "Left Volume:", 296, 78, 62, 10},
    {4016, ControlKind::Edit, "", 360, 76, 30, 13},
    {4020, ControlKind::Static, "(0-255)", 396, 78, 40, 10},
    {4017, ControlKind::Static, "Right Volume:", 296, 96, 62, 10},
    {4018, ControlKind::Edit, "", 360, 94, 30, 13},
    {4021, ControlKind::Static, "(0-255)", 396, 96, 40, 10},
};
// The page template, 524 by 204 units. The base page creates the controls listed above from it.
constexpr DialogTemplate kSystemStatusTemplate{CDlgAdvanced_SystemStatus::kTemplateId, 524, 204, kSystemStatusControls};

}  // namespace

CDlgAdvanced_SystemStatus::CDlgAdvanced_SystemStatus(MainDialogState& dlg, CDlgAdvancedSetting& container,
                                                     QWidget* parent)
    : CAdvancedPage(dlg, container, kSystemStatusTemplate, parent) {
    // The binds join control and member, so the load and save methods work on the members only.
    // 4005 is bound like the others, but neither load nor save touches its member.
    BindCheck(4003, m_bReverse);
    BindCheck(4004, m_bMirrorHorz);
    BindCheck(4005, m_bMirrorTopBottom);
    BindCheck(4006, m_bClockwise90Degree);
    BindCheck(4007, m_bZoom);
    BindCheck(4008, m_bReceiveScanning);
    BindCheck(4009, m_bMonitorEnvironment);
    BindCheck(4010, m_bDetectPerPixel);
    BindCheck(4011, m_bAdjustBrightnessPerPixel);
    // Box 4012 is bound to `m_bSound`, which the load and save methods pair with the record's
    // `VoiceAvailable`.
    BindCheck(4012, m_bSound);
    BindCombo(4013, m_nAlternate);
    BindCombo(4014, m_nCopyMode);
    BindCombo(4019, m_nCaptureCard);
    // The two volume edits are bound with the bounds 0 and 255. This keeps the later `uint8_t`
    // casts in `SaveToConfig` within range.
    BindEdit(4016, m_nLeftVolume, 0, 255, true, 3);
    BindEdit(4018, m_nRightVolume, 0, 255, true, 3);
    SetChecks();
    ApplyLanguage();
}

// The item order is the stored value: the first text of each list is index 0. For example, copy
// mode 1 selects `Text(241)`.
void CDlgAdvanced_SystemStatus::FillComboBoxes() {
    FillCombo(4013, {Text(237), Text(238), Text(239), Text(240)});
    FillCombo(4014, {Text(242), Text(241)});
    FillCombo(4019, {Text(346), Text(347), Text(348)});
    UpdateData(false);
}

void CDlgAdvanced_SystemStatus::LoadFromConfig() {
    const auto& p = dlg_.m_Config.param;
    m_bReverse = p.Reverse;
    m_bMirrorHorz = p.MirrorHorz;
    m_bClockwise90Degree = p.Clockwise90Degree;
    m_bZoom = p.Zoom;
    m_bReceiveScanning = p.ReceiveScanning;
    m_bMonitorEnvironment = p.MonitorEnvironment;
    m_bDetectPerPixel = p.DetectPerPixel;
    m_bAdjustBrightnessPerPixel = p.AdjustBrightnessPerPixel;
    m_bSound = p.VoiceAvailable;
    m_nAlternate = p.Alternate;
    m_nCopyMode = p.DoubleSidedCopying;
    // The capture-card index is taken from two record fields, and multi-board mode wins. For
    // example, MultiBoardScanningBoardMode 1 with MirrorVert 1 loads as 2. Saving 2 then writes
    // MirrorVert 0.
    m_nCaptureCard = p.MultiBoardScanningBoardMode == 1 ? 2 : p.MirrorVert == 1 ? 1 : 0;
    m_nLeftVolume = p.VoiceValueRight;
    m_nRightVolume = p.VoiceValueLeft;
    SetChecks();
    UpdateData(false);
}

void CDlgAdvanced_SystemStatus::SaveToConfig() {
    auto& p = dlg_.m_Config.param;
    p.Reverse = static_cast<uint8_t>(m_bReverse);
    p.MirrorHorz = static_cast<uint8_t>(m_bMirrorHorz);
    p.Clockwise90Degree = static_cast<uint8_t>(m_bClockwise90Degree);
    p.Zoom = static_cast<uint8_t>(m_bZoom);
    p.ReceiveScanning = static_cast<uint8_t>(m_bReceiveScanning);
    p.MonitorEnvironment = static_cast<uint8_t>(m_bMonitorEnvironment);
    p.DetectPerPixel = static_cast<uint8_t>(m_bDetectPerPixel);
    p.AdjustBrightnessPerPixel = static_cast<uint8_t>(m_bAdjustBrightnessPerPixel);
    p.VoiceAvailable = static_cast<uint8_t>(m_bSound);
    p.Alternate = static_cast<uint8_t>(m_nAlternate);
    p.DoubleSidedCopying = static_cast<uint8_t>(m_nCopyMode);
    // Each known index writes both fields. Any other value leaves MultiBoardScanningBoardMode and
    // MirrorVert as they were.
    switch (m_nCaptureCard) {
        case 0: p.MultiBoardScanningBoardMode = 0, p.MirrorVert = 0; break;
        case 1: p.MultiBoardScanningBoardMode = 0, p.MirrorVert = 1; break;
        case 2: p.MultiBoardScanningBoardMode = 1, p.MirrorVert = 0; break;
        default: break;
    }
    p.VoiceValueRight = static_cast<uint8_t>(m_nLeftVolume);
    p.VoiceValueLeft = static_cast<uint8_t>(m_nRightVolume);
}

}  // namespace configtool
