/*
 * Reads and writes the program's settings in config.ini in the install folder. Every reader opens
 * the file anew, so a change made on disk shows on the next call. TrimText and ParseDecimal are
 * the shared text helpers, and the atomics below hold the sign-spec values that
 * ReadSignSpecSettings fills.
 */
#include "signsoft/shell/shell_settings.h"

#include <QLocale>
#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/text.h"
#include "signsoft/sign/sign_colors.h"

// These values hold until ReadSignSpecSettings runs: no colour type, conversion on and the
// end-user level.
std::atomic<int> ConfigColourType{-1};
std::atomic<bool> ConvertBmpToPng{true};
std::atomic<int> ProductLevel{plEndUser};

namespace {

constexpr const char* kLevelWords[] = {"end user", "dealer", "manufacturer"};
// Values are read into buffers of this many characters, as the settings always were.
constexpr size_t kPathChars = 260;

}  // namespace

std::string ConfigIniPath() { return platform::InstallFolder() + "config.ini"; }

// Drops every byte at or below a space, control characters included; the unsigned cast keeps bytes
// above 127 as text. All-blank text gives an empty string.
std::string TrimText(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

bool ParseDecimal(const std::string& text, int& value) {
    std::string trimmed = TrimText(text);
    // A leading '+' is removed by hand because from_chars does not take one; a '-' is still
    // accepted.
    if (!trimmed.empty() && trimmed[0] == '+') trimmed.erase(0, 1);
    if (trimmed.empty()) return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), parsed);
    // The whole trimmed text must be read: " +42 " gives 42, while "42x", an empty string or a
    // number too large for int gives false and leaves value untouched.
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) return false;
    value = parsed;
    return true;
}

void ReadSignSpecSettings() {
    const platform::IniFile ini(ConfigIniPath());
    // A missing ColourShades gets the not-set marker; any nonzero ConvertBmpToPng turns conversion
    // on.
    ColourShades = ini.ReadInteger("Settings", "ColourShades", kColourShadesNotSet);
    ConfigColourType = ini.ReadInteger("Settings", "ColourType", -1);
    ConvertBmpToPng = ini.ReadInteger("Settings", "ConvertBmpToPng", 1) != 0;
}

int ProductLevelOfWord(const std::string& word) {
    const std::string lower = platform::ToAsciiLower(TrimText(word));
    // The level number is used as the index into kLevelWords; the match is trimmed and
    // case-insensitive, so " Dealer " gives the dealer level.
    for (int level = plEndUser; level <= plManufacturer; ++level)
        if (lower == kLevelWords[level]) return level;
    return -1;
}

int ReadProductLevel() {
    const platform::IniFile ini(ConfigIniPath());
    const int level = ProductLevelOfWord(ini.ReadString("Settings", "ProductTarget", "end user"));
    // A word that matches no level gives the end-user level.
    return level < 0 ? plEndUser : level;
}

bool WriteProductTarget(int level) {
    // A level out of range is refused before the file is opened; a valid one is stored as its
    // word, not its number.
    if (level < plEndUser || level > plManufacturer) return false;
    platform::IniFile ini(ConfigIniPath());
    return ini.WriteString("Settings", "ProductTarget", kLevelWords[level]);
}

uint32_t ReadDefaultLocale() {
    const platform::IniFile ini(ConfigIniPath());
    // Setting 1 gives 1033, setting 2 gives 2052, and a missing or any other value gives 2057.
    switch (ini.ReadInteger("Settings", "DefaultLocale", 0)) {
    case 1: return 1033;
    case 2: return 2052;
    default: return 2057;
    }
}

uint32_t SystemAlternateLocale() { return QLocale::system().language() == QLocale::English ? 2057 : 1033; }

std::string ReadHelpPath() {
    const platform::IniFile ini(ConfigIniPath());
    // Cut to 259 characters; an empty path gives the install folder.
    const std::string path = ini.ReadString("QVOSInstaller", "HelpPath", "").substr(0, kPathChars - 1);
    return path.empty() ? platform::InstallFolder() : path;
}

std::vector<TFontEntry> ReadFontEntries() {
    const platform::IniFile ini(ConfigIniPath());
    std::vector<TFontEntry> entries;
    // A count far beyond any font list would only read missing keys for a very long time.
    const int count = std::min(ini.ReadInteger("Fonts", "count", 0), kMaxFontEntries);
    for (int n = 1; n <= count; ++n) {
        // Keys are numbered from 1; each value is split at its first comma into a name and a file,
        // both trimmed. A value with no comma or with an empty side is skipped, so a gap in the
        // numbering costs only that entry.
        const std::string value = ini.ReadString("Fonts", "Font" + std::to_string(n), "").substr(0, kPathChars - 1);
        const size_t comma = value.find(',');
        if (comma == std::string::npos) continue;
        TFontEntry entry{TrimText(value.substr(0, comma)), TrimText(value.substr(comma + 1))};
        if (entry.Name.empty() || entry.File.empty()) continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}
