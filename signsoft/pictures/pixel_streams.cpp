/*
 * Turns a bitmap into the sign's pixel byte streams. ColourRows yields each row as COLORREF
 * colours whatever the bitmap's depth. BitPacker packs bit fields, most significant first, into a
 * byte vector. Each public writer combines the two for its format and hands the finished bytes to
 * the stream in one write. PackRows is shared: PackPixelRows writes its output as is, and
 * WriteFilteredRows runs a PNG filter over it row by row.
 */
#include "signsoft/pictures/pixel_streams.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::Stream;

namespace {

// Collects bits most significant first into bytes.
class BitPacker {
public:
    explicit BitPacker(std::vector<uint8_t>& out) : out_(out) {}

    // acc_ keeps only the pending bits, so it never holds more than 7 + count bits. Example:
    // Put(0b101, 3) then Put(0b11111, 5) emits the byte 0b10111111 and leaves nothing pending.
    void Put(uint32_t bits, int count) {
        acc_ = (acc_ << count) | (bits & ((1u << count) - 1));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            out_.push_back(static_cast<uint8_t>(acc_ >> pending_));
        }
        acc_ &= (1u << pending_) - 1;
    }
    // Writes what is pending at the top of one last byte.
    void Flush() {
        // Example: 3 pending bits 101 become the byte 10100000.
        if (pending_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - pending_)));
        acc_ = 0;
        pending_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int pending_ = 0;
};

// The colours of a bitmap row by row: 8-bit rows through a table of the palette's colours,
// 24-bit rows straight from their bytes, other depths pixel by pixel.
class ColourRows {
public:
    // For an 8-bit bitmap all 256 raw values are converted once, so its rows are looked up rather
    // than converted pixel by pixel.
    explicit ColourRows(const Bitmap& bitmap) : bitmap_(bitmap), row_(static_cast<size_t>(bitmap.Width())) {
        if (bitmap.BitsPerPixel() == 8)
            for (uint32_t i = 0; i < 256; ++i) table_[i] = bitmap.ColorFromRaw(i);
    }

    const std::vector<COLORREF>& Row(int y) {
        const uint8_t* p = bitmap_.Row(y);
        switch (bitmap_.BitsPerPixel()) {
            case 8:
                for (size_t x = 0; x < row_.size(); ++x) row_[x] = table_[p[x]];
                break;
            case 24:
                // A 24-bit row holds blue, green and red bytes for each pixel, so they are
                // reversed into RGB.
                for (size_t x = 0; x < row_.size(); ++x, p += 3) row_[x] = platform::RGB(p[2], p[1], p[0]);
                break;
            default:
                for (size_t x = 0; x < row_.size(); ++x) row_[x] = bitmap_.GetPixel(static_cast<int>(x), y);
                break;
        }
        return row_;
    }

private:
    const Bitmap& bitmap_;
    std::vector<COLORREF> row_;
    std::array<COLORREF, 256> table_{};
};

// A COLORREF holds red in bits 0-7, green in 8-15 and blue in 16-23, so each mask tests the top
// bit of one channel.
bool RedLit(COLORREF c) { return c & 0x80; }
bool GreenLit(COLORREF c) { return c & 0x8000; }
bool BlueLit(COLORREF c) { return c & 0x800000; }

// Every row is flushed, so each row starts on a new byte, whatever the depth.
std::vector<uint8_t> PackRows(int depth, const Bitmap& bitmap) {
    std::vector<uint8_t> out;
    BitPacker packer(out);
    ColourRows colours(bitmap);
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (const COLORREF c : colours.Row(y)) {
            if (depth == 24) {
                packer.Put(platform::GetRValue(c), 8);
                packer.Put(platform::GetGValue(c), 8);
                packer.Put(platform::GetBValue(c), 8);
            } else if (depth == 2) {
                packer.Put(GreenLit(c) << 1 | RedLit(c), 2);
            } else {
                packer.Put(BlueLit(c) << 2 | GreenLit(c) << 1 | RedLit(c), 4);
            }
        }
        packer.Flush();
    }
    return out;
}

}  // namespace

void WriteBitPlanes(int depth, const Bitmap& bitmap, Stream& stream) {
    const int planes = depth == 2 ? 2 : 3;
    std::vector<uint8_t> out;
    BitPacker packer(out);
    for (int plane = 0; plane < planes; ++plane) {
        // Plane 0 tests bit 7 of red, plane 1 bit 7 of green, and plane 2 bit 7 of blue.
        const COLORREF bit = 0x80u << (8 * plane);
        ColourRows colours(bitmap);
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (const COLORREF c : colours.Row(y)) packer.Put((c & bit) ? 1 : 0, 1);
            packer.Flush();
        }
    }
    stream.WriteBytes(out);
}

void PackPixelRows(int depth, const Bitmap& bitmap, Stream& stream) { stream.WriteBytes(PackRows(depth, bitmap)); }

void PackPixelIndexes(int depth, const Bitmap& bitmap, Stream& stream) {
    std::vector<uint8_t> out;
    ColourRows colours(bitmap);
    // Types above 2 write one byte per pixel. A bitmap already at 8 bits has its raw index bytes
    // copied unchanged.
    if (SignColorType > 2) {
        out.reserve(static_cast<size_t>(bitmap.Width()) * bitmap.Height());
        const bool indexed = bitmap.BitsPerPixel() == 8;
        for (int y = 0; y < bitmap.Height(); ++y) {
            if (indexed) {
                out.insert(out.end(), bitmap.Row(y), bitmap.Row(y) + bitmap.Width());
                continue;
            }
            for (const COLORREF c : colours.Row(y)) out.push_back(static_cast<uint8_t>(SignPalette().NearestIndex(c)));
        }
    } else {
        BitPacker packer(out);
        for (int y = 0; y < bitmap.Height(); ++y)
            for (const COLORREF c : colours.Row(y)) {
                if (depth == 2)
                    packer.Put(GreenLit(c) << 1 | RedLit(c), 2);
                else
                    packer.Put(BlueLit(c) << 2 | GreenLit(c) << 1 | RedLit(c), 3);
            }
        // The packer is flushed once, at the end, so pixels run on across rows without padding.
        packer.Flush();
    }
    stream.WriteBytes(out);
}

void WriteFilteredRows(int depth, const Bitmap& bitmap, Stream& stream, int filterType) {
    // The depth PackRows actually packs, so that the row length matches what it wrote.
    const int packedDepth = (depth == 24 || depth == 2) ? depth : 4;
    // Example: width 5 at packed depth 4 gives (20 + 7) / 8 = 3 bytes a row.
    const size_t rowBytes = (static_cast<size_t>(packedDepth) * bitmap.Width() + 7) / 8;
    // bpp is the filter's byte distance to the left neighbour: 3 for 24 bits, and 1 for the
    // sub-byte depths.
    const size_t bpp = std::max(1, (packedDepth + 7) / 8);
    // An out-of-range filter type becomes 0. That skips the filtering loop and writes 0 as every
    // row's type byte.
    if (filterType < 1 || filterType > 4) filterType = 0;
    std::vector<uint8_t> rows = PackRows(depth, bitmap);

    // Rows are filtered bottom up and each from its right end, so every filter still sees
    // the unfiltered bytes to its left and in the row above.
    for (int y = bitmap.Height() - 1; y >= 0 && filterType != 0; --y) {
        uint8_t* row = rows.data() + y * rowBytes;
        const uint8_t* prior = y > 0 ? row - rowBytes : nullptr;
        for (size_t i = rowBytes; i-- > 0;) {
            // Left and upper-left count as 0 for the first bpp bytes of a row, and up counts as 0
            // for the top row.
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prior ? prior[i] : 0;
            const int upperLeft = prior && i >= bpp ? prior[i - bpp] : 0;
            int predictor = 0;
            switch (filterType) {
            case 1: predictor = left; break;
            case 2: predictor = up; break;
            case 3: predictor = (left + up) / 2; break;
            case 4:
                predictor = PaethPredictor(static_cast<uint8_t>(left), static_cast<uint8_t>(up),
                                           static_cast<uint8_t>(upperLeft));
                break;
            }
            // The subtraction wraps modulo 256, the inverse of the reader's wrapping addition.
            row[i] = static_cast<uint8_t>(row[i] - predictor);
        }
    }
    for (int y = 0; y < bitmap.Height(); ++y) {
        stream.WriteU8(static_cast<uint8_t>(filterType));
        stream.Write(rows.data() + y * rowBytes, rowBytes);
    }
}
