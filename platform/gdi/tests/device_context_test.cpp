/*
 * Checks DeviceContext drawing pixel by pixel against small pictures: lines and dashes, shapes and
 * fill rules, flood and solid fills, clipping with saved states, and the blit family. Each test
 * draws on a fresh bitmap, and usually compares the text picture from Art for one colour, where
 * '#' marks the pixels of that colour and each bitmap row is one text row. Pixel reads and counts
 * cover what a picture cannot show.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gdi/device_context.h"
#include "art.h"

using namespace platform;

TEST(DeviceContextLines, LineToLeavesOutItsEndPoint) {
    Bitmap b = Canvas(6, 3);
    DeviceContext dc(b);
    dc.MoveTo(0, 1);
    // The line covers x 0..3; the pen then sits on (4,1), and that pixel is left unpainted until
    // the next line starts from it.
    dc.LineTo(4, 1);
    EXPECT_EQ(Art(b, kBlack), "......\n####..\n......\n");
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{4, 1}));
    // The second line paints (4,1) and (4,2) but stops before (4,3).
    dc.LineTo(4, 3);
    EXPECT_EQ(Art(b, kBlack), "......\n#####.\n....#.\n");
}

TEST(DeviceContextLines, DashesRunAcrossPolylineSegmentsAndGapsFollowTheBackgroundMode) {
    Bitmap b = Canvas(16, 2);
    DeviceContext dc(b);
    dc.SelectPen({PenStyle::Dot, 1, kBlack});
    dc.SetBkColor(kRed);
    // The two segments cover x 0..4 and 5..13, and the 3-on, 3-off dot pattern goes on across the
    // joint: black at 0-2, 6-8 and 12-13, gaps at 3-5 and 9-11. In the default opaque mode the
    // gaps take the red background, and x=14, the end point, stays white.
    Point path[] = {{0, 0}, {5, 0}, {14, 0}};
    dc.Polyline(path);
    EXPECT_EQ(Art(b, kBlack), "###...###...##..\n................\n");
    EXPECT_EQ(Art(b, kRed), "...###...###....\n................\n");

    // MoveTo starts the pattern afresh on row 1. In transparent mode the gaps at 3-5 keep their
    // white. substr(17) skips row 0: 16 characters plus its newline.
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.MoveTo(0, 1);
    dc.LineTo(9, 1);
    EXPECT_EQ(Art(b, kWhite).substr(17), "...###...#######\n");
}

TEST(DeviceContextLines, WidePensAreSolidAndRound) {
    Bitmap b = Canvas(9, 5);
    DeviceContext dc(b);
    dc.SelectPen({PenStyle::Dash, 3, kBlack});
    dc.MoveTo(2, 2);
    // The dash style is ignored at width 3. Each centre x=2..5 stamps a 3x3 block, so rows 1..3
    // are covered from x=1 to x=6, past both ends.
    dc.LineTo(6, 2);
    EXPECT_EQ(Art(b, kBlack), ".........\n.######..\n.######..\n.######..\n.........\n");
}

TEST(DeviceContextLines, FarAwayLinesCostNothingAndCrossingLinesAreCut) {
    Bitmap b = Canvas(4, 4);
    DeviceContext dc(b);
    // Coordinates near the int limit on a row above the bitmap must draw nothing, and the test
    // expects this to finish quickly.
    dc.MoveTo(-2000000000, -5);
    dc.LineTo(2000000000, -5);
    dc.SelectPen({PenStyle::Solid, 1, kRed});
    dc.MoveTo(-3, 1);
    // Only x 0..3 of the -3..7 red line land in the 4-wide bitmap, which gives 4 red pixels.
    dc.LineTo(7, 1);
    EXPECT_EQ(Art(b, kWhite), "####\n....\n####\n####\n");
    EXPECT_EQ(CountColor(b, kRed), 4);

    // A dashed polyline keeps its dash position across a part that lies outside: the
    // same dots as one straight line.
    b.Fill(kWhite);
    dc.SelectPen({PenStyle::DashDot, 1, kBlack});
    dc.SetBkMode(BackgroundMode::Transparent);
    Point path[] = {{-103, 2}, {-1, 2}, {4, 2}};
    dc.Polyline(path);
    dc.MoveTo(-103, 3);
    dc.LineTo(4, 3);
    std::string art = Art(b, kBlack);
    // Each row is 4 characters plus a newline, so row 2 starts at 10 and row 3 at 15. x=0 is dot
    // 103 from the start at -103, and 103 mod 24 = 7 falls in the 9-dot dash. Dots 103 and 104 are
    // on; 105 and 106 fall in the first gap.
    EXPECT_EQ(art.substr(10, 4), art.substr(15, 4));
    EXPECT_EQ(art.substr(10, 4), "##..");  // dots 103..106 of a 9-6-3-6 cycle
}

TEST(DeviceContextLines, XorPenDrawnTwiceRestores) {
    Bitmap b = Canvas(5, 5, RGB(10, 200, 30));
    Bitmap before = b;
    DeviceContext dc(b);
    dc.SetROP2(MixMode::XorPen);
    dc.SelectPen({PenStyle::Solid, 1, RGB(0xF0, 0x0F, 0x55)});
    for (int i = 0; i < 2; ++i) {
        dc.MoveTo(0, 0);
        // The XOR pen paints the same pixels (0,0)..(4,4) on both passes, so each pixel is XORed
        // twice with the same colour and returns to its value.
        dc.LineTo(5, 5);
    }
    EXPECT_EQ(b, before);
}

TEST(DeviceContextShapes, RectangleFramesWithThePenAndFillsWithTheBrush) {
    Bitmap b = Canvas(7, 5);
    DeviceContext dc(b);
    dc.SelectBrush(Brush::SolidColor(kRed));
    // The right and bottom edges are exclusive. The frame covers x 1..5 and y 1..4, and the brush
    // fills only inside it: x 2..4, y 2..3.
    dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Art(b, kBlack), ".......\n.#####.\n.#...#.\n.#...#.\n.#####.\n");
    EXPECT_EQ(Art(b, kRed), ".......\n.......\n..###..\n..###..\n.......\n");

    b.Fill(kWhite);
    dc.SelectBrush(Brush::Hollow());
    dc.SelectPen({PenStyle::Solid, 2, kBlue});
    // A 2-pixel pen keeps its frame inside the 7x5 box, two pixels deep on every side, which
    // leaves a 3x1 hole at row 2.
    dc.Rectangle(0, 0, 7, 5);
    EXPECT_EQ(Art(b, kWhite), ".......\n.......\n..###..\n.......\n.......\n");

    b.Fill(kWhite);
    dc.SelectPen({PenStyle::Null, 1, 0});
    dc.SelectBrush(Brush::SolidColor(kRed));
    // The corners become (2,1)-(5,4). With the null pen, the brush covers the whole box rather
    // than only the inside of a frame.
    dc.Rectangle(5, 4, 2, 1);  // corners in any order
    EXPECT_EQ(Art(b, kRed), ".......\n..###..\n..###..\n..###..\n.......\n");
}

TEST(DeviceContextShapes, DottedRectangleRunsRoundTheFrame) {
    Bitmap b = Canvas(4, 4);
    DeviceContext dc(b);
    dc.SelectPen({PenStyle::Dot, 1, kBlack});
    dc.SelectBrush(Brush::Hollow());
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.Rectangle(0, 0, 4, 4);
    // Twelve frame pixels clockwise from the top-left: three on, three off.
    EXPECT_EQ(Art(b, kBlack), "###.\n....\n....\n.###\n");
}

TEST(DeviceContextShapes, EllipseStaysInItsBoxAndIsSymmetric) {
    Bitmap b = Canvas(12, 10);
    DeviceContext dc(b);
    dc.SelectBrush(Brush::SolidColor(kRed));
    dc.Ellipse(1, 1, 11, 9);
    std::string art = Art(b, kWhite);
    EXPECT_EQ(art,
              "############\n"
              "####....####\n"
              "##........##\n"
              "#..........#\n"
              "#..........#\n"
              "#..........#\n"
              "#..........#\n"
              "##........##\n"
              "####....####\n"
              "############\n");
    // Outline pixels touch the box on all sides and the inside is filled.
    EXPECT_EQ(b.GetPixel(1, 4), kBlack);
    EXPECT_EQ(b.GetPixel(10, 4), kBlack);
    EXPECT_EQ(b.GetPixel(5, 1), kBlack);
    EXPECT_EQ(b.GetPixel(5, 8), kBlack);
    EXPECT_EQ(b.GetPixel(5, 4), kRed);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // Width 12 and height 10 make the mirrors of x and y be 11-x and 9-y.
            EXPECT_EQ(b.GetPixel(x, y), b.GetPixel(11 - x, y));
            EXPECT_EQ(b.GetPixel(x, y), b.GetPixel(x, 9 - y));
        }
}

TEST(DeviceContextShapes, RoundRectCutsItsCorners) {
    Bitmap b = Canvas(10, 8);
    DeviceContext dc(b);
    dc.SelectBrush(Brush::Hollow());
    // The 6x6 corner ellipse cuts one corner pixel and bends the next row in, on each corner of
    // the hollow outline.
    dc.RoundRect(0, 0, 10, 8, 6, 6);
    EXPECT_EQ(Art(b, kBlack),
              ".########.\n"
              "##......##\n"
              "#........#\n"
              "#........#\n"
              "#........#\n"
              "#........#\n"
              "##......##\n"
              ".########.\n");
}

TEST(DeviceContextShapes, PolygonFillRuleDecidesOverlaps) {
    // A square drawn twice round: alternate leaves it empty, winding fills it.
    Point twice[] = {{1, 1}, {7, 1}, {7, 7}, {1, 7}, {1, 1}, {7, 1}, {7, 7}, {1, 7}};
    Bitmap b = Canvas(8, 8);
    DeviceContext dc(b);
    dc.SelectPen({PenStyle::Null, 1, 0});
    dc.SelectBrush(Brush::SolidColor(kRed));
    // Polygons fill by the alternate rule unless SetPolyFillMode says otherwise. Going round twice
    // makes every inside point even, so nothing is filled.
    dc.Polygon(twice);
    EXPECT_EQ(CountColor(b, kRed), 0);
    dc.SetPolyFillMode(PolyFillMode::Winding);
    dc.Polygon(twice);
    // Winding counts 2, which is non-zero, so the 6x6 pixels x 1..6, y 1..6 fill: 36.
    EXPECT_EQ(CountColor(b, kRed), 36);

    b.Fill(kWhite);
    dc.SelectPen({PenStyle::Solid, 1, kBlack});
    Point triangle[] = {{0, 0}, {6, 0}, {0, 6}};
    dc.Polygon(triangle);
    // The fill reaches the outline with no gap; the outline closes the shape.
    EXPECT_EQ(Art(b, kBlack),
              "#######.\n"
              "#....#..\n"
              "#...#...\n"
              "#..#....\n"
              "#.#.....\n"
              "##......\n"
              "#.......\n"
              "........\n");
    EXPECT_EQ(Art(b, kRed),
              "........\n"
              ".####...\n"
              ".###....\n"
              ".##.....\n"
              ".#......\n"
              "........\n"
              "........\n"
              "........\n");
}

TEST(DeviceContextFill, FloodFillSurfaceAndBorder) {
    Bitmap b = Canvas(8, 6);
    DeviceContext dc(b);
    dc.SelectBrush(Brush::Hollow());
    dc.Rectangle(1, 1, 6, 5);
    dc.SelectBrush(Brush::SolidColor(kRed));
    // The frame leaves a white 3x2 inside at x 2..4, y 2..3, and a surface fill from (3,2) reaches
    // exactly those 6 pixels.
    EXPECT_TRUE(dc.FloodFill(3, 2, kWhite, FloodFillType::Surface));
    EXPECT_EQ(Art(b, kRed), "........\n........\n..###...\n..###...\n........\n........\n");
    EXPECT_FALSE(dc.FloodFill(1, 1, kWhite, FloodFillType::Surface));  // not on the surface colour
    EXPECT_FALSE(dc.FloodFill(1, 1, kBlack, FloodFillType::Border));    // on the border

    dc.SelectBrush(Brush::SolidColor(kBlue));
    EXPECT_TRUE(dc.FloodFill(0, 0, kBlack, FloodFillType::Border));
    // The border fill from the corner spreads through all non-black pixels it can reach. The 14
    // frame pixels stop it, and the 6 red ones inside cannot be reached: 48 - 14 - 6 = 28 blue.
    EXPECT_EQ(CountColor(b, kBlue), 8 * 6 - 14 - 6);
    EXPECT_EQ(CountColor(b, kRed), 6);

    // Filling with the colour already there ends.
    EXPECT_TRUE(dc.FloodFill(0, 0, kBlue, FloodFillType::Surface));
}

// A solid fill sets every pixel of its rectangle within the bitmap, as pixel by pixel
// would, at every depth; widths around the doubling steps of its row copy.
TEST(DeviceContextFill, SolidFillSetsItsRectangleAtEveryDepth) {
    // The rectangles include ones that run past the edges, lie partly at negative coordinates, or
    // are empty ({6,2,6,4}). The chequered start makes any pixel the fill misses, or any stray
    // pixel it sets, differ.
    const Rect rects[] = {{0, 0, 1, 1}, {1, 1, 3, 2},   {2, 0, 5, 4},    {0, 2, 8, 5},   {3, 1, 12, 3},
                          {-4, -1, 9, 2}, {5, 3, 40, 9}, {0, 0, 17, 5}, {16, 4, 17, 5}, {6, 2, 6, 4}};
    for (int depth : {1, 4, 8, 24, 32}) {
        for (const Rect& r : rects) {
            Bitmap filled(17, 5, depth), expected(17, 5, depth);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 17; ++x) {
                    filled.SetPixel(x, y, (x + y) % 2 ? kWhite : kBlue);
                    expected.SetPixel(x, y, (x + y) % 2 ? kWhite : kBlue);
                }
            DeviceContext dc(filled);
            dc.FillRect(r, Brush::SolidColor(kRed));
            for (int y = std::max(r.top, 0); y < std::min(r.bottom, 5); ++y)
                for (int x = std::max(r.left, 0); x < std::min(r.right, 17); ++x) expected.SetPixel(x, y, kRed);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 17; ++x)
                    ASSERT_EQ(filled.GetRaw(x, y), expected.GetRaw(x, y))
                        << depth << " bits, rect " << r.left << "," << r.top << "-" << r.right << "," << r.bottom
                        << " at " << x << "," << y;
        }
    }
}

TEST(DeviceContextState, ClipOriginAndSavedStates) {
    Bitmap b = Canvas(6, 4);
    DeviceContext dc(b);
    dc.SetViewportOrg(1, 1);
    dc.SetClipRect({0, 0, 3, 2});  // device (1,1)-(4,3)
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 3, 2}));
    int level = dc.SaveDC();
    EXPECT_EQ(level, 1);
    // The new clip is logical (1,0)-(3,2), which is device x 2..3, y 1..2: the red square in the
    // picture.
    dc.IntersectClipRect({1, 0, 10, 10});
    dc.SetTextColor(kRed);
    dc.FillRect({-5, -5, 20, 20}, Brush::SolidColor(kRed));
    EXPECT_EQ(Art(b, kRed), "......\n..##..\n..##..\n......\n");
    EXPECT_EQ(dc.GetPixel(0, 0), kClrInvalid);  // outside the narrowed clip
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), kBlack);
    // After the restore, logical (0,0), which is device (1,1), is inside the first clip again, and
    // the text colour is back to black.
    EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
    EXPECT_FALSE(dc.RestoreDC(-1));
    dc.SaveDC();
    dc.SetViewportOrg(0, 0);
    dc.ResetClip();
    dc.SaveDC();
    // Level 1 is the state saved before the origin and clip changes, so those changes and the
    // second save go together.
    EXPECT_TRUE(dc.RestoreDC(1));  // back two levels at once
    EXPECT_EQ(dc.GetViewportOrg(), (Point{1, 1}));
    EXPECT_FALSE(dc.RestoreDC(1));
    // Logical (3,1) is device (4,2), past the clip's right edge at device x=4. Logical (2,1) lands
    // on device (3,2).
    dc.SetPixel(3, 1, kBlue);  // clipped away
    dc.SetPixel(2, 1, kBlue);
    EXPECT_EQ(b.GetPixel(3, 2), kBlue);
    EXPECT_EQ(b.GetPixel(4, 2), kWhite);
}

TEST(DeviceContextBlit, RasterOperationsOnColours) {
    const COLORREF s = RGB(0xF0, 0x0F, 0x33), d = RGB(0xAA, 0x55, 0x0F);
    struct Case {
        RasterOp op;
        COLORREF expected;
    } cases[] = {
        {RasterOp::SrcCopy, s},           {RasterOp::SrcAnd, s & d},       {RasterOp::SrcPaint, s | d},
        {RasterOp::SrcInvert, s ^ d},     {RasterOp::NotSrcCopy, ~s & 0xFFFFFF},
        {RasterOp::DstInvert, ~d & 0xFFFFFF}, {RasterOp::Blackness, 0},   {RasterOp::Whiteness, 0xFFFFFF},
    };
    Bitmap src = Canvas(1, 1, s);
    for (const auto& c : cases) {
        Bitmap dst = Canvas(1, 1, d);
        DeviceContext dc(dst);
        dc.BitBlt(0, 0, 1, 1, src, 0, 0, c.op);
        EXPECT_EQ(dst.GetPixel(0, 0), c.expected) << static_cast<int>(c.op);
    }
}

TEST(DeviceContextBlit, MasksOfOneBitCombineByPixelValue) {
    Bitmap a(4, 1, 1), m(4, 1, 1);
    a.SetRaw(0, 0, 1);
    a.SetRaw(1, 0, 1);
    m.SetRaw(1, 0, 1);
    m.SetRaw(2, 0, 1);
    struct Case {
        RasterOp op;
        const char* bits;
    } cases[] = {{RasterOp::SrcAnd, ".#.."}, {RasterOp::SrcPaint, "###."}, {RasterOp::SrcInvert, "#.#."},
                 {RasterOp::NotSrcCopy, "#..#"}};
    for (const auto& c : cases) {
        Bitmap dst = a;
        DeviceContext dc(dst);
        // The ops work on index bits, not colours: a=1100 and m=0110 give AND 0100, OR 1110, XOR
        // 1010 and NOT m 1001.
        dc.BitBlt(0, 0, 4, 1, m, 0, 0, c.op);
        EXPECT_EQ(Art(dst, kWhite), std::string(c.bits) + "\n");
    }
}

TEST(DeviceContextBlit, CopiesAcrossDepthsAndClipsToBothBitmaps) {
    Bitmap src = Canvas(3, 2, kRed);
    src.SetPixel(2, 1, kBlue);
    Bitmap dst(5, 3, 8, Palette({kBlack, kWhite, kRed, kBlue}));
    DeviceContext dc(dst);
    // The 6x6 request is cut to the 3x2 source, so the source lands at x 1..3, y 0..1 of dst.
    // Source (2,1) becomes dst (3,1), which is the blue pixel.
    dc.BitBlt(1, 0, 6, 6, src, 0, 0);  // larger than the source: only its pixels come
    EXPECT_EQ(Art(dst, kRed), ".###.\n.##..\n.....\n");
    EXPECT_EQ(dst.GetPixel(3, 1), kBlue);

    DeviceContext from(src);
    from.SetViewportOrg(1, 0);  // source logical (1, 1) is its pixel (2, 1)
    dc.BitBlt(0, 2, 1, 1, from, 1, 1);
    EXPECT_EQ(dst.GetPixel(0, 2), kBlue);
}

TEST(DeviceContextBlit, StretchTakesTheNearestPixel) {
    Bitmap src(2, 2, 24);
    src.SetPixel(0, 0, kRed);
    src.SetPixel(1, 1, kBlue);
    Bitmap big = Canvas(4, 4);
    DeviceContext dc(big);
    // Doubling makes each source pixel a 2x2 block. Halving takes one pixel from each block, so
    // the red and blue blocks come back as single pixels.
    dc.StretchBlt(0, 0, 4, 4, src, 0, 0, 2, 2);
    EXPECT_EQ(Art(big, kRed), "##..\n##..\n....\n....\n");
    EXPECT_EQ(Art(big, kBlue), "....\n....\n..##\n..##\n");

    Bitmap small = Canvas(2, 2);
    DeviceContext sdc(small);
    sdc.StretchBlt(0, 0, 2, 2, big, 0, 0, 4, 4);
    EXPECT_EQ(small.GetPixel(0, 0), kRed);
    EXPECT_EQ(small.GetPixel(1, 1), kBlue);
}

TEST(DeviceContextBlit, TransparentColourAndMask) {
    Bitmap src = Canvas(3, 1, kBlack);
    src.SetPixel(1, 0, kRed);
    Bitmap dst = Canvas(3, 1, kBlue);
    DeviceContext dc(dst);
    // Black pixels are skipped, so only the red middle pixel lands on the blue destination.
    dc.TransparentBlt(0, 0, 3, 1, src, 0, 0, 3, 1, kBlack);
    EXPECT_EQ(Art(dst, kBlue), "#.#\n");

    Bitmap mask(3, 1, 1);
    mask.SetRaw(0, 0, 1);
    // Where the mask bit is 1 (x=0) the source's black comes in. Where it is 0 the destination
    // stays: x=2 keeps blue, even though the source there is black.
    dc.MaskBlt(0, 0, 3, 1, src, 0, 0, mask, 0, 0);
    EXPECT_EQ(Art(dst, kBlack), "#..\n");
    EXPECT_EQ(dst.GetPixel(1, 0), kRed);
    EXPECT_EQ(dst.GetPixel(2, 0), kBlue);
}

TEST(DeviceContextBlit, AlphaSurvivesACopyBetweenThirtyTwoBitBitmaps) {
    Bitmap src(2, 1, 32), dst(2, 1, 32);
    src.SetRaw(0, 0, 0x80112233);
    src.SetRaw(1, 0, 0x00445566);
    DeviceContext dc(dst);
    dc.BitBlt(0, 0, 2, 1, src, 0, 0);
    EXPECT_EQ(dst, src);
    Bitmap rgb = Canvas(2, 1, kRed);
    dc.BitBlt(0, 0, 2, 1, rgb, 0, 0);
    // The 24-bit source has no alpha, so the copy writes 255 over the source's alpha of 0x00 at
    // x=1.
    EXPECT_EQ(dst.GetAlpha(1, 0), 255);  // a colour copied in is opaque
    EXPECT_EQ(dst.GetPixel(1, 0), kRed);
}

TEST(DeviceContextBlit, InvertRectFlipsEveryBit) {
    Bitmap b(9, 1, 1);
    b.SetRaw(0, 0, 1);
    DeviceContext dc(b);
    // Nine pixels run into a second byte, so the flip has to cover a partial byte. Pixel 0 goes
    // from 1 to 0 and the rest from 0 to 1.
    dc.InvertRect({0, 0, 9, 1});
    EXPECT_EQ(Art(b, kWhite), ".########\n");
}
