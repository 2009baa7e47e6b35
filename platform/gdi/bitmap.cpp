/*
 * Keeps pixels in rows padded to four bytes. Pixels of 1, 4 and 8 bits are palette indexes packed
 * with the leftmost pixel in the high bits; pixels of 24 and 32 bits are stored as blue, green,
 * red and, at 32, alpha. A raw value is a palette index at 8 bits or less and a COLORREF
 * otherwise, with alpha in the top byte at 32 bits. RawFromColor and ColorFromRaw translate
 * between raw values and colours, GetRaw and SetRaw move raw values without bounds checks, and
 * GetPixel and SetPixel add both the check and the translation.
 */
#include "platform/gdi/bitmap.h"

#include <string>

namespace platform {

namespace {

bool ValidDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

}  // namespace

Bitmap::Bitmap(int width, int height, int bitsPerPixel, Palette palette) {
    Create(width, height, bitsPerPixel, std::move(palette));
}

// Rows are padded to whole 32-bit words: width 10 at 4 bits is 40 bits, rounded up to 64, so 8
// bytes.
size_t Bitmap::StrideFor(int width, int bitsPerPixel) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
}

void Bitmap::Create(int width, int height, int bitsPerPixel, Palette palette) {
    // Everything is checked before any member changes, so a failed Create leaves the bitmap as it
    // was.
    if (!ValidDepth(bitsPerPixel))
        throw EBitmapError("Unsupported bitmap depth: " + std::to_string(bitsPerPixel) + " bits per pixel");
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
        throw EBitmapError("Invalid bitmap size: " + std::to_string(width) + " x " + std::to_string(height));
    if (bitsPerPixel <= 8) {
        // An empty palette gets the default for the depth; deeper bitmaps drop any palette they
        // are given.
        if (palette.IsEmpty()) palette = Palette::ForDepth(bitsPerPixel);
        if (palette.Count() > (size_t{1} << bitsPerPixel))
            throw EBitmapError("Palette has more entries than the bitmap depth allows");
    } else {
        palette = Palette();
    }
    width_ = width;
    height_ = height;
    bpp_ = bitsPerPixel;
    stride_ = StrideFor(width, bitsPerPixel);
    palette_ = std::move(palette);
    data_.assign(stride_ * static_cast<size_t>(height), 0);
}

void Bitmap::SetPalette(const Palette& palette) {
    // Deeper bitmaps have no palette, so for them the call does nothing.
    if (bpp_ > 8) return;
    if (palette.Count() > (size_t{1} << bpp_) || palette.IsEmpty())
        throw EBitmapError("Palette does not fit the bitmap depth");
    palette_ = palette;
}

uint32_t Bitmap::GetRaw(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bpp_) {
        // At 1 bit, x = 10 reads byte 1, bit 5 counting from the low end; at 4 bits, an even x is
        // the high nibble.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        case 8: return row[x];
        case 24: {
            const uint8_t* p = row + x * 3;
            return RGB(p[2], p[1], p[0]);
        }
        default: {
            const uint8_t* p = row + x * 4;
            return RGB(p[2], p[1], p[0]) | (static_cast<uint32_t>(p[3]) << 24);
        }
    }
}

void Bitmap::SetRaw(int x, int y, uint32_t raw) {
    uint8_t* row = Row(y);
    switch (bpp_) {
        case 1: {
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            if (raw & 1) row[x >> 3] |= bit;
            else row[x >> 3] &= static_cast<uint8_t>(~bit);
            break;
        }
        case 4: {
            uint8_t& b = row[x >> 1];
            if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (raw & 0x0F));
            else b = static_cast<uint8_t>((b & 0x0F) | ((raw & 0x0F) << 4));
            break;
        }
        case 8: row[x] = static_cast<uint8_t>(raw); break;
        case 24: {
            uint8_t* p = row + x * 3;
            p[0] = GetBValue(raw);
            p[1] = GetGValue(raw);
            p[2] = GetRValue(raw);
            break;
        }
        default: {
            uint8_t* p = row + x * 4;
            p[0] = GetBValue(raw);
            p[1] = GetGValue(raw);
            p[2] = GetRValue(raw);
            p[3] = static_cast<uint8_t>(raw >> 24);
            break;
        }
    }
}

uint32_t Bitmap::RawFromColor(COLORREF color) const {
    color &= 0xFFFFFF;
    if (bpp_ <= 8) return static_cast<uint32_t>(palette_.NearestIndex(color));
    // Colours drawn into a 32-bit bitmap become fully opaque.
    if (bpp_ == 32) return color | 0xFF000000u;
    return color;
}

COLORREF Bitmap::ColorFromRaw(uint32_t raw) const {
    // An index past the palette's end reads as black.
    if (bpp_ <= 8) return raw < palette_.Count() ? palette_[raw] : 0;
    return raw & 0xFFFFFF;
}

COLORREF Bitmap::GetPixel(int x, int y) const {
    if (!Contains(x, y)) return kClrInvalid;
    return ColorFromRaw(GetRaw(x, y));
}

void Bitmap::SetPixel(int x, int y, COLORREF color) {
    if (Contains(x, y)) SetRaw(x, y, RawFromColor(color));
}

uint8_t Bitmap::GetAlpha(int x, int y) const {
    // Bitmaps without alpha, and points outside the bitmap, count as opaque.
    if (bpp_ != 32 || !Contains(x, y)) return 255;
    return Row(y)[x * 4 + 3];
}

void Bitmap::Fill(COLORREF color) {
    // Translated once, since every pixel gets the same raw value.
    uint32_t raw = RawFromColor(color);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) SetRaw(x, y, raw);
}

Bitmap Bitmap::ConvertTo(int bitsPerPixel, const Palette& palette) const {
    Bitmap out(width_, height_, bitsPerPixel, palette);
    // Compares against out's palette, which may be the default picked for an empty one. With equal
    // palettes, indexes are copied as they are, so duplicate colours keep their own index rather
    // than the nearest match.
    bool samePalette = bpp_ <= 8 && bitsPerPixel <= 8 && out.palette_ == palette_;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Between two 32-bit bitmaps the raw copy keeps alpha; every other path goes through
            // COLORREF, which drops it.
            uint32_t raw = GetRaw(x, y);
            if (samePalette) out.SetRaw(x, y, raw);
            else if (bpp_ == 32 && bitsPerPixel == 32) out.SetRaw(x, y, raw);
            else out.SetRaw(x, y, out.RawFromColor(ColorFromRaw(raw)));
        }
    return out;
}

}  // namespace platform
