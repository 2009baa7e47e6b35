/*
 * Maps the environment's locale to a Windows locale identifier found in the platform's locale
 * table, names locales for the language combos, and gives date pickers their display format.
 */
#include "signsoft/editors/live_field_locales.h"

#include <QLocale>
#include <cstdlib>

#include "platform/core/locale_table.h"

namespace {

// "en_US.UTF-8" -> "en-US".
std::string LocaleTag(std::string name) {
    name = name.substr(0, name.find_first_of(".@"));
    for (char& c : name)
        if (c == '_') c = '-';
    return name;
}

}  // namespace

uint32_t SystemDefaultLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const std::string tag = LocaleTag(value);
        for (const uint32_t lcid : platform::ListLocaleIds())
            if (platform::GetLocaleData(lcid).name == tag) return lcid;
        // Only the first non-empty variable is matched. If its tag, such as "de-DE" from
        // LC_ALL=de_DE.UTF-8, is not in the table, LANG is not tried and English (United States)
        // is returned.
        break;  // the first one set decides
    }
    return platform::kLocaleEnUs;
}

uint32_t AlternateLocaleId(uint32_t systemLocale) {
    return systemLocale == platform::kLocaleEnUs ? platform::kLocaleEnGb : platform::kLocaleEnUs;
}

std::string LocaleLanguageName(uint32_t lcid) {
    // QLocale gets the tag with underscores, "en_GB" for "en-GB".
    const QLocale locale(QString::fromStdString(LocaleTag(platform::GetLocaleData(lcid).name)).replace('-', '_'));
    return (QLocale::languageToString(locale.language()) + " (" + QLocale::territoryToString(locale.territory()) + ")")
        .toStdString();
}

std::string DatePickerFormat(uint32_t displayLocale) {
    switch (displayLocale) {
        case platform::kLocaleEnUs: return "MM-dd-yyyy";
        case platform::kLocaleZhCn: return "yyyy-MM-dd";
        default: return "dd-MM-yyyy";
    }
}
