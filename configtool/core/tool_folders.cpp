#include "configtool/core/tool_folders.h"

#include "platform/core/paths.h"

namespace configtool {

ToolFolders ToolFolders::Default() { return {platform::ProgramFolder(), platform::UserDataFolder() + "Corvalinder/"}; }

}  // namespace configtool
