/*
 * Converts bitmaps to what a sign of the current SignColorType can light. ReduceToSignColors and
 * ReduceBitmapColors first pick an 8-bit palette. ReduceInto then maps each pixel's 3-bit colour
 * index, folded by MapColorIndex, to that palette's entry nearest the pure colour. ToSignPixels
 * instead keeps full-colour bitmaps and rewrites each pixel. The other routines test for blue or
 * black, turn a bitmap a quarter turn, unpack 1-bit rows and trim a device context's left margin.
 */
#include "signsoft/sign/sign_bitmaps.h"

#include <algorithm>
#include <array>
#include <string>

#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::EBitmapError;
using platform::Palette;
using platform::Rect;

int GetPaletteDepth(const Bitmap& bitmap) {
    // A colour above 0xFFFF is one with blue: for 8 bits the palette entries say it, for 24
    // and 32 bits each pixel's first (blue) byte.
    const int bits = bitmap.BitsPerPixel();
    // These depths are read as raw bytes instead of through GetPixel. For 8 bits, each palette
    // entry is tested once. For 24 and 32 bits, the first byte of a pixel is its blue byte, so any
    // nonzero byte there means a colour above 0xFFFF.
    if (bits == 8 || bits == 24 || bits == 32) {
        bool blue[256] = {};
        if (bits == 8)
            for (uint32_t i = 0; i < 256; ++i) blue[i] = bitmap.ColorFromRaw(i) > 0xFFFF;
        // Bytes per pixel: 1, 3 or 4.
        const size_t step = static_cast<size_t>(bits / 8);
        for (int y = 0; y < bitmap.Height(); ++y) {
            const uint8_t* p = bitmap.Row(y);
            for (int x = 0; x < bitmap.Width(); ++x, p += step)
                if (bits == 8 ? blue[*p] : *p != 0) return 4;
        }
        return 2;
    }
    // Any other depth goes through GetPixel; an empty bitmap gives 2.
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.GetPixel(x, y) > 0xFFFF) return 4;
    return 2;
}

namespace {

bool HoldsPureColors(const Palette& palette) {
    const auto& entries = palette.Entries();
    // Each of the eight pure colours must appear exactly among the entries, or the palette is
    // replaced.
    return std::all_of(std::begin(kPureColors), std::end(kPureColors), [&](COLORREF c) {
        return std::find(entries.begin(), entries.end(), c) != entries.end();
    });
}

// The palette index of each folded colour index in palette.
std::array<uint8_t, 8> PureColorIndexes(const Palette& palette) {
    std::array<uint8_t, 8> indexes{};
    // Example: with type 0, index 5 folds to 1, so the entry is the one nearest 0x0000FF.
    for (int i = 0; i < 8; ++i) indexes[i] = static_cast<uint8_t>(palette.NearestIndex(kPureColors[MapColorIndex(i)]));
    return indexes;
}

// Writes into dest (8-bit or less, already sized like src) the reduced pixels of src.
void ReduceInto(const Bitmap& src, Bitmap& dest) {
    const auto indexes = PureColorIndexes(dest.GetPalette());
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) dest.SetRaw(x, y, indexes[ColorIndexOf(src.GetPixel(x, y))]);
}

}  // namespace

void ReduceToSignColors(Bitmap& bitmap) {
    // Types above 2 keep their shades untouched.
    if (SignColorType > 2) return;
    const bool keepPalette = bitmap.BitsPerPixel() == 8 && HoldsPureColors(bitmap.GetPalette());
    // The result is built in a separate bitmap so that the source pixels stay readable while it is
    // written; it replaces the original only afterwards.
    Bitmap reduced(bitmap.Width(), bitmap.Height(), 8, keepPalette ? bitmap.GetPalette() : SignPalette());
    ReduceInto(bitmap, reduced);
    bitmap = std::move(reduced);
}

void ReduceBitmapColors(const Bitmap& src, Bitmap& dest) {
    if (SignColorType > 2) {
        dest = src;
        return;
    }
    // A dest with a palette keeps its depth, and keeps the palette unless it is empty. Any other
    // dest becomes 8-bit with SignPalette().
    const int depth = dest.HasPalette() ? dest.BitsPerPixel() : 8;
    const Palette palette = dest.HasPalette() && !dest.GetPalette().IsEmpty() ? dest.GetPalette() : SignPalette();
    dest.Create(src.Width(), src.Height(), depth, palette);
    ReduceInto(src, dest);
}

void ToSignPixels(Bitmap& bitmap) {
    const int type = SignColorType.load();
    // For these types, ToSignPixel returns a pixel's three bytes as they are, so the pass would
    // change nothing.
    if (type == 5 || type == 8) return;  // every channel lit, every byte kept
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) bitmap.SetPixel(x, y, ToSignPixel(bitmap.GetPixel(x, y)));
}

bool IsBitmapBlack(const Bitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if ((bitmap.GetPixel(x, y) & 0xFFFFFF) != 0) return false;
    return true;
}

void RotateBitmapLeft(Bitmap& dest, const Bitmap& src) {
    const int w = src.Width(), h = src.Height();
    // Example: a 19 x 5 source needs a dest of 5 x 19.
    if (dest.Width() != h || dest.Height() != w)
        throw EBitmapError("Turned bitmap must be " + std::to_string(h) + " x " + std::to_string(w) + " pixels");
    // With the same depth and palette, pixel indexes are copied directly; otherwise each pixel
    // goes through its colour.
    const bool raw = dest.BitsPerPixel() == src.BitsPerPixel() && dest.GetPalette() == src.GetPalette();
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            // Example with w = 5: src (0, 0) lands at dest (0, 4), and src (4, 0) at dest (0, 0),
            // so src's top row becomes dest's left column, read upward.
            if (raw)
                dest.SetRaw(y0, w - 1 - x0, src.GetRaw(x0, y0));
            else
                dest.SetPixel(y0, w - 1 - x0, src.GetPixel(x0, y0));
        }
}

void TrimLeftMargin(platform::DeviceContext& dc, Rect& r) {
    r = dc.GetClipBox();
    // Only RGB is compared; the brush's top byte is dropped.
    const COLORREF brush = dc.GetBrush().color & 0xFFFFFF;
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if ((dc.GetPixel(x, y) & 0xFFFFFF) != brush) {
                // r.left becomes x - 1, keeping one brush column before the first column that
                // differs. When x is 0 or 1, or every pixel matches the brush, r stays the clip
                // box.
                if (x >= 2) r.left = x - 1;
                return;
            }
}

void DrawBitRows(Bitmap& bitmap, std::span<const uint8_t> bits, int width, int rows) {
    // Returning here also keeps rowBytes from being 0 in the division below.
    if (width <= 0 || rows <= 0) return;
    // Example: width 10 needs 2 bytes a row, and the last 6 bits are never read.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    // Only whole rows present in bits are drawn. Example: 5 bytes of width-10 rows give 2 rows.
    const int available = static_cast<int>(std::min<size_t>(bits.size() / rowBytes, static_cast<size_t>(rows)));
    const int h = std::min(available, bitmap.Height()), w = std::min(width, bitmap.Width());
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bits.data() + static_cast<size_t>(y) * rowBytes;
        // Example: x = 9 reads byte 1 with mask 0x40.
        for (int x = 0; x < w; ++x) bitmap.SetPixel(x, y, (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0x000000);
    }
}

Rect NormalizeRect(int x1, int y1, int x2, int y2) {
    // The corners may come in any order. Example: (5, 1, 2, 7) gives {2, 1, 5, 7}.
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}
