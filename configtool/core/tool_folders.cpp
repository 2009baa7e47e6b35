/*
 * Builds the tool's default folders and makes a folder tree, turning the platform's stream error
 * into the returned reason text, where empty means the folder exists.
 */
#include "configtool/core/tool_folders.h"

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"

namespace configtool {

ToolFolders ToolFolders::Default() { return {platform::ProgramFolder(), platform::UserDataFolder() + "Corvalinder/"}; }

std::string ToolFolders::DataFolderRefusal() const { return MakeToolFolder(data); }

std::string MakeToolFolder(const std::string& folder) {
    try {
        platform::CreateFolders(folder, 0777);
    } catch (const platform::EStreamError& refusal) {
        // Only EStreamError is caught; any other exception passes to the caller.
        return refusal.what();
    }
    return {};
}

}  // namespace configtool
