#pragma once
#include <cstdint>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"

// The pixel byte streams of the sign's page and picture formats. Pixels are read as
// colours; a channel counts as lit when its bit 7 is set.
//
// All packers shift a pixel's bits in at the low end of a running value and write the
// top 8 pending bits whenever 8 or more are pending; what is left at the end of a row
// (or of the picture) goes to the top of one last byte, filled up with 0 bits.

// The red plane, the green plane and, unless depth is 2, the blue plane; each plane the
// rows top to bottom, one bit a pixel, leftmost pixel in bit 7, rows padded to bytes.
void WriteBitPlanes(int depth, const platform::Bitmap& bitmap, platform::Stream& stream);

// Rows top to bottom, each ending on a byte boundary. Depth 24: red, green, blue bytes;
// depth 2: two bits a pixel (green, red); any other depth: four bits (0, blue, green, red).
void PackPixelRows(int depth, const platform::Bitmap& bitmap, platform::Stream& stream);

// Pixel indexes of a GIF picture. Types above 2: the 8-bit palette index of each pixel,
// width bytes a row (a bitmap of another depth is indexed in SignPalette()). Types 0-2:
// 2 bits a pixel (green, red) for depth 2, else 3 bits (blue, green, red), packed across
// the whole picture without row padding.
void PackPixelIndexes(int depth, const platform::Bitmap& bitmap, platform::Stream& stream);

// PackPixelRows, with every row filtered by the PNG filter filterType (1 Sub, 2 Up,
// 3 Average, 4 Paeth, anything else none) and written as its filter-type byte followed
// by the row.
void WriteFilteredRows(int depth, const platform::Bitmap& bitmap, platform::Stream& stream, int filterType);

// The PNG Paeth predictor (ties: left, then up, then upper left).
inline uint8_t PaethPredictor(uint8_t left, uint8_t up, uint8_t upperLeft) {
    const int p = left + up - upperLeft;
    const int pa = p > left ? p - left : left - p, pb = p > up ? p - up : up - p;
    const int pc = p > upperLeft ? p - upperLeft : upperLeft - p;
    if (pa <= pb && pa <= pc) return left;
    if (pb <= pc) return up;
    return upperLeft;
}
