#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/exception.h"
#include "platform/gdi/color.h"
#include "platform/gdi/palette.h"

namespace platform {

// A bitmap that cannot be made or read: unsupported depth, malformed file, size too large.
class EBitmapError : public Exception {
public:
    using Exception::Exception;
};

// A device-independent bitmap of 1, 4, 8, 24 or 32 bits per pixel. Rows are stored top
// to bottom, each padded to a multiple of 4 bytes. Within a byte the leftmost pixel is
// in the high bits; 24-bit pixels are blue, green, red; 32-bit pixels blue, green, red,
// alpha.
//
// A pixel's raw value is its palette index for 1, 4 and 8 bits, the colour (0x00BBGGRR)
// for 24 bits and the colour with the alpha byte on top for 32 bits.
class Bitmap {
public:
    // The largest width or height accepted.
    static constexpr int kMaxDimension = 32768;

    Bitmap() = default;
    // A bitmap filled with raw value 0 (black, transparent for 32 bits). An empty palette
    // takes the depth's default table.
    Bitmap(int width, int height, int bitsPerPixel, Palette palette = {});

    // Re-creates the bitmap in place (see the constructor).
    void Create(int width, int height, int bitsPerPixel, Palette palette = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bpp_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    bool HasPalette() const { return bpp_ <= 8; }
    // Bytes per row (a multiple of 4).
    size_t Stride() const { return stride_; }
    static size_t StrideFor(int width, int bitsPerPixel);

    uint8_t* Row(int y) { return data_.data() + static_cast<size_t>(y) * stride_; }
    const uint8_t* Row(int y) const { return data_.data() + static_cast<size_t>(y) * stride_; }
    uint8_t* Bits() { return data_.data(); }
    const uint8_t* Bits() const { return data_.data(); }

    const Palette& GetPalette() const { return palette_; }
    // Replaces the table of a 1, 4 or 8-bit bitmap (at most 2^depth entries); pixel values
    // stay as they are.
    void SetPalette(const Palette& palette);

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Raw values; the point must lie in the bitmap.
    uint32_t GetRaw(int x, int y) const;
    void SetRaw(int x, int y, uint32_t raw);
    // The raw value that stands for color here: the nearest palette entry, the colour
    // itself, or the colour made opaque for 32 bits.
    uint32_t RawFromColor(COLORREF color) const;
    COLORREF ColorFromRaw(uint32_t raw) const;

    // Colours; GetPixel answers kClrInvalid and SetPixel does nothing outside the bitmap.
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF color);
    // The alpha byte of a 32-bit pixel (255 for other depths).
    uint8_t GetAlpha(int x, int y) const;

    void Fill(COLORREF color);
    // A copy in another depth; colours go to the nearest entry of the new palette (the
    // depth's default table when none is given).
    Bitmap ConvertTo(int bitsPerPixel, const Palette& palette = {}) const;

    bool operator==(const Bitmap&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    int bpp_ = 24;
    size_t stride_ = 0;
    Palette palette_;
    std::vector<uint8_t> data_;
};

}  // namespace platform
