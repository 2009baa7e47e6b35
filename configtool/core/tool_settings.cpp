/*
 * Reads and writes the tool's ini settings through platform::IniFile. InitSettingsPaths fixes the
 * start-up order: check and make the data folder, write the missing files' defaults, then let the
 * language selection run and fetch the title. LoadSettings reads each key with its own default and
 * reads from no file while the folder is refused. SaveSettings writes inside one
 * BeginUpdate/EndUpdate batch and reports the refusal or the file's last error. The module
 * selection travels as one comma-separated line, formatted and parsed by position.
 */
#include "configtool/core/tool_settings.h"

#include <vector>

#include "configtool/core/tool_text.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"

namespace configtool {

namespace {

constexpr char kCommunication[] = "CommunicationSet";
constexpr char kDisplayAdvanced[] = "DisplayAdvanced";
constexpr char kModuleSelection[] = "ModuleSelection";
constexpr char kPixelSpacing[] = "PixelSpacing";
constexpr char kSendChanged[] = "SendChangedImediately";  // spelled so in the files
constexpr char kParam[] = "param";
// Text values are cut at 259 UTF-16 units, keeping whole characters (CutUtf16Units).
constexpr size_t kSettingTextUnits = 259;
constexpr int kDefaultBaudRate = 115200;

struct DefaultKey {
    const char* section;
    const char* key;
    const char* value;
};

// "paramset.ini" as a first run writes it, in this order.
constexpr DefaultKey kDefaults[] = {
    {kCommunication, "mode", "0"},
    {kCommunication, "addr", "1"},
    {kCommunication, "com", "COM1"},
    {kCommunication, "baud", "115200"},
    {kCommunication, "ip", "127.0.0.1"},
    {kCommunication, "port", "8055"},
    {kCommunication, "autoconnect", "0"},
    {kDisplayAdvanced, kParam, "0"},
    {kModuleSelection, kParam, "1,Default-module,0,0,0,0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1"},
    {kPixelSpacing, kParam, "P4"},
    {kSendChanged, kParam, "1"},
};

// As the profile functions read a number: the default when the key is missing, else the
// value's leading decimal number (0 when it has none).
int ReadNumber(const platform::IniFile& file, const char* section, const char* key, int defaultValue) {
    // A present but empty or non-numeric value gives 0, not the default: "baud=" reads as 0, which
    // LoadSettings then replaces for the baud rate only.
    if (!file.ValueExists(section, key)) return defaultValue;
    return DecimalValue(file.ReadString(section, key, ""));
}

std::string ReadText(const platform::IniFile& file, const char* section, const char* key,
                     const std::string& defaultValue) {
    // Decoded first and cut afterwards, so the cut counts the characters of the decoded text and
    // never splits one.
    return CutUtf16Units(DecodeIniText(file.ReadString(section, key, defaultValue)), kSettingTextUnits);
}

// Each comma ends a field: "a,,b" gives three fields with an empty middle one, a trailing comma
// gives an empty last field, and an empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

}  // namespace

std::string FormatModuleSelection(const ModuleRecord& module) {
    // E.g. code 1, description "Default-module" and values 0,0,…,1 give
    // "1,Default-module,0,0,…,1", the form of the first-run default.
    std::string text = std::to_string(module.code) + "," + module.description;
    for (uint8_t value : module.values) text += "," + std::to_string(value);
    return text;
}

void ParseModuleSelection(const std::string& text, ModuleRecord& module) {
    const std::vector<std::string> fields = SplitFields(text);
    const auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    // DecimalValue's result is cut to 16 bits for the code and to 8 bits for each value, so a
    // value field of "300" becomes 44.
    module.code = static_cast<uint16_t>(DecimalValue(field(0)));
    module.description = field(1);
    for (size_t i = 0; i < kModuleValueCount; ++i) module.values[i] = static_cast<uint8_t>(DecimalValue(field(2 + i)));
}

// The paths are built from folders_ after it is moved in, which depends on folders_ being declared
// before the two path members.
SettingsFiles::SettingsFiles(ToolFolders folders)
    : folders_(std::move(folders)),
      settingsPath_(folders_.SettingsPath()),
      languageSettingPath_(folders_.LanguageSettingPath()) {}

SettingsStart SettingsFiles::InitSettingsPaths(LanguageTexts& language) const {
    SettingsStart start;
    // Asking for the refusal also tries to make the data folder, so a first run has it before the
    // defaults are written.
    start.dataFolderRefusal = folders_.DataFolderRefusal();
    // Runs before the language file is selected, so a first run already has "LanguageSetting.ini"
    // with "English".
    WriteDefaultSettings();
    start.movedLanguageFile = language.SelectLanguageFile("");
    start.title = language.GetStringTableText(203);
    return start;
}

void SettingsFiles::WriteDefaultSettings() const {
    // Each call of DataFolderRefusal tries to make the folder again, so this check does not depend
    // on an earlier call.
    if (!folders_.DataFolderRefusal().empty()) return;
    if (!platform::FileExists(settingsPath_)) {
        platform::IniFile file(settingsPath_);
        // The eleven default keys go into one update, in the table's order.
        file.BeginUpdate();
        for (const DefaultKey& entry : kDefaults) file.WriteString(entry.section, entry.key, entry.value);
        file.EndUpdate();
    }
    if (!platform::FileExists(languageSettingPath_)) {
        platform::IniFile file(languageSettingPath_);
        file.WriteString("Setting", "Language", "English");
    }
}

void SettingsFiles::LoadSettings(ToolSettings& settings, ModuleSelection& modules) const {
    // A refused folder is not entered: every key reads as missing (no file has an empty name).
    const platform::IniFile file(folders_.DataFolderRefusal().empty() ? settingsPath_ : std::string());
    const platform::IniFile::ReadBatch batch(file);  // one version of the file for all its keys
    settings.m_nCommMode = ReadNumber(file, kCommunication, "mode", 0);
    settings.m_nCardAddress = ReadNumber(file, kCommunication, "addr", 1);
    settings.m_strComPort = ReadText(file, kCommunication, "com", "COM1");
    // A baud value that is no rate (0, empty, a word, negative) would keep every port
    // from opening: it reads as a missing key, and the start-up wizard searches its rates.
    settings.m_nBaudRate = ReadNumber(file, kCommunication, "baud", kDefaultBaudRate);
    if (settings.m_nBaudRate <= 0) settings.m_nBaudRate = kDefaultBaudRate;
    settings.m_strIpAddress = ReadText(file, kCommunication, "ip", "127.0.0.1");
    settings.m_nIpPort = ReadNumber(file, kCommunication, "port", 8055);
    // Switches are read as plain ints, so any nonzero number turns them on.
    settings.m_bAutoConnect = ReadNumber(file, kCommunication, "autoconnect", 0);
    settings.m_bDisplayAdvanced = ReadNumber(file, kDisplayAdvanced, kParam, 0);
    // A missing key gives an empty text, which ParseModuleSelection reads as code 0, an empty
    // description and all values 0.
    ParseModuleSelection(ReadText(file, kModuleSelection, kParam, ""), modules.m_CurrentModule);
    modules.m_strCurrentGroupName = ReadText(file, kPixelSpacing, kParam, "");
    // Unlike the other texts this value is neither decoded nor cut before DecimalValue; a missing
    // key still reads as 1.
    settings.m_bSendChangedImmediately = DecimalValue(file.ReadString(kSendChanged, kParam, "1"));
}

bool SettingsFiles::SaveSettings(const ToolSettings& settings, const ModuleSelection& modules, std::string* why) const {
    if (const std::string refusal = folders_.DataFolderRefusal(); !refusal.empty()) {
        if (why) *why = refusal;
        return false;
    }
    platform::IniFile file(settingsPath_);
    // EndUpdate is still called after a failed BeginUpdate, and the error is read after it.
    if (!file.BeginUpdate()) {
        file.EndUpdate();
        if (why) *why = file.LastError();
        return false;
    }
    file.WriteInteger(kCommunication, "mode", settings.m_nCommMode);
    file.WriteInteger(kCommunication, "addr", settings.m_nCardAddress);
    file.WriteString(kCommunication, "com", settings.m_strComPort);
    file.WriteInteger(kCommunication, "baud", settings.m_nBaudRate);
    file.WriteString(kCommunication, "ip", settings.m_strIpAddress);
    file.WriteInteger(kCommunication, "port", settings.m_nIpPort);
    file.WriteInteger(kCommunication, "autoconnect", settings.m_bAutoConnect);
    file.WriteString(kModuleSelection, kParam, FormatModuleSelection(modules.m_CurrentModule));
    file.WriteString(kPixelSpacing, kParam, modules.m_strCurrentGroupName);
    // Success is decided by EndUpdate's result; none of the single writes above returns one that
    // is checked.
    if (file.EndUpdate()) return true;
    if (why) *why = file.LastError();
    return false;
}

}  // namespace configtool
