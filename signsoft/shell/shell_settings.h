#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The installation settings of the sign software: "config.ini" in the installation folder
// (platform::InstallFolder) and the process-wide values taken from it.

// The installation's "config.ini".
std::string ConfigIniPath();

// The text without surrounding blanks and control characters.
std::string TrimText(const std::string& text);
// A whole decimal number (optional sign, surrounding blanks allowed); false for anything
// else, also for a number out of the int range.
bool ParseDecimal(const std::string& text, int& value);

// "ColourType" of section "Settings": the colour type every reader takes instead of the
// registry's; -1 when the user chooses it. Read with the colour shades when the default sign
// dialog is created.
extern std::atomic<int> ConfigColourType;
// "ConvertBmpToPng" (non-zero: pictures stored as ".bmp" go to the sign as ".png").
extern std::atomic<bool> ConvertBmpToPng;
// Reads "ColourShades" (into ColourShades of the sign model), "ColourType" and
// "ConvertBmpToPng" from config.ini; missing values give -1, -1 and true.
void ReadSignSpecSettings();

// Product levels: what the Comm menu offers and the sign configuration shows.
enum TProductLevel { plEndUser = 0, plDealer = 1, plManufacturer = 2 };
extern std::atomic<int> ProductLevel;
// The level a word names ("end user", "dealer", "manufacturer"; trimmed, any case);
// -1 for any other word.
int ProductLevelOfWord(const std::string& word);
// "ProductTarget" of config.ini as a level; anything unknown (or no file) is the end user.
int ReadProductLevel();
// Writes the level's word to "ProductTarget"; false when config.ini cannot be written.
bool WriteProductTarget(int level);

// Locale identifiers of the date formats: "DefaultLocale" 1 gives 1033, 2 gives 2052,
// anything else 2057.
uint32_t ReadDefaultLocale();
// 2057 when the system's language is English, else 1033.
uint32_t SystemAlternateLocale();

// [QVOSInstaller] "HelpPath": the folder of the help viewer, used as written (it ends with
// a separator); the installation folder when not set.
std::string ReadHelpPath();

// One font of [Fonts]: the family name the user sees and its file in the installation
// folder.
struct TFontEntry {
    std::string Name;
    std::string File;
    bool operator==(const TFontEntry&) const = default;
};
// [Fonts] "count" entries "Font1" ...: "name, file"; entries without a comma or with an
// empty part are skipped. A count above kMaxFontEntries reads that many.
constexpr int kMaxFontEntries = 1000;
std::vector<TFontEntry> ReadFontEntries();
