/*
 * Draws into the Bitmap a DeviceContext has selected, keeping its drawing state (pen, brush,
 * colours, mix and fill modes, clip, viewport origin, current point) in s_, which SaveDC and
 * RestoreDC push and pop as a stack. Logical coordinates are shifted by the viewport origin into
 * device coordinates, and drawing is limited to DeviceClip, the bitmap's bounds narrowed by any
 * clip rectangle. LinePainter walks pen lines with Bresenham steps, applying dashes or a round
 * stamp; DrawShape rasterises rectangles and ellipses with InsideRoundRect, and Polygon fills by
 * scanlines before tracing its outline. Plot is where the mix mode is applied, and StretchCore
 * carries out every blit.
 */
#include "platform/gdi/device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Pixel (x, y) lies in the box with rounded corners of ew x eh (ellipse axes); the test
// is made at the pixel's centre in doubled coordinates, so it is exact in integers.
bool InsideRoundRect(int x, int y, const Rect& box, int ew, int eh) {
    // The box is half-open: right and bottom are outside.
    if (!box.Contains(x, y)) return false;
    // Corner axes larger than the box are clamped to it, so an ellipse the size of the box is the
    // largest corner.
    ew = std::min(ew, box.Width());
    eh = std::min(eh, box.Height());
    // A zero axis means square corners.
    if (ew <= 0 || eh <= 0) return true;
    // In doubled units a pixel's centre x + 0.5 becomes 2x + 1 and a semi-axis ew / 2 becomes ew.
    long long px = 2LL * x + 1, py = 2LL * y + 1;
    // Centres of the corner ellipses in doubled units; dx and dy are how far the pixel lies beyond
    // them, and 0 in the middle bands.
    long long leftC = 2LL * box.left + ew, rightC = 2LL * box.right - ew;
    long long topC = 2LL * box.top + eh, bottomC = 2LL * box.bottom - eh;
    long long dx = px < leftC ? px - leftC : px > rightC ? px - rightC : 0;
    long long dy = py < topC ? py - topC : py > bottomC ? py - bottomC : 0;
    // Pixels in the cross-shaped middle bands are inside without the ellipse test.
    if (dx == 0 || dy == 0) return true;
    long long a = ew, b = eh;
    // Ellipse test in integers: in box {0,0,4,4} with axes 4, pixel (0,0) has dx = dy = -3 and 288
    // > 256, so it is out, while (1,0) has dx = -1 and 160 <= 256, so it is in.
    return dx * dx * b * b + dy * dy * a * a <= a * a * b * b;
}

// Swaps the coordinates so left <= right and top <= bottom.
Rect Normalized(int left, int top, int right, int bottom) {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Runs in dots that alternate on and off, starting on; Solid, Null and any other style get the
// empty pattern and draw solid.
const std::vector<int>& DashPattern(PenStyle style) {
    static const std::vector<int> none, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
        case PenStyle::Dash: return dash;
        case PenStyle::Dot: return dot;
        case PenStyle::DashDot: return dashDot;
        case PenStyle::DashDotDot: return dashDotDot;
        default: return none;
    }
}

}  // namespace

// Draws pen lines in device coordinates, carrying the dash position from one segment
// to the next as a polyline does.
class LinePainter {
public:
    // The clip is read once here, so a painter sees the state at its construction; with no pen, no
    // bitmap or an empty clip it stays inactive and Segment does nothing.
    explicit LinePainter(DeviceContext& dc) : dc_(dc), clip_(dc.DeviceClip()) {
        const Pen& pen = dc.s_.pen;
        active_ = pen.style != PenStyle::Null && dc.bitmap_ && !clip_.IsEmpty();
        if (!active_) return;
        // Colours become raw values once per painter rather than once per dot.
        penRaw_ = dc.bitmap_->RawFromColor(pen.color);
        bkRaw_ = dc.bitmap_->RawFromColor(dc.s_.bkColor);
        opaqueGaps_ = dc.s_.bkMode == BackgroundMode::Opaque;
        // Widths below 1 count as 1; dashes apply only to one-pixel pens, and wider pens are
        // always solid.
        int width = std::max(1, pen.width);
        if (width == 1) {
            pattern_ = &DashPattern(pen.style);
        } else {
            // A wide pen is a round stamp.
            Rect box{-width / 2, -width / 2, -width / 2 + width, -width / 2 + width};
            // The stamp is a disc centred on the dot: width 3 covers box {-1,-1,2,2} and width 4
            // covers {-2,-2,2,2}.
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    if (InsideRoundRect(x, y, box, width, width)) stamp_.push_back({x, y});
        }
    }

    // Bresenham walk from (x0, y0) to (x1, y1); includeLast decides whether the end point is
    // drawn, so joined segments draw a shared vertex only once.
    void Segment(int x0, int y0, int x1, int y1, bool includeLast) {
        if (!active_) return;
        // dy is kept negative, which lets one error term cover both axes.
        long long dx = std::llabs(static_cast<long long>(x1) - x0), dy = -std::llabs(static_cast<long long>(y1) - y0);
        // A segment that cannot reach the clip is skipped whole (its dashes still count),
        // so a line far outside the bitmap costs nothing.
        int reach = stamp_.empty() ? 0 : dc_.s_.pen.width;
        // The margin is the pen width for stamped lines, more than the stamp's half-width, and 0
        // for thin pens.
        if (std::max(x0, x1) + reach < clip_.left || std::min(x0, x1) - reach >= clip_.right ||
            std::max(y0, y1) + reach < clip_.top || std::min(y0, y1) - reach >= clip_.bottom) {
            // A segment takes max(|dx|, |dy|) steps plus its end point when included: (0,0) to
            // (5,2) without the end point is 5 dots.
            SkipDots(std::max(dx, -dy) + (includeLast ? 1 : 0));
            return;
        }
        int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        long long err = dx + dy;
        while (true) {
            bool last = x0 == x1 && y0 == y1;
            if (last && !includeLast) break;
            Dot(x0, y0);
            if (last) break;
            // Each step moves in x, in y or both, whichever keeps the error term closest to the
            // ideal line.
            long long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

private:
    // Moves the dash position on as count dots would.
    void SkipDots(long long count) {
        // Solid pens have no dash position to track.
        if (!pattern_ || pattern_->empty()) return;
        long long cycle = 0;
        for (int n : *pattern_) cycle += n;
        // A whole cycle brings the position back to the same entry and run, so only the remainder
        // needs stepping.
        count %= cycle;
        while (count-- > 0) {
            if (++run_ >= (*pattern_)[index_]) {
                run_ = 0;
                index_ = (index_ + 1) % pattern_->size();
            }
        }
    }

    void Dot(int x, int y) {
        if (!stamp_.empty()) {
            // Stamp dots ignore dashes; Plot checks each stamped pixel against the clip.
            for (const Point& p : stamp_) dc_.Plot(clip_, x + p.x, y + p.y, penRaw_);
            return;
        }
        if (pattern_ && !pattern_->empty()) {
            // Even entries are dashes and odd ones gaps, and the state is read before advancing:
            // with {3, 3} dots 0 to 2 are drawn and 3 to 5 skipped.
            bool on = (index_ % 2) == 0;
            if (++run_ >= (*pattern_)[index_]) {
                run_ = 0;
                index_ = (index_ + 1) % pattern_->size();
            }
            if (!on) {
                // In opaque mode gaps take the background colour; in transparent mode they leave
                // the pixels alone.
                if (opaqueGaps_) dc_.Plot(clip_, x, y, bkRaw_);
                return;
            }
        }
        dc_.Plot(clip_, x, y, penRaw_);
    }

    DeviceContext& dc_;
    Rect clip_;
    bool active_ = false;
    bool opaqueGaps_ = false;
    uint32_t penRaw_ = 0;
    uint32_t bkRaw_ = 0;
    const std::vector<int>* pattern_ = nullptr;
    // index_ is the current pattern entry and run_ the dots already spent in it; both carry from
    // one segment to the next.
    size_t index_ = 0;
    int run_ = 0;
    std::vector<Point> stamp_;
};

// Returns the previous bitmap so the caller can select it back; the clip is dropped because it was
// set for the old bitmap.
Bitmap* DeviceContext::SelectBitmap(Bitmap* bitmap) {
    Bitmap* old = bitmap_;
    bitmap_ = bitmap;
    // Only the current state loses its clip; states saved with SaveDC keep theirs.
    s_.clipped = false;
    return old;
}

Pen DeviceContext::SelectPen(const Pen& pen) {
    Pen old = s_.pen;
    s_.pen = pen;
    return old;
}

Brush DeviceContext::SelectBrush(const Brush& brush) {
    Brush old = s_.brush;
    s_.brush = brush;
    return old;
}

// The swap leaves the previously selected font in font, which is returned.
std::shared_ptr<Font> DeviceContext::SelectFont(std::shared_ptr<Font> font) {
    std::swap(s_.font, font);
    return font;
}

Font& DeviceContext::GetFont() {
    if (s_.font) return *s_.font;
    // The default font is made on first use and kept for later calls.
    if (!defaultFont_) defaultFont_ = Font::Create(LogFont{});
    return *defaultFont_;
}

// The high byte is dropped, so kClrInvalid is stored as white (0xFFFFFF).
COLORREF DeviceContext::SetTextColor(COLORREF color) { return std::exchange(s_.textColor, color & 0xFFFFFF); }
COLORREF DeviceContext::SetBkColor(COLORREF color) { return std::exchange(s_.bkColor, color & 0xFFFFFF); }
BackgroundMode DeviceContext::SetBkMode(BackgroundMode mode) { return std::exchange(s_.bkMode, mode); }
MixMode DeviceContext::SetROP2(MixMode mode) { return std::exchange(s_.mix, mode); }
PolyFillMode DeviceContext::SetPolyFillMode(PolyFillMode mode) { return std::exchange(s_.polyFill, mode); }

// The origin is added to each logical coordinate to give device coordinates.
Point DeviceContext::SetViewportOrg(int x, int y) { return std::exchange(s_.origin, Point{x, y}); }

void DeviceContext::SetClipRect(const Rect& rect) {
    Rect r = Normalized(rect.left, rect.top, rect.right, rect.bottom);
    // Stored in device coordinates, so a later SetViewportOrg does not move the clip.
    s_.clip = r.Offset(s_.origin.x, s_.origin.y);
    s_.clipped = true;
}

void DeviceContext::IntersectClipRect(const Rect& rect) {
    Rect r = Normalized(rect.left, rect.top, rect.right, rect.bottom).Offset(s_.origin.x, s_.origin.y);
    // With no clip yet, the rectangle itself becomes the clip.
    s_.clip = s_.clipped ? s_.clip.Intersect(r) : r;
    s_.clipped = true;
}

void DeviceContext::ResetClip() { s_.clipped = false; }

Rect DeviceContext::DeviceClip() const {
    // With no bitmap the clip is empty, so anything drawn through DeviceClip does nothing.
    if (!bitmap_) return {};
    Rect bounds{0, 0, bitmap_->Width(), bitmap_->Height()};
    return s_.clipped ? bounds.Intersect(s_.clip) : bounds;
}

// The device clip shifted back into logical coordinates.
Rect DeviceContext::GetClipBox() const { return DeviceClip().Offset(-s_.origin.x, -s_.origin.y); }

int DeviceContext::SaveDC() {
    saved_.push_back(s_);
    // Returns the new stack depth, which is the level RestoreDC takes to return to this state.
    return static_cast<int>(saved_.size());
}

bool DeviceContext::RestoreDC(int level) {
    int count = static_cast<int>(saved_.size());
    // Positive levels count from the first save (1) and negative ones back from the latest (-1);
    // level 0 is refused.
    int index = level < 0 ? count + level : level - 1;
    if (level == 0 || index < 0 || index >= count) return false;
    s_ = saved_[static_cast<size_t>(index)];
    // The restored state and every state saved after it are removed: after three saves,
    // RestoreDC(2) leaves one saved state.
    saved_.resize(static_cast<size_t>(index));
    return true;
}

void DeviceContext::Plot(const Rect& clip, int x, int y, uint32_t raw) {
    if (!clip.Contains(x, y)) return;
    switch (s_.mix) {
        case MixMode::CopyPen: bitmap_->SetRaw(x, y, raw); break;
        case MixMode::XorPen: {
            uint32_t old = bitmap_->GetRaw(x, y);
            // Under XOR a 32-bit pixel keeps its alpha byte.
            uint32_t keep = bitmap_->BitsPerPixel() == 32 ? 0xFF000000u : 0;  // alpha stays
            bitmap_->SetRaw(x, y, (old ^ (raw & ~keep)));
            break;
        }
        case MixMode::Not: {
            uint32_t old = bitmap_->GetRaw(x, y);
            // Inverts colour bits in true-colour depths and the index in palette depths: a 4-bit
            // index of 3 becomes 12.
            uint32_t bits = bitmap_->BitsPerPixel() >= 24 ? 0xFFFFFFu : (1u << bitmap_->BitsPerPixel()) - 1;
            bitmap_->SetRaw(x, y, old ^ bits);
            break;
        }
    }
}

// The rectangle is in device coordinates; with useMix false it ignores the mix mode and writes raw
// values directly.
void DeviceContext::FillDeviceRect(const Rect& rect, uint32_t raw, bool useMix) {
    Rect clip = DeviceClip();
    Rect r = rect.Intersect(clip);
    if (r.IsEmpty()) return;
    if (useMix && s_.mix != MixMode::CopyPen) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) Plot(clip, x, y, raw);
        return;
    }
    const int bpp = bitmap_->BitsPerPixel();
    if (bpp == 24 || bpp == 32 || bpp == 8) {
        // Whole-byte pixels: the first pixel is set and copied along its row in doubling
        // pieces; the other rows are copies of the first.
        const size_t size = static_cast<size_t>(bpp / 8);
        // For 24 bits and a width of 5 the span is 15 bytes, filled by copies of 3, 6 and 3 bytes.
        const size_t span = static_cast<size_t>(r.Width()) * size;
        bitmap_->SetRaw(r.left, r.top, raw);
        uint8_t* first = bitmap_->Row(r.top) + r.left * size;
        for (size_t done = size; done < span;) {
            const size_t piece = std::min(done, span - done);
            std::memcpy(first + done, first, piece);
            done += piece;
        }
        for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(bitmap_->Row(y) + r.left * size, first, span);
        return;
    }
    // 1- and 4-bit pixels share bytes, so they are set one at a time.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) bitmap_->SetRaw(x, y, raw);
}

COLORREF DeviceContext::GetPixel(int x, int y) const {
    x += s_.origin.x;
    y += s_.origin.y;
    // Points inside the bitmap but outside the clip also answer kClrInvalid.
    if (!DeviceClip().Contains(x, y)) return kClrInvalid;
    return bitmap_->GetPixel(x, y);
}

void DeviceContext::SetPixel(int x, int y, COLORREF color) {
    x += s_.origin.x;
    y += s_.origin.y;
    if (DeviceClip().Contains(x, y)) bitmap_->SetPixel(x, y, color);
}

void DeviceContext::MoveTo(int x, int y) { s_.current = {x, y}; }

void DeviceContext::LineTo(int x, int y) {
    // A new painter per call, so dashes start afresh on each LineTo; the end point is not drawn
    // and becomes the current point in logical coordinates.
    LinePainter painter(*this);
    painter.Segment(s_.current.x + s_.origin.x, s_.current.y + s_.origin.y, x + s_.origin.x, y + s_.origin.y, false);
    s_.current = {x, y};
}

void DeviceContext::Polyline(std::span<const Point> points) {
    // One painter for the whole path, so the dash pattern runs on across vertices; the final point
    // is not drawn and fewer than two points draw nothing.
    LinePainter painter(*this);
    for (size_t i = 1; i < points.size(); ++i)
        painter.Segment(points[i - 1].x + s_.origin.x, points[i - 1].y + s_.origin.y, points[i].x + s_.origin.x,
                        points[i].y + s_.origin.y, false);
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
    const Pen& pen = s_.pen;
    // Only thin dashed pens take this path.
    if (pen.style != PenStyle::Null && pen.style != PenStyle::Solid && pen.width <= 1) {
        // A dashed frame runs round the box as one path, then the inside is filled.
        Rect box = Normalized(left, top, right, bottom);
        if (box.IsEmpty()) return;
        // The fill is inset one pixel inside the frame and honours the mix mode.
        if (s_.brush.style != BrushStyle::Null && bitmap_)
            FillDeviceRect(Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}.Offset(s_.origin.x, s_.origin.y),
                           bitmap_->RawFromColor(s_.brush.color), true);
        // Right and bottom are exclusive, so the path runs through the last pixel column and row.
        Point path[] = {{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                        {box.left, box.bottom - 1}, {box.left, box.top}};
        LinePainter painter(*this);
        // Every segment leaves out its end, and the closing point is the start already drawn; only
        // a 1 x 1 box, whose segments all have zero length, needs the end drawn to show anything.
        for (int i = 1; i < 5; ++i)
            painter.Segment(path[i - 1].x + s_.origin.x, path[i - 1].y + s_.origin.y, path[i].x + s_.origin.x,
                            path[i].y + s_.origin.y, i == 4 && box.Width() == 1 && box.Height() == 1);
        return;
    }
    DrawShape(left, top, right, bottom, 0, 0, false);
}

void DeviceContext::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    // Negative corner sizes count as their magnitude.
    DrawShape(left, top, right, bottom, std::abs(ellipseWidth), std::abs(ellipseHeight), false);
}

// Corner axes equal to the box make the whole shape an ellipse.
void DeviceContext::Ellipse(int left, int top, int right, int bottom) { DrawShape(left, top, right, bottom, 0, 0, true); }

void DeviceContext::DrawShape(int left, int top, int right, int bottom, int ew, int eh, bool ellipse) {
    if (!bitmap_) return;
    Rect box = Normalized(left, top, right, bottom).Offset(s_.origin.x, s_.origin.y);
    if (ellipse) {
        ew = box.Width();
        eh = box.Height();
    }
    Rect clip = DeviceClip();
    Rect area = box.Intersect(clip);
    if (area.IsEmpty()) return;
    // The outline is a band w pixels wide between the box and inner; with a null pen w is 0, inner
    // equals the box and everything inside is brush.
    int w = s_.pen.style == PenStyle::Null ? 0 : std::max(1, s_.pen.width);
    Rect inner{box.left + w, box.top + w, box.right - w, box.bottom - w};
    // Inner corners shrink by twice the pen width so the band keeps its width round the curve.
    int iew = ellipse ? inner.Width() : std::max(0, ew - 2 * w);
    int ieh = ellipse ? inner.Height() : std::max(0, eh - 2 * w);
    bool fill = s_.brush.style != BrushStyle::Null;
    uint32_t penRaw = bitmap_->RawFromColor(s_.pen.color);
    uint32_t brushRaw = bitmap_->RawFromColor(s_.brush.color);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            if (!InsideRoundRect(x, y, box, ew, eh)) continue;
            // When the pen is wider than half the box, inner is empty and the whole shape takes
            // the pen.
            bool inside = !inner.IsEmpty() && InsideRoundRect(x, y, inner, iew, ieh);
            if (!inside) Plot(clip, x, y, penRaw);
            else if (fill) Plot(clip, x, y, brushRaw);
        }
}

void DeviceContext::Polygon(std::span<const Point> points) {
    // The fill needs at least three points; two points draw just the outline.
    if (!bitmap_ || points.size() < 2) return;
    Rect clip = DeviceClip();
    if (s_.brush.style != BrushStyle::Null && points.size() >= 3 && !clip.IsEmpty()) {
        uint32_t brushRaw = bitmap_->RawFromColor(s_.brush.color);
        int minY = points[0].y, maxY = points[0].y;
        for (const Point& p : points) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // Rows are limited to the clip before any edge is crossed.
        minY = std::max(minY + s_.origin.y, clip.top);
        maxY = std::min(maxY + s_.origin.y, clip.bottom - 1);
        struct Crossing {
            double x;
            int dir;
        };
        std::vector<Crossing> crossings;
        for (int y = minY; y <= maxY; ++y) {
            // Pixel (x, y) stands for the point (x, y), as it does for the pen's lines, so
            // the fill meets the outline; right and bottom edges are left to the outline.
            double yc = y - s_.origin.y;
            crossings.clear();
            for (size_t i = 0; i < points.size(); ++i) {
                const Point& a = points[i];
                const Point& b = points[(i + 1) % points.size()];
                // Horizontal edges never cross a scanline.
                if (a.y == b.y) continue;
                bool down = a.y < b.y;
                double y0 = down ? a.y : b.y, y1 = down ? b.y : a.y;
                // Edges cover [y0, y1), so a vertex shared by two edges is counted once.
                if (yc < y0 || yc >= y1) continue;
                double x = a.x + (yc - a.y) * (b.x - a.x) / double(b.y - a.y);
                // dir is +1 for edges going down and -1 for edges going up, for the winding count.
                crossings.push_back({x + s_.origin.x, down ? 1 : -1});
            }
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].dir;
                // Alternate fills between crossings 0 and 1, 2 and 3 and so on; Winding fills
                // wherever the running sum is not 0.
                bool in = s_.polyFill == PolyFillMode::Alternate ? (i % 2) == 0 : winding != 0;
                if (!in) continue;
                // Pixels in [xa, xb).
                int x0 = static_cast<int>(std::ceil(crossings[i].x));
                int x1 = static_cast<int>(std::ceil(crossings[i + 1].x));
                for (int x = std::max(x0, clip.left); x < std::min(x1, clip.right); ++x) Plot(clip, x, y, brushRaw);
            }
        }
    }
    // The outline closes by joining the last point back to the first, and is drawn over the fill.
    LinePainter painter(*this);
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        painter.Segment(a.x + s_.origin.x, a.y + s_.origin.y, b.x + s_.origin.x, b.y + s_.origin.y, false);
    }
}

void DeviceContext::FillRect(const Rect& rect, const Brush& brush) {
    // Uses the brush given, not the selected one, and ignores the mix mode.
    if (!bitmap_ || brush.style == BrushStyle::Null) return;
    FillDeviceRect(Normalized(rect.left, rect.top, rect.right, rect.bottom).Offset(s_.origin.x, s_.origin.y),
                   bitmap_->RawFromColor(brush.color), false);
}

void DeviceContext::FrameRect(const Rect& rect, const Brush& brush) {
    if (!bitmap_ || brush.style == BrushStyle::Null) return;
    Rect r = Normalized(rect.left, rect.top, rect.right, rect.bottom).Offset(s_.origin.x, s_.origin.y);
    if (r.IsEmpty()) return;
    uint32_t raw = bitmap_->RawFromColor(brush.color);
    // The side strips leave out the corner pixels the top and bottom strips already set.
    FillDeviceRect({r.left, r.top, r.right, r.top + 1}, raw, false);
    FillDeviceRect({r.left, r.bottom - 1, r.right, r.bottom}, raw, false);
    FillDeviceRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, raw, false);
    FillDeviceRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, raw, false);
}

void DeviceContext::InvertRect(const Rect& rect) {
    if (!bitmap_) return;
    Rect clip = DeviceClip();
    Rect r = Normalized(rect.left, rect.top, rect.right, rect.bottom).Offset(s_.origin.x, s_.origin.y).Intersect(clip);
    // Not ignores the raw value passed to Plot; the previous mix mode is put back afterwards.
    MixMode old = std::exchange(s_.mix, MixMode::Not);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) Plot(clip, x, y, 0);
    s_.mix = old;
}

bool DeviceContext::FloodFill(int x, int y, COLORREF color, FloodFillType type) {
    if (!bitmap_ || s_.brush.style == BrushStyle::Null) return false;
    Rect clip = DeviceClip();
    x += s_.origin.x;
    y += s_.origin.y;
    if (!clip.Contains(x, y)) return false;
    // In 32 bits alpha is ignored when comparing against color.
    const uint32_t alphaMask = bitmap_->BitsPerPixel() == 32 ? 0xFFFFFFu : 0xFFFFFFFFu;
    const uint32_t key = bitmap_->RawFromColor(color) & alphaMask;
    auto fillable = [&](int px, int py) {
        bool same = (bitmap_->GetRaw(px, py) & alphaMask) == key;
        // Surface fills pixels equal to color; the other type fills pixels that differ from it,
        // stopping at a border of that colour.
        return type == FloodFillType::Surface ? same : !same;
    };
    if (!fillable(x, y)) return false;
    const uint32_t brushRaw = bitmap_->RawFromColor(s_.brush.color);
    const int w = clip.Width();
    // One mark per clip pixel keeps each pixel from being queued twice, even when the brush colour
    // itself still counts as fillable.
    std::vector<uint8_t> visited(static_cast<size_t>(w) * clip.Height(), 0);
    auto seen = [&](int px, int py) -> uint8_t& {
        return visited[static_cast<size_t>(py - clip.top) * w + (px - clip.left)];
    };
    std::vector<Point> stack{{x, y}};
    while (!stack.empty()) {
        Point p = stack.back();
        stack.pop_back();
        // A point can be pushed from two rows before it is filled, so it is checked again when
        // popped.
        if (seen(p.x, p.y) || !fillable(p.x, p.y)) continue;
        // Fill the run of this row, then look at the rows above and below it.
        int x0 = p.x, x1 = p.x;
        while (x0 - 1 >= clip.left && !seen(x0 - 1, p.y) && fillable(x0 - 1, p.y)) --x0;
        while (x1 + 1 < clip.right && !seen(x1 + 1, p.y) && fillable(x1 + 1, p.y)) ++x1;
        for (int px = x0; px <= x1; ++px) seen(px, p.y) = 1;
        // Only the first pixel of each open run in the neighbouring row is pushed; the scan there
        // finds the rest.
        for (int ny : {p.y - 1, p.y + 1}) {
            if (ny < clip.top || ny >= clip.bottom) continue;
            bool inRun = false;
            for (int px = x0; px <= x1; ++px) {
                bool open = !seen(px, ny) && fillable(px, ny);
                if (open && !inRun) stack.push_back({px, ny});
                inRun = open;
            }
        }
        // The run is painted only after both neighbouring rows have been scanned.
        for (int px = x0; px <= x1; ++px) Plot(clip, px, p.y, brushRaw);
    }
    return true;
}

void DeviceContext::BitBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, RasterOp op) {
    // Source and destination sizes are equal, so nothing is scaled.
    StretchCore(x, y, width, height, source, sx, sy, width, height, op, nullptr, 0, 0, nullptr);
}

void DeviceContext::BitBlt(int x, int y, int width, int height, const DeviceContext& source, int sx, int sy,
                           RasterOp op) {
    // A source with no bitmap draws nothing; its own viewport origin shifts the source point.
    if (!source.bitmap_) return;
    StretchCore(x, y, width, height, *source.bitmap_, sx + source.s_.origin.x, sy + source.s_.origin.y, width, height,
                op, nullptr, 0, 0, nullptr);
}

void DeviceContext::StretchBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, int sWidth,
                               int sHeight, RasterOp op) {
    StretchCore(x, y, width, height, source, sx, sy, sWidth, sHeight, op, nullptr, 0, 0, nullptr);
}

void DeviceContext::StretchBlt(int x, int y, int width, int height, const DeviceContext& source, int sx, int sy,
                               int sWidth, int sHeight, RasterOp op) {
    if (!source.bitmap_) return;
    StretchCore(x, y, width, height, *source.bitmap_, sx + source.s_.origin.x, sy + source.s_.origin.y, sWidth,
                sHeight, op, nullptr, 0, 0, nullptr);
}

void DeviceContext::TransparentBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy,
                                   int sWidth, int sHeight, COLORREF transparent) {
    // The key is compared as a colour, so its high byte is dropped.
    COLORREF key = transparent & 0xFFFFFF;
    StretchCore(x, y, width, height, source, sx, sy, sWidth, sHeight, RasterOp::SrcCopy, nullptr, 0, 0, &key);
}

void DeviceContext::MaskBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy,
                            const Bitmap& mask, int mx, int my) {
    // Pixels whose mask colour is 0, and pixels beyond the mask, are left unchanged.
    StretchCore(x, y, width, height, source, sx, sy, width, height, RasterOp::SrcCopy, &mask, mx, my, nullptr);
}

void DeviceContext::StretchCore(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, int sWidth,
                                int sHeight, RasterOp op, const Bitmap* mask, int mx, int my,
                                const COLORREF* transparent) {
    if (!bitmap_ || width <= 0 || height <= 0 || sWidth <= 0 || sHeight <= 0) return;
    Bitmap& dst = *bitmap_;
    const int dx0 = x + s_.origin.x, dy0 = y + s_.origin.y;
    Rect area = Rect{dx0, dy0, dx0 + width, dy0 + height}.Intersect(DeviceClip());
    if (area.IsEmpty()) return;

    const bool sameScale = width == sWidth && height == sHeight;
    // With one palette shared by both bitmaps, raster operations work on indices instead of
    // colours.
    const bool indexMode = dst.HasPalette() && source.HasPalette() && dst.GetPalette() == source.GetPalette();
    // The source raw value can be written unchanged when both share a palette or have the same
    // true-colour depth.
    const bool rawCopy = op == RasterOp::SrcCopy &&
                         (indexMode || (dst.BitsPerPixel() == source.BitsPerPixel() && !dst.HasPalette()));
    // Raw bits that hold a colour or index: 0xF for 4 bits, 0xFFFFFF for 24 and 32.
    const uint32_t allBits = dst.BitsPerPixel() >= 24 ? 0xFFFFFFu : (1u << dst.BitsPerPixel()) - 1;

    // Same depth, no scaling, plain copy: whole byte runs where the depth allows.
    if (sameScale && rawCopy && !mask && !transparent && dst.BitsPerPixel() >= 8 &&
        dst.BitsPerPixel() == source.BitsPerPixel()) {
        // Same depth of at least 8 bits, no scaling, mask or key: each row is one byte copy.
        int bytes = dst.BitsPerPixel() / 8;
        for (int py = area.top; py < area.bottom; ++py) {
            int srcY = sy + (py - dy0);
            if (srcY < 0 || srcY >= source.Height()) continue;
            // Destination columns are limited to those whose source column sx + (px - dx0) lies
            // inside the source.
            int x0 = std::max(area.left, dx0 - sx), x1 = std::min(area.right, dx0 - sx + source.Width());
            if (x1 <= x0) continue;
            std::memcpy(dst.Row(py) + static_cast<size_t>(x0) * bytes,
                        source.Row(srcY) + static_cast<size_t>(sx + (x0 - dx0)) * bytes,
                        static_cast<size_t>(x1 - x0) * bytes);
        }
        return;
    }

    for (int py = area.top; py < area.bottom; ++py) {
        int j = py - dy0;
        // Nearest sampling at pixel centres: for a height of 4 and sHeight of 2, rows 0 and 1 read
        // source row 0 and rows 2 and 3 read row 1.
        int srcY = sy + (sameScale ? j : static_cast<int>((2LL * j + 1) * sHeight / (2LL * height)));
        // Points that map outside the source leave the destination unchanged.
        if (srcY < 0 || srcY >= source.Height()) continue;
        for (int px = area.left; px < area.right; ++px) {
            int i = px - dx0;
            int srcX = sx + (sameScale ? i : static_cast<int>((2LL * i + 1) * sWidth / (2LL * width)));
            if (srcX < 0 || srcX >= source.Width()) continue;
            if (mask) {
                int mX = mx + i, mY = my + j;
                if (!mask->Contains(mX, mY) || mask->GetPixel(mX, mY) == 0) continue;
            }
            uint32_t s = source.GetRaw(srcX, srcY);
            if (transparent && source.ColorFromRaw(s) == *transparent) continue;
            if (rawCopy) {
                dst.SetRaw(px, py, s);
                continue;
            }
            uint32_t d = dst.GetRaw(px, py);
            if (!indexMode) {
                // Outside index mode the operation works on colours rather than indices.
                s = source.ColorFromRaw(s);
                d = dst.ColorFromRaw(d);
            }
            uint32_t v = 0;
            switch (op) {
                case RasterOp::SrcCopy: v = s; break;
                case RasterOp::SrcAnd: v = s & d; break;
                case RasterOp::SrcPaint: v = s | d; break;
                case RasterOp::SrcInvert: v = s ^ d; break;
                case RasterOp::NotSrcCopy: v = ~s; break;
                case RasterOp::DstInvert: v = ~d; break;
                case RasterOp::Blackness: v = 0; break;
                case RasterOp::Whiteness: v = 0xFFFFFFFFu; break;
            }
            // Results are masked back to the depth's range: NotSrcCopy of 4-bit index 3 gives 12.
            if (indexMode) {
                dst.SetRaw(px, py, v & allBits);
            } else {
                // Colour results lose their high byte and are mapped to the destination's nearest
                // raw value.
                dst.SetRaw(px, py, dst.RawFromColor(v & 0xFFFFFF));
            }
        }
    }
}

}  // namespace platform
