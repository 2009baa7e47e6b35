/*
 * Tests for the symbol picker: the block layout maps grid cells to code points, and the dialog
 * built on it is checked for its start state, its block flags, its keyboard and scrolling, its
 * painting and magnifier, and its single shared instance. The layout packs the enabled blocks one
 * after another into one run of cells, and the grid shows that run as rows of
 * TSymbolGrid::kColumns cells. The list of blocks, the subset combo and the layout are kept in
 * step: unchecking a list item removes the block from the combo and from the layout. The flags are
 * saved in the settings store and read back on the next start. The fixture gives each test an
 * isolated settings store.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "platform/gdi/sys_color.h"
#include "signsoft/editors/insert_symbol_dlg.h"
#include "signsoft/editors/symbol_grid.h"
#include "signsoft/editors/tests/editor_test_support.h"

using namespace platform;

namespace {

// Index of the "Private Use Area" entry in the list that DefaultUnicodeBlocks returns, as the
// first test checks.
constexpr int kPrivateUseArea = 93;

class TInsertSymbolDlgTest : public IsolatedSettingsTest {
protected:
    // Every dialog is given the same pinned font file, so the tests that check which codes the
    // font lacks, and how cells paint, give the same result on every machine.
    std::unique_ptr<TInsertSymbolDlg> NewDialog() {
        auto dialog = std::make_unique<TInsertSymbolDlg>();
        dialog->SetFontFile(kPinnedFont);
        return dialog;
    }
    // Finds the list row by the block index kept in its user data, not by its position, since the
    // list leaves some blocks out; returns null if the block is not listed.
    static QListWidgetItem* ListItem(TInsertSymbolDlg& dialog, int block) {
        for (int i = 0; i < dialog.CheckListBox1->count(); ++i)
            if (dialog.CheckListBox1->item(i)->data(Qt::UserRole).toInt() == block) return dialog.CheckListBox1->item(i);
        return nullptr;
    }
    // Reads the combo's item texts in order, so that a whole subset list can be compared before
    // and after a change.
    static std::vector<std::string> Subsets(TInsertSymbolDlg& dialog) {
        std::vector<std::string> names;
        for (int i = 0; i < dialog.ComboBox1->count(); ++i) names.push_back(dialog.ComboBox1->itemText(i).toStdString());
        return names;
    }
};

// Basic Latin covers 0x20 to 0x7F, which is 96 codes and so cells 0 to 95. Cell 96 is then the
// first code of the next enabled block.
TEST(TSymbolLayout, EnabledBlocksFollowOneAnother) {
    std::vector<TUnicodeBlock> blocks = DefaultUnicodeBlocks();
    ASSERT_EQ(blocks.size(), 104u);
    EXPECT_EQ(blocks[kPrivateUseArea].Name, "Private Use Area");
    EXPECT_EQ(blocks[103].Name, "Specials");
    EXPECT_FALSE(blocks[91].Shown());  // surrogates are never shown
    TSymbolLayout layout(blocks);
    EXPECT_EQ(layout.CodeOfCell(0), 0x20);
    EXPECT_EQ(layout.CodeOfCell(95), 0x7F);   // the last of Basic Latin
    EXPECT_EQ(layout.CodeOfCell(96), 0xA1);   // Latin-1 Supplement follows at once
    EXPECT_EQ(layout.BlockOfCell(96), 1);
    EXPECT_EQ(layout.FirstCellOfBlock(1), 96);
    EXPECT_EQ(layout.FirstCellOfBlock(9), -1);  // off
    EXPECT_EQ(layout.CodeOfCell(layout.CellCount() - 1), 0xFFFD);
    EXPECT_EQ(layout.CodeOfCell(layout.CellCount()), -1);
    // Rows are the cell count rounded up to whole rows of 24: 100 cells would give (100 + 23) / 24
    // = 5 rows.
    EXPECT_EQ(layout.RowCount(), (layout.CellCount() + 23) / 24);
    blocks[1].Enabled = false;
    // Rebuild is needed after changing Enabled, because the layout works from the state at its
    // last build.
    layout.Rebuild();
    // With Latin-1 Supplement off, Latin Extended-A, which starts at 0x100, moves up to cell 96.
    EXPECT_EQ(layout.CodeOfCell(96), 0x100);
}

TEST_F(TInsertSymbolDlgTest, TheFirstCellIsTheBlank) {
    auto dialog = NewDialog();
    EXPECT_EQ(dialog->DrawGrid1->Current(), 0);
    EXPECT_EQ(dialog->CurrentCode(), 0x20);
    EXPECT_EQ(dialog->Label2->text(), "Unicode: 0020");
    EXPECT_EQ(dialog->ComboBox1->currentText(), "Basic Latin");
    EXPECT_EQ(dialog->windowTitle(), "Insert Symbol");
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog->isModal());
}

// The first dialog lives in the inner scope, so it is destroyed and its flags are saved before the
// second dialog reads them back.
TEST_F(TInsertSymbolDlgTest, UncheckedBlocksStayUncheckedAfterARestart) {
    {
        auto dialog = NewDialog();
        const std::vector<std::string> before = Subsets(*dialog);
        QListWidgetItem* item = ListItem(*dialog, kPrivateUseArea);
        ASSERT_NE(item, nullptr);
        // Changing the check state is enough: the dialog reacts to the item change by dropping the
        // block from the subset combo and from the layout.
        item->setCheckState(Qt::Unchecked);
        std::vector<std::string> expected = before;
        std::erase(expected, "Private Use Area");
        EXPECT_EQ(Subsets(*dialog), expected);
        EXPECT_EQ(dialog->Layout.FirstCellOfBlock(kPrivateUseArea), -1);
    }
    auto dialog = NewDialog();
    EXPECT_EQ(ListItem(*dialog, kPrivateUseArea)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(dialog->Blocks[kPrivateUseArea].Enabled);
    // The blocks after it keep their own flags.
    EXPECT_FALSE(dialog->Blocks[94].Enabled);
    EXPECT_TRUE(dialog->Blocks[95].Enabled);
    EXPECT_TRUE(dialog->Blocks[103].Enabled);
    // The settings store holds one flag per block, 104 in all, including blocks that the list does
    // not show.
    Registry registry;
    EXPECT_FALSE(Key(registry, "Unicode").ReadBool("Private Use Area"));
    EXPECT_EQ(registry.GetValueNames().size(), 104u);
}

// Flags are read in block order. Reading stops at the first value that is not a boolean, so every
// block from that one on keeps its default.
TEST_F(TInsertSymbolDlgTest, AnUnreadableFlagEndsTheReading) {
    {
        Registry registry;
        // Key opens the "Unicode" key on this registry object, and the writes that follow go under
        // it.
        Key(registry, "Unicode");
        registry.WriteBool("Basic Latin", true);
        registry.WriteBool("Latin-1 Supplement", false);
        registry.WriteString("Latin Extended-A", "yes");  // unreadable
        registry.WriteBool("Latin Extended-B", false);     // never read
    }
    auto dialog = NewDialog();
    EXPECT_FALSE(dialog->Blocks[1].Enabled);
    EXPECT_TRUE(dialog->Blocks[2].Enabled);  // defaults from here on
    EXPECT_TRUE(dialog->Blocks[3].Enabled);
}

// Basic Latin is always on: its row is checked but can be neither toggled nor selected.
TEST_F(TInsertSymbolDlgTest, BasicLatinCannotBeUnchecked) {
    auto dialog = NewDialog();
    QListWidgetItem* basic = dialog->CheckListBox1->item(0);
    EXPECT_EQ(basic->text(), "Basic Latin");
    EXPECT_EQ(basic->checkState(), Qt::Checked);
    EXPECT_FALSE(basic->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(basic->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(dialog->CheckListBox1->item(1)->flags() & Qt::ItemIsUserCheckable);
    // 101 blocks are listed: all but the surrogates and the variation selectors.
    EXPECT_EQ(dialog->CheckListBox1->count(), 101);
}

TEST_F(TInsertSymbolDlgTest, KeysWrapBetweenRowsAndStayWithinTheCells) {
    auto dialog = NewDialog();
    TSymbolGrid* grid = dialog->DrawGrid1;
    // Row 0 holds cells 0 to 23, so cell 23 is its last column.
    grid->SetCurrent(23);  // the last column of the first row
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->Row(), 1);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->Current(), 23);
    grid->SetCurrent(0);
    QTest::keyClick(grid, Qt::Key_Left);  // nothing before the first cell
    EXPECT_EQ(grid->Current(), 0);
    // The empty tail of the last row cannot be chosen.
    const int cells = dialog->Layout.CellCount();
    // Asking for the last slot of the last row lands on the last real cell, because SetCurrent
    // keeps the current cell within the layout's cells.
    grid->SetCurrent(grid->RowCount() * TSymbolGrid::kColumns - 1);
    EXPECT_EQ(grid->Current(), cells - 1);
    EXPECT_EQ(dialog->Label2->text(), "Unicode: FFFD");
    QTest::keyClick(grid, Qt::Key_Right);  // the last row goes no further
    EXPECT_EQ(grid->Current(), cells - 1);
    // Ctrl+Home both selects cell 0 and scrolls back to row 0.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->Current(), 0);
    EXPECT_EQ(grid->TopRow(), 0);
}

TEST_F(TInsertSymbolDlgTest, ASubsetJumpsToItsFirstCell) {
    auto dialog = NewDialog();
    // A fixed size and a real exposure give the grid a known number of visible rows, so that the
    // scrolling checks mean something.
    dialog->resize(520, 400);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    TSymbolGrid* grid = dialog->DrawGrid1;
    const int arrows = dialog->ComboBox1->findText("Arrows");
    ASSERT_GE(arrows, 0);
    // Arrows is far below the first screen, so the grid scrolls and puts the block's first row at
    // the top.
    dialog->SubsetChange(arrows);
    const int first = dialog->Layout.FirstCellOfBlock(54);
    EXPECT_EQ(grid->Current(), first);
    EXPECT_EQ(dialog->CurrentCode(), 0x2190);
    EXPECT_EQ(grid->TopRow(), first / TSymbolGrid::kColumns);
    EXPECT_EQ(dialog->ComboBox1->currentText(), "Arrows");
    // Back to a visible block: only the current cell moves.
    const int top = grid->TopRow();
    // Mathematical Operators begins near Arrows, on a row already in view, so only the current
    // cell moves and the top row stays.
    dialog->SubsetChange(dialog->ComboBox1->findText("Mathematical Operators"));
    EXPECT_EQ(dialog->CurrentCode(), 0x2200);
    EXPECT_EQ(grid->TopRow(), top);
    // Scrolling keeps the current cell among the visible rows, in its column.
    const int column = grid->Col();
    // Scrolling to the top moves the current cell up to the last visible row and keeps its column.
    grid->SetTopRow(0);
    EXPECT_EQ(grid->Row(), grid->VisibleRowCount() - 1);
    EXPECT_EQ(grid->Col(), column);
}

TEST_F(TInsertSymbolDlgTest, CellsOfCodesTheFontLacksStayEmptyAndTheMagnifierFollows) {
    auto dialog = NewDialog();
    dialog->resize(520, 400);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    TSymbolGrid* grid = dialog->DrawGrid1;
    // Looks for the first cell whose code the pinned font cannot draw.
    int missing = -1;
    for (int cell = 0; cell < dialog->Layout.CellCount() && missing < 0; ++cell)
        if (!dialog->DrawsCode(dialog->Layout.CodeOfCell(cell))) missing = cell;
    ASSERT_GE(missing, 0);
    // Selects the cell, paints the grid and reports whether every pixel of the cell is the
    // highlight colour; the 0xFFFFFF mask drops the alpha byte. A cell whose glyph is drawn has
    // pixels of another colour.
    auto uniform = [&](int cell) {
        grid->SetCurrent(cell);
        const Bitmap shown = grid->PaintToBitmap();
        const Rect r = grid->CellRect(cell);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if ((shown.GetPixel(x, y) & 0xFFFFFF) != GetSysColor(COLOR_HIGHLIGHT)) return false;
        return true;
    };
    EXPECT_TRUE(uniform(missing));
    // Cell 0 is 0x20, so 'W' (0x57) sits in cell 0x37, that is 55.
    EXPECT_FALSE(uniform('W' - 0x20));

    // A left press shows the magnifier centred over the cell; leaving the grid hides it.
    EXPECT_FALSE(dialog->Panel1->isVisible());
    const Rect r = grid->CellRect(5);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 4, r.top + 4));
    EXPECT_EQ(grid->Current(), 5);
    EXPECT_TRUE(dialog->Panel1->isVisible());
    // The magnifier is a child of the dialog, so the cell's centre is mapped from grid coordinates
    // into dialog coordinates before the two are compared.
    const QPoint centre = grid->mapTo(dialog.get(), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_NEAR(dialog->Panel1->geometry().center().x(), centre.x(), 1);
    EXPECT_NEAR(dialog->Panel1->geometry().center().y(), centre.y(), 1);
    QTest::keyClick(grid, Qt::Key_Right);
    // One step right moves the magnifier by one cell width, since it stays centred on the current
    // cell.
    EXPECT_NEAR(dialog->Panel1->geometry().center().x() - centre.x(), TSymbolGrid::kCellSize, 1);
    dialog->SpeedButton1->click();  // the block list takes the focus
    EXPECT_TRUE(dialog->CheckListBox1->isVisible());
    EXPECT_FALSE(dialog->Panel1->isVisible());
    dialog->SpeedButton1->click();
    EXPECT_FALSE(dialog->CheckListBox1->isVisible());

    // Closing only hides, and puts the list and the magnifier away.
    dialog->SpeedButton1->click();
    // Button2 closes the dialog; the dialog is only hidden, and the toggle is unchecked and the
    // block list hidden for the next showing.
    dialog->Button2->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->SpeedButton1->isChecked());
    EXPECT_TRUE(dialog->CheckListBox1->isHidden());
}

// The dialog is held as one program-wide instance; Instance is null until ShowSymbols first
// creates it.
TEST_F(TInsertSymbolDlgTest, OneDialogServesTheProgram) {
    QWidget main;
    EXPECT_EQ(TInsertSymbolDlg::Instance(), nullptr);
    TInsertSymbolDlg* first = TInsertSymbolDlg::ShowSymbols(&main);
    EXPECT_EQ(TInsertSymbolDlg::Instance(), first);
    EXPECT_EQ(first->parentWidget(), &main);
    first->close();
    // After a close, ShowSymbols hands back the same hidden dialog and shows it again.
    EXPECT_EQ(TInsertSymbolDlg::ShowSymbols(&main), first);
    EXPECT_TRUE(first->isVisible());
    // Deleting the dialog clears the shared pointer, so the next ShowSymbols would build a new
    // one.
    delete first;
    EXPECT_EQ(TInsertSymbolDlg::Instance(), nullptr);
}

}  // namespace
