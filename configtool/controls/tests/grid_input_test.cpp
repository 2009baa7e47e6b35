/*
 * Drives a grid inside a test Fixture with synthetic mouse, keyboard and timer messages, then
 * checks the resulting sort, selection, focus, sizes, scroll position and the notices sent to the
 * owning dialog. Each test builds its own Fixture, in which row 0 and column 0 are the fixed
 * header cells. Click, Key and Send deliver input to the grid, and At gives the client point of a
 * cell. The fixture's dialog records the notices it receives in arrival order, so some checks read
 * only the last notice and others the whole sequence.
 */
#include "grid_test_support.h"

#include <QLineEdit>
#include <QTest>

using namespace platform;
using gridtest::Fixture;
using gridtest::Notice;

TEST(CGridCtrl, HeaderClickSortsAscendingThenDescending) {
    Fixture f(4, 3);
    f.grid->SetHeaderSort(true);
    const char16_t* texts[] = {u"b", u"c", u"a"};
    for (int i = 0; i < 3; ++i) f.grid->SetItemText(i + 1, 1, texts[i]);
    // The first header click sorts column 1 ascending, so "a" moves from row 3 to row 1. A second
    // click on the same header flips to descending, and "c" comes first.
    f.Click(0, 1);
    EXPECT_EQ(f.grid->GetSortColumn(), 1);
    EXPECT_TRUE(f.grid->GetSortAscending());
    EXPECT_EQ(f.grid->GetItemText(1, 1), u"a");
    f.Click(0, 1);
    EXPECT_FALSE(f.grid->GetSortAscending());
    EXPECT_EQ(f.grid->GetItemText(1, 1), u"c");
    EXPECT_TRUE(f.dialog.Saw(NM_CLICK));
    // The command count is checked only after Pump, so the WM_COMMAND is expected through the
    // event queue rather than during the click itself.
    gridtest::Pump();
    EXPECT_GE(f.dialog.commands, 1) << "a click on a cell tells the owner by WM_COMMAND too";
}

TEST(CGridCtrl, HeaderClicksSelectColumnsAndRowsWithoutHeaderSort) {
    Fixture f(4, 4);
    // With header sort off, a click on column 2's header selects that column's data rows 1 to 3. A
    // click on row 2's fixed cell selects its columns 1 to 3, and the corner cell selects every
    // data cell.
    f.Click(0, 2);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 2, 3, 2));
    f.Click(2, 0);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(2, 1, 2, 3));
    f.Click(0, 0);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 1, 3, 3));
}

TEST(CGridCtrl, ShiftClickExtendsAndCtrlClickDeselects) {
    Fixture f(6, 5);
    f.Click(1, 1);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(1, 1));
    // A plain click raises the item-changing and item-changed notices before NM_CLICK, in that
    // order.
    EXPECT_EQ(f.dialog.Codes(), (std::vector<int>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK}));
    // Shift extends from the anchor (1,1) to (3,2): rows 1 to 3 by columns 1 to 2 gives 6 cells,
    // and the focus follows the clicked cell.
    f.Click(3, 2, MK_SHIFT);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 1, 3, 2));
    EXPECT_EQ(f.grid->GetSelectedCount(), 6);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(3, 2));

    // Ctrl on a cell that is already selected removes just that cell, leaving 5 of the 6.
    f.Click(2, 2, MK_CONTROL);
    EXPECT_FALSE(f.grid->IsCellSelected(2, 2));
    EXPECT_EQ(f.grid->GetSelectedCount(), 5);

    // Ctrl with an unselected cell adds it to what was there.
    f.Click(5, 4, MK_CONTROL);
    EXPECT_TRUE(f.grid->IsCellSelected(5, 4));
    EXPECT_TRUE(f.grid->IsCellSelected(1, 1));
    EXPECT_EQ(f.grid->GetSelectedCount(), 6);

    // Dragging with the button down selects the rectangle passed over.
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, f.At(1, 1));
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, f.At(2, 3));
    f.Send(WM_LBUTTONUP, 0, f.At(2, 3));
    // The drag replaces the earlier selection rather than adding to it: rows 1 to 2 by columns 1
    // to 3 is again 6 cells.
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 1, 2, 3));
    EXPECT_EQ(f.grid->GetSelectedCount(), 6);
}

TEST(CGridCtrl, DraggingAHeaderDividerSizesTheLeftColumnAndDoubleClickFitsIt) {
    Fixture f(3, 4);
    // Column 1 spans 60..109; its divider with column 2 is at 110.
    f.Send(WM_MOUSEMOVE, 0, MAKELPARAM(109, 10));
    // Hovering on the divider and pressing on it put the grid in two different mouse modes, 8 and
    // then 9; the release returns it to 0.
    EXPECT_EQ(f.grid->GetMouseMode(), 8);
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(109, 10));
    EXPECT_EQ(f.grid->GetMouseMode(), 9);
    // The new width is the pointer's x less the column's left edge: 140 - 60 = 80. Column 2 keeps
    // its 50.
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(140, 10));
    f.Send(WM_LBUTTONUP, 0, MAKELPARAM(140, 10));
    EXPECT_EQ(f.grid->GetColumnWidth(1), 80);
    EXPECT_EQ(f.grid->GetColumnWidth(2), 50);
    EXPECT_EQ(f.grid->GetMouseMode(), 0);

    // Just right of a column's left edge is the divider of the column before it.
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(141, 10));
    // Column 1 now ends at 140, so x = 141 grabs its divider; releasing at 100 gives 100 - 60 =
    // 40.
    f.Send(WM_LBUTTONUP, 0, MAKELPARAM(100, 10));
    EXPECT_EQ(f.grid->GetColumnWidth(1), 40);

    // Without a confined pointer it can end left of the column: width 0, not less.
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(99, 10));
    EXPECT_EQ(f.grid->GetMouseMode(), 9);
    // Column 1 now spans 60..99. Dragging its divider to x = 5 would give 5 - 60, which the grid
    // clamps to 0.
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 10));
    f.Send(WM_LBUTTONUP, 0, MAKELPARAM(5, 10));
    EXPECT_EQ(f.grid->GetColumnWidth(1), 0);

    f.grid->SetColumnWidth(1, 50);
    f.grid->SetItemText(2, 1, u"a rather long text in here");
    Bitmap probe(1, 1, 32);
    DeviceContext dc(probe);
    const int widest = f.grid->GetCell(2, 1)->GetCellExtent(&dc).cx;
    f.Send(WM_MOUSEMOVE, 0, MAKELPARAM(109, 10));
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(109, 10));
    f.Send(WM_LBUTTONUP, 0, MAKELPARAM(109, 10));
    // The double click on the divider fits column 1 to the extent of its widest cell, which is the
    // long text measured on the probe bitmap.
    f.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(109, 10));
    f.Send(WM_LBUTTONUP, 0, MAKELPARAM(109, 10));
    EXPECT_EQ(f.grid->GetColumnWidth(1), widest);

    // Rows likewise, in the fixed column.
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 39));
    // Row 1 starts below the 20-pixel fixed row, so releasing at y = 60 gives 60 - 20 = 40.
    f.Send(WM_LBUTTONUP, 0, MAKELPARAM(10, 60));
    EXPECT_EQ(f.grid->GetRowHeight(1), 40);
}

TEST(CGridCtrl, ArrowsPagesHomeAndEndMoveTheFocus) {
    Fixture f(1000, 30, 400, 300);
    f.Fill();
    f.Click(1, 1);
    f.Key(VK_DOWN);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(2, 1));
    f.Key(VK_UP);
    f.Key(VK_UP);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(1, 1)) << "Up stops at the first data row";
    f.Key(VK_RIGHT);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(1, 2));

    // Key's second argument holds Shift and its third Ctrl. Ctrl+End moves to the last cell
    // (999,29), scrolls it fully into view and selects it alone.
    f.Key(VK_END, false, true);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(999, 29));
    EXPECT_TRUE(f.grid->IsCellVisible(999, 29));
    EXPECT_EQ(f.grid->GetUnobstructedNonFixedCellRange().maxRow, 999);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(999, 29, 999, 29));

    f.Key(VK_HOME, false, true);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(1, 1));
    EXPECT_EQ(f.grid->GetScrollPos32(SB_VERT), 0);

    // Page Down moves the focus and the top visible row by the same number of rows, which depends
    // on the window height; the test only requires more than 5.
    f.Key(VK_NEXT);
    const int moved = f.grid->GetFocusCell().row - 1;
    EXPECT_GT(moved, 5);
    EXPECT_EQ(f.grid->GetTopleftNonFixedCell().row, 1 + moved);

    // Shift with a key extends from the selection start.
    f.Key(VK_HOME, false, true);
    // Shift+Down and then Shift+Right grow the selection from the anchor (1,1) to (2,2).
    f.Key(VK_DOWN, true);
    f.Key(VK_RIGHT, true);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 1, 2, 2));

    // A row of height 0 is stepped over.
    f.grid->SetRowHeight(3, 0);
    f.Key(VK_DOWN);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(4, 2));
}

TEST(CGridCtrl, TabWrapsToTheNextRowAndAtTheLastCellGoesToTheDialog) {
    Fixture f(3, 3);
    auto* next = new QLineEdit(&f.dialog);
    next->setGeometry(420, 10, 50, 20);
    next->show();
    // The grid asks the dialog for arrows, characters and Tab, so Tab reaches the grid instead of
    // moving dialog focus.
    EXPECT_EQ(f.grid->WndProc(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB);
    f.Click(1, 2);
    // Tab from the last column (1,2) wraps to the first data column of the next row, and Shift+Tab
    // goes back.
    f.Key(VK_TAB);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(2, 1));
    f.Key(VK_TAB, true);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(1, 2));
    f.Key(VK_TAB);
    f.Key(VK_TAB);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(2, 2));
    // The dialog must be the active window for a focus change to show in focusWidget. Tab at the
    // last cell (2,2) leaves the focus cell alone and hands keyboard focus to the next widget.
    f.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.dialog));
    f.grid->setFocus();
    f.Key(VK_TAB);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(2, 2));
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST(CGridCtrl, RightClickAndDoubleClickNotifyTheirCell) {
    Fixture f(3, 3);
    f.Send(WM_RBUTTONDOWN, MK_RBUTTON, f.At(2, 2));
    f.Send(WM_RBUTTONUP, 0, f.At(2, 2));
    EXPECT_EQ(f.dialog.notices.back(), (Notice{NM_RCLICK, 2, 2}));
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(2, 2));
    // A right-button release over no cell still notifies, with row and column -1.
    f.Send(WM_RBUTTONUP, 0, MAKELPARAM(390, 290));
    EXPECT_EQ(f.dialog.notices.back(), (Notice{NM_RCLICK, -1, -1}));
    // With editing off, the double click is expected to yield just the NM_DBLCLK notice for (1,1).
    f.grid->SetEditable(false);
    f.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, f.At(1, 1));
    EXPECT_EQ(f.dialog.notices.back(), (Notice{NM_DBLCLK, 1, 1}));
}

TEST(CGridCtrl, AutoScrollTimerExtendsTheSelectionPastTheEdge) {
    Fixture f(100, 3, 300, 200);
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, f.At(5, 1));
    // The pointer is held below the 200-pixel window. Each auto-scroll timer tick scrolls down and
    // stretches the selection, whose start stays at row 5.
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 250));
    f.Send(WM_TIMER, CGridCtrl::kAutoScrollTimer);
    f.Send(WM_TIMER, CGridCtrl::kAutoScrollTimer);
    EXPECT_GT(f.grid->GetScrollPos32(SB_VERT), 0);
    const CCellRange selected = f.grid->GetSelectedCellRange();
    EXPECT_EQ(selected.minRow, 5);
    EXPECT_GT(selected.maxRow, 9);
    f.Send(WM_LBUTTONUP, 0, MAKELPARAM(100, 250));
    EXPECT_EQ(f.grid->GetMouseMode(), 0);
}
