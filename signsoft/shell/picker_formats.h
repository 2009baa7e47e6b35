#pragma once
#include <string>

namespace platform {
struct LocaleData;
}

// The display formats of Qt's date and time pickers for a locale of the locale table, so
// that the pickers show dates and times as the locale writes them (its short date and time
// patterns with its separators).
std::string QtDatePickerFormat(const platform::LocaleData& locale);
std::string QtTimePickerFormat(const platform::LocaleData& locale);
