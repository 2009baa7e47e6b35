// The main dialog's module selection: the selector lists under buttons 3011 and 3016 and
// what their rows choose.
#include "configtool/controls/png_button.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/module_selectors.h"

namespace configtool {

void CCorvalinderDlg::OpenModuleSelector() {
    if (!moduleSelector_) {
        moduleSelector_ = new CDlgModuleSelection(*this);
        moduleSelector_->OnInitDialog();
    }
    moduleSelector_->m_nSelected = m_modules.PositionInCurrentGroup(m_modules.m_nCurrentModule);
    ShowSelector(*moduleSelector_, IDC_MODULE_SELECTOR);
}

void CCorvalinderDlg::OpenPixelSpacingSelector() {
    if (!pixelSpacingSelector_) {
        pixelSpacingSelector_ = new CDlgPixelSpacing(*this);
        pixelSpacingSelector_->OnInitDialog();
    }
    pixelSpacingSelector_->m_nSelected = m_modules.m_nCurrentGroup;
    ShowSelector(*pixelSpacingSelector_, IDC_PIXEL_SPACING_SELECTOR);
}

void CCorvalinderDlg::ShowSelector(CSelectorListDlg& selector, int buttonId) {
    const CPngButton* button = SkinButton(buttonId);
    if (!button) return;
    // Directly below the button, as wide as it.
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    selector.setGeometry(below.x(), below.y(), button->width(), CSelectorListDlg::kDropDownHeight);
    selector.EnsureSelectionVisible();
    selector.UpdateScrollBar();
    selector.show();
    selector.raise();
    selector.activateWindow();
    selector.Invalidate();
}

void CCorvalinderDlg::SelectModule(int position) {
    if (pages_) pages_->StoreScanningPage();
    const ModuleValues before = ModuleValuesOf(m_Config.param);
    const uint8_t output32Before = m_Config.param.Scanning32OutputRow;
    if (!m_modules.SelectModule(position, m_Config.param)) return;
    ShowModuleCaptions();
    AfterModuleChoice(before);
    // The choice also cleared "output 32 row": that too waits for a send.
    if (output32Before != m_Config.param.Scanning32OutputRow) SetStatusText(kModuleChoiceNotSent);
}

void CCorvalinderDlg::SelectGroup(int index) {
    if (pages_) pages_->StoreScanningPage();
    const ModuleValues before = ModuleValuesOf(m_Config.param);
    const uint8_t output32Before = m_Config.param.Scanning32OutputRow;
    m_modules.SelectGroup(index, m_Config.param);
    ShowModuleCaptions();
    AfterModuleChoice(before);
    if (output32Before != m_Config.param.Scanning32OutputRow) SetStatusText(kModuleChoiceNotSent);
}

void CCorvalinderDlg::AfterModuleChoice(const ModuleValues& before) {
    // Only the scanning page shows the module's values; the pages' changes not sent stay.
    if (pages_) pages_->LoadScanningPage();
    if (before == ModuleValuesOf(m_Config.param)) return;
    SetStatusText(kModuleChoiceNotSent);
    // The container's Send To LED writes them, as a change on its scanning page.
    if (m_bSendChangedImmediately != 1) m_nUnsentChanges |= kUnsentAdvancedPages;
}

void CCorvalinderDlg::CloseSelectors() {
    delete moduleSelector_;
    moduleSelector_ = nullptr;
    delete pixelSpacingSelector_;
    pixelSpacingSelector_ = nullptr;
}

}  // namespace configtool
