// Glyph metrics and glyph drawing on real glyphs of a pinned font file.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/device_context.h"
#include "signsoft/sign/glyph_metrics.h"
#include "signsoft/sign/qv_color.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;
using platform::DeviceContext;

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kYellow = 0x00FFFF, kBlue = 0xFF0000;
constexpr COLORREF kBackground = 0x402010;

std::shared_ptr<platform::Font> PinnedFont(const std::string& face = "DejaVu Sans") {
    platform::LogFont lf;
    lf.faceName = face;
    lf.height = -16;
    return std::make_shared<platform::Font>(lf, kFontFile);
}

// A canvas filled with the background colour and the pinned font selected.
struct Canvas {
    explicit Canvas(int w = 64, int h = 32, const std::string& face = "DejaVu Sans") : bitmap(w, h, 24) {
        bitmap.Fill(kBackground);
        dc.SelectBitmap(&bitmap);
        dc.SelectFont(PinnedFont(face));
    }
    Bitmap bitmap;
    DeviceContext dc;
};

// Where the font lights ch with its cell's top-left corner at (x, y), as plain text output
// draws it.
Bitmap LitPixels(char16_t ch, int x, int y, int w = 64, int h = 32) {
    Bitmap mask(w, h, 24);
    DeviceContext dc(mask);
    dc.SelectFont(PinnedFont());
    dc.SetBkMode(platform::BackgroundMode::Transparent);
    dc.SetTextColor(0xFFFFFF);
    dc.TextOut(x, y, std::u16string(1, ch));
    return mask;
}

bool Lit(const Bitmap& mask, int x, int y) { return mask.Contains(x, y) && mask.GetPixel(x, y) != 0; }

TGlyphMetrics Measure(DeviceContext& dc, char32_t ch, bool outline) {
    TGlyphMetrics m;
    GetGlyphMetrics(kMetricsWidth | kMetricsAbc | kMetricsHeight | kMetricsVertical, dc, ch, outline, m);
    return m;
}

// Checks every pixel of the canvas: lit pixels against expected(x, y), the others keep
// the background. Returns the number of lit pixels.
int ExpectGlyph(const Bitmap& canvas, const Bitmap& lit, const std::function<COLORREF(int, int)>& expected) {
    int count = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const COLORREF want = Lit(lit, x, y) ? expected(x, y) : kBackground;
            count += Lit(lit, x, y);
            if (canvas.GetPixel(x, y) != want) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << canvas.GetPixel(x, y)
                              << " not " << want;
                return count;
            }
        }
    return count;
}

TEST(GlyphMetrics, OfThePinnedFont) {
    Canvas c;
    EXPECT_EQ(Measure(c.dc, U'H', false), (TGlyphMetrics{12, 1, 10, 1, 19, 15, 4}));
    EXPECT_EQ(Measure(c.dc, U'H', true), (TGlyphMetrics{14, 1, 12, 1, 21, 16, 5}));
    // A glyph reaching left of its cell.
    EXPECT_EQ(Measure(c.dc, U'j', false), (TGlyphMetrics{3, -1, 3, 1, 19, 15, 4}));

    // Only what the flags ask for is filled.
    TGlyphMetrics m{77, 77, 77, 77, 77, 77, 77};
    GetGlyphMetrics(kMetricsWidth, c.dc, U'H', false, m);
    EXPECT_EQ(m, (TGlyphMetrics{12, 77, 77, 77, 77, 77, 77}));
    GetGlyphMetrics(kMetricsHeight, c.dc, U'H', true, m);
    EXPECT_EQ(m, (TGlyphMetrics{12, 77, 77, 77, 21, 77, 77}));
}

TEST(GlyphMetrics, SignFontsMeasureTheirOwnCharacters) {
    Canvas normal;
    Canvas sign(64, 32, "QDF Test");
    // The euro sign is sign-font character 194, which the 8-bit calls show as U+00C2 in
    // the ANSI code page of this face; a Greek letter is character 127.
    const std::pair<char32_t, char32_t> cases[] = {{0x20AC, 0x00C2}, {0x03B1, 0x007F}, {U'H', U'H'}};
    for (auto [ch, shown] : cases) {
        for (bool outline : {false, true}) {
            const TGlyphMetrics expected = Measure(normal.dc, shown, outline);
            EXPECT_EQ(Measure(sign.dc, ch, outline), expected) << std::hex << static_cast<uint32_t>(ch);
        }
    }
}

TEST(GlyphMetrics, TurnedAQuarter) {
    Canvas normal;
    TGlyphMetrics m{9, 9, 9, 9, 9, 9, 9};
    GetRotatedGlyphMetrics(normal.dc, U'H', m);
    EXPECT_EQ(m, (TGlyphMetrics{19, 0, 19, 0, 12, 12, 0}));
    Canvas sign(64, 32, "qdf16");
    GetRotatedGlyphMetrics(sign.dc, U'H', m);
    EXPECT_EQ(m, (TGlyphMetrics{19, 0, 19, 0, 12, 11, 0}));  // ascent less the trailing space
}

TEST(DrawGlyph, PlainColourAndItsComplement) {
    for (bool inverse : {false, true}) {
        Canvas c;
        TQVColor color;
        color.SelectColor(0, inverse);
        color.DrawGlyph(c.dc, 5, 3, kBlue, false, Measure(c.dc, U'H', false), U'H');
        const COLORREF want = inverse ? 0xFFFF00 : kRed;
        EXPECT_EQ(ExpectGlyph(c.bitmap, LitPixels(u'H', 5, 3), [&](int, int) { return want; }), 12 * 2 + 8);  // two stems and the bar between
    }
}

TEST(DrawGlyph, Pattern3BandsFromGreen) {
    ColorTypeScope scope(2);
    Canvas c;
    TQVColor color;
    color.SelectColor(3, false);
    color.Phase = 1;  // restarts from green whatever the phase
    const TGlyphMetrics m = Measure(c.dc, U'H', false);
    color.DrawGlyph(c.dc, 5, 3, kBlue, false, m, U'H');
    // Height 19, descent 4: bands of rows 0-3, 4-7, 8-11, 12-14, 15-18 of the cell.
    auto band = [](int row) {
        static const COLORREF colours[19] = {kGreen, kGreen, kGreen, kGreen, kRed, kRed, kRed, kRed,
                                             kYellow, kYellow, kYellow, kYellow, kGreen, kGreen, kGreen,
                                             kRed, kRed, kRed, kRed};
        return colours[row];
    };
    EXPECT_GT(ExpectGlyph(c.bitmap, LitPixels(u'H', 5, 3), [&](int, int y) { return band(y - 3); }), 0);

    // Pattern 5 continues: the next character starts one colour on.
    color.SelectColor(5, false);
    color.Phase = 0;
    Canvas two;
    color.DrawGlyph(two.dc, 0, 0, kBlue, false, m, U'H');
    color.DrawGlyph(two.dc, 20, 0, kBlue, false, m, U'H');
    EXPECT_EQ(two.bitmap.GetPixel(1, 3), kRed);       // top band, phase 0
    EXPECT_EQ(two.bitmap.GetPixel(1, 5), kYellow);
    EXPECT_EQ(two.bitmap.GetPixel(21, 3), kYellow);   // top band, phase 1
    EXPECT_EQ(two.bitmap.GetPixel(21, 5), kGreen);
    EXPECT_EQ(color.Phase, 2);
}

TEST(DrawGlyph, Pattern8OneColourACharacter) {
    Canvas c(64, 20);
    TQVColor color;
    color.SelectColor(8, false);
    const TGlyphMetrics m = Measure(c.dc, U'H', false);
    for (int i = 0; i < 3; ++i) color.DrawGlyph(c.dc, i * m.Width, 0, kBlue, false, m, U'H');
    Bitmap lit(64, 20, 24);
    for (int i = 0; i < 3; ++i) {
        Bitmap one = LitPixels(u'H', i * m.Width, 0, 64, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 64; ++x)
                if (Lit(one, x, y)) lit.SetPixel(x, y, 0xFFFFFF);
    }
    const COLORREF order[3] = {kYellow, kGreen, kRed};
    ExpectGlyph(c.bitmap, lit, [&](int x, int) { return order[x / m.Width]; });
}

TEST(DrawGlyph, Pattern9RedGreenTile) {
    static const uint8_t tile[8] = {0x3C, 0x1E, 0x0F, 0x3C, 0xF0, 0x3C, 0x0F, 0x0F};
    for (bool inverse : {false, true}) {
        Canvas c;
        TQVColor color;
        color.SelectColor(9, inverse);
        for (char16_t ch : {u'W', u'@'}) {
            Canvas canvas;
            const TGlyphMetrics m = Measure(canvas.dc, ch, false);
            color.DrawGlyph(canvas.dc, 7, 2, kBlue, false, m, ch);
            // The tile starts at the glyph's black box (x + A, y).
            const int ox = 7 + m.A, oy = 2;
            EXPECT_GT(ExpectGlyph(canvas.bitmap, LitPixels(ch, 7, 2), [&](int x, int y) {
                          const bool bit = tile[(y - oy) % 8] & (0x80 >> ((x - ox) % 8));
                          const COLORREF colour = bit ? kRed : kGreen;
                          return inverse ? ~colour & 0xFFFFFF : colour;
                      }),
                      20);
        }
    }
}

TEST(DrawGlyph, EveryPatternOverAFullBlock) {
    ColorTypeScope scope(2);
    // U+2588 lights its whole 12 x 19 cell (A 0, descent 4), so the pattern shows whole.
    auto cycle = [](int step) {
        const COLORREF colours[3] = {kRed, kYellow, kGreen};
        return colours[((step % 3) + 3) % 3];
    };
    static const uint8_t tile[8] = {0x3C, 0x1E, 0x0F, 0x3C, 0xF0, 0x3C, 0x0F, 0x0F};
    const int bandOf[19] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4};
    struct Case {
        int index;
        int phaseAfter;  // the character starts at phase 1
        std::function<COLORREF(int, int)> colour;
    };
    const Case cases[] = {
        {3, 0, [&](int, int y) { return cycle(2 + bandOf[y]); }},
        {4, 2, [&](int x, int) { return cycle(2 + x / 3); }},
        {5, 2, [&](int, int y) { return cycle(1 + bandOf[y]); }},
        {6, 2, [&](int, int y) { return cycle(2 + y); }},
        {7, 1, [&](int x, int) { return cycle(1 + x); }},
        {9, 1, [&](int x, int y) { return (tile[y % 8] & (0x80 >> (x % 8))) ? kRed : kGreen; }},
        {10, 1, [&](int x, int y) { return cycle(1 + x - y); }},
        {11, 1, [&](int x, int y) {
             const COLORREF rows[8] = {kGreen, kGreen, 0, kYellow, kYellow, 0, kRed, kRed};
             if (y % 8 == 2) return x % 2 ? kYellow : kGreen;
             if (y % 8 == 5) return x % 2 ? kRed : kYellow;
             return rows[y % 8];
         }},
        {25, 3, [&](int, int y) {
             const COLORREF six[6] = {kRed, kYellow, kGreen, 0xFFFF00, kBlue, 0xFF00FF};
             return six[(3 + y) % 6];
         }},
    };
    for (const Case& c : cases)
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "index " << c.index << " inverse " << inverse);
            Canvas canvas;
            TQVColor color;
            color.SelectColor(c.index, inverse);
            color.Phase = 1;
            const TGlyphMetrics m = Measure(canvas.dc, 0x2588, false);
            ASSERT_EQ(m, (TGlyphMetrics{12, 0, 12, 0, 19, 15, 4}));
            color.DrawGlyph(canvas.dc, 3, 2, kBlue, false, m, 0x2588);
            EXPECT_EQ(ExpectGlyph(canvas.bitmap, LitPixels(0x2588, 3, 2), [&](int x, int y) {
                          const COLORREF want = c.colour(x - 3, y - 2);
                          return inverse ? ~want & 0xFFFFFF : want;
                      }),
                      12 * 19);
            EXPECT_EQ(color.Phase, c.phaseAfter);
        }
}

// The outline ring within the glyph's cell: lit pixels in the fore colour (black on the
// cell's edge, which keeps a black frame), their unlit left, right, upper and lower
// neighbours in the outline colour, everything else untouched.
void ExpectOutlined(const Bitmap& canvas, const Bitmap& lit, const platform::Rect& cell, COLORREF fore,
                    COLORREF ring) {
    int rings = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            COLORREF want = kBackground;
            const bool edge = x == cell.left || y == cell.top || x == cell.right - 1 || y == cell.bottom - 1;
            if (!cell.Contains(x, y)) {
                want = kBackground;
            } else if (Lit(lit, x, y)) {
                want = edge ? 0 : fore;
            } else if (Lit(lit, x - 1, y) || Lit(lit, x + 1, y) || Lit(lit, x, y - 1) || Lit(lit, x, y + 1)) {
                want = ring;
                ++rings;
            }
            ASSERT_EQ(canvas.GetPixel(x, y), want) << "pixel " << x << "," << y;
        }
    EXPECT_GT(rings, 20);
}

TEST(DrawGlyph, OutlineRing) {
    for (char16_t ch : {u'o', u'j', u'H'}) {
        for (bool inverse : {false, true}) {
            Canvas c;
            TQVColor color;
            color.SelectColor(0, inverse);
            const TGlyphMetrics m = Measure(c.dc, ch, true);
            color.DrawGlyph(c.dc, 6, 4, kBlue, true, m, ch);
            // The character sits one pixel in from the cell's corner.
            SCOPED_TRACE(testing::Message() << "char " << static_cast<char>(ch) << " inverse " << inverse);
            const platform::Rect cell{6, 4, 6 + m.Width, 4 + m.Height};
            ExpectOutlined(c.bitmap, LitPixels(ch, 7, 5), cell, inverse ? 0xFFFF00 : kRed, inverse ? 0x00FFFF : kBlue);
        }
    }
}

TEST(DrawGlyph, OutlinedPatternAndBlackText) {
    // Pattern 6 (rows from green) over the outlined cell; the ring in white.
    {
        Canvas c;
        TQVColor color;
        color.SelectColor(6, false);
        const TGlyphMetrics m = Measure(c.dc, U'H', true);
        color.DrawGlyph(c.dc, 6, 4, 0xFFFFFF, true, m, U'H');
        const COLORREF cycle[3] = {kGreen, kRed, kYellow};
        const Bitmap lit = LitPixels(u'H', 7, 5);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                if (Lit(lit, x, y)) {
                    ASSERT_EQ(c.bitmap.GetPixel(x, y), cycle[(y - 4) % 3]) << x << "," << y;
                }
        EXPECT_EQ(c.bitmap.GetPixel(7, 8), 0xFFFFFFu);  // left of the stem's first row
    }
    // Black on red: the black glyph still gets its ring.
    {
        Canvas c;
        TQVColor color;
        color.SelectColor(12, false);
        const TGlyphMetrics m = Measure(c.dc, U'o', true);
        color.DrawGlyph(c.dc, 6, 4, kGreen, true, m, U'o');
        ExpectOutlined(c.bitmap, LitPixels(u'o', 7, 5), {6, 4, 6 + m.Width, 4 + m.Height}, 0x000000, kGreen);
    }
}

TEST(DrawRotatedGlyph, TurnedLeftTrimmedAndCentred) {
    // "I" is a one-pixel stem in column 2 of its 5-pixel cell, rows 3-14. Turned left it
    // becomes row 2 of a 19 x 5 picture, columns 3-14; trimming keeps one blank column.
    Canvas c;
    TQVColor color;
    color.SelectColor(1, false);
    color.DrawRotatedGlyph(c.dc, 10, 0, 9, kBlue, false, U'I');
    Bitmap lit(64, 32, 24);
    for (int x = 11; x <= 22; ++x) lit.SetPixel(x, 2 + 2, 0xFFFFFF);  // centred: (9 - 5) / 2 = 2
    ExpectGlyph(c.bitmap, lit, [](int, int) { return kGreen; });
}

TEST(DrawGlyph, SameBitsEveryTimeAndOnSignBitmaps) {
    ColorTypeScope scope(1);
    auto render = [](int bitsPerPixel) {
        Bitmap page(96, 24, bitsPerPixel, bitsPerPixel == 8 ? SignPalette() : platform::Palette());
        page.Fill(0);
        DeviceContext dc(page);
        dc.SelectFont(PinnedFont());
        TQVColor color;
        int x = 0, index = 0;
        for (char16_t ch : std::u16string(u"Sign 8@jW")) {
            color.SelectColor((index++ * 5) % 33, false);
            const bool outline = index % 2 == 0;
            const TGlyphMetrics m = Measure(dc, ch, outline);
            color.DrawGlyph(dc, x, 1, kRed, outline, m, ch);
            x += m.Width;
        }
        return page;
    };
    const Bitmap first = render(24);
    EXPECT_EQ(render(24), first);
    const Bitmap sign = render(8);
    EXPECT_EQ(sign.ConvertTo(24), first);
    EXPECT_NE(first, Bitmap(96, 24, 24));
}

}  // namespace
