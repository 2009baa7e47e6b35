/*
 * Formats a date-time value by pattern into at most 256 characters, and cuts user-typed patterns
 * into tokens to normalise them. DateTimeFormatter decodes the value once into its parts. It then
 * walks the pattern one letter run at a time, appending numbers, locale names and literal text,
 * and calls itself again for the locale's own patterns. NextFormatToken cuts tokens off the front
 * of a string. NormalizeTimeFormat passes those tokens to NormalizedPattern, which quotes literal
 * text and stops at the first piece that does not fit in kMaxTimeFormatLength. HasAmPmToken uses
 * the same tokeniser.
 */
#include "signsoft/base/date_time_format.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/core/file_time.h"
#include "platform/core/text.h"

namespace {

// Counted in characters (whole UTF-8 sequences), not bytes; Append stops adding at this count.
constexpr size_t kMaxResultChars = 256;
constexpr size_t kMaxRestChars = 255;

// Bytes of the UTF-8 sequence that starts with lead (1 for a stray continuation byte).
size_t SequenceLength(uint8_t lead) {
    // Lead bytes from 0xF8 up fall through to the next test and count as one byte, as continuation
    // bytes do; for example 0xE2 gives 3 and 0x9C gives 1.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Byte offset of the first character past the first maxChars characters of s.
size_t OffsetOfChar(const std::string& s, size_t maxChars) {
    size_t pos = 0;
    for (size_t n = 0; n < maxChars && pos < s.size(); ++n)
        pos += SequenceLength(static_cast<uint8_t>(s[pos]));
    // A sequence cut off at the end of s can step pos past s.size(), hence the clamp; "ab" with
    // maxChars 5 gives 2.
    return pos < s.size() ? pos : s.size();
}

char Upper(char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); }

bool StartsWithNoCase(const std::string& s, size_t pos, const char* word) {
    const size_t n = std::strlen(word);
    // Callers pass pos no greater than s.size(), so the subtraction does not wrap.
    if (s.size() - pos < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Upper(s[pos + i]) != Upper(word[i])) return false;
    return true;
}

// Length of the run of s[pos]'s letter (case-insensitive) starting at pos.
size_t RunLength(const std::string& s, size_t pos) {
    size_t end = pos + 1;
    while (end < s.size() && Upper(s[end]) == Upper(s[pos])) ++end;
    return end - pos;
}

struct DateTimeParts {
    int year, month, day, dayOfWeek;  // dayOfWeek 0 = Sunday
    int hour, minute, second, msec;
};

DateTimeParts Decode(double dateTime) {
    DateTimeParts p{};
    platform::DecodeDate(dateTime, p.year, p.month, p.day);
    platform::DecodeTime(dateTime, p.hour, p.minute, p.second, p.msec);
    // Shifted down by one so that it indexes the day-name tables from 0.
    p.dayOfWeek = platform::DayOfWeek(dateTime) - 1;
    return p;
}

// True when the pattern from pos on holds an am/pm token outside quotes.
bool RestHasAmPm(const std::string& s, size_t pos) {
    // Text inside ' or " is not searched; a quote that is never closed hides the rest of the
    // pattern.
    char quote = 0;
    for (; pos < s.size(); ++pos) {
        const char ch = s[pos];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (StartsWithNoCase(s, pos, "am/pm") || StartsWithNoCase(s, pos, "a/p") ||
                   StartsWithNoCase(s, pos, "ampm")) {
            return true;
        }
    }
    return false;
}

class DateTimeFormatter {
public:
    DateTimeFormatter(double dateTime, const platform::LocaleData& locale)
        : t_(Decode(dateTime)), locale_(locale) {}

    const std::string& Result() const { return out_; }

    // Expands a pattern; patterns named inside patterns are expanded at most two levels deep.
    void AppendFormat(const std::string& f, int depth) {
        // Depth 0 is the caller's pattern and depth 1 a locale pattern it names. A locale pattern
        // named inside that one would be depth 2 and appends nothing, so "ddddd" expands the short
        // date, but a "c" within it is dropped.
        if (depth >= 2) return;
        char lastToken = ' ';
        size_t i = 0;
        while (i < f.size()) {
            const char starter = f[i];
            // Bytes from 0x80 up are copied as one whole sequence; a cut-off sequence makes i pass
            // the end, and substr clamps the copy.
            if (static_cast<uint8_t>(starter) >= 0x80) {
                const size_t n = SequenceLength(static_cast<uint8_t>(starter));
                Append(f.substr(i, n));
                i += n;
                continue;
            }
            char token = Upper(starter);
            if (token >= 'A' && token <= 'Z') {
                // Only letters update lastToken, so "h:mm" gives minutes, while "h x mm" gives the
                // month because X came last; each run updates it once.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            // Counted for every character, but the separator, quote, "a" and default cases set
            // next themselves.
            const size_t count = RunLength(f, i);
            size_t next = i + count;  // most tokens are one run
            switch (token) {
            case 'Y':
                // "y" and "yy" give year % 100 in two digits (2024 gives "24"); three or more give
                // four digits.
                if (count <= 2)
                    AppendNumber(t_.year % 100, 2);
                else
                    AppendNumber(t_.year, 4);
                break;
            case 'G': {
                const platform::LocaleEra& era = locale_.EraOfYear(t_.year);
                Append(count == 1 ? era.shortName : era.longName);
                break;
            }
            case 'E': {
                // With an era starting in 2019, the year 2024 gives 6, shown as "6", "06" or
                // "0006" for runs of 1, 2 and 3 or more.
                const int eraYear = t_.year - locale_.EraOfYear(t_.year).startYear + 1;
                if (count == 1)
                    AppendNumber(eraYear, 1);
                else if (count == 2)
                    AppendNumber(eraYear % 100, 2);
                else
                    AppendNumber(eraYear, 4);
                break;
            }
            case 'M':
                // A run of 1 or 2 is the minimum digit count; months 1-12 index the name tables at
                // 0-11.
                if (count <= 2)
                    AppendNumber(t_.month, static_cast<int>(count));
                else if (count == 3)
                    Append(locale_.shortMonthNames[t_.month - 1]);
                else
                    Append(locale_.longMonthNames[t_.month - 1]);
                break;
            case 'D':
                // Runs of 5 expand the short date pattern, and runs of 6 or more the long one.
                if (count <= 2)
                    AppendNumber(t_.day, static_cast<int>(count));
                else if (count == 3)
                    Append(locale_.shortDayNames[t_.dayOfWeek]);
                else if (count == 4)
                    Append(locale_.longDayNames[t_.dayOfWeek]);
                else if (count == 5)
                    AppendFormat(locale_.shortDateFormat, depth + 1);
                else
                    AppendFormat(locale_.longDateFormat, depth + 1);
                break;
            case 'H': {
                int hour = t_.hour;
                // Only the pattern after this run is searched, so "hh:nn am/pm" gives 1-12 but
                // "am/pm hh" gives 0-23.
                if (RestHasAmPm(f, next)) hour = TwelveHour(hour);
                AppendNumber(hour, count == 1 ? 1 : 2);
                break;
            }
            case 'O':
                AppendNumber(TwelveHour(t_.hour), count == 1 ? 1 : 2);
                break;
            case 'N':
                AppendNumber(t_.minute, count == 1 ? 1 : 2);
                break;
            case 'S':
                AppendNumber(t_.second, count == 1 ? 1 : 2);
                break;
            case 'Z':
                // The digit minimum is capped at 3; 7 ms with "zz" gives "07", and with "zzzz"
                // gives "007".
                AppendNumber(t_.msec, count < 3 ? static_cast<int>(count) : 3);
                break;
            case 'T':
                AppendFormat(count == 1 ? locale_.shortTimeFormat : locale_.longTimeFormat,
                             depth + 1);
                break;
            case 'C':
                AppendFormat(locale_.shortDateFormat, depth + 1);
                // Milliseconds are not looked at, so 0:00:00.500 still prints the date alone.
                if (t_.hour != 0 || t_.minute != 0 || t_.second != 0) {
                    Append(" ");
                    AppendFormat(locale_.longTimeFormat, depth + 1);
                }
                break;
            case 'A':
                // The run length is ignored here; AppendAmPmOrDayName decides how many bytes the
                // token takes.
                next = AppendAmPmOrDayName(f, i);
                break;
            case '/':
                Append(locale_.dateSeparator);
                next = i + 1;
                break;
            case ':':
                Append(locale_.timeSeparator);
                next = i + 1;
                break;
            case '\'':
            case '"': {
                // The literal is copied as it stands, so "''" appends nothing and an unclosed
                // quote takes the rest of the pattern.
                size_t close = f.find(starter, i + 1);
                if (close == std::string::npos) close = f.size();
                Append(f.substr(i + 1, close - i - 1));
                next = close < f.size() ? close + 1 : close;
                break;
            }
            default:
                // Any other character, including digits and letters such as x or b, is copied one
                // byte at a time.
                Append(std::string(1, starter));
                next = i + 1;
                break;
            }
            i = next;
        }
    }

private:
    static int TwelveHour(int hour) {
        // 0 gives 12, 13 gives 1, and 12 stays 12.
        if (hour == 0) return 12;
        return hour > 12 ? hour - 12 : hour;
    }

    // The token that starts with "a" at pos; returns where the next token starts.
    size_t AppendAmPmOrDayName(const std::string& f, size_t pos) {
        const bool afternoon = t_.hour >= 12;
        if (StartsWithNoCase(f, pos, "am/pm")) {
            // The pattern's own letters are copied with their case: "AM/PM" at 15:00 gives "PM",
            // taken from pos + 3.
            Append(f.substr(afternoon ? pos + 3 : pos, 2));
            return pos + 5;
        }
        if (StartsWithNoCase(f, pos, "a/p")) {
            Append(f.substr(afternoon ? pos + 2 : pos, 1));
            return pos + 3;
        }
        if (StartsWithNoCase(f, pos, "ampm")) {
            Append(afternoon ? locale_.timePmString : locale_.timeAmString);
            return pos + 4;
        }
        if (StartsWithNoCase(f, pos, "aaaa")) {
            Append(locale_.longDayNames[t_.dayOfWeek]);
            return pos + 4;
        }
        if (StartsWithNoCase(f, pos, "aaa")) {
            Append(locale_.shortDayNames[t_.dayOfWeek]);
            return pos + 3;
        }
        // A lone "a" that starts none of these tokens is copied unchanged.
        Append(f.substr(pos, 1));
        return pos + 1;
    }

    void AppendNumber(int value, int minDigits) {
        // The sign goes before the padding zeros: -5 with two digits gives "-05".
        std::string digits = std::to_string(value < 0 ? -value : value);
        if (digits.size() < static_cast<size_t>(minDigits))
            digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
        Append(value < 0 ? "-" + digits : digits);
    }

    // Adds text while the result has room; a character is never split.
    void Append(const std::string& text) {
        if (chars_ >= kMaxResultChars) return;
        size_t pos = 0;
        // Counts sequences, not bytes, and copies whole sequences up to the limit; a sequence cut
        // off at the end of text still counts as one character.
        while (pos < text.size() && chars_ < kMaxResultChars) {
            pos += SequenceLength(static_cast<uint8_t>(text[pos]));
            ++chars_;
        }
        out_ += text.substr(0, pos);
    }

    DateTimeParts t_;
    const platform::LocaleData& locale_;
    std::string out_;
    // Characters in out_, kept next to it so the limit needs no rescan.
    size_t chars_ = 0;
};

bool IsFormatChar(char ch) {
    // strchr would match the terminator for '\0', hence the explicit test. Plain "a" is not
    // listed, so "aaa" and "aaaa" come out of NextFormatToken as literal text.
    return ch != '\0' && std::strchr("/:cdeghmnostyz", std::tolower(static_cast<unsigned char>(ch)));
}

// Length of an am/pm token at pos, 0 when none starts there.
size_t AmPmLength(const std::string& s, size_t pos) {
    if (StartsWithNoCase(s, pos, "am/pm")) return 5;
    if (StartsWithNoCase(s, pos, "ampm")) return 4;
    if (StartsWithNoCase(s, pos, "a/p")) return 3;
    return 0;
}

// Bytes of the character at pos: a UTF-8 sequence when it is whole, else the one byte (so a
// broken sequence never takes a quote along).
size_t CharLength(const std::string& s, size_t pos) {
    // A sequence whose continuation bytes are missing or wrong counts as its lead byte alone.
    const size_t n = SequenceLength(static_cast<uint8_t>(s[pos]));
    if (pos + n > s.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<uint8_t>(s[pos + i]) & 0xC0) != 0x80) return 1;
    return n;
}

// A normalised pattern as it is built. Pieces are added while the pattern, closed, stays
// within kMaxTimeFormatLength; after the first that does not fit nothing more is added.
class NormalizedPattern {
public:
    // A null storedLength measures pieces in characters.
    explicit NormalizedPattern(PatternLength storedLength) : storedLength_(storedLength) {}

    bool Full() const { return full_; }
    bool InLiteral() const { return inLiteral_; }
    // Closes a quoted run that is still open.
    std::string Result() const { return inLiteral_ ? out_ + "'" : out_; }

    // A format token, after "''" when keepApart; a run of one letter may be cut short.
    void AddFormat(const std::string& text, bool keepApart) {
        // Closes an open quoted run, or else writes an empty "''" to keep this token apart from
        // the last one.
        std::string lead = inLiteral_ ? "'" : keepApart ? "''" : "";
        // An am/pm token is added whole or not at all. Other tokens go in one character at a time,
        // with the lead attached to the first character.
        if (AmPmLength(text, 0) > 0) {
            Add(lead + text, false);
            return;
        }
        // The lead test lets an empty text still add its lead once, as the final AddFormat("",
        // true) needs.
        for (size_t i = 0; i < text.size() || !lead.empty(); ++i) {
            if (!Add(lead + text.substr(i, 1), false)) return;
            lead.clear();
        }
    }

    // Literal text in "'", character by character; an apostrophe closes the quoted run,
    // stands in double quotes and reopens the run.
    void AddLiteral(const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const size_t n = CharLength(text, i);
            std::string piece = inLiteral_ ? "" : "'";
            // "it's" becomes 'it'"'"'s once Result closes it; each piece opens a quote only when
            // none is open.
            piece += text[i] == '\'' ? std::string("'\"'\"'") : text.substr(i, n);
            if (!Add(piece, true)) return;
            i += n;
        }
    }

private:
    size_t Length(const std::string& piece) const {
        if (storedLength_) return storedLength_(piece);
        size_t chars = 0;
        for (size_t i = 0; i < piece.size(); i += CharLength(piece, i)) ++chars;
        return chars;
    }

    // Adds piece, which leaves the pattern in literal text when literal, if it still fits.
    bool Add(const std::string& piece, bool literal) {
        const size_t length = Length(piece);
        // Room is kept for the closing "'" that Result adds to literal text. Once one piece fails,
        // every later one fails too, even a shorter one, so the result stays a head of the
        // pattern: with 253 used, a literal "x" fits at 255, and a following "y" does not.
        if (full_ || used_ + length + (literal ? Length("'") : 0) > kMaxTimeFormatLength) {
            full_ = true;
            return false;
        }
        out_ += piece;
        used_ += length;
        inLiteral_ = literal;
        return true;
    }

    PatternLength storedLength_;
    std::string out_;
    size_t used_ = 0;
    bool inLiteral_ = false;
    bool full_ = false;
};

}  // namespace

std::string FormatDateTimeStr(const std::string& format, double dateTime,
                              const platform::LocaleData& locale) {
    DateTimeFormatter formatter(dateTime, locale);
    // "C" is the same token as "c" once upper-cased.
    formatter.AppendFormat(format.empty() ? std::string("C") : format, 0);
    return formatter.Result();
}

bool NextFormatToken(std::string& rest, FormatToken& token) {
    if (rest.empty()) return false;
    size_t end;
    const char first = rest[0];
    if (size_t ampm = AmPmLength(rest, 0)) {
        token = {rest.substr(0, ampm), true};
        end = ampm;
    } else if (IsFormatChar(first)) {
        // The run is case-insensitive, so "Mm" is one token, and "//" is one token too.
        end = RunLength(rest, 0);
        token = {rest.substr(0, end), true};
    } else if (first == '\'' || first == '"') {
        size_t close = rest.find(first, 1);
        if (close == std::string::npos) {
            token = {rest.substr(1), false};
            end = rest.size();
        } else {
            token = {rest.substr(1, close - 1), false};
            end = close + 1;
        }
    } else {
        // Stops at a quote, a format character or the start of an am/pm token; stepping by
        // sequence length can overshoot the end, hence the clamp below.
        end = 0;
        while (end < rest.size()) {
            const char ch = rest[end];
            if (ch == '\'' || ch == '"' || IsFormatChar(ch) || AmPmLength(rest, end) > 0) break;
            end += SequenceLength(static_cast<uint8_t>(ch));
        }
        end = std::min(end, rest.size());
        token = {rest.substr(0, end), false};
    }
    rest.erase(0, end);
    // Applied after every cut, so callers see the first token plus at most 255 characters after
    // it.
    rest.resize(OffsetOfChar(rest, kMaxRestChars));
    return true;
}

std::string NormalizeTimeFormat(const std::string& pattern, PatternLength storedLength) {
    NormalizedPattern out(storedLength);
    std::string rest = pattern;
    bool keepApart = false;
    FormatToken token;
    while (!out.Full() && NextFormatToken(rest, token)) {
        bool literal = !token.isFormat;
        if (token.isFormat) {
            const char lead = static_cast<char>(std::tolower(static_cast<unsigned char>(token.text[0])));
            // These tokens are quoted as text: "hh:nn:ss.zzz" becomes "hh:nn:ss'.zzz'", with "."
            // opening the quoted run and "zzz" joining it.
            if (std::strchr("cegtz", lead)) literal = true;
            // A whole-date run such as "ddddd" becomes the long day name.
            if (lead == 'd' && token.text.size() > 4) token.text = "dddd";
        }
        if (!literal) {
            out.AddFormat(token.text, keepApart);
            keepApart = false;
        } else if (!token.text.empty()) {
            out.AddLiteral(token.text);
            keepApart = false;  // the quotes around the text keep its neighbours apart
        } else if (!out.InLiteral()) {
            // An empty quoted text between two format tokens keeps them apart ("m''mm" is the
            // month twice, not "mmm"); next to literal text it is not needed, so the quotes
            // around an apostrophe ('"'"') read back as written.
            keepApart = true;
        }
    }
    // An empty quote still pending at the end is written out as well.
    if (keepApart) out.AddFormat("", true);
    return out.Result();
}

bool HasAmPmToken(const std::string& pattern) {
    std::string rest = pattern;
    FormatToken token;
    while (NextFormatToken(rest, token)) {
        if (!token.isFormat) continue;
        // Quoted "am/pm" text is literal and was skipped above, so only unquoted tokens count.
        const std::string lower = platform::ToAsciiLower(token.text);
        if (lower == "am/pm" || lower == "a/p" || lower == "ampm") return true;
    }
    return false;
}
