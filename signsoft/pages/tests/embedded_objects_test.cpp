// Code strings and glyph sets of the live-field records.
#include <gtest/gtest.h>

#include "signsoft/base/date_time_format.h"
#include "signsoft/pages/embedded_objects.h"
#include "signsoft/pages/tests/page_fixture.h"

namespace {

// Wraps the live-field section in the framing that PageStreamWalker reads: "BTMP", a zero u32 and
// two zero u16 values, the section, and "FEND".
std::vector<uint8_t> WriteFields(TEmbeddedObjects& objects) {
    platform::MemoryStream out;
    out.Write("BTMP", 4);
    out.WriteU32(0);
    out.WriteU16(0);
    out.WriteU16(0);
    WriteEmbeddedObjects(objects, out);
    out.Write("FEND", 4);
    return out.Bytes();
}

// Gives every field the rectangle (3, 2)-(40, 14) that later tests check and a size-9 font. It
// also pins FontFile to kPinnedFont, so glyphs come from that one file. The record is returned so
// a test can set more of it.
TEmbeddedObject& AddField(TEmbeddedObjects& objects, const TQVObject& format) {
    TEmbeddedObject& f = objects.Add();
    f.Format = &format;
    f.Font.FaceName = "DejaVu Sans";
    f.Font.Size = 9;
    f.Left = 3;
    f.Top = 2;
    f.Right = 40;
    f.Bottom = 14;
    objects.FontFile = kPinnedFont;
    return f;
}

std::string Codes(const WalkedField& f) {
    std::string s;
    // Codes below 128 print as their ASCII character and all others as "<n>", so code 128 reads
    // "<128>".
    for (const auto& g : f.glyphs) s += g.code < 128 ? std::string(1, static_cast<char>(g.code)) : "<" + std::to_string(g.code) + ">";
    return s;
}

}  // namespace

TEST(TEmbeddedObjects, PageWithoutFieldsWritesOnlyTheBackground) {
    TEmbeddedObjects objects;
    objects.PageBackColor = 0x00A0B0C0;
    platform::MemoryStream out;
    WriteEmbeddedObjects(objects, out);
    // With no fields, the section is just "bKGD" and the back colour in four little-endian bytes:
    // 0x00A0B0C0 becomes C0 B0 A0 00.
    const std::vector<uint8_t> expected = {'b', 'K', 'G', 'D', 0xC0, 0xB0, 0xA0, 0x00};
    EXPECT_EQ(out.Bytes(), expected);
}

TEST(TEmbeddedObjects, DefaultTimeFormatHasNineCodesAndThirteenGlyphs) {
    SignScope sign(0);
    TQVTimeFormat time;
    ASSERT_EQ(time.Format(), NormalizeTimeFormat("yyyy/m/d h:nn"));
    const TTimeCode code = TimeCode(time, platform::GetLocaleData(platform::kLocaleEnUs));
    // The 0x80 byte stands for the first entry of Literals, the single space, which makes nine
    // codes in all.
    EXPECT_EQ(code.Code, std::string("Y/m/d\x80h:n"));
    EXPECT_EQ(code.Literals, std::vector<std::string>{" "});

    TEmbeddedObjects objects;
    objects.PageBackColor = 0x000000;
    AddField(objects, time);
    const WalkedPage page = PageStreamWalker(WriteFields(objects), 0).Walk();
    ASSERT_EQ(page.fields.size(), 1u);
    const WalkedField& f = page.fields[0];
    EXPECT_EQ(f.tag, "TIME");
    EXPECT_EQ(f.code.size(), 9u);
    // The glyph set is the ten digits, the two separators and literal 128, thirteen glyphs.
    EXPECT_EQ(Codes(f), "0123456789/:<128>");
    EXPECT_EQ((std::vector<int>{f.left, f.top, f.right, f.bottom}), (std::vector<int>{3, 2, 40, 14}));
    EXPECT_GT(f.fontHeight, 10);
    EXPECT_EQ(f.fontHeight, f.ascent + f.descent);
    // Every glyph's width is the sum of its a, b and c parts.
    for (const auto& g : f.glyphs) EXPECT_EQ(g.width, g.a + g.b + g.c) << g.code;
}

TEST(TEmbeddedObjects, TimeCodes) {
    const auto& en = platform::GetLocaleData(platform::kLocaleEnUs);
    struct Case {
        const char* format;
        const char* code;
        const char* am;
        const char* pm;
    } cases[] = {
        {"dd/mm/yy", "D/M/y", "", ""},
        {"ddd dddd", "w\x80W", "", ""},
        {"mmm mmmm", "e\x80" "E", "", ""},
        {"hh:nn:ss", "H:n:s", "", ""},
        {"h:nn am/pm", "o:n\x80p", "am", "pm"},
        {"hh:nn AM/PM", "O:n\x80p", "AM", "PM"},
        {"hh a/p", "O\x80p", "a", "p"},
        {"h ampm", "o\x80p", en.timeAmString.c_str(), en.timePmString.c_str()},
        {"oo:nn", "O:n", "", ""},
        {"yyy", "Y", "", ""},
    };
    for (const Case& c : cases) {
        TQVTimeFormat time;
        time.SetFormat(c.format);
        const TTimeCode code = TimeCode(time, en);
        EXPECT_EQ(code.Code, c.code) << c.format;
        EXPECT_EQ(code.AmText, c.am) << c.format;
        EXPECT_EQ(code.PmText, c.pm) << c.format;
    }
}

TEST(TEmbeddedObjects, TimeGlyphSetsFollowTheCode) {
    SignScope sign(5);
    TQVTimeFormat time;
    time.SetFormat("dddd d mmm h:nn am/pm");
    TEmbeddedObjects objects;
    AddField(objects, time);
    const WalkedPage page = PageStreamWalker(WriteFields(objects), 5).Walk();
    // The four spaces between tokens become literals 128-131. The expected set then adds seven
    // name glyphs from 216 and twelve from 224, along with a and p from am/pm.
    std::string expected = "0123456789/:ap<128><129><130><131>";
    for (int i = 216; i <= 222; ++i) expected += "<" + std::to_string(i) + ">";
    for (int i = 224; i <= 235; ++i) expected += "<" + std::to_string(i) + ">";
    EXPECT_EQ(Codes(page.fields[0]), expected);
}

// Patterns are cut to 255 characters as they are tokenised, and every literal needs a
// format token between it and the next, so no pattern reaches the day-name codes.
TEST(TEmbeddedObjects, LiteralCodesStayBelowTheNameGlyphs) {
    const auto& en = platform::GetLocaleData(platform::kLocaleEnUs);
    // Each unit is repeated 200 times, well past 255 characters. Every pattern still yields more
    // than 20 literals, but no more than kMaxTimeLiterals, no empty literal, and no code byte at
    // 208 or above.
    for (const char* unit : {"x/", "'x'/", "c/", "ab:", "'x''y'/"}) {
        std::string pattern;
        for (int i = 0; i < 200; ++i) pattern += unit;
        TQVTimeFormat time;
        time.SetFormat(pattern);
        const TTimeCode code = TimeCode(time, en);
        EXPECT_LE(code.Literals.size(), kMaxTimeLiterals) << unit;
        EXPECT_GT(code.Literals.size(), 20u) << unit;
        for (unsigned char ch : code.Code) EXPECT_LT(ch, 208) << unit;
        for (const auto& literal : code.Literals) EXPECT_FALSE(literal.empty()) << unit;
    }
}

TEST(TEmbeddedObjects, TemperatureCodes) {
    struct Case {
        uint8_t sensor, flags, unit;
        uint32_t digits, decimals;
        const char* code;
    } cases[] = {
        {0, 1, 0, 3, 1, "31CT"}, {0, 0, 1, 2, 0, "20fT"}, {0, 1, 2, 3, 2, "32KT"}, {1, 1, 0, 3, 0, "30PH"},
        {1, 0, 0, 2, 0, "20pH"}, {2, 0, 0, 2, 1, "21cD"}, {3, 1, 1, 3, 0, "30FW"}, {4, 0, 0, 3, 0, "30cS"},
        {5, 0, 0, 3, 0, "30cP"}, {9, 0, 0, 3, 0, "30cT"},
    };
    for (const Case& c : cases) {
        TQVTempFormat t;
        t.SensorType = c.sensor;
        t.Flags = c.flags;
        t.Unit = c.unit;
        t.Digits = c.digits;
        t.Decimals = c.decimals;
        EXPECT_EQ(TempCode(t), c.code) << int(c.sensor) << " " << int(c.flags) << " " << int(c.unit);
    }
}

TEST(TEmbeddedObjects, TemperatureFieldHasSeventeenGlyphs) {
    SignScope sign(1);
    TQVTempFormat t;
    t.Digits = 3;
    t.Decimals = 1;
    TEmbeddedObjects objects;
    AddField(objects, t).CharSpacing = -1;
    const WalkedPage page = PageStreamWalker(WriteFields(objects), 1).Walk();
    const WalkedField& f = page.fields[0];
    EXPECT_EQ(f.tag, "TMPR");
    EXPECT_EQ(f.code, "31CT");
    // The seventeen glyphs are the digits, "?", "-", ".", and one glyph for each unit letter.
    EXPECT_EQ(Codes(f), "0123456789?-.CFKP");
    EXPECT_EQ(f.charSpacing, -1);
    // "C" is drawn as the degree sign and C: wider than "K", drawn as K alone.
    EXPECT_GT(f.glyphs[13].width, f.glyphs[15].width);
}

TEST(TEmbeddedObjects, CounterCodes) {
    TQVDecounter d;
    d.ReferenceTime = 46023.5 + (1.0 / 24 / 60) * 5 + 7.0 / 86400;  // 2026-01-01 12:05:07
    d.Mode = TQVDecounter::dmCustom;
    d.Flags = TQVDecounter::dfUnitWord | TQVDecounter::dfPartialUnit | TQVDecounter::dfLeadingZeros;
    d.Digits = 12;
    EXPECT_EQ(CounterCode(d), "01/01/2026 12:05:07 CXFZD 10000000 1 10");

    d.Mode = TQVDecounter::dmHours;
    d.Flags = TQVDecounter::dfCountUp;
    d.Digits = 3;
    EXPECT_EQ(CounterCode(d), "01/01/2026 12:05:07 3hfzU");

    const char* modes = "dhmsuvwxayz";
    for (uint8_t m = 0; m <= 10; ++m) {
        d.Mode = m;
        const std::string code = CounterCode(d);
        // The mode letter sits at index 21: after the 19-character date and time, a space and one
        // character for Digits.
        EXPECT_EQ(code[21], modes[m]) << code;
    }
}

TEST(TEmbeddedObjects, CounterFieldGlyphsAreUnitWords) {
    SignScope sign(3);
    TQVDecounter d;
    TEmbeddedObjects objects;
    AddField(objects, d);
    const WalkedPage page = PageStreamWalker(WriteFields(objects), 3).Walk();
    const WalkedField& f = page.fields[0];
    EXPECT_EQ(f.tag, "DECN");
    // The capital and small unit letters get separate glyphs, and the set ends with ":" and a
    // space.
    EXPECT_EQ(Codes(f), "0123456789-DHMSdhms: ");
    // " minutes" is wider than " minute", which is wider than "M" would be alone.
    EXPECT_GT(f.glyphs[17].width, f.glyphs[13].width);
    EXPECT_GT(f.glyphs[13].width, 30);
}

TEST(TEmbeddedObjects, GlyphPicturesAreThreeBytesAPixelOnType5) {
    SignScope sign(5);
    TQVTempFormat t;
    TEmbeddedObjects objects;
    objects.PageBackColor = 0x000000;
    TEmbeddedObject& f = AddField(objects, t);
    f.ColorIndex = 0;  // red on the page background
    const auto bytes = WriteFields(objects);
    const WalkedPage page = PageStreamWalker(bytes, 5).Walk();
    size_t pictureBytes = 0;
    for (const auto& g : page.fields[0].glyphs) pictureBytes += static_cast<size_t>(g.b) * page.fields[0].fontHeight * 3;
    // The fixed part is the 12-byte header plus the field section's framing, 17 glyph records of
    // 12 bytes, and "FEND". Each glyph's picture then adds b x fontHeight x 3 bytes on sign type
    // 5.
    const size_t fixed = 12 + 8 + 8 + 4 + 8 + 1 + 4 + 4 + 8 + 17 * 12 + 2 + 4;
    EXPECT_EQ(bytes.size(), fixed + pictureBytes);
    // The "8" glyph has lit red pixels on black and nothing else.
    const WalkedGlyph& eight = page.fields[0].glyphs[8];
    int lit = 0;
    for (uint32_t p : eight.pixels) {
        // Only the background value and the foreground value appear; no pixel holds a blended
        // colour.
        EXPECT_TRUE(p == 0 || p == 0x0000FF) << std::hex << p;
        lit += p != 0;
    }
    EXPECT_GT(lit, 10);
}

TEST(TEmbeddedObjects, CustomPairGivesItsBackColour) {
    SignScope sign(8);
    TQVTempFormat t;
    TEmbeddedObjects objects;
    objects.PageBackColor = 0x000000;
    TEmbeddedObject& f = AddField(objects, t);
    f.ColorIndex = TEmbeddedObject::kCustomColorIndex;
    f.CustomFore = 0x00FFFF;
    f.CustomBack = 0x804000;
    const WalkedPage page = PageStreamWalker(WriteFields(objects), 8).Walk();
    // The custom pair supplies the field's back colour, and each glyph pixel is either that back
    // colour or the custom fore colour.
    EXPECT_EQ(page.fields[0].back, 0x804000u);
    for (uint32_t p : page.fields[0].glyphs[0].pixels) EXPECT_TRUE(p == 0x804000 || p == 0x00FFFF) << std::hex << p;
}

