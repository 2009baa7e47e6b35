#include <gtest/gtest.h>

#include "configtool/controls/real_mem_dc.h"

using namespace platform;

TEST(CRealMemDC, StartsBlackInTheSourceDepthAndNeverTouchesTheSource) {
    for (int depth : {8, 24, 32}) {
        Bitmap screen(20, 10, depth);
        screen.Fill(RGB(0, 0, 255));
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
        source.BitBlt(3, 4, 2, 2, mem, 0, 0);
        EXPECT_EQ(screen.GetPixel(3, 4), RGB(0, 0, 0));
        EXPECT_EQ(screen.GetPixel(4, 5), RGB(255, 255, 255));
    }
}
