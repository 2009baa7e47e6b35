/*
 * Holds the image editor's pixel helpers that need no window. They check sizes against the raster
 * limits, convert bitmaps to the sign pixel format, snap Shift-drawn lines and boxes, apply the
 * Image menu transforms and merge drawn shapes into a picture. DrawMergedShape draws each shape
 * twice into small 24-bit layers and blends them into the image: an AND pass clears the shape's
 * pixels, then an OR pass paints them.
 */
#include "signsoft/editors/image_tools.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/device_context.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::COLORREF;
using platform::Point;
using platform::Rect;

// The product is taken in 64 bits, so two large sides cannot overflow. For example, 4096 x 4096 is
// exactly kMaxImagePixels and fits, while 4097 x 4096 does not.
bool FitsRaster(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

std::string RasterLimitMessage() {
    return "The image is too large: each side must stay within " + std::to_string(kMaxImageSide) +
           " pixels and the whole within " + std::to_string(kMaxImagePixels) + " pixels.";
}

Bitmap MakeSignBitmap(int width, int height) {
    const int depth = GetSignPixelFormat();
    // Only an 8-bit sign format needs a palette; a 24-bit one gets an empty palette.
    return Bitmap(width, height, depth, depth == 8 ? SignPalette() : platform::Palette{});
}

void ToSignFormat(Bitmap& bitmap) {
    // In 24-bit mode the depth is all that changes, and ReduceToSignColors is not reached.
    if (GetSignPixelFormat() == 24) {
        if (bitmap.BitsPerPixel() != 24) bitmap = bitmap.ConvertTo(24);
        return;
    }
    // An 8-bit bitmap that already uses the sign palette skips the round trip through 24 bits, but
    // it still goes through ReduceToSignColors.
    if (bitmap.BitsPerPixel() != 8 || bitmap.GetPalette() != SignPalette()) {
        // What the sign keeps of each colour is an entry of the sign palette.
        Bitmap rgb = bitmap.BitsPerPixel() == 24 ? bitmap : bitmap.ConvertTo(24);
        ToSignPixels(rgb);
        bitmap = rgb.ConvertTo(8, SignPalette());
    }
    ReduceToSignColors(bitmap);
}

Point SnapLine(Point from, Point to) {
    int dx = to.x - from.x;
    int dy = to.y - from.y;
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    // 0.4142 is about tan 22.5 degrees, so the nearest of horizontal, vertical or diagonal wins.
    // For example, from (0,0), (10,3) snaps to (10,0) because 3 < 4.142, while (10,6) snaps to
    // (6,6).
    if (ax < 0.4142 * ay) {
        dx = 0;
    } else if (ay < 0.4142 * ax) {
        dy = 0;
    } else {
        const int n = std::min(ax, ay);
        dx = dx < 0 ? -n : n;
        dy = dy < 0 ? -n : n;
    }
    return {from.x + dx, from.y + dy};
}

Point SnapSquare(Point from, Point to) {
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    // Each signed direction is kept and both sides shrink to the shorter one: from (0,0), (-8,5)
    // becomes (-5,5).
    const int n = std::min(std::abs(dx), std::abs(dy));
    return {from.x + (dx < 0 ? -n : n), from.y + (dy < 0 ? -n : n)};
}

Bitmap TransformBitmap(const Bitmap& source, int tag) {
    const int w = source.Width();
    const int h = source.Height();
    // Quarter turns swap the sides. A 3x2 source gives a 2x3 result, and under tag 2 its pixel
    // (0,0) lands at (0,2).
    const bool turned = tag == 2 || tag == 4;
    Bitmap dest(turned ? h : w, turned ? w : h, source.BitsPerPixel(), source.GetPalette());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t raw = source.GetRaw(x, y);
            switch (tag) {
            case 0: dest.SetRaw(w - 1 - x, y, raw); break;
            case 1: dest.SetRaw(x, h - 1 - y, raw); break;
            case 2: dest.SetRaw(y, w - 1 - x, raw); break;
            case 3: dest.SetRaw(w - 1 - x, h - 1 - y, raw); break;
            case 4: dest.SetRaw(h - 1 - y, x, raw); break;
            // The complement of a shade is a shade again only once the sign's rule is applied.
            default: dest.SetPixel(x, y, ToSignPixel(InvertSignColor(source.GetPixel(x, y)))); break;
            }
        }
    return dest;
}

namespace {

void Draw(platform::DeviceContext& dc, TShapeKind kind, const Rect& box, std::span<const Point> points) {
    switch (kind) {
    case TShapeKind::Rectangle: dc.Rectangle(box.left, box.top, box.right, box.bottom); break;
    case TShapeKind::Ellipse: dc.Ellipse(box.left, box.top, box.right, box.bottom); break;
    case TShapeKind::RoundRect: {
        // The corner diameter is half the shorter side but at least 3: a 20x10 box gets 5.
        const int d = std::max(3, std::min(box.Width(), box.Height()) / 2);
        dc.RoundRect(box.left, box.top, box.right, box.bottom, d, d);
        break;
    }
    case TShapeKind::Polygon: dc.Polygon(points); break;
    }
}

}  // namespace

void DrawMergedShape(Bitmap& image, TShapeKind kind, const Rect& box, std::span<const Point> points,
                     const TShapeStyle& style) {
    // Only the shape's surroundings need the two passes.
    Rect bounds = box;
    // Polygon bounds use exclusive right and bottom edges, hence the +1. An empty point list falls
    // back to box.
    if (kind == TShapeKind::Polygon && !points.empty()) {
        bounds = {points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
        for (const Point& p : points)
            bounds = {std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x + 1),
                      std::max(bounds.bottom, p.y + 1)};
    }
    // The margin covers the pen's width reaching past the outline. The result is clipped to the
    // image, so only on-image pixels are blended.
    const int grow = style.penWidth + 1;
    bounds = Rect{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow}.Intersect(
        {0, 0, image.Width(), image.Height()});
    if (bounds.IsEmpty()) return;

    auto pass = [&](COLORREF ground, COLORREF pen, COLORREF fill, platform::RasterOp op) {
        Bitmap layer(bounds.Width(), bounds.Height(), 24);
        layer.Fill(ground);
        platform::DeviceContext dc(layer);
        // The layer starts at bounds.left/top, so shifting the origin lets Draw use image
        // coordinates unchanged.
        dc.SetViewportOrg(-bounds.left, -bounds.top);
        dc.SelectPen({platform::PenStyle::Solid, style.penWidth, pen});
        dc.SelectBrush(style.filled ? platform::Brush::SolidColor(fill) : platform::Brush::Hollow());
        Draw(dc, kind, box, points);
        platform::DeviceContext target(image);
        target.BitBlt(bounds.left, bounds.top, bounds.Width(), bounds.Height(), layer, 0, 0, op);
    };
    // The first pass draws black on white and ANDs it in, which blacks out the shape's pixels and
    // leaves the rest of the image as it was. The second pass draws the shape's colours on black
    // and ORs them in, so those colours land on the cleared pixels alone. With a hollow brush the
    // interior is untouched by both passes.
    pass(0xFFFFFF, 0x000000, 0x000000, platform::RasterOp::SrcAnd);
    pass(0x000000, style.pen, style.fill, platform::RasterOp::SrcPaint);
}
