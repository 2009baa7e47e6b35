/*
 * Lays sign pages out on printed sheets: SetPrinter turns printer dots into paper pixels, SetPages
 * sets the page size and range, and Fit derives the scale bounds, a proposed scale and the grid of
 * columns and rows. SetScale and SetUpDownPosition later move the scale, and GridForScale rebuilds
 * the grid and sheet count from it.
 */
#include "signsoft/editors/print_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds up, taking a value within rounding noise of a whole number as that number, so
// that a scale made to fit n pages gives back n.
int Ceil(double value) { return static_cast<int>(std::ceil(value - 1e-9 * std::max(1.0, std::fabs(value)))); }

}  // namespace

// Ratio is printer dots per paper pixel: 600 dpi against 96 gives 6.25, so 4960 dots become 793.6,
// rounded up to 794 paper pixels.
void TPrintLayout::SetPrinter(int pageWidthDots, int pageHeightDots, double dpiX, double dpiY, double screenDpiX,
                              double screenDpiY) {
    RatioX = dpiX / screenDpiX;
    RatioY = dpiY / screenDpiY;
    PaperWidth = Ceil(pageWidthDots / RatioX);
    PaperHeight = Ceil(pageHeightDots / RatioY);
}

void TPrintLayout::SetPages(int pageWidth, int pageHeight, int first, int last) {
    PageWidth = std::max(pageWidth, 1);
    PageHeight = std::max(pageHeight, 1);
    First = first;
    Last = std::max(last, first);
}

void TPrintLayout::Fit() {
    const int w = PageWidth, h = PageHeight, G = kGap;
    const int usableWidth = UsableWidth(), usableHeight = UsableHeight();
    // n pages across need n*w + (n - 1)*G, hence the added G; each row needs h + G, the gap above
    // it included.
    const int columnsAt1 = (usableWidth + G) / (w + G);
    const int rowsAt1 = usableHeight / (h + G);
    double sx = static_cast<double>(usableWidth) / w;
    double sy = static_cast<double>(usableHeight) / h;
    MaxScale = std::min(sx, sy);
    // One sign pixel covers one printer dot at 1 / ratio; this takes the axis with the lower
    // ratio, never above MaxScale.
    MinScale = std::min(1 / std::min(RatioX, RatioY), MaxScale);
    UpDownMax = std::max(1, (Ceil(usableWidth / MinScale) + G) / (w + G));

    if (columnsAt1 >= 1) sx = 1;
    if (rowsAt1 >= 1) sy = 1;
    double proposed;
    int columns, rows;
    // Example: usable 730 x 1000, page 100 x 2000: five columns fit so sx is 1, sy is 0.5, giving
    // one row at 0.5 and (1460 + 32) / 132 = 11 columns.
    if (sx > sy) {
        proposed = sy;
        rows = 1;
        columns = std::max(1, (Ceil(usableWidth / proposed) + G) / (w + G));
    } else if (sx == sy && sx >= 1) {
        proposed = 1;
        columns = columnsAt1;
        rows = rowsAt1;
    } else {
        proposed = sx;
        columns = 1;
        rows = std::max(1, Ceil(usableHeight / proposed) / (h + G));
    }

    // Scale starts at 0, below any MinScale, so the first Fit takes the proposal; later Fits keep
    // a scale still within the bounds.
    if (Scale < MinScale || Scale > MaxScale) {
        Scale = proposed;
        Columns = columns;
        Rows = rows;
        UpdateSheets();
        UpDownPosition = UpDownMax - Columns + 1;
    } else {
        GridForScale();
    }
}

void TPrintLayout::SetScale(double scale) {
    Scale = std::clamp(scale, MinScale, MaxScale);
    GridForScale();
}

void TPrintLayout::SetUpDownPosition(int position) {
    const int columns = UpDownMax - position + 1;
    SetScale(static_cast<double>(UsableWidth()) / (columns * (PageWidth + kGap) - kGap));
}

void TPrintLayout::SetCurrentSheet(int sheet) { CurrentSheet = std::clamp(sheet, 0, SheetCount - 1); }

// A sheet narrower than its margins still offers one dot, so scales stay above zero.
int TPrintLayout::UsableWidth() const { return std::max(PaperWidth - 2 * kMargin, 1); }
int TPrintLayout::UsableHeight() const { return std::max(PaperHeight - 2 * kMargin, 1); }

void TPrintLayout::GridForScale() {
    const int usableWidth = UsableWidth(), usableHeight = UsableHeight();
    Columns = std::max(1, (Ceil(usableWidth / Scale) + kGap) / (PageWidth + kGap));
    Rows = std::max(1, Ceil(usableHeight / Scale) / (PageHeight + kGap));
    UpdateSheets();
    UpDownPosition = UpDownMax - Columns + 1;
}

void TPrintLayout::UpdateSheets() {
    const int perSheet = PagesPerSheet();
    // Rounds the page count up to whole sheets: pages 1 to 10 at four per sheet give (9 + 4) / 4 =
    // 3.
    SheetCount = std::max(1, (Last - First + perSheet) / perSheet);
    CurrentSheet = std::min(CurrentSheet, SheetCount - 1);
}

platform::Rect TPrintLayout::PagePlace(int page) const {
    if (page < First || page > Last) page = First;
    const int i = (page - First) % PagesPerSheet();
    const int column = i % Columns, row = i / Columns;
    // The margin is divided by the scale so that it is kMargin paper pixels once the caller scales
    // the result; the extra kGap on top holds the page number.
    const int inset = Ceil(kMargin / Scale);
    const int left = inset + column * (PageWidth + kGap);
    const int top = inset + row * (PageHeight + kGap) + kGap;
    return {left, top, left + PageWidth, top + PageHeight};
}
