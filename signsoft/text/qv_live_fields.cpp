/*
 * Stores the live-field formats in records whose texts are ANSI byte-length strings, turns each
 * format into the text it shows (a time pattern through FormatDateTimeStr, a sensor reading, or a
 * count-down or custom counter), and, for the three list classes, measures and draws those texts.
 * Each list's SampleText gives the text at its sample value. GetItemMetrics adds up the widest
 * text each part of the format can show and passes that width to Finish, which takes A and C from
 * the sample text and the height from the font. DrawItem draws the same sample text centred in the
 * width that GetItemMetrics returned.
 */
#include "signsoft/text/qv_live_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/file_time.h"
#include "platform/core/text.h"
#include "signsoft/base/date_time_format.h"
#include "signsoft/sign/glyph_metrics.h"
#include "signsoft/sign/qv_color.h"
#include "signsoft/base/stream_strings.h"

using platform::Stream;

namespace {
// An empty record returns keep, the field's current text, instead of an empty one; the read
// methods pass the value being replaced, so an empty stored text leaves it as it was.
std::string ReadAnsiByteLenStr(Stream& stream, const std::string& keep) {
    std::string raw;
    ReadByteLenStr(stream, raw);
    return raw.empty() ? keep : platform::AnsiToUtf8(raw);
}

// The text is cut with platform::CutAnsi to kAnsiRecordBytes (255), so the length fits the
// record's single length byte.
void WriteAnsiByteLenStr(Stream& stream, const std::string& utf8) {
    WriteByteLenStr(stream, platform::CutAnsi(platform::Utf8ToAnsi(utf8), kAnsiRecordBytes));
}

// Every ANSI code page keeps ASCII as it is; only other characters need converting.
size_t AnsiLength(const std::string& piece) {
    // ASCII is the same in every ANSI code page, so an all-ASCII piece needs no conversion:
    // "yyyy/m/d" counts 8 bytes either way.
    if (std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return piece.size();
    return platform::Utf8ToAnsi(piece).size();
}
}  // namespace

// A text fits only if converting it to ANSI and back gives the same UTF-8, and the ANSI form has
// at most kAnsiRecordBytes bytes; characters are checked before length.
std::string AnsiRecordRefusal(const std::string& field, const std::string& utf8) {
    const std::string ansi = platform::Utf8ToAnsi(utf8);
    if (platform::AnsiToUtf8(ansi) != utf8) {
        // Name the first character the code page turns into something else.
        const std::u16string text = platform::Utf8ToUtf16(utf8);
        for (size_t i = 0; i < text.size(); ++i) {
            // A high surrogate followed by another unit is tested together with it as one
            // character; a high surrogate at the very end is tested alone.
            const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size();
            const std::string one = platform::Utf16ToUtf8(text.substr(i, pair ? 2 : 1));
            if (platform::AnsiToUtf8(platform::Utf8ToAnsi(one)) != one)
                return field + " holds a character the code page " + platform::AnsiCodePage() + " lacks: " + one + ".";
            // Skips the low surrogate that was tested with its high one.
            if (pair) ++i;
        }
        // Reached when every character converts back on its own but the whole text does not.
        return field + " holds characters the code page " + platform::AnsiCodePage() + " lacks.";
    }
    // Length is counted in ANSI bytes, not characters: in a code page with two-byte characters,
    // 130 such characters make 260 bytes and are refused.
    if (ansi.size() > kAnsiRecordBytes)
        return field + " is " + std::to_string(ansi.size()) + " bytes long in the code page " +
               platform::AnsiCodePage() + "; a message keeps at most " + std::to_string(kAnsiRecordBytes) + ".";
    return {};
}

// ---- TQVTimeFormat

TQVTimeFormat::TQVTimeFormat() { SetFormat(kDefaultFormat); }

// The record keeps 255 bytes of the pattern in the ANSI code page; a pattern kept within
// them is written whole and reads back as it is.
void TQVTimeFormat::SetFormat(const std::string& pattern) { format_ = NormalizeTimeFormat(pattern, AnsiLength); }

// Flags take 4 bytes, then the pattern as a byte-length ANSI string.
void TQVTimeFormat::WriteToStream(Stream& stream) const {
    stream.WriteU32(Flags);
    WriteAnsiByteLenStr(stream, format_);
}

void TQVTimeFormat::ReadFromStream(Stream& stream) {
    Flags = stream.ReadU32();
    // The current pattern is passed as keep, so an empty stored pattern keeps it; either way the
    // result goes through SetFormat and is normalized.
    SetFormat(ReadAnsiByteLenStr(stream, format_));
}

std::string TQVTimeFormat::Text(double dateTime, const platform::LocaleData& systemLocale,
                                const platform::LocaleData& userLocale) const {
    return FormatDateTimeStr(format_, dateTime, Locale(systemLocale, userLocale));
}

// ---- TQVTempFormat

void TQVTempFormat::WriteToStream(Stream& stream) const {
    // Layout: a 4-byte head of flags, unit, a zero byte and digits, then unit and digits again and
    // the decimals, 7 bytes in all, which is the list's MinRecordSize; SensorType follows only
    // when Version is above 0.
    stream.WriteU8(Flags);
    stream.WriteU8(Unit);
    stream.WriteU8(0);
    stream.WriteU8(static_cast<uint8_t>(Digits));
    stream.WriteU8(Unit);
    stream.WriteU8(static_cast<uint8_t>(Digits));
    stream.WriteU8(static_cast<uint8_t>(Decimals));
    if (Version > 0) stream.WriteU32(SensorType);
}

void TQVTempFormat::ReadFromStream(Stream& stream) {
    uint8_t head[4];
    // Only the flags byte of the head is used; unit and digits are taken from the bytes that
    // restate them.
    stream.ReadExact(head, 4);
    Flags = head[0];
    // The single bytes that follow restate unit and digits; they are the ones that count.
    Unit = stream.ReadU8();
    Digits = stream.ReadU8();
    Decimals = stream.ReadU8();
    // SensorType is stored in 32 bits; only its low byte is kept.
    if (Version > 0) SensorType = static_cast<uint8_t>(stream.ReadU32());
}

std::string TQVTempFormat::Unknown() const {
    std::string s(Digits, '?');
    if (Decimals > 0) s += "." + std::string(Decimals, '?');
    return s;
}

std::string TQVTempFormat::UnitSuffix() const {
    if (!(Flags & kShowUnit)) return {};
    // Humidity shows "%" whatever Unit holds; Unit values other than 1 and 2 show Celsius.
    if (SensorType == 1) return "%";
    switch (Unit) {
        case 1: return "\u00B0F";
        case kKelvin: return "K";
        default: return "\u00B0C";
    }
}

double TQVTempFormat::SampleReading() const {
    if (SensorType == 1) return 60;
    switch (Unit) {
        case 1: return 68;
        case kKelvin: return 293;
        default: return 20;
    }
}

std::string TQVTempFormat::TextFromReal(double value) const {
    // Values of 1000 or more, and NaN, show the unknown form; negative values have no lower bound
    // here.
    if (value >= 1000 || std::isnan(value)) return Unknown() + UnitSuffix();
    // snprintf runs twice: first with no buffer to learn the length, then to fill a string of that
    // length; size()+1 lets it write its terminator into the string's own terminating slot.
    const int n = std::snprintf(nullptr, 0, "%*.*f", static_cast<int>(Digits), static_cast<int>(Decimals), value);
    std::string s(static_cast<size_t>(n), '\0');
    // Digits is the width of the whole field, decimals and sign included: Digits 3 and Decimals 0
    // turn 5.0 into "  5", while Digits 3 and Decimals 1 turn 21.456 into "21.5", four characters
    // with no padding.
    std::snprintf(s.data(), s.size() + 1, "%*.*f", static_cast<int>(Digits), static_cast<int>(Decimals), value);
    return s + UnitSuffix();
}

std::string TQVTempFormat::TextFromHundredths(int32_t hundredths) const {
    // Only readings within ±99.99 are shown; anything beyond gives the unknown form.
    if (hundredths < -9999 || hundredths > 9999) return Unknown() + UnitSuffix();
    std::string s;
    // Kelvin readings never show a minus sign.
    if (hundredths < 0 && Unit != kKelvin) s = "-";
    const int a = std::abs(hundredths);
    // The whole part is not padded, and is cut to its first Digits characters.
    s += std::to_string(a / 100).substr(0, Digits);
    if (Decimals > 0) {
        char frac[3];
        // The fraction is cut, not rounded: with Decimals 1, -2159 gives "-21.5".
        std::snprintf(frac, sizeof frac, "%02d", a % 100);
        s += "." + std::string(frac).substr(0, Decimals);
    }
    return s + UnitSuffix();
}

// ---- TQVDecounter

TQVDecounter::TQVDecounter() {
    int year, month, day;
    platform::DecodeDate(platform::NowDateTime(), year, month, day);
    // The default reference is 1 January of the year after today's date, so a new count-down
    // counts to the next new year.
    ReferenceTime = platform::EncodeDate(year + 1, 1, 1);
}

// Layout: flags, mode, two zero bytes, mode again, digits and the 8-byte reference, 14 bytes, the
// list's MinRecordSize; all 8 word pairs follow only with custom words, and origin, step and
// interval only in dmCustom.
void TQVDecounter::WriteToStream(Stream& stream) const {
    stream.WriteU8(Flags);
    stream.WriteU8(Mode);
    stream.WriteU8(0);
    stream.WriteU8(0);
    stream.WriteU8(Mode);
    stream.WriteU8(static_cast<uint8_t>(Digits));
    stream.WriteDouble(ReferenceTime);
    if (Flags & dfCustomWords) {
        for (size_t i = 0; i < SingularWords.size(); ++i) {
            WriteAnsiByteLenStr(stream, SingularWords[i]);
            WriteAnsiByteLenStr(stream, PluralWords[i]);
        }
    }
    if (Mode == dmCustom) {
        stream.WriteU64(static_cast<uint64_t>(Origin));
        stream.WriteU32(Step);
        stream.WriteU32(Interval);
    }
}

void TQVDecounter::ReadFromStream(Stream& stream) {
    uint8_t head[4];
    // Only the flags byte of the head is used; the mode is read from the byte that restates it.
    stream.ReadExact(head, 4);
    Flags = head[0];
    Mode = stream.ReadU8();
    Digits = stream.ReadU8();
    ReferenceTime = stream.ReadDouble();
    if (Flags & dfCustomWords) {
        for (size_t i = 0; i < SingularWords.size(); ++i) {
            // Passing the current word as keep makes an empty stored word leave it unchanged.
            SingularWords[i] = ReadAnsiByteLenStr(stream, SingularWords[i]);
            PluralWords[i] = ReadAnsiByteLenStr(stream, PluralWords[i]);
        }
    }
    if (Mode == dmCustom) {
        Origin = static_cast<int64_t>(stream.ReadU64());
        Step = stream.ReadU32();
        Interval = stream.ReadU32();
        if (Interval == 0) Interval = kDefaultInterval;
    }
}

bool TQVDecounter::operator==(const TQVDecounter& other) const {
    if (Flags != other.Flags || Mode != other.Mode || Digits != other.Digits ||
        ReferenceTime != other.ReferenceTime)
        return false;
    // Words count only when custom words are in use, and the counter fields only in dmCustom, so
    // unused fields never make two decounters differ.
    if ((Flags & dfCustomWords) &&
        (SingularWords != other.SingularWords || PluralWords != other.PluralWords))
        return false;
    if (Mode == dmCustom &&
        (Origin != other.Origin || Step != other.Step || Interval != other.Interval))
        return false;
    return true;
}

namespace {
// Milliseconds per day, hour, minute and second, indexed like dmDays to dmSeconds.
constexpr int64_t kUnitMilliseconds[4] = {86400000, 3600000, 60000, 1000};

// Rounds days to whole milliseconds and clamps to half the int64_t range, so later sums cannot
// overflow; NaN fails the first test and gives the low bound.
int64_t Milliseconds(double days) {
    const double ms = std::round(days * 86400000.0);
    if (!(ms > -9.0e18)) return INT64_MIN / 2;  // also NaN
    if (ms > 9.0e18) return INT64_MAX / 2;
    return static_cast<int64_t>(ms);
}
}  // namespace

int64_t TQVDecounter::DirectedMilliseconds(double t) const {
    const int64_t ms = (Flags & dfCountUp) ? Milliseconds(t - ReferenceTime)
                                           : Milliseconds(ReferenceTime - t);
    // A negative span, a count-down past its reference or a count-up before it, gives 0, so the
    // count stops at zero.
    return ms < 0 ? 0 : ms;
}

int TQVDecounter::AutoUnit(double t) const {
    // Seconds are cut, not rounded: 59.9 s still counts in seconds, 3599 s in minutes, 90000 s in
    // days.
    const int64_t seconds = DirectedMilliseconds(t) / 1000;
    if (seconds < 60) return dmSeconds;
    if (seconds < 3600) return dmMinutes;
    if (seconds < 86400) return dmHours;
    return dmDays;
}

int64_t TQVDecounter::Count(int unit, double t) const {
    if (unit < 0 || unit > 3) return 0;
    const int64_t ms = DirectedMilliseconds(t);
    int64_t count = ms / kUnitMilliseconds[unit];
    // 90 minutes, 5,400,000 ms, in hours is 1; with dfPartialUnit the started second hour makes it
    // 2.
    if ((Flags & dfPartialUnit) && ms % kUnitMilliseconds[unit] != 0) ++count;
    return count;
}

std::string TQVDecounter::UnitWord(int unit, bool plural) const {
    if (Flags & dfCustomWords) {
        if (unit < 0 || unit > 3) return {};
        return plural ? PluralWords[unit] : SingularWords[unit];
    }
    static const char* const kSingular[4] = {" day", " hour", " minute", " second"};
    static const char* const kPlural[4] = {" days", " hours", " minutes", " seconds"};
    if (unit < 0 || unit > 3) return {};
    return plural ? kPlural[unit] : kSingular[unit];
}

std::string TQVDecounter::CountText(int64_t count, int unit, bool withUnitWord) const {
    std::string s = std::to_string(count);
    // Digits 3 and count 7 give "007" with dfLeadingZeros; a count longer than Digits, such as
    // 1234, shows "---".
    if ((Flags & dfLeadingZeros) && s.size() < Digits) s.insert(0, Digits - s.size(), '0');
    if (s.size() > Digits) s.assign(Digits, '-');
    // Only counts above 1 use the plural word, so 0 and 1 take the singular one.
    if (withUnitWord && (Flags & dfUnitWord)) s += UnitWord(unit, count > 1);
    return s;
}

std::string TQVDecounter::Text(double t) const {
    auto clock = [](int64_t seconds, bool withSeconds) {
        char buf[64];
        // Hours wrap at 24 and minutes and seconds at 60, so whole days are not shown by the clock
        // part.
        const long long h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
        if (withSeconds)
            std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, s);
        else
            std::snprintf(buf, sizeof buf, "%02lld:%02lld", h, m);
        return std::string(buf);
    };
    switch (Mode) {
        case dmDays:
        case dmHours:
        case dmMinutes:
        case dmSeconds:
            return CountText(Count(Mode, t), Mode, true);
        case dmAuto: {
            const int unit = AutoUnit(t);
            return CountText(Count(unit, t), unit, true);
        }
        case dmHMS:
        case dmHM: {
            return clock(Count(dmSeconds, t), Mode == dmHMS);
        }
        case dmMS: {
            char buf[32];
            const int64_t seconds = Count(dmSeconds, t);
            // Minutes wrap at 60, so hours are dropped.
            std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60 % 60),
                          static_cast<long long>(seconds % 60));
            return buf;
        }
        case dmDHM:
        case dmDHMS: {
            const int64_t seconds = Count(dmSeconds, t);
            // The days go through CountText, with its padding, dashes and day word, followed by
            // the clock time of the rest.
            return CountText(seconds / 86400, dmDays, true) + " " + clock(seconds, Mode == dmDHMS);
        }
        case dmCustom: {
            // The seconds run from ReferenceTime forward whatever dfCountUp says; direction only
            // chooses adding or subtracting.
            int64_t s = Milliseconds(t - ReferenceTime) / 1000;
            const int64_t interval = Interval ? Interval : kDefaultInterval;
            // Makes the division round down for times before the reference: with Interval 10 and
            // Step 1, s = -1 becomes -10 and counts -1 instead of 0.
            if (s < 0) s -= interval - 1;
            // 128-bit arithmetic keeps s * Step from overflowing. With Origin 10000000, Step 1 and
            // Interval 10, counting down 25 s after the reference gives 10000000 - 2; with Digits
            // 3 that shows "---".
            const __int128 n = static_cast<__int128>(s) * Step / interval;
            __int128 value = (Flags & dfCountUp) ? Origin + n : Origin - n;
            // The value is held between 0 and INT64_MAX before CountText.
            if (value < 0) value = 0;
            if (value > INT64_MAX) value = INT64_MAX;
            return CountText(static_cast<int64_t>(value), dmCustom, false);
        }
        default:
            return {};
    }
}

// ---- measuring

namespace {

std::u16string U16(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

// The widest of the digits, "?" and "-".
int32_t WidestDigit(TTextMeasurer& dc) {
    int32_t w = 0;
    // Each character is measured alone, so the widest single character decides the width of every
    // digit place.
    for (char16_t c : std::u16string(u"0123456789?-")) w = std::max(w, dc.TextWidth(std::u16string(1, c)));
    return w;
}

// A run of characters of total width `width` and `chars` characters, each followed by the
// character spacing (and 2 pixels with an outline) except the last one's spacing.
struct WidthSum {
    int32_t width = 0;
    int32_t chars = 0;
    void Add(int32_t w, int32_t n) {
        width += w;
        chars += n;
    }
    // The outline's 2 pixels stay on the last character; only its spacing is dropped: width 30, 3
    // characters, spacing 2 and an outline give 30 + 3·4 - 2 = 40.
    int32_t Total(int32_t spacing, bool outline) const {
        if (chars == 0) return width;
        return width + chars * (spacing + (outline ? 2 : 0)) - spacing;
    }
};

int32_t WidestOf(TTextMeasurer& dc, const std::string* names, size_t count, int32_t& chars) {
    int32_t widest = 0;
    chars = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::u16string n = U16(names[i]);
        const int32_t w = dc.TextWidth(n);
        // With equal widths the later name wins; chars is the winner's length in UTF-16 units, and
        // stays 0 when count is 0.
        if (w >= widest) {
            widest = w;
            chars = static_cast<int32_t>(n.size());
        }
    }
    return widest;
}

// Width from the widest form; A, B and C from the sample text; height from the font.
TGlyphMetrics Finish(int flags, TTextMeasurer& dc, bool outline, bool growHeight, int32_t width,
                     const std::string& sample) {
    TGlyphMetrics m;
    m.Width = width;
    // Without kMetricsAbc, or with an empty sample, B is the whole width and A and C stay at their
    // defaults.
    m.B = width;
    if (flags & kMetricsAbc) {
        const std::u16string text = U16(sample);
        if (!text.empty()) {
            m.A = dc.CharWidths(text.front()).A;
            m.C = dc.CharWidths(text.back()).C;
            // A comes from the sample's first character and C from its last; B is what remains of
            // the measured width.
            m.B = width - m.A - m.C;
        }
    }
    if (flags & (kMetricsHeight | kMetricsVertical)) {
        const TGlyphMetrics f = dc.FontMetrics();
        // An outline adds one pixel above and one below, but only where growHeight is set;
        // count-downs pass false.
        const int grow = outline && growHeight ? 1 : 0;
        m.Height = f.Height + 2 * grow;
        m.Ascent = f.Ascent + grow;
        m.Descent = f.Descent + grow;
    }
    return SelectMetrics(flags, m);
}

}  // namespace

std::string TQVTimeFormats::SampleText(size_t index) const {
    // en-US stands in for whichever locale pointer is null.
    const auto& fallback = platform::GetLocaleData(platform::kLocaleEnUs);
    return Items(index).Text(SampleDateTime, SystemLocale ? *SystemLocale : fallback,
                             UserLocale ? *UserLocale : fallback);
}

TGlyphMetrics TQVTimeFormats::GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const {
    const TQVTimeFormat& item = Items(index);
    const auto& fallback = platform::GetLocaleData(platform::kLocaleEnUs);
    const platform::LocaleData& locale =
        item.Locale(SystemLocale ? *SystemLocale : fallback, UserLocale ? *UserLocale : fallback);
    const int32_t w = WidestDigit(dc);
    WidthSum sum;
    auto text = [&](const std::string& s) {
        const std::u16string u = U16(s);
        sum.Add(dc.TextWidth(u), static_cast<int32_t>(u.size()));
    };
    std::string rest = item.Format();
    FormatToken token;
    while (NextFormatToken(rest, token)) {
        if (!token.isFormat) {
            text(token.text);
            continue;
        }
        std::string lower = token.text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char first = lower.empty() ? '\0' : lower[0];
        int32_t chars = 0;
        // The token's own letters are measured with their case, the halves at 0 and 3 of "am/pm",
        // and the wider half counts as two characters.
        if (lower == "am/pm") {
            const std::u16string a = U16(token.text.substr(0, 2)), p = U16(token.text.substr(3, 2));
            sum.Add(std::max(dc.TextWidth(a), dc.TextWidth(p)), 2);
        } else if (lower == "a/p") {
            const std::u16string a = U16(token.text.substr(0, 1)), p = U16(token.text.substr(2, 1));
            sum.Add(std::max(dc.TextWidth(a), dc.TextWidth(p)), 1);
        } else if (lower == "ampm") {
            const std::string names[2] = {locale.timeAmString, locale.timePmString};
            const int32_t widest = WidestOf(dc, names, 2, chars);
            sum.Add(widest, chars);
        } else if (first == '/') {
            text(locale.dateSeparator);
        } else if (first == ':') {
            text(locale.timeSeparator);
        } else if (first == 'y' && lower.size() >= 3) {
            // Year tokens of three or more letters count as four widest digits.
            sum.Add(4 * w, 4);  // a four-digit year
        } else if (first == 'm' && lower.size() >= 3) {
            // Three letters measure the short month names, more measure the long ones; "m" and
            // "mm" fall to the two-digit case.
            const auto& names = lower.size() == 3 ? locale.shortMonthNames : locale.longMonthNames;
            const int32_t widest = WidestOf(dc, names.data(), names.size(), chars);
            sum.Add(widest, chars);
        } else if (first == 'd' && lower.size() >= 3) {
            const auto& names = lower.size() == 3 ? locale.shortDayNames : locale.longDayNames;
            const int32_t widest = WidestOf(dc, names.data(), names.size(), chars);
            sum.Add(widest, chars);
        } else {
            // Every other format token counts as two widest digits.
            sum.Add(2 * w, 2);
        }
    }
    return Finish(flags, dc, outline, true, sum.Total(CharSpacing, outline), SampleText(index));
}

std::string TQVTempFormats::SampleText(size_t index) const {
    const TQVTempFormat& item = Items(index);
    return item.TextFromReal(item.SampleReading());
}

TGlyphMetrics TQVTempFormats::GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const {
    const TQVTempFormat& item = Items(index);
    const int32_t w = WidestDigit(dc);
    const int32_t digits = static_cast<int32_t>(item.Digits + item.Decimals);
    // Each of Digits plus Decimals places is a widest digit with spacing and outline: Digits 3 and
    // Decimals 1 give 4 places.
    int32_t width = digits * (w + CharSpacing) + (outline ? 2 * digits : 0);
    // A minus sign, the point when there are decimals, and the unit suffix are measured together
    // as one string, each adding spacing and outline.
    const std::u16string extra = U16("-" + std::string(item.Decimals > 0 ? "." : "") + item.UnitSuffix());
    width += dc.TextWidth(extra) + static_cast<int32_t>(extra.size()) * (CharSpacing + (outline ? 2 : 0));
    width -= CharSpacing;
    return Finish(flags, dc, outline, true, width, SampleText(index));
}

std::string TQVDecounterList::SampleText(size_t index) const { return Items(index).Text(SampleDateTime); }

TGlyphMetrics TQVDecounterList::GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const {
    const TQVDecounter& item = Items(index);
    const int32_t w = WidestDigit(dc);
    const int32_t digit = std::max(w, dc.TextWidth(u"-"));
    const int32_t colon = dc.TextWidth(u":");
    const int32_t o = outline ? 2 : 0;
    auto unitCount = [&](int mode) {
        int32_t width = static_cast<int32_t>(item.Digits) * (digit + CharSpacing + o);
        if ((item.Flags & TQVDecounter::dfUnitWord) && mode != TQVDecounter::dmCustom) {
            int32_t widest = 0;
            for (int unit = 0; unit < 4; ++unit)
                if (mode == TQVDecounter::dmAuto || unit == mode)
                    widest = std::max(widest, dc.TextWidth(U16(item.UnitWord(unit, true))));
            width += widest;
        }
        return width - CharSpacing;
    };
    int32_t width = 0;
    switch (item.Mode) {
        case TQVDecounter::dmHMS:
        case TQVDecounter::dmDHMS:
            // Eight characters, six digits and two colons, with seven gaps between them, and 2
            // outline pixels each: 16.
            width = 6 * w + 2 * colon + 7 * CharSpacing + (outline ? 16 : 0);
            break;
        case TQVDecounter::dmHM:
        case TQVDecounter::dmMS:
        case TQVDecounter::dmDHM:
            // Five characters, four digits and a colon, with four gaps, and 10 outline pixels.
            width = 4 * w + colon + 4 * CharSpacing + (outline ? 10 : 0);
            break;
        default:
            width = unitCount(item.Mode);
            break;
    }
    // The day modes add the width of the days count and its word to the clock width.
    if (item.Mode == TQVDecounter::dmDHM || item.Mode == TQVDecounter::dmDHMS) width += unitCount(TQVDecounter::dmDays);
    return Finish(flags, dc, outline, false, width, SampleText(index));
}

// ---- drawing

namespace {

// Draws text centred in metrics.Width from x, each character in color with its own
// widths, the pen moving on by the character's width and the spacing.
void DrawFieldText(platform::DeviceContext& dc, TQVColor* color, int x, int y, platform::COLORREF outlineColor,
                   bool outline, const TGlyphMetrics& metrics, int32_t spacing, const std::string& utf8) {
    // Nothing is drawn without a color or text.
    if (!color) return;
    const std::u16string text = platform::Utf8ToUtf16(utf8);
    if (text.empty()) return;
    int32_t width = -spacing;
    for (char16_t ch : text) {
        TGlyphMetrics m;
        GetGlyphMetrics(kMetricsWidth, dc, ch, outline, m);
        width += m.Width + spacing;
    }
    // The text is centred by its own width: a metrics width of 100 and a text of 80 start the pen
    // at x + 10.
    int pen = x + (metrics.Width - width) / 2;
    for (char16_t ch : text) {
        TGlyphMetrics m;
        GetGlyphMetrics(kMetricsAbc | kMetricsVertical, dc, ch, outline, m);
        color->DrawGlyph(dc, pen, y, outlineColor, outline, m, ch);
        pen += m.Width + spacing;
    }
}

}  // namespace

void TQVTimeFormats::DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                              const TGlyphMetrics& metrics, size_t index) const {
    // Draws the sample text, the same text whose first and last characters gave A and C.
    DrawFieldText(dc, Color, x, y, outlineColor, outline, metrics, CharSpacing, SampleText(index));
}

void TQVTempFormats::DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                              const TGlyphMetrics& metrics, size_t index) const {
    DrawFieldText(dc, Color, x, y, outlineColor, outline, metrics, CharSpacing, SampleText(index));
}

void TQVDecounterList::DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor,
                                bool outline, const TGlyphMetrics& metrics, size_t index) const {
    DrawFieldText(dc, Color, x, y, outlineColor, outline, metrics, CharSpacing, SampleText(index));
}
