#pragma once

namespace configtool {

// Registers the tool's settings pages and its display-area frame with the main dialog, and
// the table editors that the pages' buttons open.
void RegisterSettingsParts();

}  // namespace configtool
