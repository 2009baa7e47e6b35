/*
 * Checks CRealMemDC, an off-screen drawing context made from a source context. Its bitmap starts
 * black, at the requested size and in the source's colour depth. Drawing into it leaves the source
 * alone until the test copies the bitmap across with BitBlt. On a clipped source, the bitmap
 * covers only the clip box but keeps the source's coordinates.
 */
#include <gtest/gtest.h>

#include "configtool/controls/real_mem_dc.h"

using namespace platform;

TEST(CRealMemDC, StartsBlackInTheSourceDepthAndNeverTouchesTheSource) {
    for (int depth : {8, 24, 32}) {
        Bitmap screen(20, 10, depth);
        screen.Fill(RGB(0, 0, 255));
        // A copy kept to show that creating, drawing into and destroying the memory context leave
        // the source pixels unchanged.
        const Bitmap before = screen;
        DeviceContext source(screen);
        {
            CRealMemDC mem(&source, 7, 5);
            const Bitmap& picture = mem.GetMemBitmap();
            ASSERT_EQ(picture.Width(), 7);
            ASSERT_EQ(picture.Height(), 5);
            EXPECT_EQ(picture.BitsPerPixel(), depth);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) EXPECT_EQ(picture.GetPixel(x, y), RGB(0, 0, 0));
            mem.FillRect({0, 0, 7, 5}, Brush::SolidColor(RGB(255, 0, 0)));
            EXPECT_EQ(mem.GetPixel(3, 3), RGB(255, 0, 0));
        }
        EXPECT_EQ(screen, before) << depth;
        // The owner's single copy puts the picture where it belongs.
        CRealMemDC mem(&source, 2, 2);
        mem.SetPixel(1, 1, RGB(255, 255, 255));
        // Copies the 2 x 2 picture to (3,4): its black (0,0) lands at (3,4) and its white (1,1) at
        // (4,5).
        source.BitBlt(3, 4, 2, 2, mem, 0, 0);
        EXPECT_EQ(screen.GetPixel(3, 4), RGB(0, 0, 0));
        EXPECT_EQ(screen.GetPixel(4, 5), RGB(255, 255, 255));
    }
}

TEST(CRealMemDC, OnASourceCutToAPartItHoldsThatPartOnly) {
    // A paint of a caret's box in a 200 x 100 window.
    Bitmap screen(200, 100, 32);
    screen.Fill(RGB(0, 0, 255));
    DeviceContext source(screen);
    const Rect caret{50, 20, 60, 34};
    source.SetClipRect(caret);
    // Asked for 200 x 100, it still holds only the 10 x 14 caret box.
    CRealMemDC mem(&source, 200, 100);
    EXPECT_EQ(mem.GetMemBitmap().Width(), caret.Width());
    EXPECT_EQ(mem.GetMemBitmap().Height(), caret.Height());
    EXPECT_EQ(mem.GetClipBox(), caret);
    // Drawn in the window's coordinates, cut to the part; the owner's copy of the whole
    // window changes the part alone.
    mem.FillRect({0, 0, 200, 100}, Brush::SolidColor(RGB(255, 0, 0)));
    // (50,20) addresses the first pixel of the part, not (0,0).
    mem.SetPixel(caret.left, caret.top, RGB(0, 255, 0));
    // Drops the source's clip before the copy, so the check shows the limit comes from the memory
    // context itself.
    source.ResetClip();
    source.BitBlt(0, 0, 200, 100, mem, 0, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const COLORREF expected = x == caret.left && y == caret.top ? RGB(0, 255, 0)
                                      : caret.Contains(x, y)            ? RGB(255, 0, 0)
                                                                        : RGB(0, 0, 255);
            ASSERT_EQ(screen.GetPixel(x, y), expected) << x << ", " << y;
        }
}
