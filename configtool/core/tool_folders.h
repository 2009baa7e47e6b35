#pragma once
#include <string>

namespace configtool {

// Where the configuration tool finds its files. The program's folder holds what ships with
// it (the module table, the language files, the skin pictures) and need not be writable;
// the data folder holds what the tool writes (its settings and the built-in language file).
// Folders end with "/".
struct ToolFolders {
    std::string program;
    std::string data;

    // The running program's folder and "Corvalinder/" in the user's data folder.
    static ToolFolders Default();

    std::string SettingsPath() const { return data + "paramset.ini"; }
    std::string LanguageSettingPath() const { return data + "LanguageSetting.ini"; }
    std::string ModuleTablePath() const { return program + "ModuleParam.xls"; }
    std::string ProgramLanguageFolder() const { return program + "Language/"; }
    std::string DataLanguageFolder() const { return data + "Language/"; }

    // Why the data folder is not used, naming it; empty when it is. It is made where it is
    // missing (MakeToolFolder), and refused where another user made it in a folder that others
    // may write, or a link of another user's leads to it: such a folder may hold that user's
    // links where the tool would write. Nothing is read from a refused folder nor written
    // into it.
    std::string DataFolderRefusal() const;
};

// Makes folder and the missing folders on the way (platform::CreateFolders); why it cannot,
// naming it, or empty when it is there.
std::string MakeToolFolder(const std::string& folder);

}  // namespace configtool
