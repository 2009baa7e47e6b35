/*
 * Checks the bitmap helpers that prepare images for a sign. These helpers reduce colours to what a
 * given colour type can light, test for black and palette depth, rotate, trim margins and draw
 * packed bit rows. Row builds a one-pixel-high 24-bit bitmap and Colors reads pixels back in
 * row-major order, so expected results can be written as flat lists. The colour-reduction cases
 * run under a ColorTypeScope, because the result depends on the colour type.
 */
#include "signsoft/sign/sign_bitmaps.h"

#include <gtest/gtest.h>

#include "signsoft/sign/sign_colors.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;
using platform::Palette;
using platform::Rect;

namespace {

// One row of the given colours in a 24-bit bitmap.
Bitmap Row(std::initializer_list<COLORREF> colors) {
    Bitmap b(static_cast<int>(colors.size()), 1, 24);
    int x = 0;
    for (COLORREF c : colors) b.SetPixel(x++, 0, c);
    return b;
}

std::vector<COLORREF> Colors(const Bitmap& b) {
    std::vector<COLORREF> out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y));
    return out;
}

// For types 0 and 1, every lit source folds to red, green or yellow. Mid grey 0x7F7F7F has no
// channel at 0x80 or above, so it turns black under every type.
TEST(ReduceToSignColors, FoldsOntoWhatTheSignLights) {
    // Pure colours and dim or half-lit variants of them.
    const auto source = Row({0xFFFFFF, 0xFF00FF, 0xFFFF00, 0xFF0000, 0x00FFFF, 0x7F7F7F, 0x80FF10, 0x0000C0});
    struct Case {
        int type;
        std::vector<COLORREF> expected;
    };
    const Case cases[] = {
        {0, {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0, 0x0000FF, 0x0000FF}},
        {1, {0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0x00FFFF, 0, 0x00FF00, 0x0000FF}},
        {2, {0xFFFFFF, 0xFF00FF, 0xFFFF00, 0xFF0000, 0x00FFFF, 0, 0xFFFF00, 0x0000FF}},
    };
    for (const Case& c : cases) {
        ColorTypeScope scope(c.type);
        Bitmap b = source;
        ReduceToSignColors(b);
        // The reduced bitmap is always 8-bit and carries SignPalette.
        EXPECT_EQ(b.BitsPerPixel(), 8);
        EXPECT_EQ(b.GetPalette(), SignPalette());
        EXPECT_EQ(Colors(b), c.expected) << "type " << c.type;
        // The pixels of a reduced bitmap are their colour indexes.
        for (int x = 0; x < b.Width(); ++x) EXPECT_EQ(b.GetRaw(x, 0), static_cast<uint32_t>(ColorIndexOf(c.expected[x])));
    }
}

TEST(ReduceToSignColors, LeavesShadedTypesAlone) {
    // These are the shaded types; for them the bitmap must compare equal to its copy, both in
    // depth and in pixels.
    for (int type : {3, 4, 5, 8}) {
        ColorTypeScope scope(type);
        Bitmap b = Row({0x123456, 0xFFFFFF});
        const Bitmap before = b;
        ReduceToSignColors(b);
        EXPECT_EQ(b, before);
    }
}

TEST(ReduceToSignColors, KeepsAnEightBitPaletteThatHoldsThePureColours) {
    ColorTypeScope scope(1);
    // Pure colours in reverse order, then grey.
    std::vector<COLORREF> entries(kPureColors, kPureColors + 8);
    std::reverse(entries.begin(), entries.end());
    entries.push_back(0x808080);
    Bitmap b(3, 1, 8, Palette(entries));
    b.SetRaw(0, 0, 0);  // white -> red
    b.SetRaw(1, 0, 8);  // grey (all top bits set) -> red
    b.SetRaw(2, 0, 1);  // cyan -> green
    ReduceToSignColors(b);
    EXPECT_EQ(b.GetPalette(), Palette(entries));
    EXPECT_EQ(Colors(b), (std::vector<COLORREF>{0x0000FF, 0x0000FF, 0x00FF00}));

    // A palette without them is replaced by the sign palette.
    Bitmap grey(1, 1, 8, Palette({0x808080, 0x404040}));
    ReduceToSignColors(grey);
    EXPECT_EQ(grey.GetPalette(), SignPalette());
    EXPECT_EQ(grey.GetPixel(0, 0), 0x0000FFu);
}

TEST(ReduceBitmapColors, WritesIntoTheDestinationPalette) {
    const Bitmap src = Row({0xFFFFFF, 0x00FF00, 0xFF0000});
    {
        ColorTypeScope scope(0);
        // The destination keeps its own 4-bit depth and palette but takes on the source width;
        // under type 0, every source pixel becomes red.
        Bitmap dest(1, 1, 4, Palette({0x000000, 0x0000FF, 0x00FF00}));
        ReduceBitmapColors(src, dest);
        EXPECT_EQ(dest.Width(), 3);
        EXPECT_EQ(dest.BitsPerPixel(), 4);
        EXPECT_EQ(Colors(dest), (std::vector<COLORREF>{0x0000FF, 0x0000FF, 0x0000FF}));
    }
    {
        ColorTypeScope scope(5);
        Bitmap dest;
        // Under type 5, nothing is reduced, and the destination ends up equal to the source.
        ReduceBitmapColors(src, dest);
        EXPECT_EQ(dest, src);
    }
}

TEST(SignBitmaps, BlackAndPaletteDepth) {
    EXPECT_TRUE(IsBitmapBlack(Bitmap(4, 3, 24)));
    // A single low bit in any channel is enough to make the bitmap not black.
    EXPECT_FALSE(IsBitmapBlack(Row({0, 0, 0x010000})));
    EXPECT_EQ(GetPaletteDepth(Row({0x00FFFF, 0x000080})), 2);
    // Two colours need a depth of 2 when both are in the default palette range and 4 otherwise, as
    // the second row shows.
    EXPECT_EQ(GetPaletteDepth(Row({0x00FFFF, 0x010000})), 4);
}

TEST(RotateBitmapLeft, TurnsAQuarterCounterClockwise) {
    // 3 x 2: top row a b c, bottom row d e f.
    Bitmap src(3, 2, 24);
    const COLORREF a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    src.SetPixel(0, 0, a); src.SetPixel(1, 0, b); src.SetPixel(2, 0, c);
    src.SetPixel(0, 1, d); src.SetPixel(1, 1, e); src.SetPixel(2, 1, f);
    Bitmap dest(2, 3, 24);
    // The destination must already have the rotated size, 2 by 3; the second call shows that any
    // other size throws.
    RotateBitmapLeft(dest, src);
    // Turned left: the right column comes on top.
    EXPECT_EQ(Colors(dest), (std::vector<COLORREF>{c, f, b, e, a, d}));

    Bitmap wrong(3, 2, 24);
    EXPECT_THROW(RotateBitmapLeft(wrong, src), platform::EBitmapError);
}

TEST(TrimLeftMargin, KeepsOneBlankColumn) {
    struct Case {
        int firstLit;  // -1: none
        int left;
    };
    // The brush colour counts as background. The trimmed left edge is one column before the first
    // lit column, clamped at 0, and stays 0 when nothing is lit. The rectangle's old contents are
    // overwritten with the full height and width.
    for (const Case& c : {Case{5, 4}, Case{2, 1}, Case{1, 0}, Case{0, 0}, Case{-1, 0}}) {
        Bitmap b(8, 4, 24);
        b.Fill(0x00FF00);
        if (c.firstLit >= 0) b.SetPixel(c.firstLit, 3, 0x0000FF);
        platform::DeviceContext dc(b);
        dc.SelectBrush(platform::Brush::SolidColor(0x00FF00));
        Rect r{9, 9, 9, 9};
        TrimLeftMargin(dc, r);
        EXPECT_EQ(r, (Rect{c.left, 0, 8, 4})) << c.firstLit;
    }
}

TEST(DrawBitRows, StopsAtTheBitmapAndTheData) {
    Bitmap b(10, 3, 24);
    b.Fill(0x123456);
    // Width 9: two bytes a row; the data holds one and a half rows.
    const uint8_t bits[] = {0xA0, 0x80, 0xFF};
    DrawBitRows(b, bits, 9, 5);
    const std::vector<COLORREF> row0 = {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0xFFFFFF, 0x123456};
    const std::vector<COLORREF> all = Colors(b);
    EXPECT_EQ(std::vector<COLORREF>(all.begin(), all.begin() + 10), row0);
    EXPECT_EQ(b.GetPixel(0, 1), 0x123456u);  // the half row is not drawn
}

TEST(RectRoutines, NormalizeMoveAndCompare) {
    // NormalizeRect swaps the coordinates so that left is at most right and top is at most bottom.
    EXPECT_EQ(NormalizeRect(5, 1, 2, 7), (Rect{2, 1, 5, 7}));
    const Rect r{1, 2, 4, 8};
    EXPECT_EQ(RectWidth(r), 3);
    EXPECT_EQ(RectHeight(r), 6);
    // MoveRectTo keeps the width and height, so a 3 by 6 rectangle placed at 10, 20 ends at 13,
    // 26.
    EXPECT_EQ(MoveRectTo(r, 10, 20), (Rect{10, 20, 13, 26}));
    EXPECT_TRUE(SamePoint({3, 4}, {3, 4}));
    EXPECT_FALSE(SamePoint({3, 4}, {4, 3}));
}

}  // namespace
