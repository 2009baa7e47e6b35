// The grid's in-place editing, clipboard and drag and drop.
#include <QMimeData>
#include <algorithm>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/controls/in_place_edit.h"
#include "configtool/controls/title_tip.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input_state.h"

using namespace platform;

namespace {

// Counts space, tab, CR, LF, the no-break space (U+00A0) and the ideographic space (U+3000) as
// blank, so pasted fields lose all of these at their ends.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0 || c == 0x3000; }

// Returns a narrower view into the same storage, with no copy; a string made only of blanks
// becomes empty.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// No data, or data without text, gives nullopt, and PasteTextToGrid then refuses the drop.
std::optional<std::u16string> TextOf(const QMimeData* data) {
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdU16String();
}

}  // namespace

// Editing

void CGridCtrl::OnEditCell(int row, int col, Point point, UINT ch) {
    if (m_pTitleTip) m_pTitleTip->Hide();
    CGridCellBase* cell = GetCell(row, col);
    // A missing cell, or one the grid or its state does not allow editing, opens no editor.
    if (!cell || !IsCellEditable(row, col)) return;
    // The cell is scrolled into view first, because the editor is placed over the cell's on-screen
    // rectangle.
    EnsureVisible(row, col);
    Rect rect;
    if (!IsCellVisible(row, col) || !GetCellRect(row, col, rect)) return;
    // The owner can refuse the edit by answering the begin-edit notification with a negative
    // value.
    if (SendMessageToParent(row, col, LVN_BEGINLABELEDITW) < 0) return;
    // The cell is looked up again after the notification, so the editor is not opened on a cell
    // pointer fetched before the owner answered.
    cell = GetCell(row, col);
    if (cell) cell->Edit(row, col, rect, point, kEditControlId, ch);
}

// An unchanged text only ends the edit. A changed text is stored first outside virtual mode, so
// the validation and the owner see the new value. A rejection by either puts the old text back. In
// virtual mode nothing is stored here and the owner keeps the value.
void CGridCtrl::OnEndEditCell(int row, int col, std::u16string text) {
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return;
    // The old text is copied because SetItemText overwrites what GetText refers to, and the
    // rollback needs it.
    const std::u16string old(cell->GetText());
    if (text != old) {
        if (!m_bVirtualMode) SetItemText(row, col, text);
        if (!ValidateEdit(row, col, text) || SendMessageToParent(row, col, LVN_ENDLABELEDITW) < 0) {
            if (!m_bVirtualMode) SetItemText(row, col, old);
        } else {
            SetModified(row, col);
        }
        InvalidateCellRect(row, col);
    }
    // The cell is fetched again, because the notifications above ran in between.
    if ((cell = GetCell(row, col))) cell->OnEndEdit();
}

bool CGridCtrl::ValidateEdit(int row, int col, std::u16string_view text) {
    CGridCellBase* cell = GetCell(row, col);
    // A missing cell accepts any text.
    return cell ? cell->ValidateEdit(text) : true;
}

void CGridCtrl::EndEditing() {
    // Only the focus cell's editor is ended.
    if (CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col)) cell->EndEdit();
}

LRESULT CGridCtrl::OnNotify(WPARAM, LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only the end-of-edit notification from the in-place editor (kEditControlId) is handled;
    // everything else answers 0.
    if (!header || header->code != LVN_ENDLABELEDITW || header->idFrom != kEditControlId) return 0;
    const auto* info = reinterpret_cast<const GV_DISPINFO*>(lParam);
    OnEndEditCell(info->item.row, info->item.col, info->item.strText);
    // Tab and the moving keys go on to the next cell and edit there too.
    const UINT last = static_cast<UINT>(info->item.lParam);
    // VK_PRIOR to VK_DOWN are Page Up, Page Down, End, Home and the four arrows.
    if (last == VK_TAB || (last >= VK_PRIOR && last <= VK_DOWN)) {
        const CCellID before = m_idCurrentCell;
        OnKeyDown(last);
        // Tab past the last cell went on to the dialog's next control: it keeps the focus.
        if (last == VK_TAB && m_idCurrentCell == before) return 0;
        // The point {-1, -1} marks an edit that the keyboard started, not the mouse; the key goes
        // on as the edit's first character.
        if (IsValid(m_idCurrentCell)) OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, {-1, -1}, last);
    }
    return 0;
}

// Clipboard

bool CGridCtrl::SetTextFromTransfer(int row, int col, std::u16string_view text) {
    // Used by cut, paste and drop. It refuses when the grid is read-only, the cell is out of range
    // or the cell is flagged GVIS_READONLY. It follows the same store, validate and roll back
    // order as OnEndEditCell, and returns false when the change was refused.
    if (!m_bEditable || !IsValid(row, col) || (GetItemState(row, col) & GVIS_READONLY)) return false;
    if (SendMessageToParent(row, col, LVN_BEGINLABELEDITW) < 0) return false;
    const std::u16string old = GetItemText(row, col);
    // An equal text counts as success without the end-of-edit notification or the modified mark.
    if (text == old) return true;
    if (!m_bVirtualMode) SetItemText(row, col, text);
    if (!ValidateEdit(row, col, text) || SendMessageToParent(row, col, LVN_ENDLABELEDITW) < 0) {
        if (!m_bVirtualMode) SetItemText(row, col, old);
        return false;
    }
    SetModified(row, col);
    InvalidateCellRect(row, col);
    return true;
}

void CGridCtrl::CutSelectedText() {
    if (!m_bEditable) return;
    std::vector<CCellID> cells;
    // The selected cells are gathered first, so the map is not walked while cells are being
    // changed. A cell whose change is refused keeps its text.
    for (const auto& [key, cell] : m_SelectedCellMap) cells.push_back(cell);
    for (const CCellID& cell : cells) SetTextFromTransfer(cell.row, cell.col, u"");
}

// Copies the bounding range of the selection: rows are joined by CRLF and fields by tabs. Rows and
// columns of size 0 are skipped. Unselected cells inside the range give empty fields, which keeps
// the shape. Example: if only (1,1)="A" and (2,2)="D" are selected, the result is "A\t\r\n\tD".
std::optional<std::u16string> CGridCtrl::CopyTextFromGrid() {
    const CCellRange range = GetSelectedCellRange();
    if (!IsValid(range)) return std::nullopt;
    if (m_bVirtualMode) SendCacheHintToParent(range);
    std::u16string text;
    bool firstLine = true;
    for (int row = range.minRow; row <= range.maxRow; ++row) {
        if (GetRowHeight(row) == 0) continue;
        if (!firstLine) text += u"\r\n";
        firstLine = false;
        bool firstField = true;
        for (int col = range.minCol; col <= range.maxCol; ++col) {
            if (GetColumnWidth(col) == 0) continue;
            if (!firstField) text += u'\t';
            firstField = false;
            if (IsCellSelected(row, col)) text += GetItemText(row, col);
        }
    }
    // The range of -1 values tells the owner that the cache hint is over.
    if (m_bVirtualMode) SendCacheHintToParent({-1, -1, -1, -1});
    return text;
}

// Starts at cell. Lines split at LF, with a trailing CR dropped, and fields split at a tab or a
// comma and are trimmed. Hidden rows and columns are stepped over, lines past the last row stop
// the paste, and extra fields are dropped. Example: "a,b\r\nc" at (2,1) sets (2,1)=a, (2,2)=b and
// (3,1)=c, then selects (2,1) to (3,2).
bool CGridCtrl::PasteTextToGrid(CCellID cell, const std::optional<std::u16string>& text, bool selectPastedCells) {
    if (!IsValid(cell) || !IsCellEditable(cell) || !text) return false;
    std::u16string_view rest = *text;
    int row = cell.row, maxRow = cell.row, maxCol = cell.col;
    bool firstLine = true;
    while (!rest.empty()) {
        const size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        // A final newline leaves rest empty, so no extra empty line is pasted.
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (!firstLine) ++row;
        firstLine = false;
        while (row < m_nRows && GetRowHeight(row) == 0) ++row;
        if (row >= m_nRows) break;
        int col = cell.col;
        bool firstField = true;
        size_t start = 0;
        // The `<=` lets an empty line, or a trailing separator as in "a,", yield one more empty
        // field, and that field clears its cell.
        while (start <= line.size()) {
            size_t stop = line.find_first_of(u"\t,", start);
            if (stop == std::u16string_view::npos) stop = line.size();
            if (!firstField) ++col;
            firstField = false;
            while (col < m_nCols && GetColumnWidth(col) == 0) ++col;
            if (col >= m_nCols) break;  // fields past the last column are dropped
            SetTextFromTransfer(row, col, Trim(line.substr(start, stop - start)));
            // Each pasted cell is deselected here, and the selection is set once after the loop.
            SetItemState(row, col, GetItemState(row, col) & ~GVIS_SELECTED);
            // The bottom-right corner grows even for fields whose change was refused.
            maxRow = std::max(maxRow, row);
            maxCol = std::max(maxCol, col);
            start = stop + 1;
        }
    }
    if (selectPastedCells) {
        SetSelectedRange(cell.row, cell.col, maxRow, maxCol);
    } else {
        ResetSelectedRange();
        Invalidate();
    }
    return true;
}

void CGridCtrl::OnEditCut() {
    if (!m_bEditable) return;
    // The text reaches the clipboard before the cells are cleared, even if some clears are refused
    // later.
    OnEditCopy();
    CutSelectedText();
}

void CGridCtrl::OnEditCopy() {
    const std::optional<std::u16string> text = CopyTextFromGrid();
    if (!text) return;
    ClipboardContent content;
    content.SetText(*text);
    Clipboard::Set(content);
}

void CGridCtrl::OnEditPaste() {
    if (!m_bEditable) return;
    // The paste target is the top-left of the selection, else the focus cell, else the first
    // non-fixed cell on screen.
    CCellID cell = GetSelectedCellRange().GetTopLeft();
    if (!IsValid(cell)) cell = m_idCurrentCell;
    if (!IsValid(cell)) cell = GetTopleftNonFixedCell();
    if (!IsValid(cell)) return;
    const std::optional<std::u16string> text = Clipboard::GetText();
    CGridCellBase* target = GetCell(cell.row, cell.col);
    // While that cell has an open in-place editor, the paste goes into the editor instead of the
    // cells.
    if (target && target->IsEditing() && text) {
        if (auto* editor = dynamic_cast<CInPlaceEdit*>(target->GetEditWnd())) {
            editor->WndProc(WM_PASTE, 0, 0);
            return;
        }
    }
    PasteTextToGrid(cell, text, true);
}

void CGridCtrl::OnEditSelectAll() {
    SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, LVN_ITEMCHANGING);
    SelectAllCells();
    SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, LVN_ITEMCHANGED);
}

void CGridCtrl::OnCommand(UINT id) {
    switch (id) {
        case ID_EDIT_COPY: OnEditCopy(); break;
        case ID_EDIT_CUT: OnEditCut(); break;
        case ID_EDIT_PASTE: OnEditPaste(); break;
        case ID_EDIT_SELECT_ALL: OnEditSelectAll(); break;
        default: break;
    }
}

bool CGridCtrl::IsEditCommandEnabled(UINT id) const {
    switch (id) {
        case ID_EDIT_COPY: return GetSelectedCount() > 0;
        case ID_EDIT_CUT: return m_bEditable && GetSelectedCount() > 0;
        // Only the focus cell is checked, although OnEditPaste may fall back to another cell.
        case ID_EDIT_PASTE: return IsCellEditable(m_idCurrentCell) && Clipboard::HasFormat(CF_UNICODETEXT);
        case ID_EDIT_SELECT_ALL: return m_bEnableSelection;
        default: return false;
    }
}

// Drag and drop

void CGridCtrl::OnBeginDrag() {
    // Capture and the auto-scroll timer are dropped before DoDragDrop, which runs the whole drag
    // before it returns. A move result clears the source cells through CutSelectedText.
    if (!m_bAllowDragAndDrop || !DoDragDrop) return;
    const std::optional<std::u16string> text = CopyTextFromGrid();
    if (!text) return;
    const CCellRange range = GetSelectedCellRange();
    SendMessageToParent(range.minRow, range.minCol, LVN_BEGINDRAG);
    m_MouseMode = MOUSE_DRAGGING;
    // The start row is kept so that a row-mode OnDrop during the drag knows which row to move; it
    // goes back to -1 afterwards.
    m_nDragRow = m_LeftClickDownCell.row;
    m_bLMouseButtonDown = false;
    if (GetCapture() == Handle()) ReleaseCapture();
    KillTimer(Handle(), kAutoScrollTimer);
    const int effect = DoDragDrop(*this, *text);
    if (effect == DROPEFFECT_MOVE) CutSelectedText();
    m_MouseMode = MOUSE_NOTHING;
    m_nDragRow = -1;
}

bool CGridCtrl::IsColumnSelected(int col) const {
    // A grid without data rows has no selected column.
    if (col < 0 || col >= m_nCols || m_nRows <= m_nFixedRows) return false;
    for (int row = m_nFixedRows; row < m_nRows; ++row)
        if (!IsCellSelected(row, col)) return false;
    return true;
}

void CGridCtrl::BeginColumnDrag() {
    m_MouseMode = MOUSE_DRAGGING;
    m_bLMouseButtonDown = false;
    if (GetCapture() == Handle()) ReleaseCapture();
    KillTimer(Handle(), kAutoScrollTimer);
    m_bTimerRunning = false;
    // Outside the grid the column goes as its text; whatever the drop did there, the
    // column stays.
    const std::optional<std::u16string> text = CopyTextFromGrid();
    // The flag stays set for the whole DoDragDrop call, so the OnDragOver and OnDrop calls made
    // meanwhile treat the drag as a column move.
    m_bColumnDragging = true;
    if (DoDragDrop) DoDragDrop(*this, text.value_or(std::u16string()));
    m_bColumnDragging = false;
    m_nDragColumn = -1;
    m_MouseMode = MOUSE_NOTHING;
}

// Both indexes are displayed places. Example: with from=2 and to=4, order entry 2 moves to place
// 4, the widths of places 3 and 4 shift down to 2 and 3, and place 4 takes the old width of place
// 2. A sort column at 3 becomes 2.
void CGridCtrl::MoveColumn(int from, int to) {
    if (from == to) return;
    EndEditing();
    // Selection and focus are kept by displayed place: they start again on the moved column.
    ResetSelectedRange();
    SetFocusCell(-1, -1);
    const int entry = m_arColOrder[from];
    const int width = m_arColWidths.Get(from);
    m_arColOrder.erase(m_arColOrder.begin() + from);
    m_arColOrder.insert(m_arColOrder.begin() + to, entry);
    const int step = from < to ? 1 : -1;
    for (int col = from; col != to; col += step) m_arColWidths.Set(col, m_arColWidths.Get(col + step));
    m_arColWidths.Set(to, width);
    // The sort arrow stays with its column.
    if (m_nSortColumn == from)
        m_nSortColumn = to;
    else if (m_nSortColumn >= std::min(from, to) && m_nSortColumn <= std::max(from, to))
        m_nSortColumn -= step;
    // The cached top-left cell is dropped, because the columns under it changed.
    ForgetTopLeft();
    ResetScrollBars();
    // The moved column's data rows end up selected.
    SetSelectedRange(m_nFixedRows, to, m_nRows - 1, to);
    Invalidate();
}

void CGridCtrl::UpdateDropHighlight(CCellID cell) {
    // At most one cell carries GVIS_DROPHILITED; the same cell again changes nothing.
    if (cell == m_idDropCell) return;
    if (IsValid(m_idDropCell)) {
        SetItemState(m_idDropCell.row, m_idDropCell.col, GetItemState(m_idDropCell.row, m_idDropCell.col) & ~GVIS_DROPHILITED);
        InvalidateCellRect(m_idDropCell.row, m_idDropCell.col);
    }
    m_idDropCell = cell;
    if (IsValid(cell)) {
        SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_DROPHILITED);
        InvalidateCellRect(cell.row, cell.col);
    }
}

int CGridCtrl::OnDragEnter(const QMimeData* data, bool copyKey, Point point) { return OnDragOver(data, copyKey, point); }

// There are three modes. A column drag accepts only non-fixed header cells and always answers
// move. Cell mode needs text and an editable target, which it highlights. Row mode accepts any
// non-fixed data cell. In the last two, the copy key chooses copy over move. A refused point also
// clears the highlight.
int CGridCtrl::OnDragOver(const QMimeData* data, bool copyKey, Point point) {
    const CCellID cell = GetCellFromPt(point);
    bool accepted;
    if (m_bColumnDragging) {
        accepted = IsValid(cell) && cell.row < m_nFixedRows && cell.col >= m_nFixedCols;
        if (accepted) return DROPEFFECT_MOVE;
    } else if (!m_bDragRowMode) {
        accepted = m_bAllowDragAndDrop && m_bEditable && data && data->hasText() && IsValid(cell) && IsCellEditable(cell);
        if (accepted) UpdateDropHighlight(cell);
    } else {
        accepted = IsValid(cell) && cell.row >= m_nFixedRows && cell.col >= m_nFixedCols;
    }
    if (accepted) return copyKey ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    OnDragLeave();
    return DROPEFFECT_NONE;
}

void CGridCtrl::OnDragLeave() { UpdateDropHighlight(CCellID()); }

bool CGridCtrl::OnDrop(const QMimeData* data, int, Point point) {
    m_MouseMode = MOUSE_NOTHING;
    const CCellID cell = GetCellFromPt(point);
    OnDragLeave();
    if (m_bColumnDragging) {
        if (!IsValid(cell) || cell.row >= m_nFixedRows || cell.col < m_nFixedCols || m_nDragColumn < m_nFixedCols ||
            m_nDragColumn >= m_nCols)
            return false;
        // The flag is cleared before the move, so the rest of the drag no longer sees a column
        // drag.
        m_bColumnDragging = false;
        MoveColumn(m_nDragColumn, cell.col);
        return true;
    }
    if (!m_bAllowDragAndDrop) return false;
    if (!m_bDragRowMode) {
        if (!IsValid(cell) || !IsCellEditable(cell)) return false;
        // A cell drop pastes without selecting the pasted cells.
        return PasteTextToGrid(cell, TextOf(data), false);
    }
    // A row moves in the row order, which only virtual mode keeps.
    if (!m_bVirtualMode || m_nDragRow < m_nFixedRows || m_nDragRow >= m_nRows || !IsValid(cell) ||
        cell.row < m_nFixedRows)
        return false;
    // Example: dragging row 3 onto row 5 takes entry 3 out and puts it at place 5, so rows 4 and 5
    // move up one. A drag not started by OnBeginDrag leaves m_nDragRow at -1 and is refused above.
    const int moved = m_arRowOrder[m_nDragRow];
    m_arRowOrder.erase(m_arRowOrder.begin() + m_nDragRow);
    m_arRowOrder.insert(m_arRowOrder.begin() + cell.row, moved);
    Invalidate();
    return true;
}

std::unique_ptr<CImageList> CGridCtrl::CreateDragImage(Point* offset) {
    CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col);
    Rect rect;
    if (!cell || !GetCellRect(m_idCurrentCell.row, m_idCurrentCell.col, rect)) return nullptr;
    // The bitmap is one pixel wider and taller than the cell rectangle. It is filled with the
    // default cell's background, and that same colour serves as the image list's mask. The offset
    // given back is the cell's top-left in grid coordinates.
    const int width = rect.Width() + 1, height = rect.Height() + 1;
    const COLORREF mask = GetDefaultCell(false, false)->GetBackClr();
    Bitmap image(width, height, 24);
    image.Fill(mask);
    DeviceContext dc(image);
    cell->Draw(dc, m_idCurrentCell.row, m_idCurrentCell.col, {0, 0, width - 1, height - 1}, false);
    auto list = std::make_unique<CImageList>(width, height, mask);
    list->Add(image);
    if (offset) *offset = {rect.left, rect.top};
    return list;
}
