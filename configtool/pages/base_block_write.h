#pragma once

namespace configtool {

class MainDialogState;

// Writes the record's 1,024-byte base block to the card at once, for the dialogs whose every
// change the user is to see on the sign straight away. A change that meets a running card
// operation is held (m_bBaseWritePending, said in the status line) and written by the main
// dialog's idle pass once the operation has ended. While the pages show another card's
// parameters the change stays in the record only. Neither "SendChangedImediately" nor the
// explicit-send flag matters here. A failed write marks the device as not connected. A change
// the card did not confirm stays unsent (MainDialogState::NoteUnconfirmedWrite).
void WriteBaseBlockNow(MainDialogState& dlg);

}  // namespace configtool
