#include <gtest/gtest.h>

#include "platform/gdi/device_context.h"
#include "platform/gdi/logfontw.h"
#include "platform/gdi/sys_color.h"
#include "art.h"

using namespace platform;

namespace {

std::shared_ptr<Font> DejaVu12() {
    LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = -12;
    return std::make_shared<Font>(lf, kDejaVu);
}

// A white canvas with a transparent-mode context on the pinned font.
struct TextCanvas {
    Bitmap bitmap;
    DeviceContext dc;
    explicit TextCanvas(int w = 120, int h = 60) : bitmap(w, h, 24) {
        bitmap.Fill(kWhite);
        dc.SelectBitmap(&bitmap);
        dc.SelectFont(DejaVu12());
        dc.SetBkMode(BackgroundMode::Transparent);
    }
};

// The same text drawn with TextOut at given places.
Bitmap Expected(const std::vector<std::pair<Point, std::u16string>>& runs, int w = 120, int h = 60) {
    TextCanvas c(w, h);
    for (const auto& [at, text] : runs) c.dc.TextOut(at.x, at.y, text);
    return c.bitmap;
}

bool Same(const Bitmap& a, const Bitmap& b) { return Art(a, kBlack) == Art(b, kBlack); }

}  // namespace

TEST(DeviceContextDrawText, PlacesASingleLineByTheAlignmentFlags) {
    TextCanvas probe;
    const int w = probe.dc.GetTextExtent(u"Grid").cx;
    const int h = probe.dc.GetTextMetrics().height;
    const Rect box{10, 5, 110, 55};
    struct Case {
        uint32_t format;
        Point at;
    } cases[] = {
        {DT_LEFT | DT_TOP | DT_SINGLELINE, {10, 5}},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, {10 + (100 - w) / 2, 5 + (50 - h) / 2}},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, {110 - w, 55 - h}},
        // Vertical placement needs a single line; otherwise the text starts at the top.
        {DT_RIGHT | DT_VCENTER, {110 - w, 5}},
        {DT_CENTER | DT_BOTTOM | DT_WORDBREAK, {10 + (100 - w) / 2, 5}},
    };
    for (const Case& c : cases) {
        TextCanvas canvas;
        Rect r = box;
        EXPECT_EQ(canvas.dc.DrawText(u"Grid", r, c.format), h);
        EXPECT_EQ(r, box) << "only DT_CALCRECT changes the rectangle";
        EXPECT_TRUE(Same(canvas.bitmap, Expected({{c.at, u"Grid"}}))) << std::hex << c.format;
    }
}

TEST(DeviceContextDrawText, BreaksLinesAtLineFeedsAndBetweenWords) {
    TextCanvas probe;
    const int h = probe.dc.GetTextMetrics().height;
    const int twoWords = probe.dc.GetTextExtent(u"one two").cx;

    // Each of CR-LF, LF and CR ends a line; a single line shows them as nothing.
    TextCanvas lines;
    Rect r{0, 0, 120, 60};
    EXPECT_EQ(lines.dc.DrawText(u"ab\r\ncd\nef\rgh", r, DT_LEFT), 4 * h);
    EXPECT_TRUE(Same(lines.bitmap, Expected({{{0, 0}, u"ab"}, {{0, h}, u"cd"}, {{0, 2 * h}, u"ef"}, {{0, 3 * h}, u"gh"}})));
    TextCanvas single;
    r = {0, 0, 120, 60};
    EXPECT_EQ(single.dc.DrawText(u"ab\r\ncd", r, DT_SINGLELINE), h);
    EXPECT_TRUE(Same(single.bitmap, Expected({{{0, 0}, u"abcd"}})));

    // Words wrap where the next would pass the right edge; the breaking spaces go.
    TextCanvas wrapped;
    r = {0, 0, twoWords + 2, 60};
    EXPECT_EQ(wrapped.dc.DrawText(u"one two three", r, DT_WORDBREAK | DT_CENTER), 2 * h);
    const int threeWidth = probe.dc.GetTextExtent(u"three").cx;
    EXPECT_TRUE(Same(wrapped.bitmap, Expected({{{1, 0}, u"one two"}, {{(twoWords + 2 - threeWidth) / 2, h}, u"three"}})));

    // A word longer than the line stays whole on a line of its own.
    TextCanvas longWord;
    r = {0, 0, 20, 60};
    Rect calc = r;
    EXPECT_EQ(longWord.dc.DrawText(u"a extraordinary b", calc, DT_WORDBREAK | DT_CALCRECT), 3 * h);
    EXPECT_EQ(calc.right, probe.dc.GetTextExtent(u"extraordinary").cx);
    EXPECT_EQ(calc.bottom, 3 * h);
    EXPECT_EQ(CountColor(longWord.bitmap, kBlack), 0) << "DT_CALCRECT draws nothing";
}

TEST(DeviceContextDrawText, EndEllipsisKeepsTheLongestHeadThatFits) {
    TextCanvas probe;
    const int width = probe.dc.GetTextExtent(u"Hello...").cx + 1;
    ASSERT_LT(width, probe.dc.GetTextExtent(u"Hello ...").cx);
    TextCanvas c;
    Rect r{0, 0, width, 20};
    c.dc.DrawText(u"Hello world", r, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_TRUE(Same(c.bitmap, Expected({{{0, 0}, u"Hello..."}})));
    Rect calc = r;
    c.dc.DrawText(u"Hello world", calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(calc.right, probe.dc.GetTextExtent(u"Hello...").cx);

    // Text that fits is left alone; a rectangle too small for anything shows the dots, cut.
    TextCanvas fits;
    r = {0, 0, 120, 20};
    fits.dc.DrawText(u"Hello world", r, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_TRUE(Same(fits.bitmap, Expected({{{0, 0}, u"Hello world"}})));
    TextCanvas tiny(4, 20);
    r = {0, 0, 4, 20};
    tiny.dc.DrawText(u"Hello", r, DT_SINGLELINE | DT_END_ELLIPSIS);
    TextCanvas dots(4, 20);
    dots.dc.TextOut(0, 0, u"...");
    EXPECT_EQ(Art(tiny.bitmap, kBlack), Art(dots.bitmap, kBlack));
    EXPECT_GT(CountColor(tiny.bitmap, kBlack), 0);
}

TEST(DeviceContextDrawText, AmpersandUnderlinesTheNextCharacterUnlessNoPrefix) {
    TextCanvas probe;
    auto font = DejaVu12();
    const int f = probe.dc.GetTextExtent(u"F").cx;
    const int row = font->Metrics().ascent + font->UnderlinePosition() - font->UnderlineThickness() / 2;

    TextCanvas c;
    Rect r{0, 0, 120, 20};
    c.dc.DrawText(u"&File", r, DT_SINGLELINE);
    Bitmap plain = Expected({{{0, 0}, u"File"}});
    for (int x = 0; x < 40; ++x) EXPECT_EQ(c.bitmap.GetPixel(x, row), x < f ? kBlack : plain.GetPixel(x, row)) << x;

    TextCanvas doubled;
    doubled.dc.DrawText(u"a&&b", r, DT_SINGLELINE);
    EXPECT_TRUE(Same(doubled.bitmap, Expected({{{0, 0}, u"a&b"}})));

    TextCanvas literal;
    literal.dc.DrawText(u"&File", r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_TRUE(Same(literal.bitmap, Expected({{{0, 0}, u"&File"}})));
}

TEST(DeviceContextDrawText, CutsToTheRectangleUnlessNoClipAndKeepsTheClip) {
    TextCanvas c;
    c.dc.SetClipRect({0, 0, 100, 60});
    Rect r{10, 10, 30, 20};
    c.dc.DrawText(u"WWWWWWWW", r, DT_SINGLELINE);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (!r.Contains(x, y)) {
                ASSERT_EQ(c.bitmap.GetPixel(x, y), kWhite) << x << "," << y;
            }
    EXPECT_GT(CountColor(c.bitmap, kBlack), 0);

    c.bitmap.Fill(kWhite);
    c.dc.DrawText(u"WWWWWWWWWWWWWWWWWWWW", r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(CountColor(c.bitmap, kBlack), 0);
    for (int y = 0; y < 60; ++y) EXPECT_EQ(c.bitmap.GetPixel(100, y), kWhite) << "the context's clip still holds";
    EXPECT_EQ(c.dc.GetClipBox(), (Rect{0, 0, 100, 60}));

    // Opaque mode fills the text's cells with the background colour, as TextOut does.
    TextCanvas opaque;
    opaque.dc.SetBkMode(BackgroundMode::Opaque);
    opaque.dc.SetBkColor(kRed);
    Rect line{0, 0, 120, 60};
    opaque.dc.DrawText(u"ab", line, DT_LEFT);
    const Size extent = opaque.dc.GetTextExtent(u"ab");
    EXPECT_EQ(CountColor(opaque.bitmap, kRed) + CountColor(opaque.bitmap, kBlack), extent.cx * extent.cy);
}

TEST(DeviceContextDrawText, EmptyTextHasNoHeight) {
    TextCanvas c;
    Rect r{3, 4, 50, 50};
    EXPECT_EQ(c.dc.DrawText(u"", r, DT_CALCRECT), 0);
    EXPECT_EQ(r, (Rect{3, 4, 3, 4}));
}

TEST(DeviceContextDrawEdge, RaisedAndSunkenLinesInTheThreeDColours) {
    Bitmap b(5, 4, 24);
    b.Fill(kWhite);
    DeviceContext dc(b);
    Rect r{0, 0, 5, 4};
    dc.DrawEdge(r, EDGE_RAISED, BF_RECT | BF_ADJUST | BF_MIDDLE);
    EXPECT_EQ(r, (Rect{2, 2, 3, 2}));
    const COLORREF light = GetSysColor(COLOR_3DLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW);
    EXPECT_EQ(Art(b, light), "####.\n#....\n#....\n.....\n");
    EXPECT_EQ(Art(b, dark), "....#\n....#\n....#\n#####\n");
    EXPECT_EQ(Art(b, GetSysColor(COLOR_3DHIGHLIGHT)), ".....\n.##..\n.....\n.....\n");
    EXPECT_EQ(Art(b, GetSysColor(COLOR_3DSHADOW)), ".....\n...#.\n.###.\n.....\n");

    // Only the named sides; without BF_ADJUST the rectangle stays.
    b.Fill(kWhite);
    Rect s{0, 0, 5, 4};
    dc.DrawEdge(s, BDR_SUNKENINNER, BF_TOP | BF_LEFT);
    EXPECT_EQ(s, (Rect{0, 0, 5, 4}));
    EXPECT_EQ(Art(b, GetSysColor(COLOR_3DDKSHADOW)), "####.\n#....\n#....\n.....\n");
}

TEST(SysColor, FixedStartingSchemeThatCanBeChanged) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(kSysColorCount), 0u);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_TRUE(SetSysColor(COLOR_BTNFACE, RGB(1, 2, 3)));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(1, 2, 3));
    EXPECT_FALSE(SetSysColor(99, 0));
    ResetSysColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), face);
}

TEST(LOGFONTW, FaceNamesAndConversionToAndFromLogFont) {
    LOGFONTW lf;
    SetFaceName(lf, "DejaVu Sans");
    lf.lfHeight = -12;
    lf.lfWeight = 0;
    lf.lfItalic = 1;
    LogFont logFont = ToLogFont(lf);
    EXPECT_EQ(logFont.faceName, "DejaVu Sans");
    EXPECT_EQ(logFont.height, -12);
    EXPECT_EQ(logFont.weight, kFontWeightNormal);
    EXPECT_TRUE(logFont.italic);
    EXPECT_EQ(logFont.quality, FontQuality::Antialiased);
    lf.lfQuality = NONANTIALIASED_QUALITY;
    EXPECT_EQ(ToLogFont(lf).quality, FontQuality::NonAntialiased);
    EXPECT_EQ(ToLOGFONTW(ToLogFont(lf)).lfQuality, NONANTIALIASED_QUALITY);
    EXPECT_EQ(FaceNameOf(ToLOGFONTW(logFont)), "DejaVu Sans");

    // A name longer than the record holds is cut to 31 units, never inside a pair.
    SetFaceName(lf, std::string(30, 'x') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(FaceNameOf(lf), std::string(30, 'x'));
    EXPECT_EQ(lf.lfFaceName[31], u'\0');
}
