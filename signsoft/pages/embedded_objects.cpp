/*
 * Turns each live field of a page into stream records. WriteEmbeddedObjects writes the page
 * background and then one field at a time. WriteField picks the time, temperature or counter
 * format by its dynamic type and builds a code string with TimeCode, TempCode or CounterCode. It
 * also builds the field's glyph set, and WriteKindRecord measures and draws each glyph of that set
 * in the field's font and colour and appends its picture. The sign can then compose the field's
 * text from those glyphs.
 */
#include "signsoft/pages/embedded_objects.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/core/text.h"
#include "platform/gdi/device_context.h"
#include "signsoft/base/date_time_format.h"
#include "signsoft/sign/glyph_metrics.h"
#include "signsoft/pictures/pixel_streams.h"
#include "signsoft/sign/qv_color.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// Glyph sets: each character is both a glyph code and, unless replaced below, the text drawn for
// it.
constexpr char kDigitsAndSeparators[] = "0123456789/:";
constexpr char kTempGlyphs[] = "0123456789?-.CFKP";
constexpr char kCounterGlyphs[] = "0123456789-DHMSdhms: ";

// Writes only the four tag characters, without the terminating zero.
void WriteTag(platform::Stream& stream, const char* tag) { stream.Write(tag, 4); }

// One glyph of a field's glyph set: the code the sign asks for and the text drawn for it.
struct GlyphText {
    uint32_t code;
    std::u16string text;
};

// The code is the character's byte value and the text is that same single character.
std::vector<GlyphText> PlainGlyphs(const char* chars) {
    std::vector<GlyphText> glyphs;
    for (const char* c = chars; *c; ++c)
        glyphs.push_back({static_cast<uint8_t>(*c), std::u16string(1, static_cast<char16_t>(*c))});
    return glyphs;
}

std::vector<GlyphText> TimeGlyphs(const TTimeCode& code, const platform::LocaleData& locale) {
    std::vector<GlyphText> glyphs = PlainGlyphs(kDigitsAndSeparators);
    // Indices 10 and 11 are '/' and ':' in kDigitsAndSeparators, so the sign's separator glyphs
    // show the locale's separators.
    glyphs[10].text = platform::Utf8ToUtf16(locale.dateSeparator);
    glyphs[11].text = platform::Utf8ToUtf16(locale.timeSeparator);
    if (code.HasAmPm) {
        glyphs.push_back({'a', platform::Utf8ToUtf16(code.AmText)});
        glyphs.push_back({'p', platform::Utf8ToUtf16(code.PmText)});
    }
    // Literal i gets glyph 128 + i, matching the character TimeCode put into the code for it.
    for (size_t i = 0; i < code.Literals.size(); ++i)
        glyphs.push_back({static_cast<uint32_t>(128 + i), platform::Utf8ToUtf16(code.Literals[i])});
    // Name glyphs are added only when the code uses their letter; for example a code with 'w' gets
    // the short day names as glyphs 208, 209 and so on.
    auto names = [&](char letter, uint32_t first, const auto& list) {
        if (code.Code.find(letter) == std::string::npos) return;
        for (size_t i = 0; i < list.size(); ++i)
            glyphs.push_back({static_cast<uint32_t>(first + i), platform::Utf8ToUtf16(list[i])});
    };
    names('w', 208, locale.shortDayNames);
    names('W', 216, locale.longDayNames);
    names('e', 224, locale.shortMonthNames);
    names('E', 240, locale.longMonthNames);
    return glyphs;
}

std::vector<GlyphText> TempGlyphs() {
    std::vector<GlyphText> glyphs = PlainGlyphs(kTempGlyphs);
    for (auto& g : glyphs) {
        // The codes 'C' and 'F' draw a degree sign before the letter, and 'P' draws a percent
        // sign; 'K' and the rest draw themselves.
        if (g.code == 'C') g.text = u"\u00B0C";
        if (g.code == 'F') g.text = u"\u00B0F";
        if (g.code == 'P') g.text = u"%";
    }
    return glyphs;
}

std::vector<GlyphText> CounterGlyphs(const TQVDecounter& counter) {
    std::vector<GlyphText> glyphs = PlainGlyphs(kCounterGlyphs);
    static constexpr char kUnits[] = "DHMS";
    for (auto& g : glyphs) {
        // The upper-case unit letters D, H, M and S take the counter's unit word with false, and
        // their lower-case forms take it with true.
        for (int unit = 0; unit < 4; ++unit) {
            if (g.code == static_cast<uint32_t>(kUnits[unit]))
                g.text = platform::Utf8ToUtf16(counter.UnitWord(unit, false));
            if (g.code == static_cast<uint32_t>(std::tolower(kUnits[unit])))
                g.text = platform::Utf8ToUtf16(counter.UnitWord(unit, true));
        }
    }
    return glyphs;
}

// Writes a glyph picture drawn in full colour as what the sign shows.
void WritePicture(platform::Bitmap& picture, platform::Stream& stream) {
    // An empty picture writes nothing at all.
    if (picture.IsEmpty()) return;
    ToSignPixels(picture);
    // Colour types below 3 are written as 4 bit planes, the others as packed 24-bit rows.
    if (SignColorType < 3)
        WriteBitPlanes(4, picture, stream);
    else
        PackPixelRows(24, picture, stream);
}

// The kind record of one field: tag, box, code and glyph set.
void WriteKindRecord(const TEmbeddedObject& field, const char* tag, const std::string& code,
                     const std::vector<GlyphText>& glyphs, const std::string& fontFile, platform::Stream& stream) {
    // The code's length goes out as one byte, so a longer code cannot be written.
    if (code.size() > 255) throw platform::Exception("The live field's code is too long.");
    WriteTag(stream, tag);
    stream.WriteU16(static_cast<uint16_t>(field.Left));
    stream.WriteU16(static_cast<uint16_t>(field.Top));
    stream.WriteU16(static_cast<uint16_t>(field.Right));
    stream.WriteU16(static_cast<uint16_t>(field.Bottom));
    stream.WriteU8(static_cast<uint8_t>(code.size()));
    stream.Write(code.data(), code.size());

    platform::Bitmap picture(1, 1, 24);
    platform::DeviceContext dc(picture);
    dc.SelectFont(CreateSignTextFont(field.Font, fontFile));
    TGlyphMetrics font;
    // The font's height, ascent and descent are measured on 'H' and shared by every glyph of the
    // record.
    GetGlyphMetrics(kMetricsVertical, dc, U'H', field.Outline, font);

    TQVColor color;
    color.DefaultBack = field.DefaultBack;
    color.CustomFore = field.CustomFore;
    color.CustomBack = field.CustomBack;
    color.SelectColor(field.ColorIndex, false);
    const platform::COLORREF back = color.GetScreenBackColor();

    stream.WriteU32(static_cast<uint32_t>(glyphs.size()));
    stream.WriteU16(static_cast<uint16_t>(font.Height));
    stream.WriteU16(static_cast<uint16_t>(font.Ascent));
    stream.WriteU16(static_cast<uint16_t>(font.Descent));
    // The four font values are followed by a zero 16-bit word.
    stream.WriteU16(0);

    for (const GlyphText& glyph : glyphs) {
        std::vector<TGlyphMetrics> chars;
        int32_t width = 0;
        for (char16_t ch : glyph.text) {
            TGlyphMetrics m;
            GetGlyphMetrics(kMetricsAbc | kMetricsVertical, dc, ch, field.Outline, m);
            width += m.Width;
            chars.push_back(m);
        }
        // A glyph's leading space is its first character's A and its trailing space is its last
        // character's C; the width is the sum of all advances. For example, advances 5 and 7 with
        // A = 1 and C = 2 give width 12 and b = 9.
        const int32_t a = chars.empty() ? 0 : chars.front().A;
        const int32_t c = chars.empty() ? 0 : chars.back().C;
        // A glyph whose overhangs exceed its advance has no picture columns left.
        const int32_t b = std::max(0, width - a - c);
        stream.WriteU32(glyph.code);
        stream.WriteU16(static_cast<uint16_t>(width));
        stream.WriteU16(static_cast<uint16_t>(a));
        stream.WriteU16(static_cast<uint16_t>(b));
        stream.WriteU16(static_cast<uint16_t>(c));
        // With no picture columns or no font height, only the metrics are written; a reader has to
        // go by b to know that no picture follows.
        if (b == 0 || font.Height <= 0) continue;

        // The one picture is recreated at each glyph's size and selected into the dc again so that
        // drawing lands in the new bitmap.
        picture.Create(b, font.Height, 24);
        dc.SelectBitmap(&picture);
        picture.Fill(back);
        // Starting the pen at -a cuts the leading space off, so column 0 of the picture is the
        // first drawn column.
        int pen = -a;
        for (size_t i = 0; i < glyph.text.size(); ++i) {
            color.DrawGlyph(dc, pen, 0, field.OutlineColor, field.Outline, chars[i], glyph.text[i]);
            pen += chars[i].Width + field.CharSpacing;
        }
        WritePicture(picture, stream);
    }
}

void WriteField(const TEmbeddedObjects& objects, const TEmbeddedObject& field, platform::Stream& stream) {
    TQVColor color;
    color.DefaultBack = field.DefaultBack;
    color.CustomFore = field.CustomFore;
    color.CustomBack = field.CustomBack;
    color.SelectColor(field.ColorIndex, false);
    WriteTag(stream, kBackgroundTag);
    // Each field record opens with its own background colour, worked out the same way as in
    // WriteKindRecord.
    stream.WriteU32(color.GetScreenBackColor());

    // en-US stands in for a locale pointer that is null.
    const auto& fallback = platform::GetLocaleData(platform::kLocaleEnUs);
    if (auto* time = dynamic_cast<const TQVTimeFormat*>(field.Format)) {
        const platform::LocaleData& locale = time->Locale(objects.SystemLocale ? *objects.SystemLocale : fallback,
                                                          objects.UserLocale ? *objects.UserLocale : fallback);
        const TTimeCode code = TimeCode(*time, locale);
        WriteKindRecord(field, kTimeTag, code.Code, TimeGlyphs(code, locale), objects.FontFile, stream);
    } else if (auto* temp = dynamic_cast<const TQVTempFormat*>(field.Format)) {
        WriteKindRecord(field, kTemperatureTag, TempCode(*temp), TempGlyphs(), objects.FontFile, stream);
    } else if (auto* counter = dynamic_cast<const TQVDecounter*>(field.Format)) {
        WriteKindRecord(field, kCounterTag, CounterCode(*counter), CounterGlyphs(*counter), objects.FontFile, stream);
    }
    stream.WriteU16(static_cast<uint16_t>(field.CharSpacing));
}

}  // namespace

std::shared_ptr<platform::Font> CreateSignTextFont(const TQVFont& item, const std::string& fontFile) {
    platform::LogFont lf;
    lf.faceName = item.FaceName;
    lf.height = platform::PointsToHeight(static_cast<int>(item.Size));
    // Style bit 1 is bold, 2 italic, 4 underline and 8 strike-out.
    lf.weight = (item.Style & 1) ? platform::kFontWeightBold : platform::kFontWeightNormal;
    lf.italic = item.Style & 2;
    lf.underline = item.Style & 4;
    lf.strikeOut = item.Style & 8;
    lf.charset = item.Charset;
    // Without smoothing, every glyph pixel is either fully on or off.
    lf.quality = platform::FontQuality::NonAntialiased;
    return fontFile.empty() ? std::make_shared<platform::Font>(lf)
                            : std::make_shared<platform::Font>(lf, fontFile);
}

TTimeCode TimeCode(const TQVTimeFormat& format, const platform::LocaleData& locale) {
    TTimeCode result;
    // Whether an AM/PM token appears anywhere in the format decides the hour code of every hour
    // token, wherever it stands.
    const bool amPm = HasAmPmToken(format.Format());
    std::string rest = format.Format();
    FormatToken token;
    while (NextFormatToken(rest, token)) {
        if (!token.isFormat) {
            if (token.text.empty()) continue;  // an empty quoted text shows nothing
            // At 80 literals the next one would take code 208, the first day-name glyph.
            if (result.Literals.size() == kMaxTimeLiterals)
                throw platform::Exception("The time format holds too many literal texts.");
            result.Code += static_cast<char>(128 + result.Literals.size());
            result.Literals.push_back(token.text);
            continue;
        }
        const std::string t = platform::ToAsciiLower(token.text);
        const size_t n = t.size();
        char code = token.text[0];
        // "am/pm" and "a/p" keep the token's own case, so "AM/PM" gives "AM" and "PM", while
        // "ampm" takes the locale's strings.
        if (t == "am/pm" || t == "a/p" || t == "ampm") {
            code = 'p';
            result.HasAmPm = true;
            if (t == "am/pm") {
                result.AmText = token.text.substr(0, 2);
                result.PmText = token.text.substr(3, 2);
            } else if (t == "a/p") {
                result.AmText = token.text.substr(0, 1);
                result.PmText = token.text.substr(2, 1);
            } else {
                result.AmText = locale.timeAmString;
                result.PmText = locale.timePmString;
            }
        } else {
            switch (t[0]) {
                // The token length picks the letter: d, dd, ddd and dddd give 'd', 'D', 'w' and
                // 'W', and longer runs count as four; m works the same way with 'm', 'M', 'e' and
                // 'E'.
                case 'd': code = "dDwW"[std::min<size_t>(n, 4) - 1]; break;
                // With AM/PM present, h gives 'o' and hh gives 'O'; without it, they give 'h' and
                // 'H'.
                case 'h': code = amPm ? (n == 1 ? 'o' : 'O') : (n == 1 ? 'h' : 'H'); break;
                case 'o': code = n == 1 ? 'o' : 'O'; break;
                case 'm': code = "mMeE"[std::min<size_t>(n, 4) - 1]; break;
                case 'n': code = 'n'; break;
                case 's': code = 's'; break;
                case 'y': code = n < 3 ? 'y' : 'Y'; break;
                // Any other token keeps its first character as written.
                default: break;
            }
        }
        result.Code += code;
    }
    if (result.Code.size() > 255) throw platform::Exception("The time format is too long for the sign.");
    return result;
}

std::string TempCode(const TQVTempFormat& format) {
    char buf[32];
    // %1u sets only a minimum width, so Digits 3 and Decimals 1 give "31", but a value of 10 or
    // more takes two characters.
    std::snprintf(buf, sizeof buf, "%1u%1u", format.Digits, format.Decimals);
    std::string code = buf;
    // Sensor type 1 always gets 'p', whatever the unit; kShowUnit turns the letter upper case. For
    // example, 3 digits, 1 decimal, unit 0, sensor 0 and the unit shown give "31CT".
    char unit = format.SensorType == 1 ? 'p' : format.Unit == 1 ? 'f' : format.Unit == 2 ? 'k' : 'c';
    if (format.Flags & TQVTempFormat::kShowUnit) unit = static_cast<char>(std::toupper(unit));
    code += unit;
    static constexpr char kSensors[] = "THDWSP";
    code += format.SensorType < 6 ? kSensors[format.SensorType] : 'T';
    return code;
}

std::string CounterCode(const TQVDecounter& format) {
    // The quoted separators keep the reference time's layout fixed whatever the locale; the digit
    // count follows in hex, so 12 gives " C".
    std::string code = FormatDateTimeStr("dd\"/\"mm\"/\"yyyy hh\":\"nn\":\"ss", format.ReferenceTime,
                                         platform::GetLocaleData(platform::kLocaleEnUs));
    char buf[64];
    std::snprintf(buf, sizeof buf, " %X", format.Digits);
    code += buf;
    static constexpr char kModes[] = "dhmsuvwxayz";
    // Modes 0 to 10 index kModes, and any other mode writes 'a'.
    char mode = format.Mode < 11 ? kModes[format.Mode] : 'a';
    if (format.Flags & TQVDecounter::dfUnitWord) mode = static_cast<char>(std::toupper(mode));
    code += mode;
    code += (format.Flags & TQVDecounter::dfPartialUnit) ? 'F' : 'f';
    code += (format.Flags & TQVDecounter::dfLeadingZeros) ? 'Z' : 'z';
    code += (format.Flags & TQVDecounter::dfCountUp) ? 'U' : 'D';
    // Only the custom mode appends its origin, step and interval, each after a space.
    if (format.Mode == TQVDecounter::dmCustom) {
        std::snprintf(buf, sizeof buf, " %lld %u %u", static_cast<long long>(format.Origin), format.Step,
                      format.Interval);
        code += buf;
    }
    return code;
}

void WriteEmbeddedObjects(TEmbeddedObjects& objects, platform::Stream& stream) {
    WriteTag(stream, kBackgroundTag);
    stream.WriteU32(objects.PageBackColor);
    for (auto& field : objects.Items) {
        // Overwrites each field's DefaultBack, so the caller's objects change as a side effect.
        field->DefaultBack = objects.PageBackColor;
        WriteField(objects, *field, stream);
    }
}
