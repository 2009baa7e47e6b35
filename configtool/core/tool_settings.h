#pragma once
#include <string>

#include "configtool/core/language_texts.h"
#include "configtool/core/module_table.h"
#include "configtool/core/tool_folders.h"

namespace configtool {

// The LAN host before the settings are read (a private-network address).
constexpr char kDefaultLanHost[] = "192.168.1.100";

// The user settings of the tool, named as the main dialog's members, with the values they
// have before the settings file is read.
struct ToolSettings {
    int m_nCommMode = 0;  // 0 serial, 1 LAN
    int m_nCardAddress = 1;
    std::string m_strComPort = "COM1";
    int m_nBaudRate = 115200;
    std::string m_strIpAddress = kDefaultLanHost;
    int m_nIpPort = 5005;
    int m_bAutoConnect = 0;
    int m_bDisplayAdvanced = 0;
    int m_bSendChangedImmediately = 1;
};

// What the start of the settings gives the main dialog.
struct SettingsStart {
    std::string title;              // string 203
    std::string movedLanguageFile;  // where a user's language file was moved aside; empty when none was
    std::string dataFolderRefusal;  // why the data folder is not used (ToolFolders); empty when it is
};

// The tool's settings files in the data folder: "paramset.ini" (connection, display
// options, the last module and pixel-spacing choice, the live-send switch) and
// "LanguageSetting.ini" (the chosen language). Texts are written in UTF-8 and read as
// UTF-8 when valid, else in the ANSI code page. While the data folder is refused
// (ToolFolders::DataFolderRefusal) nothing is read from it or written into it: the settings
// read as missing keys and are not kept.
class SettingsFiles {
public:
    explicit SettingsFiles(ToolFolders folders);

    const std::string& SettingsPath() const { return settingsPath_; }
    const std::string& LanguageSettingPath() const { return languageSettingPath_; }

    // Makes the data folder, writes the missing files' defaults, selects the language file
    // of the recorded choice and gives the window title, where a user's language file was
    // moved aside (LanguageTexts::SelectLanguageFile) and why the data folder is refused.
    SettingsStart InitSettingsPaths(LanguageTexts& language) const;
    // A missing "paramset.ini" gets every key's default in table order, a missing
    // "LanguageSetting.ini" "English"; an existing file is never touched.
    void WriteDefaultSettings() const;
    // Reads "paramset.ini" into the settings and the current module and group name (a
    // missing key reads as its default).
    void LoadSettings(ToolSettings& settings, ModuleSelection& modules) const;
    // Writes the connection settings, the current module and the group name back
    // ("DisplayAdvanced" and "SendChangedImediately" are only read). False when the file
    // could not be written or the data folder is refused; why then receives the reason,
    // naming the file or the folder, where there is one.
    bool SaveSettings(const ToolSettings& settings, const ModuleSelection& modules, std::string* why = nullptr) const;

private:
    ToolFolders folders_;
    std::string settingsPath_;
    std::string languageSettingPath_;
};

// The "ModuleSelection" value: code, description and the 19 values, comma-separated.
std::string FormatModuleSelection(const ModuleRecord& module);
// Takes the fields by position; a missing field reads as 0 or empty. The pixel spacing of
// module is not part of the value and stays.
void ParseModuleSelection(const std::string& text, ModuleRecord& module);

}  // namespace configtool
