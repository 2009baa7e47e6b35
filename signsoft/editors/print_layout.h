#pragma once
#include "platform/gdi/geometry.h"

// How sign pages are tiled on printed sheets. Lengths are paper pixels: screen pixels at
// the screen's resolution, so that at scale 1 a sign pixel is one paper pixel. Each sheet
// has a margin of kMargin round it and kGap between pages; the extra kGap above each row
// holds the page numbers.
class TPrintLayout {
public:
    static constexpr int kMargin = 32;
    static constexpr int kGap = 32;

    // The printer's printable area in dots and its dots per inch, and the screen's.
    void SetPrinter(int pageWidthDots, int pageHeightDots, double dpiX, double dpiY, double screenDpiX = 96,
                    double screenDpiY = 96);
    // The sign page's size and the pages to print (1-based, first <= last).
    void SetPages(int pageWidth, int pageHeight, int first, int last);

    // After a printer or range change: the scale bounds, the up-down's range and, when the
    // scale is outside its bounds (always at first), the proposed scale and grid.
    void Fit();
    // A scale (1 = 100 %) limited to the bounds; the grid follows it.
    void SetScale(double scale);
    // The up-down's position: the columns wanted are UpDownMax - position + 1; the scale
    // that fits them across the sheet, limited to the bounds, and its grid.
    void SetUpDownPosition(int position);
    // The sheet shown, kept within the sheets.
    void SetCurrentSheet(int sheet);

    // Where page p lies on its sheet, unscaled paper pixels; a page outside the range
    // counts as the first.
    platform::Rect PagePlace(int page) const;
    int PagesPerSheet() const { return Columns * Rows; }
    // The first page of a sheet (0-based sheet) and the sheet of a page.
    int FirstPageOfSheet(int sheet) const { return First + sheet * PagesPerSheet(); }

    double RatioX = 1;
    double RatioY = 1;
    int PaperWidth = 0;  // W
    int PaperHeight = 0;  // H
    int PageWidth = 1;
    int PageHeight = 1;
    int First = 1;
    int Last = 1;

    double Scale = 0;
    double MinScale = 0;
    double MaxScale = 0;
    int Columns = 1;
    int Rows = 1;
    int SheetCount = 1;
    int CurrentSheet = 0;
    int UpDownMax = 1;
    int UpDownPosition = 1;

private:
    void UpdateSheets();
    void GridForScale();
    int UsableWidth() const;
    int UsableHeight() const;
};
