/*
 * Reads PNG files into a bitmap and writes bitmaps as PNG. On loading, TPngStream walks the file's
 * chunks, checks each CRC and serves the IDAT bytes in order as input. TPngImage's Inflate reads
 * those bytes and writes the inflated output back into the same TPngStream. Its Write unfilters
 * each scanline as it arrives and sets the bitmap's pixels, pass by pass when the image is
 * interlaced. IHDR must come first, because it sizes the row buffers and the bitmap. On saving,
 * every filter type is tried, and the smallest deflated result is framed with a zlib header built
 * here.
 */
#include "signsoft/pictures/png_image.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "signsoft/base/crc.h"
#include "signsoft/pictures/pixel_streams.h"
#include "signsoft/pictures/png_chunks.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::COLORREF;
using platform::Exception;
using platform::MemoryStream;
using platform::Stream;

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Adam7 passes: start column, start row, column step, row step.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Reads the big-endian 32-bit form that chunk lengths, dimensions and CRCs use.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

[[noreturn]] void FileTruncated() { throw Exception("PNG file is truncated."); }


}  // namespace

// ---- Chunk reader and scanline sink ----

TPngStream::TPngStream(const std::string& fileName, Bitmap& bitmap)
    : file_(fileName, platform::FileMode::OpenRead), bitmap_(bitmap) {}

// True only when 8 bytes can be read and they equal kSignature.
bool TPngStream::ReadSignature() {
    uint8_t sig[8];
    return file_.Read(sig, 8) == 8 && std::memcmp(sig, kSignature, 8) == 0;
}

// Any seek raises EStreamError, because the data exists only as the chunk walk produces it.
uint64_t TPngStream::Seek(int64_t, platform::SeekOrigin) {
    throw platform::EStreamError("The PNG data stream cannot seek.");
}

// Reads one whole chunk into chunk_ and acts on its type. It returns false at the end of the file
// or at IEND, and on every call after IEND. A chunk needs 12 bytes besides its data (length, type
// and CRC). Fewer than 12 bytes left, or a length whose data and CRC would run past the end,
// counts as a truncated file.
bool TPngStream::NextChunk() {
    if (endSeen_) return false;
    const uint64_t left = file_.Size() - file_.Position();
    if (left == 0) return false;
    uint8_t head[8];
    if (left < 12 || file_.Read(head, 8) != 8) FileTruncated();
    const uint32_t length = BigEndian32(head);
    if (length > 0x7FFFFFFFu) throw Exception("Bad chunk length.");
    if (uint64_t{length} + 4 > left - 8) FileTruncated();
    chunk_.resize(length);
    file_.ReadExact(chunk_.data(), length);
    uint8_t crcBytes[4];
    file_.ReadExact(crcBytes, 4);
    TCRC32 crc;
    // The CRC covers the type bytes and the data, but not the length.
    crc.Update(head + 4, 4).Update(chunk_.data(), static_cast<int>(length));
    if (crc.Value() != BigEndian32(crcBytes)) throw Exception("Bad Chunk CRC.");

    uint32_t type;
    // The four type bytes are taken in memory order, the order ChunkCode documents for its codes.
    std::memcpy(&type, head + 4, 4);
    chunkPos_ = 0;
    if (!headerSeen_ && type != ChunkCode("IHDR")) throw Exception("Missing IHDR chunk.");
    if (type == ChunkCode("IHDR")) {
        if (headerSeen_) throw Exception("Duplicate IHDR chunk.");
        if (length != 13) throw Exception("Bad IHDR chunk length.");
        ReadHeader(chunk_.data());
    } else if (type == ChunkCode("IEND")) {
        endSeen_ = true;
        return false;
    } else if (type == ChunkCode("IDAT")) {
        // IDAT data is served from chunk_ by ReadDataByte and TakeReady, and idatLeft_ counts what
        // has not been taken yet.
        idatLeft_ = length;
    } else if (type == ChunkCode("PLTE")) {
        if (length % 3 != 0) throw Exception("Bad PLTE ChunkLength.");
        // A new PLTE replaces the palette and makes the next Write rebuild the raw colour tables.
        palette_.assign(chunk_.begin(), chunk_.end());
        paletteCount_ = static_cast<int>(length / 3);
        coloursReady_ = false;
    } else if (!(head[4] & 0x20)) {
        throw Exception("Unrecognized Critical TrunkType.");
    }
    return true;
}

// Unpacks the 13 IHDR bytes and validates them. It then sizes everything that depends on them:
// channels, bytes per pixel, the row buffers and the bitmap.
void TPngStream::ReadHeader(const uint8_t* data) {
    width_ = BigEndian32(data);
    height_ = BigEndian32(data + 4);
    bitDepth_ = data[8];
    colorType_ = data[9];
    compression_ = data[10];
    filter_ = data[11];
    interlace_ = data[12];

    // Every check runs; the last one that fails names the fault.
    const char* fault = nullptr;
    // Example: with width 0 and a compression byte of 1, both checks fail, and the message is
    // "Unknown Compression Method."
    if (width_ == 0) fault = "Zero image width.";
    if (height_ == 0) fault = "Zero image height";
    bool depthOk = false;
    switch (colorType_) {
    case 0: depthOk = bitDepth_ == 1 || bitDepth_ == 2 || bitDepth_ == 4 || bitDepth_ == 8 || bitDepth_ == 16; break;
    case 2: case 4: case 6: depthOk = bitDepth_ == 8 || bitDepth_ == 16; break;
    case 3: depthOk = bitDepth_ == 1 || bitDepth_ == 2 || bitDepth_ == 4 || bitDepth_ == 8; break;
    // depthOk is set here so that an unknown colour type keeps its own message instead of the
    // depth one.
    default: fault = "Bad ColourType setting."; depthOk = true; break;
    }
    if (!depthOk) fault = "Bad BitDepth setting.";
    if (compression_ != 0) fault = "Unknown Compression Method.";
    if (filter_ != 0) fault = "Unknown Filter Method.";
    if (interlace_ > 1) fault = "Unknown Interlace Method.";
    if (fault) throw Exception(fault);
    // Size limits are checked only after the fields are valid. The pixel count is multiplied in 64
    // bits so it cannot wrap.
    if (width_ > static_cast<uint32_t>(Bitmap::kMaxDimension) || height_ > static_cast<uint32_t>(Bitmap::kMaxDimension) ||
        uint64_t{width_} * height_ > kMaxPixels)
        throw Exception("PNG image is too large.");

    switch (colorType_) {
    case 2: channels_ = 3; break;
    case 4: channels_ = 2; break;
    case 6: channels_ = 4; break;
    default: channels_ = 1; break;
    }
    const uint64_t bitsPerPixel = uint64_t{bitDepth_} * static_cast<uint64_t>(channels_);
    // bpp_ is the filter distance: whole bytes per pixel, at least 1. Example: 16-bit RGBA has 64
    // bits a pixel, so bpp_ is 8, while 4-bit grey gets 1.
    bpp_ = static_cast<int>(std::max<uint64_t>(1, (bitsPerPixel + 7) / 8));
    // Each row buffer starts with bpp_ bytes that stay 0 and stand for the pixels left of column
    // 0. Example: 4-bit grey at width 5 needs 20 bits, so 3 bytes, and rowSize_ is 1 + 3 = 4.
    rowSize_ = static_cast<size_t>(bpp_ + (bitsPerPixel * width_ + 7) / 8);
    row_.assign(rowSize_, 0);
    previous_.assign(rowSize_, 0);
    // The bitmap keeps the depth and palette it already had, and is only resized to the image.
    bitmap_.Create(static_cast<int>(width_), static_cast<int>(height_), bitmap_.BitsPerPixel(), bitmap_.GetPalette());
    coloursReady_ = false;
    headerSeen_ = true;
    inRow_ = false;
    y_ = 0;
    // An interlaced image begins with the first Adam7 pass that has pixels.
    if (interlace_) StartPass(0);
}

void TPngStream::StartPass(int pass) {
    // A pass without pixels has no rows in the data.
    while (pass < 7 && (kAdam7[pass][0] >= static_cast<int64_t>(width_) || kAdam7[pass][1] >= static_cast<int64_t>(height_)))
        ++pass;
    pass_ = pass;
    inRow_ = false;
    // Example: a 1x1 image has a pixel only in pass 0. Passes 1 to 6 all start right of or below
    // it, so the loop reaches 7 and the image is done.
    if (pass >= 7) {
        done_ = true;
        return;
    }
    y_ = kAdam7[pass][1];
    // A pass's first row has no row above it. StartRow swaps this zeroed buffer into previous_, so
    // Up, Average and Paeth see zeros.
    std::fill(row_.begin(), row_.end(), 0);
}

// Moves through the chunks until one has IDAT bytes left, passing over ancillary chunks, PLTE and
// empty IDATs this way. It returns -1 once NextChunk reports the end.
int TPngStream::ReadDataByte() {
    while (idatLeft_ == 0)
        if (!NextChunk()) return -1;
    --idatLeft_;
    return chunk_[chunkPos_++];
}

// Hands out the rest of the current IDAT chunk in place and marks it all taken. count is 0 when
// nothing is buffered, and the pointer is only good until the next chunk is read into chunk_.
const uint8_t* TPngStream::TakeReady(size_t& count) {
    count = idatLeft_;
    const uint8_t* p = chunk_.data() + chunkPos_;
    chunkPos_ += idatLeft_;
    idatLeft_ = 0;
    return p;
}

// Reads byte by byte through ReadDataByte, so one read may span several IDAT chunks. A short count
// means the image data has ended.
size_t TPngStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t n = 0;
    for (; n < count; ++n) {
        const int b = ReadDataByte();
        if (b < 0) break;
        out[n] = static_cast<uint8_t>(b);
    }
    return n;
}

// Receives inflated bytes in pieces of any size. A row may be split across calls, so bytePos_ (the
// position in the row) and nextPixel_ carry over between calls.
void TPngStream::Write(const void* buffer, size_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    UpdateAdler32(adler_, in, static_cast<int>(count));  // the inflater hands out at most 4096 bytes

    // The raw colour tables are built here, not at IHDR, so that a PLTE read since then is
    // included.
    if (!coloursReady_) PrepareColours();
    for (size_t i = 0; i < count;) {
        if (!headerSeen_ || done_) return;  // data past the last row is not image data
        if (!inRow_) {
            // Each row starts with its filter-type byte.
            StartRow(in[i++]);
            continue;
        }
        // As much of the row as this piece holds.
        const size_t n = std::min(count - i, rowEnd_ - bytePos_);
        Unfilter(in + i, bytePos_, bytePos_ + n);
        bytePos_ += n;
        i += n;
        // Pixels are set as soon as their bytes are unfiltered, not only when the row ends.
        SetPixels(bytePos_);
    }
}

void TPngStream::StartRow(uint8_t filterType) {
    // filter_ is reused for the row's filter type, since the IHDR filter method has already been
    // checked.
    filter_ = filterType;
    inRow_ = true;
    previous_.swap(row_);  // the new row overwrites every byte it uses
    bytePos_ = static_cast<size_t>(bpp_);
    columnStart_ = interlace_ ? kAdam7[pass_][0] : 0;
    columnStep_ = interlace_ ? kAdam7[pass_][2] : 1;
    nextPixel_ = 0;
    // Example: width 10 in pass 1 (start column 4, step 8) gives (10 - 4 + 7) / 8 = 1 pixel.
    rowPixels_ = (static_cast<int64_t>(width_) - columnStart_ + columnStep_ - 1) / columnStep_;
    const uint64_t bits = uint64_t{bitDepth_} * static_cast<uint64_t>(channels_) * static_cast<uint64_t>(rowPixels_);
    // rowEnd_ is one past the row's last data byte, counted after the leading bpp_ zero bytes.
    rowEnd_ = static_cast<size_t>(bpp_) + static_cast<size_t>((bits + 7) / 8);
}

// Rebuilds bytes from..to of row_ from the filtered input. row[i - bpp] lies either below from or
// among the bytes already rebuilt in this call, so a row can be unfiltered in pieces.
void TPngStream::Unfilter(const uint8_t* in, size_t from, size_t to) {
    uint8_t* row = row_.data();
    const uint8_t* up = previous_.data();
    const size_t bpp = static_cast<size_t>(bpp_);
    // The first bpp bytes of both rows stay 0: the left and upper-left of the first pixel.
    switch (filter_) {
    case 1:
        for (size_t i = from; i < to; ++i) row[i] = static_cast<uint8_t>(*in++ + row[i - bpp]);
        break;
    case 2:
        for (size_t i = from; i < to; ++i) row[i] = static_cast<uint8_t>(*in++ + up[i]);
        break;
    case 3:
        // The sum is formed in int, so two bytes of 255 average to 255 without wrapping.
        for (size_t i = from; i < to; ++i) row[i] = static_cast<uint8_t>(*in++ + (row[i - bpp] + up[i]) / 2);
        break;
    case 4:
        for (size_t i = from; i < to; ++i) row[i] = static_cast<uint8_t>(*in++ + PaethPredictor(row[i - bpp], up[i], up[i - bpp]));
        break;
    default:
        std::memcpy(row + from, in, to - from);
        break;
    }
}

// Maps a colour to the bitmap's raw pixel value. A 24-bit bitmap takes the colour itself; other
// depths go through RawFromColor behind a 4096-slot cache.
uint32_t TPngStream::RawOf(COLORREF color) {
    if (bitmap_.BitsPerPixel() == 24) return color;
    // The nearest palette entry is a search; colours repeat, so the answers are kept.
    const size_t slot = ((color * 0x9E3779B1u) >> 20) & (rawCache_.size() - 1);
    // Slots store color + 1 above the raw value, so a cleared slot (0) never matches, not even
    // black, whose COLORREF is 0.
    if ((rawCache_[slot] >> 32) == color + 1u) return static_cast<uint32_t>(rawCache_[slot]);
    const uint32_t raw = bitmap_.RawFromColor(color);
    rawCache_[slot] = (uint64_t{color} + 1) << 32 | raw;
    return raw;
}

// Fills greyRaw_ with all 256 grey levels and paletteRaw_ with the PLTE entries, as raw values, so
// the pixel loops need no colour search for grey and indexed images.
void TPngStream::PrepareColours() {
    coloursReady_ = true;
    if (rawCache_.empty()) rawCache_.assign(4096, 0);
    std::fill(rawCache_.begin(), rawCache_.end(), 0);  // the bitmap's palette may be new
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        greyRaw_[static_cast<size_t>(i)] = RawOf(platform::RGB(v, v, v));
        if (i < paletteCount_) {
            const uint8_t* p = &palette_[static_cast<size_t>(i) * 3];
            paletteRaw_[static_cast<size_t>(i)] = RawOf(platform::RGB(p[0], p[1], p[2]));
        }
    }
}

template <bool Direct>
void TPngStream::SetPixelsTo(size_t end) {
    // Pixel p of the row goes to column columnStart_ + p * columnStep_ of bitmap row y_:
    // blue, green, red for 24 bits, else the raw (palette) value.
    const uint8_t* row = row_.data() + bpp_;
    uint8_t* out = bitmap_.Row(static_cast<int>(y_));
    const size_t start = static_cast<size_t>(columnStart_), step = static_cast<size_t>(columnStep_);
    auto put = [&](int64_t p, uint32_t raw) {
        const size_t x = start + static_cast<size_t>(p) * step;
        if constexpr (Direct) {
            uint8_t* q = out + x * 3;
            // Here raw is a COLORREF with red in the low byte, so the bytes go out blue, green,
            // red.
            q[0] = static_cast<uint8_t>(raw >> 16), q[1] = static_cast<uint8_t>(raw >> 8), q[2] = static_cast<uint8_t>(raw);
        } else {
            out[x] = static_cast<uint8_t>(raw);
        }
    };
    const size_t bpp = static_cast<size_t>(bpp_);
    const size_t held = end - bpp;  // unfiltered bytes of the row
    int64_t p = nextPixel_;
    if (bitDepth_ < 8) {
        // Samples packed most significant first; the padding bits of the last byte are not read.
        const int depth = bitDepth_;
        const int mask = (1 << depth) - 1;
        // Only pixels whose samples lie wholly in the held bytes are set. Example: at depth 2 with
        // 3 bytes held, that is 12 pixels.
        const int64_t stop = std::min<int64_t>(rowPixels_, static_cast<int64_t>(held) * (8 / depth));
        auto sample = [&](int64_t i) {
            const size_t bit = static_cast<size_t>(i) * static_cast<size_t>(depth);
            // Example: at depth 4, pixel 3 starts at bit 12. That is byte 1 with a shift of 8 - 4
            // - 4 = 0, the low nibble.
            return (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & mask;
        };
        if (colorType_ == 3) {
            for (; p < stop; ++p) {
                const int index = sample(p);
                // An index at or past the number of PLTE entries raises an error instead of
                // reading past paletteRaw_'s filled part.
                if (index >= paletteCount_) throw Exception("Colour index out of range");
                put(p, paletteRaw_[static_cast<size_t>(index)]);
            }
        } else {
            // Grey samples are scaled to 0-255. Example: at depth 2, sample 1 gives 1 * 255 / 3 =
            // 85.
            for (; p < stop; ++p) put(p, greyRaw_[static_cast<size_t>(sample(p) * 255 / mask)]);
        }
        nextPixel_ = p;
        return;
    }
    // Whole-byte samples: of a 16-bit sample only the first (most significant) byte counts.
    const int64_t stop = std::min<int64_t>(rowPixels_, static_cast<int64_t>(held / bpp));
    const size_t wide = bitDepth_ == 16 ? 2 : 1;
    const uint8_t* s = row + static_cast<size_t>(p) * bpp;
    switch (colorType_) {
    case 3:
        for (; p < stop; ++p, s += bpp) {
            if (*s >= paletteCount_) throw Exception("Colour index out of range");
            put(p, paletteRaw_[*s]);
        }
        break;
    case 0:
        for (; p < stop; ++p, s += bpp) put(p, greyRaw_[*s]);
        break;
    case 2:
        for (; p < stop; ++p, s += bpp) {
            if constexpr (Direct) {
                uint8_t* q = out + (start + static_cast<size_t>(p) * step) * 3;
                // Blue, green and red are copied straight from the first byte of each sample, with
                // no colour lookup.
                q[0] = s[2 * wide], q[1] = s[wide], q[2] = s[0];
            } else {
                put(p, RawOf(platform::RGB(s[0], s[wide], s[2 * wide])));
            }
        }
        break;
    default:
        // Grey or colour with alpha, blended channel by channel over the bitmap's pixel.
        for (; p < stop; ++p, s += bpp) {
            const bool grey = colorType_ == 4;
            const uint8_t r = s[0], g = grey ? s[0] : s[wide], b = grey ? s[0] : s[2 * wide];
            // The alpha sample follows the grey sample for type 4 and the blue sample for type 6.
            const int a = s[(grey ? 1 : 3) * wide];
            // Example: a = 128, old 0 and now 255 give 0 + 128 - 0 = 128. With a = 255 the result
            // is now, and with a = 0 it is old.
            auto blend = [a](int old, int now) { return static_cast<uint8_t>(old + a * now / 255 - a * old / 255); };
            const size_t x = start + static_cast<size_t>(p) * step;
            if constexpr (Direct) {
                uint8_t* q = out + x * 3;
                q[0] = blend(q[0], b), q[1] = blend(q[1], g), q[2] = blend(q[2], r);
            } else {
                // An indexed bitmap is blended as colours. The old raw value becomes a colour, is
                // blended, and is mapped back to a raw value.
                const COLORREF old = bitmap_.ColorFromRaw(out[x]);
                out[x] = static_cast<uint8_t>(RawOf(platform::RGB(blend(platform::GetRValue(old), r),
                                                                  blend(platform::GetGValue(old), g),
                                                                  blend(platform::GetBValue(old), b))));
            }
        }
        break;
    }
    nextPixel_ = p;
}

// Picks the 24-bit or the raw writer by the bitmap's depth, and ends the row once its last pixel
// is set.
void TPngStream::SetPixels(size_t end) {
    if (bitmap_.BitsPerPixel() == 24)
        SetPixelsTo<true>(end);
    else
        SetPixelsTo<false>(end);
    if (nextPixel_ == rowPixels_) EndRow();
}

// A plain row advances y_ by one. An interlaced row steps by the pass's row step, and a pass that
// runs past the bottom starts the next pass with pixels. Once done_ is set, Write ignores further
// data.
void TPngStream::EndRow() {
    inRow_ = false;
    if (!interlace_) {
        if (++y_ >= static_cast<int64_t>(height_)) done_ = true;
        return;
    }
    y_ += kAdam7[pass_][3];
    if (y_ >= static_cast<int64_t>(height_)) StartPass(pass_ + 1);
}

// ---- Loader ----

TPngImage::TPngImage()
    : bitmap_(0, 0, GetSignPixelFormat(), GetSignPixelFormat() == 8 ? SignPalette() : platform::Palette()) {}

// The TPngStream is given to SetStreams as both input and output, so inflated output flows
// straight back into it to become pixels.
void TPngImage::LoadFromFile(const std::string& fileName) {
    fileName_ = fileName;
    TPngStream png(fileName, bitmap_);
    if (!png.ReadSignature()) throw Exception("Not a PNG file.");
    SetStreams(&png, &png);
    try {
        // The first data byte also makes NextChunk read the IHDR. A -1 here after a header has
        // been seen means there are no IDAT bytes at all.
        const int cmf = png.ReadDataByte();
        if (cmf < 0) throw Exception(png.HeaderSeen() ? "PNG file has no image data." : "Missing IHDR chunk.");
        if ((cmf & 0x0F) != 8) throw Exception("Unknown Compression Method.");
        const int cinfo = cmf >> 4;
        if (cinfo > 7) throw Exception("Window size larger than 32K is not supported.");
        // CINFO gives the window as 2^(CINFO + 8); 7 gives 32768 bytes.
        SetWindowSize(1 << (cinfo + 8));
        const int flg = png.ReadDataByte();
        if (flg < 0) throw Exception("Compressed image data ends early.");
        // The two header bytes, read as a big-endian number, must be a multiple of 31.
        if ((cmf * 256 + flg) % 31 != 0) throw Exception("Bad zlib header check.");
        if (flg & 0x20) throw Exception("FDICT=1 is not supported.");
        // The Adler-32 covers only the inflated bytes, so it starts after the header.
        png.ResetAdler();
        Inflate();
        uint32_t expected = 0;
        for (int i = 0; i < 4; ++i) {
            // The Adler-32 trailer follows the deflate data as four big-endian bytes.
            const int b = ReadAlignedByte();
            if (b < 0) throw Exception("Compressed image data ends early.");
            expected = (expected << 8) | static_cast<uint32_t>(b);
        }
        if (expected != png.Adler()) throw Exception("Bad ADLER32 Checksum.");
        if (!png.Complete()) throw Exception("PNG image data is incomplete.");
    } catch (...) {
        FreeWindow();
        SetStreams(nullptr, nullptr);
        throw;
    }
    FreeWindow();
    SetStreams(nullptr, nullptr);
}

// ---- Writer ----

void DeflateStream(MemoryStream& source, Stream& dest) {
    // One deflate call with Z_FINISH does all the work, since deflateBound sizes the output buffer
    // for the whole input.
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw Exception("Compression failed.");
    const auto& in = source.Bytes();
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const size_t produced = out.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END || produced < 2) throw Exception("Compression failed.");
    // zlib's own two header bytes are dropped. The rest, the deflate data and the Adler-32
    // trailer, goes to dest, because SavePngToStream writes a header of its own.
    dest.Write(out.data() + 2, produced - 2);
}

namespace {

void WriteChunk(Stream& stream, const char* type, const std::vector<uint8_t>& data) {
    WritePngChunk(stream, static_cast<uint32_t>(data.size()), ChunkCode(type), data.data());
}

}  // namespace

void SavePngToStream(Stream& stream, const Bitmap& bitmap) {
    const int colorType = SignColorType;
    if (bitmap.IsEmpty()) throw Exception("Cannot write an empty picture as PNG.");
    stream.Write(kSignature, 8);

    // SignColorType 3 or more writes 8-bit truecolour (colour type 2). Lower types write an
    // indexed image at the depth GetPaletteDepth gives.
    const int depth = colorType >= 3 ? 24 : GetPaletteDepth(bitmap);
    MemoryStream header;
    header.WriteU32BE(static_cast<uint32_t>(bitmap.Width()));
    header.WriteU32BE(static_cast<uint32_t>(bitmap.Height()));
    header.WriteU8(depth == 24 ? 8 : static_cast<uint8_t>(depth));
    header.WriteU8(depth == 24 ? 2 : 3);
    // The compression, filter and interlace methods are all 0.
    header.WriteU8(0);
    header.WriteU8(0);
    header.WriteU8(0);
    WriteChunk(stream, "IHDR", header.Bytes());

    if (colorType < 4) {
        std::vector<uint8_t> palette;
        const int entries = depth == 2 ? 4 : 16;
        for (int i = 0; i < entries; ++i) {
            // Entries past the eighth repeat kPureColors[1].
            const COLORREF c = kPureColors[i < 8 ? i : 1];
            palette.insert(palette.end(), {platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)});
        }
        WriteChunk(stream, "PLTE", palette);
    }

    const size_t rowBytes = (static_cast<size_t>(depth) * static_cast<size_t>(bitmap.Width()) + 7) / 8;
    // Each row is preceded by its one filter-type byte.
    const size_t filteredSize = (rowBytes + 1) * static_cast<size_t>(bitmap.Height());

    // Every filter type on every row; the smallest deflated candidate wins, the earlier
    // type on a tie.
    MemoryStream best;
    for (int type = 0; type <= 4; ++type) {
        MemoryStream filtered;
        WriteFilteredRows(depth, bitmap, filtered, type);
        MemoryStream compressed;
        DeflateStream(filtered, compressed);
        // best starts as the type-0 result, so a later type must be strictly smaller to replace
        // it.
        if (type == 0 || compressed.Size() < best.Size()) best = std::move(compressed);
    }

    // Picks the smallest window of at least filteredSize bytes, capped at 32768. Example: for 1000
    // bytes, 256 and 512 are too small and 1024 fits, so cinfo is 2.
    int cinfo = 0;
    while (cinfo < 7 && (size_t{1} << (cinfo + 8)) < filteredSize) ++cinfo;
    const int cmf = cinfo * 16 + 8;
    // FLG is chosen so that CMF * 256 + FLG is a multiple of 31. Example: cinfo 7 gives CMF 120,
    // and 30720 % 31 = 30, so FLG is 1.
    const int remainder = (cmf * 256) % 31;
    std::vector<uint8_t> idat = {static_cast<uint8_t>(cmf), static_cast<uint8_t>(remainder ? 31 - remainder : 0)};
    idat.insert(idat.end(), best.Bytes().begin(), best.Bytes().end());
    WriteChunk(stream, "IDAT", idat);
    WriteChunk(stream, "IEND", {});
}

// The whole file is built in memory first, so nothing is handed to WriteFileAtomically when
// encoding throws.
void SavePngFile(const std::string& fileName, const Bitmap& bitmap) {
    MemoryStream out;
    SavePngToStream(out, bitmap);
    platform::WriteFileAtomically(fileName, out.Bytes());
}
