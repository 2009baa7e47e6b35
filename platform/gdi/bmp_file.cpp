/*
 * Decodes a BMP stream into a Bitmap and encodes a Bitmap back into one. Read checks the 14-byte
 * file header, accepts one of several info-header sizes, reads the palette for depths up to 8 and
 * then the pixel rows. Rows already in Bitmap's layout are copied whole; 16-bit and masked 32-bit
 * rows are unpacked pixel by pixel through Channel. Size checks are measured against the bytes
 * left after the stream's starting position and come before the part they guard is read. Write
 * assembles the headers and palette in a MemoryStream, then writes the rows bottom-up; Save builds
 * the whole file in memory before calling WriteFileAtomically.
 */
#include "platform/gdi/bmp_file.h"

#include <bit>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionBitFields = 3;

// Never returns, so each check that calls it ends Read at that point.
[[noreturn]] void Invalid(const std::string& why) { throw EBitmapError("Invalid BMP file: " + why); }

// One channel taken out of a pixel by its bit mask and scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // shift is the index of the lowest set bit and bits the number of set bits; the mask 0x03E0
    // gives shift 5 and bits 5.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
    }
    uint8_t Extract(uint32_t pixel, uint8_t missing) const {
        // A channel with no mask answers missing: Read passes 0 for colours and 255 for alpha, so
        // a file without an alpha mask comes out opaque.
        if (bits == 0) return missing;
        uint32_t v = (pixel & mask) >> shift;
        // A 32-bit mask is handled apart because shifting 1u by 32 is undefined.
        uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Scales 0..max to 0..255, rounding to nearest: a 5-bit value of 16 gives (16*255 + 15) /
        // 31 = 132.
        return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
    }
};

}  // namespace

Bitmap BmpFile::Read(Stream& stream) {
    // Every offset in the file, offBits included, is counted from this position rather than from
    // the start of the stream.
    const uint64_t start = stream.Position();
    const uint64_t available = stream.Size() - start;
    // 26 bytes is the file header plus the smallest (12-byte core) info header.
    if (available < kFileHeaderSize + 12) Invalid("the file is too short for its headers");

    uint8_t magic[2];
    stream.ReadExact(magic, 2);
    if (magic[0] != 'B' || magic[1] != 'M') Invalid("the signature is not \"BM\"");
    stream.ReadU32();  // file size: not trusted, the stream's size is
    stream.ReadU32();  // reserved
    const uint32_t offBits = stream.ReadU32();
    const uint32_t headerSize = stream.ReadU32();
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124)
        Invalid("unknown header size " + std::to_string(headerSize));
    // Rejects a header that runs past the data before any of its fields are read.
    if (available < uint64_t{kFileHeaderSize} + headerSize) Invalid("the file ends inside its header");

    int64_t width = 0, height = 0;
    uint32_t planes = 0, bpp = 0, compression = kCompressionRgb, colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    // The 12-byte core header has unsigned 16-bit sizes and no compression, colour count or mask
    // fields, so its rows are always bottom-up.
    bool coreHeader = headerSize == 12;
    if (coreHeader) {
        width = stream.ReadU16();
        height = stream.ReadU16();
        planes = stream.ReadU16();
        bpp = stream.ReadU16();
    } else {
        width = stream.ReadI32();
        height = stream.ReadI32();
        planes = stream.ReadU16();
        bpp = stream.ReadU16();
        compression = stream.ReadU32();
        stream.ReadU32();  // image size
        stream.ReadI32();  // horizontal resolution
        stream.ReadI32();  // vertical resolution
        colorsUsed = stream.ReadU32();
        stream.ReadU32();  // important colours
        // A 52-byte header ends with red, green and blue masks, and 56 bytes or more add an alpha
        // mask; shorter headers leave all four at 0.
        int maskCount = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : 0;
        for (int i = 0; i < maskCount; ++i) masks[i] = stream.ReadU32();
    }
    // Offset from start of the first byte after the header; it moves on past any masks and the
    // palette below.
    uint64_t afterHeader = kFileHeaderSize + uint64_t{headerSize};

    if (planes != 1) Invalid("the plane count is " + std::to_string(planes) + ", not 1");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Invalid("unsupported depth of " + std::to_string(bpp) + " bits per pixel");
    // A negative height marks rows stored top to bottom.
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height == 0) Invalid("the size " + std::to_string(width) + " x " + std::to_string(height) + " is empty");
    if (width > Bitmap::kMaxDimension || height > Bitmap::kMaxDimension)
        Invalid("the size " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
    if (compression == kCompressionBitFields) {
        if (bpp != 16 && bpp != 32) Invalid("bit-field masks on a depth other than 16 or 32 bits");
        // Only the 40-byte header keeps its masks outside itself; longer headers have already
        // filled masks from their own fields.
        if (headerSize == 40) {
            // The three masks follow a 40-byte header.
            if (available < afterHeader + 12) Invalid("the file ends inside its colour masks");
            for (int i = 0; i < 3; ++i) masks[i] = stream.ReadU32();
            afterHeader += 12;
        }
    } else if (compression != kCompressionRgb) {
        Invalid("compression method " + std::to_string(compression) + " is not supported");
    }

    Palette palette;
    if (bpp <= 8) {
        // A colour count of 0 means the full table: 2 entries for 1 bit, 16 for 4 bits, 256 for 8
        // bits.
        uint64_t maxColors = uint64_t{1} << bpp;
        uint64_t count = colorsUsed == 0 ? maxColors : colorsUsed;
        if (count > maxColors)
            Invalid("the palette has " + std::to_string(count) + " entries, more than " +
                    std::to_string(maxColors) + " allow");
        // Core palette entries are three bytes (blue, green, red) and info entries four; the
        // buffer starts zeroed, so the fourth byte is ignored.
        uint64_t entrySize = coreHeader ? 3 : 4;
        uint64_t paletteEnd = afterHeader + count * entrySize;
        if (paletteEnd > available) Invalid("the palette runs past the end of the file");
        // An offBits of 0 is taken as "not given" here and again when the pixel data is located.
        if (offBits != 0 && paletteEnd > offBits) Invalid("the palette overlaps the pixel data");
        std::vector<COLORREF> entries(count);
        // Longer headers carry fields we do not read; the palette follows the whole header.
        stream.SetPosition(start + afterHeader);
        for (auto& e : entries) {
            uint8_t bgr[4] = {0, 0, 0, 0};
            stream.ReadExact(bgr, entrySize);
            e = RGB(bgr[2], bgr[1], bgr[0]);
        }
        palette = Palette(std::move(entries));
        afterHeader = paletteEnd;
    }

    // With no offset given, the pixel rows are taken to follow the palette directly.
    uint64_t pixelStart = offBits != 0 ? offBits : afterHeader;
    if (pixelStart < afterHeader) Invalid("the pixel data starts inside the headers");
    // Rows in the file carry the same 4-byte padding as Bitmap rows: 3 pixels of 24 bits use 9
    // bytes, padded to 12.
    const uint64_t fileStride = Bitmap::StrideFor(static_cast<int>(width), static_cast<int>(bpp));
    const uint64_t pixelBytes = fileStride * static_cast<uint64_t>(height);
    // Compares against what remains after pixelStart instead of adding, so a huge offset cannot
    // overflow the sum.
    if (pixelStart > available || pixelBytes > available - pixelStart)
        Invalid("the pixel rows are truncated (" + std::to_string(pixelBytes) + " bytes needed, " +
                std::to_string(pixelStart > available ? 0 : available - pixelStart) + " present)");

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // 16-bit pixels are widened to 24 bits; every other depth keeps its own.
    int outBpp = bpp == 16 ? 24 : static_cast<int>(bpp);
    Bitmap bitmap;
    if (bpp <= 8) {
        // A palette of no entries is valid in a file but gives every pixel black.
        if (palette.IsEmpty()) palette = Palette({0});
        bitmap.Create(w, h, outBpp, palette);
    } else {
        bitmap.Create(w, h, outBpp);
    }

    // Uncompressed rows of 1, 4, 8, 24 and 32 bits already match Bitmap's layout byte for byte, as
    // do 32-bit masks of the standard blue-green-red-alpha order.
    bool plainCopy = compression == kCompressionRgb || (bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 &&
                                                        masks[2] == 0xFF && (masks[3] == 0 || masks[3] == 0xFF000000u));
    // Uncompressed 16-bit pixels use 5 bits each for red, green and blue, and must be unpacked.
    if (bpp == 16 && compression == kCompressionRgb) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        plainCopy = false;
    }
    Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

    // Bytes that hold pixels in a row: 10 pixels of 1 bit use 2 bytes.
    const size_t usedBytes = (static_cast<size_t>(w) * bpp + 7) / 8;
    std::vector<uint8_t> row(fileStride);
    stream.SetPosition(start + pixelStart);
    for (int i = 0; i < h; ++i) {
        stream.ReadExact(row.data(), row.size());
        // A bottom-up file stores its last picture row first.
        int y = topDown ? i : h - 1 - i;
        if (plainCopy) {
            uint8_t* dst = bitmap.Row(y);
            std::memcpy(dst, row.data(), usedBytes);
            // Bits past the last pixel of a row are kept 0, so equal pictures compare equal.
            int tailBits = static_cast<int>((static_cast<size_t>(w) * bpp) % 8);
            // With 10 one-bit pixels tailBits is 2 and the mask 0xC0 keeps the two leftmost pixels
            // in the high bits.
            if (tailBits != 0) dst[usedBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - tailBits));
            continue;
        }
        for (int x = 0; x < w; ++x) {
            // Only 16- and 32-bit pixels reach this loop, read as little-endian values of 2 or 4
            // bytes.
            uint32_t pixel = bpp == 16 ? uint32_t{row[x * 2]} | (uint32_t{row[x * 2 + 1]} << 8)
                                       : uint32_t{row[x * 4]} | (uint32_t{row[x * 4 + 1]} << 8) |
                                             (uint32_t{row[x * 4 + 2]} << 16) | (uint32_t{row[x * 4 + 3]} << 24);
            uint32_t raw = RGB(red.Extract(pixel, 0), green.Extract(pixel, 0), blue.Extract(pixel, 0));
            // Only 32-bit output keeps alpha; it goes in the top byte of the raw value.
            if (outBpp == 32) raw |= uint32_t{alpha.Extract(pixel, 255)} << 24;
            bitmap.SetRaw(x, y, raw);
        }
    }
    return bitmap;
}

Bitmap BmpFile::Load(const std::string& path) {
    FileStream file(path, FileMode::OpenRead);
    return Read(file);
}

void BmpFile::Write(Stream& stream, const Bitmap& bitmap) {
    // An empty bitmap is refused here, before anything reaches the stream.
    if (bitmap.IsEmpty()) throw EBitmapError("An empty bitmap cannot be written as a BMP file");
    const int bpp = bitmap.BitsPerPixel();
    // The full palette is written and its size is stored in the colour count field.
    const uint32_t paletteCount = bpp <= 8 ? static_cast<uint32_t>(bitmap.GetPalette().Count()) : 0;
    // 54 bytes of headers plus 4 per entry: an 8-bit bitmap with 256 entries starts its pixels at
    // 1078.
    const uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + paletteCount * 4;
    const uint64_t imageSize = bitmap.Stride() * static_cast<uint64_t>(bitmap.Height());
    const uint64_t fileSize = offBits + imageSize;
    // Both the file size and the image size go in 32-bit fields.
    if (fileSize > 0xFFFFFFFFu) throw EBitmapError("The bitmap is too large for a BMP file");

    MemoryStream out;
    out.Write("BM", 2);
    out.WriteU32(static_cast<uint32_t>(fileSize));
    out.WriteU32(0);
    out.WriteU32(offBits);
    out.WriteU32(kInfoHeaderSize);
    out.WriteI32(bitmap.Width());
    // A positive height declares bottom-up rows, so the loop below writes the last row first.
    out.WriteI32(bitmap.Height());
    out.WriteU16(1);
    out.WriteU16(static_cast<uint16_t>(bpp));
    out.WriteU32(kCompressionRgb);
    out.WriteU32(static_cast<uint32_t>(imageSize));
    out.WriteI32(0);
    out.WriteI32(0);
    out.WriteU32(paletteCount);
    out.WriteU32(0);
    for (uint32_t i = 0; i < paletteCount; ++i) {
        COLORREF c = bitmap.GetPalette()[i];
        // Entries go out as blue, green, red and a zero byte.
        uint8_t bgr0[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
        out.Write(bgr0, 4);
    }
    stream.Write(out.Data(), out.Size());
    // Bitmap rows already carry BMP's 4-byte padding, so each row is written as it is stored.
    for (int y = bitmap.Height() - 1; y >= 0; --y) stream.Write(bitmap.Row(y), bitmap.Stride());
}

void BmpFile::Save(const std::string& path, const Bitmap& bitmap) {
    MemoryStream out;
    // An exception from Write, such as for an empty bitmap, is raised before the target path is
    // touched.
    Write(out, bitmap);
    WriteFileAtomically(path, out.Bytes());
}

}  // namespace platform
