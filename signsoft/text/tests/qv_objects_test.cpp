/*
 * Checks the list containers for fonts, time and temperature formats, decounters, paragraph
 * formats, colour pairs and pictures against exact byte layouts, and checks round trips, equality
 * and broken input. Each list writes a little-endian 32-bit count followed by its records, and
 * reading replaces the items the list held. Written and ReadBack pass a list through an in-memory
 * stream in each direction, and ReadBack also demands that the reader consume every byte. Later
 * tests cover picture sizes taken from the header, a fixed-size memory stream, and conversion to
 * and from platform fonts and bitmaps.
 */
#include "signsoft/text/qv_objects.h"

#include <gtest/gtest.h>

#include "platform/core/file_time.h"
#include "signsoft/text/qv_live_fields.h"

using platform::MemoryStream;

namespace {

template <class List>
std::vector<uint8_t> Written(const List& list) {
    MemoryStream s;
    list.WriteToStream(s);
    return s.Bytes();
}

template <class List>
void ReadBack(List& list, const std::vector<uint8_t>& bytes) {
    MemoryStream s(bytes);
    list.ReadFromStream(s);
    // A reader that stopped early would leave bytes here, so zero remaining proves the record
    // lengths match what the writer produced.
    EXPECT_EQ(s.Remaining(), 0u);
}

// Little-endian 32-bit encoding, the order the lists use for counts; 0x40000000 gives 0, 0, 0,
// 0x40.
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

TEST(QVObjectList, EmptyListIsFourZeroBytes) {
    TQVFontList fonts;
    EXPECT_EQ(Written(fonts), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The item added here must be gone after reading a zero count, which shows that reading
    // replaces the list rather than appending to it.
    fonts.NewItem();
    ReadBack(fonts, {0, 0, 0, 0});
    EXPECT_EQ(fonts.Count(), 0u);
}

TEST(QVObjectList, RecordsByteForByte) {
    TQVFontList fonts;
    fonts.NewItem().FaceName = "Arial";
    fonts.Items(0).Style = 3;
    fonts.Items(0).Size = 12;
    // Count 1, then the name as a length byte (5) and its characters, two single bytes (a field
    // left at its default 1, then Style 3), then Size 12 as a 32-bit value.
    EXPECT_EQ(Written(fonts), (std::vector<uint8_t>{1, 0, 0, 0, 5, 'A', 'r', 'i', 'a', 'l', 1, 3, 12, 0, 0, 0}));

    TQVTempFormats temps;
    temps.Version = 1;
    TQVTempFormat& t = temps.NewItem();
    t.Flags = 1, t.Unit = 2, t.Digits = 3, t.Decimals = 1, t.SensorType = 5;
    // The version 1 record is four leading bytes (1, 2, 0, 3), the single bytes Unit, Digits and
    // Decimals (2, 3, 1), then SensorType 5 as a 32-bit value: 4 + 3 + 4 = 11 bytes.
    EXPECT_EQ(Written(temps), (std::vector<uint8_t>{1, 0, 0, 0, 1, 2, 0, 3, 2, 3, 1, 5, 0, 0, 0}));
    temps.Version = 0;
    // Version 0 drops the 32-bit sensor type, leaving the 4-byte count plus a 7-byte record.
    EXPECT_EQ(Written(temps).size(), 4u + 7u);

    TQVDecounterList counters;
    TQVDecounter& d = counters.NewItem();
    d.Flags = 0, d.Mode = TQVDecounter::dmCustom, d.Digits = 8, d.ReferenceTime = 2.5;
    d.Origin = 0x0102030405060708LL, d.Step = 2, d.Interval = 30;
    // 2.5 as a little-endian IEEE double ends in 4, 0x40; Origin follows as the eight
    // little-endian bytes 8 down to 1, then Step and Interval as 32-bit values.
    std::vector<uint8_t> expected{1, 0, 0, 0, 0, 7, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 4, 0x40,
                                  8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 0, 0, 30, 0, 0, 0};
    EXPECT_EQ(Written(counters), expected);

    TQVBitmapList pictures;
    pictures.NewItem().Picture = {'B', 'M', 9};
    // After the count comes a 32-bit skip count of zero, then the picture length 3 and its bytes.
    EXPECT_EQ(Written(pictures), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'B', 'M', 9}));
}

TEST(QVObjectList, EveryKindRoundTripsAndCompares) {
    // The clock is set back to none at the end, so later tests do not see this fixed one.
    platform::FixedClock clock;
    platform::SetCurrentClock(&clock);

    TQVFontList fonts;
    fonts.NewItem();
    fonts.NewItem().FaceName = "DejaVu Sans \u00E9";
    fonts.Items(1).Charset = 0, fonts.Items(1).Style = 9, fonts.Items(1).Size = 72;
    TQVTimeFormats times;
    times.NewItem().SetFormat("hh:nn am/pm");
    times.Items(0).Flags = 0;
    TQVTempFormats temps;
    temps.Version = 1;
    temps.NewItem().SensorType = 3;
    TQVDecounterList counters;
    TQVDecounter& d = counters.NewItem();
    d.Flags = TQVDecounter::dfCustomWords;
    d.SingularWords[2] = "Minute";
    d.PluralWords[7] = "x";
    TQVParaFormats paras;
    paras.NewItem().FirstIndent = 10;
    paras.Items(0).Indent = -3;
    TQVTextColorList colors;
    colors.NewItem().BackColor = 0x123456;

    auto check = [](auto& list) {
        using List = std::decay_t<decltype(list)>;
        List copy;
        // Version is copied first because a list's record layout depends on it, as the temperature
        // formats show.
        copy.Version = list.Version;
        ReadBack(copy, Written(list));
        ASSERT_EQ(copy.Count(), list.Count());
        for (size_t i = 0; i < list.Count(); ++i) {
            EXPECT_TRUE(copy.Items(i) == list.Items(i)) << typeid(List).name() << " item " << i;
            // Each read item must be found at its own position, which relies on the items of each
            // list differing from one another.
            EXPECT_EQ(copy.IndexOf(list.Items(i)), int(i));
        }
    };
    check(fonts);
    check(times);
    check(temps);
    check(counters);
    check(paras);
    check(colors);
    platform::SetCurrentClock(nullptr);
}

TEST(QVObjectList, EqualityRules) {
    TQVFontList fonts;
    fonts.NewItem().FaceName = "Arial";
    TQVFont lower;
    lower.FaceName = "arial";
    // Face names compare case-sensitively, so the lower-case copy is not found.
    EXPECT_EQ(fonts.IndexOf(lower), -1);

    TQVParaFormat a, b;
    b.Reserved = 7;
    EXPECT_TRUE(a == b);  // Reserved takes no part

    TQVDecounter c1, c2;
    c1.Origin = 5;  // counts only in the custom mode
    c2.SingularWords[0] = "d";  // counts only with custom words
    // With the default mode and no custom-words flag, neither Origin nor the words take part.
    EXPECT_TRUE(c1 == c2);
    c1.Mode = c2.Mode = TQVDecounter::dmCustom;
    EXPECT_FALSE(c1 == c2);
    c1.Origin = c2.Origin;
    c1.Flags = c2.Flags = TQVDecounter::dfCustomWords;
    // The origins are equal again, so only the words, which now count, make the items differ.
    EXPECT_FALSE(c1 == c2);
}

TEST(QVObjectList, ReadingOptionalAndOverriddenFields) {
    // Version 0 has no sensor type; the single bytes win over the first four.
    TQVTempFormats temps;
    // The version 0 record: leading bytes 0, 9, 0, 9, then single bytes 1, 4, 2, which give Unit,
    // Digits and Decimals.
    ReadBack(temps, {1, 0, 0, 0, 0, 9, 0, 9, 1, 4, 2});
    EXPECT_EQ(temps.Items(0).SensorType, 0);
    EXPECT_EQ(temps.Items(0).Unit, 1);
    EXPECT_EQ(temps.Items(0).Digits, 4u);
    EXPECT_EQ(temps.Items(0).Decimals, 2u);

    // The reader skips what the skip count says.
    TQVBitmapList pictures;
    // Skip count 2 passes over 0xAA and 0xBB, then comes length 1 and the byte 'Q'.
    ReadBack(pictures, {1, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB, 1, 0, 0, 0, 'Q'});
    EXPECT_EQ(pictures.Items(0).Picture, std::vector<uint8_t>{'Q'});

    // An empty face name keeps the default.
    TQVFontList fonts;
    // Name length 0, then 1, 0 and size 8.
    ReadBack(fonts, {1, 0, 0, 0, 0, 1, 0, 8, 0, 0, 0});
    EXPECT_EQ(fonts.Items(0).FaceName, "Times New Roman");
}

TEST(QVObjectList, ZeroIntervalIsReplacedByTheDefault) {
    TQVDecounter d;
    d.Mode = TQVDecounter::dmCustom;
    d.Interval = 0;
    TQVDecounterList list;
    list.Add(d);
    TQVDecounterList copy;
    ReadBack(copy, Written(list));
    // The zero written out comes back as 10.
    EXPECT_EQ(copy.Items(0).Interval, 10u);
    // Text must not throw on the original item, whose interval is still 0.
    EXPECT_NO_THROW(d.Text(d.ReferenceTime + 1));
}

TEST(QVObjectList, BrokenRecordsLeaveTheListAsItWas) {
    TQVTextColorList colors;
    colors.NewItem().ForeColor = 1;
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // A count of 0x40000000 with no bytes after it.
    auto huge = Le32(0x40000000);
    const Case cases[] = {
        {"count beyond the bytes left", huge},
        {"item cut short", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0}},
        {"no count", {1, 0}},
    };
    for (const auto& c : cases) {
        MemoryStream s(c.bytes);
        EXPECT_THROW(colors.ReadFromStream(s), platform::EStreamError) << c.what;
        // After each failure, the single item held before is still there with its colour.
        ASSERT_EQ(colors.Count(), 1u) << c.what;
        EXPECT_EQ(colors.Items(0).ForeColor, 1u);
    }
    TQVBitmapList pictures;
    // The first case has a skip count of 0xFFFFFFFF; the second has a zero skip but a picture
    // length of 0x7FFFFFFF with no bytes. Both must throw.
    for (auto bytes : {std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
                       std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}}) {
        MemoryStream s(bytes);
        EXPECT_THROW(pictures.ReadFromStream(s), platform::EStreamError);
    }
}

TEST(QVBitmap, SizeFromTheHeader) {
    TQVBitmap b;
    EXPECT_EQ(b.PictureWidth(), 0);
    // 54 bytes cover a BMP file header plus a 40-byte info header, in which the width sits at
    // offset 18 and the height at 22, as signed 32-bit values.
    b.Picture.assign(54, 0);
    auto put = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) b.Picture[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    put(18, 17);
    put(22, -9);  // top-down rows
    EXPECT_EQ(b.PictureWidth(), 17);
    // A negative stored height reads back as its magnitude.
    EXPECT_EQ(b.PictureHeight(), 9);
}

#include "signsoft/base/qv_memory_stream.h"

TEST(TQVMemoryStream, WritesNeverGrowTheBlock) {
    uint8_t block[6] = {9, 9, 9, 9, 9, 9};
    // The stream covers the first 5 of the 6 bytes; the sixth is a guard.
    TQVMemoryStream s(block, 5);
    EXPECT_EQ(s.WriteAtMost("abc", 3), 3u);
    // Only 2 of the 4 bytes fit after the first 3.
    EXPECT_EQ(s.WriteAtMost("defg", 4), 2u);
    EXPECT_EQ(block[5], 9);  // past the block: untouched
    EXPECT_EQ(s.WriteAtMost("x", 1), 0u);
    s.SetPosition(3);
    // At position 3 only two bytes remain, too few for a 32-bit value, and the whole write fails
    // instead of writing part of it.
    EXPECT_THROW(s.WriteU32(1), platform::EStreamError);  // a record that does not fit is an error
    s.SetPosition(0);
    EXPECT_EQ(s.ReadU8(), 'a');
    EXPECT_EQ(s.Size(), 5u);
    // Lists read from it like from any stream.
    uint8_t list[] = {1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
    TQVMemoryStream in(list, sizeof list);
    TQVTextColorList colors;
    colors.ReadFromStream(in);
    EXPECT_EQ(colors.Items(0).BackColor, 8u);
}

TEST(TQVFont, LibraryFontsBothWays) {
    platform::LogFont lf;
    lf.faceName = "DejaVu Sans";
    // 16 × 72 / 96 = 12 points; in a platform font a negative height gives the character height.
    lf.height = -16;  // 12 points at 96 dots per inch
    lf.weight = platform::kFontWeightBold;
    lf.underline = true;
    const TQVFont f = TQVFont::FromLogFont(lf);
    EXPECT_EQ(f.Size, 12u);
    // Bold and underline set here give Style 1 | 4, and italic stays clear.
    EXPECT_EQ(f.Style, 1 | 4);
    platform::LogFont back;
    f.AssignTo(back);
    EXPECT_EQ(back.height, -16);
    EXPECT_EQ(back.weight, platform::kFontWeightBold);
    EXPECT_TRUE(back.underline);
    EXPECT_FALSE(back.italic);
    TQVFontList fonts;
    fonts.NewItem();
    fonts.Add(f);
    // Item 0 is the default font, so the added font is found at 1, looked up straight from the
    // platform font.
    EXPECT_EQ(fonts.IndexOf(lf), 1);
}

TEST(TQVBitmap, BitmapsBothWays) {
    platform::Bitmap bmp(3, 2, 24);
    bmp.SetPixel(2, 1, 0x123456);
    const TQVBitmap b = TQVBitmap::FromBitmap(bmp);
    EXPECT_EQ(b.PictureWidth(), 3);
    EXPECT_EQ(b.PictureHeight(), 2);
    EXPECT_EQ(b.LoadBitmap().GetPixel(2, 1), 0x123456u);
    TQVBitmapList list;
    list.NewItem();
    list.Add(b);
    // Lookup compares picture content, so after one pixel changes nothing matches.
    EXPECT_EQ(list.IndexOf(bmp), 1);
    bmp.SetPixel(0, 0, 1);
    EXPECT_EQ(list.IndexOf(bmp), -1);
}
