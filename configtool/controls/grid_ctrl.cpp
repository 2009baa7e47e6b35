// The grid's model: counts, cells, items, sizes, sorting, virtual mode and notifications.
#include "configtool/controls/grid_ctrl.h"

#include <QApplication>
#include <algorithm>
#include <numeric>

#include "configtool/controls/grid_drop_target.h"
#include "configtool/controls/title_tip.h"
#include "platform/gdi/sys_color.h"
#include "platform/ui/control_id.h"
#include "platform/ui/input_state.h"

using namespace platform;

// GridSizes

void GridSizes::Build(int upTo) const {
    // Keeps sums_ as prefix sums, where sums_[i] is the total of sizes_[0..i-1], and valid_ counts
    // how many of them are known. Only the entries from valid_ up to upTo are filled, so repeated
    // queries reuse earlier work. For sizes {10, 20, 30}, Build(2) fills sums_[1] = 10 and
    // sums_[2] = 30 and sets valid_ to 2.
    sums_.resize(Count() + 1);
    for (int i = valid_; i < upTo; ++i) sums_[i + 1] = sums_[i] + sizes_[i];
    valid_ = std::max(valid_, upTo);
}

// Returns the total size of all entries before index i, with i clamped to 0..Count(). For sizes
// {10, 20, 30}, Before(2) is 30, and Before(7) clamps to 3 and gives 60.
int64_t GridSizes::Before(int i) const {
    i = std::clamp(i, 0, Count());
    if (i > valid_) Build(i);
    return sums_[i];
}

// Returns the first index whose start lies at or beyond offset, measured from the start of entry
// from, capped at the last index. For sizes {10, 20, 30} the sums are {0, 10, 30, 60}. From 0,
// offset 15 finds sums_[2] = 30 and returns 2, offset 10 returns 1, and offset 100 runs off the
// end and is capped to 2. With no entries it returns -1.
int GridSizes::FirstAtOrAfter(int from, int64_t offset) const {
    if (from >= Count()) return Count() - 1;
    Build(Count());
    const int64_t target = sums_[from] + offset;
    const auto it = std::lower_bound(sums_.begin() + from, sums_.begin() + Count(), target);
    return std::min(static_cast<int>(it - sums_.begin()), Count() - 1);
}

// Returns the index of the entry that contains offset, measured from the start of entry from. It
// returns Count() when offset is negative, when from is past the end, or when offset reaches past
// the last entry. With sums {0, 10, 30, 60}, from 0 and offset 15, the search over sums_[1..3]
// stops at 30, index 2, so entry 1 is returned. Offset 10 also gives 1, since a boundary belongs
// to the entry it starts, and offset 60 gives 3.
int GridSizes::IndexAt(int from, int64_t offset) const {
    if (offset < 0 || from >= Count()) return Count();
    Build(Count());
    const int64_t target = sums_[from] + offset;
    // The first index whose end passes the offset.
    const auto it = std::upper_bound(sums_.begin() + from + 1, sums_.begin() + Count() + 1, target);
    return static_cast<int>(it - sums_.begin()) - 1;
}

// Construction

CGridCtrl::CGridCtrl(QWidget* parent, int rows, int cols, int fixedRows, int fixedCols) : CustomDrawnWidget(parent) {
    // Four default cells supply formats, colours, fonts and sizes: index 0 for ordinary cells, 1
    // for fixed columns, 2 for fixed rows and 3 for cells in both fixed bands, as GetDefaultCell
    // maps them.
    SetControlClassName(this, kClassName);
    m_CellFactory = [] { return std::make_unique<CGridCell>(); };
    m_crWindowText = GetSysColor(COLOR_WINDOWTEXT);
    m_crWindowColour = GetSysColor(COLOR_WINDOW);
    m_cr3DFace = GetSysColor(COLOR_3DFACE);
    m_crShadow = GetSysColor(COLOR_3DSHADOW);
    // The grid background starts equal to the shadow colour; OnSysColorChange uses that equality
    // to decide whether it still follows the system colour.
    m_crGridBkColour = m_crShadow;
    // The wheel setting is read only when an application object exists; otherwise
    // m_nRowsPerWheelNotch keeps its initial value.
    if (QApplication::instance()) m_nRowsPerWheelNotch = QApplication::wheelScrollLines();
    for (auto& cell : m_DefaultCells) {
        cell = std::make_unique<CGridDefaultCell>();
        cell->SetGrid(this);
        cell->SetTextClr(m_crWindowText);
        cell->SetBackClr(m_cr3DFace);
    }
    // Ordinary cells take the window background, while the three fixed-band defaults keep the 3D
    // face colour set in the loop.
    m_DefaultCells[0]->SetBackClr(m_crWindowColour);
    m_VirtualCell = std::make_unique<CGridCell>();
    m_pDropTarget = std::make_unique<CGridDropTarget>();
    // Drags start through this replaceable member, which by default runs the drop target's drag
    // with the given text.
    DoDragDrop = [](CGridCtrl& source, const std::u16string& text) { return CGridDropTarget::RunDrag(source, text); };
    // Columns come before rows. With no rows yet, SetColumnCount creates no cells, and SetRowCount
    // then builds every row at full width. The fixed counts come last so their loops flag cells
    // that already exist; both fixed setters grow the grid if it is smaller than the fixed band.
    SetColumnCount(cols);
    SetRowCount(rows);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedCols);
}

CGridCtrl::~CGridCtrl() {
    // Set first so that GetCell in virtual mode stops asking the owner for data while the grid is
    // torn down.
    m_bDestroying = true;
    if (GetCapture() == Handle()) ReleaseCapture();
    KillTimer(Handle(), kAutoScrollTimer);
    // Drawing is switched off before the cells go, so code guarded by m_bAllowDraw does not
    // repaint during teardown.
    m_bAllowDraw = false;
    DeleteAllItems();
    delete m_pTitleTip;
    m_pTitleTip = nullptr;
    if (m_pDropTarget) m_pDropTarget->Revoke();
}

void CGridCtrl::SetControlId(int id) { platform::SetControlId(this, id); }

int CGridCtrl::GetControlId() const { return platform::ControlId(this); }

// A range is valid only when both corners lie inside the grid and min does not exceed max on
// either axis. In an empty grid no range is valid, since maxRow must be below m_nRows.
bool CGridCtrl::IsValid(const CCellRange& range) const {
    return range.minRow >= 0 && range.minCol >= 0 && range.maxRow >= 0 && range.maxCol >= 0 &&
           range.maxRow < m_nRows && range.maxCol < m_nCols && range.minRow <= range.maxRow &&
           range.minCol <= range.maxCol;
}

// Picks the default cell by band: both fixed gives index 3, fixed row only gives 2, fixed column
// only gives 1, and neither gives 0.
CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol) const {
    if (fixedRow && fixedCol) return m_DefaultCells[3].get();
    if (fixedRow) return m_DefaultCells[2].get();
    if (fixedCol) return m_DefaultCells[1].get();
    return m_DefaultCells[0].get();
}

// Structure

bool CGridCtrl::SetRowCount(int rows) {
    // Negative counts fail; an unchanged count succeeds without any work.
    if (rows < 0) return false;
    if (rows == m_nRows) return true;
    ForgetTopLeft();
    // Fixed rows are clamped so the fixed band never exceeds the grid, and the focus is dropped
    // when its row disappears.
    if (rows < m_nFixedRows) m_nFixedRows = rows;
    if (m_idCurrentCell.row >= rows) SetFocusCell(-1, -1);
    const int old = m_nRows;
    // Removed cells are destroyed while m_nRows still holds the old count. DestroyCell clears each
    // cell's selection entry through SetItemState, which checks the row against m_nRows.
    if (rows < old && !m_bVirtualMode) {
        for (int row = rows; row < old; ++row)
            for (int col = 0; col < m_nCols; ++col) DestroyCell(row, col);
    }
    // Virtual mode keeps no cell storage, so m_RowData stays empty. Row heights are kept in both
    // modes, and new rows take the ordinary default cell's height.
    m_RowData.resize(m_bVirtualMode ? 0 : rows);
    m_arRowHeights.Resize(rows, m_DefaultCells[0]->GetHeight());
    m_nRows = rows;
    if (!m_bVirtualMode) {
        for (int row = old; row < rows; ++row) {
            m_RowData[row].resize(m_nCols);
            // Each new cell goes into the storage slot that ColumnIndex gives for the display
            // column.
            for (int col = 0; col < m_nCols; ++col) m_RowData[row][ColumnIndex(col)].reset(CreateCell(row, col));
        }
    } else {
        // In virtual mode any count change resets the row order to identity, so an earlier sort is
        // lost; for 3 rows the order becomes {0, 1, 2}.
        m_arRowOrder.resize(rows);
        std::iota(m_arRowOrder.begin(), m_arRowOrder.end(), 0);
    }
    SetModified();
    ResetScrollBars();
    if (m_bAllowDraw) Invalidate();
    return true;
}

// Follows the same rules as SetRowCount: negative counts fail and an unchanged count does nothing.
bool CGridCtrl::SetColumnCount(int cols) {
    if (cols < 0) return false;
    if (cols == m_nCols) return true;
    ForgetTopLeft();
    if (cols < m_nFixedCols) m_nFixedCols = cols;
    if (m_idCurrentCell.col >= cols) SetFocusCell(-1, -1);
    // Columns are added and removed at the end of the stored order.
    ResetColumnOrder();
    const int old = m_nCols;
    // After ResetColumnOrder the storage slot of a column equals its display index, so the
    // trailing columns' cells are the ones destroyed here. This happens before m_nCols changes, so
    // their selection entries can still be cleared.
    if (cols < old && !m_bVirtualMode) {
        for (int row = 0; row < m_nRows; ++row)
            for (int col = cols; col < old; ++col) DestroyCell(row, col);
    }
    // New columns take the width of default cell 1, the fixed-column default.
    m_arColWidths.Resize(cols, m_DefaultCells[1]->GetWidth());
    m_nCols = cols;
    m_arColOrder.resize(cols);
    std::iota(m_arColOrder.begin(), m_arColOrder.end(), 0);
    if (!m_bVirtualMode) {
        for (int row = 0; row < m_nRows; ++row) {
            m_RowData[row].resize(cols);
            // Slots are appended at index col directly, which matches ColumnIndex because the
            // order was just reset to identity.
            for (int col = old; col < cols; ++col) m_RowData[row][col].reset(CreateCell(row, col));
        }
    }
    SetModified();
    ResetScrollBars();
    if (m_bAllowDraw) Invalidate();
    return true;
}

// Folds a custom column order back into storage order. Widths, kept per display position, move to
// the storage index each position shows, and the sort column is mapped the same way; cells stay
// put, since they already sit at their storage index. For order {2, 0, 1} and display widths {a,
// b, c}, the widths become {b, c, a}. Selection and focus are cleared because display positions
// change.
void CGridCtrl::ResetColumnOrder() {
    bool identity = true;
    for (int col = 0; col < static_cast<int>(m_arColOrder.size()); ++col) identity = identity && m_arColOrder[col] == col;
    if (identity) return;
    ResetSelectedRange();
    SetFocusCell(-1, -1);
    std::vector<int> widths(m_arColOrder.size());
    for (int col = 0; col < static_cast<int>(m_arColOrder.size()); ++col) widths[m_arColOrder[col]] = m_arColWidths.Get(col);
    for (int col = 0; col < static_cast<int>(widths.size()); ++col) m_arColWidths.Set(col, widths[col]);
    if (m_nSortColumn >= 0 && m_nSortColumn < static_cast<int>(m_arColOrder.size())) m_nSortColumn = m_arColOrder[m_nSortColumn];
    std::iota(m_arColOrder.begin(), m_arColOrder.end(), 0);
    ForgetTopLeft();
}

// Selection and focus are cleared before any change, because cells move into or out of the fixed
// band.
bool CGridCtrl::SetFixedRowCount(int fixedRows) {
    if (fixedRows < 0) return false;
    if (fixedRows == m_nFixedRows) return true;
    ResetSelectedRange();
    SetFocusCell(-1, -1);
    ForgetTopLeft();
    // Grows the grid when it has fewer rows than the new fixed band.
    if (m_nRows < fixedRows && !SetRowCount(fixedRows)) return false;
    const int old = m_nFixedRows;
    // In virtual mode only the count changes; GetCell derives the fixed flags from m_nFixedRows on
    // each call.
    if (!m_bVirtualMode) {
        // Rows joining the band get the fixed flags, and their colours are reset to CLR_DEFAULT.
        if (fixedRows > old) {
            for (int row = old; row < fixedRows; ++row)
                for (int col = 0; col < m_nCols; ++col) {
                    CGridCellBase* cell = GetCell(row, col);
                    if (!cell) continue;
                    cell->SetState(cell->GetState() | GVIS_FIXED | GVIS_FIXEDROW);
                    cell->SetTextClr(CLR_DEFAULT);
                    cell->SetBackClr(CLR_DEFAULT);
                }
        } else {
            for (int row = fixedRows; row < old; ++row)
                for (int col = 0; col < m_nCols; ++col) {
                    CGridCellBase* cell = GetCell(row, col);
                    if (!cell) continue;
                    // A cell leaving the fixed rows but still inside the fixed columns keeps
                    // GVIS_FIXED and its colours, losing only GVIS_FIXEDROW. Other cells lose both
                    // flags and have their colours reset.
                    if (col < m_nFixedCols) {
                        cell->SetState(cell->GetState() & ~GVIS_FIXEDROW);
                    } else {
                        cell->SetState(cell->GetState() & ~(GVIS_FIXED | GVIS_FIXEDROW));
                        cell->SetTextClr(CLR_DEFAULT);
                        cell->SetBackClr(CLR_DEFAULT);
                    }
                }
        }
    }
    m_nFixedRows = fixedRows;
    ResetScrollBars();
    if (m_bAllowDraw) Invalidate();
    return true;
}

// Mirrors SetFixedRowCount with rows and columns exchanged, growing the column count when needed.
bool CGridCtrl::SetFixedColumnCount(int fixedCols) {
    if (fixedCols < 0) return false;
    if (fixedCols == m_nFixedCols) return true;
    ResetSelectedRange();
    SetFocusCell(-1, -1);
    ForgetTopLeft();
    if (m_nCols < fixedCols && !SetColumnCount(fixedCols)) return false;
    const int old = m_nFixedCols;
    if (!m_bVirtualMode) {
        if (fixedCols > old) {
            for (int row = 0; row < m_nRows; ++row)
                for (int col = old; col < fixedCols; ++col) {
                    CGridCellBase* cell = GetCell(row, col);
                    if (!cell) continue;
                    cell->SetState(cell->GetState() | GVIS_FIXED | GVIS_FIXEDCOL);
                    cell->SetTextClr(CLR_DEFAULT);
                    cell->SetBackClr(CLR_DEFAULT);
                }
        } else {
            for (int row = 0; row < m_nRows; ++row)
                for (int col = fixedCols; col < old; ++col) {
                    CGridCellBase* cell = GetCell(row, col);
                    if (!cell) continue;
                    // Fixed-row membership keeps GVIS_FIXED here, as fixed-column membership does
                    // in SetFixedRowCount.
                    if (row < m_nFixedRows) {
                        cell->SetState(cell->GetState() & ~GVIS_FIXEDCOL);
                    } else {
                        cell->SetState(cell->GetState() & ~(GVIS_FIXED | GVIS_FIXEDCOL));
                        cell->SetTextClr(CLR_DEFAULT);
                        cell->SetBackClr(CLR_DEFAULT);
                    }
                }
        }
    }
    m_nFixedCols = fixedCols;
    ResetScrollBars();
    if (m_bAllowDraw) Invalidate();
    return true;
}

// Cells are destroyed while the counts and the column order still hold their old values, since
// DestroyCell validates each cell and maps its column through them. The counts and the order are
// cleared only afterwards.
bool CGridCtrl::DeleteAllItems() {
    ResetSelectedRange();
    m_arRowHeights.Clear();
    m_arColWidths.Clear();
    if (!m_bVirtualMode) {
        for (int row = 0; row < m_nRows; ++row)
            for (int col = 0; col < m_nCols; ++col) DestroyCell(row, col);
        m_RowData.clear();
    } else {
        m_arRowOrder.clear();
    }
    // The focus goes back to the default-constructed cell id.
    m_idCurrentCell = CCellID();
    m_nRows = m_nFixedRows = m_nCols = m_nFixedCols = 0;
    m_arColOrder.clear();
    ForgetTopLeft();
    ResetScrollBars();
    SetModified();
    return true;
}

// Returns a new owning pointer that the caller must take over, or null when there is no factory or
// it yields nothing. A null slot then makes GetCell return null, and the setters fail for that
// cell. Fixed flags come from the current fixed counts, and the format is copied from the default
// cell the new cell reports.
CGridCellBase* CGridCtrl::CreateCell(int row, int col) {
    if (!m_CellFactory) return nullptr;
    std::unique_ptr<CGridCellBase> cell = m_CellFactory();
    if (!cell) return nullptr;
    cell->SetGrid(this);
    cell->SetCoords(row, col);
    UINT state = 0;
    if (col < m_nFixedCols) state |= GVIS_FIXED | GVIS_FIXEDCOL;
    if (row < m_nFixedRows) state |= GVIS_FIXED | GVIS_FIXEDROW;
    cell->SetState(cell->GetState() | state);
    if (CGridDefaultCell* def = cell->GetDefaultCell()) cell->SetFormat(def->GetFormat());
    return cell.release();
}

// Does nothing in virtual mode, for rows outside the storage, or for empty slots. The state is
// cleared through SetItemState first, which also drops the cell's entry from the selection map.
void CGridCtrl::DestroyCell(int row, int col) {
    if (m_bVirtualMode || row < 0 || row >= static_cast<int>(m_RowData.size())) return;
    auto& cells = m_RowData[row];
    const int index = ColumnIndex(col);
    if (index < 0 || index >= static_cast<int>(cells.size()) || !cells[index]) return;
    SetItemState(row, col, 0);
    cells[index].reset();
}

// Cells

CGridCellBase* CGridCtrl::GetCell(int row, int col) const {
    if (!IsValid(row, col)) return nullptr;
    if (!m_bVirtualMode) {
        const auto& cells = m_RowData[row];
        const int index = ColumnIndex(col);
        return index < static_cast<int>(cells.size()) ? cells[index].get() : nullptr;
    }
    GV_DISPINFO& info = m_DispInfo;
    GV_ITEM& item = info.item;
    const bool fixedRow = row < m_nFixedRows, fixedCol = col < m_nFixedCols;
    const CGridDefaultCell* def = GetDefaultCell(fixedRow, fixedCol);
    item.row = row;
    item.col = col;
    item.mask = GVIF_ALL;
    item.nState = 0;
    item.nFormat = def->GetFormat();
    item.iImage = def->GetImage();
    item.crBkClr = def->GetBackClr();
    item.crFgClr = def->GetTextClr();
    item.lParam = def->GetData();
    item.lfFont = *def->GetFont();
    item.nMargin = def->GetMargin();
    item.strText.clear();
    if (m_SelectedCellMap.count(CellKey(row, col))) item.nState |= GVIS_SELECTED;
    if (fixedRow) item.nState |= GVIS_FIXED | GVIS_FIXEDROW;
    if (fixedCol) item.nState |= GVIS_FIXED | GVIS_FIXEDCOL;
    if (CCellID(row, col) == m_idCurrentCell) item.nState |= GVIS_FOCUSED;
    if (!m_bDestroying) {
        // The owner sees data coordinates: the display row and column are mapped through
        // m_arRowOrder and m_arColOrder, then put back so the item again names the display cell.
        item.row = m_arRowOrder[row];
        item.col = m_arColOrder[col];
        // A callback, when set, takes the place of the display notification to the parent.
        if (m_pfnCallback)
            m_pfnCallback(&info, m_lParam);
        else
            SendDisplayRequestToParent(&info);
        item.row = row;
        item.col = col;
    }
    CGridCell* cell = m_VirtualCell.get();
    cell->SetState(item.nState);
    cell->SetFormat(item.nFormat);
    cell->SetImage(item.iImage);
    cell->SetBackClr(item.crBkClr);
    cell->SetTextClr(item.crFgClr);
    cell->SetData(item.lParam);
    // The default font stays the default: only a font of the owner's own is kept.
    cell->SetFont(item.lfFont == *def->GetFont() ? nullptr : &item.lfFont);
    cell->SetText(item.strText);
    cell->SetMargin(item.nMargin);
    cell->SetGrid(const_cast<CGridCtrl*>(this));
    return cell;
}

// Fails in virtual mode, where the owner holds the data. SetModified runs before the writes, and a
// GVIF_STATE write then replaces the whole state, including the GVIS_MODIFIED flag just added.
bool CGridCtrl::SetItem(const GV_ITEM* item) {
    if (!item || m_bVirtualMode) return false;
    CGridCellBase* cell = GetCell(item->row, item->col);
    if (!cell) return false;
    SetModified(item->row, item->col);
    if (item->mask & GVIF_TEXT) cell->SetText(item->strText);
    if (item->mask & GVIF_PARAM) cell->SetData(item->lParam);
    if (item->mask & GVIF_IMAGE) cell->SetImage(item->iImage);
    if (item->mask & GVIF_STATE) SetItemState(item->row, item->col, item->nState);
    if (item->mask & GVIF_FORMAT) cell->SetFormat(item->nFormat);
    if (item->mask & GVIF_BKCLR) cell->SetBackClr(item->crBkClr);
    if (item->mask & GVIF_FGCLR) cell->SetTextClr(item->crFgClr);
    if (item->mask & GVIF_FONT) cell->SetFont(&item->lfFont);
    if (item->mask & GVIF_MARGIN) cell->SetMargin(item->nMargin);
    return true;
}

// Works in both modes, since GetCell builds a virtual cell; only the fields named in mask are
// written back.
bool CGridCtrl::GetItem(GV_ITEM* item) const {
    if (!item) return false;
    CGridCellBase* cell = GetCell(item->row, item->col);
    if (!cell) return false;
    if (item->mask & GVIF_TEXT) item->strText = cell->GetText();
    if (item->mask & GVIF_PARAM) item->lParam = cell->GetData();
    if (item->mask & GVIF_IMAGE) item->iImage = cell->GetImage();
    if (item->mask & GVIF_STATE) item->nState = cell->GetState();
    if (item->mask & GVIF_FORMAT) item->nFormat = cell->GetFormat();
    if (item->mask & GVIF_BKCLR) item->crBkClr = cell->GetBackClr();
    if (item->mask & GVIF_FGCLR) item->crFgClr = cell->GetTextClr();
    if (item->mask & GVIF_FONT) item->lfFont = *cell->GetFont();
    if (item->mask & GVIF_MARGIN) item->nMargin = cell->GetMargin();
    return true;
}

// Text, data and image changes mark the cell modified, which also drops the sort when the column
// is the sort column.
bool CGridCtrl::SetItemText(int row, int col, std::u16string_view text) {
    if (m_bVirtualMode) return false;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return false;
    cell->SetText(text);
    SetModified(row, col);
    return true;
}

std::u16string CGridCtrl::GetItemText(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? std::u16string(cell->GetText()) : std::u16string();
}

// Like the other setters, fails in virtual mode because there is no stored cell to change.
bool CGridCtrl::SetItemData(int row, int col, LPARAM data) {
    CGridCellBase* cell = m_bVirtualMode ? nullptr : GetCell(row, col);
    if (!cell) return false;
    cell->SetData(data);
    SetModified(row, col);
    return true;
}

LPARAM CGridCtrl::GetItemData(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetData() : 0;
}

bool CGridCtrl::SetItemImage(int row, int col, int image) {
    CGridCellBase* cell = m_bVirtualMode ? nullptr : GetCell(row, col);
    if (!cell) return false;
    cell->SetImage(image);
    SetModified(row, col);
    return true;
}

// Format, colour and font changes alter the cell without marking it modified, so the sort stays in
// place.
bool CGridCtrl::SetItemFormat(int row, int col, UINT format) {
    CGridCellBase* cell = m_bVirtualMode ? nullptr : GetCell(row, col);
    if (!cell) return false;
    cell->SetFormat(format);
    return true;
}

UINT CGridCtrl::GetItemFormat(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetFormat() : 0;
}

bool CGridCtrl::SetItemBkColour(int row, int col, COLORREF color) {
    CGridCellBase* cell = m_bVirtualMode ? nullptr : GetCell(row, col);
    if (!cell) return false;
    cell->SetBackClr(color);
    return true;
}

bool CGridCtrl::SetItemFgColour(int row, int col, COLORREF color) {
    CGridCellBase* cell = m_bVirtualMode ? nullptr : GetCell(row, col);
    if (!cell) return false;
    cell->SetTextClr(color);
    return true;
}

bool CGridCtrl::SetItemFont(int row, int col, const LOGFONTW* font) {
    CGridCellBase* cell = m_bVirtualMode ? nullptr : GetCell(row, col);
    if (!cell) return false;
    cell->SetFont(font);
    return true;
}

// The selection map, keyed by display row and column, is kept only while selection is enabled. In
// virtual mode the map is the only state kept, so the call succeeds without touching a cell.
bool CGridCtrl::SetItemState(int row, int col, UINT state) {
    if (!IsValid(row, col)) return false;
    if (m_bEnableSelection) {
        const uint64_t key = CellKey(row, col);
        if (state & GVIS_SELECTED)
            m_SelectedCellMap[key] = CCellID(row, col);
        else
            m_SelectedCellMap.erase(key);
    }
    if (m_bVirtualMode) return true;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return false;
    cell->SetState(state);
    return true;
}

UINT CGridCtrl::GetItemState(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetState() : 0;
}

bool CGridCtrl::IsCellSelected(int row, int col) const {
    // Virtual mode checks the map directly, without asking the owner to build the cell.
    if (m_bVirtualMode) return m_SelectedCellMap.count(CellKey(row, col)) > 0;
    CGridCellBase* cell = GetCell(row, col);
    return cell && cell->IsSelected();
}

bool CGridCtrl::IsCellEditable(int row, int col) const {
    // A cell is editable only when the grid allows editing, the cell exists, and GVIS_READONLY is
    // clear.
    return m_bEditable && IsValid(row, col) && !(GetItemState(row, col) & GVIS_READONLY);
}

void CGridCtrl::SetModified(int row, int col) {
    // A change to column -1 or to the sort column may break the current order, so the sort is
    // dropped and its header cell in row 0 is repainted. The GVIS_MODIFIED flag is added only for
    // a valid cell, while m_bModified is set in every case.
    if (col == -1 || col == m_nSortColumn) {
        if (m_nSortColumn >= 0) InvalidateCellRect(0, m_nSortColumn);
        m_nSortColumn = -1;
    }
    if (IsValid(row, col)) SetItemState(row, col, GetItemState(row, col) | GVIS_MODIFIED);
    m_bModified = true;
}

// Sizes

int CGridCtrl::GetRowHeight(int row) const { return row >= 0 && row < m_nRows ? m_arRowHeights.Get(row) : -1; }

// -1 marks a column outside the grid; AutoSizeColumn treats it, like a zero width, as a column not
// to size.
int CGridCtrl::GetColumnWidth(int col) const { return col >= 0 && col < m_nCols ? m_arColWidths.Get(col) : -1; }

// A zero height is accepted; negative heights and rows outside the grid fail.
bool CGridCtrl::SetRowHeight(int row, int height) {
    if (row < 0 || row >= m_nRows || height < 0) return false;
    m_arRowHeights.Set(row, height);
    ForgetTopLeft();
    ResetScrollBars();
    return true;
}

bool CGridCtrl::SetColumnWidth(int col, int width) {
    if (col < 0 || col >= m_nCols || width < 0) return false;
    m_arColWidths.Set(col, width);
    ForgetTopLeft();
    ResetScrollBars();
    return true;
}

// Columns of width zero or outside the grid are skipped, and GVS_DEFAULT takes the stored style.
// GVS_HEADER starts at row 0 and GVS_DATA runs to the last row. With 2 fixed rows out of 10,
// header only measures rows 0 to 1, data only measures 2 to 9, and both measure 0 to 9. Neither
// measures nothing and sets the width to 0.
bool CGridCtrl::AutoSizeColumn(int col, UINT style, bool resetScroll) {
    if (GetColumnWidth(col) <= 0) return false;
    if (style == GVS_DEFAULT) style = m_nAutoSizeColumnStyle;
    const int first = (style & GVS_HEADER) ? 0 : m_nFixedRows;
    const int last = (style & GVS_DATA) ? m_nRows - 1 : m_nFixedRows - 1;
    // A 1×1 bitmap supplies a device context for measuring cell extents without painting.
    Bitmap probe(1, 1, 32);
    DeviceContext dc(probe);
    // In virtual mode the owner is told which cells are about to be asked for, and a range of -1
    // afterwards ends the hint.
    if (m_bVirtualMode) SendCacheHintToParent({first, col, last, col});
    int width = 0;
    for (int row = first; row <= last; ++row)
        if (CGridCellBase* cell = GetCell(row, col)) width = std::max(width, cell->GetCellExtent(&dc).cx);
    if (m_bVirtualMode) SendCacheHintToParent({-1, -1, -1, -1});
    // The width becomes the widest measured extent, or 0 when no cell was measured.
    m_arColWidths.Set(col, width);
    ForgetTopLeft();
    if (resetScroll) ResetScrollBars();
    return true;
}

// Measures every column of the row, fixed ones included, and sets the height to the tallest
// extent.
bool CGridCtrl::AutoSizeRow(int row, bool resetScroll) {
    if (GetRowHeight(row) <= 0) return false;
    Bitmap probe(1, 1, 32);
    DeviceContext dc(probe);
    if (m_bVirtualMode) SendCacheHintToParent({row, 0, row, m_nCols - 1});
    int height = 0;
    for (int col = 0; col < m_nCols; ++col)
        if (CGridCellBase* cell = GetCell(row, col)) height = std::max(height, cell->GetCellExtent(&dc).cy);
    if (m_bVirtualMode) SendCacheHintToParent({-1, -1, -1, -1});
    m_arRowHeights.Set(row, height);
    ForgetTopLeft();
    if (resetScroll) ResetScrollBars();
    return true;
}

// Sizes each column of nonzero width without touching the scroll bars, then resets them once at
// the end.
void CGridCtrl::AutoSizeColumns(UINT style) {
    for (int col = 0; col < m_nCols; ++col)
        if (GetColumnWidth(col) > 0) AutoSizeColumn(col, style, false);
    ResetScrollBars();
}

// Sorting

int CGridCtrl::CALLBACK_CompareText(LPARAM cell1, LPARAM cell2, LPARAM) {
    // The parameters carry cell pointers, as SortRowsQuick passes them. A null pointer compares
    // equal to anything, and the text comparison is reduced to -1, 0 or 1.
    const auto* a = reinterpret_cast<const CGridCellBase*>(cell1);
    const auto* b = reinterpret_cast<const CGridCellBase*>(cell2);
    if (!a || !b) return 0;
    const int c = a->GetText().compare(b->GetText());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool CGridCtrl::SortItems(int col, bool ascending, LPARAM data) {
    // Sorts all rows below the fixed band, using the owner's comparison if one is set and the text
    // otherwise.
    return SortItems(m_pfnCompare ? m_pfnCompare : CALLBACK_CompareText, col, ascending, data, m_nFixedRows, -1);
}

bool CGridCtrl::SortItems(PFNLVCOMPARE compare, int col, bool ascending, LPARAM data, int low, int high) {
    // Rows inside the fixed band never move: low is raised to m_nFixedRows, and a high of -1 means
    // the last row.
    if (col < 0 || col >= m_nCols) return false;
    if (high == -1) high = m_nRows - 1;
    low = std::max(low, m_nFixedRows);
    // Editing ends and selection and focus are cleared because rows are about to move; the old and
    // new sort headers are repainted.
    EndEditing();
    if (m_nSortColumn >= 0) InvalidateCellRect(0, m_nSortColumn);
    InvalidateCellRect(0, col);
    m_nSortColumn = col;
    m_bAscending = ascending;
    ResetSelectedRange();
    SetFocusCell(-1, -1);
    if (m_bVirtualMode) {
        // m_nVirtualSortColumn holds the data column behind the display column.
        m_nVirtualSortColumn = m_arColOrder[col];
        if (low < high) {
            std::vector<std::u16string> texts;
            PVIRTUALCOMPARE less = m_pfnVirtualCompare;
            // Without a comparison of the owner's, rows sort by the texts it gives.
            if (!less) {
                // texts is indexed by data row, so it is sized to the row count and read back with
                // the data indices that stable_sort compares.
                texts.resize(m_nRows);
                for (int row = low; row <= high; ++row) {
                    GV_DISPINFO info;
                    info.item.row = m_arRowOrder[row];
                    info.item.col = m_nVirtualSortColumn;
                    info.item.mask = GVIF_TEXT;
                    if (m_pfnCallback)
                        m_pfnCallback(&info, m_lParam);
                    else
                        SendDisplayRequestToParent(&info);
                    texts[m_arRowOrder[row]] = std::move(info.item.strText);
                }
            }
            // The owner's comparison, like the text fallback, receives data row indices.
            auto before = [&](int a, int b) { return less ? less(a, b) : texts[a] < texts[b]; };
            // stable_sort keeps rows that compare equal in their current order. Descending swaps
            // the arguments rather than negating the result, so equal rows stay stable in both
            // directions.
            std::stable_sort(m_arRowOrder.begin() + low, m_arRowOrder.begin() + high + 1,
                             [&](int a, int b) { return ascending ? before(a, b) : before(b, a); });
        }
    } else if (low < high) {
        SortRowsQuick(compare, col, ascending, data, low, high);
    }
    if (m_bAllowDraw) Invalidate();
    return true;
}

// Sorts rows low..high in place by partitioning around the middle row's cell. Rows move whole
// through SwapRows, and recursion goes only into the smaller part.
void CGridCtrl::SortRowsQuick(PFNLVCOMPARE compare, int col, bool ascending, LPARAM data, int low, int high) {
    while (low < high) {
        int lo = low, hi = high;
        // The pivot cell moves with its row; its address stays valid.
        const auto pivot = reinterpret_cast<LPARAM>(GetCell((low + high) / 2, col));
        auto key = [&](int row) { return reinterpret_cast<LPARAM>(GetCell(row, col)); };
        // Multiplying by -1 turns each comparison around for a descending sort.
        const int sign = ascending ? 1 : -1;
        while (lo <= hi) {
            while (lo < high && sign * compare(key(lo), pivot, data) < 0) ++lo;
            while (hi > low && sign * compare(key(hi), pivot, data) > 0) --hi;
            if (lo <= hi) {
                // Rows that compare equal are not swapped, though lo and hi still move past them.
                if (compare(key(lo), key(hi), data) != 0) SwapRows(lo, hi);
                ++lo;
                --hi;
            }
        }
        // The smaller half by recursion, the larger by looping: the depth stays small.
        if (hi - low < high - lo) {
            // Each recursive call gets at most about half the range, so 1000 rows need at most
            // about 10 levels.
            if (low < hi) SortRowsQuick(compare, col, ascending, data, low, hi);
            low = lo;
        } else {
            if (lo < high) SortRowsQuick(compare, col, ascending, data, lo, high);
            high = hi;
        }
    }
}

void CGridCtrl::SwapRows(int a, int b) {
    // Swapping the row vectors moves the cell objects without copying them. Heights travel with
    // their rows, and each cell's stored coordinates are updated to its new row.
    std::swap(m_RowData[a], m_RowData[b]);
    if (m_arRowHeights.Get(a) != m_arRowHeights.Get(b)) m_arRowHeights.Swap(a, b);
    for (int col = 0; col < m_nCols; ++col) {
        if (CGridCellBase* cell = GetCell(a, col)) cell->SetCoords(a, col);
        if (CGridCellBase* cell = GetCell(b, col)) cell->SetCoords(b, col);
    }
}

void CGridCtrl::ShiftRowOrder(int row, int count) {
    // Inserts count rows at display position row, or removes -count rows from there, in virtual
    // mode only. On insert, data indices at or above row move up by count, and the new rows take
    // indices row..row+count-1; for order {2, 0, 1}, ShiftRowOrder(1, 1) gives {3, 1, 0, 2}. On
    // removal, each remaining index drops by the number of removed indices below it, so
    // ShiftRowOrder(1, -2) on {3, 1, 0, 2} removes {1, 0} and leaves {1, 0}.
    if (!m_bVirtualMode || count == 0 || row < 0 || row > m_nRows) return;
    if (count > 0) {
        for (int& entry : m_arRowOrder)
            if (entry >= row) entry += count;
        std::vector<int> inserted(count);
        std::iota(inserted.begin(), inserted.end(), row);
        m_arRowOrder.insert(m_arRowOrder.begin() + row, inserted.begin(), inserted.end());
    } else {
        // The removal is clamped to the rows that exist from row on; a row equal to m_nRows
        // removes nothing.
        const int removed = std::min(-count, m_nRows - row);
        if (removed <= 0) return;
        std::vector<int> gone(m_arRowOrder.begin() + row, m_arRowOrder.begin() + row + removed);
        std::sort(gone.begin(), gone.end());
        m_arRowOrder.erase(m_arRowOrder.begin() + row, m_arRowOrder.begin() + row + removed);
        for (int& entry : m_arRowOrder)
            entry -= static_cast<int>(std::lower_bound(gone.begin(), gone.end(), entry) - gone.begin());
    }
    // The order always has one entry per row: the rows come and go with it.
    const int rows = static_cast<int>(m_arRowOrder.size());
    std::vector<int> heights;
    // Heights are read while m_nRows still holds the old count. Inserted rows take the ordinary
    // default height, and removed rows lose theirs.
    for (int i = 0; i < m_nRows; ++i) heights.push_back(m_arRowHeights.Get(i));
    if (count > 0)
        heights.insert(heights.begin() + row, count, m_DefaultCells[0]->GetHeight());
    else
        heights.erase(heights.begin() + row, heights.begin() + row + (m_nRows - rows));
    m_arRowHeights.Clear();
    m_arRowHeights.Resize(rows, 0);
    for (int i = 0; i < rows; ++i) m_arRowHeights.Set(i, heights[i]);
    m_nRows = rows;
    // Fixed rows and focus are clamped to the new row count.
    m_nFixedRows = std::min(m_nFixedRows, m_nRows);
    if (m_idCurrentCell.row >= m_nRows) SetFocusCell(-1, -1);
    ForgetTopLeft();
    ResetScrollBars();
    if (m_bAllowDraw) Invalidate();
}

// Virtual mode

void CGridCtrl::SetVirtualMode(bool on) {
    // Changing mode drops all items, since the two modes store rows differently. The flag changes
    // only after DeleteAllItems has cleared the old mode's storage.
    if (on == m_bVirtualMode) return;
    DeleteAllItems();
    m_bVirtualMode = on;
}

// Notifications

HWND CGridCtrl::NotificationTarget() const {
    // An explicit owner takes precedence; when it is no longer a window, 0 is returned rather than
    // falling back to the parents. Otherwise the nearest ancestor with a native handle receives
    // notifications.
    if (m_hOwner) return IsWindow(m_hOwner) ? m_hOwner : 0;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (HWND handle = HandleOfWidget(w)) return handle;
    return 0;
}

LRESULT CGridCtrl::SendMessageToParent(int row, int col, int code) const {
    // Returns 0 without sending when the grid has no handle or there is no target; otherwise
    // returns the target's answer.
    const HWND target = NotificationTarget();
    if (!Handle() || !target) return 0;
    NM_GRIDVIEW nm;
    nm.hdr = {Handle(), static_cast<uintptr_t>(GetControlId()), code};
    nm.iRow = row;
    nm.iColumn = col;
    return SendMessage(target, WM_NOTIFY, static_cast<WPARAM>(GetControlId()), reinterpret_cast<LPARAM>(&nm));
}

LRESULT CGridCtrl::SendDisplayRequestToParent(GV_DISPINFO* info) const {
    // Only the header is filled here; the owner fills the item the caller prepared.
    const HWND target = NotificationTarget();
    if (!Handle() || !target) return 0;
    info->hdr = {Handle(), static_cast<uintptr_t>(GetControlId()), LVN_GETDISPINFOW};
    return SendMessage(target, WM_NOTIFY, static_cast<WPARAM>(GetControlId()), reinterpret_cast<LPARAM>(info));
}

LRESULT CGridCtrl::SendCacheHintToParent(const CCellRange& range) const {
    // A range of -1 in all four fields, as the auto-size methods send, ends a hint.
    const HWND target = NotificationTarget();
    if (!Handle() || !target) return 0;
    GV_CACHEHINT hint;
    hint.hdr = {Handle(), static_cast<uintptr_t>(GetControlId()), LVN_ODCACHEHINT};
    hint.range = range;
    return SendMessage(target, WM_NOTIFY, static_cast<WPARAM>(GetControlId()), reinterpret_cast<LPARAM>(&hint));
}

// Settings

void CGridCtrl::SetGridLines(int style) {
    m_nGridLines = style;
    if (m_bAllowDraw) Invalidate();
}

void CGridCtrl::SetRedraw(bool allow, bool resetScrollBars) {
    // Only the change from off to on resets the scroll bars, when asked, and repaints.
    // m_bAllowDraw is set beforehand so both see drawing enabled, while turning drawing off only
    // clears the flag.
    if (allow && !m_bAllowDraw) {
        m_bAllowDraw = true;
        if (resetScrollBars) ResetScrollBars();
        Invalidate();
    }
    m_bAllowDraw = allow;
}

void CGridCtrl::SetFont(const LOGFONTW& font) {
    // The font goes to all four default cells, and GetFont reads it back from the ordinary one.
    for (auto& cell : m_DefaultCells) cell->SetFont(&font);
    if (m_bAllowDraw) Invalidate();
}

const LOGFONTW& CGridCtrl::GetFont() const { return *m_DefaultCells[0]->GetFont(); }

void CGridCtrl::OnSysColorChange() {
    // Default cells whose colours still equal the old system colours follow the new ones, while
    // other colours are kept. The cached system colours are updated only after these comparisons,
    // which need the old values.
    for (auto& cell : m_DefaultCells) {
        if (cell->GetTextClr() == m_crWindowText) cell->SetTextClr(GetSysColor(COLOR_WINDOWTEXT));
        if (cell->GetBackClr() == m_crWindowColour) cell->SetBackClr(GetSysColor(COLOR_WINDOW));
    }
    if (m_crGridBkColour == m_crShadow) m_crGridBkColour = GetSysColor(COLOR_3DSHADOW);
    m_crWindowText = GetSysColor(COLOR_WINDOWTEXT);
    m_crWindowColour = GetSysColor(COLOR_WINDOW);
    m_cr3DFace = GetSysColor(COLOR_3DFACE);
    m_crShadow = GetSysColor(COLOR_3DSHADOW);
    Invalidate();
}
