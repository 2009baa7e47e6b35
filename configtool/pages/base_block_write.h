#pragma once

namespace configtool {

class MainDialogState;

// Writes the record's 1,024-byte base block to the card at once, for the dialogs whose every
// change the user is to see on the sign straight away. While a transaction runs the change
// stays in the record only, for the next write to carry, and so it does while the pages show
// another card's parameters. Neither "SendChangedImediately" nor the explicit-send flag
// matters here. A failed write marks the device as not connected.
void WriteBaseBlockNow(MainDialogState& dlg);

}  // namespace configtool
