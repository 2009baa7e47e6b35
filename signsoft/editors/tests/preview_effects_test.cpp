/*
 * Checks the preview transitions of TPreviewEffect and the free helpers around them. An effect is
 * started with a kind, a level, a direction, a piece width and a TPreviewRandom, then Step is
 * called until Finished. Each Step draws one frame into the screen bitmap, moving it toward the
 * next picture, and returns the pause in milliseconds before the following step. The helpers build
 * two pictures that differ at every pixel, run an effect and report its step count, its set of
 * pauses and whether it ended on the new picture. Tests that check random orders rebuild the same
 * order from a second generator with the same seed.
 */
#include "signsoft/editors/preview_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

using platform::Bitmap;
using platform::COLORREF;

namespace {

// Packs red into the low byte and blue into bits 16 to 23, the COLORREF layout that GetRValue and
// its siblings read.
COLORREF Rgb(int r, int g, int b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }

// Every pixel different and none black; old and new pictures differ everywhere.
COLORREF OldPixel(int x, int y) { return Rgb(10 + x % 200, 20 + y % 200, 1 + (x * y) % 50); }
// Old blue stays within 1 to 50 and new blue within 60 to 249, so no old pixel equals a new one.
// Every pixel has a nonzero channel, so none is black.
COLORREF NewPixel(int x, int y) { return Rgb(100 + x % 150, 150 + y % 100, 60 + (x + y) % 190); }

// Fills a screen bitmap of w x h by calling pixel for every coordinate.
Bitmap Picture(int w, int h, COLORREF (*pixel)(int, int)) {
    Bitmap b = MakeScreenBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, pixel(x, y));
    return b;
}

// Where the screen differs from what expected(x, y) says; empty when it matches.
std::string Mismatch(const Bitmap& screen, const std::function<COLORREF(int, int)>& expected) {
    // Rows are scanned top down, so the first mismatch reported is the topmost, then the leftmost.
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x)
            if (screen.GetPixel(x, y) != expected(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

// Division rounded up for positive values: Ceil(37, 8) = 5.
int Ceil(int a, int b) { return (a + b - 1) / b; }

// What one run of an effect yields: how many steps it took, every distinct pause it returned and
// whether the screen equals the new picture at the end.
struct EffectRun {
    int steps = 0;
    std::set<int> intervals;
    bool endsOnNew = false;
};

// Runs one effect from the old picture to the new, stepping until Finished. The 100000 cap keeps
// an effect that never finishes from hanging the test, and its step count then shows the failure.
// The fixed seed makes random effects repeat.
EffectRun RunEffect(int kind, int level, int direction, int w, int h, uint32_t seed = 7) {
    TPreviewRandom random(seed);
    Bitmap screen = Picture(w, h, OldPixel);
    const Bitmap next = Picture(w, h, NewPixel);
    TPreviewEffect effect;
    // The piece width is 0 here; the strip test below passes a piece's width instead.
    effect.Start(kind, level, direction, 0, random);
    EffectRun run;
    while (!effect.Finished() && run.steps < 100000) {
        run.intervals.insert(effect.Step(screen, next));
        ++run.steps;
    }
    run.endsOnNew = screen == next;
    return run;
}

TEST(TPreviewEffect, EveryEffectEndsOnTheNewPictureAfterItsStepsAtItsInterval) {
    struct Case {
        const char* name;
        int kind, level, direction, w, h;
        int steps;
        int interval;
    };
    const int W = 37, H = 21;  // odd sizes: no effect may leave a column or row behind
    // Step counts follow from each effect's stride. Slide left at level 8 moves one column a step,
    // giving 37 steps; at level 15 it moves eight, giving Ceil(37, 8) = 5. The centre directions
    // split 37 into 18 and 19 columns and end with the wider half. Jump sums passes over widths
    // 37, 29, 21 and 13 plus one: 3 + 2 + 2 + 1 + 1 = 9 at both levels. Shoot gives 16 x (2 + 1 +
    // 1) = 64. Explode gives 64 cells plus five more patterns. PacMan runs W + 7 steps.
    const Case cases[] = {
        {"Immediate", ekImmediate, 8, 0, W, H, 1, 10},
        {"None", ekNone, 8, 0, W, H, 1, 10},
        {"Twinkle", ekTwinkle, 8, 0, W, H, 1, 10},
        {"Flash", ekFlash, 8, 0, W, H, 1, 10},
        {"Slide left L8", ekSlide, 8, edLeft, W, H, W, 20},
        {"Slide right L15", ekSlide, 15, edRight, W, H, Ceil(W, 8), 20},
        {"Slide up L3", ekSlide, 3, edUp, W, H, H, 498 - 64 * 3},
        {"Slide down L0", ekSlide, 0, edDown, W, H, H, 498},
        {"Slide from centre L9", ekSlide, 9, edFromCentre, W, H, Ceil(19, 2), 20},
        {"Slide to centre L11", ekSlide, 11, edToCentre, W, H, Ceil(19, 4), 20},
        {"Cover left L6", ekCover, 6, edLeft, W, H, W, 196 - 22 * 6},
        {"Cover right L12", ekCover, 12, edRight, W, H, Ceil(W, 5), 20},
        {"Cover up L8", ekCover, 8, edUp, W, H, H, 20},
        {"Cover down L15", ekCover, 15, edDown, W, H, Ceil(H, 8), 20},
        {"Cover from centre L8", ekCover, 8, edFromCentre, W, H, 19, 20},
        {"Cover to centre L9", ekCover, 9, edToCentre, W, H, Ceil(19, 2), 20},
        {"Roll left L8", ekRoll, 8, edLeft, W, H, Ceil(W, 8), 188 - 88},
        {"Roll up L7", ekRoll, 7, edUp, W, H, Ceil(H, 4), 500 - 350},
        {"Roll down L15", ekRoll, 15, edDown, W, H, Ceil(H, 4), 188 - 165},
        {"Roll from centre L6", ekRoll, 6, edFromCentre, W, H, Ceil(19, 8), 200},
        {"Interlaced Slide L8", ekInterlacedSlide, 8, 0, W, H, W, 20},
        {"Interlaced Slide L3", ekInterlacedSlide, 3, 0, W, H, W, 498 - 192},
        {"Interlaced Roll L11", ekInterlacedRoll, 11, 0, W, H, Ceil(W, 8), 188 - 121},
        {"Shutter L8", ekShutter, 8, 0, W, H, 16, 20},
        {"Shutter L15", ekShutter, 15, 0, W, H, 4, 20},
        {"Shutter L3", ekShutter, 3, 0, W, H, 16, 196 - 66},
        {"Jump L8", ekJump, 8, 0, W, H, Ceil(37, 16) + Ceil(29, 16) + Ceil(21, 16) + Ceil(13, 16) + 1, 20},
        {"Jump L3", ekJump, 3, 0, W, H, 3 + 2 + 2 + 1 + 1, 52 - 12},
        {"Shoot L8", ekShoot, 8, 0, W, H, 16 * (Ceil(37, 32) + Ceil(21, 32) + Ceil(5, 32)), 10},
        {"Shoot L0", ekShoot, 0, 0, W, H, 16 * 4, 26},
        {"Random L8", ekRandom, 8, 0, W, H, 128, 10},
        {"Random L2", ekRandom, 2, 0, W, H, 128, 40},
        {"Explode L8", ekExplode, 8, 0, W, H, 69, 25},
        {"Explode over two tiles L0", ekExplode, 0, 0, 150, 40, 69, 57},
        {"PacMan L8", ekPacMan, 8, 0, W, H, W + 7, 25},
        {"PacMan L1", ekPacMan, 1, 0, W, H, W + 7, 95},
        {"Wave", ekWave, 8, 0, W, H, Ceil(W, 6), 10},
        {"Wave wider than its mask", ekWave, 3, 0, 300, 40, 50, 10},
    };
    // Low levels lengthen the pause: Slide returns 498 at level 0 and 498 - 64 x 3 = 306 at level
    // 3, while level 8 gives 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectRun run = RunEffect(c.kind, c.level, c.direction, c.w, c.h);
        EXPECT_TRUE(run.endsOnNew);
        EXPECT_EQ(run.steps, c.steps);
        // Each effect returns one pause for all its steps, so the set holds a single value.
        EXPECT_EQ(run.intervals, std::set<int>{c.interval});
    }
}

// Snow drops sixteen flakes per row, 16 x 21 = 336 steps, and its pauses may only be 1 or 25.
TEST(TPreviewEffect, SnowTakesSixteenStepsARowAndHurriesOnlyOverBlack) {
    const EffectRun run = RunEffect(ekSnow, 8, 0, 37, 21);
    EXPECT_TRUE(run.endsOnNew);
    EXPECT_EQ(run.steps, 16 * 21);
    // The last fifteen flakes fall into the top row, with no row left above the floor.
    EXPECT_EQ(run.intervals, (std::set<int>{1, 41 - 16}));
}

// A black new picture makes every Jump and Shoot piece blank, so each step returns a pause of 1.
// The one generator carries on from the first kind into the second.
TEST(TPreviewEffect, EffectsSpeedThroughBlankPieces) {
    TPreviewRandom random(3);
    Bitmap screen = Picture(24, 16, OldPixel);
    const Bitmap black = MakeScreenBitmap(24, 16);
    for (int kind : {int(ekJump), int(ekShoot)}) {
        SCOPED_TRACE(kind);
        TPreviewEffect effect;
        effect.Start(kind, 8, 0, 0, random);
        std::set<int> intervals;
        while (!effect.Finished()) intervals.insert(effect.Step(screen, black));
        EXPECT_EQ(intervals, std::set<int>{1});
        EXPECT_EQ(screen, black);
    }
}

// The old picture moves on by the step and the new one enters behind it, in every direction.
TEST(TPreviewEffect, SlideStepByStep) {
    // An odd width makes the two halves of the centre directions differ in size, so the wider one
    // needs an extra step.
    constexpr int W = 5, H = 3;
    constexpr int c = W / 2, wr = W - c;  // halves of the centre directions: 2 and 3 columns
    using Expect = std::function<COLORREF(int x, int y, int p)>;
    // Each entry gives the expected pixel at (x, y) after p one-column steps: the old picture
    // shifted by p, with the new picture filling the gap.
    const std::pair<int, Expect> directions[] = {
        {edLeft, [](int x, int y, int p) { return x < W - p ? OldPixel(x + p, y) : NewPixel(x - (W - p), y); }},
        {edRight, [](int x, int y, int p) { return x >= p ? OldPixel(x - p, y) : NewPixel(x + W - p, y); }},
        {edUp, [](int x, int y, int p) { return y < H - p ? OldPixel(x, y + p) : NewPixel(x, y - (H - p)); }},
        {edDown, [](int x, int y, int p) { return y >= p ? OldPixel(x, y - p) : NewPixel(x, y + H - p); }},
        {edFromCentre,
         [](int x, int y, int p) {
             // Each half stops shifting once it has moved its own width: at p = 3 the left half
             // holds at pl = 2 while the right reaches pr = 3.
             const int pl = std::min(p, +c), pr = std::min(p, +wr);
             // From the centre, the old left half moves outward to the left and the new picture's
             // left columns enter at the centre; at pl = c the pixel is NewPixel(x, y).
             if (x < c) return x < c - pl ? OldPixel(x + pl, y) : NewPixel(x - (c - pl), y);
             return x >= c + pr ? OldPixel(x - pr, y) : NewPixel(W - pr + (x - c), y);
         }},
        {edToCentre,
         [](int x, int y, int p) {
             const int pl = std::min(p, +c), pr = std::min(p, +wr);
             // Toward the centre, the old halves move inward and the new picture enters from both
             // outer edges.
             if (x < c) return x >= pl ? OldPixel(x - pl, y) : NewPixel(c - pl + x, y);
             return x < W - pr ? OldPixel(x + pr, y) : NewPixel(c + x - (W - pr), y);
         }},
    };
    for (const auto& entry : directions) {
        const int direction = entry.first;
        const auto& expect = entry.second;
        SCOPED_TRACE(direction);
        TPreviewRandom random(1);
        Bitmap screen = Picture(W, H, OldPixel);
        const Bitmap next = Picture(W, H, NewPixel);
        TPreviewEffect effect;
        effect.Start(ekSlide, 8, direction, 0, random);
        // p is the number of completed steps, and the screen is checked after every step.
        for (int p = 1; !effect.Finished(); ++p) {
            effect.Step(screen, next);
            EXPECT_EQ(Mismatch(screen, [&](int x, int y) { return expect(x, y, p); }), "") << "step " << p;
        }
    }
}

// A strip piece slides in by its own width: the rest of the screen keeps scrolling.
TEST(TPreviewEffect, StripPieceSlidesByItsOwnWidth) {
    TPreviewRandom random(1);
    Bitmap screen = Picture(10, 2, OldPixel);
    const Bitmap piece = Picture(14, 2, NewPixel);  // wider than the task
    TPreviewEffect effect;
    effect.Start(ekSlide, 12, edLeft, 14, random);  // 5 pixels a step, the last one 4
    int steps = 0;
    while (!effect.Finished()) effect.Step(screen, piece), ++steps;
    EXPECT_EQ(steps, 3);
    // After a 14-column shift the screen shows the piece's last ten columns: piece column x + 4 at
    // screen column x.
    EXPECT_EQ(Mismatch(screen, [](int x, int y) { return NewPixel(x + 4, y); }), "");
}

// Cover leaves both pictures in place and only grows the covered region by one column or row per
// step. With W = 5 the centre is column 2, so after p steps from the centre the region spans
// columns 2 - p to 1 + p.
TEST(TPreviewEffect, CoverStepByStep) {
    constexpr int W = 5, H = 4, c = W / 2;
    const std::pair<int, std::function<bool(int x, int y, int p)>> directions[] = {
        {edLeft, [](int x, int, int p) { return x >= W - p; }},
        {edRight, [](int x, int, int p) { return x < p; }},
        {edUp, [](int, int y, int p) { return y >= H - p; }},
        {edDown, [](int, int y, int p) { return y < p; }},
        {edFromCentre, [](int x, int, int p) { return x < c ? x >= c - p : x < c + p; }},
        {edToCentre, [](int x, int, int p) { return x < c ? x < p : x >= W - p; }},
    };
    for (const auto& entry : directions) {
        const int direction = entry.first;
        const auto& covered = entry.second;
        SCOPED_TRACE(direction);
        TPreviewRandom random(1);
        Bitmap screen = Picture(W, H, OldPixel);
        const Bitmap next = Picture(W, H, NewPixel);
        TPreviewEffect effect;
        effect.Start(ekCover, 8, direction, 0, random);
        for (int p = 1; !effect.Finished(); ++p) {
            effect.Step(screen, next);
            EXPECT_EQ(Mismatch(screen, [&](int x, int y) { return covered(x, y, p) ? NewPixel(x, y) : OldPixel(x, y); }), "")
                << "step " << p;
        }
    }
}

// Slats are 16 columns wide, so the 20-column picture holds one full slat and one of 4 columns.
// Each slat opens from its own left column, and p = 2, 4, ..., 16 counts the columns opened after
// each step.
TEST(TPreviewEffect, ShutterOpensEverySlatFromItsLeftColumn) {
    TPreviewRandom random(1);
    Bitmap screen = Picture(20, 2, OldPixel);
    const Bitmap next = Picture(20, 2, NewPixel);
    TPreviewEffect effect;
    effect.Start(ekShutter, 11, 0, 0, random);  // (11 - 7) / 2 = 2 columns a step
    for (int p = 2; !effect.Finished(); p += 2) {
        effect.Step(screen, next);
        EXPECT_EQ(Mismatch(screen, [&](int x, int y) { return x % 16 < p ? NewPixel(x, y) : OldPixel(x, y); }), "");
    }
    // Position reads -1 once the effect has finished.
    EXPECT_EQ(effect.Position(), -1);
}

// Snow builds the picture from the bottom row up. Each step drops one flake of the current row in
// at the top and moves the falling ones down one row, with the rest of the screen black.
TEST(TPreviewEffect, SnowFillsTheBottomRowFirstFlakeByFlake) {
    const int W = 16, H = 2;
    TPreviewRandom random(5);
    Bitmap screen = Picture(W, H, OldPixel);
    const Bitmap next = Picture(W, H, NewPixel);
    TPreviewEffect effect;
    effect.Start(ekSnow, 8, 0, 0, random);
    auto litColumns = [&](int row) {
        std::vector<int> lit;
        for (int x = 0; x < W; ++x)
            if (screen.GetPixel(x, row) != 0) lit.push_back(x);
        return lit;
    };
    // Step 1: one flake of the bottom row at the top, the screen black else.
    effect.Step(screen, next);
    const std::vector<int> first = litColumns(0);
    ASSERT_EQ(first.size(), 1u);
    // The first flake carries the colour of its place in the bottom row, not the colour of the
    // spot where it is drawn.
    EXPECT_EQ(screen.GetPixel(first[0], 0), NewPixel(first[0], 1));
    EXPECT_TRUE(litColumns(1).empty());
    // Step 2: it fell one row; the next flake is on top.
    effect.Step(screen, next);
    EXPECT_EQ(litColumns(1), first);
    ASSERT_EQ(litColumns(0).size(), 1u);
    EXPECT_NE(litColumns(0), first);
    // Step 17: the bottom row is whole; the top row holds the first flake of its own row.
    for (int i = 3; i <= 17; ++i) effect.Step(screen, next);
    // Only the bottom row is compared here; the expectation echoes the screen's own top row.
    EXPECT_EQ(Mismatch(screen, [&](int x, int y) { return y == 1 ? NewPixel(x, 1) : screen.GetPixel(x, 0); }), "");
    const std::vector<int> top = litColumns(0);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(screen.GetPixel(top[0], 0), NewPixel(top[0], 0));
    // Two rows of sixteen flakes take 32 steps in all.
    for (int i = 18; i <= 32; ++i) effect.Step(screen, next);
    EXPECT_TRUE(effect.Finished());
    EXPECT_EQ(screen, next);
}

// Tiles are 128 x 32: sixteen cells of 8 x 8 across and four down. So 256 x 40 holds two tiles
// across and a second row of tiles cut to 8 rows.
TEST(TPreviewEffect, ExplodeBurstsEachCellThroughFivePatternsInEveryTile) {
    const int W = 256, H = 40;  // two tiles across, a second row of tiles cut short
    TPreviewRandom random(9);
    Bitmap screen = Picture(W, H, OldPixel);
    const Bitmap next = Picture(W, H, NewPixel);
    TPreviewEffect effect;
    effect.Start(ekExplode, 8, 0, 0, random);
    for (int i = 0; i < 6; ++i) effect.Step(screen, next);

    // The order the effect drew: the same generator from the same seed.
    TPreviewRandom same(9);
    // Rebuilding the order this way requires the effect's first draw from its generator to be a
    // 64-element permutation.
    const std::vector<int> order = same.Permutation(64);
    const uint8_t bursts[5][8] = {{0x00, 0x00, 0x08, 0x1C, 0x08, 0x00, 0x00, 0x00},
                                  {0x00, 0x00, 0x08, 0x14, 0x08, 0x00, 0x00, 0x00},
                                  {0x00, 0x2A, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00},
                                  {0x49, 0x2A, 0x00, 0x63, 0x00, 0x2A, 0x49, 0x00},
                                  {0x49, 0x2A, 0x00, 0x63, 0x00, 0x22, 0x41, 0x00}};
    // Pattern 5 is the new picture. Patterns 0 to 4 index the rows of bursts, with bit 0x80 as the
    // cell's left column; set bits are yellow and clear ones black. Rows at or past H are not
    // checked.
    auto cellOk = [&](int v, int tileX, int tileY, int pattern) {
        const int x0 = tileX + (v % 16) * 8, y0 = tileY + (v / 16) * 8;
        for (int y = y0; y < std::min(y0 + 8, H); ++y)
            for (int x = x0; x < x0 + 8; ++x) {
                const COLORREF want = pattern == 5 ? NewPixel(x, y)
                                      : (bursts[pattern][y - y0] & (0x80 >> (x - x0))) ? Rgb(255, 255, 0)
                                                                                        : 0;
                if (screen.GetPixel(x, y) != want) return false;
            }
        return true;
    };
    // After six steps the first cell shows the new picture and the sixth the first burst.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // A cell advances one pattern per step from the step it is drawn. So order[i], drawn at
        // step i + 1, shows pattern 5 - i after six steps, and the same cell matches in every
        // tile.
        EXPECT_TRUE(cellOk(order[static_cast<size_t>(i)], 0, 0, 5 - i));
        EXPECT_TRUE(cellOk(order[static_cast<size_t>(i)], 128, 0, 5 - i));
        EXPECT_TRUE(cellOk(order[static_cast<size_t>(i)], 128, 32, 5 - i));  // clipped at the bottom
    }
    // order[6] is not yet drawn, so its cell has not reached the new picture.
    EXPECT_TRUE(cellOk(order[6], 0, 0, 5) == false);
}

// Random visits 128 slots of an 8 x 8 grid that repeats every 8 columns. Slots below 64 bring in
// only the red channel of one pixel position; the rest bring green and blue. From black, the first
// step lights only the two pixels of order[0], either red 200 or green 100 with blue 50.
TEST(TPreviewEffect, RandomDeliversRedFirstThenGreenAndBlue) {
    TPreviewRandom random(4);
    Bitmap screen = MakeScreenBitmap(16, 8);
    const Bitmap next = MakeScreenBitmap(16, 8, Rgb(200, 100, 50));
    TPreviewEffect effect;
    effect.Start(ekRandom, 8, 0, 0, random);
    TPreviewRandom same(4);
    const std::vector<int> order = same.Permutation(128);
    effect.Step(screen, next);
    const int v = order[0];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool touched = x % 8 == v % 8 && y == (v / 8) % 8;
            const COLORREF want = !touched ? 0 : v < 64 ? Rgb(200, 0, 0) : Rgb(0, 100, 50);
            EXPECT_EQ(screen.GetPixel(x, y), want) << x << "," << y;
        }
}

// PacMan eats across the 20 x 16 picture in two 8-row bands, the second running the other way.
TEST(TPreviewEffect, PacManLeavesTheNewPictureBehindItsFigure) {
    TPreviewRandom random(1);
    Bitmap screen = Picture(20, 16, OldPixel);
    const Bitmap next = Picture(20, 16, NewPixel);
    TPreviewEffect effect;
    effect.Start(ekPacMan, 8, 0, 0, random);
    for (int i = 0; i < 10; ++i) effect.Step(screen, next);  // p = 10
    // Top band: eaten up to the figure at columns 3-10; second band mirrored.
    EXPECT_EQ(screen.GetPixel(1, 0), NewPixel(1, 0));
    EXPECT_EQ(screen.GetPixel(12, 0), OldPixel(12, 0));
    EXPECT_EQ(screen.GetPixel(3, 7), 0u);  // the figure's bottom row is clear
    EXPECT_EQ(screen.GetPixel(18, 8), NewPixel(18, 8));
    EXPECT_EQ(screen.GetPixel(7, 8), OldPixel(7, 8));
}

// At level 8 the wave advances six columns a step, so 45 steps bring its leading end to column
// 270. The new picture lies behind it, a black band just before it, and the old picture from 270
// on.
TEST(TPreviewEffect, WaveShowsTheNewPictureBehindItsFrontAndBlackUnderIt) {
    TPreviewRandom random(1);
    Bitmap screen = Picture(300, 32, OldPixel);
    const Bitmap next = Picture(300, 32, NewPixel);
    TPreviewEffect effect;
    effect.Start(ekWave, 8, 0, 0, random);
    for (int i = 0; i < 45; ++i) effect.Step(screen, next);  // leading end at 270
    EXPECT_EQ(screen.GetPixel(5, 3), NewPixel(5, 3));      // passed
    EXPECT_EQ(screen.GetPixel(269, 3), 0u);                // the black band that leads
    EXPECT_EQ(screen.GetPixel(270, 3), OldPixel(270, 3));  // not reached yet
    // WaveMask must also be true for columns 0 to 189 with a second argument of 5.
    for (int c = 0; c < 190; ++c) EXPECT_TRUE(TPreviewEffect::WaveMask(c, 5)) << c;
}

// The pauses are integer arithmetic on the level. At 250 ms a toggle, 3000 ms gives 12 toggles,
// and a time of 0 still gives 2. At Twinkle's level 0 pause of 26 ms, 3000 / 26 = 115.4 rounds up
// to 116 steps. A time of -1 comes back as -1.
TEST(TPreviewEffect, FlashAndTwinklePauses) {
    EXPECT_EQ(FlashInterval(8), 250);  // button "5"
    EXPECT_EQ(FlashToggles(3000, 8), 12);
    EXPECT_EQ(FlashToggles(0, 8), 2);
    EXPECT_EQ(FlashToggles(-1, 8), -1);
    EXPECT_EQ(FlashInterval(0), 498);
    EXPECT_EQ(TwinkleInterval(0), 26);
    EXPECT_EQ(TwinkleSteps(3000, 0), 116);
    EXPECT_EQ(TwinkleSteps(-1, 0), -1);
    EXPECT_EQ(TwinkleInterval(15), 7);

    Bitmap screen = MakeScreenBitmap(10, 3);
    const Bitmap picture = MakeScreenBitmap(10, 3, Rgb(1, 2, 3));
    // Phase 2 blacks every eighth pixel along a diagonal: row 0 at x = 2, row 1 at x = 1, row 2 at
    // x = 0 and 8. The added 8 keeps the remainder non-negative for x below 2 - y.
    DrawTwinkle(screen, picture, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(screen.GetPixel(x, y), ((x - (2 - y)) % 8 + 8) % 8 == 0 ? 0u : Rgb(1, 2, 3)) << x << "," << y;
}

// With a fixed seed, 2000 draws must cover exactly kinds 3 to 17 for entries and the nine listed
// kinds for exits. Only Slide, Cover and Roll get a direction from 0 to 5; any other entry kind
// leaves the direction at -1.
TEST(TPreviewEffect, AutoDrawsFromItsListsAndDirectionsOnlyForSlideCoverAndRoll) {
    TPreviewRandom random(11);
    std::set<int> entries, exits;
    for (int i = 0; i < 2000; ++i) {
        int kind = 0, direction = -1;
        ChooseAutoEffect(false, random, kind, direction);
        entries.insert(kind);
        if (kind == ekSlide || kind == ekCover || kind == ekRoll)
            EXPECT_TRUE(direction >= 0 && direction <= 5);
        else
            EXPECT_EQ(direction, -1);
        ChooseAutoEffect(true, random, kind, direction);
        exits.insert(kind);
    }
    EXPECT_EQ(entries, (std::set<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(exits, (std::set<int>{4, 5, 6, 7, 8, 9, 12, 14, 17}));
}

}  // namespace
