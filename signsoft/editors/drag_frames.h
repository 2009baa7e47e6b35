#pragma once
#include <functional>
#include <memory>

#include "platform/gdi/geometry.h"
#include "platform/ui/custom_drawn_widget.h"

// A rubber band: a 1-pixel rectangle outline along its bounds; what it encloses shows
// through.
class TDragFrame : public platform::CustomDrawnWidget {
public:
    explicit TDragFrame(QWidget* parent = nullptr);

    platform::COLORREF Color() const { return color_; }
    void SetColor(platform::COLORREF color);

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    platform::COLORREF color_ = 0x000000;
};

// Hit codes of TResizeFrame: one horizontal band (left, middle, right), one vertical
// band (top, middle, bottom) and the inner area of a movable frame.
enum : int {
    rfLeft = 0x01,
    rfHorzMiddle = 0x02,
    rfRight = 0x04,
    rfTop = 0x10,
    rfVertMiddle = 0x20,
    rfBottom = 0x40,
    rfMove = 0x100
};

class TResizeFrame;
// While dragging: the hit code and the offset from the press; the handler may change it.
using TDragingBorderEvent = std::function<void(TResizeFrame* sender, int dragPoint, int& dx, int& dy)>;
// Without tracking: the rubber band's new bounds (the frame's less the drag points), in
// the parent's coordinates; the handler may change them.
using TFrameResizeEvent = std::function<void(TResizeFrame* sender, platform::Rect& rect)>;
using TFinishResizeEvent = std::function<void(TResizeFrame* sender)>;

// A frame with eight drag points that the user moves and resizes with the mouse: live
// (Tracking) or through a white rubber band that the frame takes on release. Pressing the
// left button again while dragging cancels the drag. Bounds are in the parent's
// coordinates; pointer positions are taken on the screen, so they stay valid while the
// frame moves.
class TResizeFrame : public platform::CustomDrawnWidget {
public:
    explicit TResizeFrame(QWidget* parent = nullptr);
    ~TResizeFrame() override;

    int DragPointSize() const { return dragPointSize_; }
    void SetDragPointSize(int size);
    platform::COLORREF DragPointColor() const { return dragPointColor_; }
    void SetDragPointColor(platform::COLORREF color);
    int FrameSize() const { return frameSize_; }
    void SetFrameSize(int size);
    platform::COLORREF FrameColor() const { return frameColor_; }
    void SetFrameColor(platform::COLORREF color);
    bool Tracking = false;
    bool Movable = false;
    // Without drag points only the inner area moves the frame.
    bool DragPointsHidden() const { return dragPointsHidden_; }
    void SetDragPointsHidden(bool hidden);

    // Bounds of every resize; 0 = none.
    struct Constraints {
        int minWidth = 0;
        int minHeight = 0;
        int maxWidth = 0;
        int maxHeight = 0;
    };
    Constraints SizeConstraints;

    TDragingBorderEvent OnDragingBorder;
    TFrameResizeEvent OnFrameResize;
    TFinishResizeEvent OnFinishResize;

    // The hit code of a point in the frame's own coordinates.
    int HitCode(int x, int y) const;
    // The cursor over a point while no drag runs.
    platform::CursorShape CursorAt(int x, int y) const;
    bool Dragging() const { return dragging_; }
    // The rubber band while one is shown.
    const TDragFrame* RubberBand() const { return rubberBand_.get(); }
    // The frame's bounds in its parent.
    platform::Rect Bounds() const;

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    void StartDrag(const platform::Point& screen, int code);
    void UpdateDrag(const platform::Point& screen);
    void EndDrag(bool accept);
    bool FitsConstraints(const platform::Rect& r) const;
    void SetBounds(const platform::Rect& r);
    platform::Point ToScreen(platform::LPARAM lParam) const;

    int dragPointSize_ = 5;
    platform::COLORREF dragPointColor_ = 0x000000;
    int frameSize_ = 1;
    platform::COLORREF frameColor_ = 0x0000FF;
    bool dragPointsHidden_ = false;

    int hitCode_ = 0;
    platform::Point startPoint_;
    platform::Point currentPoint_;
    platform::Rect startBounds_;
    std::unique_ptr<TDragFrame> rubberBand_;
    bool dragging_ = false;
};
