// The grid's painting, layout and scrolling.
#include <algorithm>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/controls/my_mem_dc.h"
#include "configtool/controls/title_tip.h"
#include "configtool/controls/grid_drop_target.h"

using namespace platform;

void CGridCtrl::Paint(DeviceContext& dc, const Rect&) {
    // With double buffering, drawing goes to the memory DC wrapper and reaches the screen through
    // it.
    if (m_bDoubleBuffer) {
        CMyMemDC memDC(dc);
        OnDraw(memDC.DC());
    } else {
        OnDraw(dc);
    }
}

void CGridCtrl::OnDraw(DeviceContext& dc) {
    // While drawing is switched off, a paint leaves the window untouched.
    if (!m_bAllowDraw) return;
    const Rect clip = dc.GetClipBox();
    const int fixedColWidth = GetFixedColumnWidth();
    const int fixedRowHeight = GetFixedRowHeight();
    Rect visRect;
    // visRect ends at the far edges of the last row and column that are even partly visible, which
    // can lie beyond the client area.
    const CCellRange visible = GetVisibleNonFixedCellRange(&visRect);

    // Only the part of each area inside the clip box is filled, and empty overlaps are skipped.
    auto fill = [&](const Rect& r, COLORREF color) {
        const Rect part = r.Intersect(clip);
        if (!part.IsEmpty()) dc.FillRect(part, Brush::SolidColor(color));
    };
    // The four areas take the background of their default cell: the fixed corner, the fixed column
    // strip, the fixed row strip and the data area. The space beyond the last row and column takes
    // the grid background.
    fill({clip.left, clip.top, fixedColWidth, fixedRowHeight}, GetDefaultCell(true, true)->GetBackClr());
    fill({clip.left, clip.top, fixedColWidth, visRect.bottom}, GetDefaultCell(false, true)->GetBackClr());
    fill({fixedColWidth - 1, clip.top, visRect.right, fixedRowHeight}, GetDefaultCell(true, false)->GetBackClr());
    fill({fixedColWidth, fixedRowHeight, visRect.right, visRect.bottom}, GetDefaultCell(false, false)->GetBackClr());
    fill({visRect.right, clip.top, clip.right, clip.bottom}, m_crGridBkColour);
    fill({clip.left, visRect.bottom, visRect.right, clip.bottom}, m_crGridBkColour);

    // In virtual mode the parent receives the visible range before any cell is drawn, and a range
    // of -1s afterwards.
    if (m_bVirtualMode) SendCacheHintToParent(visible);

    // Rows and columns of one pass: fixed ones from 0, data ones from the top-left cell.
    struct Span {
        int first;
        int last;
        int start;  // pixel where first begins
    };
    // With no fixed rows or columns, last is -1 and the loops do not run.
    const Span fixedRows{0, m_nFixedRows - 1, 0}, fixedCols{0, m_nFixedCols - 1, 0};
    const Span dataRows{visible.minRow, visible.maxRow, fixedRowHeight};
    const Span dataCols{visible.minCol, visible.maxCol, fixedColWidth};
    // Each pass walks rows and columns from the span's start pixel. It stops once it is past the
    // clip box and skips zero-size lines or lines wholly before the clip box.
    auto pass = [&](const Span& rows, const Span& cols) {
        // An invalid visible range, with no top-left data cell, has -1 as its first index, so data
        // passes are skipped.
        if (rows.first < 0 || cols.first < 0) return;
        int y = rows.start;
        for (int row = rows.first; row <= rows.last; ++row) {
            const int h = m_arRowHeights.Get(row);
            if (y > clip.bottom) break;
            const int top = y;
            // y advances before the skip checks, so the rows after a skipped row still get their
            // right position.
            y += h;
            if (h == 0 || y < clip.top) continue;
            int x = cols.start;
            for (int col = cols.first; col <= cols.last; ++col) {
                const int w = m_arColWidths.Get(col);
                if (x > clip.right) break;
                const int left = x;
                x += w;
                if (w == 0 || x < clip.left) continue;
                if (CGridCellBase* cell = GetCell(row, col)) cell->Draw(dc, row, col, {left, top, x - 1, y - 1}, false);
            }
        }
    };
    // The fixed corner is drawn first, then the fixed columns of the data rows, then the fixed
    // rows of the data columns, and last the data cells.
    pass(fixedRows, fixedCols);
    pass(dataRows, fixedCols);
    pass(fixedRows, dataCols);
    pass(dataRows, dataCols);

    // Grid lines are drawn after all cells so that the cell backgrounds do not cover them.
    DrawGridLines(dc, visible, visRect);
    if (m_bVirtualMode) SendCacheHintToParent({-1, -1, -1, -1});

    // The line that follows a divider being dragged.
    if (m_bTrackLineShown && m_MouseMode == MOUSE_SIZING_COL)
        dc.InvertRect({m_nTrackLinePos - 1, 0, m_nTrackLinePos + 1, ClientRect().bottom});
    else if (m_bTrackLineShown && m_MouseMode == MOUSE_SIZING_ROW)
        dc.InvertRect({0, m_nTrackLinePos - 1, ClientRect().right, m_nTrackLinePos + 1});
}

// Lines are drawn only over the data area, as one-pixel fills at the last pixel of each visible
// row or column.
void CGridCtrl::DrawGridLines(DeviceContext& dc, const CCellRange& visible, const Rect& visRect) {
    if (m_nGridLines == GVL_NONE || !visible.IsValid()) return;
    const Brush pen = Brush::SolidColor(m_crGridLineColour);
    const Rect clip = dc.GetClipBox();
    const int fixedColWidth = GetFixedColumnWidth();
    const int fixedRowHeight = GetFixedRowHeight();
    if (m_nGridLines & GVL_VERT) {
        // For example, with fixed width 50 and column widths 30 and 40, the vertical lines fall at
        // x 79 and 119.
        int x = fixedColWidth;
        for (int col = visible.minCol; col <= visible.maxCol && x <= clip.right; ++col) {
            const int w = m_arColWidths.Get(col);
            x += w;
            // Hidden columns add no line. Lines left of the clip box are skipped, and the loop
            // stops past its right edge.
            if (w > 0 && x > clip.left) dc.FillRect({x - 1, fixedRowHeight, x, visRect.bottom}, pen);
        }
    }
    if (m_nGridLines & GVL_HORZ) {
        int y = fixedRowHeight;
        for (int row = visible.minRow; row <= visible.maxRow && y <= clip.bottom; ++row) {
            const int h = m_arRowHeights.Get(row);
            y += h;
            if (h > 0 && y > clip.top) dc.FillRect({fixedColWidth, y - 1, visRect.right, y}, pen);
        }
    }
}

// Without a DC, the cell is only invalidated and drawn on the next paint. With a DC, it is drawn
// at once.
bool CGridCtrl::RedrawCell(int row, int col, DeviceContext* dc) {
    if (!m_bAllowDraw || !IsCellVisible(row, col)) return false;
    if (!dc) return InvalidateCellRect(row, col);
    Rect rect;
    if (!GetCellRect(row, col, rect)) return false;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return false;
    cell->Draw(*dc, row, col, rect, true);
    // Data cells get their bottom and right grid lines redrawn one pixel outside the inclusive
    // rect, because the cell drawing does not cover them.
    if (!IsCellFixed(row, col)) {
        const Brush pen = Brush::SolidColor(m_crGridLineColour);
        if (m_nGridLines & GVL_HORZ) dc->FillRect({rect.left, rect.bottom, rect.right + 1, rect.bottom + 1}, pen);
        if (m_nGridLines & GVL_VERT) dc->FillRect({rect.right, rect.top, rect.right + 1, rect.bottom + 1}, pen);
    }
    return true;
}

bool CGridCtrl::InvalidateCellRect(int row, int col) {
    if (!m_bAllowDraw || !IsValid(row, col) || !IsCellVisible(row, col)) return false;
    Rect rect;
    if (!GetCellRect(row, col, rect)) return false;
    // The rect is inclusive, so it is widened by one pixel to cover the cell's last column and
    // row.
    InvalidateRect({rect.left, rect.top, rect.right + 1, rect.bottom + 1});
    return true;
}

// Geometry

CCellID CGridCtrl::GetTopleftNonFixedCell() const {
    // The top-left cell is cached until ForgetTopLeft clears it, for example after scrolling or
    // resizing.
    if (m_idTopLeftCell.IsValid()) return m_idTopLeftCell;
    // When there are no non-fixed rows or columns, an invalid cell is returned and nothing is
    // cached.
    if (m_nRows <= m_nFixedRows || m_nCols <= m_nFixedCols) return {};
    // The scroll positions are pixel offsets into the data area. They are mapped to indexes
    // counting from the first non-fixed column and row.
    m_idTopLeftCell.col = m_arColWidths.FirstAtOrAfter(m_nFixedCols, GetScrollPos(SB_HORZ));
    m_idTopLeftCell.row = m_arRowHeights.FirstAtOrAfter(m_nFixedRows, GetScrollPos(SB_VERT));
    // Hidden rows and columns never stand at the top left.
    while (m_idTopLeftCell.col < m_nCols - 1 && m_arColWidths.Get(m_idTopLeftCell.col) == 0) ++m_idTopLeftCell.col;
    while (m_idTopLeftCell.row < m_nRows - 1 && m_arRowHeights.Get(m_idTopLeftCell.row) == 0) ++m_idTopLeftCell.row;
    return m_idTopLeftCell;
}

// The range includes a last row and column that are only partly visible. With fixed height 20,
// client bottom 100 and rows of 30 from the top-left row 1, rows 1 to 3 are included (bottoms 50,
// 80, 110).
CCellRange CGridCtrl::GetVisibleNonFixedCellRange(Rect* rect) const {
    const Rect client = ClientRect();
    const CCellID topLeft = GetTopleftNonFixedCell();
    int bottom = GetFixedRowHeight(), right = GetFixedColumnWidth();
    // With no top-left cell, max is set one before min, so the range is empty.
    int maxRow = topLeft.row - 1, maxCol = topLeft.col - 1;
    if (topLeft.IsValid()) {
        for (int row = topLeft.row; row < m_nRows && bottom < client.bottom; ++row) {
            bottom += m_arRowHeights.Get(row);
            maxRow = row;
        }
        for (int col = topLeft.col; col < m_nCols && right < client.right; ++col) {
            right += m_arColWidths.Get(col);
            maxCol = col;
        }
    }
    if (rect) *rect = {client.left, client.top, right, bottom};
    return {topLeft.row, topLeft.col, maxRow, maxCol};
}

// Only fully visible rows and columns count. With the same numbers as above, row 3 would end at
// 110, past 100, so the range ends at row 2.
CCellRange CGridCtrl::GetUnobstructedNonFixedCellRange() const {
    const Rect client = ClientRect();
    const CCellID topLeft = GetTopleftNonFixedCell();
    int bottom = GetFixedRowHeight(), right = GetFixedColumnWidth();
    int maxRow = topLeft.row - 1, maxCol = topLeft.col - 1;
    if (topLeft.IsValid()) {
        for (int row = topLeft.row; row < m_nRows && bottom + m_arRowHeights.Get(row) <= client.bottom; ++row) {
            bottom += m_arRowHeights.Get(row);
            maxRow = row;
        }
        for (int col = topLeft.col; col < m_nCols && right + m_arColWidths.Get(col) <= client.right; ++col) {
            right += m_arColWidths.Get(col);
            maxCol = col;
        }
    }
    return {topLeft.row, topLeft.col, maxRow, maxCol};
}

CCellRange CGridCtrl::GetSelectedCellRange() const {
    // min starts at the grid size and max at -1, so the first selected cell sets all four bounds.
    CCellRange range(m_nRows, m_nCols, -1, -1);
    for (const auto& [key, cell] : m_SelectedCellMap) {
        range.minRow = std::min(range.minRow, cell.row);
        range.minCol = std::min(range.minCol, cell.col);
        range.maxRow = std::max(range.maxRow, cell.row);
        range.maxCol = std::max(range.maxCol, cell.col);
    }
    // An empty selection gives the default range rather than the inverted starting values.
    if (m_SelectedCellMap.empty()) return {};
    return range;
}

bool CGridCtrl::IsCellVisible(int row, int col) const {
    if (!IsValid(row, col)) return false;
    // Fixed rows and columns are always on screen. For a cell in a fixed row, only its column is
    // checked against the visible range, and the same holds the other way round.
    if (row >= m_nFixedRows || col >= m_nFixedCols) {
        const CCellRange visible = GetVisibleNonFixedCellRange();
        if (row >= m_nFixedRows && (row < visible.minRow || row > visible.maxRow)) return false;
        if (col >= m_nFixedCols && (col < visible.minCol || col > visible.maxCol)) return false;
    }
    return true;
}

bool CGridCtrl::GetCellOrigin(int row, int col, Point& origin) const {
    if (!IsValid(row, col)) return false;
    const CCellID topLeft = GetTopleftNonFixedCell();
    if (col < m_nFixedCols) {
        // The origin of a fixed column is the total width of the columns before it. The same rule
        // is used for fixed rows below.
        origin.x = static_cast<int>(m_arColWidths.Sum(0, col));
    } else {
        // A data column scrolled off to the left has no origin. Columns past the right edge still
        // get one.
        if (col < topLeft.col) return false;
        origin.x = GetFixedColumnWidth() + static_cast<int>(m_arColWidths.Sum(topLeft.col, col));
    }
    if (row < m_nFixedRows) {
        origin.y = static_cast<int>(m_arRowHeights.Sum(0, row));
    } else {
        if (row < topLeft.row) return false;
        origin.y = GetFixedRowHeight() + static_cast<int>(m_arRowHeights.Sum(topLeft.row, row));
    }
    return true;
}

bool CGridCtrl::GetCellRect(int row, int col, Rect& rect) const {
    Point origin;
    if (!GetCellOrigin(row, col, origin)) return false;
    // The rect is inclusive: its right edge is the origin plus the width, minus one.
    rect = {origin.x, origin.y, origin.x + GetColumnWidth(col) - 1, origin.y + GetRowHeight(row) - 1};
    return true;
}

CCellID CGridCtrl::GetCellFromPt(Point point, bool allowFixed) const {
    const CCellID topLeft = GetTopleftNonFixedCell();
    if (!allowFixed && !topLeft.IsValid()) return {};
    CCellID cell;
    const int fixedColWidth = GetFixedColumnWidth(), fixedRowHeight = GetFixedRowHeight();
    // A point left of the grid, or over the fixed columns when fixed cells are not allowed, gets
    // column -1.
    if (point.x < 0 || (!allowFixed && point.x < fixedColWidth)) {
        cell.col = -1;
    } else if (point.x < fixedColWidth) {
        cell.col = m_arColWidths.IndexAt(0, point.x);
    } else if (topLeft.IsValid()) {
        cell.col = m_arColWidths.IndexAt(topLeft.col, point.x - fixedColWidth);
    }
    // A point beyond the last column or row gets -1 instead of an index past the end.
    if (cell.col >= m_nCols) cell.col = -1;
    if (point.y < 0 || (!allowFixed && point.y < fixedRowHeight)) {
        cell.row = -1;
    } else if (point.y < fixedRowHeight) {
        cell.row = m_arRowHeights.IndexAt(0, point.y);
    } else if (topLeft.IsValid()) {
        cell.row = m_arRowHeights.IndexAt(topLeft.row, point.y - fixedRowHeight);
    }
    if (cell.row >= m_nRows) cell.row = -1;
    return cell;
}

// Scrolling

void CGridCtrl::ResetScrollBars() {
    ForgetTopLeft();
    // The busy flag stops any nested call while the bars are being shown, hidden or set.
    static thread_local bool busy = false;
    if (!m_bAllowDraw || busy) return;
    Rect rect = ClientRect();
    const int thickness = ScrollBarThickness();
    // Adding the thickness of bars now shown back to the client rect gives the area as if there
    // were no bars.
    if (IsScrollBarShown(SB_VERT)) rect.right += thickness;
    if (IsScrollBarShown(SB_HORZ)) rect.bottom += thickness;
    if (rect.IsEmpty()) return;
    busy = true;
    const Rect data{GetFixedColumnWidth(), GetFixedRowHeight(), rect.right, rect.bottom};
    // When the fixed rows or columns fill the whole window, both bars are hidden and their ranges
    // cleared.
    if (data.IsEmpty()) {
        ShowScrollBar(SB_BOTH, false);
        SetScrollInfo(SB_HORZ, {0, 0, 0, 0});
        SetScrollInfo(SB_VERT, {0, 0, 0, 0});
        busy = false;
        ForgetTopLeft();
        return;
    }
    int visibleWidth = data.Width(), visibleHeight = data.Height();
    const int scrollWidth = GetVirtualWidth() - GetFixedColumnWidth();
    const int scrollHeight = GetVirtualHeight() - GetFixedRowHeight();
    // Each bar takes room from the other's direction. With a data area of 300x200, a thickness of
    // 15, a scroll height of 190 and a scroll width of 310, no vertical bar is needed at first.
    // The horizontal bar then cuts the height to 185, so both bars end up needed.
    if (scrollHeight > visibleHeight) visibleWidth -= thickness;
    if (scrollWidth > visibleWidth) visibleHeight -= thickness;
    const bool needVert = scrollHeight > visibleHeight, needHorz = scrollWidth > visibleWidth;
    ShowScrollBar(SB_VERT, needVert);
    ShowScrollBar(SB_HORZ, needHorz);
    // The range runs from 0 to scroll size minus 1, the page size is the visible extent, and a bar
    // that is not needed is reset to position 0.
    SetScrollInfo(SB_VERT, {0, needVert ? scrollHeight - 1 : 0, needVert ? visibleHeight : 0,
                            needVert ? GetScrollPos(SB_VERT) : 0});
    SetScrollInfo(SB_HORZ, {0, needHorz ? scrollWidth - 1 : 0, needHorz ? visibleWidth : 0,
                            needHorz ? GetScrollPos(SB_HORZ) : 0});
    busy = false;
    ForgetTopLeft();
}

bool CGridCtrl::SetScrollPos32(int bar, int pos) {
    // The cache is cleared first, so the next GetTopleftNonFixedCell works from the new position.
    ForgetTopLeft();
    SetScrollPos(bar, pos);
    return true;
}

int CGridCtrl::VisibleDataWidth() const { return std::max(ClientRect().Width() - GetFixedColumnWidth(), 0); }

int CGridCtrl::VisibleDataHeight() const { return std::max(ClientRect().Height() - GetFixedRowHeight(), 0); }

void CGridCtrl::OnHScroll(int code) { ScrollBy(SB_HORZ, code); }

void CGridCtrl::OnVScroll(int code) { ScrollBy(SB_VERT, code); }

void CGridCtrl::ScrollBy(int bar, int code) {
    // Line and page scrolls move by whole rows or columns measured in pixels. Thumb dragging takes
    // the tracked position.
    if (code == SB_ENDSCROLL) return;
    EndEditing();
    if (m_pTitleTip) m_pTitleTip->Hide();
    const bool horz = bar == SB_HORZ;
    const GridSizes& sizes = horz ? m_arColWidths : m_arRowHeights;
    const int fixedCount = horz ? m_nFixedCols : m_nFixedRows;
    const int count = horz ? m_nCols : m_nRows;
    const ScrollInfo info = GetScrollInfo(bar);
    const int range = info.max;
    const int pos = GetScrollPos(bar);
    const CCellID topLeft = GetTopleftNonFixedCell();
    const int first = horz ? topLeft.col : topLeft.row;
    int newPos = pos;
    switch (code) {
        case SB_LINEUP:
            // Scrolling up moves back by the size of the nearest non-hidden row or column before
            // the top-left one.
            if (pos > 0 && first > fixedCount) {
                int previous = first - 1;
                while (previous > fixedCount && sizes.Get(previous) == 0) --previous;
                newPos = std::max(pos - sizes.Get(previous), 0);
            }
            break;
        case SB_LINEDOWN:
            // Scrolling down moves by the size of the current top-left row or column, or the next
            // non-hidden one, so the following line becomes the top.
            if (pos < range && first >= 0) {
                int next = first;
                while (next < count - 1 && sizes.Get(next) == 0) ++next;
                newPos = pos + sizes.Get(next);
            }
            break;
        case SB_PAGEUP:
            newPos = std::max(pos - (horz ? VisibleDataWidth() : VisibleDataHeight()), 0);
            break;
        case SB_PAGEDOWN:
            newPos = std::min(pos + (horz ? VisibleDataWidth() : VisibleDataHeight()), range);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            newPos = info.trackPos;
            break;
        case SB_TOP:
            newPos = 0;
            break;
        case SB_BOTTOM:
            newPos = range;
            break;
        default:
            return;
    }
    if (newPos == pos) return;
    SetScrollPos32(bar, newPos);
    // A position that did not change after being set needs no redraw.
    if (GetScrollPos(bar) == pos) return;
    const CCellID moved = GetTopleftNonFixedCell();
    // While the thumb is dragged within the same top-left cell, the view would look the same,
    // because drawing starts on cell boundaries.
    if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && moved == topLeft) return;
    const Rect client = ClientRect();
    // Only the scrolling part is invalidated. For horizontal scrolling this includes the fixed
    // rows above the data columns, and for vertical scrolling the fixed columns beside the data
    // rows.
    if (horz)
        InvalidateRect({GetFixedColumnWidth(), 0, client.right, client.bottom});
    else
        InvalidateRect({0, GetFixedRowHeight(), client.right, client.bottom});
}

void CGridCtrl::OnMouseWheel(int delta) {
    // Touchpads send deltas below a notch: they add up until they make a line (or page).
    if ((delta > 0) != (m_nWheelUnits > 0) && m_nWheelUnits != 0) m_nWheelUnits = 0;
    // A setting of -1 scrolls one page per notch instead of a number of rows.
    const bool pages = m_nRowsPerWheelNotch == -1;
    m_nWheelUnits += pages ? delta : delta * m_nRowsPerWheelNotch;
    // For example, with 3 rows per notch, a delta of 120 gives 360 units and 3 line steps. Small
    // deltas of 40 with 1 row per notch make a step on every third event, and the truncated
    // remainder keeps its sign.
    const int steps = m_nWheelUnits / WHEEL_DELTA;
    m_nWheelUnits -= steps * WHEEL_DELTA;
    // Positive deltas scroll up and negative ones scroll down. Each step goes through WndProc as a
    // scroll message.
    const int code = steps > 0 ? (pages ? SB_PAGEUP : SB_LINEUP) : (pages ? SB_PAGEDOWN : SB_LINEDOWN);
    for (int i = 0; i < std::abs(steps); ++i) WndProc(WM_VSCROLL, MAKEWPARAM(code, 0), 0);
}

void CGridCtrl::EnsureVisible(int row, int col) {
    if (!m_bAllowDraw || !IsValid(row, col)) return;
    const CCellRange visible = GetVisibleNonFixedCellRange();
    // Counts only the non-hidden lines, because each line scroll skips hidden ones.
    auto lines = [](const GridSizes& sizes, int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i) n += sizes.Get(i) > 0;
        return n;
    };
    if (col >= m_nFixedCols) {
        // To bring a column past the right edge into view, the grid scrolls one line for each
        // non-hidden column from just after the last visible one up to the target.
        if (col > visible.maxCol) {
            for (int i = lines(m_arColWidths, visible.maxCol + 1, col + 1); i > 0; --i)
                WndProc(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
        } else if (col < visible.minCol) {
            for (int i = lines(m_arColWidths, col, visible.minCol); i > 0; --i)
                WndProc(WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), 0);
        }
    }
    if (row >= m_nFixedRows) {
        if (row > visible.maxRow) {
            for (int i = lines(m_arRowHeights, visible.maxRow + 1, row + 1); i > 0; --i)
                WndProc(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
        } else if (row < visible.minRow) {
            for (int i = lines(m_arRowHeights, row, visible.minRow); i > 0; --i)
                WndProc(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
        }
    }
}

void CGridCtrl::OnSize() {
    static thread_local bool busy = false;
    // The busy flag ignores nested resize events raised while the scroll bars are reset.
    if (busy) return;
    busy = true;
    // Any open edit is ended before the layout changes.
    EndEditing();
    // The drop target is registered the first time the grid is sized.
    if (m_pDropTarget && !m_pDropTarget->IsRegistered()) m_pDropTarget->Register(this);
    // Changing the scroll bars also clears the cached top-left cell, so the next paint works from
    // the new size.
    ResetScrollBars();
    busy = false;
}
