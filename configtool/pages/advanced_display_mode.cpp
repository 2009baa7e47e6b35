/*
 * One advanced settings page: its controls come from a fixed template table, each control is bound
 * to a member, and the members are copied to and from the main dialog's ConfigRecord. The
 * constructor fills the number lists, binds the controls, wires the three gamma buttons and
 * applies the language. FillComboBoxes fills the lists whose items are language texts and shows
 * the members in the controls again. LoadFromConfig copies the record into the members and shows
 * them; SaveToConfig first takes the controls' values back, then narrows each member into its
 * record field.
 */
#include "configtool/pages/advanced_display_mode.h"

#include <QAbstractButton>
#include <QScopedValueRollback>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/table_editor_openers.h"

namespace configtool {

namespace {

// Rows with id -1 are labels that no code refers to; every other id is one that the constructor or
// FillComboBoxes uses.
constexpr TemplateControl kDisplayModeControls[] = {
    {1462, ControlKind::GroupBox, "Gamma table settings", 300, 6, 216, 94},
    {4200, ControlKind::CheckBox, "Reverse Line Signal", 14, 14, 112, 12},
    {4206, ControlKind::Static, "Horizontal adjust", 130, 16, 80, 10},
    {4207, ControlKind::ComboBox, "", 214, 14, 50, 14},
    {4208, ControlKind::ComboBox, "", 268, 14, 28, 14},
    {4201, ControlKind::CheckBox, "Reverse Field Signal", 14, 34, 112, 12},
    {4209, ControlKind::Static, "Vertical adjust", 130, 36, 80, 10},
    {4210, ControlKind::ComboBox, "", 214, 34, 50, 14},
    {4211, ControlKind::ComboBox, "", 268, 34, 28, 14},
    {4202, ControlKind::CheckBox, "Reverse Sample Dot Clock", 14, 54, 112, 12},
    {4212, ControlKind::Static, "Sample dot clock delay", 130, 56, 80, 10},
    {4213, ControlKind::ComboBox, "", 214, 54, 50, 14},
    {4203, ControlKind::CheckBox, "Sample 4 to 1", 14, 74, 112, 12},
    {4204, ControlKind::RadioButton, "Bi-color Sample", 130, 74, 80, 12, true, true},
    {4205, ControlKind::RadioButton, "Tri-color Sample", 214, 74, 80, 12, true},
    {-1, ControlKind::Static, "Sampling signal input mode:", 14, 98, 112, 10},
    {4214, ControlKind::ComboBox, "", 130, 96, 150, 14},
    {-1, ControlKind::Static, "Gamma table status:", 310, 24, 76, 10},
    {4217, ControlKind::ComboBox, "", 390, 22, 116, 14},
    {-1, ControlKind::Static, "Gamma table type:", 310, 44, 76, 10},
    {4219, ControlKind::ComboBox, "", 390, 42, 116, 14},
    {1467, ControlKind::PushButton, "gamma table red", 306, 72, 66, 16},
    {1468, ControlKind::PushButton, "gamma table green", 374, 72, 66, 16},
    {1469, ControlKind::PushButton, "gamma table blue", 442, 72, 66, 16},
    {-1, ControlKind::Static, "Gray compensate red:", 14, 124, 112, 10},
    {1464, ControlKind::Edit, "", 130, 122, 50, 13},
    {-1, ControlKind::Static, "Gray compensate green:", 14, 142, 112, 10},
    {1465, ControlKind::Edit, "", 130, 140, 50, 13},
    {-1, ControlKind::Static, "Gray compensate blue:", 14, 160, 112, 10},
    {1466, ControlKind::Edit, "", 130, 158, 50, 13},
    {-1, ControlKind::Static, "Gray depth:", 14, 180, 112, 10},
    {4224, ControlKind::ComboBox, "", 130, 178, 50, 14},
};
constexpr DialogTemplate kDisplayModeTemplate{CDlgAdvanced_DisplayMode::kTemplateId, 524, 204, kDisplayModeControls};

}  // namespace

CDlgAdvanced_DisplayMode::CDlgAdvanced_DisplayMode(MainDialogState& dlg, CDlgAdvancedSetting& container,
                                                   QWidget* parent)
    : CAdvancedPage(dlg, container, kDisplayModeTemplate, parent) {
    // The adjustment values and the clock delay keep the items of the template.
    FillCombo(4208, NumberItems(0, 3));
    FillCombo(4211, NumberItems(0, 3));
    FillCombo(4213, NumberItems(0, 7));

    BindCheck(4200, m_bLineSignalReverse);
    BindCheck(4201, m_bFieldSignalReverse);
    BindCheck(4202, m_bSamplingPointClockReverse);
    BindCheck(4203, m_bSampling4to1);
    // The two sampling buttons are hidden and never set from the record.
    BindCheck(4204, m_nSamplingTriColor, kInverted | kNotSetAtLoad);
    // Both buttons share m_nSamplingTriColor, 4204 inverted, so 0 checks the bi-color button and 1
    // the tri-color one.
    BindCheck(4205, m_nSamplingTriColor, kNotSetAtLoad);
    BindCombo(4207, m_nLineSignalAdjustHorz);
    BindCombo(4208, m_nLineSignalAdjustValue);
    BindCombo(4210, m_nFieldSignalAdjustVert);
    BindCombo(4211, m_nFieldSignalAdjustValue);
    BindCombo(4213, m_nSamplingPointClockDelay);
    // m_bSamplingModeSend is 1 only while this SendChange runs; the rollback restores its earlier
    // value when the lambda ends, also if SendChange throws.
    BindCombo(4214, m_nSamplingMode, [this] {
        const QScopedValueRollback samplingModeSend(m_bSamplingModeSend, 1);
        SendChange();
    });
    BindCombo(4217, m_nGammaTableStatus);
    BindCombo(4219, m_nGammaTableType);
    BindCombo(4224, m_nGrayDepth);
    BindEdit(1464, m_nCompensateRed, 0, 65535);
    BindEdit(1465, m_nCompensateGreen, 0, 65535);
    BindEdit(1466, m_nCompensateBlue, 0, 65535);
    // A missing button is skipped; each click passes its own id, so one handler serves red, green
    // and blue.
    for (int id : {1467, 1468, 1469})
        if (QAbstractButton* button = Button(id))
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnGammaTable(id); });
    SetChecks();
    ApplyLanguage();
}

void CDlgAdvanced_DisplayMode::FillComboBoxes() {
    // These lists hold language texts, so they are filled here and not with the template's fixed
    // number lists in the constructor.
    FillCombo(4207, {Text(243), Text(244)});
    FillCombo(4210, {Text(245), Text(246)});
    FillCombo(4214, {Text(247), Text(248), Text(249), Text(250)});
    FillCombo(4219, {Text(486), Text(487)});
    FillCombo(4217, {Text(434), Text(435)});
    FillCombo(4224, NumberItems(1, 16));
    // Shows the members again in the refilled lists.
    UpdateData(false);
}

void CDlgAdvanced_DisplayMode::OnGammaTable(int id) { OpenTableEditor(id, this); }

void CDlgAdvanced_DisplayMode::LoadFromConfig() {
    const auto& p = dlg_.m_Config.param;
    const auto& pro = dlg_.m_Config.pro;
    m_bLineSignalReverse = p.LineSignalReverse;
    m_nLineSignalAdjustHorz = p.LineSignalAdjustHorz;
    m_nLineSignalAdjustValue = p.LineSignalAdjustValue;
    m_bFieldSignalReverse = p.FieldSignalReverse;
    m_nFieldSignalAdjustVert = p.FieldSignalAdjustVert;
    m_nFieldSignalAdjustValue = p.FieldSignalAdjustValue;
    m_bSamplingPointClockReverse = p.SamplingPointClockReverse;
    m_nSamplingPointClockDelay = p.SamplingPointClockDelay;
    m_bSampling4to1 = p.Sampling4to1;
    m_nSamplingTriColor = p.SamplingTriColor;
    // The sampling-mode list is stored in KVTGrayeMode and the gamma table type in
    // UseRawGammaTable.
    m_nSamplingMode = p.KVTGrayeMode;
    m_nGammaTableStatus = p.GammaTableStatus;
    m_nGammaTableType = p.UseRawGammaTable;
    // The compensations and the gray depth come from the Pro part of the record.
    m_nCompensateRed = pro.CompensateRed;
    m_nCompensateGreen = pro.CompensateGreen;
    m_nCompensateBlue = pro.CompensateBlue;
    m_nGrayDepth = pro.GrayDepth;
    SetChecks();
    UpdateData(false);
}

void CDlgAdvanced_DisplayMode::SaveToConfig() {
    // Takes the controls' values into the members first; without it the record would receive the
    // values of the last load.
    UpdateData(true);
    auto& p = dlg_.m_Config.param;
    auto& pro = dlg_.m_Config.pro;
    p.LineSignalReverse = static_cast<uint8_t>(m_bLineSignalReverse);
    p.LineSignalAdjustHorz = static_cast<uint8_t>(m_nLineSignalAdjustHorz);
    p.LineSignalAdjustValue = static_cast<uint8_t>(m_nLineSignalAdjustValue);
    p.FieldSignalReverse = static_cast<uint8_t>(m_bFieldSignalReverse);
    p.FieldSignalAdjustVert = static_cast<uint8_t>(m_nFieldSignalAdjustVert);
    p.FieldSignalAdjustValue = static_cast<uint8_t>(m_nFieldSignalAdjustValue);
    p.SamplingPointClockReverse = static_cast<uint8_t>(m_bSamplingPointClockReverse);
    p.SamplingPointClockDelay = static_cast<uint8_t>(m_nSamplingPointClockDelay);
    p.Sampling4to1 = static_cast<uint8_t>(m_bSampling4to1);
    p.SamplingTriColor = static_cast<uint8_t>(m_nSamplingTriColor);
    p.KVTGrayeMode = static_cast<uint8_t>(m_nSamplingMode);
    p.GammaTableStatus = static_cast<uint8_t>(m_nGammaTableStatus);
    p.UseRawGammaTable = static_cast<uint8_t>(m_nGammaTableType);
    // The compensation edits are bound to 0-65535, so these values fit uint16_t; the other members
    // are narrowed to 8 bits.
    pro.CompensateRed = static_cast<uint16_t>(m_nCompensateRed);
    pro.CompensateGreen = static_cast<uint16_t>(m_nCompensateGreen);
    pro.CompensateBlue = static_cast<uint16_t>(m_nCompensateBlue);
    pro.GrayDepth = static_cast<uint8_t>(m_nGrayDepth);
}

}  // namespace configtool
