/*
 * Checks Bitmap's row padding, packed pixel layout per depth, palette matching, depth conversion
 * and rejection of bad sizes.
 */
#include <gtest/gtest.h>

#include "platform/gdi/bitmap.h"

using namespace platform;

TEST(Bitmap, RowsArePaddedToFourBytes) {
    struct Case {
        int width, bpp;
        size_t stride;
    } cases[] = {{1, 1, 4}, {33, 1, 8}, {7, 4, 4}, {9, 4, 8}, {5, 8, 8}, {3, 24, 12}, {5, 24, 16}, {3, 32, 12}};
    for (const auto& c : cases) {
        Bitmap b(c.width, 2, c.bpp);
        EXPECT_EQ(b.Stride(), c.stride) << c.width << "x" << c.bpp;
        // Row 1 follows row 0 by exactly one stride in memory.
        EXPECT_EQ(b.Row(1) - b.Row(0), static_cast<ptrdiff_t>(c.stride));
    }
}

TEST(Bitmap, PixelLayoutMatchesTheDeviceIndependentForm) {
    Bitmap one(10, 1, 1);
    one.SetPixel(0, 0, RGB(255, 255, 255));
    one.SetPixel(9, 0, RGB(250, 250, 250));
    EXPECT_EQ(one.Row(0)[0], 0x80);  // leftmost pixel in the top bit
    // The near-white pixel also maps to 1, at bit 0x40 of the second byte for x = 9.
    EXPECT_EQ(one.Row(0)[1], 0x40);

    Bitmap four(3, 1, 4);
    four.SetRaw(0, 0, 0xA);
    four.SetRaw(1, 0, 0x5);
    four.SetRaw(2, 0, 0xF);
    EXPECT_EQ(four.Row(0)[0], 0xA5);
    // Four-bit pixels pack high nibble first; the odd third pixel leaves the low nibble zero.
    EXPECT_EQ(four.Row(0)[1], 0xF0);

    Bitmap direct(1, 1, 24);
    direct.SetPixel(0, 0, RGB(1, 2, 3));
    EXPECT_EQ(direct.Row(0)[0], 3);  // blue, green, red
    EXPECT_EQ(direct.Row(0)[2], 1);

    Bitmap alpha(1, 1, 32);
    alpha.SetPixel(0, 0, RGB(1, 2, 3));
    EXPECT_EQ(alpha.GetAlpha(0, 0), 255);
    alpha.SetRaw(0, 0, 0x40030201);
    EXPECT_EQ(alpha.Row(0)[3], 0x40);
    EXPECT_EQ(alpha.GetPixel(0, 0), RGB(1, 2, 3));
}

TEST(Bitmap, ColoursGoToTheNearestPaletteEntry) {
    Palette p({RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0)});
    Bitmap b(4, 1, 8, p);
    b.SetPixel(0, 0, RGB(200, 30, 10));
    b.SetPixel(1, 0, RGB(250, 240, 100));
    b.SetPixel(2, 0, RGB(20, 20, 20));
    EXPECT_EQ(b.GetRaw(0, 0), 1u);
    // (250, 240, 100) is 10250 from yellow against more than 60000 from every other entry.
    EXPECT_EQ(b.GetRaw(1, 0), 3u);
    EXPECT_EQ(b.GetRaw(2, 0), 0u);
    EXPECT_EQ(b.GetPixel(1, 0), RGB(255, 255, 0));
    EXPECT_EQ(b.GetPixel(4, 0), kClrInvalid);
    // Ties go to the lower index.
    EXPECT_EQ(Palette({RGB(0, 0, 0), RGB(2, 0, 0)}).NearestIndex(RGB(1, 0, 0)), 0u);
}

TEST(Bitmap, ConvertsBetweenDepths) {
    Bitmap b(3, 2, 24);
    b.SetPixel(0, 0, RGB(255, 255, 255));
    b.SetPixel(1, 1, RGB(200, 200, 200));
    Bitmap mono = b.ConvertTo(1);
    EXPECT_EQ(mono.GetRaw(0, 0), 1u);
    EXPECT_EQ(mono.GetRaw(1, 1), 1u);
    EXPECT_EQ(mono.GetRaw(2, 0), 0u);
    // The 200 grey went to white on the way down, so the way back gives pure white, not the grey.
    EXPECT_EQ(mono.ConvertTo(24).GetPixel(1, 1), RGB(255, 255, 255));
}

TEST(Bitmap, RejectsBadSizesAndDepths) {
    EXPECT_THROW(Bitmap(1, 1, 2), EBitmapError);
    EXPECT_THROW(Bitmap(-1, 1, 8), EBitmapError);
    EXPECT_THROW(Bitmap(Bitmap::kMaxDimension + 1, 1, 8), EBitmapError);
    // A 16-entry table cannot fit a 1-bit bitmap's two pixel values.
    EXPECT_THROW(Bitmap(1, 1, 1, Palette::Standard16()), EBitmapError);
    Bitmap empty(0, 0, 24);
    EXPECT_TRUE(empty.IsEmpty());
}
