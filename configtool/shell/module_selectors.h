#pragma once
#include <string>

#include "configtool/shell/selector_list_dlg.h"

namespace configtool {

class CCorvalinderDlg;

// The module selector of the HOME view (template 173): the modules of the main dialog's
// current group. Group 0 lists the table's row 0 ("Other module parameters") first, then
// every module; another group lists its modules by code. A click makes the module current.
class CDlgModuleSelection : public CSelectorListDlg {
public:
    static constexpr int kTemplateId = 173;

    explicit CDlgModuleSelection(CCorvalinderDlg& owner);

    int RowCount() const override;
    std::string RowText(int row) const override;

protected:
    void OnRowChosen(int row) override;

private:
    CCorvalinderDlg& owner_;
};

// The pixel-spacing selector of the HOME view (template 186): one row per module group.
// A click makes the group current, and its first module too.
class CDlgPixelSpacing : public CSelectorListDlg {
public:
    static constexpr int kTemplateId = 186;

    explicit CDlgPixelSpacing(CCorvalinderDlg& owner);

    int RowCount() const override;
    std::string RowText(int row) const override;
    // Brings the selected group into view first.
    void UpdateScrollBar() override;

protected:
    void OnRowChosen(int row) override;

private:
    CCorvalinderDlg& owner_;
};

}  // namespace configtool
