/*
 * Compares DrawDisabledText with TextOut of the same string in the same font. Every glyph pixel
 * must show the 3D shadow colour, every pixel whose up-left neighbour is a glyph pixel must show
 * the highlight, and all other pixels keep the face colour.
 */
#include <gtest/gtest.h>

#include "platform/gdi/disabled_text.h"
#include "platform/gdi/sys_color.h"
#include "art.h"

using namespace platform;

namespace {

std::shared_ptr<Font> PinnedFont() {
    LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = -13;
    return std::make_shared<Font>(lf, kDejaVu);
}

}  // namespace

TEST(DrawDisabledText, ShadowAtThePointOverAHighlightOnePixelDownAndRight) {
    constexpr COLORREF kFace = RGB(10, 20, 30);
    // The plain text, for the shape of the glyphs.
    Bitmap plain(40, 20, 24);
    plain.Fill(kFace);
    DeviceContext pdc(plain);
    pdc.SelectFont(PinnedFont());
    pdc.SetBkMode(BackgroundMode::Transparent);
    pdc.TextOut(3, 2, u"Ab");

    Bitmap embossed(40, 20, 24);
    embossed.Fill(kFace);
    DeviceContext dc(embossed);
    dc.SelectFont(PinnedFont());
    dc.SetTextColor(RGB(1, 2, 3));
    dc.SetBkColor(RGB(4, 5, 6));
    DrawDisabledText(dc, 3, 2, u"Ab");

    const COLORREF shadow = GetSysColor(COLOR_3DSHADOW), light = GetSysColor(COLOR_3DHILIGHT);
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool glyph = plain.GetPixel(x, y) != kFace;
            // A pixel gets the highlight when the glyph pixel one up and one left of it is set,
            // unless it is a glyph pixel itself.
            const bool below = x > 0 && y > 0 && plain.GetPixel(x - 1, y - 1) != kFace;
            const COLORREF want = glyph ? shadow : below ? light : kFace;
            EXPECT_EQ(embossed.GetPixel(x, y), want) << x << "," << y;
            lit += glyph;
        }
    // Expecting more than 20 glyph pixels keeps the test from passing on nothing drawn.
    EXPECT_GT(lit, 20);
    // The caller's colours and background mode are left as they were.
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    // Opaque is the context's starting mode; the caller never changed it.
    EXPECT_EQ(dc.GetBkMode(), BackgroundMode::Opaque);
}
