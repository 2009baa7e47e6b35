/*
 * Checks the text that live fields produce and how time formats are stored. Temperature formats
 * turn a real value or a count of hundredths into a padded reading with its unit. Decounters
 * measure a time against a reference and print it as days, hours, minutes, seconds or intervals,
 * counting down or up. Time formats render a date in one of two locales, and a record written to a
 * stream, read into a fresh format and written again must give the same bytes. The decounter's
 * default reference comes from the current clock, so that test installs a fixed clock just for the
 * construction.
 */
#include "signsoft/text/qv_live_fields.h"

#include <gtest/gtest.h>

#include "platform/core/file_time.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "signsoft/base/date_time_format.h"

using platform::EncodeDate;
using platform::EncodeTime;

TEST(TQVTempFormat, Texts) {
    // The real field selects TextFromReal; otherwise the value is read as hundredths, so -1234
    // with two decimals prints as -12.34.
    struct Case { uint8_t sensor, unit, flags; uint32_t digits, decimals; bool real; double value; const char* text; };
    const Case cases[] = {
        {0, 0, 1, 3, 1, true, 999.95, "1000.0\u00B0C"},  // below 1000: formatted normally
        {0, 0, 1, 3, 1, true, 1000.0, "???.?\u00B0C"},
        {0, 1, 1, 3, 1, true, 21.26, "21.3\u00B0F"},
        {0, 0, 0, 4, 0, true, 7, "   7"},
        {1, 0, 1, 3, 0, true, 55, " 55%"},
        {0, 0, 1, 3, 2, false, -1234, "-12.34\u00B0C"},
        {0, 2, 1, 3, 1, false, -1234, "12.3K"},  // no sign in Kelvin
        {0, 0, 1, 1, 1, false, 2505, "2.0\u00B0C"},  // cut to Digits and Decimals
        {0, 0, 1, 3, 2, false, 5, "0.05\u00B0C"},
        {0, 0, 0, 2, 0, false, 10000, "??"},
        {5, 1, 0, 3, 0, false, -9999, "-99"},
    };
    for (const auto& c : cases) {
        TQVTempFormat f;
        f.SensorType = c.sensor, f.Unit = c.unit, f.Flags = c.flags, f.Digits = c.digits, f.Decimals = c.decimals;
        // The cast drops no fraction here, because every hundredths case holds a whole number.
        const std::string text = c.real ? f.TextFromReal(c.value) : f.TextFromHundredths(int32_t(c.value));
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST(TQVDecounter, DefaultReferenceIsNextNewYearOnTheInjectedClock) {
    // The clock stands at 18:00 on 12 December, so the next new year falls on 1 January of the
    // following year.
    platform::FixedClock clock(platform::TimePointFromDateTime(EncodeDate(2026, 12, 12) + EncodeTime(18, 0, 0, 0)));
    platform::SetCurrentClock(&clock);
    TQVDecounter d;
    // Only the constructor reads the clock, so it is removed at once and later tests see the
    // normal clock again.
    platform::SetCurrentClock(nullptr);
    EXPECT_EQ(d.ReferenceTime, EncodeDate(2027, 1, 1));
}

TEST(TQVDecounter, Texts) {
    const double ref = EncodeDate(2027, 1, 1);
    // Times are day counts, so one second is 1/86400 of a day: ref - 90 * sec lies 90 seconds
    // before the reference.
    const double sec = 1.0 / 86400;
    using D = TQVDecounter;
    struct Case { uint8_t mode, flags; uint32_t digits; double t; const char* text; };
    // With dfPartialUnit a part-used unit counts whole: ref - 1.5 shows "2 days", and without the
    // flag it shows "1 day".
    const Case cases[] = {
        {D::dmDays, 0, 3, ref - 1234, "---"},
        {D::dmDays, D::dfLeadingZeros, 3, ref - 7, "007"},
        {D::dmDays, D::dfUnitWord, 3, ref - 1, "1 day"},
        {D::dmDays, D::dfUnitWord, 3, ref - 2, "2 days"},
        {D::dmDays, D::dfUnitWord | D::dfPartialUnit, 3, ref - 1.5, "2 days"},
        {D::dmDays, D::dfUnitWord, 3, ref - 1.5, "1 day"},
        {D::dmDays, D::dfUnitWord, 3, ref + 5, "0 day"},  // passed: 0 in every unit
        {D::dmHours, 0, 3, ref + 5, "0"},
        {D::dmMinutes, 0, 3, ref + 1, "0"},
        {D::dmSeconds, 0, 5, ref - 90 * sec, "90"},
        {D::dmHours, D::dfCountUp, 3, ref + 0.5, "12"},
        {D::dmHours, D::dfCountUp, 3, ref - 0.5, "0"},
        {D::dmAuto, 13, 3, ref - 30 * sec, "030 seconds"},
        {D::dmAuto, 13, 3, ref - 59.5 * 60 * sec, "060 minutes"},
        {D::dmAuto, 13, 3, ref - 3 * 3600 * sec, "003 hours"},
        {D::dmAuto, 13, 3, ref - 40, "040 days"},
        {D::dmHMS, 0, 3, ref - (3 * 3600 + 4 * 60 + 5) * sec, "03:04:05"},
        {D::dmHM, 0, 3, ref - (25 * 3600 + 4 * 60) * sec, "01:04"},
        {D::dmMS, 0, 3, ref - (3 * 3600 + 4 * 60 + 5) * sec, "04:05"},
        {D::dmDHMS, D::dfUnitWord, 3, ref - 2 - (3 * 3600 + 4 * 60 + 5) * sec, "2 days 03:04:05"},
        {D::dmDHM, D::dfLeadingZeros, 2, ref - 1 - 60 * sec, "01 00:01"},
        {D::dmCustom, 0, 8, ref + 60 * sec, "9999994"},
        {D::dmCustom, D::dfCountUp, 8, ref + 60 * sec, "10000006"},
        {D::dmCustom, D::dfUnitWord, 8, ref - 1 * sec, "10000001"},  // floor of -0.1 interval
    };
    for (const auto& c : cases) {
        TQVDecounter d;
        // Every case shares one reference; only mode, flags and digits change.
        d.ReferenceTime = ref, d.Mode = c.mode, d.Flags = c.flags, d.Digits = c.digits;
        EXPECT_EQ(d.Text(c.t), c.text) << "mode " << int(c.mode) << " flags " << int(c.flags);
    }
}

TEST(TQVDecounter, CustomWords) {
    TQVDecounter d;
    // With the reference at 100, the time 100 - 5.0 / 1440 lies five minutes before it.
    d.ReferenceTime = 100;
    d.Mode = TQVDecounter::dmMinutes;
    d.Flags = TQVDecounter::dfUnitWord | TQVDecounter::dfCustomWords;
    // This test puts the minute words at index 2, and dfCustomWords makes them appear instead of
    // the built-in words.
    d.SingularWords[2] = " Minute";
    d.PluralWords[2] = " Minuten";
    EXPECT_EQ(d.Text(100 - 5.0 / 1440), "5 Minuten");
    EXPECT_EQ(d.Text(100 - 1.0 / 1440), "1 Minute");
}

TEST(TQVTimeFormat, TextInTheChosenLocale) {
    TQVTimeFormat f;
    EXPECT_EQ(f.Format(), NormalizeTimeFormat("yyyy/m/d h:nn"));
    const auto& us = platform::GetLocaleData(platform::kLocaleEnUs);
    const auto& de = platform::GetLocaleData(platform::kLocaleDeDe);
    // 7 March 2026 at 13:05, which the expected texts name as a Saturday.
    const double t = EncodeDate(2026, 3, 7) + EncodeTime(13, 5, 0, 0);
    f.SetFormat("dddd d/m");
    // With kSystemLocale the first locale passed (German) applies, and with no flags the second
    // (US).
    f.Flags = TQVTimeFormat::kSystemLocale;
    EXPECT_EQ(f.Text(t, de, us), "Samstag 7.3");
    f.Flags = 0;
    EXPECT_EQ(f.Text(t, de, us), "Saturday 7/3");
}

TEST(TQVTimeFormat, RecordReadsBackAsWritten) {
    // Patterns whose quoting would pass the record's 255 bytes (in the ANSI code page, where
    // "é" is one byte) keep a head that is written whole and reads back the same.
    std::string accents;
    // 240 accents take 480 bytes in UTF-8 but only 240 in the ANSI code page.
    for (int i = 0; i < 240; ++i) accents += "é";
    const std::string patterns[] = {
        "dd\"'\"mm", "\"it's\" hh", "m''mm", "\"" + accents + "\" hh", "hh \"" + std::string(200, '\'') + "\"",
    };
    // Comparing the second write with the first shows that reading keeps everything the writer
    // stored.
    for (const std::string& pattern : patterns) {
        TQVTimeFormat f;
        f.SetFormat(pattern);
        EXPECT_LE(platform::Utf8ToAnsi(f.Format()).size(), 255u) << pattern;
        platform::MemoryStream first;
        f.WriteToStream(first);
        TQVTimeFormat again;
        platform::MemoryStream copy(first.Bytes());
        again.ReadFromStream(copy);
        EXPECT_EQ(again, f) << pattern;
        platform::MemoryStream second;
        again.WriteToStream(second);
        EXPECT_EQ(second.Bytes(), first.Bytes()) << pattern;
    }
    // The accents fit as one byte each: the whole literal and the hour are kept.
    TQVTimeFormat f;
    f.SetFormat("\"" + accents + "\" hh");
    // The stored pattern requotes the literal with single quotes and leaves hh outside them.
    EXPECT_EQ(f.Format(), "'" + accents + " 'hh");
}
