/*
 * Checks the grid's clipboard and drag-and-drop paths. Copy turns the selection's bounding range
 * into text with tabs between fields and CRLF between rows. Paste splits text into cells starting
 * at a given cell. Delete and cut empty the selected cells. Drags carry text between grids or
 * reorder rows and columns. No drag leaves the process: each test replaces a grid's DoDragDrop
 * hook with a lambda that calls DragTo. DragTo replays Qt's enter, move and drop events on a
 * target grid and returns the drop effect the grid chose. Fixture, Notice and the dialog's fill
 * and answer hooks come from the shared grid test support.
 */
#include "grid_test_support.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include "configtool/controls/grid_drop_target.h"
#include "platform/ui/clipboard.h"

using namespace platform;
using gridtest::Fixture;
using gridtest::Notice;

namespace {

// Puts plain text alone on the system clipboard, where the grid's paste reads it.
void Put(const std::u16string& text) {
    ClipboardContent content;
    content.SetText(text);
    Clipboard::Set(content);
}

}  // namespace

TEST(CGridCtrl, CopyGivesTabsBetweenCellsAndLineBreaksBetweenRows) {
    Fixture f(4, 4);
    f.grid->SetItemText(1, 1, u"1");
    f.grid->SetItemText(1, 2, u"2");
    f.grid->SetItemText(2, 1, u"3");
    f.grid->SetItemText(2, 2, u"4");
    f.grid->SetFocusCell(1, 1);
    f.grid->SetSelectedRange(1, 1, 2, 2);
    // Ctrl+C writes the cells row by row; there is no line break after the last row.
    f.Key('C', false, true);
    EXPECT_EQ(Clipboard::GetText(), u"1\t2\r\n3\t4");

    // Within the bounding range an unselected cell is an empty field; hidden rows go.
    f.grid->SetItemState(1, 2, f.grid->GetItemState(1, 2) & ~GVIS_SELECTED);
    // The bounding range is now rows 1 to 3 and columns 1 to 2. Row 1 gives "1\t", with an empty
    // field where (1,2) was unselected. Row 2, at height 0, is left out. Row 3 gives "5\t".
    f.grid->SetItemText(3, 1, u"5");
    f.grid->SetItemState(3, 1, f.grid->GetItemState(3, 1) | GVIS_SELECTED);
    f.grid->SetRowHeight(2, 0);
    EXPECT_EQ(f.grid->CopyTextFromGrid(), u"1\t\r\n5\t");

    // Text of any script travels whole.
    f.grid->SetRowHeight(2, 20);
    f.grid->SetItemText(1, 1, u"Größe € 東京");
    f.grid->SetSelectedRange(1, 1, 1, 1);
    f.grid->OnEditCopy();
    EXPECT_EQ(Clipboard::GetText(), u"Größe € 東京");
    f.grid->SetFocusCell(3, 3);
    f.grid->ResetSelectedRange();
    // With no selection, paste starts at the focus cell (3,3).
    f.grid->OnEditPaste();
    EXPECT_EQ(f.grid->GetItemText(3, 3), u"Größe € 東京");

    f.grid->ResetSelectedRange();
    // With nothing selected there is no text at all, as opposed to an empty string, and the copy
    // command is reported disabled.
    EXPECT_FALSE(f.grid->CopyTextFromGrid().has_value());
    EXPECT_FALSE(f.grid->IsEditCommandEnabled(ID_EDIT_COPY));
}

TEST(CGridCtrl, PasteSplitsAtCommasAndTabsAndDropsWhatDoesNotFit) {
    Fixture f(4, 4);
    f.grid->SetFocusCell(1, 1);
    // Spaces around each field are trimmed. Fields split at commas and tabs, and lines split at \n
    // or \r\n; the trailing line break adds no row. The pasted block becomes the selection and its
    // cells are marked modified.
    Put(u" a , b\n c\td \r\n");
    f.Key('V', false, true);
    EXPECT_EQ(f.grid->GetItemText(1, 1), u"a");
    EXPECT_EQ(f.grid->GetItemText(1, 2), u"b");
    EXPECT_EQ(f.grid->GetItemText(2, 1), u"c");
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"d");
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 1, 2, 2));
    EXPECT_TRUE(f.grid->GetItemState(2, 2) & GVIS_MODIFIED);

    // At the last column the fields past it are dropped; past the last row, the lines.
    EXPECT_TRUE(f.grid->PasteTextToGrid({3, 3}, u"x,y,z\nnext", false));
    EXPECT_EQ(f.grid->GetItemText(3, 3), u"x");
    EXPECT_EQ(f.grid->GetItemText(3, 2), u"");
    EXPECT_EQ(f.grid->GetSelectedCount(), 0);

    // Refused: no text, a read-only destination, a grid that is not editable.
    EXPECT_FALSE(f.grid->PasteTextToGrid({1, 1}, std::nullopt, true));
    f.grid->SetItemState(2, 1, f.grid->GetItemState(2, 1) | GVIS_READONLY);
    EXPECT_FALSE(f.grid->PasteTextToGrid({2, 1}, u"q", true));
    f.grid->SetEditable(false);
    EXPECT_FALSE(f.grid->PasteTextToGrid({1, 1}, u"q", true));
    EXPECT_EQ(f.grid->GetItemText(1, 1), u"a");
}

TEST(CGridCtrl, ARefusedCellKeepsItsTextWhileTheOthersPaste) {
    Fixture f(3, 4);
    f.Fill();
    // Fill gives each cell the text "row,col". The parent answers -1 to the end-edit notice for
    // column 2, so that cell keeps "1,2". (1,3) is read-only and keeps "1,3". The call still
    // returns true, since (1,1) takes its field.
    f.dialog.answer = [](const Notice& n) { return n.code == LVN_ENDLABELEDITW && n.col == 2 ? -1 : 0; };
    f.grid->SetItemState(1, 3, f.grid->GetItemState(1, 3) | GVIS_READONLY);
    EXPECT_TRUE(f.grid->PasteTextToGrid({1, 1}, u"p,q,r", true));
    EXPECT_EQ(f.grid->GetItemText(1, 1), u"p");
    EXPECT_EQ(f.grid->GetItemText(1, 2), u"1,2");
    EXPECT_EQ(f.grid->GetItemText(1, 3), u"1,3");
}

TEST(CGridCtrl, DeleteAndCutEmptyTheSelectedCells) {
    Fixture f(4, 4);
    f.Fill();
    // The modified flags are cleared first, so afterwards only the cells emptied by Delete carry
    // the flag.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) f.grid->SetItemState(r, c, f.grid->GetItemState(r, c) & ~GVIS_MODIFIED);
    f.Click(1, 1);
    // A click and then a shift-click select the block from (1,1) to (2,2).
    f.Click(2, 2, MK_SHIFT);
    f.Key(VK_DELETE);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(f.grid->GetItemText(r, c), u"");
            EXPECT_TRUE(f.grid->GetItemState(r, c) & GVIS_MODIFIED);
        }
    EXPECT_FALSE(f.grid->GetItemState(3, 3) & GVIS_MODIFIED);
    f.grid->SetSelectedRange(3, 1, 3, 2);
    // Ctrl+X copies the selected texts first and then empties the cells.
    f.Key('X', false, true);
    EXPECT_EQ(Clipboard::GetText(), u"3,1\t3,2");
    EXPECT_EQ(f.grid->GetItemText(3, 1), u"");
    f.Key('A', false, true);
    // Nine cells, a 3 by 3 block, out of the 4 by 4 grid.
    EXPECT_EQ(f.grid->GetSelectedCount(), 9);
}

namespace {

// Carries a drag from one grid to a point of another through Qt's drop events.
int DragTo(CGridCtrl& target, QPoint at, const std::u16string& text) {
    // Both copy and move are offered. If the enter event is refused, no move or drop event is
    // sent. A drop that is accepted reports COPY for Qt::CopyAction and MOVE for any other action.
    QMimeData data;
    data.setText(QString::fromStdU16String(text));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) return CGridCtrl::DROPEFFECT_NONE;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    if (!drop.isAccepted()) return CGridCtrl::DROPEFFECT_NONE;
    return drop.dropAction() == Qt::CopyAction ? CGridCtrl::DROPEFFECT_COPY : CGridCtrl::DROPEFFECT_MOVE;
}

}  // namespace

TEST(CGridDropTarget, ADragBetweenTwoGridsMovesTheText) {
    Fixture source(4, 4), target(4, 4);
    source.grid->SetItemText(1, 1, u"left");
    source.grid->SetItemText(1, 2, u"right");
    for (Fixture* f : {&source, &target}) {
        f->grid->EnableDragAndDrop(true);
        f->grid->EnableDragRowMode(false);
    }
    // The rectangle is taken before the drag, so the drop point is 5 pixels inside cell (2,1) of
    // the target.
    const Rect cell = [&] {
        Rect r;
        target.grid->GetCellRect(2, 1, r);
        return r;
    }();
    source.grid->DoDragDrop = [&](CGridCtrl&, const std::u16string& text) {
        return DragTo(*target.grid, QPoint(cell.left + 5, cell.top + 5), text);
    };
    source.grid->SetSelectedRange(1, 1, 1, 2);
    // Pressing on a selected cell and moving starts the drag.
    source.Send(WM_LBUTTONDOWN, MK_LBUTTON, source.At(1, 1));
    // The press on a selected cell and a move with the button held run the whole drag inside
    // DoDragDrop, so its results can be checked at once. Being a move, it empties the source
    // cells, resets the mouse mode to 0 and clears the target's drop highlight.
    source.Send(WM_MOUSEMOVE, MK_LBUTTON, source.At(1, 2));
    EXPECT_TRUE(source.dialog.Saw(LVN_BEGINDRAG));
    EXPECT_EQ(target.grid->GetItemText(2, 1), u"left");
    EXPECT_EQ(target.grid->GetItemText(2, 2), u"right");
    EXPECT_EQ(source.grid->GetItemText(1, 1), u"");
    EXPECT_EQ(source.grid->GetItemText(1, 2), u"");
    EXPECT_EQ(source.grid->GetMouseMode(), 0);
    EXPECT_FALSE(target.grid->GetItemState(2, 1) & GVIS_DROPHILITED);
}

TEST(CGridDropTarget, RefusesWhatTheGridCannotTake) {
    Fixture f(4, 4);
    f.grid->EnableDragAndDrop(true);
    Rect cell;
    f.grid->GetCellRect(2, 2, cell);
    const QPoint at(cell.left + 3, cell.top + 3);
    // Row dragging outside virtual mode has no row order to change.
    EXPECT_EQ(DragTo(*f.grid, at, u"t"), CGridCtrl::DROPEFFECT_NONE);
    f.grid->EnableDragRowMode(false);
    // A read-only destination refuses the drop; state 0 then clears the flag, and the drop is
    // accepted as a move that writes the text.
    f.grid->SetItemState(2, 2, f.grid->GetItemState(2, 2) | GVIS_READONLY);
    EXPECT_EQ(DragTo(*f.grid, at, u"t"), CGridCtrl::DROPEFFECT_NONE);
    f.grid->SetItemState(2, 2, 0);
    EXPECT_EQ(DragTo(*f.grid, at, u"t"), CGridCtrl::DROPEFFECT_MOVE);
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"t");
    // With drag and drop turned off the enter event is refused, so DragTo reports no effect.
    f.grid->EnableDragAndDrop(false);
    EXPECT_EQ(DragTo(*f.grid, at, u"u"), CGridCtrl::DROPEFFECT_NONE);
}

TEST(CGridDropTarget, RowDropInVirtualModeMovesTheRowInTheOrder) {
    Fixture f(0, 0);
    f.grid->SetVirtualMode(true);
    f.grid->SetColumnCount(2);
    f.grid->SetRowCount(5);
    f.grid->SetFixedRowCount(1);
    f.grid->EnableDragAndDrop(true);
    // In virtual mode the grid keeps no text; the fill hook gives each cell its row number.
    f.dialog.fill = [](GV_ITEM& item) { item.strText = QString::number(item.row).toStdU16String(); };
    f.grid->ResetScrollBars();
    f.grid->DoDragDrop = [&](CGridCtrl& grid, const std::u16string& text) {
        Rect r;
        grid.GetCellRect(4, 1, r);
        return DragTo(grid, QPoint(r.left + 3, r.top + 3), text);
    };
    f.grid->SetSelectedRange(1, 0, 1, 1);
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, f.At(1, 1));
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, f.At(2, 1));
    // Row 1 dropped on row 4 takes index 4 and rows 2 to 4 each move up one: {0,1,2,3,4} becomes
    // {0,2,3,4,1}.
    EXPECT_EQ(f.grid->GetRowOrder(), (std::vector<int>{0, 2, 3, 4, 1}));
}

namespace {

// The middle of a cell as a Qt point.
QPoint Middle(const CGridCtrl& grid, int row, int col) {
    Rect r;
    // The check fails the test with the row and column when the cell has no rectangle; the
    // midpoint uses integer division.
    EXPECT_TRUE(grid.GetCellRect(row, col, r)) << row << "," << col;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::vector<std::u16string> Row(const CGridCtrl& grid, int row) {
    std::vector<std::u16string> texts;
    // Texts of one row in display order, across every column.
    for (int col = 0; col < grid.GetColumnCount(); ++col) texts.push_back(grid.GetItemText(row, col));
    return texts;
}

}  // namespace

TEST(CGridCtrl, DraggingASelectedColumnsHeaderMovesTheColumnWhereItIsDropped) {
    Fixture f(4, 5, 400, 200);
    f.Fill();
    f.grid->EnableDragAndDrop(true);
    const int widths[] = {60, 50, 70, 90, 40};
    for (int c = 0; c < 5; ++c) f.grid->SetColumnWidth(c, widths[c]);
    // Widths 60, 50, 70, 90 and 40 let the moves below be checked by which width each index ends
    // up with.
    f.grid->SortItems(1, true);  // the sort arrow goes with its column
    QPoint dropAt;
    int drags = 0;
    f.grid->DoDragDrop = [&](CGridCtrl& grid, const std::u16string& text) {
        ++drags;
        return DragTo(grid, dropAt, text);
    };

    // A click on a header selects the column; pressing on it again and leaving the header
    // drags the column. Dropped on the header of column 3 it takes that place.
    QTest::mouseClick(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 1));
    // A click on a header selects all non-fixed rows of that column, rows 1 to 3.
    ASSERT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 1, 3, 1));
    dropAt = Middle(*f.grid, 0, 3);
    QTest::mousePress(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 1));
    QTest::mouseMove(f.grid, Middle(*f.grid, 0, 2));
    QTest::mouseRelease(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 2));
    EXPECT_EQ(drags, 1);
    // Column 1 dropped on column 3 takes index 3, and columns 2 and 3 shift left. Widths, the sort
    // column and the selection go with it. The hit test then uses the new widths: x = 60 + 70 + 90
    // + 10 = 230 lies 10 pixels into index 3, which starts at 220.
    EXPECT_EQ(f.grid->GetColumnOrder(), (std::vector<int>{0, 2, 3, 1, 4}));
    EXPECT_EQ(Row(*f.grid, 0), (std::vector<std::u16string>{u"0,0", u"0,2", u"0,3", u"0,1", u"0,4"}));
    EXPECT_EQ(Row(*f.grid, 3), (std::vector<std::u16string>{u"3,0", u"3,2", u"3,3", u"3,1", u"3,4"}));
    EXPECT_EQ(f.grid->GetColumnWidth(1), 70);
    EXPECT_EQ(f.grid->GetColumnWidth(2), 90);
    EXPECT_EQ(f.grid->GetColumnWidth(3), 50);
    EXPECT_EQ(f.grid->GetSortColumn(), 3);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 3, 3, 3));
    EXPECT_EQ(f.grid->GetCellFromPt({60 + 70 + 90 + 10, 30}), CCellID(1, 3));
    EXPECT_EQ(f.grid->GetMouseMode(), 0);

    // Dropped back to the left, before column 1.
    dropAt = Middle(*f.grid, 0, 1);
    // The column now at index 3, which was column 1, is dragged back onto the header of column 1.
    // This restores the original order and puts width 50 back at index 1.
    QTest::mousePress(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 3));
    QTest::mouseMove(f.grid, Middle(*f.grid, 0, 4));
    QTest::mouseRelease(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 4));
    EXPECT_EQ(f.grid->GetColumnOrder(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Row(*f.grid, 2), (std::vector<std::u16string>{u"2,0", u"2,1", u"2,2", u"2,3", u"2,4"}));
    EXPECT_EQ(f.grid->GetColumnWidth(1), 50);

    // Only a header of a data column takes the drop: on a data cell or the fixed column the
    // drop is refused and nothing is pasted.
    for (const CCellID target : {CCellID(2, 3), CCellID(0, 0), CCellID(2, 0)}) {
        dropAt = Middle(*f.grid, target.row, target.col);
        // Each round selects column 1 again, so the press on its header starts a drag.
        f.grid->SetSelectedRange(1, 1, 3, 1);
        QTest::mousePress(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 1));
        QTest::mouseMove(f.grid, Middle(*f.grid, 0, 2));
        QTest::mouseRelease(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 2));
        EXPECT_EQ(f.grid->GetColumnOrder(), (std::vector<int>{0, 1, 2, 3, 4})) << target.row << "," << target.col;
        EXPECT_EQ(Row(*f.grid, 2), (std::vector<std::u16string>{u"2,0", u"2,1", u"2,2", u"2,3", u"2,4"}));
    }

    // A click on the header of a selected column stays a click, and so does a press that
    // moves within the header; a press on a header whose column is not selected, moved on,
    // selects columns as before; without drag and drop headers are not dragged.
    drags = 0;
    f.grid->SetSelectedRange(1, 1, 3, 1);
    QTest::mouseClick(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 1));
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 1, 3, 1));
    f.grid->SetSelectedRange(1, 2, 3, 2);
    // Press and release both fall inside the header of column 2, 10 pixels apart, so no drag
    // starts.
    QTest::mousePress(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 2) + QPoint(5, 0));
    QTest::mouseMove(f.grid, Middle(*f.grid, 0, 2) + QPoint(-5, 0));
    QTest::mouseRelease(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 2));
    EXPECT_EQ(drags, 0);
    f.grid->SetSelectedRange(1, 2, 3, 2);
    // Column 3 is not selected, so pressing its header and moving to column 4 extends the column
    // selection instead of dragging.
    QTest::mousePress(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 3));
    QTest::mouseMove(f.grid, Middle(*f.grid, 0, 4));
    QTest::mouseRelease(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 4));
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(f.grid->GetSelectedCellRange(), CCellRange(1, 3, 3, 4));
    f.grid->EnableDragAndDrop(false);
    QTest::mousePress(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 3));
    QTest::mouseMove(f.grid, Middle(*f.grid, 0, 1));
    QTest::mouseRelease(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 1));
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(f.grid->GetColumnOrder(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(CGridCtrl, ColumnDropInVirtualModeAsksForTheMovedColumn) {
    Fixture f(0, 0);
    f.grid->SetVirtualMode(true);
    f.grid->SetColumnCount(4);
    f.grid->SetRowCount(3);
    f.grid->SetFixedRowCount(1);
    f.grid->SetFixedColumnCount(1);
    f.grid->EnableDragAndDrop(true);
    // In virtual mode the fill hook is asked with the column the cell now shows, so the texts
    // follow the new order.
    f.dialog.fill = [](GV_ITEM& item) { item.strText = QString("%1,%2").arg(item.row).arg(item.col).toStdU16String(); };
    f.grid->ResetScrollBars();
    f.grid->DoDragDrop = [&](CGridCtrl& grid, const std::u16string& text) {
        return DragTo(grid, Middle(grid, 0, 1), text);
    };
    f.grid->SetSelectedRange(1, 3, 2, 3);
    QTest::mousePress(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 3));
    QTest::mouseMove(f.grid, Middle(*f.grid, 0, 2));
    QTest::mouseRelease(f.grid, Qt::LeftButton, Qt::NoModifier, Middle(*f.grid, 0, 2));
    // Column 3 dropped on the header of column 1 takes index 1: {0,1,2,3} becomes {0,3,1,2}.
    EXPECT_EQ(f.grid->GetColumnOrder(), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(Row(*f.grid, 2), (std::vector<std::u16string>{u"2,0", u"2,3", u"2,1", u"2,2"}));
}
