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
};

}  // namespace configtool
