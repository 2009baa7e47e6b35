#pragma once
#include <functional>

#include "platform/ui/custom_drawn_widget.h"

// A grid of square cells, kColumns wide, with a vertical scroll bar and one current cell;
// its owner paints the cells. Only the first CellCount cells can be current: a move to a
// cell of the empty tail of the last row lands on the last cell. Left in the first column
// goes to the end of the row before, Right in the last column to the start of the next.
class TSymbolGrid : public platform::CustomDrawnWidget {
public:
    static constexpr int kColumns = 24;
    static constexpr int kCellSize = 18;

    explicit TSymbolGrid(QWidget* parent = nullptr);

    int CellCount() const { return cellCount_; }
    // The cells there are (rows follow); the current cell is kept among them.
    void SetCellCount(int cells);
    int RowCount() const { return (cellCount_ + kColumns - 1) / kColumns; }
    int Col() const { return current_ % kColumns; }
    int Row() const { return current_ / kColumns; }
    int Current() const { return current_; }
    // Makes a cell current (kept among the cells) and scrolls it into view.
    void SetCurrent(int cell);
    int TopRow() const { return topRow_; }
    // Scrolls (within the rows); the current cell stays among the visible rows.
    void SetTopRow(int row);
    int VisibleRowCount() const;
    // The cell's rectangle in client coordinates (it may lie outside the client area).
    platform::Rect CellRect(int cell) const;

    // The current cell moved (by key, click, scroll or SetCurrent).
    std::function<void()> OnCurrentChange;
    // A left press on a cell, after it became current.
    std::function<void()> OnLeftPress;
    // The grid lost the focus.
    std::function<void()> OnExit;
    // Paints one cell (index < CellCount, or an empty one of the last row).
    std::function<void(platform::DeviceContext& dc, int cell, const platform::Rect& rect, bool current)> OnDrawCell;

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    void KeyDown(int key, bool ctrl);
    void UpdateScrollBar();
    int MaxTopRow() const;
    void MoveTo(int cell);

    int cellCount_ = 0;
    int current_ = 0;
    int topRow_ = 0;
};
