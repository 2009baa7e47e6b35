#include "configtool/pages/base_block_write.h"

#include "configtool/core/main_dialog_state.h"

namespace configtool {

void WriteBaseBlockNow(MainDialogState& dlg) {
    if (!dlg.ChangeMayReachCard()) {
        dlg.NoteUnconfirmedWrite();
        return;
    }
    const CardOperation operation(dlg, CardOperation::AtEnd::KeepCancel);
    if (!operation.Taken()) {
        // The main dialog's idle pass writes it once the running operation has ended.
        dlg.m_bBaseWritePending = 1;
        dlg.SetStatusText(MainDialogState::kChangeHeld);
        return;
    }
    dlg.m_bBaseWritePending = 0;
    dlg.SetStatusString(214);
    // A port that does not open (another program may hold it) is told, and nothing is sent.
    const TransactionLink link(dlg, operation.Target());
    const bool opened = link.OpenedOrSay();
    PackSystemConfigureParam(&dlg.m_Config, dlg.m_ConfigImage.data());
    if (opened && dlg.m_wndCardControl.SetSystemConfigureParam(operation.Target().address, dlg.m_ConfigImage.data(),
                                                               static_cast<int16_t>(kBaseBlockSize)) == 0) {
        dlg.SetStatusString(215);
    } else {
        dlg.m_bDeviceConnected = 0;
        dlg.NoteUnconfirmedWrite();
        if (opened) dlg.SetStatusString(216);
    }
}

}  // namespace configtool
