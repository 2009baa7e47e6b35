#pragma once
#include <cstdint>
#include <span>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/geometry.h"

// Bitmap conversions to what a sign can light, the quarter turn of turned signs and
// small rectangle helpers. All read the global SignColorType.

// 4 when any pixel has blue (colour above 0xFFFF), else 2.
int GetPaletteDepth(const platform::Bitmap& bitmap);

// For colour types 0-2: makes the bitmap 8-bit and sets every pixel to the palette entry
// nearest to the pure colour of its folded 3-bit colour index (no dithering). An 8-bit
// bitmap keeps its palette when that holds the eight pure colours; any other bitmap takes
// SignPalette(). Other types: nothing happens.
void ReduceToSignColors(platform::Bitmap& bitmap);
// The same mapping written into dest, which takes the size of src and keeps its palette
// (SignPalette() when it has none); for types above 2 dest becomes a copy of src.
void ReduceBitmapColors(const platform::Bitmap& src, platform::Bitmap& dest);

// Every pixel of a bitmap without palette (24 or 32 bits) through ToSignPixel: what a
// page drawn in full colour holds on the sign. Reducing to SignPalette() by the nearest
// colour instead would drop shades such as 0x80 to 0x7F, and with them the lit bit.
void ToSignPixels(platform::Bitmap& bitmap);

// True when every pixel is black.
bool IsBitmapBlack(const platform::Bitmap& bitmap);

// A quarter turn counter-clockwise: dest (y0, W - 1 - x0) takes src (x0, y0). dest must
// be H by W (src's height by its width); raises platform::EBitmapError otherwise.
void RotateBitmapLeft(platform::Bitmap& dest, const platform::Bitmap& src);

// r becomes the clip box of dc; when the first column (from the left, each scanned top to
// bottom) holding a pixel other than the brush colour is column 2 or later, r.left
// becomes that column - 1.
void TrimLeftMargin(platform::DeviceContext& dc, platform::Rect& r);

// Draws 1-bit rows ((width + 7) / 8 bytes a row, bit 7 first) as white (1) and black (0)
// pixels: at most rows rows, the bitmap's height and what bits holds; at most the
// bitmap's width in columns.
void DrawBitRows(platform::Bitmap& bitmap, std::span<const uint8_t> bits, int width, int rows);

// Rectangles and points.
platform::Rect NormalizeRect(int x1, int y1, int x2, int y2);
inline int RectWidth(const platform::Rect& r) { return r.right - r.left; }
inline int RectHeight(const platform::Rect& r) { return r.bottom - r.top; }
// The same size with the top-left corner at (x, y).
inline platform::Rect MoveRectTo(const platform::Rect& r, int x, int y) {
    return {x, y, x + RectWidth(r), y + RectHeight(r)};
}
inline bool SamePoint(const platform::Point& a, const platform::Point& b) { return a == b; }
