/*
 * Checks AlphaBlend's per-pixel mixing, its nearest-pixel stretching under the viewport origin and
 * clip rectangle, and its handling of pictures without alpha, palette targets and out-of-range
 * sources.
 */
#include <gtest/gtest.h>

#include "platform/gdi/alpha_blend.h"
#include "art.h"

using namespace platform;

namespace {

// A 32-bit picture of one colour and one alpha.
Bitmap Picture(int w, int h, COLORREF color, uint8_t alpha) {
    Bitmap b(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetRaw(x, y, color | (uint32_t{alpha} << 24));
    return b;
}

}  // namespace

TEST(AlphaBlend, EachPixelCoversWhatIsThereByItsOwnAlpha) {
    struct Case {
        uint8_t alpha;
        COLORREF expected;
    };
    // Red over blue: at alpha 128 red gets 128 and blue keeps 127, at 64 red gets 64 and blue 191,
    // each pair summing to 255.
    const Case cases[] = {{255, kRed}, {0, kBlue}, {128, RGB(128, 0, 127)}, {64, RGB(64, 0, 191)}};
    for (const Case& c : cases) {
        Bitmap canvas = Canvas(3, 2, kBlue);
        DeviceContext dc(canvas);
        const Bitmap red = Picture(3, 2, kRed, c.alpha);
        AlphaBlend(dc, 0, 0, 3, 2, red, 0, 0, 3, 2);
        EXPECT_EQ(canvas.GetPixel(2, 1), c.expected) << int(c.alpha);
    }
}

TEST(AlphaBlend, StretchesByTheNearestPixelWithinClipAndOrigin) {
    // 2 x 1 picture: an opaque red pixel and a transparent one, stretched to 4 x 2.
    Bitmap picture = Picture(2, 1, kRed, 255);
    picture.SetRaw(1, 0, kRed);  // alpha 0
    Bitmap canvas = Canvas(6, 4, kWhite);
    DeviceContext dc(canvas);
    dc.SetViewportOrg(1, 1);
    // With the origin at (1, 1) the 4 x 2 target covers columns 1 to 4 of rows 1 and 2; the opaque
    // pixel fills the first two columns and the transparent one leaves white.
    AlphaBlend(dc, 0, 0, 4, 2, picture, 0, 0, 2, 1);
    EXPECT_EQ(Art(canvas, kRed), "......\n.##...\n.##...\n......\n");

    Bitmap clipped = Canvas(4, 2, kWhite);
    DeviceContext clip(clipped);
    clip.SetClipRect({0, 0, 1, 2});
    AlphaBlend(clip, 0, 0, 4, 2, Picture(1, 1, kRed, 255), 0, 0, 1, 1);
    EXPECT_EQ(Art(clipped, kRed), "#...\n#...\n");
}

TEST(AlphaBlend, PicturesWithoutAlphaAreOpaqueAndPaletteTargetsTakeTheNearestColour) {
    Bitmap canvas = Canvas(2, 2, kWhite);
    DeviceContext dc(canvas);
    AlphaBlend(dc, 0, 0, 2, 2, Canvas(1, 1, kBlue), 0, 0, 1, 1);
    EXPECT_EQ(CountColor(canvas, kBlue), 4);

    Bitmap indexed(2, 1, 8);
    DeviceContext idc(indexed);
    AlphaBlend(idc, 0, 0, 2, 1, Picture(1, 1, RGB(250, 2, 3), 255), 0, 0, 1, 1);
    // Passing the colour through the bitmap's own mapping gives its nearest entry whatever the
    // palette.
    EXPECT_EQ(indexed.GetPixel(1, 0), indexed.ColorFromRaw(indexed.RawFromColor(RGB(250, 2, 3))));

    // Parts of the source outside the picture and empty sizes draw nothing.
    Bitmap untouched = Canvas(2, 2, kWhite);
    DeviceContext udc(untouched);
    AlphaBlend(udc, 0, 0, 2, 2, Picture(1, 1, kRed, 255), 5, 5, 1, 1);
    AlphaBlend(udc, 0, 0, 0, 2, Picture(1, 1, kRed, 255), 0, 0, 1, 1);
    EXPECT_EQ(CountColor(untouched, kWhite), 4);
}
