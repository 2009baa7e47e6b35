// The grid's printing: pages down (and across) with the fixed rows and columns on each,
// a header and a footer.
#include <QApplication>
#include <QDateTime>
#include <QLocale>

#include "configtool/controls/grid_ctrl.h"
#include "platform/ui/print_job.h"

using namespace platform;

namespace {

// Measures the average character: 52 of the 53 sample characters.
constexpr char16_t kSample[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ";

// Splits sizes [first, count) into pages of at most room pixels; a size larger than the
// room gets a page of its own. Returns the first index of each page and count at the end.
std::vector<int> Paginate(const GridSizes& sizes, int first, int count, int room) {
    // The first page always starts at first. For example, sizes 30, 40 and 50 with room 80 give
    // starts {0, 2, 3}: 30+40 fits, but adding 50 opens a new page at index 2. When first equals
    // count, the result is {first, count}, which is a single empty page.
    std::vector<int> starts{first};
    int used = 0;
    for (int i = first; i < count; ++i) {
        const int size = sizes.Get(i);
        // The used > 0 test keeps an oversized item on the current page when that page is still
        // empty, instead of pushing an empty page in front of it.
        if (used > 0 && used + size > room) {
            starts.push_back(i);
            used = 0;
        }
        used += size;
    }
    starts.push_back(count);
    return starts;
}

}  // namespace

int CGridCtrl::Print(const PrintSettings& settings) {
    // Works on a copy so the caller's settings keep their own resolution and document name.
    PrintSettings screenSized = settings;
    // One logical unit is one screen pixel: the cells print at the sizes they show.
    screenSized.resolution = 96;
    if (screenSized.documentName.empty()) screenSized.documentName = "Grid";
    PrintJob job(screenSized);
    CPrintInfo info;
    info.rectDraw = {0, 0, job.PageWidth(), job.PageHeight()};
    info.nNumColors = job.NumColors();
    // Text is measured on a 1x1 in-memory bitmap rather than on a printer page, because no page
    // has been started yet.
    Bitmap probe(1, 1, 32);
    DeviceContext measure(probe);
    // This call sits outside the try block. When it throws for lack of room, it has already
    // released the printer font itself.
    OnBeginPrinting(measure, info);
    // Any failure while ending the edit or printing a page still runs OnEndPrinting, which drops
    // the font and clears m_bPrinting, before the exception is rethrown.
    try {
        EndEditing();
        // Pages are numbered from 1 to the total that OnBeginPrinting set.
        for (info.nCurPage = info.nMinPage; info.nCurPage <= info.nMaxPage; ++info.nCurPage) {
            DeviceContext& dc = job.StartPage();
            OnPrint(dc, info);
            job.EndPage();
        }
    } catch (...) {
        OnEndPrinting(measure, info);
        throw;
    }
    OnEndPrinting(measure, info);
    // The job's result at the end of the document is the value returned to the caller.
    return job.EndDoc();
}

void CGridCtrl::OnBeginPrinting(DeviceContext& dc, CPrintInfo& info) {
    LOGFONTW lf;
    SetFaceName(lf, "Arial");
    // A negative LOGFONT height asks for a character height of 10 logical units, which is 10
    // screen pixels here.
    lf.lfHeight = -10;
    lf.lfWeight = kFontWeightNormal;
    lf.lfCharSet = DEFAULT_CHARSET;
    m_PrinterFont = GridFontObject(lf);
    // Saving and restoring the DC keeps the printer font from staying selected in the measuring
    // DC.
    const int saved = dc.SaveDC();
    dc.SelectFont(m_PrinterFont);
    const Size sample = dc.GetTextExtent(std::u16string_view(kSample, 52));
    dc.RestoreDC(saved);
    // The width is the average over the 52 characters measured. The height is the line height.
    m_CharSize = {sample.cx / 52, sample.cy};
    m_PaperSize = {info.rectDraw.Width(), info.rectDraw.Height()};
    m_nPrinterColours = info.nNumColors;
    // Margins, header, footer and gap are counted in characters or lines. With a paper width of
    // 794, margins of 2 and 2, and a character width of 6, the page width is 794 - 4*6 = 770.
    m_nPageWidth = m_PaperSize.cx - (m_nLeftMargin + m_nRightMargin) * m_CharSize.cx;
    m_nPageHeight = m_PaperSize.cy - (m_nHeaderHeight + m_nFooterHeight + 2 * m_nGap) * m_CharSize.cy;
    const int dataHeight = m_nPageHeight - GetFixedRowHeight();
    const int dataWidth = m_nPageWidth - GetFixedColumnWidth();
    // The fixed rows and columns are repeated on every page, so they must leave at least one pixel
    // for data.
    if (dataHeight <= 0 || dataWidth <= 0) {
        m_PrinterFont.reset();
        throw EPrintError("The page has no room for the grid.");
    }
    // Only the non-fixed rows and columns are split into pages. The fixed ones are added to each
    // page while printing.
    m_PageFirstRows = Paginate(m_arRowHeights, m_nFixedRows, m_nRows, dataHeight);
    m_PageFirstCols = Paginate(m_arColWidths, m_nFixedCols, m_nCols, dataWidth);
    // The -1 removes the end marker from the starts list. There is always at least one page in
    // each direction.
    const int down = std::max<int>(m_PageFirstRows.size() - 1, 1);
    m_nPageMultiplier = std::max<int>(m_PageFirstCols.size() - 1, 1);
    info.nMinPage = 1;
    // Pages run across before down. With 3 pages down and 2 across there are 6 pages, and OnPrint
    // maps each page number back to a row page and a column page.
    info.nMaxPage = down * m_nPageMultiplier;
    m_bPrinting = true;
}

void CGridCtrl::OnPrint(DeviceContext& dc, CPrintInfo& info) {
    // Without a printer font, OnBeginPrinting has not run or printing has ended, so nothing is
    // printed.
    if (!m_PrinterFont) return;
    const int saved = dc.SaveDC();
    dc.SelectFont(m_PrinterFont);
    PrintHeader(dc, info);
    const int page = info.nCurPage - 1;
    // For example, page 4 with 2 pages across gives index 3, which is row page 1 and column page
    // 1.
    const int rowPage = page / m_nPageMultiplier, colPage = page % m_nPageMultiplier;
    // The default range has last before first, so a page index past the split prints only the
    // fixed parts.
    int firstRow = m_nFixedRows, lastRow = m_nFixedRows - 1;
    if (rowPage + 1 < static_cast<int>(m_PageFirstRows.size())) {
        firstRow = m_PageFirstRows[rowPage];
        lastRow = m_PageFirstRows[rowPage + 1] - 1;
    }
    int firstCol = m_nFixedCols, lastCol = m_nFixedCols - 1;
    if (colPage + 1 < static_cast<int>(m_PageFirstCols.size())) {
        firstCol = m_PageFirstCols[colPage];
        lastCol = m_PageFirstCols[colPage + 1] - 1;
    }
    m_nPrintColumn = firstCol;
    // The grid starts below the header lines and the gap.
    int y = (m_nHeaderHeight + m_nGap) * m_CharSize.cy;
    // Prints the fixed rows and moves y down past them, so the data rows start under them.
    PrintColumnHeadings(dc, firstCol, lastCol, y);
    const int left = m_nLeftMargin * m_CharSize.cx;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int height = GetRowHeight(row);
        // Hidden rows, which have zero height, take no space on paper.
        if (height <= 0) continue;
        PrintRowButtons(dc, row, y);
        int x = left + GetFixedColumnWidth();
        for (int col = firstCol; col <= lastCol; ++col) {
            const int width = GetColumnWidth(col);
            if (width <= 0) continue;
            // The cell rectangle is inclusive, so its right and bottom edges are one pixel inside
            // the next cell.
            const Rect rect{x, y, x + width - 1, y + height - 1};
            if (CGridCellBase* cell = GetCell(row, col)) cell->PrintCell(dc, row, col, rect);
            // The frame reaches one pixel outside the cell on every side, so neighbouring cells
            // share their lines. Only data cells get frames.
            if (m_nGridLines != GVL_NONE) dc.FrameRect({x - 1, y - 1, x + width, y + height}, Brush::SolidColor(m_crGridLineColour));
            x += width;
        }
        y += height;
    }
    PrintFooter(dc, info);
    dc.RestoreDC(saved);
}

void CGridCtrl::OnEndPrinting(DeviceContext&, CPrintInfo&) {
    m_PrinterFont.reset();
    m_bPrinting = false;
}

void CGridCtrl::PrintFixedRowCells(DeviceContext& dc, int firstCol, int lastCol, int& y) {
    // The fixed rows: their fixed cells, then the page's columns.
    const int left = m_nLeftMargin * m_CharSize.cx;
    for (int row = 0; row < m_nFixedRows; ++row) {
        const int height = GetRowHeight(row);
        if (height <= 0) continue;
        int x = left;
        // x is shared, so the page's columns continue on the same line right after the fixed
        // columns.
        auto print = [&](int col) {
            const int width = GetColumnWidth(col);
            if (width <= 0) return;
            if (CGridCellBase* cell = GetCell(row, col)) cell->PrintCell(dc, row, col, {x, y, x + width - 1, y + height - 1});
            x += width;
        };
        // Every page repeats all fixed rows, including their fixed-column corner cells.
        for (int col = 0; col < m_nFixedCols; ++col) print(col);
        for (int col = firstCol; col <= lastCol; ++col) print(col);
        y += height;
    }
}

void CGridCtrl::PrintColumnHeadings(DeviceContext& dc, int firstCol, int lastCol, int& y) {
    PrintFixedRowCells(dc, firstCol, lastCol, y);
}

void CGridCtrl::PrintRowButtons(DeviceContext& dc, int row, int y) {
    const int height = GetRowHeight(row);
    // y is taken by value here, and OnPrint moves down after the row's data cells.
    int x = m_nLeftMargin * m_CharSize.cx;
    for (int col = 0; col < m_nFixedCols; ++col) {
        const int width = GetColumnWidth(col);
        if (width <= 0) continue;
        if (CGridCellBase* cell = GetCell(row, col)) cell->PrintCell(dc, row, col, {x, y, x + width - 1, y + height - 1});
        x += width;
    }
}

void CGridCtrl::PrintHeader(DeviceContext& dc, CPrintInfo&) {
    const int left = m_nLeftMargin * m_CharSize.cx;
    const int right = m_PaperSize.cx - m_nRightMargin * m_CharSize.cx;
    // The header band runs from one line below the top of the paper to m_nHeaderHeight lines down.
    Rect rect{left, m_CharSize.cy, right, m_CharSize.cy * m_nHeaderHeight};
    std::u16string title;
    // The title comes from the nearest widget, starting with this one and walking up its parents,
    // that has a non-empty window title.
    for (QWidget* w = this; w; w = w->parentWidget())
        if (!w->windowTitle().isEmpty()) {
            title = w->windowTitle().toStdU16String();
            break;
        }
    // The header text uses a bold copy of the printer font.
    LOGFONTW bold = ToLOGFONTW(m_PrinterFont->Description());
    bold.lfWeight = kFontWeightBold;
    const int saved = dc.SaveDC();
    dc.SelectFont(GridFontObject(bold));
    dc.SetTextColor(0);
    dc.SetBkMode(BackgroundMode::Transparent);
    // The application name is used only when an application instance exists. It is printed
    // centred, and the title is printed right-aligned in the same band.
    const std::u16string application =
        QApplication::instance() ? QApplication::applicationDisplayName().toStdU16String() : std::u16string();
    Rect centred = rect;
    dc.DrawText(application, centred, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    Rect rightAligned = rect;
    dc.DrawText(title, rightAligned, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    // A one-pixel rule is drawn half a line below the header band.
    dc.FillRect({left, rect.bottom + m_CharSize.cy / 2, right, rect.bottom + m_CharSize.cy / 2 + 1}, Brush::SolidColor(0));
    dc.RestoreDC(saved);
}

void CGridCtrl::PrintFooter(DeviceContext& dc, CPrintInfo& info) {
    const int left = m_nLeftMargin * m_CharSize.cx;
    const int right = m_PaperSize.cx - m_nRightMargin * m_CharSize.cx;
    // The footer band is one line high and begins m_nFooterHeight lines above the bottom of the
    // paper.
    const int top = m_PaperSize.cy - m_nFooterHeight * m_CharSize.cy;
    Rect rect{left, top, right, top + m_CharSize.cy};
    LOGFONTW bold = ToLOGFONTW(m_PrinterFont->Description());
    bold.lfWeight = kFontWeightBold;
    const int saved = dc.SaveDC();
    dc.SelectFont(GridFontObject(bold));
    dc.SetTextColor(0);
    dc.SetBkMode(BackgroundMode::Transparent);
    // A one-pixel rule is drawn half a line above the footer band.
    dc.FillRect({left, top - m_CharSize.cy / 2, right, top - m_CharSize.cy / 2 + 1}, Brush::SolidColor(0));
    const std::u16string page =
        QString("Page %1 of %2").arg(info.nCurPage).arg(info.nMaxPage).toStdU16String();
    Rect leftPart = rect;
    dc.DrawText(page, leftPart, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    // The current date and time in the locale's short format appear at the right, with the page
    // count at the left.
    const std::u16string now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdU16String();
    Rect rightPart = rect;
    dc.DrawText(now, rightPart, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    dc.RestoreDC(saved);
}
