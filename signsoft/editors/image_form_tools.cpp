// The image window's painting, pointer, keys and drawing tools.
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "platform/gdi/sys_color.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/input_state.h"
#include "signsoft/editors/centred_scroll_box.h"
#include "signsoft/editors/drag_frames.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/image_prop_dlg.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/editors/paint_box.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::Brush;
using platform::COLORREF;
using platform::DeviceContext;
using platform::Point;
using platform::Rect;

namespace {

// Width in box pixels of the border round the zoomed picture. The canvas handles are drawn in it,
// and BoxToImage and InsideImage subtract it.
constexpr int kCanvasMargin = 6;
// Side of each canvas handle square. It fits inside the 6-pixel margin, so a handle never covers
// the picture.
constexpr int kHandle = 5;
constexpr COLORREF kWindowColor = 0x808000;  // teal
constexpr COLORREF kGridColor = 0x202020;
constexpr COLORREF kFrameColor = 0x000080;
// This distance is in screen pixels, so its reach in image pixels shrinks as the zoom grows: at
// scale 8 it is one image pixel either way.
constexpr int kCloseDistance = 8;  // screen pixels from the first vertex that close a polygon

// Division that rounds down, also for points left of or above the picture.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// This relies on the tool constants from dtLine to dtRoundRect being consecutive. Callers test
// polygon_ separately wherever a polygon counts as a shape.
bool IsShapeTool(int tool) { return tool >= dtLine && tool <= dtRoundRect; }

// The whole bitmap as a rectangle at the origin. It is used to clip selections and as the starting
// canvas.
Rect Bounds(const Bitmap& b) { return {0, 0, b.Width(), b.Height()}; }

// The piece keeps the source's depth and palette, so its pixel values mean the same colours. r
// must lie inside source; callers intersect with Bounds first.
Bitmap CopyArea(const Bitmap& source, const Rect& r) {
    Bitmap piece(r.Width(), r.Height(), source.BitsPerPixel(), source.GetPalette());
    DeviceContext(piece).BitBlt(0, 0, r.Width(), r.Height(), source, r.left, r.top);
    return piece;
}

}  // namespace

// ---- painting

void TImageForm::OnImagePaint(DeviceContext& dc, const Rect& rect) {
    // s is the number of screen pixels per image pixel: 1, 2, 4 or 8.
    const int s = Scale();
    const int w = pbImage->width();
    const int h = pbImage->height();
    const int iw = image_.Width();
    const int ih = image_.Height();
    // The dirty rectangle is filled with the window colour first, so the margin and any space
    // beyond the picture are repainted too.
    dc.FillRect(rect, Brush::SolidColor(kWindowColor));
    dc.StretchBlt(kCanvasMargin, kCanvasMargin, iw * s, ih * s, image_, 0, 0, iw, ih);

    // Grid lines appear only at zoom levels 5 and 6, that is 4 and 8 screen pixels per image
    // pixel.
    if (zoomLevel_ > 4 && gridLines_) {
        const Brush grid = Brush::SolidColor(kGridColor);
        // Only columns the dirty rectangle touches are drawn. FloorDiv keeps a rectangle that
        // starts in the margin correct: rect.left 0 at scale 4 gives FloorDiv(-6, 4) = -2, which
        // is clamped to column 0.
        const int firstX = std::max(0, FloorDiv(rect.left - kCanvasMargin, s));
        const int lastX = std::min(iw - 1, FloorDiv(rect.right - kCanvasMargin, s));
        // Each line is the first screen column of image column i, one pixel wide, drawn over that
        // pixel. The right edge of the last column is covered by the frame drawn below instead.
        for (int i = firstX; i <= lastX; ++i)
            dc.FillRect({kCanvasMargin + i * s, kCanvasMargin, kCanvasMargin + i * s + 1, kCanvasMargin + ih * s}, grid);
        const int firstY = std::max(0, FloorDiv(rect.top - kCanvasMargin, s));
        const int lastY = std::min(ih - 1, FloorDiv(rect.bottom - kCanvasMargin, s));
        for (int i = firstY; i <= lastY; ++i)
            dc.FillRect({kCanvasMargin, kCanvasMargin + i * s, kCanvasMargin + iw * s, kCanvasMargin + i * s + 1}, grid);
    }

    // The frame is placed from the box size, one pixel into the margin on each side. It matches
    // the picture's edge only while the box is the picture plus one margin on every side.
    dc.FrameRect({kCanvasMargin - 1, kCanvasMargin - 1, w - kCanvasMargin + 1, h - kCanvasMargin + 1}, Brush::SolidColor(kFrameColor));
    // There are three positions per axis: flush with the start, centred, and flush with the end.
    const int xs[3] = {0, (w - kHandle) / 2, w - kHandle};
    const int ys[3] = {0, (h - kHandle) / 2, h - kHandle};
    // This draws eight handles in black; the centre cell of the 3 x 3 grid is skipped.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (row != 1 || col != 1)
                dc.FillRect({xs[col], ys[row], xs[col] + kHandle, ys[row] + kHandle}, Brush::SolidColor(0));

    if (selection_.IsEmpty()) return;
    // Marching ants: dashes of 4 pixels round the selection, shifted by the phase.
    const Point tl = ImageToBox(selection_.left, selection_.top);
    const Point br = ImageToBox(selection_.right, selection_.bottom);
    // The ants alternate between the system highlight-text and highlight colours.
    const COLORREF colors[2] = {platform::GetSysColor(platform::COLOR_HIGHLIGHTTEXT),
                                platform::GetSysColor(platform::COLOR_HIGHLIGHT)};
    // k counts every perimeter pixel in drawing order, including pixels outside rect. This keeps
    // the dash pattern the same whichever part of the box is being repainted.
    int k = 0;
    auto ant = [&](int x, int y) {
        // Dashes are 4 pixels long. At phase 0, k 0-3 take colour 0 and k 4-7 take colour 1. At
        // phase 1, k 0 takes colour 1 and k 1-4 take colour 0, so the dashes shift by one pixel
        // per phase step. The +8 keeps the numerator non-negative for phases up to 8.
        if (rect.Contains(x, y)) dc.SetPixel(x, y, colors[((k + 8 - antsPhase_) / 4) % 2]);
        ++k;
    };
    // The four loops go along the top left to right, down the right side, along the bottom right
    // to left, and up the left side. Each starts past the corner the previous loop already drew.
    for (int x = tl.x; x < br.x; ++x) ant(x, tl.y);
    for (int y = tl.y + 1; y < br.y; ++y) ant(br.x - 1, y);
    for (int x = br.x - 2; x >= tl.x; --x) ant(x, br.y - 1);
    for (int y = br.y - 2; y > tl.y; --y) ant(tl.x, y);
}

// This repaints the selection's box rectangle grown by one pixel on each side, enough to cover the
// ants.
void TImageForm::InvalidateSelection() {
    if (selection_.IsEmpty()) return;
    const Point tl = ImageToBox(selection_.left, selection_.top);
    const Point br = ImageToBox(selection_.right, selection_.bottom);
    pbImage->update(QRect(tl.x - 1, tl.y - 1, br.x - tl.x + 2, br.y - tl.y + 2));
}

void TImageForm::UpdateAnts() {
    // The ants run only for a selection that is neither floating nor part of a live operation.
    const bool run = !selection_.IsEmpty() && !floating_ && !inOperation_;
    // The timer is started only when it is idle, because QTimer::start on a running timer restarts
    // its interval.
    if (run && !Timer1->isActive()) Timer1->start();
    if (!run) Timer1->stop();
}

// ---- the pointer

Point TImageForm::BoxToImage(int x, int y) const {
    // The margin maps to negative coordinates rather than 0. At scale 4, box x 5 gives
    // FloorDiv(-1, 4) = -1, just left of the picture.
    return {FloorDiv(x - kCanvasMargin, Scale()), FloorDiv(y - kCanvasMargin, Scale())};
}

// The test uses the box size, not the image size, so it holds for the picture only while the box
// is the picture plus the margins.
bool TImageForm::InsideImage(int x, int y) const {
    return x > kCanvasMargin - 1 && x < pbImage->width() - kCanvasMargin && y > kCanvasMargin - 1 && y < pbImage->height() - kCanvasMargin;
}

int TImageForm::HandleAt(int x, int y) const {
    const int w = pbImage->width();
    const int h = pbImage->height();
    // Points outside the box, or on the picture itself, have no handle.
    if (x < 0 || y < 0 || x >= w || y >= h || InsideImage(x, y)) return 0;
    // Column 0 is the left margin, 2 is the right margin, and 1 is within 3 pixels of the middle;
    // anything else in a margin is not a handle. For a box 140 wide the middle band is x 67 to 73.
    const int col = x < kCanvasMargin ? 0 : x >= w - kCanvasMargin ? 2 : std::abs(x - w / 2) <= 3 ? 1 : -1;
    const int row = y < kCanvasMargin ? 0 : y >= h - kCanvasMargin ? 2 : std::abs(y - h / 2) <= 3 ? 1 : -1;
    if (col < 0 || row < 0) return 0;
    // Handles are numbered row by row, from 1 at top-left to 8 at bottom-right. The same numbers
    // index the cursor table in UpdateCursor and select the moved edges in UpdateCanvasResize.
    static constexpr int kHandles[3][3] = {{1, 2, 3}, {4, 0, 5}, {6, 7, 8}};
    return kHandles[row][col];
}

platform::LRESULT TImageForm::OnBoxMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    using namespace platform;
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    // Mouse messages carry Shift and Ctrl in wParam but not Alt, so Alt is read from the key
    // state.
    const int mouseShift = (wParam & MK_SHIFT ? ksShift : 0) | (wParam & MK_CONTROL ? ksCtrl : 0) |
                           (GetKeyState(VK_MENU) < 0 ? ksAlt : 0);
    // For key messages wParam is the key code, so all three modifiers come from GetKeyState. A
    // negative result means the key is down.
    const int keyShift = (GetKeyState(VK_SHIFT) < 0 ? ksShift : 0) | (GetKeyState(VK_CONTROL) < 0 ? ksCtrl : 0) |
                         (GetKeyState(VK_MENU) < 0 ? ksAlt : 0);
    switch (message) {
    case WM_LBUTTONDOWN: MouseDown(1, x, y, mouseShift); return 0;
    case WM_RBUTTONDOWN: MouseDown(2, x, y, mouseShift); return 0;
    case WM_MOUSEMOVE: MouseMove(x, y, mouseShift); return 0;
    case WM_LBUTTONUP: MouseUp(1, x, y, mouseShift); return 0;
    case WM_RBUTTONUP: MouseUp(2, x, y, mouseShift); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: KeyDown(static_cast<int>(wParam), keyShift); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: KeyUp(static_cast<int>(wParam), keyShift); return 0;
    // This asks for every key, so arrows, Tab, Enter and Escape reach KeyDown instead of being
    // used for dialog navigation.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    default: return pbImage->DefWindowProc(message, wParam, lParam);
    }
}

void TImageForm::MouseDown(int button, int x, int y, int shift) {
    shift_ = shift;
    lastMouse_ = {x, y};
    // Focus goes to the box so that the keys that follow reach KeyDown.
    pbImage->setFocus();
    // A press during a canvas resize is ignored; the release ends the resize instead.
    if (resizing_) return;
    Guarded([&] {
        if (InsideImage(x, y)) {
            ImagePress(button, BoxToImage(x, y));
        } else if (const int handle = HandleAt(x, y); handle && button == 1) {
            StartCanvasResize(handle, x, y);
        }
    });
    // The whole box is repainted after any press, whatever the press did.
    UpdateAnts();
    pbImage->update();
}

void TImageForm::MouseMove(int x, int y, int shift) {
    lastMouse_ = {x, y};
    shift_ = shift;
    // While the canvas is being resized, only the rubber band and the size status follow the
    // pointer.
    if (resizing_) {
        UpdateCanvasResize(x, y);
        return;
    }
    const Point p = BoxToImage(x, y);
    // The status pane shows image coordinates, or "-1, -1" when the pointer is off the picture.
    mainForm_.Panes.DrawStatus = InsideImage(x, y) ? std::to_string(p.x) + ", " + std::to_string(p.y) : "-1, -1";
    mainForm_.PanesChanged();
    UpdateCursor(x, y);
    // Only a held press or a live polygon follows the pointer. A released line or shape keeps its
    // points until the next press commits or cancels it.
    if (inOperation_ && (pressing_ || polygon_)) {
        Guarded([&] { ImageMove(p); });
        pbImage->update();
    }
}

void TImageForm::MouseUp(int button, int x, int y, int shift) {
    lastMouse_ = {x, y};
    shift_ = shift;
    // Releasing either button ends a canvas resize and accepts it.
    if (resizing_) {
        Guarded([&] { EndCanvasResize(true); });
        return;
    }
    // Only the release of the button that started the operation ends the press.
    if (!inOperation_ || !pressing_ || button != button_) return;
    // pressing_ is cleared before the tool is handled. A polygon therefore stays live with
    // polygon_ still set and keeps following the pointer.
    pressing_ = false;
    Guarded([&] {
        switch (opTool_) {
        case dtErase:
        case dtPencil: Commit(); break;
        case dtSelect: EndOperation(); break;
        case dtText:
            EndOperation();
            // A click without a drag leaves no selection, so no text frame is placed.
            if (!selection_.IsEmpty()) PlaceTextFrame();
            break;
        default: break;  // lines, shapes and polygons stay live
        }
    });
    UpdateAnts();
    pbImage->update();
}

void TImageForm::UpdateCursor(int x, int y) {
    // This is indexed by HandleAt: 0 is the arrow, 1 and 8 are one diagonal, 3 and 6 the other, 2
    // and 7 vertical, and 4 and 5 horizontal.
    static constexpr Qt::CursorShape kHandleCursors[9] = {
        Qt::ArrowCursor,    Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeHorCursor,  Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeFDiagCursor};
    if (!InsideImage(x, y)) {
        pbImage->setCursor(kHandleCursors[HandleAt(x, y)]);
        return;
    }
    const Point p = BoxToImage(x, y);
    const int tool = mainForm_.Panes.Tool;
    // The closing ring takes priority over every tool cursor while a polygon can be closed.
    if (CanClosePolygon())
        pbImage->setCursor(snapCursor_);
    else if (tool == dtSelect && selection_.Contains(p.x, p.y))
        pbImage->setCursor(Qt::SizeAllCursor);
    else if (tool == dtErase)
        pbImage->setCursor(eraseCursor_);
    else if (tool == dtFill)
        pbImage->setCursor(Qt::PointingHandCursor);
    else
        pbImage->setCursor(Qt::CrossCursor);
}

void TImageForm::BuildCursors() {
    // The eraser: a square of its zoomed size; closing a polygon: a ring.
    const int side = std::clamp((2 * mainForm_.Panes.EraserSize + 4) * Scale(), 4, 64);
    // Two extra pixels hold a black outline with a white one inside it, so the square shows on any
    // colour.
    QPixmap square(side + 2, side + 2);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, side + 1, side + 1);
        painter.setPen(Qt::white);
        painter.drawRect(1, 1, side - 1, side - 1);
    }
    // The hotspot is the square's centre.
    eraseCursor_ = QCursor(square, side / 2 + 1, side / 2 + 1);
    QPixmap ring(17, 17);
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        painter.setPen(Qt::black);
        painter.drawEllipse(1, 1, 14, 14);
        painter.drawPoint(8, 8);
    }
    // The ring's hotspot is its centre point at (8, 8).
    snapCursor_ = QCursor(ring, 8, 8);
}

// ---- keys

void TImageForm::KeyDown(int key, int shift) {
    using namespace platform;
    // The modifier being pressed counts as held for this key.
    if (key == VK_SHIFT) shift |= ksShift;
    if (key == VK_CONTROL) shift |= ksCtrl;
    if (key == VK_MENU) shift |= ksAlt;
    shift_ = shift;
    Guarded([&] {
        switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
            // A shape being dragged follows the modifiers; a released one keeps its points.
            if (inOperation_ && (pressing_ || polygon_) && (IsShapeTool(opTool_) || polygon_)) {
                SnapCurrentPoint();
                RedrawLive();
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            // The pointer moves by one image pixel and acts as the mouse.
            const int s = Scale();
            // An arrow moves the pointer by one image pixel, which is s box pixels. It moves the
            // system cursor too, then runs MouseMove so the status, cursor and any live drag
            // follow. No button is pressed.
            lastMouse_.x += key == VK_LEFT ? -s : key == VK_RIGHT ? s : 0;
            lastMouse_.y += key == VK_UP ? -s : key == VK_DOWN ? s : 0;
            QCursor::setPos(pbImage->mapToGlobal(QPoint(lastMouse_.x, lastMouse_.y)));
            MouseMove(lastMouse_.x, lastMouse_.y, shift);
            break;
        }
        // Enter accepts a canvas resize, or otherwise commits whatever is live.
        case VK_RETURN:
            if (resizing_)
                EndCanvasResize(true);
            else
                CommitAll();
            break;
        case VK_ESCAPE:
            if (resizing_) {
                EndCanvasResize(false);
            } else if (inOperation_) {
                CancelOperation();
                if (!floating_) ClearSelection();
            } else {
                // With nothing live, Escape puts back the image from before the lift or paste,
                // then drops the selection.
                CancelFloat();
                ClearSelection();
            }
            break;
        // Ctrl+D commits a float that is not being dragged and then deselects. A float still being
        // dragged keeps its selection.
        case 'D':
            if (shift & ksCtrl) {
                if (floating_ && !draggingFloat_) CommitFloat();
                if (!floating_) ClearSelection();
            }
            break;
        // Ctrl with the plus or minus key steps the zoom.
        case VK_OEM_PLUS:
            if (shift & ksCtrl) StepZoom(1);
            break;
        case VK_OEM_MINUS:
            if (shift & ksCtrl) StepZoom(-1);
            break;
        default: break;
        }
    });
    UpdateAnts();
    pbImage->update();
}

void TImageForm::KeyUp(int key, int shift) {
    using namespace platform;
    // The released modifier no longer counts.
    if (key == VK_SHIFT) shift &= ~ksShift;
    if (key == VK_CONTROL) shift &= ~ksCtrl;
    if (key == VK_MENU) shift &= ~ksAlt;
    shift_ = shift;
    if ((key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) && inOperation_ && (pressing_ || polygon_) &&
        (IsShapeTool(opTool_) || polygon_)) {
        Guarded([&] {
            SnapCurrentPoint();
            RedrawLive();
        });
        pbImage->update();
    }
}

// ---- drawing

// The panes may hold a colour the sign cannot show (one kept in the settings from another
// colour type): the picture only ever takes what the sign shows of it.
COLORREF TImageForm::Foreground() const {
    // Colour types above 3 take the RGB colour panes, the others take the sign colour panes. Both
    // pass through ToSignPixel.
    return ToSignPixel(SignColorType > 3 ? mainForm_.Panes.RGBForeColor : mainForm_.Panes.Foreground);
}

COLORREF TImageForm::Background() const {
    return ToSignPixel(SignColorType > 3 ? mainForm_.Panes.RGBBackColor : mainForm_.Panes.Background);
}

// The right button swaps the colours. Right-drawing uses the background colour, and right-erasing
// paints in the foreground colour.
COLORREF TImageForm::Primary() const { return button_ == 2 ? Background() : Foreground(); }
COLORREF TImageForm::Secondary() const { return button_ == 2 ? Foreground() : Background(); }

void TImageForm::ImagePress(int button, Point p) {
    rawPoint_ = p;
    // A line, shape or polygon is still live after its button was released.
    if (inOperation_ && !pressing_) {
        // A live line, shape or polygon: the same button goes on, the other cancels.
        if (button != button_) {
            CancelOperation();
            return;
        }
        if (polygon_) {
            SnapCurrentPoint();  // the press is where the pointer is
            if (CanClosePolygon()) {
                ClosePolygon();
            } else {
                // The last point is duplicated, so the current point is fixed as a vertex and a
                // new current point follows the pointer. For example, {A, B} becomes {A, B, B}.
                points_.push_back(points_.back());  // the current point becomes a vertex
                pressing_ = true;
                RedrawLive();
            }
            return;
        }
        // A new press commits a released line or shape, then goes on to start a new operation at
        // this point.
        Commit();
    }
    // A second button pressed while one is held does nothing.
    if (inOperation_) return;  // another button while one is held

    pressedInSelection_ = !selection_.IsEmpty() && selection_.Contains(p.x, p.y);
    // A press outside a floating bitmap sets it down first.
    if (floating_ && !pressedInSelection_) {
        CommitFloat();
        ClearSelection();
    }
    opTool_ = mainForm_.Panes.Tool;
    button_ = button;
    inOperation_ = true;
    pressing_ = true;
    polygon_ = opTool_ == dtPolygon;
    finalColors_ = false;
    // A shape starts as press point and current point. The whole image is backed up so RedrawLive
    // and CancelOperation can rebuild from it.
    points_ = {p, p};
    pressPoint_ = p;
    backup_ = image_;
    // A stroke or shape changes the document from its first pixel, before it is committed.
    if (opTool_ != dtSelect && opTool_ != dtText) Changed();
    switch (opTool_) {
    case dtSelect:
        if (pressedInSelection_) {
            // A plain drag moves the pixels, a Ctrl-drag copies them.
            if (!floating_) Lift(shift_ & ksCtrl);
            draggingFloat_ = true;
            selectionStart_ = selection_;
        } else {
            // A press outside the selection starts a new selection.
            ClearSelection();
        }
        break;
    case dtText: ClearSelection(); break;
    case dtErase:
    case dtPencil: DrawPoint(p); break;
    case dtFill: {
        DeviceContext dc(image_);
        dc.SelectBrush(Brush::SolidColor(Primary()));
        // This fills the area of the clicked pixel's colour with the primary colour. The fill is
        // then committed at once, so it is never live.
        dc.FloodFill(p.x, p.y, image_.GetPixel(p.x, p.y), platform::FloodFillType::Surface);
        Commit();
        break;
    }
    // Lines, shapes and polygons show their ghost right away.
    default: RedrawLive(); break;
    }
}

void TImageForm::ImageMove(Point p) {
    rawPoint_ = p;
    switch (opTool_) {
    case dtSelect:
    case dtText:
        if (draggingFloat_) {
            // The floating bitmap follows the pointer's travel since the press, measured from
            // where the selection was when the drag began.
            selection_ = selectionStart_.Offset(p.x - pressPoint_.x, p.y - pressPoint_.y);
            ComposeFloat();
        } else {
            Rect r = NormalizeRect(pressPoint_.x, pressPoint_.y, p.x, p.y);
            // The +1 makes both end pixels part of the selection, and the result is clipped to the
            // image.
            selection_ = Rect{r.left, r.top, r.right + 1, r.bottom + 1}.Intersect(Bounds(image_));
        }
        break;
    case dtErase:
    case dtPencil:
        // Each move paints only the pixel under the pointer.
        points_.back() = p;
        DrawPoint(p);
        break;
    case dtFill: break;
    default:
        SnapCurrentPoint();
        RedrawLive();
        break;
    }
}

void TImageForm::SnapCurrentPoint() {
    if (points_.size() < 2) return;
    Point end = rawPoint_;
    if (shift_ & ksShift) {
        // The anchor is the previous point: the press point for a shape, or the last vertex for a
        // polygon. Lines and polygons snap with SnapLine, other shapes with SnapSquare.
        const Point anchor = points_[points_.size() - 2];
        end = opTool_ == dtLine || polygon_ ? SnapLine(anchor, end) : SnapSquare(anchor, end);
    }
    // Snapping starts from rawPoint_, so releasing Shift brings back the unsnapped pointer.
    points_.back() = end;
}

void TImageForm::DrawPoint(Point p) {
    if (opTool_ == dtPencil) {
        image_.SetPixel(p.x, p.y, Primary());
        return;
    }
    // The eraser fills from p - half up to, but not including, p + half. With n 1, half is 3 and
    // the square covers p - 3 to p + 2, six pixels per side.
    const int half = mainForm_.Panes.EraserSize + 2;  // a square of side 2n + 4
    DeviceContext(image_).FillRect({p.x - half, p.y - half, p.x + half, p.y + half}, Brush::SolidColor(Secondary()));
}

void TImageForm::RedrawLive() {
    if (!inOperation_ || !(IsShapeTool(opTool_) || polygon_) || points_.size() < 2) return;
    // Each redraw starts from the backup, so the previous ghost disappears.
    image_ = backup_;
    COLORREF pen = Primary();
    COLORREF secondary = Secondary();
    // Ghost colours are used until a commit sets finalColors_.
    if (!finalColors_) {
        pen = GetGhostColor(pen);
        secondary = GetGhostColor(secondary);
    }
    // The drawn line width is the pane's value plus one.
    const int width = mainForm_.Panes.LineWidth + 1;
    // Lines, and polygons that are still open, are drawn as a polyline.
    if (opTool_ == dtLine || (polygon_ && !finalColors_)) {
        DeviceContext dc(image_);
        dc.SelectPen({platform::PenStyle::Solid, width, pen});
        dc.Polyline(points_);
        // The end pixel is set separately so that the line's last point shows as well.
        dc.SetPixel(points_.back().x, points_.back().y, pen);
        return;
    }
    const int style = mainForm_.Panes.ShapeStyle;
    // ShapeStyle sets the last two fields. Any non-zero style sets the flag; only style 1 passes
    // the secondary colour, and other styles pass the pen again.
    TShapeStyle shape{pen, width, style != 0, style == 1 ? secondary : pen};
    if (polygon_) {
        // A closed polygon: its vertices without the pointer's point.
        const std::vector<Point> vertices(points_.begin(), points_.end() - 1);
        DrawMergedShape(image_, TShapeKind::Polygon, {}, vertices, shape);
        return;
    }
    const Rect r = NormalizeRect(points_[0].x, points_[0].y, points_[1].x, points_[1].y);
    const TShapeKind kind = opTool_ == dtRectangle ? TShapeKind::Rectangle
                            : opTool_ == dtEllipse ? TShapeKind::Ellipse
                                                   : TShapeKind::RoundRect;
    // The +1 makes the shape include the pointer's pixel.
    DrawMergedShape(image_, kind, {r.left, r.top, r.right + 1, r.bottom + 1}, {}, shape);
}

bool TImageForm::CanClosePolygon() const {
    // This needs at least two fixed vertices plus the pointer's point.
    if (!polygon_ || !inOperation_ || points_.size() <= 2) return false;
    const Point first = ImageToBox(points_[0].x, points_[0].y);
    // Distance is measured from the centre of the first vertex's zoomed pixel. At scale 8 with the
    // vertex at box (46, 46), the centre is 50, and the polygon closes for pointer x and y from 42
    // to 58.
    const int half = Scale() / 2;
    return std::abs(lastMouse_.x - first.x - half) <= kCloseDistance &&
           std::abs(lastMouse_.y - first.y - half) <= kCloseDistance;
}

void TImageForm::ClosePolygon() {
    // The final polygon is drawn filled in its real colours, recorded, and the operation ends.
    finalColors_ = true;
    RedrawLive();
    RecordImageChange();
    EndOperation();
}

void TImageForm::Commit() {
    if (!inOperation_) return;
    if (polygon_) {
        ClosePolygon();
        return;
    }
    switch (opTool_) {
    case dtSelect:
    // A selection is recorded only when a float is committed.
    case dtText: break;  // a selection changes no pixel
    case dtErase:
    case dtPencil:
    case dtFill: RecordImageChange(); break;
    default:
        // The shape is redrawn in its real colours before the change is recorded.
        finalColors_ = true;
        RedrawLive();
        RecordImageChange();
        break;
    }
    EndOperation();
}

// The backup and the selection survive, and the ants restart if a selection is left.
void TImageForm::EndOperation() {
    inOperation_ = false;
    pressing_ = false;
    polygon_ = false;
    finalColors_ = false;
    draggingFloat_ = false;
    points_.clear();
    UpdateAnts();
}

void TImageForm::CancelOperation() {
    if (!inOperation_) return;
    // A cancelled float drag returns to where the drag began.
    if (draggingFloat_) {
        selection_ = selectionStart_;
        ComposeFloat();
    } else if (opTool_ != dtSelect && opTool_ != dtText) {
        // Strokes and shapes are wiped by going back to the image taken at the press.
        image_ = backup_;
    }
    EndOperation();
}

void TImageForm::CommitAll() {
    if (inOperation_) Commit();
    CommitFloat();
}

// ---- the selection

void TImageForm::ClearSelection() {
    // The float is committed first, so its pixels stay where they are shown.
    CommitFloat();
    RemoveTextFrame();
    selection_ = {};
    UpdateAnts();
    pbImage->update();
}

void TImageForm::Lift(bool copy) {
    // Only the part of the selection that lies on the image is lifted.
    const Rect r = selection_.Intersect(Bounds(image_));
    if (r.IsEmpty()) return;
    // beforeFloat_ lets CancelFloat undo the lift. floatBase_ is the image left behind, with a
    // hole of background colour unless copying.
    beforeFloat_ = image_;
    floatBase_ = image_;
    if (!copy) DeviceContext(floatBase_).FillRect(r, Brush::SolidColor(Background()));
    float_ = CopyArea(image_, r);
    selection_ = r;
    floating_ = true;
    ComposeFloat();
    Changed();
}

void TImageForm::FloatBitmap(Bitmap bitmap, int x, int y) {
    // When a float already exists, the earlier base and pre-float image are kept. The new bitmap
    // replaces the old one over the same base, and Escape still returns to before the first lift.
    if (!floating_) {
        beforeFloat_ = image_;
        floatBase_ = image_;
    }
    selection_ = {x, y, x + bitmap.Width(), y + bitmap.Height()};
    float_ = std::move(bitmap);
    floating_ = true;
    ComposeFloat();
    Changed();
}

void TImageForm::ComposeFloat() {
    if (!floating_) return;
    // Each composition starts from the base, so the bitmap leaves no trail as it moves.
    image_ = floatBase_;
    DeviceContext dc(image_);
    const int w = float_.Width();
    const int h = float_.Height();
    // In fill mode 1, pixels of the background colour let the base show through.
    if (mainForm_.Panes.FillMode == 1)
        dc.TransparentBlt(selection_.left, selection_.top, w, h, float_, 0, 0, w, h, ToSignPixel(Background()));
    else
        dc.BitBlt(selection_.left, selection_.top, w, h, float_, 0, 0);
    UpdateAnts();
    pbImage->update();
}

void TImageForm::CommitFloat() {
    if (!floating_) return;
    floating_ = false;
    draggingFloat_ = false;
    // image_ already holds the composition, so committing only records it and drops the float
    // state.
    RecordImageChange();
    UpdateAnts();
}

void TImageForm::CancelFloat() {
    if (!floating_) return;
    floating_ = false;
    draggingFloat_ = false;
    image_ = beforeFloat_;
    // The pre-float image can be smaller than the current one after a paste enlarged it, so the
    // layout is redone.
    Layout();
}

void TImageForm::PlaceTextFrame() {
    RemoveTextFrame();
    const int s = Scale();
    textFrame_ = new TResizeFrame(pbImage);
    textFrame_->SetDragPointSize(3);
    textFrame_->SetDragPointColor(0xFFFFFF);
    textFrame_->SetFrameColor(0xFFFF00);
    textFrame_->Tracking = true;
    textFrame_->Movable = true;
    // The frame can shrink to no less than one image pixel plus its 3-pixel border on each side.
    textFrame_->SizeConstraints.minWidth = s + 6;
    textFrame_->SizeConstraints.minHeight = s + 6;
    const Point tl = ImageToBox(selection_.left, selection_.top);
    const Point br = ImageToBox(selection_.right, selection_.bottom);
    // The frame sits 3 box pixels outside the selection on each side.
    textFrameStart_ = {tl.x - 3, tl.y - 3, br.x + 3, br.y + 3};
    textFrame_->setGeometry(textFrameStart_.left, textFrameStart_.top, textFrameStart_.Width(), textFrameStart_.Height());
    // Moves go by whole image pixels and keep the frame's inside on the picture.
    textFrame_->OnDragingBorder = [this](TResizeFrame*, int code, int& dx, int& dy) {
        const int s = Scale();
        // Drag deltas round to the nearest whole image pixel. At scale 4, a dx of 6 becomes 8 and
        // a dx of 5 becomes 4.
        dx = FloorDiv(dx + s / 2, s) * s;
        dy = FloorDiv(dy + s / 2, s) * s;
        const Rect& b = textFrameStart_;
        // These limits keep the frame's inside, its bounds less 3 pixels, between the margin and
        // the picture's far edge.
        const int minX = kCanvasMargin - (b.left + 3);
        const int maxX = kCanvasMargin + image_.Width() * s - (b.right - 3);
        const int minY = kCanvasMargin - (b.top + 3);
        const int maxY = kCanvasMargin + image_.Height() * s - (b.bottom - 3);
        if (code & rfMove) {
            dx = std::clamp(dx, minX, maxX);
            dy = std::clamp(dy, minY, maxY);
            return;
        }
        // A resize limits only the edges being dragged.
        if (code & rfLeft) dx = std::max(dx, minX);
        if (code & rfRight) dx = std::min(dx, maxX);
        if (code & rfTop) dy = std::max(dy, minY);
        if (code & rfBottom) dy = std::min(dy, maxY);
    };
    textFrame_->OnFinishResize = [this](TResizeFrame* frame) {
        // The new bounds become the start for the next drag. The selection is the frame's inside
        // in image pixels, with the right and bottom exclusive.
        textFrameStart_ = frame->Bounds();
        const Point a = BoxToImage(textFrameStart_.left + 3, textFrameStart_.top + 3);
        const Point b = BoxToImage(textFrameStart_.right - 3, textFrameStart_.bottom - 3);
        selection_ = {a.x, a.y, b.x, b.y};
        pbImage->update();
    };
    textFrame_->show();
}

void TImageForm::RemoveTextFrame() {
    if (!textFrame_) return;
    textFrame_->hide();
    // The widget is deleted later by the event loop; the pointer is cleared now so that nothing
    // uses it.
    textFrame_->deleteLater();
    textFrame_ = nullptr;
}

// ---- tools

void TImageForm::ToolChanged(int tool, int change) {
    (void)tool;  // the main window's panes hold it
    Guarded([&] {
        switch (change) {
        // Clicking the same tool again sets down the float, drops the selection unless an
        // operation is live, and closes a live polygon.
        case 0:
            CommitFloat();
            if (!inOperation_) ClearSelection();
            if (polygon_) ClosePolygon();
            break;
        case 1:
            // Another tool: what is drawn so far stays drawn.
            CommitAll();
            ClearSelection();
            [[fallthrough]];
        case 3:
            // Cursors are rebuilt for the new eraser size or zoom, and a live shape is redrawn
            // with the new colours or width.
            BuildCursors();
            RedrawLive();
            break;
        default: break;
        }
    });
    pbImage->update();
}

// ---- the canvas

Rect TImageForm::CanvasScreenRect(const Rect& r) const {
    const Point tl = ImageToBox(r.left, r.top);
    const Point br = ImageToBox(r.right, r.bottom);
    const QPoint at = pbImage->pos();
    // The rectangle is in the parent's coordinates, because the rubber band is a child of the
    // box's parent. It lies one pixel outside the picture's edge.
    return {at.x() + tl.x - 1, at.y() + tl.y - 1, at.x() + br.x + 1, at.y() + br.y + 1};
}

void TImageForm::StartCanvasResize(int handle, int x, int y) {
    // The float and any live shape are committed first, so the resize works on final pixels.
    CommitAll();
    ClearSelection();
    backup_ = image_;
    resizing_ = true;
    handle_ = handle;
    resizeStart_ = {x, y};
    canvas_ = Bounds(image_);
    // The rubber band is a child of the box's parent, so it can extend past the box.
    rubberBand_ = std::make_unique<TDragFrame>(pbImage->parentWidget());
    rubberBand_->SetColor(0xFFFFFF);
    UpdateCanvasResize(x, y);
    rubberBand_->show();
    rubberBand_->raise();
}

void TImageForm::UpdateCanvasResize(int x, int y) {
    const int s = Scale();
    // Pointer travel is converted to whole image pixels, rounding down.
    const int dx = FloorDiv(x - resizeStart_.x, s);
    const int dy = FloorDiv(y - resizeStart_.y, s);
    const int w = image_.Width();
    const int h = image_.Height();
    Rect r{0, 0, w, h};
    // The dragged edges follow the pointer in whole pixels; the canvas keeps one pixel.
    if (handle_ == 1 || handle_ == 4 || handle_ == 6) r.left = std::min(dx, w - 1);
    if (handle_ == 3 || handle_ == 5 || handle_ == 8) r.right = std::max(w + dx, 1);
    if (handle_ == 1 || handle_ == 2 || handle_ == 3) r.top = std::min(dy, h - 1);
    if (handle_ == 6 || handle_ == 7 || handle_ == 8) r.bottom = std::max(h + dy, 1);
    // A size the raster cannot hold keeps the last valid canvas.
    if (FitsRaster(r.Width(), r.Height())) canvas_ = r;
    const Rect band = CanvasScreenRect(canvas_);
    rubberBand_->setGeometry(band.left, band.top, band.Width(), band.Height());
    mainForm_.Panes.DrawStatus = std::to_string(canvas_.Width()) + " x " + std::to_string(canvas_.Height());
    mainForm_.PanesChanged();
}

void TImageForm::EndCanvasResize(bool accept) {
    rubberBand_.reset();
    resizing_ = false;
    // A cancel, or a canvas equal to the image, changes nothing.
    if (!accept || canvas_ == Bounds(image_)) return;
    // Dragging a left or top handle adds or takes columns or rows on that side.
    Bitmap canvas(canvas_.Width(), canvas_.Height(), image_.BitsPerPixel(), image_.GetPalette());
    DeviceContext dc(canvas);
    dc.FillRect(Bounds(canvas), Brush::SolidColor(Background()));
    // The old picture is drawn offset by -left and -top. With left -4 it lands at x 4, behind four
    // new background columns; with left 3, three columns are dropped.
    dc.BitBlt(-canvas_.left, -canvas_.top, image_.Width(), image_.Height(), image_, 0, 0);
    image_ = std::move(canvas);
    RecordImageChange();
    Layout();
}

// ---- edit commands

void TImageForm::SelectAll() {
    CommitAll();
    ClearSelection();
    // Select All also switches the main window to the select tool.
    mainForm_.Panes.Tool = dtSelect;
    mainForm_.PanesChanged();
    selection_ = Bounds(image_);
    UpdateAnts();
    pbImage->update();
}

void TImageForm::CopyToClipboard() {
    // Nothing is copied during an operation or without a selection.
    if (inOperation_ || selection_.IsEmpty()) return;
    Bitmap piece = floating_ ? float_ : CopyArea(image_, selection_.Intersect(Bounds(image_)));
    if (piece.IsEmpty()) return;
    ToSignFormat(piece);
    platform::ClipboardContent content;
    content.SetBitmap(piece);
    platform::Clipboard::Set(content);
    // The wait cursor shows for 50 ms as feedback that the copy happened.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(50, [] { QApplication::restoreOverrideCursor(); });
}

void TImageForm::CutToClipboard() {
    if (inOperation_ || selection_.IsEmpty()) return;
    CopyToClipboard();
    // The cut lifts the selection with its place cleared to the background, then fills the float
    // with the background; the float stays selected.
    FillSelection(1);
}

void TImageForm::PasteFromClipboard() {
    std::optional<Bitmap> pasted = platform::Clipboard::GetBitmap();
    if (!pasted || pasted->IsEmpty()) return;
    // The image grows to hold a larger paste, within the raster limit.
    const int w = std::max(image_.Width(), pasted->Width());
    const int h = std::max(image_.Height(), pasted->Height());
    if (!FitsRaster(w, h)) {
        platform::MessageBox(this, RasterLimitMessage(), "Paste", platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    CommitAll();
    ClearSelection();
    mainForm_.Panes.Tool = dtSelect;
    mainForm_.PanesChanged();
    ToSignFormat(*pasted);
    // The pre-float image is taken before any growth, so Escape also restores the old size.
    beforeFloat_ = image_;
    if (w > image_.Width() || h > image_.Height()) {
        Bitmap larger(w, h, image_.BitsPerPixel(), image_.GetPalette());
        DeviceContext dc(larger);
        dc.FillRect(Bounds(larger), Brush::SolidColor(Background()));
        dc.BitBlt(0, 0, image_.Width(), image_.Height(), image_, 0, 0);
        image_ = std::move(larger);
        Layout();
    }
    floatBase_ = image_;
    floating_ = true;
    // The paste floats at the top-left corner of the image.
    selection_ = Bounds(*pasted);
    float_ = std::move(*pasted);
    ComposeFloat();
    Changed();
}

void TImageForm::FillSelection(int tag) {
    if (inOperation_) return;
    const COLORREF color = tag == 0 ? Foreground() : Background();
    if (!floating_) {
        // With no selection, the whole image is filled.
        if (selection_.IsEmpty()) selection_ = Bounds(image_);
        Lift(false);
    }
    // Lift leaves nothing floating when the selection misses the image.
    if (!floating_) return;
    float_.Fill(color);
    ComposeFloat();
}

void TImageForm::Transform(int tag) {
    if (inOperation_) return;
    if (!floating_) {
        if (selection_.IsEmpty()) selection_ = Bounds(image_);
        Lift(false);
    }
    if (!floating_) return;
    // The result keeps the old selection's centre.
    const Rect old = selection_;
    Bitmap turned = TransformBitmap(float_, tag);
    // The result is centred on the old selection. Turning {10, 10, 30, 20} (20 x 10) by 90 degrees
    // gives 10 x 20 placed at x 15, y 5.
    const int x = old.left + old.Width() / 2 - turned.Width() / 2;
    const int y = old.top + old.Height() / 2 - turned.Height() / 2;
    FloatBitmap(std::move(turned), x, y);
}

void TImageForm::ImageProperties(int mode) {
    if (inOperation_) return;
    TImagePropDlg dialog(this);
    dialog.SetBackgroundColor(Background());
    dialog.HasSelection = !selection_.IsEmpty();
    dialog.Provider = [this](int scope, Bitmap& bitmap) {
        // Scope 1 with a selection gives the dialog the selected pixels; otherwise it gets the
        // whole picture.
        if (scope == 1 && !selection_.IsEmpty())
            bitmap = floating_ ? float_ : CopyArea(image_, selection_.Intersect(Bounds(image_)));
        else
            bitmap = image_;
    };
    if (!dialog.Execute(mode)) return;
    Bitmap result;
    dialog.Apply(result);
    if (dialog.GetScope() == 0 && frames_.Count() > 1) {
        // The whole animation: every frame takes the new size, each with its undo record
        // (the shown frame's last, and it stays shown while they are undone), so that the
        // frames stay one size as the GIF keeps them.
        CommitFloat();
        ClearSelection();
        for (int i = 0; i < frames_.Count(); ++i) {
            // The shown frame is skipped here, because image_ holds it and it is recorded after
            // the loop.
            if (i == current_) continue;
            TAnimFrame& frame = frames_.GetFrame(i);
            Bitmap resized;
            dialog.Apply(frame.Bitmap, resized);
            journal_->WriteImage(i, frame.Bitmap, resized, current_);
            frame.Bitmap = std::move(resized);
        }
        image_ = std::move(result);
        RecordImageChange();
        Changed();
        Layout();
        UpdateAnimPanel();
        return;
    }
    if (dialog.GetScope() == 0) {
        // The whole picture takes the new size.
        CommitFloat();
        ClearSelection();
        // The result floats over a background canvas of its own size, so it can still be moved
        // before it is committed. beforeFloat_ lets Escape restore the old picture.
        beforeFloat_ = image_;
        Bitmap canvas(result.Width(), result.Height(), image_.BitsPerPixel(), image_.GetPalette());
        canvas.Fill(Background());
        image_ = canvas;
        floatBase_ = std::move(canvas);
        floating_ = true;
        selection_ = Bounds(result);
        float_ = std::move(result);
        ComposeFloat();
        Changed();
        Layout();
        return;
    }
    // For the selection scope, the selection is lifted and its float replaced by the result at the
    // same top-left corner.
    if (!floating_) Lift(false);
    FloatBitmap(std::move(result), selection_.left, selection_.top);
}
