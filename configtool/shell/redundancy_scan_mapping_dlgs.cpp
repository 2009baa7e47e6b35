#include "configtool/shell/redundancy_scan_mapping_dlgs.h"

#include "configtool/core/main_dialog_state.h"

namespace configtool {

namespace {

constexpr TableEditorTemplate kRedundancy{201, "Redundancy table", 1347, 216, 285, 7, 7, 145, 271,
                                          "rdy", "Rdy Files (*.rdy)|*.rdy||"};
constexpr TableEditorTemplate kScanMapping{200, "Scan mapping table", 1347, 216, 285, 7, 7, 145, 271,
                                           "smt", "Smt Files (*.smt)|*.smt||", true};

}  // namespace

CDlgAdvanced_Redundancy::CDlgAdvanced_Redundancy(MainDialogState& dlg, QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_RedundancyTable, kRedundancy, parent) {}

std::string CDlgAdvanced_Redundancy::EntryText(int index) const {
    const uint32_t value = EntryValue(index);
    std::string text(8, '0');
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1u << bit)) text[static_cast<size_t>(7 - bit)] = '1';
    return text;
}

uint32_t CDlgAdvanced_Redundancy::CellValue(const std::string& text) const {
    uint32_t value = 0;
    for (const char c : text) value = 2 * value + static_cast<uint32_t>(c - '0');
    return value;
}

CDlgAdvanced_ScanMapping::CDlgAdvanced_ScanMapping(MainDialogState& dlg, QWidget* parent)
    : COneColumnTableOf(dlg, dlg.m_ScanMappingTable, kScanMapping, parent) {}

}  // namespace configtool
