// Drawing pages under the drawing flags, hit testing and the page grid.
#include <gtest/gtest.h>

#include "platform/gdi/bmp_file.h"
#include "signsoft/pages/tests/page_fixture.h"

using namespace qvcell;

namespace {

// Counts pixels equal to c in the half-open rectangle, left and top inclusive.
int CountColor(const platform::Bitmap& b, platform::COLORREF c, platform::Rect r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += b.GetPixel(x, y) == c;
    return n;
}

// Lays out afresh and draws one page into a new 24-bit bitmap of the page's size, so each call
// sees the current model.
platform::Bitmap Draw(PageFixture& f, int flags, int page = 0) {
    f.layout.Relayout();
    platform::Bitmap b(f.model.PageProperties.Width, f.model.PageProperties.Height, 24);
    platform::DeviceContext dc(b);
    f.compiler.Drawing().DrawPage(flags, dc, page);
    return b;
}

}  // namespace

TEST(TQVPageDrawing, ZoomIsKeptBetween10And500) {
    EXPECT_EQ(ClampZoom(5), 10);
    EXPECT_EQ(ClampZoom(1000), 500);
    EXPECT_EQ(ClampZoom(100), 100);
    // Zoomed truncates: 33 * 150 / 100 = 49.5 gives 49, and Unzoomed(49, 150) = 4900 / 150 = 32.67
    // gives 32, so a round trip can lose a pixel.
    EXPECT_EQ(Zoomed(33, 150), 49);
    EXPECT_EQ(Unzoomed(49, 150), 32);
}

TEST(TQVPageDrawing, BreakMarksOnTheScreenOnly) {
    SignScope sign(8);
    PageFixture f(64, 32);
    f.Text("A");
    f.Cell(kLineBreak);
    f.Text("B");
    f.Cell(kPageBreak);
    const platform::Rect all{0, 0, 64, 32};
    // dfPageCoords alone stands for screen drawing, which marks the line and page breaks.
    const platform::Bitmap screen = Draw(f, dfPageCoords);
    EXPECT_GT(CountColor(screen, TQVPageDrawing::kBreakMarkColor, all), 6);
    // Every other flag set, dfNotScreen among them, leaves the marks out.
    for (int flags : {kBitmapDrawFlags, kClipboardDrawFlags, kCompileDrawFlags, dfNotScreen | dfPageCoords})
        EXPECT_EQ(CountColor(Draw(f, flags), TQVPageDrawing::kBreakMarkColor, all), 0) << flags;
}

TEST(TQVPageDrawing, LiveFieldsAreLeftOutOnlyForTheCompiler) {
    SignScope sign(8);
    PageFixture f(300, 16);
    f.model.PageProperties.BackColor = 0x000000;
    f.model.TimeFormats.NewItem();
    f.Color(13);  // green on red
    f.Cell(Make(kTime, 0));
    f.layout.Relayout();
    const auto cell = f.compiler.Drawing().LineCells(0, 0).at(0).Placed;
    // The box starts at 0 when the field begins left of the page.
    const platform::Rect box{std::max(0, cell.X), 0, cell.X + cell.Metrics.Width, 16};
    const platform::Bitmap compiled = Draw(f, kCompileDrawFlags);
    const platform::Bitmap shown = Draw(f, kBitmapDrawFlags);
    // The compile drawing leaves out the field's green text but keeps its red cell background,
    // while the bitmap drawing shows the text.
    EXPECT_EQ(CountColor(compiled, 0x00FF00, box), 0);
    EXPECT_GT(CountColor(compiled, 0x0000FF, box), 0);  // the cell background stays
    EXPECT_GT(CountColor(shown, 0x00FF00, box), 20);
}

TEST(TQVPageDrawing, BackgroundPictureReplacesCellBackgrounds) {
    SignScope sign(8);
    PageFixture f(64, 16);
    platform::Bitmap picture(64, 16, 24);
    // 0xFF0000 is blue because red is the low byte.
    picture.Fill(0xFF0000);  // blue
    platform::MemoryStream bmp;
    platform::BmpFile::Write(bmp, picture);
    f.Color(13);
    f.Text("Hi");
    const platform::Bitmap plain = Draw(f, kBitmapDrawFlags);
    EXPECT_GT(CountColor(plain, 0x0000FF, {0, 0, 64, 16}), 20);
    f.model.Background.Picture = bmp.Bytes();
    const platform::Bitmap over = Draw(f, kBitmapDrawFlags);
    // With a picture set no red cell background is left, the green text stays and the picture's
    // blue fills most of the 1024 pixels.
    EXPECT_EQ(CountColor(over, 0x0000FF, {0, 0, 64, 16}), 0);
    EXPECT_GT(CountColor(over, 0x00FF00, {0, 0, 64, 16}), 10);
    EXPECT_GT(CountColor(over, 0xFF0000, {0, 0, 64, 16}), 500);
}

TEST(TQVPageDrawing, ClipboardDrawsTheSelectionOnly) {
    SignScope sign(8);
    PageFixture f(96, 16);
    f.model.PageProperties.BackColor = 0x000000;
    f.Text("AAAA");
    f.model.SetAnchor(3);  // the caret is after the text: cells 3 and 4 are selected
    f.layout.Relayout();
    const auto cells = f.compiler.Drawing().LineCells(0, 0);
    ASSERT_FALSE(cells[1].Selected);
    ASSERT_TRUE(cells[2].Selected);
    const platform::Bitmap clip = Draw(f, kClipboardDrawFlags);
    const platform::Bitmap all = Draw(f, kBitmapDrawFlags);
    const int split = cells[2].Placed.X;
    // The clipboard drawing has no red left of the first selected cell and the same red right of
    // it as the full drawing.
    EXPECT_EQ(CountColor(clip, 0x0000FF, {0, 0, split, 16}), 0);
    EXPECT_EQ(CountColor(clip, 0x0000FF, {split, 0, 96, 16}), CountColor(all, 0x0000FF, {split, 0, 96, 16}));
}

TEST(TQVPageDrawing, PageToBitmapOfAMissingPageIsBackgroundOnly) {
    SignScope sign(8);
    PageFixture f(20, 10);
    f.model.PageProperties.BackColor = 0x123456;
    f.Text("X");
    f.layout.Relayout();
    platform::Bitmap b;
    // Page 7 does not exist; the empty bitmap is still sized to the page and filled with the
    // background, 20 x 10 = 200 pixels.
    f.compiler.Drawing().DrawPageToBitmap(b, 7);
    ASSERT_EQ(b.Width(), 20);
    ASSERT_EQ(b.Height(), 10);
    EXPECT_EQ(CountColor(b, 0x123456, {0, 0, 20, 10}), 200);
}

TEST(TQVPageDrawing, HitTesting) {
    SignScope sign(8);
    PageFixture f(200, 40);
    f.Text("ABC");
    f.Cell(kLineBreak);
    f.Text("DE");
    f.layout.Relayout();
    TQVPageDrawing& d = f.compiler.Drawing();
    const auto tops = f.layout.LineTops(0);
    // Above the page maps to the first line, and below the last line to the last.
    EXPECT_EQ(d.LineAt(0, -5), 0);
    EXPECT_EQ(d.LineAt(0, tops[1]), 1);
    EXPECT_EQ(d.LineAt(0, 39), 1);
    const auto cells = d.LineCells(0, 0);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(d.PositionAtX(0, 0, 0), 1);
    // Left of a cell's middle takes the cell, right of it the next one.
    const auto& b = cells[1].Placed;
    EXPECT_EQ(d.PositionAtX(0, 0, b.X + b.Advance / 2 - 1), 2);
    EXPECT_EQ(d.PositionAtX(0, 0, b.X + b.Advance / 2), 3);
    EXPECT_EQ(d.PositionAtX(0, 0, 199), 4);  // the line break
    EXPECT_EQ(d.PositionAt(0, {0, tops[1] + 1}), 5);
    // A, B, C and the break take 1 to 4, D and E take 5 and 6, so 7 lies past the last cell.
    EXPECT_EQ(d.PositionAt(0, {199, tops[1] + 1}), 7);  // the end sentinel
    // Caret position 2 stands at the left edge of the second cell.
    EXPECT_EQ(d.CaretX(0, 0, 2), b.X);
}

TEST(TQVPageDrawing, PageGrid) {
    TPageGrid grid;
    grid.PageWidth = 96;
    grid.PageHeight = 16;
    grid.PageCount = 5;
    // (client x 100 / zoom - gap) / (page width + gap), at least 1.
    EXPECT_EQ(grid.Columns(400, 100), 3);
    EXPECT_EQ(grid.Columns(400, 200), 1);
    EXPECT_EQ(grid.Columns(50, 100), 1);
    EXPECT_EQ(grid.PageOrigin(0, 3), (platform::Point{20, 20}));
    // Page 4 in three columns is row 1, column 1: one step of 96 + 20 right and one of 16 + 20
    // down.
    EXPECT_EQ(grid.PageOrigin(4, 3), (platform::Point{20 + 116, 20 + 36}));
    EXPECT_EQ(grid.PageAt({20 + 116, 20 + 36}, 3), 4);
    EXPECT_EQ(grid.PageAt({19, 20}, 3), -1);
    EXPECT_EQ(grid.PageAt({20 + 96, 20}, 3), -1);  // in the gap
    // Five pages in three columns take two rows; the extent adds one gap at the far edges.
    EXPECT_EQ(grid.Extent(3), (platform::Size{3 * 116 + 20, 2 * 36 + 20}));
}

TEST(TQVPageDrawing, PaintedGridHasFramesAndPages) {
    SignScope sign(8);
    PageFixture f(40, 10);
    f.model.PageProperties.BackColor = 0x00FF00;
    f.Text("A");
    f.Cell(kPageBreak);
    f.Text("B");
    f.layout.Relayout();
    ASSERT_EQ(f.layout.GetPageCount(), 2);
    TPageGrid grid;
    grid.PageWidth = 40;
    grid.PageHeight = 10;
    grid.PageCount = 2;
    platform::Bitmap client(240, 160, 24);
    platform::DeviceContext dc(client);
    // One column here: (240 * 100 / 200 - 20) / (40 + 20) = 1, so page 1 starts a second row at 20
    // + 10 + 20 = 50 unzoomed, 100 on the client; the grid spans 80 x 80 unzoomed, 160 x 160 on
    // the client.
    PaintPageGrid(f.compiler.Drawing(), grid, dc, 240, 160, 200, 0x808080);
    // At 200 %, page 0 stands at (20, 20) unzoomed, (40, 40) on the client.
    EXPECT_EQ(client.GetPixel(41, 41), 0x00FF00u);
    EXPECT_EQ(client.GetPixel(38, 45), 0x000080u);  // its frame
    EXPECT_EQ(client.GetPixel(10, 10), 0xF0CAA6u);  // the grid area
    EXPECT_EQ(client.GetPixel(239, 159), 0x808080u);  // the control outside the grid
    EXPECT_EQ(client.GetPixel(41, 101), 0x00FF00u);  // page 1 in the next row (one column)
}

TEST(TQVPageDrawing, GapBelowASelectedLineIsFilledOnTheScreenOnly) {
    SignScope sign(8);
    PageFixture f(64, 40);
    f.model.PageProperties.LineSpacing = 4;
    f.Text("A");
    f.Cell(kLineBreak);
    f.Text("B");
    f.model.SetAnchor(1);  // everything up to the caret at the end
    f.layout.Relayout();
    const auto tops = f.layout.LineTops(0);
    // The row just below the first line's height lies in the 4-pixel line spacing, above the
    // second line.
    const int gapRow = tops[0] + f.layout.Pages()[0].Lines[0].Height + 1;
    ASSERT_LT(gapRow, tops[1]);
    const platform::Bitmap screen = Draw(f, dfPageCoords);
    const platform::Bitmap sign2 = Draw(f, kBitmapDrawFlags);
    // The screen drawing fills the gap under a selected line, while the sign bitmap leaves all 64
    // pixels of that row black.
    EXPECT_EQ(CountColor(screen, 0, {0, gapRow, 64, gapRow + 1}), 0);
    EXPECT_EQ(CountColor(sign2, 0, {0, gapRow, 64, gapRow + 1}), 64);
}
