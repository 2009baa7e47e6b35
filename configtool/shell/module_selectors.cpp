/*
 * Two popup lists that fill CSelectorListDlg rows from the main dialog's module table and report a
 * chosen row back to it. The pixel-spacing list shows one row per group. The module list shows the
 * current group's rows, with RowAtPosition mapping each list position to a table row. Choosing a
 * row calls SelectGroup or SelectModule on the owner.
 */
#include "configtool/shell/module_selectors.h"

#include "configtool/shell/corvalinder_dlg.h"

namespace configtool {

CDlgModuleSelection::CDlgModuleSelection(CCorvalinderDlg& owner)
    : CSelectorListDlg(&owner, owner.m_folders.program), owner_(owner) {}

int CDlgModuleSelection::RowCount() const {
    const ModuleSelection& modules = owner_.m_modules;
    const int group = modules.m_nCurrentGroup;
    // An out-of-range current group, such as -1, gives an empty list instead of indexing past
    // Groups().
    if (group < 0 || static_cast<size_t>(group) >= modules.table.Groups().size()) return 0;
    const int codes = static_cast<int>(modules.table.Groups()[static_cast<size_t>(group)].codes.size());
    // Group 0 starts with row 0, the module-less row.
    return group == 0 ? codes + 1 : codes;
}

std::string CDlgModuleSelection::RowText(int row) const {
    const ModuleSelection& modules = owner_.m_modules;
    // A negative table row from RowAtPosition shows as an empty row.
    const int tableRow = modules.table.RowAtPosition(modules.m_nCurrentGroup, row);
    return tableRow < 0 ? std::string() : modules.table.Rows()[static_cast<size_t>(tableRow)].description;
}

// The list position is passed on as-is, not the table row that RowAtPosition resolves.
void CDlgModuleSelection::OnRowChosen(int row) { owner_.SelectModule(row); }

CDlgPixelSpacing::CDlgPixelSpacing(CCorvalinderDlg& owner)
    : CSelectorListDlg(&owner, owner.m_folders.program), owner_(owner) {}

int CDlgPixelSpacing::RowCount() const { return static_cast<int>(owner_.m_modules.table.Groups().size()); }

std::string CDlgPixelSpacing::RowText(int row) const {
    const auto& groups = owner_.m_modules.table.Groups();
    // A row outside the groups shows as empty text.
    return row >= 0 && static_cast<size_t>(row) < groups.size() ? groups[static_cast<size_t>(row)].name : std::string();
}

void CDlgPixelSpacing::UpdateScrollBar() {
    // The offset is fixed before the base sets the bar, so the bar's position reflects the
    // selected group.
    EnsureSelectionVisible();
    CSelectorListDlg::UpdateScrollBar();
}

void CDlgPixelSpacing::OnRowChosen(int row) { owner_.SelectGroup(row); }

}  // namespace configtool
