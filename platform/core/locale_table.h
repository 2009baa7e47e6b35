#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Windows locale identifiers (LCIDs) of the locales the table knows.
inline constexpr uint32_t kLocaleEnUs = 0x0409;
inline constexpr uint32_t kLocaleEnGb = 0x0809;
inline constexpr uint32_t kLocaleZhCn = 0x0804;
inline constexpr uint32_t kLocaleZhTw = 0x0404;
inline constexpr uint32_t kLocaleDeDe = 0x0407;
inline constexpr uint32_t kLocaleFrFr = 0x040C;
inline constexpr uint32_t kLocaleItIt = 0x0410;
inline constexpr uint32_t kLocaleEsEs = 0x0C0A;
inline constexpr uint32_t kLocaleRuRu = 0x0419;
inline constexpr uint32_t kLocaleJaJp = 0x0411;

// An era of a locale's calendar, starting on January 1 of a Gregorian year.
struct LocaleEra {
    int startYear;
    std::string shortName;
    std::string longName;
};

// The date and time settings of one locale. Texts are UTF-8. The date and time
// patterns use the tokens of the date-time formatter ("d", "m", "yyyy", "h", "nn",
// "ss", "ampm", quoted literals); "/" and ":" in them stand for the date and time
// separators.
struct LocaleData {
    uint32_t lcid;
    std::string name;                       // "en-US"
    std::array<std::string, 7> shortDayNames;   // Sunday first
    std::array<std::string, 7> longDayNames;    // Sunday first
    std::array<std::string, 12> shortMonthNames;
    std::array<std::string, 12> longMonthNames;
    std::string shortDateFormat;
    std::string longDateFormat;
    std::string shortTimeFormat;
    std::string longTimeFormat;
    std::string dateSeparator;
    std::string timeSeparator;
    std::string timeAmString;
    std::string timePmString;
    std::vector<LocaleEra> eras;  // oldest first; never empty

    // The era a Gregorian year falls in.
    const LocaleEra& EraOfYear(int year) const;
};

// The settings of a locale by its identifier; an unknown identifier gives en-US.
const LocaleData& GetLocaleData(uint32_t lcid);
// True when the table holds the identifier.
bool HasLocaleData(uint32_t lcid);
// Identifiers of every locale in the table, en-US first.
std::vector<uint32_t> ListLocaleIds();

}  // namespace platform
