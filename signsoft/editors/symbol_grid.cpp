/*
 * Implements a scrollable grid of square cells that keeps three integers consistent: the cell
 * count, the current cell and the top visible row. MoveTo is the only place that assigns current_;
 * it clamps the cell and fires OnCurrentChange. SetCellCount and SetTopRow clamp their value and
 * pull the current cell back into range, and SetCurrent scrolls the view to the cell. WndProc
 * turns keys, clicks, the wheel and scroll-bar actions into these calls, and Paint hands each
 * visible cell to OnDrawCell.
 */
#include "signsoft/editors/symbol_grid.h"

#include <algorithm>

#include "platform/gdi/sys_color.h"
#include "platform/ui/input_state.h"

using namespace platform;

TSymbolGrid::TSymbolGrid(QWidget* parent) : CustomDrawnWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    ShowScrollBar(SB_VERT, true);
    // With 24 columns of 18 pixels, the minimum width is 432 plus the scroll bar plus 2, and the
    // minimum height is six rows, which is 108.
    setMinimumSize(kColumns * kCellSize + ScrollBarThickness() + 2, 6 * kCellSize);
}

// At least 1, so paging and the current-row checks still work when the client area is shorter than
// one cell.
int TSymbolGrid::VisibleRowCount() const { return std::max(1, ClientRect().Height() / kCellSize); }

// For example, 50 cells make 3 rows; with 2 visible rows the top row can go no higher than 1.
int TSymbolGrid::MaxTopRow() const { return std::max(0, RowCount() - VisibleRowCount()); }

Rect TSymbolGrid::CellRect(int cell) const {
    // y is measured from topRow_, so a row above the view gets a negative y. For example, cell 30
    // with topRow_ 1 sits in column 6 of the first visible row, at (108, 0).
    const int x = (cell % kColumns) * kCellSize, y = (cell / kColumns - topRow_) * kCellSize;
    return {x, y, x + kCellSize, y + kCellSize};
}

void TSymbolGrid::SetCellCount(int cells) {
    // topRow_ is clamped before MoveTo, which clamps current_ to the new count and reports a
    // change even when the index stays the same.
    cellCount_ = std::max(cells, 0);
    topRow_ = std::min(topRow_, MaxTopRow());
    UpdateScrollBar();
    MoveTo(current_);
}

void TSymbolGrid::SetCurrent(int cell) {
    MoveTo(cell);
    // The row is read after MoveTo has clamped the cell, so a target past the end scrolls to the
    // row of the last cell.
    const int row = Row();
    if (row < topRow_)
        SetTopRow(row);
    else if (row >= topRow_ + VisibleRowCount())
        SetTopRow(row - VisibleRowCount() + 1);
}

void TSymbolGrid::MoveTo(int cell) {
    // With no cells the range collapses to 0, so current_ is 0 even though there is no cell 0.
    current_ = std::clamp(cell, 0, std::max(cellCount_ - 1, 0));
    Invalidate();
    if (OnCurrentChange) OnCurrentChange();
}

void TSymbolGrid::SetTopRow(int row) {
    row = std::clamp(row, 0, MaxTopRow());
    // An unchanged row returns early, with no scroll-bar update, repaint or OnCurrentChange.
    if (row == topRow_) return;
    topRow_ = row;
    UpdateScrollBar();
    Invalidate();
    // The current row stays among the visible ones.
    const int visible = VisibleRowCount();
    // The column is kept. For example, with 5 visible rows and topRow_ 3, a current cell in row 1,
    // column 4 moves to 3 * 24 + 4 = 76. MoveTo clamps a cell that lands in the empty tail of the
    // last row.
    if (Row() < topRow_)
        MoveTo(topRow_ * kColumns + Col());
    else if (Row() >= topRow_ + visible)
        MoveTo((topRow_ + visible - 1) * kColumns + Col());
    else if (OnCurrentChange)
        OnCurrentChange();  // the cell moved on the screen
}

void TSymbolGrid::UpdateScrollBar() {
    ScrollInfo info;
    info.min = 0;
    // The range is 0 to rows minus one, with a page of the visible rows, so the thumb's position
    // runs up to MaxTopRow.
    info.max = std::max(RowCount() - 1, 0);
    info.page = VisibleRowCount();
    info.pos = topRow_;
    SetScrollInfo(SB_VERT, info);
}

void TSymbolGrid::KeyDown(int key, bool ctrl) {
    const int col = Col(), row = Row(), page = VisibleRowCount();
    switch (key) {
        // At column 0 of row 0 the cell stays; anywhere else current_ - 1 also wraps from the
        // first column to the last cell of the row before.
        case VK_LEFT: SetCurrent(col == 0 ? (row > 0 ? current_ - 1 : current_) : current_ - 1); break;
        case VK_RIGHT:
            // Blocked only at the last column of the last row. From the last real cell of a short
            // last row, MoveTo clamps the step back onto that same cell.
            if (col < kColumns - 1 || row < RowCount() - 1) SetCurrent(current_ + 1);
            break;
        case VK_UP: SetCurrent(row > 0 ? current_ - kColumns : current_); break;
        case VK_DOWN:
            if (row < RowCount() - 1) SetCurrent(current_ + kColumns);
            break;
        case VK_PRIOR: SetCurrent(std::max(row - page, 0) * kColumns + col); break;
        // Page Down stops at the last row and keeps the column, which MoveTo clamps when that row
        // is short.
        case VK_NEXT: SetCurrent(std::min(row + page, RowCount() - 1) * kColumns + col); break;
        case VK_HOME: SetCurrent(ctrl ? 0 : row * kColumns); break;
        // Ctrl+End goes to the last cell. End goes to the last column of the row, which clamps to
        // the last cell on a short last row.
        case VK_END: SetCurrent(ctrl ? cellCount_ - 1 : row * kColumns + kColumns - 1); break;
        default: break;
    }
}

LRESULT TSymbolGrid::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The grid asks to receive the arrow keys itself rather than have them move the focus.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN: KeyDown(static_cast<int>(wParam), GetKeyState(VK_CONTROL) < 0); return 0;
        case WM_LBUTTONDOWN: {
            setFocus();
            // topRow_ turns the click's y into an absolute row. A click right of the columns or
            // below the last row leaves the current cell unchanged, but OnLeftPress still fires.
            const int col = GET_X_LPARAM(lParam) / kCellSize, row = GET_Y_LPARAM(lParam) / kCellSize + topRow_;
            if (col < kColumns && row < RowCount()) SetCurrent(row * kColumns + col);
            if (OnLeftPress) OnLeftPress();
            return 0;
        }
        // Each whole wheel step scrolls 3 rows, and a positive delta (wheel up) lowers topRow_.
        // The integer division drops a delta smaller than one WHEEL_DELTA.
        case WM_MOUSEWHEEL: SetTopRow(topRow_ - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3); return 0;
        case WM_VSCROLL: {
            const ScrollInfo info = GetScrollInfo(SB_VERT);
            switch (LOWORD(wParam)) {
                case SB_LINEUP: SetTopRow(topRow_ - 1); break;
                case SB_LINEDOWN: SetTopRow(topRow_ + 1); break;
                case SB_PAGEUP: SetTopRow(topRow_ - VisibleRowCount()); break;
                case SB_PAGEDOWN: SetTopRow(topRow_ + VisibleRowCount()); break;
                case SB_THUMBTRACK:
                // trackPos is the thumb position during and at the end of a drag; SetTopRow clamps
                // it.
                case SB_THUMBPOSITION: SetTopRow(info.trackPos); break;
                case SB_TOP: SetTopRow(0); break;
                case SB_BOTTOM: SetTopRow(MaxTopRow()); break;
                default: break;
            }
            return 0;
        }
        case WM_SIZE:
            // Re-clamps the top row for the new height. SetTopRow returns early when the row is
            // unchanged, so the scroll bar and the repaint are done here as well.
            SetTopRow(topRow_);
            UpdateScrollBar();
            Invalidate();
            return 0;
        case WM_SETFOCUS: Invalidate(); return 0;
        case WM_KILLFOCUS:
            Invalidate();
            if (OnExit) OnExit();
            return 0;
        default: return CustomDrawnWidget::WndProc(message, wParam, lParam);
    }
}

void TSymbolGrid::Paint(DeviceContext& dc, const Rect&) {
    dc.FillRect(ClientRect(), Brush::SolidColor(GetSysColor(COLOR_WINDOW)));
    // One extra row covers the partly visible row at the bottom. Cells past CellCount in the last
    // row are still passed to OnDrawCell.
    const int rows = VisibleRowCount() + 1;
    for (int row = topRow_; row < std::min(topRow_ + rows, RowCount()); ++row)
        for (int col = 0; col < kColumns; ++col) {
            const int cell = row * kColumns + col;
            if (OnDrawCell) OnDrawCell(dc, cell, CellRect(cell), cell == current_);
        }
}
