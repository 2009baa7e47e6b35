/*
 * Checks the grid's data model apart from user input: row, column and fixed counts and the state
 * bits they set, item updates through masks and range checks, and virtual mode served by a
 * callback or by the owner. It also covers selection of rows past 65535, sorting by text in stored
 * and virtual grids, auto-sizing, routing of notices and the response to system colour changes.
 * Most tests build a bare grid with no parent window; the rest use the shared Fixture and its
 * recording dialog. Where system colours are changed, they are reset at the end of the test.
 */
#include "grid_test_support.h"

#include "platform/gdi/sys_color.h"
#include "platform/ui/control_id.h"

using namespace platform;
using gridtest::Fixture;

// A grid built with no arguments has no cells and no focus. Its default cells take their
// backgrounds from the system colours, and the fixed one uses the button face.
TEST(CGridCtrl, NewGridIsEmptyAndCarriesItsWindowClass) {
    CGridCtrl grid;
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_EQ(grid.GetFixedRowCount(), 0);
    EXPECT_EQ(grid.GetFixedColumnCount(), 0);
    EXPECT_EQ(grid.GetCell(0, 0), nullptr);
    EXPECT_FALSE(grid.GetFocusCell().IsValid());
    EXPECT_EQ(ControlClassName(&grid), "CfgGridCtrl");
    grid.SetControlId(1201);
    EXPECT_EQ(grid.GetControlId(), 1201);
    EXPECT_EQ(grid.GetGridLineColor(), 0xC0C0C0u);
    EXPECT_EQ(grid.GetGridBkColor(), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackClr(), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(grid.GetDefaultCell(true, false)->GetBackClr(), GetSysColor(COLOR_BTNFACE));
}

TEST(CGridCtrl, FixedCountsGrowShrinkAndFollowTheRowCount) {
    CGridCtrl grid;
    grid.SetColumnCount(3);
    grid.SetRowCount(1);
    // Asking for 3 fixed rows on a 1-row grid grows the row count to 3, and each of those rows is
    // marked fixed.
    ASSERT_TRUE(grid.SetFixedRowCount(3));
    EXPECT_EQ(grid.GetRowCount(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(grid.GetItemState(r, 1) & (GVIS_FIXED | GVIS_FIXEDROW), GVIS_FIXED | GVIS_FIXEDROW) << r;
    grid.GetCell(2, 1)->SetBackClr(RGB(1, 2, 3));
    grid.GetCell(2, 1)->SetTextClr(RGB(4, 5, 6));

    // Shrinking to 1 fixed row clears the fixed bits of rows 1 and 2. It also drops the colours
    // set on (2,1) while that row was fixed, returning them to CLR_DEFAULT.
    ASSERT_TRUE(grid.SetFixedRowCount(1));
    for (int r = 1; r < 3; ++r) {
        EXPECT_EQ(grid.GetItemState(r, 1) & (GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL), 0u) << r;
        EXPECT_EQ(grid.GetCell(r, 1)->GetBackClr(), CLR_DEFAULT);
        EXPECT_EQ(grid.GetCell(r, 1)->GetTextClr(), CLR_DEFAULT);
    }

    // A cell in a fixed column keeps its column bits when its row stops being fixed.
    grid.SetFixedColumnCount(1);
    // Cell (1,0) sits in fixed column 0, so after row 1 stops being fixed it still carries
    // GVIS_FIXED and GVIS_FIXEDCOL.
    grid.SetFixedRowCount(2);
    EXPECT_EQ(grid.GetItemState(1, 0) & 0x70u, 0x70u);
    grid.SetFixedRowCount(1);
    EXPECT_EQ(grid.GetItemState(1, 0) & 0x70u, GVIS_FIXED | GVIS_FIXEDCOL);

    // Setting the row or column count to 0 also pulls the matching fixed count down to 0.
    grid.SetRowCount(0);
    EXPECT_EQ(grid.GetFixedRowCount(), 0);
    grid.SetColumnCount(0);
    EXPECT_EQ(grid.GetFixedColumnCount(), 0);
}

TEST(CGridCtrl, SetItemChangesOnlyWhatTheMaskNames) {
    CGridCtrl grid(nullptr, 3, 3, 1, 1);
    GV_ITEM item;
    item.row = 1;
    item.col = 2;
    // Only text and foreground colour are named, so the item's background, format and image are
    // ignored. The cell keeps CLR_DEFAULT, its earlier format value and image -1.
    item.mask = GVIF_TEXT | GVIF_FGCLR;
    item.strText = u"forty";
    item.crFgClr = RGB(200, 0, 0);
    item.crBkClr = RGB(0, 200, 0);
    item.nFormat = DT_RIGHT;
    item.iImage = 4;
    ASSERT_TRUE(grid.SetItem(&item));
    CGridCellBase* cell = grid.GetCell(1, 2);
    EXPECT_EQ(cell->GetText(), u"forty");
    EXPECT_EQ(cell->GetTextClr(), RGB(200, 0, 0));
    EXPECT_EQ(cell->GetBackClr(), CLR_DEFAULT);
    EXPECT_EQ(cell->GetFormat(), 0x8824u);
    EXPECT_EQ(cell->GetImage(), -1);
    // A successful update marks the cell GVIS_MODIFIED and the whole grid modified.
    EXPECT_EQ(grid.GetItemState(1, 2), GVIS_MODIFIED);
    EXPECT_TRUE(grid.GetModified());

    // Out-of-range and negative addresses are refused. Reads at such addresses give an empty text,
    // state 0 and height -1, and a negative width or a height for a missing row is refused.
    item.row = 5;
    EXPECT_FALSE(grid.SetItem(&item));
    EXPECT_FALSE(grid.SetItemText(-1, 0, u"x"));
    EXPECT_EQ(grid.GetItemText(9, 9), u"");
    EXPECT_EQ(grid.GetItemState(9, 9), 0u);
    EXPECT_EQ(grid.GetRowHeight(3), -1);
    EXPECT_FALSE(grid.SetColumnWidth(1, -2));
    EXPECT_FALSE(grid.SetRowHeight(7, 10));
}

TEST(CGridCtrl, VirtualModeAsksTheCallbackForOneSharedCell) {
    CGridCtrl grid;
    // Virtual mode stores no cells. GetCell hands out one shared cell that the callback refills on
    // each call, so an earlier pointer shows the contents of the latest call.
    grid.SetVirtualMode(true);
    grid.SetColumnCount(4);
    grid.SetRowCount(100000);
    grid.SetFixedRowCount(1);
    // A static counter lets the lambda count calls without capturing anything.
    static int calls = 0;
    grid.SetCallbackFunc(
        [](GV_DISPINFO* info, LPARAM data) {
            ++calls;
            info->item.strText = QString("%1:%2:%3").arg(info->item.row).arg(info->item.col).arg(data).toStdU16String();
            return true;
        },
        7);
    // A virtual grid cannot store text, so SetItemText fails.
    EXPECT_FALSE(grid.SetItemText(1, 1, u"no"));
    CGridCellBase* a = grid.GetCell(70000, 3);
    // The 7 passed with the callback comes back as its data argument and shows up in the text.
    EXPECT_EQ(a->GetText(), u"70000:3:7");
    CGridCellBase* b = grid.GetCell(0, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->GetText(), u"0:1:7");
    // The shared cell still gets the fixed-row bits when the requested row is fixed.
    EXPECT_EQ(b->GetState() & (GVIS_FIXED | GVIS_FIXEDROW), GVIS_FIXED | GVIS_FIXEDROW);
    EXPECT_EQ(grid.GetCell(100000, 0), nullptr);
    // The two GetCell calls on valid cells made two callback calls; the out-of-range row 100000
    // made none.
    EXPECT_EQ(calls, 2);

    // The selection of a virtual grid lives in the grid, keyed by the full address.
    grid.SetSelectedRange(70000, 1, 70000, 1);
    EXPECT_TRUE(grid.IsCellSelected(70000, 1));
    // 70000 - 65536 = 4464. The neighbouring probe must not read as selected, so rows 65536 apart
    // stay distinct.
    EXPECT_FALSE(grid.IsCellSelected(70000 - 65536, 1 + 1));
    // The shared cell reports the selection the grid holds for the address it was asked for.
    EXPECT_TRUE(grid.GetCell(70000, 1)->IsSelected());
}

TEST(CGridCtrl, WithoutACallbackVirtualCellsComeFromTheOwner) {
    Fixture f(0, 0);
    f.grid->SetVirtualMode(true);
    f.grid->SetColumnCount(2);
    f.grid->SetRowCount(3);
    // With no callback set, the text is requested from the owner, here through the fixture
    // dialog's fill hook.
    f.dialog.fill = [](GV_ITEM& item) { item.strText = item.row == 2 ? u"last" : u"other"; };
    EXPECT_EQ(f.grid->GetItemText(2, 1), u"last");
}

TEST(CGridCtrl, SelectionBeyondSixteenBitsKeepsCellsApart) {
    // Rows 1 and 65537 differ by exactly 65536. Both selections count separately, and clearing one
    // leaves the other.
    CGridCtrl grid(nullptr, 65540, 2, 0, 0);
    grid.SetItemState(65537, 0, GVIS_SELECTED);
    grid.SetItemState(1, 1, GVIS_SELECTED);
    EXPECT_EQ(grid.GetSelectedCount(), 2);
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(1, 0, 65537, 1));
    grid.SetItemState(1, 1, 0);
    EXPECT_EQ(grid.GetSelectedCount(), 1);
    EXPECT_TRUE(grid.IsCellSelected(65537, 0));
}

TEST(CGridCtrl, SortingComparesTextsAndMovesWholeRows) {
    CGridCtrl grid(nullptr, 4, 3, 1, 0);
    const char16_t* keys[] = {u"10", u"9", u"100"};
    for (int i = 0; i < 3; ++i) {
        grid.SetItemText(i + 1, 0, keys[i]);
        grid.SetItemText(i + 1, 2, std::u16string(u"row ") + keys[i]);
        grid.SetRowHeight(i + 1, 10 + i);
        grid.SetItemData(i + 1, 1, 100 + i);
    }
    CGridCellBase* nine = grid.GetCell(2, 2);
    // The comparison is by text, so ascending order is "10", "100", "9", not numeric order.
    ASSERT_TRUE(grid.SortItems(0, true));
    EXPECT_EQ(grid.GetSortColumn(), 0);
    EXPECT_EQ(grid.GetItemText(1, 0), u"10");
    EXPECT_EQ(grid.GetItemText(2, 0), u"100");
    EXPECT_EQ(grid.GetItemText(3, 0), u"9");
    // Each row's cells and height went together.
    EXPECT_EQ(grid.GetItemText(3, 2), u"row 9");
    // The row holding "9" moves from 2 to 3, taking its cell objects, item data 101 and height 11
    // with it; the "100" row brings height 12 to row 2.
    EXPECT_EQ(grid.GetCell(3, 2), nine);
    EXPECT_EQ(grid.GetItemData(3, 1), 101);
    EXPECT_EQ(grid.GetRowHeight(3), 11);
    EXPECT_EQ(grid.GetRowHeight(2), 12);

    grid.SortItems(0, false);
    EXPECT_EQ(grid.GetItemText(1, 0), u"9");
    EXPECT_EQ(grid.GetItemText(3, 0), u"10");
    EXPECT_FALSE(grid.GetSortAscending());

    // An edit in the sort column ends the sorted state.
    grid.SetItemText(2, 0, u"5");
    // Changing a cell in the sort column resets the sort column to -1.
    EXPECT_EQ(grid.GetSortColumn(), -1);
}

TEST(CGridCtrl, SortingManyRowsGivesTheOrderOfTheSortedTexts) {
    CGridCtrl grid(nullptr, 2001, 2, 1, 0);
    std::vector<std::u16string> texts;
    uint32_t seed = 12345;
    // A fixed linear congruential sequence gives 2000 repeatable texts from 0 to 499, so
    // duplicates are certain. The sorted grid must match std::sort applied to the same UTF-16
    // strings.
    for (int r = 1; r <= 2000; ++r) {
        seed = seed * 1103515245 + 12345;
        texts.push_back(QString::number((seed >> 8) % 500).toStdU16String());
        grid.SetItemText(r, 0, texts.back());
    }
    grid.SortItems(0, true);
    std::sort(texts.begin(), texts.end());
    for (int r = 1; r <= 2000; ++r) ASSERT_EQ(grid.GetItemText(r, 0), texts[r - 1]) << r;
}

TEST(CGridCtrl, VirtualSortOrdersTheRowOrder) {
    CGridCtrl grid;
    grid.SetVirtualMode(true);
    grid.SetColumnCount(1);
    grid.SetRowCount(4);
    grid.SetFixedRowCount(1);
    grid.SetCallbackFunc(
        [](GV_DISPINFO* info, LPARAM) {
            static const char16_t* texts[] = {u"head", u"b", u"c", u"a"};
            info->item.strText = texts[info->item.row];
            return true;
        },
        0);
    // A virtual sort only reorders the row order table. Fixed row 0 stays first, and texts b, c, a
    // in rows 1..3 give the order 3, 1, 2.
    grid.SortItems(0, true);
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(grid.GetItemText(1, 0), u"a");
    // The virtual compare replaces the text comparison and works on row numbers: a > b gives rows
    // 3, 2, 1, and a descending sort reverses that to 1, 2, 3.
    grid.SetVirtualCompare([](int a, int b) { return a > b; });
    grid.SortItems(0, true);
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 3, 2, 1}));
    grid.SortItems(0, false);
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(CGridCtrl, ShiftRowOrderKeepsOneEntryPerRow) {
    CGridCtrl grid;
    grid.SetVirtualMode(true);
    grid.SetColumnCount(1);
    grid.SetRowCount(4);
    // Shifting from row 1 by 2 adds two rows, and shifting by -3 removes three. Either way the
    // order keeps one entry per row, numbered 0..n-1.
    grid.ShiftRowOrder(1, 2);
    EXPECT_EQ(grid.GetRowCount(), 6);
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    grid.ShiftRowOrder(2, -3);
    EXPECT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 2}));

    CGridCtrl plain(nullptr, 3, 1);
    // On a grid not in virtual mode, the call leaves the row count unchanged.
    plain.ShiftRowOrder(0, 2);
    EXPECT_EQ(plain.GetRowCount(), 3);
}

TEST(CGridCtrl, AutoSizeFitsTheWidestCellOfTheRowsAsked) {
    CGridCtrl grid(nullptr, 3, 2, 1, 0);
    grid.SetFont(gridtest::DejaVu());
    grid.SetItemText(0, 0, u"H");
    grid.SetItemText(1, 0, u"a much longer text");
    grid.SetItemText(2, 0, u"mid");
    Bitmap probe(1, 1, 32);
    DeviceContext dc(probe);
    const int longest = grid.GetCell(1, 0)->GetCellExtent(&dc).cx;
    const int header = grid.GetCell(0, 0)->GetCellExtent(&dc).cx;
    // Auto-sizing over all rows fits the longest text. With GVS_HEADER only the header text is
    // measured, so the column shrinks to fit it.
    ASSERT_TRUE(grid.AutoSizeColumn(0));
    EXPECT_EQ(grid.GetColumnWidth(0), longest);
    grid.AutoSizeColumn(0, GVS_HEADER);
    EXPECT_EQ(grid.GetColumnWidth(0), header);
    // A column of width 0 refuses auto-sizing and returns false.
    grid.SetColumnWidth(1, 0);
    EXPECT_FALSE(grid.AutoSizeColumn(1)) << "hidden columns stay hidden";
    grid.SetItemText(1, 1, u"x\ny");
    // The two-line text sits in hidden column 1, so the row takes the height of (1,0)'s extent and
    // the taller text is not counted.
    grid.AutoSizeRow(1);
    EXPECT_EQ(grid.GetRowHeight(1), grid.GetCell(1, 0)->GetCellExtent(&dc).cy);
}

TEST(CGridCtrl, NotificationsGoToTheOwnerOrTheNearestWindowParent) {
    Fixture f(3, 3);
    // With no owner set, the notice goes to the dialog and SendMessageToParent returns 0.
    EXPECT_EQ(f.grid->SendMessageToParent(1, 2, NM_CLICK), 0);
    EXPECT_EQ(f.dialog.notices, (std::vector<gridtest::Notice>{{NM_CLICK, 1, 2}}));

    gridtest::Recorder owner;
    // Once an owner is set, notices go to the owner alone.
    f.grid->SetOwner(owner.Handle());
    f.grid->SendMessageToParent(2, 1, NM_DBLCLK);
    EXPECT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(f.dialog.notices.size(), 1u);

    // An owner that is gone gets nothing, and nobody else does either.
    f.grid->SetOwner(owner.Handle() + 100000);
    EXPECT_EQ(f.grid->SendMessageToParent(0, 0, NM_CLICK), 0);
    EXPECT_EQ(f.dialog.notices.size(), 1u);
}

TEST(CGridCtrl, SystemColourChangeFollowsOnlyColoursLeftAtTheirDefaults) {
    CGridCtrl grid;
    // The fixed default cell's text colour is set by hand before the change, so it is the one
    // colour the change must leave alone.
    grid.GetDefaultCell(true, false)->SetTextClr(RGB(9, 9, 9));
    SetSysColor(COLOR_WINDOWTEXT, RGB(1, 1, 1));
    SetSysColor(COLOR_WINDOW, RGB(2, 2, 2));
    grid.WndProc(WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetTextClr(), RGB(1, 1, 1));
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackClr(), RGB(2, 2, 2));
    EXPECT_EQ(grid.GetDefaultCell(true, false)->GetTextClr(), RGB(9, 9, 9));
    EXPECT_EQ(grid.GetDefaultCell(true, false)->GetBackClr(), GetSysColor(COLOR_BTNFACE));
    // The system colours are restored so that later tests start from the defaults.
    ResetSysColors();
}
