/*
 * Checks how grid cells fall back to the grid's default cells for font and margin, what copying
 * and Reset keep or clear, how a cell's extent is built from text size, margins, an image and a
 * turned font, and how CMyMemDC holds drawing off the target until it goes out of scope. Expected
 * sizes come from Measured, which measures with the same font objects and the same device context
 * that are then passed to the cells, so both sides of each comparison share one text setup.
 */
#include "grid_test_support.h"

#include "configtool/controls/my_mem_dc.h"

using namespace platform;

namespace {

// The one-pixel bitmap only gives the context something to draw into; its size plays no part in
// the measurements.
struct Measured {
    Bitmap probe{1, 1, 32};
    DeviceContext dc{probe};
    // The font is selected anew on each call, so every measurement uses the font passed in and not
    // one left over from an earlier call.
    Size Of(std::shared_ptr<Font> font, std::u16string_view text) {
        dc.SelectFont(std::move(font));
        return dc.GetTextExtent(text);
    }
};

}  // namespace

TEST(CGridCell, FallsBackToItsDefaultCell) {
    // Row 0 is fixed in this grid, so cell (0,1) falls back to the default cell picked with a true
    // first argument and cell (1,1) to the plain one.
    CGridCtrl grid(nullptr, 2, 2, 1, 0);
    CGridCellBase* cell = grid.GetCell(1, 1);
    CGridCell plain;
    plain.SetGrid(&grid);
    EXPECT_EQ(plain.GetFormat(), 0x8824u);
    EXPECT_EQ(plain.GetMargin(), grid.GetDefaultCell(false, false)->GetMargin());
    EXPECT_EQ(cell->GetDefaultCell(), grid.GetDefaultCell(false, false));
    EXPECT_EQ(grid.GetCell(0, 1)->GetDefaultCell(), grid.GetDefaultCell(true, false));

    LOGFONTW bold = gridtest::DejaVu(-20);
    bold.lfWeight = kFontWeightBold;
    cell->SetFont(&bold);
    EXPECT_FALSE(cell->IsDefaultFont());
    EXPECT_EQ(*cell->GetFont(), bold);
    EXPECT_EQ(cell->GetFontObject()->Description().weight, kFontWeightBold);
    // Passing nullptr drops the cell's own font; from then on the cell hands out the default
    // cell's font object itself, which is the same pointer, not an equal copy.
    cell->SetFont(nullptr);
    EXPECT_TRUE(cell->IsDefaultFont());
    EXPECT_EQ(*cell->GetFont(), *grid.GetDefaultCell(false, false)->GetFont());
    EXPECT_EQ(cell->GetFontObject(), grid.GetDefaultCell(false, false)->GetFontObject());
}

TEST(CGridCell, CopyKeepsTheDefaultFontAndResetClearsEverything) {
    CGridCtrl grid(nullptr, 2, 2);
    CGridCell source;
    source.SetGrid(&grid);
    source.SetText(u"abc");
    source.SetBackClr(RGB(1, 2, 3));
    source.SetMargin(7);
    source.SetState(GVIS_READONLY);
    CGridCell copy;
    // Text, colour, margin and state go across in the assignment; the source has no font of its
    // own yet, so the copy still reports the default font.
    copy = source;
    EXPECT_TRUE(copy.IsDefaultFont());
    EXPECT_EQ(copy.GetText(), u"abc");
    EXPECT_EQ(copy.GetBackClr(), RGB(1, 2, 3));
    EXPECT_EQ(copy.GetMargin(), 7u);
    EXPECT_TRUE(copy.IsReadOnly());
    const LOGFONTW font = gridtest::DejaVu(-30);
    source.SetFont(&font);
    copy = source;
    EXPECT_EQ(*copy.GetFont(), font);
    // Reset sets every field back to its unset value: empty text, state 0, CLR_DEFAULT, the
    // default font and image -1.
    copy.Reset();
    EXPECT_EQ(copy.GetText(), u"");
    EXPECT_EQ(copy.GetState(), 0u);
    EXPECT_EQ(copy.GetBackClr(), CLR_DEFAULT);
    EXPECT_TRUE(copy.IsDefaultFont());
    EXPECT_EQ(copy.GetImage(), -1);
}

TEST(CGridDefaultCell, IsReadOnlyAndMeasuresItsFont) {
    CGridDefaultCell cell;
    // The read-only bit stays set even after SetState(0), and SetData is ignored further down, so
    // a default cell always reads back read-only with data 0.
    cell.SetState(0);
    EXPECT_EQ(cell.GetState(), GVIS_READONLY);
    EXPECT_TRUE(cell.IsReadOnly());
    EXPECT_EQ(cell.GetFormat(), DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    const LOGFONTW font = gridtest::DejaVu(-12);
    cell.SetFont(&font);
    Measured m;
    auto object = GridFontObject(font);
    // The margin is the width of one space; the width is a space, twelve X and a space; the height
    // is half as much again as that line, so a 14-pixel line gives 21 with integer division.
    EXPECT_EQ(cell.GetMargin(), static_cast<UINT>(m.Of(object, u" ").cx));
    const Size sample = m.Of(object, u" XXXXXXXXXXXX ");
    EXPECT_EQ(cell.GetWidth(), sample.cx);
    EXPECT_EQ(cell.GetHeight(), sample.cy * 3 / 2);
    cell.SetFont(nullptr);
    EXPECT_EQ(*cell.GetFont(), font);
    cell.SetData(5);
    EXPECT_EQ(cell.GetData(), 0);
}

TEST(CGridCell, ExtentsCountMarginsImagesAndTurnedFonts) {
    CGridCtrl grid(nullptr, 2, 2, 1, 0);
    grid.SetFont(gridtest::DejaVu());
    Measured m;
    CGridCellBase* cell = grid.GetCell(1, 1);
    const int margin = static_cast<int>(cell->GetMargin());
    cell->SetText(u"Wide text");
    const Size text = m.Of(cell->GetFontObject(), u"Wide text");
    // Text extent is the text plus a margin on each side; the cell extent adds one more pixel.
    // With text 60×14 and margin 3 that is 66×20, then 67×21.
    EXPECT_EQ(cell->GetTextExtent(u"Wide text", &m.dc), (Size{text.cx + 2 * margin, text.cy + 2 * margin}));
    EXPECT_EQ(cell->GetCellExtent(&m.dc), (Size{text.cx + 2 * margin + 1, text.cy + 2 * margin + 1}));
    // No device context or no text: the default cell's size.
    EXPECT_EQ(cell->GetTextExtent(u"", &m.dc), (Size{grid.GetDefaultCell(false, false)->GetWidth(),
                                                     grid.GetDefaultCell(false, false)->GetHeight()}));
    // A fixed cell is one pixel larger each way.
    grid.GetCell(0, 1)->SetText(u"Wide text");
    EXPECT_EQ(grid.GetCell(0, 1)->GetCellExtent(&m.dc), (Size{text.cx + 2 * margin + 2, text.cy + 2 * margin + 2}));

    // An image widens by its width and a margin, and is at least its height tall.
    Bitmap strip(40, 40, 24);
    strip.Fill(RGB(255, 0, 255));
    CImageList images(40, 40, RGB(255, 0, 255));
    images.Add(strip);
    grid.SetImageList(&images);
    cell->SetImage(0);
    // The 40×40 image adds its width and one more margin, and its height replaces the text's; the
    // text rectangle then starts at margin + 40 + 1.
    EXPECT_EQ(cell->GetCellExtent(&m.dc), (Size{text.cx + 2 * margin + 40 + margin + 1, 40 + 2 * margin + 1}));
    Rect textRect{0, 0, 100, 20};
    cell->GetTextRect(textRect);
    EXPECT_EQ(textRect.left, margin + 40 + 1);

    // Text turned by 90 degrees: height by width, with more room along the text.
    LOGFONTW turned = gridtest::DejaVu();
    // lfEscapement is in tenths of a degree, so 900 is 90 degrees.
    turned.lfEscapement = 900;
    cell->SetImage(-1);
    cell->SetFont(&turned);
    EXPECT_EQ(cell->GetTextExtent(u"Wide text", &m.dc), (Size{text.cy + 2 * margin, text.cx + 6 * margin}));

    // Word-wrapped cells measure their widest line.
    cell->SetFont(nullptr);
    // With word breaking the width is the widest line and the height counts each line, here two.
    cell->SetFormat(DT_WORDBREAK);
    const Size longest = m.Of(cell->GetFontObject(), u"a longer line");
    EXPECT_EQ(cell->GetTextExtent(u"short\na longer line", &m.dc),
              (Size{longest.cx + 2 * margin, 2 * longest.cy + 2 * margin}));
}

TEST(CMyMemDC, DrawsOffScreenAndCopiesOnceWhenItGoes) {
    Bitmap target(20, 10, 32);
    target.Fill(RGB(0, 0, 0));
    DeviceContext dc(target);
    // Only the clip box is drawn off screen: on destruction it is filled into the target with the
    // background colour set here, with the drawing on top, and pixels outside the box are left
    // alone.
    dc.SetClipRect({5, 2, 15, 8});
    dc.SetBkColor(RGB(0, 0, 255));
    {
        CMyMemDC mem(dc);
        mem->FillRect({6, 3, 8, 5}, Brush::SolidColor(RGB(255, 0, 0)));
        EXPECT_EQ(target.GetPixel(6, 3), RGB(0, 0, 0)) << "nothing reaches the target before the copy";
    }
    EXPECT_EQ(target.GetPixel(6, 3), RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(5, 2), RGB(0, 0, 255));  // the background of the clip box
    EXPECT_EQ(target.GetPixel(4, 2), RGB(0, 0, 0));     // outside it
    {
        // With the second argument true the object draws straight into the given context, so DC()
        // returns the target itself.
        CMyMemDC printing(dc, true);
        EXPECT_EQ(&printing.DC(), &dc);
    }
}
