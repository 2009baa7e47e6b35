// The grid's mouse, keyboard and selection.
#include <QApplication>
#include <algorithm>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/controls/title_tip.h"
#include "platform/ui/input_state.h"

using namespace platform;

namespace {

// GetKeyState sets the high bit, which makes the result negative, when the key was down at the
// time the current message was queued.
bool KeyHeld(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

// Dispatches window messages to the grid's handlers and returns 0 for each one handled. Unlisted
// messages fall through to CustomDrawnWidget::WndProc. OnTimer and OnKeyDown also call this
// function with synthetic key and scroll messages, so arrow keys and scroll commands have a single
// path.
LRESULT CGridCtrl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The point and flags are decoded for every message, but only the mouse handlers read them.
    const Point point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
        case WM_SIZE: OnSize(); return 0;
        case WM_HSCROLL: OnHScroll(LOWORD(wParam)); return 0;
        case WM_VSCROLL: OnVScroll(LOWORD(wParam)); return 0;
        case WM_MOUSEWHEEL: OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
        case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return 0;
        case WM_LBUTTONUP: OnLButtonUp(flags, point); return 0;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return 0;
        // A right press only sets the flag. OnMouseMove reads it to hold back title tips, and
        // OnRButtonUp clears it.
        case WM_RBUTTONDOWN: m_bRMouseButtonDown = true; return 0;
        case WM_RBUTTONUP: OnRButtonUp(flags, point); return 0;
        case WM_MOUSEMOVE: OnMouseMove(flags, point); return 0;
        case WM_TIMER: OnTimer(wParam); return 0;
        case WM_CAPTURECHANGED:
            // lParam holds the window that gains capture. Losing capture is handled only when that
            // window is a different one.
            if (static_cast<HWND>(lParam) != Handle()) OnCaptureChanged();
            return 0;
        // OnKeyDown also receives the synthetic arrow keys sent by the auto-scroll timer.
        case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam)); return 0;
        case WM_CHAR:
        // Both plain and IME characters reach OnChar, which may open an editor on the focus cell.
        case WM_IME_CHAR: OnChar(static_cast<UINT>(wParam)); return 0;
        case WM_GETDLGCODE:
            // Arrows and characters are always kept by the grid. Tab is kept only when
            // m_bHandleTabKey is set and Ctrl is up, so Ctrl+Tab always goes to the dialog.
            return (m_bHandleTabKey && !KeyHeld(VK_CONTROL)) ? (DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB)
                                                              : (DLGC_WANTARROWS | DLGC_WANTCHARS);
        case WM_SYSCOLORCHANGE: OnSysColorChange(); return 0;
        case WM_NOTIFY: return OnNotify(wParam, lParam);
        case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
        default: break;
    }
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}

// Focus and selection

CCellID CGridCtrl::SetFocusCell(int row, int col) {
    // Fixed indices are raised to the first non-fixed one, while -1 (no focus) is kept. For
    // example, with one fixed row, row 0 becomes row 1. The function returns the focus cell from
    // before the call.
    const CCellID previous = m_idCurrentCell;
    if (row != -1 && row < m_nFixedRows) row = m_nFixedRows;
    if (col != -1 && col < m_nFixedCols) col = m_nFixedCols;
    const CCellID cell(row, col);
    // Setting the same cell again is a no-op with no repaint.
    if (cell == previous) return previous;
    // When focus tracking is on, the header cells in the focus row and column are repainted so
    // their highlight follows the focus cell.
    auto repaintHeaders = [&](CCellID at, bool rowChanged, bool colChanged) {
        if (!m_bTrackFocusCell) return;
        if (rowChanged)
            for (int c = 0; c < m_nFixedCols; ++c) InvalidateCellRect(at.row, c);
        if (colChanged)
            for (int r = 0; r < m_nFixedRows; ++r) InvalidateCellRect(r, at.col);
    };
    if (IsValid(previous)) {
        // The current cell is cleared before the old cell's focused flag is removed and it is
        // repainted, so during that step no cell is current.
        m_idCurrentCell = CCellID();
        SetItemState(previous.row, previous.col, GetItemState(previous.row, previous.col) & ~GVIS_FOCUSED);
        InvalidateCellRect(previous.row, previous.col);
        // The changed flags compare the old cell with the new row and column, so a header is
        // repainted only when its line really changed.
        repaintHeaders(previous, previous.row != row, previous.col != col);
    }
    m_idCurrentCell = cell;
    if (IsValid(cell)) {
        SetItemState(row, col, GetItemState(row, col) | GVIS_FOCUSED);
        InvalidateCellRect(row, col);
        repaintHeaders(cell, previous.row != row, previous.col != col);
    }
    return previous;
}

// The Ctrl-drag snapshot is cleared first, so that SetSelectedRange does not restore it. The all
// -1 range then deselects every cell, and the anchor is dropped even when selection is disabled.
void CGridCtrl::ResetSelectedRange() {
    m_PrevSelectedCellMap.clear();
    SetSelectedRange(-1, -1, -1, -1);
    m_SelectionStartCell = CCellID();
}

// Any negative bound means "select nothing". Bounds are clamped into the selectable area: for
// example, in a 10x10 grid with one fixed row and column, (0,0,20,20) becomes (1,1,9,9). With
// selectCells, cells outside the range are deselected, the Ctrl snapshot is restored and the range
// is selected. Without it, only the range is deselected.
void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint, bool selectCells) {
    if (!m_bEnableSelection) return;
    // The negative test must come before clamping, because clamping would turn -1 into a fixed
    // count.
    const bool select = minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0;
    minRow = std::max(minRow, m_nFixedRows);
    maxRow = std::max(maxRow, m_nFixedRows);
    // Fixed columns can be selected only when m_bFixedColumnsSelectable is set. Fixed rows are
    // never selectable.
    const int firstCol = m_bFixedColumnsSelectable ? 0 : m_nFixedCols;
    minCol = std::max(minCol, firstCol);
    maxCol = std::max(maxCol, firstCol);
    // The maxima are capped last, so a bound past the end lands on the last row or column.
    maxRow = std::min(maxRow, m_nRows - 1);
    maxCol = std::min(maxCol, m_nCols - 1);
    const CCellRange range(minRow, minCol, maxRow, maxCol);
    // At most 256 cells are invalidated one by one. Past that, a single full Invalidate at the end
    // replaces them; for example, a 20x20 range invalidates 256 rects and then the whole control.
    int repaints = 0;
    auto repaint = [&](int row, int col) {
        if (++repaints <= 256) InvalidateCellRect(row, col);
    };
    if (selectCells) {
        // The selected cells are copied out first, because the loop below erases entries from
        // m_SelectedCellMap while it walks them.
        std::vector<CCellID> selected;
        selected.reserve(m_SelectedCellMap.size());
        for (const auto& [key, cell] : m_SelectedCellMap) selected.push_back(cell);
        for (const CCellID& cell : selected) {
            // Entries for cells that are no longer valid are only dropped from the map. They are
            // not repainted.
            if (!IsValid(cell)) {
                m_SelectedCellMap.erase(CellKey(cell.row, cell.col));
            } else if (!select || !range.InRange(cell)) {
                SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GVIS_SELECTED);
                repaint(cell.row, cell.col);
            }
        }
        // Cells selected before a Ctrl-drag stay selected.
        if (!m_bListMode) {
            // Only snapshot cells that are valid and not yet selected are set again and counted
            // for repaint.
            for (const auto& [key, cell] : m_PrevSelectedCellMap) {
                if (IsValid(cell) && !IsCellSelected(cell)) {
                    SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_SELECTED);
                    repaint(cell.row, cell.col);
                }
            }
        }
    }
    // The range check guards the loop against a grid with no non-fixed rows or columns, where
    // clamping can leave the maximum below the minimum.
    if (select && range.IsValid()) {
        for (int row = range.minRow; row <= range.maxRow; ++row)
            for (int col = range.minCol; col <= range.maxCol; ++col) {
                // Cells already in the wanted state are skipped, so they use none of the repaint
                // budget.
                if (IsCellSelected(row, col) == selectCells) continue;
                const UINT state = GetItemState(row, col);
                SetItemState(row, col, selectCells ? (state | GVIS_SELECTED) : (state & ~GVIS_SELECTED));
                repaint(row, col);
            }
    }
    // forceRepaint asks for a full repaint even when the budget was not used up.
    if (repaints > 256 || forceRepaint) Invalidate();
}

// m_nFixedCols is passed as the first column, so fixed columns stay out of the selection even when
// they are selectable.
void CGridCtrl::SelectAllCells() { SetSelectedRange(m_nFixedRows, m_nFixedCols, m_nRows - 1, m_nCols - 1); }

// The selected columns run from the anchor column (or the clicked one if there is no anchor) to
// the cell's column, over all non-fixed rows. For example, anchor column 2 and cell column 5
// select columns 2 to 5. With m_bColumnClickSelectsOnlyColumn, only the cell's own column is
// selected.
void CGridCtrl::SelectColumns(CCellID cell, bool forceRedraw, bool selectCells) {
    if (!IsValid(cell)) return;
    const CCellID start = IsValid(m_SelectionStartCell) ? m_SelectionStartCell : cell;
    if (m_bColumnClickSelectsOnlyColumn)
        SetSelectedRange(m_nFixedRows, cell.col, m_nRows - 1, cell.col, forceRedraw, selectCells);
    else
        SetSelectedRange(m_nFixedRows, std::min(start.col, cell.col), m_nRows - 1, std::max(start.col, cell.col),
                         forceRedraw, selectCells);
}

// Rows run from the anchor row to the cell's row over all non-fixed columns. In list mode, only
// the cell's own row is selected.
void CGridCtrl::SelectRows(CCellID cell, bool forceRedraw, bool selectCells) {
    if (!IsValid(cell)) return;
    const CCellID start = IsValid(m_SelectionStartCell) ? m_SelectionStartCell : cell;
    if (m_bListMode)
        SetSelectedRange(cell.row, m_nFixedCols, cell.row, m_nCols - 1, forceRedraw, selectCells);
    else
        SetSelectedRange(std::min(start.row, cell.row), m_nFixedCols, std::max(start.row, cell.row), m_nCols - 1,
                         forceRedraw, selectCells);
}

// Selects the rectangle between the anchor and the cell. For example, anchor (3,4) and cell (1,6)
// give rows 1 to 3 and columns 4 to 6.
void CGridCtrl::SelectCells(CCellID cell, bool forceRedraw, bool selectCells) {
    if (!IsValid(cell)) return;
    const CCellID start = IsValid(m_SelectionStartCell) ? m_SelectionStartCell : cell;
    SetSelectedRange(std::min(start.row, cell.row), std::min(start.col, cell.col), std::max(start.row, cell.row),
                     std::max(start.col, cell.col), forceRedraw, selectCells);
}

// The selection shape comes from m_MouseMode, which callers set first. OnTimer relies on the mode
// left by the press. All other modes select nothing.
void CGridCtrl::OnSelecting(const CCellID& cell) {
    if (!m_bEnableSelection) return;
    switch (m_MouseMode) {
        case MOUSE_SELECT_ALL: SelectAllCells(); break;
        case MOUSE_SELECT_COL: SelectColumns(cell); break;
        case MOUSE_SELECT_ROW: SelectRows(cell); break;
        case MOUSE_SELECT_CELLS: SelectCells(cell); break;
        default: break;
    }
}

// When m_bSortOnClick is set, sorting wins over selection.
void CGridCtrl::OnFixedRowClick(CCellID& cell) {
    if (!IsValid(cell)) return;
    if (m_bSortOnClick) {
        // A second click on the sorted header turns the order round.
        const bool ascending = !(cell.col == m_nSortColumn && m_bAscending);
        SortItems(cell.col, ascending);
        Invalidate();
    } else if (m_bFixedRowSelection) {
        // A click on the corner, where fixed rows and columns meet, selects the whole grid.
        m_MouseMode = cell.col < m_nFixedCols ? MOUSE_SELECT_ALL : MOUSE_SELECT_COL;
        OnSelecting(cell);
    }
}

// A row-header click selects that row, extended from the anchor. A click in the corner selects
// everything.
void CGridCtrl::OnFixedColumnClick(CCellID& cell) {
    if (!IsValid(cell) || !m_bFixedColumnSelection) return;
    m_MouseMode = cell.row < m_nFixedRows ? MOUSE_SELECT_ALL : MOUSE_SELECT_ROW;
    OnSelecting(cell);
}

// Mouse

bool CGridCtrl::MouseOverColumnResizeArea(Point point) const {
    // Column dividers are looked for only in the header band, between y 0 and the fixed row
    // height.
    if (point.y >= GetFixedRowHeight() || point.y < 0) return false;
    const CCellID cell = GetCellFromPt(point);
    if (cell.col < 0) {
        // Just right of the last column.
        Rect visRect;
        GetVisibleNonFixedCellRange(&visRect);
        // With no non-fixed columns, the edge to test is the right side of the fixed columns.
        const int right = m_nCols > m_nFixedCols ? visRect.right : GetFixedColumnWidth();
        return point.x >= right && point.x - right < m_nResizeCaptureRange;
    }
    Point start;
    if (!GetCellOrigin(cell.row, cell.col, start)) return false;
    const int end = start.x + GetColumnWidth(cell.col);
    // The point must be near the cell's left edge (except in column 0) or near its right edge. For
    // example, with capture 3 and a cell spanning x 100 to 150, x 100 to 102 and x 147 to 150
    // match.
    return (point.x - start.x < m_nResizeCaptureRange && cell.col != 0) || end - point.x <= m_nResizeCaptureRange;
}

// This is the row version of the column test above, run in the fixed-column band on y and row
// heights.
bool CGridCtrl::MouseOverRowResizeArea(Point point) const {
    if (point.x >= GetFixedColumnWidth() || point.x < 0) return false;
    const CCellID cell = GetCellFromPt(point);
    if (cell.row < 0) {
        Rect visRect;
        GetVisibleNonFixedCellRange(&visRect);
        const int bottom = m_nRows > m_nFixedRows ? visRect.bottom : GetFixedRowHeight();
        return point.y >= bottom && point.y - bottom < m_nResizeCaptureRange;
    }
    Point start;
    if (!GetCellOrigin(cell.row, cell.col, start)) return false;
    const int end = start.y + GetRowHeight(cell.row);
    return (point.y - start.y < m_nResizeCaptureRange && cell.row != 0) || end - point.y <= m_nResizeCaptureRange;
}

// The row or column whose far edge is the divider at the point.
static int SizedIndex(const CGridCtrl& grid, Point point, bool columns, int capture) {
    // The same rule serves both dragging and double-click auto-size, so both act on the same row
    // or column.
    const CCellID cell = grid.GetCellFromPt(point);
    const int count = columns ? grid.GetColumnCount() : grid.GetRowCount();
    int index = columns ? cell.col : cell.row;
    if (index < 0) index = count;  // right of (below) the grid: the last one
    else {
        Point start;
        grid.GetCellOrigin(cell.row, cell.col, start);
        // Past the capture band from the leading edge, the point is on this cell's far edge, so
        // this cell is the one sized.
        if ((columns ? point.x - start.x : point.y - start.y) >= capture) return index;
    }
    // The divider at a left (top) edge belongs to the visible one before it.
    for (--index; index > 0 && (columns ? grid.GetColumnWidth(index) : grid.GetRowHeight(index)) == 0; --index) {
    }
    // For example, near the left edge of column 4 with column 3 hidden at width 0, the result is
    // 2. The loop never goes below index 0, even when 0 is hidden.
    return std::max(index, 0);
}

// Records the press, sets the selection anchor and closes any editor. It then picks one outcome:
// prepare an edit, prepare a drag, toggle a cell with Ctrl, start resizing, or start selecting.
// Only resizing and selecting take the mouse capture.
void CGridCtrl::OnLButtonDown(UINT flags, Point point) {
    setFocus(Qt::MouseFocusReason);
    m_bLMouseButtonDown = true;
    m_LeftClickDownPoint = point;
    m_LastMousePoint = point;
    m_LeftClickDownCell = GetCellFromPt(point);
    // The divider test runs before the cell test, so a press just past the last column or row can
    // still start a resize.
    const bool overDivider = (m_bAllowColumnResize && MouseOverColumnResizeArea(point)) ||
                             (m_bAllowRowResize && MouseOverRowResizeArea(point));
    // Presses elsewhere outside the cells leave the mode unchanged and take no capture.
    if (!IsValid(m_LeftClickDownCell) && !overDivider) return;
    const bool shift = flags & MK_SHIFT, ctrl = flags & MK_CONTROL;
    // Shift keeps the current anchor. If there is none, the focus cell becomes the anchor, so a
    // Shift-click extends the selection from the focus.
    if (!shift)
        m_SelectionStartCell = m_LeftClickDownCell;
    else if (!IsValid(m_SelectionStartCell))
        m_SelectionStartCell = m_idCurrentCell;
    // Editing ends before the focus or selection can change below.
    EndEditing();

    const CCellID down = m_LeftClickDownCell;
    Point origin;
    CGridCellBase* cell = GetCell(down.row, down.col);
    // The cell gets the press in its own coordinates. For example, origin (100,40) and click
    // (112,47) give (12,7).
    if (cell && GetCellOrigin(down.row, down.col, origin)) cell->OnClickDown({point.x - origin.x, point.y - origin.y});

    // A press inside the text of the focused editable cell only prepares an edit. OnLButtonUp
    // opens the editor, or OnMouseMove turns the press into a drag.
    if (IsValid(down) && down == m_idCurrentCell && !ctrl && IsCellEditable(down) && !overDivider) {
        Rect rect;
        GetCellRect(down.row, down.col, rect);
        // GetTextRect narrows the cell rect to its text area.
        if (cell) cell->GetTextRect(rect);
        if (rect.Contains(point.x, point.y)) {
            m_MouseMode = MOUSE_PREPARE_EDIT;
            return;
        }
    }

    if (IsValid(down)) {
        // A press on an unselected cell moves the focus to it, or clears the focus for a fixed
        // cell. A press on a divider leaves the focus alone.
        if (!IsCellSelected(down)) {
            if (!overDivider) {
                if (IsCellFixed(down.row, down.col))
                    SetFocusCell(-1, -1);
                else
                    SetFocusCell(down);
            }
        } else {
            // A Ctrl-press on a selected cell deselects it, or its whole row in list mode, and
            // returns without capture or notifications.
            SetFocusCell(down);
            if (ctrl) {
                if (m_bListMode) {
                    for (int col = m_nFixedCols; col < m_nCols; ++col) {
                        SetItemState(down.row, col, GetItemState(down.row, col) & ~GVIS_SELECTED);
                        InvalidateCellRect(down.row, col);
                    }
                } else {
                    SetItemState(down.row, down.col, GetItemState(down.row, down.col) & ~GVIS_SELECTED);
                    InvalidateCellRect(down.row, down.col);
                }
                return;
            }
            // MOUSE_PREPARE_DRAG skips the selection branch below, so the current selection stays
            // for the drag.
            if (m_bAllowDragAndDrop) m_MouseMode = MOUSE_PREPARE_DRAG;
        }
    }

    // The capture keeps move and release messages coming while the pointer is outside the window.
    SetCapture(Handle());
    // The mode may already be a divider-hover mode from OnMouseMove. Otherwise the divider test is
    // repeated here.
    if (m_MouseMode == MOUSE_NOTHING) {
        if (m_bAllowColumnResize && MouseOverColumnResizeArea(point)) {
            SetCursorShape(CursorShape::SizeWE);
            m_MouseMode = MOUSE_OVER_COL_DIVIDE;
        } else if (m_bAllowRowResize && MouseOverRowResizeArea(point)) {
            SetCursorShape(CursorShape::SizeNS);
            m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
        }
    }

    // The hover mode becomes the sizing mode, and the track line starts at the pointer.
    // OnLButtonUp applies the new size.
    if (m_MouseMode == MOUSE_OVER_COL_DIVIDE) {
        m_MouseMode = MOUSE_SIZING_COL;
        m_nSizingIndex = SizedIndex(*this, point, true, m_nResizeCaptureRange);
        m_nTrackLinePos = point.x;
        ShowTrackLine(true);
    } else if (m_MouseMode == MOUSE_OVER_ROW_DIVIDE) {
        m_MouseMode = MOUSE_SIZING_ROW;
        m_nSizingIndex = SizedIndex(*this, point, false, m_nResizeCaptureRange);
        m_nTrackLinePos = point.y;
        ShowTrackLine(true);
    } else if (m_MouseMode != MOUSE_PREPARE_DRAG) {
        SendMessageToParent(down.row, down.col, LVN_ITEMCHANGING);
        m_PrevSelectedCellMap.clear();
        if (ctrl) m_PrevSelectedCellMap = m_SelectedCellMap;
        if (down.row < m_nFixedRows) {
            // The header of a column that is selected already can be dragged to another
            // place (as selected cells can be dragged); a click stays a click.
            m_nDragColumn = m_bAllowDragAndDrop && !ctrl && !shift && down.col >= m_nFixedCols && IsColumnSelected(down.col)
                                ? down.col
                                : -1;
            // A copy is passed because the click handlers take a non-const reference.
            CCellID clicked = down;
            OnFixedRowClick(clicked);
        } else if (down.col < m_nFixedCols) {
            CCellID clicked = down;
            OnFixedColumnClick(clicked);
        } else {
            // The auto-scroll timer keeps extending the selection while the button is held.
            // OnLButtonUp and OnCaptureChanged stop it.
            m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
            OnSelecting(down);
            SetTimer(Handle(), kAutoScrollTimer, m_nAutoScrollPeriod);
            m_bTimerRunning = true;
        }
    }
}

// Each call repaints the whole control, and it is called on every move while sizing.
void CGridCtrl::ShowTrackLine(bool show) {
    m_bTrackLineShown = show;
    Invalidate();
}

void CGridCtrl::OnMouseMove(UINT flags, Point point) {
    const Rect client = ClientRect();
    // Moves outside the client area count only while the left button is down, because the capture
    // delivers them.
    if (!client.Contains(point.x, point.y) && !m_bLMouseButtonDown) return;
    // Hover handling runs when no button is pressed, or the press set no mode. The cursor and mode
    // change only on entering or leaving a divider, not on every move.
    if (!m_bLMouseButtonDown || m_MouseMode == MOUSE_NOTHING) {
        if (m_bAllowColumnResize && MouseOverColumnResizeArea(point)) {
            if (m_MouseMode != MOUSE_OVER_COL_DIVIDE) {
                SetCursorShape(CursorShape::SizeWE);
                m_MouseMode = MOUSE_OVER_COL_DIVIDE;
            }
        } else if (m_bAllowRowResize && MouseOverRowResizeArea(point)) {
            if (m_MouseMode != MOUSE_OVER_ROW_DIVIDE) {
                SetCursorShape(CursorShape::SizeNS);
                m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
            }
        } else if (m_MouseMode != MOUSE_NOTHING) {
            SetCursorShape(CursorShape::Arrow);
            m_MouseMode = MOUSE_NOTHING;
        }
        // Cells get mouse-over and title tips only off the dividers. Virtual mode without title
        // tips skips this work entirely.
        if (m_MouseMode == MOUSE_NOTHING && !(m_bVirtualMode && !m_bTitleTips)) {
            const CCellID id = GetCellFromPt(point);
            if (CGridCellBase* cell = GetCell(id.row, id.col)) {
                cell->OnMouseOver();
                if (!m_bVirtualMode) cell->OnSetCursor();
                // The tip is held back while the right button is down, while the cell is being
                // edited, and when the cell has no tip text.
                if (m_bTitleTips && !m_bRMouseButtonDown && !cell->IsEditing() && !cell->GetTipText().empty()) {
                    Rect cellRect;
                    if (GetCellRect(id.row, id.col, cellRect)) {
                        Rect textRect = cellRect;
                        cell->GetTipTextRect(textRect);
                        // The tip window is made on first use and then reused for later tips.
                        if (!m_pTitleTip) m_pTitleTip = new CTitleTip;
                        if (!m_pTitleTip->IsCreated()) m_pTitleTip->Create(this);
                        const COLORREF text = cell->GetTextClr(), back = cell->GetBackClr();
                        // The tip gets the text area, the whole cell rect, and the cell's font and
                        // colours.
                        m_pTitleTip->Show(textRect, std::u16string(cell->GetTipText()), 0, cellRect, cell->GetFont(), text,
                                          back);
                    }
                }
            }
        }
        // OnTimer reads the last point to decide where to auto-scroll.
        m_LastMousePoint = point;
        return;
    }
    // After a press outside every cell, moves matter only while sizing.
    if (!IsValid(m_LeftClickDownCell) && m_MouseMode != MOUSE_SIZING_COL && m_MouseMode != MOUSE_SIZING_ROW) {
        m_LastMousePoint = point;
        return;
    }
    if (flags & MK_LBUTTON || m_bLMouseButtonDown) {
        // m_nDragColumn is set only by a press on an already selected header. While it is set, no
        // other mode is processed.
        if (m_nDragColumn >= 0) {
            // Leaving the pressed header starts the drag of its column.
            if (!(GetCellFromPt(point) == m_LeftClickDownCell)) BeginColumnDrag();
            m_LastMousePoint = point;
            return;
        }
        switch (m_MouseMode) {
            case MOUSE_SELECT_COL:
            case MOUSE_SELECT_ROW:
            case MOUSE_SELECT_CELLS: {
                // Each move extends the selection from the anchor. The focus follows the pointer,
                // except onto fixed cells in cell mode.
                const CCellID cell = GetCellFromPt(point);
                if (!IsValid(cell)) break;
                OnSelecting(cell);
                if ((cell.row >= m_nFixedRows && cell.col >= m_nFixedCols) || m_MouseMode != MOUSE_SELECT_CELLS)
                    SetFocusCell(cell);
                break;
            }
            // Sizing only moves the track line. The size is applied on release.
            case MOUSE_SIZING_COL:
                m_nTrackLinePos = point.x;
                ShowTrackLine(true);
                break;
            case MOUSE_SIZING_ROW:
                m_nTrackLinePos = point.y;
                ShowTrackLine(true);
                break;
            // Any move after a prepared edit or drag starts a drag, so the editor never opens.
            case MOUSE_PREPARE_EDIT:
            case MOUSE_PREPARE_DRAG:
                m_MouseMode = MOUSE_PREPARE_DRAG;
                OnBeginDrag();
                break;
            default: break;
        }
    }
    m_LastMousePoint = point;
}

// Auto-scroll while drag-selecting. A pointer below or right of the client area, or inside the
// fixed band, sends arrow keys that move the focus and scroll. OnKeyDown leaves the selection
// alone while a mouse mode is set. The selection then extends to the cell under the pointer,
// clamped inside the non-fixed area.
void CGridCtrl::OnTimer(uintptr_t id) {
    if (id != kAutoScrollTimer) return;
    const Point point = m_LastMousePoint;
    const Rect client = ClientRect();
    const int fixedColWidth = GetFixedColumnWidth(), fixedRowHeight = GetFixedRowHeight();
    // The vertical and horizontal tests are separate, so a corner pointer scrolls both ways at
    // once.
    if (point.y >= client.bottom)
        WndProc(WM_KEYDOWN, VK_DOWN, 0);
    else if (point.y < fixedRowHeight)
        WndProc(WM_KEYDOWN, VK_UP, 0);
    if (point.x >= client.right)
        WndProc(WM_KEYDOWN, VK_RIGHT, 0);
    else if (point.x < fixedColWidth)
        WndProc(WM_KEYDOWN, VK_LEFT, 0);
    // For example, a client bottom of 400, a fixed row height of 20 and y = 450 give y = 399. The
    // std::max calls keep the clamp's low bound at or below its high bound when the client area is
    // smaller than the fixed area.
    const Point inside{std::clamp(point.x, fixedColWidth, std::max(client.right - 1, fixedColWidth)),
                       std::clamp(point.y, fixedRowHeight, std::max(client.bottom - 1, fixedRowHeight))};
    const CCellID cell = GetCellFromPt(inside);
    if (IsValid(cell)) OnSelecting(cell);
}

// Clears the press state, releases the capture and stops auto-scroll, then finishes according to
// the mode. The mode always returns to MOUSE_NOTHING.
void CGridCtrl::OnLButtonUp(UINT, Point point) {
    m_bLMouseButtonDown = false;
    m_nDragColumn = -1;
    if (GetCapture() == Handle()) ReleaseCapture();
    KillTimer(Handle(), kAutoScrollTimer);
    m_bTimerRunning = false;
    const CCellID down = m_LeftClickDownCell;
    CGridCellBase* cell = GetCell(down.row, down.col);
    Point origin;
    const bool located = cell && GetCellOrigin(down.row, down.col, origin);
    const Point relative{point.x - origin.x, point.y - origin.y};
    switch (m_MouseMode) {
        // The editor opens with the release point given relative to the pressed cell.
        case MOUSE_PREPARE_EDIT:
            OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, relative, VK_LBUTTON);
            break;
        // A press on a selected cell released without a drag counts as a click. It clears the
        // whole selection and the focus, with changing and changed notices around that.
        case MOUSE_PREPARE_DRAG:
            if (located) cell->OnClick(relative);
            SendMessageToParent(down.row, down.col, NM_CLICK);
            SendMessageToParent(down.row, down.col, LVN_ITEMCHANGING);
            m_PrevSelectedCellMap.clear();
            ResetSelectedRange();
            SetFocusCell(-1, -1);
            SendMessageToParent(down.row, down.col, LVN_ITEMCHANGED);
            break;
        case MOUSE_SIZING_COL:
        case MOUSE_SIZING_ROW: {
            ShowTrackLine(false);
            const bool columns = m_MouseMode == MOUSE_SIZING_COL;
            // A release at the press point or at (0,0) leaves the size as it is.
            if (!(point == m_LeftClickDownPoint) && !(point.x == 0 && point.y == 0)) {
                Point start;
                // The new size is the pointer minus the leading edge of the sized row or column,
                // measured in row 0 or column 0. For example, an origin x of 120 and a release at
                // 200 give a width of 80.
                const bool known = columns ? GetCellOrigin(0, m_nSizingIndex, start) : GetCellOrigin(m_nSizingIndex, 0, start);
                if (known) {
                    // Without a confined cursor the pointer may end before the edge: size 0 at least.
                    if (columns)
                        SetColumnWidth(m_nSizingIndex, std::max(point.x - start.x, 0));
                    else
                        SetRowHeight(m_nSizingIndex, std::max(point.y - start.y, 0));
                    // The total extent changed, so the scroll ranges are recomputed.
                    ResetScrollBars();
                    Invalidate();
                }
            }
            break;
        }
        // After a selection or header click, the parent gets the changed notice for the focus
        // cell, then the pressed cell gets its click, then the parent gets NM_CLICK.
        default:
            SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, LVN_ITEMCHANGED);
            if (located) cell->OnClick(relative);
            SendMessageToParent(down.row, down.col, NM_CLICK);
            break;
    }
    m_MouseMode = MOUSE_NOTHING;
    SetCursorShape(CursorShape::Arrow);
    // After any release that began on a valid cell, a WM_COMMAND with the control id and code 0 is
    // posted to the notification target.
    if (IsValid(down)) {
        if (const HWND target = NotificationTarget())
            PostMessage(target, WM_COMMAND, MAKEWPARAM(GetControlId(), 0), static_cast<LPARAM>(Handle()));
    }
}

void CGridCtrl::OnLButtonDblClk(UINT, Point point) {
    // The button-up has already reset the mode, so divider hover is tested again here.
    MouseMode mode = m_MouseMode;
    if (mode == MOUSE_NOTHING) {
        if (m_bAllowColumnResize && MouseOverColumnResizeArea(point))
            mode = MOUSE_OVER_COL_DIVIDE;
        else if (m_bAllowRowResize && MouseOverRowResizeArea(point))
            mode = MOUSE_OVER_ROW_DIVIDE;
    }
    const CCellID id = GetCellFromPt(point);
    if (mode == MOUSE_OVER_COL_DIVIDE) {
        // The auto-sized index comes from the same rule that picks it for dragging.
        AutoSizeColumn(SizedIndex(*this, point, true, m_nResizeCaptureRange));
        Invalidate();
    } else if (mode == MOUSE_OVER_ROW_DIVIDE) {
        AutoSizeRow(SizedIndex(*this, point, false, m_nResizeCaptureRange));
        Invalidate();
    } else if (mode == MOUSE_NOTHING && IsValid(id) && id == m_idCurrentCell && IsCellEditable(id)) {
        Rect rect;
        CGridCellBase* cell = GetCell(id.row, id.col);
        if (cell && GetCellRect(id.row, id.col, rect)) {
            Rect text = rect;
            cell->GetTextRect(text);
            if (text.Contains(point.x, point.y))
                OnEditCell(id.row, id.col, {point.x - rect.left, point.y - rect.top}, VK_LBUTTON);
        }
    }
    // Every valid cell gets the double-click and the NM_DBLCLK notice, even after an auto-size or
    // an edit.
    if (IsValid(id)) {
        Point origin;
        CGridCellBase* cell = GetCell(id.row, id.col);
        if (cell && GetCellOrigin(id.row, id.col, origin)) cell->OnDblClick({point.x - origin.x, point.y - origin.y});
        SendMessageToParent(id.row, id.col, NM_DBLCLK);
    }
}

// The selection is not changed.
void CGridCtrl::OnRButtonUp(UINT, Point point) {
    m_bRMouseButtonDown = false;
    EndEditing();
    const CCellID id = GetCellFromPt(point);
    if (IsValid(id)) {
        // Fixed indices are raised, so a right-click on the row header (3,0) with one fixed column
        // focuses (3,1).
        SetFocusCell(std::max(id.row, m_nFixedRows), std::max(id.col, m_nFixedCols));
        Point origin;
        CGridCellBase* cell = GetCell(id.row, id.col);
        if (cell && GetCellOrigin(id.row, id.col, origin)) cell->OnRClick({point.x - origin.x, point.y - origin.y});
        SendMessageToParent(id.row, id.col, NM_RCLICK);
    } else {
        // A right-click outside the cells is reported with row and column -1.
        SendMessageToParent(-1, -1, NM_RCLICK);
    }
}

// Only a running drag is ended here. Other modes are left for OnLButtonUp to finish.
void CGridCtrl::OnCaptureChanged() {
    KillTimer(Handle(), kAutoScrollTimer);
    m_bTimerRunning = false;
    if (m_MouseMode == MOUSE_DRAGGING) m_MouseMode = MOUSE_NOTHING;
}

// Keyboard

void CGridCtrl::OnKeyDown(UINT key) {
    // Without a focus cell, every key is ignored, the clipboard shortcuts too.
    if (!IsValid(m_idCurrentCell)) return;
    // The modifiers are read live, so the synthetic timer keys use the real Shift and Ctrl state.
    const bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT);
    if (ctrl) {
        switch (key) {
            // Ctrl+C and Ctrl+Insert copy, and Ctrl with numpad plus auto-sizes all columns.
            case 'C':
            case VK_INSERT: OnEditCopy(); return;
            case 'X': OnEditCut(); return;
            case 'V': OnEditPaste(); return;
            case 'A': OnEditSelectAll(); return;
            case VK_ADD:
                AutoSizeColumns();
                Invalidate();
                return;
            default: break;
        }
    }
    if (shift && key == VK_INSERT) {
        OnEditPaste();
        return;
    }
    // Delete cuts the selected text, the same as Shift+Insert pastes.
    if (key == VK_DELETE) {
        CutSelectedText();
        return;
    }
    const CCellID focus = m_idCurrentCell;
    CCellID next = focus;
    // Rows and columns of size 0 are hidden, and navigation skips them.
    auto visibleRow = [&](int row) { return GetRowHeight(row) > 0; };
    auto visibleCol = [&](int col) { return GetColumnWidth(col) > 0; };
    // -1 means no wrap. 1 means Tab wrapped to the next row, and 0 means Shift+Tab wrapped to the
    // previous one.
    int scrollAfter = -1;  // the scroll line that brings a cell into view, by key
    switch (key) {
        // Each arrow moves to the nearest visible row or column. When there is none, next equals
        // focus and the key ends at the check below. Up and Left stop at the first non-fixed line.
        case VK_DOWN:
            for (int row = focus.row + 1; row < m_nRows; ++row)
                if (visibleRow(row)) {
                    next.row = row;
                    break;
                }
            break;
        case VK_UP:
            for (int row = focus.row - 1; row >= m_nFixedRows; --row)
                if (visibleRow(row)) {
                    next.row = row;
                    break;
                }
            break;
        case VK_RIGHT:
            for (int col = focus.col + 1; col < m_nCols; ++col)
                if (visibleCol(col)) {
                    next.col = col;
                    break;
                }
            break;
        case VK_LEFT:
            for (int col = focus.col - 1; col >= m_nFixedCols; --col)
                if (visibleCol(col)) {
                    next.col = col;
                    break;
                }
            break;
        case VK_TAB: {
            // With m_bWantsTabToMoveOn, plain Tab leaves the grid at once, while Shift+Tab still
            // moves inside it.
            if (m_bWantsTabToMoveOn && !shift) {
                focusNextPrevChild(true);
                return;
            }
            bool moved = false;
            if (!shift) {
                // Tab moves to the next visible column in the row. Failing that, it goes to the
                // first visible column of the next visible row.
                for (int col = focus.col + 1; col < m_nCols && !moved; ++col)
                    if (visibleCol(col)) next.col = col, moved = true;
                for (int row = focus.row + 1; row < m_nRows && !moved; ++row)
                    if (visibleRow(row))
                        for (int col = m_nFixedCols; col < m_nCols && !moved; ++col)
                            if (visibleCol(col)) next = CCellID(row, col), moved = true, scrollAfter = 1;
            } else {
                for (int col = focus.col - 1; col >= m_nFixedCols && !moved; --col)
                    if (visibleCol(col)) next.col = col, moved = true;
                for (int row = focus.row - 1; row >= m_nFixedRows && !moved; --row)
                    if (visibleRow(row))
                        for (int col = m_nCols - 1; col >= m_nFixedCols && !moved; --col)
                            if (visibleCol(col)) next = CCellID(row, col), moved = true, scrollAfter = 0;
            }
            if (!moved) {
                // At the very end the key is the dialog's.
                focusNextPrevChild(!shift);
                return;
            }
            break;
        }
        case VK_NEXT:
        case VK_PRIOR: {
            // The focus moves by as many rows as the top row scrolled. For example, a top row
            // going from 5 to 25 moves the focus from 8 to 28, clamped to the grid. When nothing
            // scrolled, the focus jumps to the last or first non-fixed row.
            const int before = GetTopleftNonFixedCell().row;
            WndProc(WM_VSCROLL, MAKEWPARAM(key == VK_NEXT ? SB_PAGEDOWN : SB_PAGEUP, 0), 0);
            const int scrolled = GetTopleftNonFixedCell().row - before;
            if (scrolled != 0)
                next.row = std::clamp(focus.row + scrolled, m_nFixedRows, m_nRows - 1);
            else
                next.row = key == VK_NEXT ? m_nRows - 1 : m_nFixedRows;
            break;
        }
        case VK_HOME:
            // Home scrolls fully left and goes to the first visible column. Ctrl+Home also goes to
            // the top and the first non-fixed row. End mirrors this to the right and bottom.
            WndProc(WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
            if (ctrl) {
                WndProc(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
                next.row = m_nFixedRows;
            }
            for (int col = m_nFixedCols; col < m_nCols; ++col)
                if (visibleCol(col)) {
                    next.col = col;
                    break;
                }
            break;
        case VK_END:
            WndProc(WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
            if (ctrl) {
                WndProc(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
                next.row = m_nRows - 1;
            }
            for (int col = m_nCols - 1; col >= m_nFixedCols; --col)
                if (visibleCol(col)) {
                    next.col = col;
                    break;
                }
            break;
        case VK_F1 + 1:  // F2
            // F2 opens the editor with the same (-1,-1) point that typed characters use in OnChar.
            OnEditCell(focus.row, focus.col, {-1, -1}, VK_LBUTTON);
            return;
        // Other keys change nothing.
        default: return;
    }
    if (next == focus) return;
    // The keyboard moves the selection only when no mouse operation is running. Shift keeps the
    // anchor so the range grows, and Tab always re-anchors. The mode is set just long enough for
    // OnSelecting to pick cell or row selection.
    if (m_MouseMode == MOUSE_NOTHING) {
        m_PrevSelectedCellMap.clear();
        m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
        if (!shift || key == VK_TAB) m_SelectionStartCell = next;
        SendMessageToParent(next.row, next.col, LVN_ITEMCHANGING);
        OnSelecting(next);
        SendMessageToParent(next.row, next.col, LVN_ITEMCHANGED);
        m_MouseMode = MOUSE_NOTHING;
    }
    SetFocusCell(next);
    // A cell not wholly in view comes in by a line in the key's direction.
    const CCellRange whole = GetUnobstructedNonFixedCellRange();
    // Fixed rows and columns always count as in view.
    const bool rowShown = next.row < m_nFixedRows || (next.row >= whole.minRow && next.row <= whole.maxRow);
    const bool colShown = next.col < m_nFixedCols || (next.col >= whole.minCol && next.col <= whole.maxCol);
    if (rowShown && colShown) return;
    // A Tab wrap scrolls a line down and fully left, or a line up and fully right.
    switch (key) {
        case VK_DOWN: WndProc(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0); break;
        case VK_UP: WndProc(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0); break;
        case VK_RIGHT: WndProc(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0); break;
        case VK_LEFT: WndProc(WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), 0); break;
        case VK_TAB:
            if (scrollAfter == 1) {
                WndProc(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
                WndProc(WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
            } else if (scrollAfter == 0) {
                WndProc(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
                WndProc(WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
            } else {
                WndProc(WM_HSCROLL, MAKEWPARAM(shift ? SB_LINELEFT : SB_LINERIGHT, 0), 0);
            }
            break;
        default: break;
    }
    // EnsureVisible covers keys with no line step, such as page keys and Home/End, and any cell a
    // single line does not bring into view.
    EnsureVisible(next);
}

void CGridCtrl::OnChar(UINT ch) {
    // Characters typed with Ctrl held, or during a mouse operation, never open an editor.
    if (KeyHeld(VK_CONTROL) || m_MouseMode != MOUSE_NOTHING) return;
    // Escape, and Tab when the grid handles it (OnKeyDown moves on Tab), do not start editing.
    if (ch == VK_ESCAPE || (ch == VK_TAB && m_bHandleTabKey)) return;
    // The typed character is passed on so the editor can start from it.
    if (IsValid(m_idCurrentCell)) OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, {-1, -1}, ch);
}
