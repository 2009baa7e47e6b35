#pragma once

namespace configtool {

// Registers the tool's settings pages and its display-area frame with the main dialog.
void RegisterSettingsParts();

}  // namespace configtool
