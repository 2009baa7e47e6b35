/*
 * Binds the redundancy and scan mapping editors to their byte arrays in MainDialogState. The scan
 * mapping editor uses the one-column editor unchanged, in decimal from 0 to 255. The redundancy
 * editor overrides the text hooks so its cells show and accept binary digits.
 */
#include "configtool/shell/redundancy_scan_mapping_dlgs.h"

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"

namespace configtool {

namespace {

constexpr TableEditorTemplate kRedundancy{201, "Redundancy table", 1347, 216, 285, 7, 7, 145, 271,
                                          "rdy", "Rdy Files (*.rdy)|*.rdy||"};
// The scan mapping template ends with a true flag that the redundancy template leaves out.
constexpr TableEditorTemplate kScanMapping{200, "Scan mapping table", 1347, 216, 285, 7, 7, 145, 271,
                                           "smt", "Smt Files (*.smt)|*.smt||", true};

// A redundancy byte shows as eight binary digits.
constexpr size_t kBinaryDigits = 8;

}  // namespace

CDlgAdvanced_Redundancy::CDlgAdvanced_Redundancy(MainDialogState& dlg, QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_RedundancyTable, kRedundancy, parent) {}

std::string CDlgAdvanced_Redundancy::EntryText(int index) const {
    const uint32_t value = EntryValue(index);
    // Bit 0 goes to the last character, so 5 becomes "00000101"; the result is always eight
    // digits.
    std::string text(kBinaryDigits, '0');
    for (size_t bit = 0; bit < kBinaryDigits; ++bit)
        if (value & (1u << bit)) text[kBinaryDigits - 1 - bit] = '1';
    return text;
}

std::optional<uint32_t> CDlgAdvanced_Redundancy::CellValue(const std::string& text) const {
    // Base 2, limited to 255 and to at most eight digits.
    return UnsignedNumber(text, 2, EntryLimit(), kBinaryDigits);
}

std::string CDlgAdvanced_Redundancy::CellForm() const {
    // This text must match what CellValue accepts, since it is shown when a cell is rejected.
    return "a binary number of at most " + std::to_string(kBinaryDigits) + " digits (0 to 11111111)";
}

CDlgAdvanced_ScanMapping::CDlgAdvanced_ScanMapping(MainDialogState& dlg, QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_ScanMappingTable, kScanMapping, parent) {}

}  // namespace configtool
