/*
 * Checks the item lists' GetItemMetrics against a fixed-width fake measurer, so each expected size
 * is a sum that can be worked out by hand. The sums combine character widths, one CharSpacing per
 * character less one at the end, and extra width and height when the item is outlined. The cases
 * cover temperatures, counters by mode, time formats and a picture. The picture's size comes from
 * its own bytes rather than from the measurer.
 */
#include <gtest/gtest.h>

#include "platform/core/file_time.h"
#include "signsoft/text/qv_live_fields.h"

namespace {

// Every character 5 pixels wide (A 1, B 3, C 1) except "1" (3), "-" (4), ":" (2) and the
// degree sign (4); a 10-pixel font with ascent 8.
class FakeMeasurer : public TTextMeasurer {
public:
    static int32_t CharWidth(char16_t c) {
        switch (c) {
            case u'1': return 3;
            case u'-': return 4;
            case u':': return 2;
            case u'\u00B0': return 4;
            default: return 5;
        }
    }
    int32_t TextWidth(const std::u16string& text) override {
        int32_t w = 0;
        for (char16_t c : text) w += CharWidth(c);
        return w;
    }
    // Each glyph gets A and C overhangs of 1, with B as the rest of its width. A run's A and C
    // therefore come out as 1, which TimeFromItsTokens checks.
    TGlyphMetrics CharWidths(char16_t c) override { return {CharWidth(c), 1, CharWidth(c) - 2, 1, 0, 0, 0}; }
    // Only the vertical part is set: height 10, ascent 8 and descent 2.
    TGlyphMetrics FontMetrics() override { return {0, 0, 0, 0, 10, 8, 2}; }
};

// Asks for the ABC widths and the vertical metrics together; kMetricsWidth alone leaves those
// fields at 0.
constexpr int kAll = kMetricsAbc | kMetricsVertical;

}  // namespace

TEST(ItemMetrics, TemperatureIsAsWideAsItsWidestReading) {
    FakeMeasurer dc;
    TQVTempFormats list;
    list.CharSpacing = 1;
    TQVTempFormat& f = list.NewItem();
    f.Digits = 3, f.Decimals = 1;
    // 4 digits of 5 + 1, then "-", ".", degree sign and "C" (4 + 5 + 4 + 5) with 1 each, less 1.
    EXPECT_EQ(list.GetItemMetrics(kMetricsWidth, dc, false, 0).Width, 24 + 18 + 4 - 1);
    // An outline adds 8 to each side, so the plain width of 45 becomes 61.
    EXPECT_EQ(list.GetItemMetrics(kMetricsWidth, dc, true, 0).Width, 24 + 18 + 4 - 1 + 8 + 8);
    const TGlyphMetrics m = list.GetItemMetrics(kAll, dc, true, 0);
    // The outline grows the fake font's 10, 8 and 2 by one pixel at the top and one at the bottom,
    // giving 12, 9 and 3.
    EXPECT_EQ(m.Height, 12);
    EXPECT_EQ(m.Ascent, 9);
    EXPECT_EQ(m.Descent, 3);
    EXPECT_EQ(m.A + m.B + m.C, m.Width);
}

TEST(ItemMetrics, CounterWidthsByMode) {
    FakeMeasurer dc;
    TQVDecounterList list;
    list.CharSpacing = 1;
    // width is the expected kMetricsWidth result for a new item with that mode, flags and digit
    // count.
    struct Case { uint8_t mode, flags; uint32_t digits; bool outline; int width; };
    // In the unit-word rows each digit costs 6 (5 plus spacing), while the word counts only its
    // bare characters. " days" is 25, so 18 + 25 - 1 = 42, and the custom mode adds no word. The
    // clock modes sum digits of 5, colons of 2 and one spacing per character less one; dmMS is
    // four digits and a colon, 20 + 2 + 4. An outline adds 16.
    const Case cases[] = {
        {TQVDecounter::dmDays, TQVDecounter::dfUnitWord, 3, false, 3 * 6 + 25 - 1},  // " days"
        {TQVDecounter::dmAuto, TQVDecounter::dfUnitWord, 3, false, 3 * 6 + 40 - 1},  // " seconds"
        {TQVDecounter::dmCustom, TQVDecounter::dfUnitWord, 8, false, 8 * 6 - 1},
        {TQVDecounter::dmHMS, 0, 3, false, 30 + 4 + 7},
        {TQVDecounter::dmHMS, 0, 3, true, 30 + 4 + 7 + 16},
        {TQVDecounter::dmMS, 0, 3, false, 20 + 2 + 4},
        {TQVDecounter::dmDHM, 0, 2, false, 20 + 2 + 4 + 2 * 6 - 1},
    };
    for (const auto& c : cases) {
        TQVDecounter& d = list.NewItem();
        d.Mode = c.mode, d.Flags = c.flags, d.Digits = c.digits;
        // Count() - 1 measures the item just appended, and the mode is printed as a number on
        // failure.
        EXPECT_EQ(list.GetItemMetrics(kMetricsWidth, dc, c.outline, list.Count() - 1).Width, c.width) << int(c.mode);
    }
    // The counter list does not grow the height for an outline.
    EXPECT_EQ(list.GetItemMetrics(kMetricsVertical, dc, true, 0).Height, 10);
}

TEST(ItemMetrics, TimeFromItsTokens) {
    FakeMeasurer dc;
    TQVTimeFormats list;
    list.CharSpacing = 1;
    // The sample moment supplies the month name measured below and the text that SampleText
    // returns.
    list.SampleDateTime = platform::EncodeDate(2026, 9, 1) + platform::EncodeTime(11, 5, 0, 0);
    list.NewItem().SetFormat("hh:nn");
    list.NewItem().SetFormat("yyyy mmmm");
    list.NewItem().SetFormat("h:nn am/pm");
    // hh and nn 2 W each, the separator, 5 characters.
    EXPECT_EQ(list.GetItemMetrics(kMetricsWidth, dc, false, 0).Width, 10 + 2 + 10 + 5 - 1);
    // A four-digit year, the blank and "September", 14 characters.
    EXPECT_EQ(list.GetItemMetrics(kMetricsWidth, dc, false, 1).Width, 20 + 5 + 45 + 14 - 1);
    // h 2 W, ":", nn, blank, "am"/"pm" 10: 8 characters.
    EXPECT_EQ(list.GetItemMetrics(kMetricsWidth, dc, false, 2).Width, 10 + 2 + 10 + 5 + 10 + 8 - 1);
    const TGlyphMetrics m = list.GetItemMetrics(kAll, dc, false, 0);
    // The first format's width is 26, while "11:05" itself would measure 3+3+2+5+5 plus 4
    // spacings, which is 22. The numeric tokens are sized as two full 5-pixel characters, not
    // taken from the sample.
    EXPECT_EQ(list.SampleText(0), "11:05");
    // A and C are the 1-pixel overhangs that FakeMeasurer::CharWidths gives the first and last
    // characters.
    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.C, 1);
    EXPECT_EQ(m.B, m.Width - 2);
    // Only the asked parts are filled.
    const TGlyphMetrics widthOnly = list.GetItemMetrics(kMetricsWidth, dc, false, 0);
    EXPECT_EQ(widthOnly.Height, 0);
    EXPECT_EQ(widthOnly.A, 0);
}

TEST(ItemMetrics, PictureFromItsHeader) {
    FakeMeasurer dc;
    TQVBitmapList list;
    TQVBitmap& b = list.NewItem();
    // A zeroed 54-byte header with 40 at byte 18 and 12 at byte 22 is read as a 40-by-12 picture.
    // The measurer plays no part, so A, C, the ascent and the descent stay 0.
    b.Picture.assign(54, 0);
    b.Picture[18] = 40;
    b.Picture[22] = 12;
    const TGlyphMetrics m = list.GetItemMetrics(kAll, dc, false, 0);
    EXPECT_EQ(m, (TGlyphMetrics{40, 0, 40, 0, 12, 0, 0}));
}
