#include "configtool/pages/base_block_write.h"

#include "configtool/core/main_dialog_state.h"

namespace configtool {

void WriteBaseBlockNow(MainDialogState& dlg) {
    if (!dlg.ChangeMayReachCard()) return;
    if (dlg.m_bBusy.exchange(1) != 0) return;
    dlg.SetStatusString(214);
    const bool opened = dlg.OpenTransactionOrSay();
    PackSystemConfigureParam(&dlg.m_Config, dlg.m_ConfigImage.data());
    if (opened && dlg.m_wndCardControl.SetSystemConfigureParam(dlg.m_nCardAddress, dlg.m_ConfigImage.data(),
                                                               static_cast<int16_t>(kBaseBlockSize)) == 0) {
        dlg.SetStatusString(215);
    } else {
        dlg.m_bDeviceConnected = 0;
        if (opened) dlg.SetStatusString(216);
    }
    dlg.CloseTransaction();
    dlg.m_bBusy = 0;
}

}  // namespace configtool
