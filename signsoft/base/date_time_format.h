#pragma once
#include <string>

#include "platform/core/locale_table.h"

// Date-time formatting by pattern, with the sign software's extra 12-hour token "o".
//
// Tokens (letters in either case; a run of one letter is one token):
//   c            short date, then " " and the long time unless the time is 0:00:00
//   d dd         day of month; ddd dddd short / long day name; ddddd dddddd short / long date
//   e ee eee     year of the era: plain, two digits, four digits; g gg era name short / long
//   m mm         month (minutes right after an h token); mmm mmmm short / long month name
//   h hh         hour 0-23, or 1-12 when the rest of the pattern holds am/pm, a/p or ampm
//   o oo         hour 1-12 always
//   n nn, s ss   minutes, seconds; z zz zzz milliseconds with at least 1, 2, 3 digits
//   t tt         short / long time; y yy two-digit year; yyy yyyy four-digit year
//   am/pm a/p    the pattern's own letters for before / after noon; ampm the locale's texts
//   aaa aaaa     short / long day name
//   / :          the locale's date / time separator
//   '...' "..."  literal text
// The result holds at most 256 characters.

// dateTime counts days since 1899-12-30 with the time of day as the fraction. An empty
// format means "c". Names and separators come from locale.
std::string FormatDateTimeStr(const std::string& format, double dateTime,
                              const platform::LocaleData& locale);

// One piece of a time pattern as NextFormatToken cuts it.
struct FormatToken {
    std::string text;  // a literal without its quotes
    bool isFormat = false;
};

// Cuts the next token off rest: a run of one of the characters / : c d e g h m n o s t y z
// (either case), "am/pm", "a/p" or "ampm" (either case), a quoted text, or a run of other
// characters up to the next quote or format character. At most 255 characters of rest are
// kept after the cut. False when rest is empty.
bool NextFormatToken(std::string& rest, FormatToken& token);

// Turns a pattern the user typed into a pattern for FormatDateTimeStr: the tokens starting
// with c, e, g, t or z become literal text, a d run longer than four becomes "dddd", and
// literal text is wrapped in "'".
std::string NormalizeTimeFormat(const std::string& pattern);
// True when a format token of the pattern is "am/pm", "a/p" or "ampm" (either case).
bool HasAmPmToken(const std::string& pattern);
