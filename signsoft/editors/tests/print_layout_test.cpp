#include <gtest/gtest.h>

#include <cmath>

#include "signsoft/editors/print_layout.h"

namespace {

// A4 (210 x 297 mm) as a printer of the given resolution prints it, whole.
TPrintLayout A4(double dpi, int pageWidth, int pageHeight, int first, int last) {
    TPrintLayout layout;
    layout.SetPrinter(static_cast<int>(8.2677 * dpi + 0.5), static_cast<int>(11.6929 * dpi + 0.5), dpi, dpi);
    layout.SetPages(pageWidth, pageHeight, first, last);
    layout.Fit();
    return layout;
}

TEST(TPrintLayout, FitsTheProposedScaleAndGridOnA4) {
    struct Case {
        double dpi;
        int w, h;
        double scale, minScale, maxScale;
        int columns, rows, upDownMax;
    } cases[] = {
        // 160 x 32: whole pages fit at scale 1, three across and sixteen down (W 794, H 1123).
        {96, 160, 32, 1, 1, 730.0 / 160, 3, 16, 3},
        // A finer printer allows scales down to one dot per sign pixel.
        {600, 160, 32, 1, 0.16, 730.0 / 160, 3, 16, 23},
        // A page wider than the sheet: its width fills the sheet, as many rows as fit.
        {96, 1024, 64, 730.0 / 1024, 730.0 / 1024, 730.0 / 1024, 1, 15, 1},
        // A page taller than the sheet: one row, its height fills the sheet.
        {96, 64, 2048, 1059.0 / 2048, 1059.0 / 2048, 1059.0 / 2048, 15, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.w << " x " << c.h);
        const TPrintLayout layout = A4(c.dpi, c.w, c.h, 1, 1);
        EXPECT_EQ(layout.PaperWidth, 794);
        EXPECT_EQ(layout.PaperHeight, 1123);
        EXPECT_DOUBLE_EQ(layout.Scale, c.scale);
        EXPECT_DOUBLE_EQ(layout.MinScale, c.minScale);
        EXPECT_DOUBLE_EQ(layout.MaxScale, c.maxScale);
        EXPECT_EQ(layout.Columns, c.columns);
        EXPECT_EQ(layout.Rows, c.rows);
        EXPECT_EQ(layout.UpDownMax, c.upDownMax);
        EXPECT_EQ(layout.UpDownPosition, c.upDownMax - c.columns + 1);
    }
}

TEST(TPrintLayout, ASheetNoWiderThanItsMarginsStillGivesAWholeLayout) {
    // 60 x 60 dots at 96 dpi: less than the two margins on either side.
    TPrintLayout layout;
    layout.SetPrinter(60, 60, 96, 96);
    layout.SetPages(160, 32, 1, 3);
    layout.Fit();
    EXPECT_TRUE(std::isfinite(layout.Scale) && layout.Scale > 0) << layout.Scale;
    EXPECT_GE(layout.Columns, 1);
    EXPECT_GE(layout.Rows, 1);
    EXPECT_GE(layout.SheetCount, 1);
    layout.SetUpDownPosition(1);
    EXPECT_TRUE(std::isfinite(layout.Scale) && layout.Scale > 0) << layout.Scale;
}

TEST(TPrintLayout, SheetsCountThePagesOfTheRange) {
    struct Case {
        int first, last, sheets;
    } cases[] = {{1, 1, 1}, {1, 48, 1}, {1, 49, 2}, {3, 50, 1}, {2, 100, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        EXPECT_EQ(A4(96, 160, 32, c.first, c.last).SheetCount, c.sheets);
    }
}

TEST(TPrintLayout, ScalesAreClampedAndTheGridFollowsThem) {
    TPrintLayout layout = A4(600, 160, 32, 1, 9);
    layout.SetScale(50);  // far above the largest
    EXPECT_DOUBLE_EQ(layout.Scale, 730.0 / 160);
    EXPECT_EQ(layout.Columns, 1);
    EXPECT_EQ(layout.Rows, 3);  // ceil(1059 / 4.5625) div 64
    EXPECT_EQ(layout.SheetCount, 3);
    EXPECT_EQ(layout.UpDownPosition, 23);
    layout.SetScale(0.01);  // below the smallest
    EXPECT_DOUBLE_EQ(layout.Scale, 0.16);
    EXPECT_EQ(layout.Columns, 23);
    EXPECT_EQ(layout.Rows, 103);
    EXPECT_EQ(layout.UpDownPosition, 1);
    layout.SetScale(2);
    EXPECT_EQ(layout.Columns, 2);  // (ceil(730 / 2) + 32) div 192
    EXPECT_EQ(layout.Rows, 8);     // ceil(1059 / 2) div 64
}

TEST(TPrintLayout, TheUpDownAsksForAColumnCount) {
    TPrintLayout layout = A4(600, 160, 32, 1, 9);
    layout.SetUpDownPosition(layout.UpDownMax);  // one column: the page fills the width
    EXPECT_DOUBLE_EQ(layout.Scale, 730.0 / 160);
    EXPECT_EQ(layout.Columns, 1);
    layout.SetUpDownPosition(layout.UpDownMax - 1);  // two columns
    EXPECT_DOUBLE_EQ(layout.Scale, 730.0 / (2 * 192 - 32));
    EXPECT_EQ(layout.Columns, 2);
    EXPECT_EQ(layout.UpDownPosition, layout.UpDownMax - 1);
}

TEST(TPrintLayout, PagePlacesFollowTheGrid) {
    TPrintLayout layout = A4(96, 160, 32, 3, 60);  // 3 columns, 16 rows, scale 1
    struct Case {
        int page;
        platform::Rect place;
    } cases[] = {
        {3, {32, 64, 192, 96}},     // first of the range: column 0, row 0, a gap above
        {4, {224, 64, 384, 96}},    // column 1
        {7, {224, 128, 384, 160}},  // i = 4: column 1, row 1
        {51, {32, 64, 192, 96}},    // first of the second sheet
        {99, {32, 64, 192, 96}},    // outside the range: as the first page
        {1, {32, 64, 192, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(layout.PagePlace(c.page), c.place);
    }
    layout.SetScale(2);  // the margin shrinks in unscaled pixels: ceil(32 / 2)
    EXPECT_EQ(layout.PagePlace(3), (platform::Rect{16, 48, 176, 80}));
}

TEST(TPrintLayout, TheCurrentSheetStaysWithinTheSheets) {
    TPrintLayout layout = A4(600, 160, 32, 1, 120);
    EXPECT_EQ(layout.SheetCount, 3);
    layout.SetCurrentSheet(5);
    EXPECT_EQ(layout.CurrentSheet, 2);
    layout.SetScale(0.5);  // fewer sheets: the current one comes down with them
    EXPECT_EQ(layout.SheetCount, 1);
    EXPECT_EQ(layout.CurrentSheet, 0);
}

}  // namespace
