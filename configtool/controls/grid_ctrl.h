#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "configtool/controls/grid_cell.h"
#include "configtool/controls/grid_types.h"
#include "configtool/controls/image_list.h"
#include "platform/ui/custom_drawn_widget.h"
#include "platform/ui/print_job.h"

class CGridDropTarget;
class CTitleTip;
class QMimeData;

// What a print job tells the grid's printing operations.
struct CPrintInfo {
    int nMinPage = 1;
    int nMaxPage = 0;
    int nCurPage = 1;
    platform::Rect rectDraw;  // the printable area, device pixels
    // The printer's number of colours (NUMCOLORS): 2 for black and white, -1 for full colour.
    int nNumColors = -1;
};

// Row and column sizes with their running sums, so that the cell at a pixel offset is
// found by a search rather than by walking every row.
class GridSizes {
public:
    int Count() const { return static_cast<int>(sizes_.size()); }
    int Get(int i) const { return sizes_[i]; }
    void Set(int i, int size) {
        sizes_[i] = size;
        Dirty(i);
    }
    void Resize(int n, int size) {
        const int old = Count();
        sizes_.resize(n, size);
        Dirty(std::min(old, n));
    }
    void Clear() {
        sizes_.clear();
        Dirty(0);
    }
    void Swap(int a, int b) {
        std::swap(sizes_[a], sizes_[b]);
        Dirty(std::min(a, b));
    }
    // The sum of the sizes of [0, i).
    int64_t Before(int i) const;
    // The sum of [from, to).
    int64_t Sum(int from, int to) const { return Before(to) - Before(from); }
    // The first index at or after from whose own start, counted from from, is at least offset.
    int FirstAtOrAfter(int from, int64_t offset) const;
    // The index whose span holds offset (counted from the start of from); Count() past the end.
    int IndexAt(int from, int64_t offset) const;

private:
    void Dirty(int from) { valid_ = std::min(valid_, from); }
    void Build(int upTo) const;

    std::vector<int> sizes_;
    mutable std::vector<int64_t> sums_{0};  // sums_[i] = sum of [0, i)
    mutable int valid_ = 0;                 // sums_ is right up to index valid_
};

// The configuration tool's spreadsheet control: a table of cells whose first rows and
// columns may be fixed headers, painted through the gdi, edited in place, with
// selection, sorting, clipboard, drag and drop and printing. It reports to its owner
// (or the nearest window object among its parents) with WM_NOTIFY.
class CGridCtrl : public platform::CustomDrawnWidget {
public:
    static constexpr char kClassName[] = "CfgGridCtrl";
    static constexpr UINT kEditControlId = 8;
    static constexpr uintptr_t kAutoScrollTimer = 513;

    explicit CGridCtrl(QWidget* parent = nullptr, int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
    ~CGridCtrl() override;

    void SetControlId(int id);
    int GetControlId() const;
    // The window that receives the notifications instead of the parent (0: the parent).
    void SetOwner(HWND owner) { m_hOwner = owner; }
    HWND GetOwner() const { return m_hOwner; }

    // Structure.
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetFixedColumnCount() const { return m_nFixedCols; }
    bool SetRowCount(int rows);
    bool SetColumnCount(int cols);
    bool SetFixedRowCount(int fixedRows);
    bool SetFixedColumnCount(int fixedCols);
    bool DeleteAllItems();
    bool IsValid(int row, int col) const { return row >= 0 && row < m_nRows && col >= 0 && col < m_nCols; }
    bool IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
    bool IsValid(const CCellRange& range) const;
    // The factory of new cells (the default makes CGridCell); an empty one makes none.
    void SetCellFactory(std::function<std::unique_ptr<CGridCellBase>()> factory) { m_CellFactory = std::move(factory); }

    // Cells and items.
    CGridCellBase* GetCell(int row, int col) const;
    bool SetItem(const GV_ITEM* item);
    bool GetItem(GV_ITEM* item) const;
    bool SetItemText(int row, int col, std::u16string_view text);
    std::u16string GetItemText(int row, int col) const;
    bool SetItemData(int row, int col, LPARAM data);
    LPARAM GetItemData(int row, int col) const;
    bool SetItemImage(int row, int col, int image);
    bool SetItemFormat(int row, int col, UINT format);
    UINT GetItemFormat(int row, int col) const;
    bool SetItemBkColour(int row, int col, COLORREF color);
    bool SetItemFgColour(int row, int col, COLORREF color);
    bool SetItemFont(int row, int col, const platform::LOGFONTW* font);
    bool SetItemState(int row, int col, UINT state);
    UINT GetItemState(int row, int col) const;
    bool IsCellSelected(int row, int col) const;
    bool IsCellSelected(const CCellID& cell) const { return IsCellSelected(cell.row, cell.col); }
    bool IsCellEditable(int row, int col) const;
    bool IsCellEditable(const CCellID& cell) const { return IsCellEditable(cell.row, cell.col); }
    bool IsCellFixed(int row, int col) const { return row < m_nFixedRows || col < m_nFixedCols; }
    // Marks the cell modified (and the grid); a column of -1 or the sort column ends the
    // sorted state.
    void SetModified(int row = -1, int col = -1);
    bool GetModified() const { return m_bModified; }
    void ClearModified() { m_bModified = false; }
    CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedCol) const;

    // Sizes (pixels).
    int GetRowHeight(int row) const;
    int GetColumnWidth(int col) const;
    bool SetRowHeight(int row, int height);
    bool SetColumnWidth(int col, int width);
    int GetVirtualWidth() const { return static_cast<int>(m_arColWidths.Sum(0, m_nCols)); }
    int GetVirtualHeight() const { return static_cast<int>(m_arRowHeights.Sum(0, m_nRows)); }
    int GetFixedRowHeight() const { return static_cast<int>(m_arRowHeights.Sum(0, m_nFixedRows)); }
    int GetFixedColumnWidth() const { return static_cast<int>(m_arColWidths.Sum(0, m_nFixedCols)); }
    bool AutoSizeColumn(int col, UINT style = GVS_DEFAULT, bool resetScroll = true);
    bool AutoSizeRow(int row, bool resetScroll = true);
    void AutoSizeColumns(UINT style = GVS_DEFAULT);
    void SetAutoSizeStyle(UINT style) { m_nAutoSizeColumnStyle = style; }

    // Selection and focus.
    CCellID SetFocusCell(int row, int col);
    CCellID SetFocusCell(CCellID cell) { return SetFocusCell(cell.row, cell.col); }
    CCellID GetFocusCell() const { return m_idCurrentCell; }
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint = false,
                          bool selectCells = true);
    void SetSelectedRange(const CCellRange& range, bool forceRepaint = false, bool selectCells = true) {
        SetSelectedRange(range.minRow, range.minCol, range.maxRow, range.maxCol, forceRepaint, selectCells);
    }
    void ResetSelectedRange();
    CCellRange GetSelectedCellRange() const;
    int GetSelectedCount() const { return static_cast<int>(m_SelectedCellMap.size()); }
    CCellRange GetCellRange() const { return {0, 0, m_nRows - 1, m_nCols - 1}; }
    void SelectAllCells();
    void SelectColumns(CCellID cell, bool forceRedraw = false, bool selectCells = true);
    void SelectRows(CCellID cell, bool forceRedraw = false, bool selectCells = true);
    void SelectCells(CCellID cell, bool forceRedraw = false, bool selectCells = true);
    void OnSelecting(const CCellID& cell);

    // Sorting.
    bool SortItems(int col, bool ascending, LPARAM data = 0);
    bool SortItems(PFNLVCOMPARE compare, int col, bool ascending, LPARAM data = 0, int low = 0, int high = -1);
    void SetCompareFunction(PFNLVCOMPARE compare) { m_pfnCompare = compare; }
    void SetVirtualCompare(PVIRTUALCOMPARE compare) { m_pfnVirtualCompare = compare; }
    int GetSortColumn() const { return m_nSortColumn; }
    bool GetSortAscending() const { return m_bAscending; }
    void SetSortColumn(int col) { m_nSortColumn = col; }
    void SetSortAscending(bool ascending) { m_bAscending = ascending; }
    // The text comparison: unsigned wide characters, -1, 0 or 1; a missing cell is equal.
    static int CALLBACK_CompareText(LPARAM cell1, LPARAM cell2, LPARAM data);

    // Virtual mode: cells come from the callback (or LVN_GETDISPINFOW to the owner).
    void SetVirtualMode(bool on);
    bool GetVirtualMode() const { return m_bVirtualMode; }
    void SetCallbackFunc(GRIDCALLBACK callback, LPARAM lParam) {
        m_pfnCallback = callback;
        m_lParam = lParam;
    }
    const std::vector<int>& GetRowOrder() const { return m_arRowOrder; }
    const std::vector<int>& GetColumnOrder() const { return m_arColOrder; }

    // Settings.
    void SetGridLines(int style);
    int GetGridLines() const { return m_nGridLines; }
    void SetEditable(bool editable) { m_bEditable = editable; }
    bool IsEditable() const { return m_bEditable; }
    void EnableSelection(bool enable) {
        ResetSelectedRange();
        m_bEnableSelection = enable;
    }
    bool IsSelectable() const { return m_bEnableSelection; }
    void SetRedraw(bool allow, bool resetScrollBars = false);
    bool GetRedraw() const { return m_bAllowDraw; }
    void SetGridBkColor(COLORREF color) { m_crGridBkColour = color; }
    COLORREF GetGridBkColor() const { return m_crGridBkColour; }
    void SetGridLineColor(COLORREF color) { m_crGridLineColour = color; }
    COLORREF GetGridLineColor() const { return m_crGridLineColour; }
    void SetRowResize(bool allow) { m_bAllowRowResize = allow; }
    void SetColumnResize(bool allow) { m_bAllowColumnResize = allow; }
    void SetFixedRowSelection(bool on) { m_bFixedRowSelection = on; }
    void SetFixedColumnSelection(bool on) { m_bFixedColumnSelection = on; }
    void SetColumnClickSelectsColumnOnly(bool on) { m_bColumnClickSelectsOnlyColumn = on; }
    void SetHeaderSort(bool on) { m_bSortOnClick = on; }
    bool GetHeaderSort() const { return m_bSortOnClick; }
    void SetListMode(bool on) { m_bListMode = on; }
    bool GetListMode() const { return m_bListMode; }
    void EnableTitleTips(bool on) { m_bTitleTips = on; }
    bool GetTitleTips() const { return m_bTitleTips; }
    void EnableDragAndDrop(bool on) { m_bAllowDragAndDrop = on; }
    bool GetDragAndDrop() const { return m_bAllowDragAndDrop; }
    // Row dragging: a drop moves the dragged row in the row order instead of pasting.
    void EnableDragRowMode(bool on) { m_bDragRowMode = on; }
    void SetDoubleBuffering(bool on) { m_bDoubleBuffer = on; }
    void SetTrackFocusCell(bool on) { m_bTrackFocusCell = on; }
    bool GetTrackFocusCell() const { return m_bTrackFocusCell; }
    void SetFrameFocusCell(bool on) { m_bFrameFocus = on; }
    bool GetFrameFocusCell() const { return m_bFrameFocus; }
    void SetHandleTabKey(bool on) { m_bHandleTabKey = on; }
    void SetTabMovesToNextControl(bool on) { m_bWantsTabToMoveOn = on; }
    void SetFixedColumnsSelectableWithRows(bool on) { m_bFixedColumnsSelectable = on; }
    void SetImageList(const CImageList* list) { m_pImageList = list; }
    const CImageList* GetImageList() const { return m_pImageList; }
    void SetMouseScrollLines(int lines) { m_nRowsPerWheelNotch = lines; }
    int GetMouseScrollLines() const { return m_nRowsPerWheelNotch; }
    // The font of all four default cells (WM_SETFONT); the normal default cell's (WM_GETFONT).
    void SetFont(const platform::LOGFONTW& font);
    const platform::LOGFONTW& GetFont() const;
    // Printing state that PrintCell reads.
    bool IsPrinting() const { return m_bPrinting; }
    bool GetPrintColour() const { return m_bPrintColour; }
    void SetPrintColour(bool on) { m_bPrintColour = on; }
    int GetPrinterColours() const { return m_nPrinterColours; }
    bool IsBeingDestroyed() const { return m_bDestroying; }
    int GetMouseMode() const { return m_MouseMode; }

    // Layout and scrolling.
    bool RedrawCell(int row, int col, platform::DeviceContext* dc = nullptr);
    bool InvalidateCellRect(int row, int col);
    void ResetScrollBars();
    void EnsureVisible(int row, int col);
    void EnsureVisible(CCellID cell) { EnsureVisible(cell.row, cell.col); }
    bool IsCellVisible(int row, int col) const;
    bool GetCellOrigin(int row, int col, platform::Point& origin) const;
    bool GetCellRect(int row, int col, platform::Rect& rect) const;
    CCellID GetCellFromPt(platform::Point point, bool allowFixed = true) const;
    CCellID GetTopleftNonFixedCell() const;
    CCellRange GetVisibleNonFixedCellRange(platform::Rect* rect = nullptr) const;
    CCellRange GetUnobstructedNonFixedCellRange() const;
    int GetScrollPos32(int bar) const { return GetScrollPos(bar); }
    bool SetScrollPos32(int bar, int pos);

    // Notifications: WM_NOTIFY to the owner or parent; its answer (0 when nobody gets it).
    LRESULT SendMessageToParent(int row, int col, int code) const;
    LRESULT SendDisplayRequestToParent(GV_DISPINFO* info) const;
    LRESULT SendCacheHintToParent(const CCellRange& range) const;
    HWND NotificationTarget() const;

    // Prints the grid through a print job; returns the number of pages. Raises
    // platform::EPrintError, also when a page has no room for any row.
    int Print(const platform::PrintSettings& settings);

    // The grid's virtual operations.
    virtual void CutSelectedText();
    virtual std::optional<std::u16string> CopyTextFromGrid();
    virtual bool PasteTextToGrid(CCellID cell, const std::optional<std::u16string>& text, bool selectPastedCells = true);
    virtual void OnBeginDrag();
    virtual int OnDragEnter(const QMimeData* data, bool copyKey, platform::Point point);
    virtual int OnDragOver(const QMimeData* data, bool copyKey, platform::Point point);
    virtual void OnDragLeave();
    virtual bool OnDrop(const QMimeData* data, int dropEffect, platform::Point point);
    virtual void OnEditCut();
    virtual void OnEditCopy();
    virtual void OnEditPaste();
    virtual void OnEditSelectAll();
    virtual void OnBeginPrinting(platform::DeviceContext& dc, CPrintInfo& info);
    virtual void OnPrint(platform::DeviceContext& dc, CPrintInfo& info);
    virtual void OnEndPrinting(platform::DeviceContext& dc, CPrintInfo& info);
    virtual void PrintFixedRowCells(platform::DeviceContext& dc, int firstCol, int lastCol, int& y);
    virtual void PrintColumnHeadings(platform::DeviceContext& dc, int firstCol, int lastCol, int& y);
    virtual void PrintHeader(platform::DeviceContext& dc, CPrintInfo& info);
    virtual void PrintFooter(platform::DeviceContext& dc, CPrintInfo& info);
    virtual void PrintRowButtons(platform::DeviceContext& dc, int row, int y);
    virtual std::unique_ptr<CImageList> CreateDragImage(platform::Point* offset);
    virtual void OnFixedColumnClick(CCellID& cell);
    virtual void OnFixedRowClick(CCellID& cell);
    virtual void OnEditCell(int row, int col, platform::Point point, UINT ch);
    virtual void OnEndEditCell(int row, int col, std::u16string text);
    virtual bool ValidateEdit(int row, int col, std::u16string_view text);
    virtual void EndEditing();
    virtual void OnDraw(platform::DeviceContext& dc);
    virtual CGridCellBase* CreateCell(int row, int col);
    virtual void DestroyCell(int row, int col);
    virtual void ShiftRowOrder(int row, int count);

    // Runs a drag of the text out of the grid and answers the drop effect (0 none, 1 copy,
    // 2 move). The default asks Qt; a test or another host may put its own.
    std::function<int(CGridCtrl& source, const std::u16string& text)> DoDragDrop;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Whether an edit command (ID_EDIT_COPY ...) can run now, for menus.
    bool IsEditCommandEnabled(UINT id) const;

    // Drop effects.
    static constexpr int DROPEFFECT_NONE = 0;
    static constexpr int DROPEFFECT_COPY = 1;
    static constexpr int DROPEFFECT_MOVE = 2;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

    // Message handlers.
    void OnSize();
    void OnHScroll(int code);
    void OnVScroll(int code);
    void OnMouseWheel(int delta);
    void OnLButtonDown(UINT flags, platform::Point point);
    void OnLButtonUp(UINT flags, platform::Point point);
    void OnLButtonDblClk(UINT flags, platform::Point point);
    void OnRButtonUp(UINT flags, platform::Point point);
    void OnMouseMove(UINT flags, platform::Point point);
    void OnTimer(uintptr_t id);
    void OnCaptureChanged();
    void OnKeyDown(UINT key);
    void OnChar(UINT ch);
    void OnSysColorChange();
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
    void OnCommand(UINT id);

private:
    friend class CGridDropTarget;
    friend class CGridCellBase;

    enum MouseMode {
        MOUSE_NOTHING = 0,
        MOUSE_SELECT_ALL = 1,
        MOUSE_SELECT_COL = 2,
        MOUSE_SELECT_ROW = 3,
        MOUSE_SELECT_CELLS = 4,
        MOUSE_OVER_ROW_DIVIDE = 6,
        MOUSE_SIZING_ROW = 7,
        MOUSE_OVER_COL_DIVIDE = 8,
        MOUSE_SIZING_COL = 9,
        MOUSE_PREPARE_EDIT = 10,
        MOUSE_PREPARE_DRAG = 11,
        MOUSE_DRAGGING = 12
    };

    static uint64_t CellKey(int row, int col) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) | static_cast<uint32_t>(row);
    }
    int ColumnIndex(int col) const { return m_arColOrder.empty() ? col : m_arColOrder[col]; }
    void ForgetTopLeft() const { m_idTopLeftCell = CCellID(); }
    void DrawGridLines(platform::DeviceContext& dc, const CCellRange& visible, const platform::Rect& visRect);
    void DrawCell(platform::DeviceContext& dc, int row, int col, const platform::Rect& rect, bool erase);
    void PaintCellNow(int row, int col);
    void RepaintCell(int row, int col, bool now);
    int VisibleDataWidth() const;
    int VisibleDataHeight() const;
    void ScrollBy(int bar, int code);
    bool MouseOverRowResizeArea(platform::Point point) const;
    bool MouseOverColumnResizeArea(platform::Point point) const;
    void ShowTrackLine(bool show);
    void SetCursorFor(platform::Point point);
    void NotifyKeyMove(UINT key, CCellID next, bool shift);
    bool SetTextFromTransfer(int row, int col, std::u16string_view text);
    void SortRowsQuick(PFNLVCOMPARE compare, int col, bool ascending, LPARAM data, int low, int high);
    void SwapRows(int a, int b);
    void ResetDefaultCells();
    void UpdateDropHighlight(CCellID cell);
    // Whether every data cell of a column is selected (and there is one).
    bool IsColumnSelected(int col) const;
    // Drags the header of m_nDragColumn; a drop on another header moves the column there.
    void BeginColumnDrag();
    // Moves a displayed column, with its width, to another place in the column order.
    void MoveColumn(int from, int to);
    // Puts the column order back to the identity, the widths following their columns.
    void ResetColumnOrder();
    int PrintedRowsOnPage(int firstRow, int pageHeight) const;

    // Counts.
    int m_nRows = 0;
    int m_nFixedRows = 0;
    int m_nCols = 0;
    int m_nFixedCols = 0;
    GridSizes m_arRowHeights;
    GridSizes m_arColWidths;  // by displayed column through the column order
    std::vector<std::vector<std::unique_ptr<CGridCellBase>>> m_RowData;
    std::function<std::unique_ptr<CGridCellBase>()> m_CellFactory;
    std::array<std::unique_ptr<CGridDefaultCell>, 4> m_DefaultCells;  // normal, fixed col, fixed row, both

    // Cells of the mouse code.
    CCellID m_idCurrentCell;
    CCellID m_SelectionStartCell;
    CCellID m_LeftClickDownCell;
    CCellID m_idDropCell;
    mutable CCellID m_idTopLeftCell;
    std::unordered_map<uint64_t, CCellID> m_SelectedCellMap;
    std::unordered_map<uint64_t, CCellID> m_PrevSelectedCellMap;

    // Colours.
    COLORREF m_crGridLineColour = 0xC0C0C0;
    COLORREF m_crWindowText;
    COLORREF m_crWindowColour;
    COLORREF m_cr3DFace;
    COLORREF m_crShadow;
    COLORREF m_crGridBkColour;

    // Flags.
    bool m_bVirtualMode = false;
    int m_nGridLines = GVL_BOTH;
    bool m_bEditable = true;
    bool m_bEnableSelection = true;
    bool m_bAllowDraw = true;
    bool m_bModified = false;
    UINT m_nAutoSizeColumnStyle = GVS_BOTH;
    bool m_bAllowRowResize = true;
    bool m_bAllowColumnResize = true;
    int m_nResizeCaptureRange = 3;
    bool m_bFixedRowSelection = true;
    bool m_bFixedColumnSelection = true;
    bool m_bColumnClickSelectsOnlyColumn = false;
    bool m_bSortOnClick = false;
    bool m_bListMode = false;
    bool m_bTitleTips = true;
    bool m_bAllowDragAndDrop = false;
    bool m_bDragRowMode = true;
    bool m_bDoubleBuffer = true;
    bool m_bTrackFocusCell = true;
    bool m_bFrameFocus = true;
    bool m_bHandleTabKey = true;
    bool m_bWantsTabToMoveOn = false;
    bool m_bFixedColumnsSelectable = false;
    UINT m_nAutoScrollPeriod = 25;
    int m_nRowsPerWheelNotch = 3;
    int m_nWheelUnits = 0;  // wheel delta times lines not yet scrolled
    bool m_bDestroying = false;

    // Sorting.
    int m_nSortColumn = -1;
    bool m_bAscending = true;
    PFNLVCOMPARE m_pfnCompare = nullptr;
    PVIRTUALCOMPARE m_pfnVirtualCompare = nullptr;
    int m_nVirtualSortColumn = -1;

    // Virtual mode.
    GRIDCALLBACK m_pfnCallback = nullptr;
    LPARAM m_lParam = 0;
    std::vector<int> m_arRowOrder;
    std::vector<int> m_arColOrder;
    std::unique_ptr<CGridCell> m_VirtualCell;
    mutable GV_DISPINFO m_DispInfo;

    // Mouse state.
    MouseMode m_MouseMode = MOUSE_NOTHING;
    platform::Point m_LeftClickDownPoint;
    platform::Point m_LastMousePoint;
    bool m_bLMouseButtonDown = false;
    bool m_bRMouseButtonDown = false;
    bool m_bTimerRunning = false;
    bool m_bTrackLineShown = false;
    int m_nSizingIndex = -1;  // row or column being sized
    int m_nTrackLinePos = 0;
    int m_nDragRow = -1;      // row where a drag out started
    // The column whose header a press on it may drag (armed by the press), then is dragging.
    int m_nDragColumn = -1;
    bool m_bColumnDragging = false;

    // Helpers owned by the grid.
    HWND m_hOwner = 0;
    CTitleTip* m_pTitleTip = nullptr;  // a top-level window: deleted with the grid
    std::unique_ptr<CGridDropTarget> m_pDropTarget;
    const CImageList* m_pImageList = nullptr;

    // Printing.
    std::shared_ptr<platform::Font> m_PrinterFont;
    platform::Size m_CharSize;
    platform::Size m_PaperSize;
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    int m_nPageMultiplier = 1;
    int m_nPrintColumn = 0;
    double m_PrintScale = 1.0;
    bool m_bPrinting = false;
    bool m_bPrintColour = true;
    int m_nPrinterColours = 0;
    int m_nHeaderHeight = 2;
    int m_nFooterHeight = 2;
    int m_nLeftMargin = 4;
    int m_nRightMargin = 4;
    int m_nTopMargin = 1;
    int m_nBottomMargin = 1;
    int m_nGap = 1;
    std::vector<int> m_PageFirstRows;
    std::vector<int> m_PageFirstCols;
};
