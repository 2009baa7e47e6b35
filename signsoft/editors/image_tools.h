#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/geometry.h"

// Pixel work of the image editor that needs no window: sign bitmaps, the raster's size
// limits, Shift snapping, transforms and shapes merged into a picture.

// The largest side and area of a picture the editor makes.
constexpr int kMaxImageSide = 32767;
constexpr int64_t kMaxImagePixels = int64_t{16} * 1024 * 1024;
// True when a picture of that size can be made.
bool FitsRaster(int64_t width, int64_t height);
// What the user is told when a picture would be larger.
std::string RasterLimitMessage();

// A black bitmap in the sign pixel format.
platform::Bitmap MakeSignBitmap(int width, int height);
// Brings a bitmap of any depth into the sign pixel format, keeping only sign colours.
void ToSignFormat(platform::Bitmap& bitmap);

// Shift on a line: a component below 0.4142 times the other becomes 0, otherwise both
// take the smaller length (a 45-degree line). Returns the new end point.
platform::Point SnapLine(platform::Point from, platform::Point to);
// Shift on a box: the end point moves so that the box is square (the smaller side).
platform::Point SnapSquare(platform::Point from, platform::Point to);

// Image menu transforms by Tag: 0 mirror left-right, 1 top-bottom, 2 a quarter turn
// counter-clockwise ((x, y) to (y, W - 1 - x)), 3 half a turn, 4 a quarter turn clockwise
// ((x, y) to (H - 1 - y, x)), 5 the sign colours inverted.
platform::Bitmap TransformBitmap(const platform::Bitmap& source, int tag);

// The shapes of the drawing tools and how they are drawn.
enum class TShapeKind { Rectangle, Ellipse, RoundRect, Polygon };
struct TShapeStyle {
    platform::COLORREF pen = 0;
    int penWidth = 1;
    bool filled = false;
    platform::COLORREF fill = 0;
};

// Draws a shape so that only its own pixels change: its mask (black on white) is ANDed
// into the image, then the shape in its colours on black is ORed in. Boxes are image
// rectangles; a polygon takes its points.
void DrawMergedShape(platform::Bitmap& image, TShapeKind kind, const platform::Rect& box,
                     std::span<const platform::Point> points, const TShapeStyle& style);
