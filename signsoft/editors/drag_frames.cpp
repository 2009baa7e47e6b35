/*
 * Draws and drives a resizable frame with square drag points at its corners and side middles, and
 * the outline shown while it is dragged. A left press on a drag point, or inside the frame when
 * Movable, starts a drag. Mouse moves then recompute the bounds from the press point in screen
 * coordinates. A release accepts the drag; a second press cancels it. With Tracking the frame
 * itself follows the mouse. Otherwise a white TDragFrame in the parent shows the new inner
 * rectangle, and the frame takes it only on release.
 */
#include "signsoft/editors/drag_frames.h"

using platform::Point;
using platform::Rect;

namespace {

constexpr platform::COLORREF kRubberBandColor = 0xFFFFFF;

// The band of a coordinate along a side of the given length: first, middle or last
// drag point, else 0.
int Band(int v, int length, int size, int first, int middle, int last) {
    // The tests run in order, so when bands overlap the earlier one wins. For example, length 20
    // and size 8 give first for 0-7, middle for 8-13 and last for 14-19.
    if (v >= 0 && v < size) return first;
    if (v >= (length - size) / 2 && v < (length + size) / 2) return middle;
    if (v >= length - size && v < length) return last;
    return 0;
}

}  // namespace

// ---- TDragFrame

TDragFrame::TDragFrame(QWidget* parent) : CustomDrawnWidget(parent) {
    SetTransparent(true);
    setFocusPolicy(Qt::NoFocus);
    // The band never takes the mouse from the widgets under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TDragFrame::SetColor(platform::COLORREF color) {
    color_ = color;
    Invalidate();
}

void TDragFrame::Paint(platform::DeviceContext& dc, const Rect&) {
    // Only the outline is drawn; the transparent widget leaves its inside showing what lies below.
    dc.FrameRect(ClientRect(), platform::Brush::SolidColor(color_));
}

// ---- TResizeFrame

TResizeFrame::TResizeFrame(QWidget* parent) : CustomDrawnWidget(parent) {
    SetTransparent(true);
    setFocusPolicy(Qt::NoFocus);
}

TResizeFrame::~TResizeFrame() = default;

void TResizeFrame::SetDragPointSize(int size) {
    // The setters skip the repaint when the value is unchanged.
    if (size == dragPointSize_) return;
    dragPointSize_ = size;
    Invalidate();
}

void TResizeFrame::SetDragPointColor(platform::COLORREF color) {
    if (color == dragPointColor_) return;
    dragPointColor_ = color;
    Invalidate();
}

void TResizeFrame::SetFrameSize(int size) {
    if (size == frameSize_) return;
    frameSize_ = size;
    Invalidate();
}

void TResizeFrame::SetFrameColor(platform::COLORREF color) {
    if (color == frameColor_) return;
    frameColor_ = color;
    Invalidate();
}

void TResizeFrame::SetDragPointsHidden(bool hidden) {
    dragPointsHidden_ = hidden;
    Invalidate();
}

// Bounds are in the parent's coordinates, with right and bottom exclusive: x 10 and width 50 give
// left 10 and right 60.
Rect TResizeFrame::Bounds() const { return {x(), y(), x() + width(), y() + height()}; }

void TResizeFrame::SetBounds(const Rect& r) { setGeometry(r.left, r.top, r.Width(), r.Height()); }

void TResizeFrame::Paint(platform::DeviceContext& dc, const Rect&) {
    const int w = width();
    const int h = height();
    const int s = dragPointSize_;
    if (!dragPointsHidden_) {
        const platform::Brush brush = platform::Brush::SolidColor(dragPointColor_);
        // Eight drag points, at the corners and side middles, with the centre (i 1, j 1) skipped;
        // w 100 and s 6 give lefts 0, 47 and 94.
        const int lefts[] = {0, (w - s) / 2, w - s};
        const int tops[] = {0, (h - s) / 2, h - s};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != 1 || j != 1) dc.FillRect({lefts[i], tops[j], lefts[i] + s, tops[j] + s}, brush);
    }
    const platform::Brush frame = platform::Brush::SolidColor(frameColor_);
    // frameSize_ one-pixel outlines, inset by the drag point size and each one pixel further in; s
    // 6 and frameSize 2 start at 6 and 7.
    for (int i = 0; i < frameSize_; ++i) dc.FrameRect({s + i, s + i, w - s - i, h - s - i}, frame);
}

int TResizeFrame::HitCode(int px, int py) const {
    const int w = width();
    const int h = height();
    const int s = dragPointSize_;
    // The horizontal and vertical bands are combined, so a corner gives rfLeft | rfTop. A point in
    // a band of one axis only keeps just that bit, which CursorAt maps to Arrow.
    int code = Band(px, w, s, rfLeft, rfHorzMiddle, rfRight) | Band(py, h, s, rfTop, rfVertMiddle, rfBottom);
    // rfMove can come together with middle-band bits on a small frame; CursorAt shows SizeAll only
    // for rfMove alone.
    if (Movable && px >= s && px < w - s && py >= s && py < h - s) code |= rfMove;
    return code;
}

platform::CursorShape TResizeFrame::CursorAt(int px, int py) const {
    using platform::CursorShape;
    const int code = HitCode(px, py);
    if (code == rfMove) return CursorShape::SizeAll;
    if (dragPointsHidden_) return CursorShape::Arrow;
    switch (code) {
        case rfLeft | rfTop:
        case rfRight | rfBottom: return CursorShape::SizeNWSE;
        case rfHorzMiddle | rfTop:
        case rfHorzMiddle | rfBottom: return CursorShape::SizeNS;
        case rfRight | rfTop:
        case rfLeft | rfBottom: return CursorShape::SizeNESW;
        case rfLeft | rfVertMiddle:
        case rfRight | rfVertMiddle: return CursorShape::SizeWE;
        default: return CursorShape::Arrow;
    }
}

// Drags are measured in screen coordinates, because in Tracking mode the frame moves under the
// mouse and local coordinates would shift with it.
Point TResizeFrame::ToScreen(platform::LPARAM lParam) const {
    const QPoint p = mapToGlobal(QPoint(platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)));
    return {p.x(), p.y()};
}

platform::LRESULT TResizeFrame::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    switch (message) {
        case platform::WM_LBUTTONDOWN:
            if (dragging_) {
                // A second press during a drag cancels it.
                EndDrag(false);
            } else {
                int code = HitCode(platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam));
                // With hidden drag points only a move can start.
                if (dragPointsHidden_) code &= rfMove;
                if (code != 0) StartDrag(ToScreen(lParam), code);
            }
            return 0;
        case platform::WM_MOUSEMOVE:
            if (dragging_)
                UpdateDrag(ToScreen(lParam));
            else
                SetCursorShape(CursorAt(platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)));
            return 0;
        case platform::WM_LBUTTONUP:
            if (dragging_) EndDrag(true);
            return 0;
        default: return CustomDrawnWidget::WndProc(message, wParam, lParam);
    }
}

void TResizeFrame::StartDrag(const Point& screen, int code) {
    hitCode_ = code;
    startPoint_ = screen;
    currentPoint_ = screen;
    // startBounds_ is the base that every UpdateDrag works from, so offsets do not add up, and it
    // is what a cancel restores.
    startBounds_ = Bounds();
    dragging_ = true;
    Invalidate();
}

bool TResizeFrame::FitsConstraints(const Rect& r) const {
    const Constraints& c = SizeConstraints;
    const int w = r.Width();
    const int h = r.Height();
    // A limit of 0 or less means no limit. A negative width or height, from dragging one edge past
    // the other, is refused.
    if (w < 0 || h < 0) return false;
    if ((c.minWidth > 0 && w < c.minWidth) || (c.maxWidth > 0 && w > c.maxWidth)) return false;
    if ((c.minHeight > 0 && h < c.minHeight) || (c.maxHeight > 0 && h > c.maxHeight)) return false;
    return true;
}

void TResizeFrame::UpdateDrag(const Point& screen) {
    if (screen == currentPoint_) return;
    currentPoint_ = screen;
    int dx = currentPoint_.x - startPoint_.x;
    int dy = currentPoint_.y - startPoint_.y;
    // OnDragingBorder sees the raw offsets before the constraint check, even for a step that is
    // then refused.
    if (OnDragingBorder) OnDragingBorder(this, hitCode_, dx, dy);
    Rect r = startBounds_;
    // Only the edges the hit code names move: dragging the right-middle point by 10 widens a frame
    // 100 wide to 110, while rfMove shifts all four edges.
    if (hitCode_ & rfLeft) r.left += dx;
    if (hitCode_ & rfRight) r.right += dx;
    if (hitCode_ & rfTop) r.top += dy;
    if (hitCode_ & rfBottom) r.bottom += dy;
    if (hitCode_ & rfMove) r = r.Offset(dx, dy);
    // A rectangle outside the constraints is dropped whole, so the frame or band stays at the last
    // one that fitted.
    if (!FitsConstraints(r)) return;
    if (Tracking) {
        SetBounds(r);
        return;
    }
    if (!rubberBand_) {
        rubberBand_ = std::make_unique<TDragFrame>(parentWidget());
        rubberBand_->SetColor(kRubberBandColor);
        rubberBand_->show();
    }
    const int s = dragPointSize_;
    // The band is the frame shrunk by the drag point size on each side, where the inner outline
    // lies; OnFrameResize receives it before it is placed.
    Rect band{r.left + s, r.top + s, r.right - s, r.bottom - s};
    if (OnFrameResize) OnFrameResize(this, band);
    rubberBand_->setGeometry(band.left, band.top, band.Width(), band.Height());
    rubberBand_->raise();
}

void TResizeFrame::EndDrag(bool accept) {
    if (accept && !Tracking && rubberBand_) {
        const int s = dragPointSize_;
        const QRect band = rubberBand_->geometry();
        // Grows the band back by the drag point size: band left 20, width 60 and s 6 give bounds
        // from 14 to 86.
        SetBounds({band.left() - s, band.top() - s, band.left() + band.width() + s, band.top() + band.height() + s});
    } else if (!accept && Tracking) {
        SetBounds(startBounds_);
    }
    rubberBand_.reset();
    dragging_ = false;
    Invalidate();
    // OnFinishResize fires after an accept and after a cancel alike.
    if (OnFinishResize) OnFinishResize(this);
}
