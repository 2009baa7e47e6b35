#include "grid_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/bmp_file.h"
#include "platform/gdi/sys_color.h"

using namespace platform;
using gridtest::Fixture;

namespace {

// The pixels of a 24-bit copy, for comparing against a stored picture.
Bitmap As24(const Bitmap& b) {
    Bitmap out(b.Width(), b.Height(), 24);
    DeviceContext dc(out);
    dc.BitBlt(0, 0, b.Width(), b.Height(), b, 0, 0);
    return out;
}

int Differences(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
    return n;
}

}  // namespace

TEST(CGridCtrl, SmallGridLooksAsStored) {
    Fixture f(4, 4, 230, 90);
    f.Fill();
    f.grid->SetItemText(2, 2, u"a text too long for its cell");
    f.grid->SortItems(1, true);
    f.grid->SetSelectedRange(1, 2, 2, 3);
    f.grid->SetFocusCell(2, 3);
    const Bitmap painted = As24(f.grid->PaintToBitmap());
    const std::string stored = std::string(LEDSUITE_TEST_DATA) + "/small_grid.bmp";
    if (std::getenv("LEDSUITE_UPDATE_PICTURES")) BmpFile::Save(stored, painted);
    ASSERT_TRUE(std::filesystem::exists(stored));
    EXPECT_EQ(Differences(painted, BmpFile::Load(stored)), 0);

    // What the picture shows, in words: fixed cells on the button face with their raised
    // edge, the grid background right of the last column, selected cells filled.
    EXPECT_EQ(painted.GetPixel(0, 5), GetSysColor(COLOR_3DHIGHLIGHT));
    EXPECT_EQ(painted.GetPixel(30, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(painted.GetPixel(225, 50), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(painted.GetPixel(60 + 50 + 3, 20 + 3), COLORREF(0xFFFF00));
}

TEST(CGridCtrl, HiddenColumnIsNeitherDrawnNorHitNorScrolledOver) {
    Fixture f(5, 8, 200, 120);
    f.Fill();
    f.grid->SetColumnWidth(2, 0);
    // Column 1 ends at 110; column 3 starts there.
    EXPECT_EQ(f.grid->GetCellFromPt({115, 30}), CCellID(1, 3));
    EXPECT_EQ(f.grid->GetCellFromPt({109, 30}), CCellID(1, 1));
    Rect r;
    ASSERT_TRUE(f.grid->GetCellRect(1, 3, r));
    EXPECT_EQ(r.left, 110);

    // Painting passes it by: no text of column 2 anywhere.
    Bitmap withHidden = f.grid->PaintToBitmap();
    f.grid->SetItemText(1, 2, u"XXXXXXXX");
    EXPECT_EQ(Differences(withHidden, f.grid->PaintToBitmap()), 0);

    // Line scrolling steps from column 1 straight to column 3.
    f.grid->SetColumnWidth(1, 0);
    f.grid->SetColumnWidth(2, 0);
    f.Send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0));
    EXPECT_EQ(f.grid->GetTopleftNonFixedCell().col, 4);
    f.Send(WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0));
    EXPECT_EQ(f.grid->GetTopleftNonFixedCell().col, 3);
    EXPECT_EQ(f.grid->GetScrollPos32(SB_HORZ), 0);
}

TEST(CGridCtrl, ScrollRangesFollowWhatDoesNotFit) {
    const int bar = CustomDrawnWidget::ScrollBarThickness();
    struct Case {
        int rows, cols, width, height;
        bool horz, vert;
        int horzRange, vertRange;
    } cases[] = {
        // 1 fixed row and column (60 x 20), data cells 50 x 20.
        {5, 4, 300, 200, false, false, 0, 0},                      // all fits
        {20, 4, 300, 200, false, true, 0, 19 * 20 - 1},            // rows do not fit
        {5, 10, 300, 200, true, false, 9 * 50 - 1, 0},             // columns do not fit
        {5, 5, 60 + 200 + 1, 20 + 80 + 1, false, false, 0, 0},     // just fits
        {5, 5, 60 + 200 - 1, 20 + 80 + 1, true, true, 199, 79},    // a horizontal bar takes height: both
        {20, 5, 60 + 200 + bar, 150, false, true, 0, 19 * 20 - 1}, // the vertical bar's width was left
    };
    for (const Case& c : cases) {
        Fixture f(c.rows, c.cols, c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " in " << c.width << "x" << c.height);
        EXPECT_EQ(f.grid->IsScrollBarShown(SB_HORZ), c.horz);
        EXPECT_EQ(f.grid->IsScrollBarShown(SB_VERT), c.vert);
        EXPECT_EQ(f.grid->GetScrollInfo(SB_HORZ).max, c.horzRange);
        EXPECT_EQ(f.grid->GetScrollInfo(SB_VERT).max, c.vertRange);
    }
}

TEST(CGridCtrl, PagingAtTheEndStaysAndTheWheelScrollsLines) {
    Fixture f(100, 3, 200, 200);
    const int last = f.grid->GetScrollInfo(SB_VERT).max - f.grid->GetScrollInfo(SB_VERT).page + 1;
    f.Send(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0));
    EXPECT_EQ(f.grid->GetScrollPos32(SB_VERT), last);
    f.Send(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0));
    EXPECT_EQ(f.grid->GetScrollPos32(SB_VERT), last);
    EXPECT_EQ(f.grid->GetVisibleNonFixedCellRange().maxRow, 99);

    // Sideways the same.
    Fixture wide(3, 40, 300, 100);
    wide.Send(WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0));
    const int right = wide.grid->GetScrollPos32(SB_HORZ);
    EXPECT_EQ(right, 39 * 50 - (300 - 60));
    wide.Send(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0));
    EXPECT_EQ(wide.grid->GetScrollPos32(SB_HORZ), right);
    EXPECT_EQ(wide.grid->GetVisibleNonFixedCellRange().maxCol, 39);

    f.Send(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0));
    f.grid->SetMouseScrollLines(3);
    f.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA));
    EXPECT_EQ(f.grid->GetTopleftNonFixedCell().row, 4);
    f.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA));
    EXPECT_EQ(f.grid->GetTopleftNonFixedCell().row, 1);

    // Small touchpad deltas add up until they make a line.
    f.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -30));
    EXPECT_EQ(f.grid->GetTopleftNonFixedCell().row, 1);
    f.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -30));
    EXPECT_EQ(f.grid->GetTopleftNonFixedCell().row, 2);

    // Wheel lines of -1 scroll by pages.
    f.grid->SetMouseScrollLines(-1);
    f.Send(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0));
    f.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA));
    EXPECT_EQ(f.grid->GetScrollPos32(SB_VERT), 200 - 20);
}

TEST(CGridCtrl, VirtualGridAsksForTheVisibleCellsAroundEachPaint) {
    Fixture f(0, 0, 200, 100);
    f.grid->SetVirtualMode(true);
    f.grid->SetColumnCount(3);
    f.grid->SetRowCount(1000);
    f.grid->SetFixedRowCount(1);
    f.grid->ResetScrollBars();
    int asked = 0;
    f.dialog.fill = [&](GV_ITEM& item) {
        ++asked;
        item.strText = QString::number(item.row).toStdU16String();
    };
    f.grid->PaintToBitmap();
    ASSERT_EQ(f.dialog.hints.size(), 2u);
    EXPECT_EQ(f.dialog.hints[0].minRow, 1);
    EXPECT_LE(f.dialog.hints[0].maxRow, 10);
    EXPECT_EQ(f.dialog.hints[1], CCellRange());
    EXPECT_LT(asked, 3 * 12) << "only the cells on show";
}

// A virtual grid draws its cells as a grid that stores the same cells: texts (one too long
// for its cell), fixed cells, selection and focus, the sort arrow, the owner's colours (the
// default cell's own colour among them), with and without grid lines.
TEST(CGridCtrl, VirtualGridPaintsAsTheStoredGrid) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Owner's colours: (1,2) in yellow, (3,3) in the default cell's own colour, (2,3) red text.
    auto text = [](int r, int c) {
        if (r == 2 && c == 1) return std::u16string(u"a text too long for its cell");
        return QString("%1,%2").arg(r).arg(c).toStdU16String();
    };
    auto back = [&](int r, int c) {
        return r == 1 && c == 2 ? COLORREF(0x00FFFF) : r == 3 && c == 3 ? window : CLR_DEFAULT;
    };
    auto fore = [](int r, int c) { return r == 2 && c == 3 ? COLORREF(0x0000FF) : CLR_DEFAULT; };
    for (int gridLines : {GVL_BOTH, GVL_NONE}) {
        SCOPED_TRACE(gridLines);
        Fixture stored(6, 5, 260, 130);
        Fixture shown(0, 0, 260, 130);
        CGridCtrl& virt = *shown.grid;
        virt.SetVirtualMode(true);
        virt.SetColumnCount(5);
        virt.SetRowCount(6);
        virt.SetFixedRowCount(1);
        virt.SetFixedColumnCount(1);
        for (int col = 0; col < 5; ++col) virt.SetColumnWidth(col, col < 1 ? 60 : 50);
        for (int row = 0; row < 6; ++row) virt.SetRowHeight(row, 20);
        virt.ResetScrollBars();
        shown.dialog.fill = [&](GV_ITEM& item) {
            item.strText = text(item.row, item.col);
            if (back(item.row, item.col) != CLR_DEFAULT) item.crBkClr = back(item.row, item.col);
            if (fore(item.row, item.col) != CLR_DEFAULT) item.crFgClr = fore(item.row, item.col);
        };
        for (int r = 0; r < 6; ++r)
            for (int col = 0; col < 5; ++col) {
                stored.grid->SetItemText(r, col, text(r, col));
                if (back(r, col) != CLR_DEFAULT) stored.grid->SetItemBkColour(r, col, back(r, col));
                if (fore(r, col) != CLR_DEFAULT) stored.grid->SetItemFgColour(r, col, fore(r, col));
            }
        for (CGridCtrl* grid : {stored.grid, &virt}) {
            grid->SetGridLines(gridLines);
            grid->SetSortColumn(2);
            grid->SetSelectedRange(3, 1, 4, 2);
            grid->SetFocusCell(4, 3);
        }
        const Bitmap expected = stored.grid->PaintToBitmap();
        EXPECT_EQ(Differences(virt.PaintToBitmap(), expected), 0);
        // The owner's own colours are on show.
        Rect yellow;
        ASSERT_TRUE(stored.grid->GetCellRect(1, 2, yellow));
        EXPECT_EQ(expected.GetPixel(yellow.left + 2, yellow.top + 2), COLORREF(0x00FFFF));
    }
}

namespace {

// The pixels of a colour within a rectangle, cut to their bounding box, as text.
std::string Ink(const Bitmap& b, const Rect& within, COLORREF ink) {
    Rect box{within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (b.GetPixel(x, y) == ink)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    std::string art;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) art += b.GetPixel(x, y) == ink ? '#' : '.';
        art += '\n';
    }
    return art;
}

// Art turned a quarter turn anticlockwise.
std::string TurnedLeft(const std::string& art) {
    std::vector<std::string> rows;
    for (size_t start = 0; start < art.size();) {
        const size_t end = art.find('\n', start);
        rows.push_back(art.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    const size_t width = rows.empty() ? 0 : rows[0].size();
    for (size_t x = width; x-- > 0;) {
        for (const std::string& row : rows) out += row[x];
        out += '\n';
    }
    return out;
}

}  // namespace

TEST(CGridCtrl, HeaderInAFontTurnedAQuarterReadsUpwards) {
    Fixture f(3, 4, 230, 150);
    f.Fill();
    f.SetTurnedHeader(1, u"Heading");
    f.SetTurnedHeader(2, u"Two");
    // The header row takes the turned text's length as its height.
    ASSERT_TRUE(f.grid->AutoSizeRow(0));
    const Bitmap painted = As24(f.grid->PaintToBitmap());
    const std::string stored = std::string(LEDSUITE_TEST_DATA) + "/turned_header_grid.bmp";
    if (std::getenv("LEDSUITE_UPDATE_PICTURES")) BmpFile::Save(stored, painted);
    ASSERT_TRUE(std::filesystem::exists(stored));
    EXPECT_EQ(Differences(painted, BmpFile::Load(stored)), 0);

    // In words: the header's text is the level text turned to read upwards, inside its
    // cell, taller than wide.
    Rect cell;
    ASSERT_TRUE(f.grid->GetCellRect(0, 1, cell));
    const Rect inside{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    const COLORREF text = f.grid->GetDefaultCell(true, false)->GetTextClr();
    Bitmap level(200, 40, 24);
    level.Fill(RGB(255, 255, 255));
    DeviceContext dc(level);
    dc.SelectFont(GridFontObject(gridtest::DejaVu()));
    dc.SetTextColor(text);
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(2, 2, u"Heading");
    const std::string levelInk = Ink(level, {0, 0, 200, 40}, text);
    const std::string shown = Ink(painted, inside, text);
    EXPECT_EQ(shown, TurnedLeft(levelInk));
    const size_t width = shown.find('\n'), height = static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n'));
    EXPECT_GT(height, 2 * width);
}
