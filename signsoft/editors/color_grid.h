#pragma once
#include <functional>

#include "platform/ui/custom_drawn_widget.h"

// The palette grid of the level colour pickers: columns x rows cells, each filled with its
// colour, centred in the pane on the button face. The cell of the current colour is
// marked: framed (white when that colour is off, black otherwise) or, for grids too fine
// to frame, ringed by an ellipse through the cell grown by 8 pixels on each side.
class TColorGrid : public platform::CustomDrawnWidget {
public:
    enum class Mark { Frame, Ring };
    using CellColor = std::function<platform::COLORREF(int column, int row)>;

    TColorGrid(QWidget* parent, int columns, int rows, CellColor cellColor, Mark mark = Mark::Frame);

    // The colour whose cell is marked.
    void SetCurrent(platform::COLORREF color);
    // The cell to ring in Ring mode (the ring does not search for the colour).
    void SetRingCell(int column, int row);
    // The rectangle of a cell in the pane.
    platform::Rect CellRect(int column, int row) const;

    // A left click on a cell, with the cell's colour.
    std::function<void(platform::COLORREF color)> OnPick;

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    const int columns_;
    const int rows_;
    const CellColor cellColor_;
    const Mark mark_;
    platform::COLORREF current_ = 0;
    int ringColumn_ = 0;
    int ringRow_ = 0;
};
