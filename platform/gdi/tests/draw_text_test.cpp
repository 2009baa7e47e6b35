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

namespace {

std::shared_ptr<Font> TurnedDejaVu12(int escapement, bool underline = false) {
    LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = -12;
    lf.escapement = escapement;
    lf.underline = underline;
    return std::make_shared<Font>(lf, kDejaVu);
}

// The level picture turned by quarter turns anticlockwise about reference (x, y) of a
// w x h white picture: level pixel (u, v) lands where a turn of the cell puts it.
Bitmap Turned(const Bitmap& level, int quarters, Point ref, int w, int h) {
    Bitmap out(w, h, 24);
    out.Fill(kWhite);
    for (int v = 0; v < level.Height(); ++v)
        for (int u = 0; u < level.Width(); ++u) {
            Point p{ref.x + u, ref.y + v};
            if (quarters == 1) p = {ref.x + v, ref.y - u - 1};
            if (quarters == 2) p = {ref.x - u - 1, ref.y - v - 1};
            if (quarters == 3) p = {ref.x - v - 1, ref.y + u};
            if (out.Contains(p.x, p.y)) out.SetPixel(p.x, p.y, level.GetPixel(u, v));
        }
    return out;
}

// The smallest rectangle around the pixels of a colour.
Rect InkBox(const Bitmap& b, COLORREF ink) {
    Rect box{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.GetPixel(x, y) == ink)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    return box;
}

}  // namespace

TEST(DeviceContextTurnedText, QuarterTurnsTurnTheLevelTextAboutItsReferencePoint) {
    // The level text in an opaque red cell, underlined: every pixel of the cell counts.
    TextCanvas level;
    level.dc.SelectFont(TurnedDejaVu12(0, true));
    const Size extent = level.dc.GetTextExtent(u"Grid 7");
    level.bitmap.Create(extent.cx, extent.cy, 24);
    level.bitmap.Fill(kWhite);
    level.dc.SelectBitmap(&level.bitmap);
    level.dc.SetBkMode(BackgroundMode::Opaque);
    level.dc.SetBkColor(kRed);
    level.dc.TextOut(0, 0, u"Grid 7");

    const struct {
        int escapement;
        int quarters;
    } cases[] = {{900, 1}, {1800, 2}, {2700, 3}, {-900, 3}, {4500, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escapement);
        TextCanvas turned(100, 100);
        turned.dc.SelectFont(TurnedDejaVu12(c.escapement, true));
        turned.dc.SetBkMode(BackgroundMode::Opaque);
        turned.dc.SetBkColor(kRed);
        turned.dc.SetViewportOrg(5, -5);  // the reference is logical, as for level text
        turned.dc.TextOut(45, 55, u"Grid 7");
        EXPECT_EQ(turned.bitmap, Turned(level.bitmap, c.quarters, {50, 50}, 100, 100));
        // Measurements stay those of the level text.
        EXPECT_EQ(turned.dc.GetTextExtent(u"Grid 7"), extent);
    }

    // Other angles are drawn level.
    TextCanvas slanted(100, 100);
    slanted.dc.SelectFont(TurnedDejaVu12(450));
    slanted.dc.TextOut(10, 10, u"Grid");
    EXPECT_TRUE(Same(slanted.bitmap, Expected({{{10, 10}, u"Grid"}}, 100, 100)));
}

TEST(DeviceContextTurnedText, DrawTextLaysTurnedTextAlongTheRectangle) {
    TextCanvas probe;
    const int w = probe.dc.GetTextExtent(u"Head").cx, h = probe.dc.GetTextMetrics().height;
    // A tall narrow cell: the text reads upwards, centred both ways, and is taller than wide.
    const Rect cell{10, 10, 40, 110};
    const uint32_t centred = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX;
    TextCanvas up(60, 120);
    up.dc.SelectFont(TurnedDejaVu12(900));
    Rect r = cell;
    up.dc.DrawText(u"Head", r, centred);
    TextCanvas expected(60, 120);
    expected.dc.SelectFont(TurnedDejaVu12(900));
    expected.dc.TextOut(cell.left + (cell.Width() - h) / 2, cell.bottom - (cell.Height() - w) / 2, u"Head");
    EXPECT_TRUE(Same(up.bitmap, expected.bitmap));
    const Rect ink = InkBox(up.bitmap, kBlack);
    EXPECT_GT(ink.Height(), ink.Width());
    EXPECT_TRUE(cell.Contains(ink.left, ink.top) && cell.Contains(ink.right - 1, ink.bottom - 1));

    // "Left" is the bottom of the cell and "top" its left side; reading downwards mirrors it.
    TextCanvas start(60, 120);
    start.dc.SelectFont(TurnedDejaVu12(900));
    r = cell;
    start.dc.DrawText(u"Head", r, DT_SINGLELINE);
    expected.bitmap.Fill(kWhite);
    expected.dc.TextOut(cell.left, cell.bottom, u"Head");
    EXPECT_TRUE(Same(start.bitmap, expected.bitmap));
    TextCanvas down(60, 120);
    down.dc.SelectFont(TurnedDejaVu12(2700));
    r = cell;
    down.dc.DrawText(u"Head", r, DT_SINGLELINE);
    expected.bitmap.Fill(kWhite);
    expected.dc.SelectFont(TurnedDejaVu12(2700));
    expected.dc.TextOut(cell.right, cell.top, u"Head");
    EXPECT_TRUE(Same(down.bitmap, expected.bitmap));

    // Too long for the cell's height: cut with the dots along the text, just as the level
    // text is cut in the level cell, then turned.
    TextCanvas levelCut(40, 30);
    Rect levelCell{0, 0, 40, 30};
    levelCut.dc.DrawText(u"A heading far too long", levelCell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    TextCanvas longer(60, 120);
    longer.dc.SelectFont(TurnedDejaVu12(900));
    Rect shortCell{10, 10, 40, 50};
    longer.dc.DrawText(u"A heading far too long", shortCell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    EXPECT_EQ(longer.bitmap, Turned(levelCut.bitmap, 1, {10, 50}, 60, 120));

    // The rectangle that fits turned text is turned too.
    Rect calc{0, 0, 200, 200};
    up.dc.DrawText(u"Head", calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc, (Rect{0, 0, h, w}));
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
    lf.lfEscapement = 900;
    EXPECT_EQ(ToLogFont(lf).escapement, 900);
    EXPECT_EQ(ToLOGFONTW(ToLogFont(lf)).lfEscapement, 900);

    // A name longer than the record holds is cut to 31 units, never inside a pair.
    SetFaceName(lf, std::string(30, 'x') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(FaceNameOf(lf), std::string(30, 'x'));
    EXPECT_EQ(lf.lfFaceName[31], u'\0');
}
