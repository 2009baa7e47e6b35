/*
 * Draws a grid of colour cells whose colours come from the cellColor callback. It marks the
 * current colour either with a frame around each matching cell or with a ring at a chosen cell.
 * CellRect splits the widget into equal whole-pixel cells and is shared by painting and hit
 * testing, so a left click maps back to the colour of the cell drawn under it and goes to OnPick.
 */
#include "signsoft/editors/color_grid.h"

#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Rect;

namespace {
constexpr platform::COLORREF kGridFace = 0x8000000F;
constexpr platform::COLORREF kGridWhite = 0xFFFFFF;
constexpr platform::COLORREF kGridBlack = 0x000000;
}  // namespace

TColorGrid::TColorGrid(QWidget* parent, int columns, int rows, CellColor cellColor, Mark mark)
    : CustomDrawnWidget(parent), columns_(columns), rows_(rows), cellColor_(std::move(cellColor)), mark_(mark) {
    setFocusPolicy(Qt::NoFocus);
}

void TColorGrid::SetCurrent(platform::COLORREF color) {
    current_ = color;
    Invalidate();
}

void TColorGrid::SetRingCell(int column, int row) {
    ringColumn_ = column;
    ringRow_ = row;
    Invalidate();
}

Rect TColorGrid::CellRect(int column, int row) const {
    // columns and rows must be above 0. Leftover pixels become an even margin: 100 pixels over 8
    // columns give 12-pixel cells starting at 2.
    const int cw = width() / columns_;
    const int ch = height() / rows_;
    const int left = (width() - cw * columns_) / 2 + column * cw;
    const int top = (height() - ch * rows_) / 2 + row * ch;
    return {left, top, left + cw, top + ch};
}

void TColorGrid::Paint(platform::DeviceContext& dc, const Rect&) {
    dc.FillRect(ClientRect(), platform::Brush::SolidColor(ColorToRGB(kGridFace)));
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column) {
            const platform::COLORREF color = cellColor_(column, row);
            const Rect cell = CellRect(column, row);
            dc.FillRect(cell, platform::Brush::SolidColor(color));
            if (mark_ == Mark::Frame && color == current_)
                dc.FrameRect(cell, platform::Brush::SolidColor(IsColorOff(color) ? kGridWhite : kGridBlack));
        }
    if (mark_ == Mark::Ring) {
        const Rect cell = CellRect(ringColumn_, ringRow_);
        // The cell "shrunk" by 8 on each side: for cells under 16 pixels that turns inside
        // out into a ring around the cell.
        const Rect ring = NormalizeRect(cell.left + 8, cell.top + 8, cell.right - 8, cell.bottom - 8);
        dc.SelectPen(platform::Pen{platform::PenStyle::Solid, 1, IsColorOff(current_) ? kGridWhite : kGridBlack});
        dc.SelectBrush(platform::Brush::Hollow());
        dc.Ellipse(ring.left, ring.top, ring.right, ring.bottom);
    }
}

platform::LRESULT TColorGrid::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    if (message == platform::WM_LBUTTONDOWN && OnPick) {
        const int x = platform::GET_X_LPARAM(lParam);
        const int y = platform::GET_Y_LPARAM(lParam);
        const Rect first = CellRect(0, 0);
        // Clicks in the margin before the first cell, and (checked below) after the last cell,
        // pick nothing.
        if (first.Width() > 0 && first.Height() > 0 && x >= first.left && y >= first.top) {
            const int column = (x - first.left) / first.Width();
            const int row = (y - first.top) / first.Height();
            if (column < columns_ && row < rows_) OnPick(cellColor_(column, row));
        }
        // Every left press is consumed while OnPick is set, even one outside the cells; without
        // OnPick, the press goes on to CustomDrawnWidget.
        return 0;
    }
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}
