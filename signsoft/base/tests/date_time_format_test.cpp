/*
 * Exercises FormatDateTimeStr, which turns a day count with a fraction for the time of day into
 * text by a pattern and a locale's data. NormalizeTimeFormat, HasAmPmToken and NextFormatToken,
 * which prepare and cut such patterns, are tested too. The formatting tests check each token,
 * rounding and date limits, locale names and separators, nested named patterns and the
 * 256-character output cap. The normalisation tests check that literal text gets single quotes,
 * that a second pass changes nothing, that typed and stored forms format alike, and the
 * 255-character limit.
 */
#include "signsoft/base/date_time_format.h"

#include <gtest/gtest.h>

using platform::GetLocaleData;

namespace {

// Day numbers since 1899-12-30, from Python's datetime.
constexpr int kSat2026_03_07 = 46088;
constexpr int kFri2026_12_25 = 46381;
constexpr int kTue2000_02_29 = 36585;
constexpr int kWed1600_03_01 = -109511;
constexpr int kFri9999_12_31 = 2958465;

// Builds whole days plus the time as a fraction of 86400000 ms: 13:05:09.045 adds 47109045 /
// 86400000, about 0.5452.
double At(int days, int hour, int minute, int second = 0, int msec = 0) {
    return days + (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

std::string EnUs(const std::string& format, double dateTime) {
    return FormatDateTimeStr(format, dateTime, GetLocaleData(platform::kLocaleEnUs));
}

}  // namespace

TEST(FormatDateTimeStr, TokensInEnUs) {
    const double t = At(kSat2026_03_07, 13, 5, 9, 45);
    struct Case { const char* format; const char* text; };
    // The cases show that more than six d's still give the long date and more than four m's the
    // month name. They also show that yyy gives the full year, z and zz give unpadded milliseconds
    // and zzz pads to three, o is the 12-hour hour, and an empty pattern acts as c. Letters
    // outside the token set pass through, a doubled apostrophe inside quotes adds nothing, and an
    // unclosed quote runs to the end.
    const Case cases[] = {
        {"d dd ddd dddd", "7 07 Sat Saturday"},
        {"ddddd", "3/7/2026"},
        {"dddddd", "Saturday, March 7, 2026"},
        {"ddddddddd", "Saturday, March 7, 2026"},
        {"m mm mmm mmmm mmmmmm", "3 03 Mar March March"},
        {"y yy yyy yyyy", "26 26 2026 2026"},
        {"e ee eee g gg", "2026 26 2026 AD A.D."},
        {"h hh H:N:S HH:NN:SS", "13 13 13:5:9 13:05:09"},
        {"h:m", "13:5"},          // m after h is minutes
        {"hh:mm dd/mm", "13:05 07/03"},  // until a d token comes between
        {"hh:nn am/pm", "01:05 pm"},
        {"hh:nn AM/PM", "01:05 PM"},
        {"hh:nn Am/Pm", "01:05 Pm"},
        {"h a/p", "1 p"},
        {"h ampm", "1 PM"},
        {"hh 'am/pm'", "13 am/pm"},  // quoted: no 12-hour clock
        {"o oo", "1 01"},
        {"z zz zzz zzzz", "45 45 045 045"},
        {"t", "1:05 PM"},
        {"tt", "1:05:09 PM"},
        {"c", "3/7/2026 1:05:09 PM"},
        {"", "3/7/2026 1:05:09 PM"},
        {"aaa aaaa", "Sat Saturday"},
        {"a b x", "a b x"},
        {"'yyyy' \"mm\" 'it''s'", "yyyy mm its"},
        {"'open", "open"},
        {"dd\"/\"mm\"/\"yyyy hh\":\"nn", "07/03/2026 13:05"},
        {"yyyy年m月d日", "2026年3月7日"},
    };
    for (const Case& c : cases) EXPECT_EQ(EnUs(c.format, t), c.text) << c.format;
}

TEST(FormatDateTimeStr, EdgeCasesOfTheClock) {
    // On the 12-hour clock, 00:05 shows hour 12 and am, and noon shows 12 and pm.
    EXPECT_EQ(EnUs("oo:nn", At(kSat2026_03_07, 0, 5)), "12:05");
    EXPECT_EQ(EnUs("hh:nn am/pm", At(kSat2026_03_07, 13, 5)), "01:05 pm");
    EXPECT_EQ(EnUs("hh:nn am/pm", At(kSat2026_03_07, 0, 5)), "12:05 am");
    EXPECT_EQ(EnUs("hh:nn am/pm", At(kSat2026_03_07, 12, 0)), "12:00 pm");
    EXPECT_EQ(EnUs("h:mm", At(kFri2026_12_25, 9, 7)), "9:07");
    EXPECT_EQ(EnUs("c", At(kSat2026_03_07, 0, 0)), "3/7/2026");  // no time at midnight
    // 400 ms past midnight still leaves c with the date only.
    EXPECT_EQ(EnUs("c", At(kSat2026_03_07, 0, 0, 0, 400)), "3/7/2026");
    // Milliseconds are rounded as a whole, so 23:59:59.9996 is the next day.
    EXPECT_EQ(EnUs("yyyy-mm-dd hh:nn:ss.zzz", At(kTue2000_02_29, 23, 59, 59, 999)), "2000-02-29 23:59:59.999");
    // Adding 0.6 ms makes 59.9996 seconds, which rounds into the next day, so 2000-02-29 turns
    // into 2000-03-01 and the weekday follows.
    EXPECT_EQ(EnUs("yyyy-mm-dd ddd", At(kTue2000_02_29, 23, 59, 59, 999) + 0.6 / 86400000),
              "2000-03-01 Wed");
    EXPECT_EQ(EnUs("yyyy-mm-dd ddd", kWed1600_03_01), "1600-03-01 Wed");
    EXPECT_EQ(EnUs("yyyy-mm-dd ddd", kFri9999_12_31), "9999-12-31 Fri");
    // Before the epoch the fraction counts forward from the day: -1.25 is 1899-12-29 6:00.
    EXPECT_EQ(EnUs("yyyy-mm-dd hh:nn ddd", -1.25), "1899-12-29 06:00 Fri");
}

TEST(FormatDateTimeStr, OtherLocales) {
    // ru-RU turns the / of the pattern into its own separator, giving 07.03.2026, while en-US
    // keeps /.
    const double t = At(kSat2026_03_07, 13, 5, 9);
    struct Case { uint32_t lcid; const char* format; const char* text; };
    const Case cases[] = {
        {platform::kLocaleDeDe, "c", "07.03.2026 13:05:09"},
        {platform::kLocaleDeDe, "dddddd", "Samstag, 7. März 2026"},
        {platform::kLocaleEnGb, "c", "07/03/2026 13:05:09"},
        {platform::kLocaleZhCn, "dddddd ampm", "2026年3月7日 下午"},
        {platform::kLocaleRuRu, "dd/mm/yyyy", "07.03.2026"},
        {platform::kLocaleJaJp, "ddd gg", "土 西暦"},
        {0x7FFF, "ddddd", "3/7/2026"},  // unknown locale: en-US
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTimeStr(c.format, t, GetLocaleData(c.lcid)), c.text) << c.format;
}

TEST(FormatDateTimeStr, NestingAndLength) {
    // A date pattern that names patterns: the named ones nest at most two levels deep.
    platform::LocaleData locale = GetLocaleData(platform::kLocaleEnUs);
    // The top c expands this short date and then the long time. Only a space is left of the c
    // nested inside, which gives 2026 [ ] 13.
    locale.shortDateFormat = "yyyy [c]";
    locale.longTimeFormat = "hh";
    const double t = At(kSat2026_03_07, 13, 5);
    EXPECT_EQ(FormatDateTimeStr("c", t, locale), "2026 [ ] 13");

    // Output stops at 256 characters, so 300 x's give 256.
    const std::string longFormat(300, 'x');
    EXPECT_EQ(FormatDateTimeStr(longFormat, t, locale), std::string(256, 'x'));
    // The cap counts characters, not bytes: 600 bytes of é come out as 512.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "é";
    const std::string out = FormatDateTimeStr(wide, t, locale);
    EXPECT_EQ(out.size(), 512u);  // 256 two-byte characters, none split
}

TEST(NormalizeTimeFormat, Patterns) {
    struct Case { const char* in; const char* out; bool ampm; };
    // Literal runs, spaces included, are wrapped in single quotes, and double quotes become single
    // ones. c, tt, zz, e and g become literal text, and more than four d's shrink to dddd.
    // HasAmPmToken is true only for an unquoted am/pm, AMPM or a/p.
    const Case cases[] = {
        {"yyyy/m/d h:nn", "yyyy/m/d' 'h:nn", false},
        {"hh:nn am/pm", "hh:nn' 'am/pm", true},
        {"hh:nn AMPM", "hh:nn' 'AMPM", true},
        {"h a/p", "h' 'a/p", true},
        {"Time: hh", "'Ti'm'e':' 'hh", false},
        {"ddddddd", "dddd", false},
        {"c", "'c'", false},
        {"tt zz", "'tt zz'", false},
        {"e g", "'e g'", false},
        {"\"am/pm\" hh", "'am/pm 'hh", false},
        {"'text", "'text'", false},
        {"\"it's\" hh", "'it'\"'\"'s 'hh", false},
        {"", "", false},
        {"yyyy年", "yyyy'年'", false},
        {"yyyy.m''mm", "yyyy'.'m''mm", false},
        {"''hh", "''hh", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeTimeFormat(c.in), c.out) << c.in;
        EXPECT_EQ(HasAmPmToken(c.in), c.ampm) << c.in;
    }
    // The normalised pattern formats as the user meant it.
    const double t = At(kSat2026_03_07, 13, 5, 9);
    EXPECT_EQ(EnUs(NormalizeTimeFormat("\"it's\" hh"), t), "it's 13");
    // Letters of the format set stay tokens: the m of "Time" is the month.
    EXPECT_EQ(EnUs(NormalizeTimeFormat("Time: hh"), t), "Ti3e: 13");
    // An empty quoted text keeps two runs of one letter two fields.
    EXPECT_EQ(EnUs(NormalizeTimeFormat("m''mm"), t), "303");
}

TEST(NormalizeTimeFormat, IsAFixedPointThatKeepsTheText) {
    // Quotes, apostrophes in literal text and empty quoted texts, as typed and as stored.
    struct Case { const char* in; const char* out; const char* text; };
    // A literal apostrophe is stored as a double-quoted apostrophe between two empty single-quoted
    // texts, and extra empty quotes from earlier passes shrink back to one pair.
    const Case cases[] = {
        {"dd\"'\"mm", "dd''\"'\"''mm", "07'03"},
        {"dd''\"'\"''mm", "dd''\"'\"''mm", "07'03"},
        {"dd''''\"'\"''''mm", "dd''\"'\"''mm", "07'03"},  // grown by earlier loads
        {"\"'\"hh", "''\"'\"''hh", "'13"},
        {"hh\"'\"", "hh''\"'\"''", "13'"},
        {"\"''\"", "''\"'\"''\"'\"''", "''"},
        {"\"it's\" hh", "'it'\"'\"'s 'hh", "it's 13"},
        {"'it''s'", "'its'", "its"},
        {"'say \"hi\"' hh", "'say \"hi\" 'hh", "say \"hi\" 13"},
        {"\"'", "''\"'\"''", "'"},
        {"'", "''", ""},
        {"\"\"", "''", ""},
        {"m''mm", "m''mm", "303"},
        {"m''''mm", "m''mm", "303"},
        {"''hh", "''hh", "13"},
        {"hh''", "hh''", "13"},
        {"hh''\"x\"", "hh'x'", "13x"},
        {"'a''b'hh", "'ab'hh", "ab13"},
        {"yyyy\"'\"yy", "yyyy''\"'\"''yy", "2026'26"},
    };
    const double t = At(kSat2026_03_07, 13, 5, 9);
    for (const Case& c : cases) {
        // Each case must give the expected stored form, survive a second pass unchanged, and
        // format to the same text typed or stored.
        const std::string once = NormalizeTimeFormat(c.in);
        EXPECT_EQ(once, c.out) << c.in;
        EXPECT_EQ(NormalizeTimeFormat(once), once) << c.in;
        EXPECT_EQ(EnUs(c.in, t), c.text) << c.in;
        EXPECT_EQ(EnUs(once, t), c.text) << c.in;
    }
}

TEST(NormalizeTimeFormat, KeepsAt255CharactersAndStaysAFixedPoint) {
    // Quoting makes a pattern longer; what is kept is a head of whole pieces that reads back
    // the same and fits a field's record.
    const std::string apostrophes = "\"" + std::string(120, '\'') + "\"";
    std::string dots;
    // Quoting makes these grow past the limit: 90 copies of h. are 180 characters typed but 360
    // once each dot is written as '.'.
    for (int i = 0; i < 90; ++i) dots += "h.";
    const std::string patterns[] = {
        std::string(300, 'x'), "hh" + std::string(300, '.'), apostrophes, "hh" + apostrophes,
        std::string(300, 'y'), dots, "hh" + std::string(200, 'x') + "\"" + std::string(60, '\'') + "\"",
        // Broken UTF-8 sequences next to quotes.
        "\"\xF0'ab\" hh", "hh \xE0'x\xC3", "\xF0\x9F'",
    };
    for (const std::string& pattern : patterns) {
        const std::string once = NormalizeTimeFormat(pattern);
        EXPECT_LE(once.size(), kMaxTimeFormatLength) << pattern;
        EXPECT_FALSE(once.empty()) << pattern;
        EXPECT_EQ(NormalizeTimeFormat(once), once) << pattern;
    }
    // Of 300 x's, 253 fit between the two quotes, making 255 characters.
    EXPECT_EQ(NormalizeTimeFormat(std::string(300, 'x')), "'" + std::string(253, 'x') + "'");
    // Measured as stored: at two bytes a character half as many are kept.
    const auto twoBytes = [](const std::string& piece) { return 2 * piece.size(); };
    // Here 125 x's and two quotes are 127 characters, or 254 bytes; one more x would make 256.
    EXPECT_EQ(NormalizeTimeFormat(std::string(300, 'x'), twoBytes), "'" + std::string(125, 'x') + "'");
}

TEST(NextFormatToken, CutsAndKeepsAtMost255Characters) {
    // A run of one letter in either case is one token (HHh), and : counts as format. Quoted text
    // comes out as a literal without its quotes, x is literal, and y and z are separate tokens.
    std::string rest = "HHh:mm'lit'xyz";
    FormatToken token;
    std::vector<std::pair<std::string, bool>> got;
    while (NextFormatToken(rest, token)) got.emplace_back(token.text, token.isFormat);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"HHh", true}, {":", true}, {"mm", true}, {"lit", false}, {"x", false}, {"y", true}, {"z", true}};
    EXPECT_EQ(got, expected);

    // After the first token is taken, the 400 x's left in the rest are cut to 255.
    std::string longRest = "h" + std::string(400, 'x');
    ASSERT_TRUE(NextFormatToken(longRest, token));
    EXPECT_EQ(longRest.size(), 255u);
}
