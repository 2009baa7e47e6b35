#pragma once
#include <cstdint>
#include <string>

// The locales the live-field dialogs offer and show dates in, by Windows locale identifier.

// The system's default locale (of the environment's LC_ALL, LC_TIME or LANG), when the
// locale table knows it; English (United States) otherwise.
uint32_t SystemDefaultLocaleId();
// The English locale the date/time dialog offers beside the system's: English (United
// Kingdom) when the system's is English (United States), else English (United States).
uint32_t AlternateLocaleId(uint32_t systemLocale);
// The language name of a locale in the user's wording: "English (United Kingdom)".
std::string LocaleLanguageName(uint32_t lcid);
// The display format of date pickers for the program's locale: 1033 "MM-dd-yyyy", 2052
// "yyyy-MM-dd", any other "dd-MM-yyyy".
std::string DatePickerFormat(uint32_t displayLocale);
