/*
 * Translates a locale's short date or time pattern into the format syntax of Qt's pickers. Convert
 * scans the pattern from left to right. Quoted sections and unrecognised characters become quoted
 * Qt literals. The "/" or ":" placeholder becomes the locale's own separator as a literal. A run
 * of one letter becomes a Qt token, capped at Qt's widths. The date and time functions differ only
 * in the pattern they pass and in the time flag, which decides which letters count as tokens.
 */
#include "signsoft/shell/picker_formats.h"

#include <algorithm>
#include <cctype>

#include "platform/core/locale_table.h"
#include "platform/core/text.h"

namespace {

// Adds text as a quoted literal of a Qt format ('' stands for one quote).
void AddLiteral(std::string& out, const std::string& text) {
    if (text.empty()) return;
    out += '\'';
    // Each quote is doubled, so "o'clock" becomes 'o''clock'.
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    out += '\'';
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= text.size() || platform::ToAsciiLower(text[at + i]) != word[i]) return false;
    return true;
}

// The pattern tokens: d, m (month in dates, minute in times), y, h, n, s, the AM/PM marks,
// "/" and ":" for the separators, quoted literals; anything else is literal text.
std::string Convert(const platform::LocaleData& locale, const std::string& pattern, bool time) {
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            // A quote with no closing quote makes the rest of the pattern a literal and ends the
            // scan.
            const size_t end = pattern.find(c, i + 1);
            AddLiteral(out, pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        // The AM/PM marks are tested before letter runs, so their letters never reach the run
        // logic; either spelling becomes "AP" and skips 4 or 5 characters.
        if (time && (StartsWithNoCase(pattern, i, "ampm") || StartsWithNoCase(pattern, i, "am/pm"))) {
            out += "AP";
            i += StartsWithNoCase(pattern, i, "ampm") ? 4 : 5;
            continue;
        }
        if (c == '/' && !time) {
            AddLiteral(out, locale.dateSeparator);
            ++i;
            continue;
        }
        if (c == ':' && time) {
            AddLiteral(out, locale.timeSeparator);
            ++i;
            continue;
        }
        const char lower = platform::ToAsciiLower(c);
        // The run counts one letter repeated in any case, so "MMm" gives run 3.
        size_t run = 1;
        while (i + run < pattern.size() && platform::ToAsciiLower(pattern[i + run]) == lower) ++run;
        std::string token;
        // For example, "ddddd" is capped to "dddd", and y becomes "yy" for one or two letters and
        // "yyyy" for more. In times, both n and m mean minutes, so "hh:nn" gives hh, then the
        // separator literal, then mm.
        if (!time && lower == 'd') token.assign(std::min<size_t>(run, 4), 'd');
        else if (!time && lower == 'm') token.assign(std::min<size_t>(run, 4), 'M');
        else if (!time && lower == 'y') token = run <= 2 ? "yy" : "yyyy";
        else if (time && lower == 'h') token.assign(std::min<size_t>(run, 2), 'h');
        else if (time && (lower == 'n' || lower == 'm')) token.assign(std::min<size_t>(run, 2), 'm');
        else if (time && lower == 's') token.assign(std::min<size_t>(run, 2), 's');
        // A letter that is no token for this kind, such as d in a time pattern, is kept with its
        // whole run as literal text.
        if (token.empty()) {
            AddLiteral(out, pattern.substr(i, run));
        } else {
            out += token;
        }
        i += run;
    }
    return out;
}

}  // namespace

std::string QtDatePickerFormat(const platform::LocaleData& locale) {
    return Convert(locale, locale.shortDateFormat, false);
}

std::string QtTimePickerFormat(const platform::LocaleData& locale) {
    return Convert(locale, locale.shortTimeFormat, true);
}
