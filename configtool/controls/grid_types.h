#pragma once
#include <cstdint>
#include <string>

#include "platform/gdi/color.h"
#include "platform/gdi/logfontw.h"
#include "platform/ui/win_types.h"

// The records and numbers the grid shares with its owner: cell addresses and ranges,
// cell states, the item record and the notifications.

using platform::COLORREF;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// A colour that a cell leaves to its default cell.
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// A cell address; -1 in either member is no cell.
struct CCellID {
    int row = -1;
    int col = -1;
    CCellID() = default;
    CCellID(int r, int c) : row(r), col(c) {}
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID&) const = default;
};

struct CCellRange {
    int minRow = -1;
    int minCol = -1;
    int maxRow = -1;
    int maxCol = -1;
    CCellRange() = default;
    CCellRange(int r1, int c1, int r2, int c2) : minRow(r1), minCol(c1), maxRow(r2), maxCol(c2) {}
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && minRow <= maxRow && minCol <= maxCol; }
    bool InRange(int row, int col) const { return minRow <= row && row <= maxRow && minCol <= col && col <= maxCol; }
    bool InRange(const CCellID& cell) const { return InRange(cell.row, cell.col); }
    CCellID GetTopLeft() const { return {minRow, minCol}; }
    bool operator==(const CCellRange&) const = default;
};

// Cell state bits.
constexpr UINT GVIS_FOCUSED = 0x01;
constexpr UINT GVIS_SELECTED = 0x02;
constexpr UINT GVIS_DROPHILITED = 0x04;
constexpr UINT GVIS_READONLY = 0x08;
constexpr UINT GVIS_FIXED = 0x10;
constexpr UINT GVIS_FIXEDROW = 0x20;
constexpr UINT GVIS_FIXEDCOL = 0x40;
constexpr UINT GVIS_MODIFIED = 0x80;

// Which fields of a GV_ITEM count.
constexpr UINT GVIF_TEXT = 0x001;
constexpr UINT GVIF_IMAGE = 0x002;
constexpr UINT GVIF_PARAM = 0x004;
constexpr UINT GVIF_STATE = 0x008;
constexpr UINT GVIF_BKCLR = 0x010;
constexpr UINT GVIF_FGCLR = 0x020;
constexpr UINT GVIF_FORMAT = 0x040;
constexpr UINT GVIF_FONT = 0x080;
constexpr UINT GVIF_MARGIN = 0x100;
constexpr UINT GVIF_ALL = 0x1FF;

struct GV_ITEM {
    int row = 0;
    int col = 0;
    UINT mask = 0;
    UINT nState = 0;
    UINT nFormat = 0;  // DrawText flags
    int iImage = -1;
    COLORREF crBkClr = CLR_DEFAULT;
    COLORREF crFgClr = CLR_DEFAULT;
    LPARAM lParam = 0;
    platform::LOGFONTW lfFont;
    UINT nMargin = 0;
    std::u16string strText;
};

// The header of every notification.
struct NMHDR {
    HWND hwndFrom = 0;
    uintptr_t idFrom = 0;
    int code = 0;
};

// LVN_GETDISPINFOW and the in-place editor's LVN_ENDLABELEDITW.
struct GV_DISPINFO {
    NMHDR hdr;
    GV_ITEM item;
};

// The other notifications: the cell they concern.
struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow = -1;
    int iColumn = -1;
};

// LVN_ODCACHEHINT: the cells about to be read in virtual mode.
struct GV_CACHEHINT {
    NMHDR hdr;
    CCellRange range;
};

constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;
constexpr int NM_RCLICK = -5;
constexpr int LVN_ITEMCHANGING = -100;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_BEGINDRAG = -109;
constexpr int LVN_ODCACHEHINT = -113;
constexpr int LVN_BEGINLABELEDITW = -175;
constexpr int LVN_ENDLABELEDITW = -176;
constexpr int LVN_GETDISPINFOW = -177;

// Grid line styles.
constexpr int GVL_NONE = 0;
constexpr int GVL_HORZ = 1;
constexpr int GVL_VERT = 2;
constexpr int GVL_BOTH = 3;

// What automatic sizing measures.
constexpr UINT GVS_DEFAULT = 0;
constexpr UINT GVS_HEADER = 1;
constexpr UINT GVS_DATA = 2;
constexpr UINT GVS_BOTH = 3;

// The standard edit commands (WM_COMMAND) the grid carries out.
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_SELECT_ALL = 57642;

// More window messages the grid and its editor answer.
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_PASTE = 0x0302;

// Fills the item of a virtual-mode cell; returns true when it did.
using GRIDCALLBACK = bool (*)(GV_DISPINFO* info, LPARAM lParam);
// Compares two cells (given as CGridCellBase pointers) for sorting: below, equal or above 0.
using PFNLVCOMPARE = int (*)(LPARAM cell1, LPARAM cell2, LPARAM data);
// Virtual mode: whether row1 sorts before row2 (rows of the caller's data).
using PVIRTUALCOMPARE = bool (*)(int row1, int row2);
