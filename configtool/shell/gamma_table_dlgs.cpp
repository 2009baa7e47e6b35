/*
 * Builds the four gamma table editors by binding each one to a 256-entry array of MainDialogState
 * and to a template that carries its id, title, grid placement and .gct file type. All four use
 * the one-column editor unchanged, so their cells show and accept decimal values from 0 to 65535,
 * the uint16_t limit. The card's table (193) is the only one that passes its own header labels.
 */
#include "configtool/shell/gamma_table_dlgs.h"

#include "configtool/core/main_dialog_state.h"

namespace configtool {

namespace {

// The extension and filter are shared by all four templates, so a table exported from one gamma
// editor can be imported into any other.
constexpr char kGammaExtension[] = "gct";
constexpr char kGammaFilter[] = "Gct Files (*.gct)|*.gct||";

// Template 193 shows its grid under "PWM table:"; its second table is not in use.
constexpr TemplateControl kCardGammaLabels[] = {
    {-1, ControlKind::Static, "PWM table:", 7, 7, 100, 8},
    {1382, ControlKind::Static, "Normal table:", 7, 7, 100, 8, true},
};

// Unlike the colour templates, the card template ends with an explicit false flag and
// kCardGammaLabels; the colour templates share every other value.
constexpr TableEditorTemplate kCardGamma{193, "Gamma Correction Table", 1383, 216, 285, 7, 18, 145, 260,
                                         kGammaExtension, kGammaFilter, false, kCardGammaLabels};
constexpr TableEditorTemplate kRedGamma{197, "Gamma correction table red", 1347, 216, 285, 7, 7, 145, 271,
                                        kGammaExtension, kGammaFilter};
constexpr TableEditorTemplate kGreenGamma{198, "Gamma correction table green", 1347, 216, 285, 7, 7, 145, 271,
                                          kGammaExtension, kGammaFilter};
constexpr TableEditorTemplate kBlueGamma{199, "Gamma correction table blue", 1347, 216, 285, 7, 7, 145, 271,
                                         kGammaExtension, kGammaFilter};

}  // namespace

// The base keeps a reference to the array, so edits land directly in the MainDialogState. The
// state must therefore outlive the dialog.
CDlgAdvanced_GammaCorrectionTable::CDlgAdvanced_GammaCorrectionTable(MainDialogState& dlg, QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_GammaTable, kCardGamma, parent) {}

CDlgAdvanced_GammaCorrectionTable_Red::CDlgAdvanced_GammaCorrectionTable_Red(MainDialogState& dlg, QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_GammaTableRed, kRedGamma, parent) {}

CDlgAdvanced_GammaCorrectionTable_Green::CDlgAdvanced_GammaCorrectionTable_Green(MainDialogState& dlg,
                                                                                 QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_GammaTableGreen, kGreenGamma, parent) {}

CDlgAdvanced_GammaCorrectionTable_Blue::CDlgAdvanced_GammaCorrectionTable_Blue(MainDialogState& dlg, QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_GammaTableBlue, kBlueGamma, parent) {}

}  // namespace configtool
