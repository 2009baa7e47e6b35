#pragma once
#include <cstddef>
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

// The most a normalised pattern holds: characters, or bytes as a field's record stores it.
constexpr size_t kMaxTimeFormatLength = 255;

// The stored length of a piece of a pattern; the lengths of pieces add up to the whole's.
using PatternLength = size_t (*)(const std::string& piece);

// Turns a pattern the user typed into a pattern for FormatDateTimeStr: the tokens starting
// with c, e, g, t or z become literal text, a d run longer than four becomes "dddd", and
// literal text is wrapped in "'" (an apostrophe in it as '"'"'). Normalising the result again
// gives it unchanged. It ends before the first piece that would take it past
// kMaxTimeFormatLength characters, or stored bytes as storedLength measures them: a head of
// whole tokens and literal characters, itself normalised.
std::string NormalizeTimeFormat(const std::string& pattern, PatternLength storedLength = nullptr);
// True when a format token of the pattern is "am/pm", "a/p" or "ampm" (either case).
bool HasAmPmToken(const std::string& pattern);
