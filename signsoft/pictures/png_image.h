#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"
#include "signsoft/pictures/png_inflate.h"

// The chunk reader and scanline sink of the PNG loader. Reading hands out the payload of
// the IDAT chunks, walking and checking the chunks in between: the rest of the current chunk
// can be lent in bulk, and the next chunk is read only when a byte beyond it is asked for.
// Writing takes the decompressed bytes, unfilters them row by row (as far as they reach) and
// sets each pixel of the destination bitmap as soon as it is complete. Only two scanlines
// are held.
class TPngStream : public platform::Stream, public TInflateSource {
public:
    // Largest image accepted, in pixels; each side is also limited by the bitmap.
    static constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

    TPngStream(const std::string& fileName, platform::Bitmap& bitmap);

    // Reads the 8-byte signature; false when it is not the PNG one.
    bool ReadSignature();
    // The next IDAT byte, or -1 when no more image data follows.
    int ReadDataByte();

    int NextByte() override { return ReadDataByte(); }
    const uint8_t* TakeReady(size_t& count) override;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, platform::SeekOrigin origin) override;
    uint64_t Size() const override { return file_.Size(); }

    void ResetAdler() { adler_ = 1; }
    uint32_t Adler() const { return adler_; }
    bool HeaderSeen() const { return headerSeen_; }
    // True once every row of every pass has been set.
    bool Complete() const { return headerSeen_ && done_; }

private:
    bool NextChunk();
    void ReadHeader(const uint8_t* data);
    void StartPass(int pass);
    void StartRow(uint8_t filterType);
    // Unfilters row bytes [from, to) from in.
    void Unfilter(const uint8_t* in, size_t from, size_t to);
    // Sets the pixels whose bytes all lie before row byte end.
    void SetPixels(size_t end);
    template <bool Direct>
    void SetPixelsTo(size_t end);
    void EndRow();
    // The bitmap's raw value of a colour, remembered.
    uint32_t RawOf(platform::COLORREF color);
    void PrepareColours();

    platform::FileStream file_;
    platform::Bitmap& bitmap_;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint8_t bitDepth_ = 0;
    uint8_t colorType_ = 0;
    uint8_t compression_ = 0;
    uint8_t filter_ = 0;  // after the header: the filter type of the current row
    uint8_t interlace_ = 0;
    std::vector<uint8_t> palette_;  // RGB triples
    int paletteCount_ = 0;

    std::vector<uint8_t> chunk_;
    size_t chunkPos_ = 0;
    uint32_t idatLeft_ = 0;
    bool headerSeen_ = false;
    bool endSeen_ = false;

    bool inRow_ = false;  // false while the next byte is a row's filter type
    int64_t y_ = 0;
    int pass_ = 0;
    bool done_ = false;
    size_t rowSize_ = 0;
    size_t bytePos_ = 0;
    size_t rowEnd_ = 0;  // the byte after the current row's last one
    int bpp_ = 1;  // bytes per complete pixel, at least 1
    int channels_ = 1;
    int64_t nextPixel_ = 0;  // within the row
    int64_t rowPixels_ = 0;
    int columnStart_ = 0;
    int columnStep_ = 1;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> previous_;
    uint32_t adler_ = 1;

    // Raw values of the bitmap for palette entries and grey levels, made again when the
    // palette or the bitmap changes; a small cache of the nearest palette entries of other
    // colours for 8-bit bitmaps.
    bool coloursReady_ = false;
    std::array<uint32_t, 256> paletteRaw_{};
    std::array<uint32_t, 256> greyRaw_{};
    std::vector<uint64_t> rawCache_;
};

// The PNG loader: every colour type and bit depth, interlaced or not, through its own
// inflater. Only the most significant byte of 16-bit samples is used; colour types with
// alpha are blended over the bitmap's content.
class TPngImage : public THuffmanStream {
public:
    // The bitmap is made in the sign pixel format.
    TPngImage();

    // Decodes the file into the bitmap (sized from the header). Raises platform::Exception
    // with the reason for a file that is not a complete, well-formed PNG.
    void LoadFromFile(const std::string& fileName);
    const std::string& FileName() const { return fileName_; }
    const platform::Bitmap& GetBitmap() const { return bitmap_; }
    platform::Bitmap& GetBitmap() { return bitmap_; }

private:
    std::string fileName_;
    platform::Bitmap bitmap_;
};

// Compresses the whole of source with zlib at level 9 and appends the DEFLATE data and
// the zlib Adler-32 trailer (without the two zlib header bytes) to dest.
void DeflateStream(platform::MemoryStream& source, platform::Stream& dest);

// Writes a PNG of the bitmap in the form of the current sign colour type: RGB for types 3
// and above (with a suggested palette for type 3), else a 2- or 4-bit palette image of
// the sign's pure colours. The filter type that deflates smallest is kept.
void SavePngToStream(platform::Stream& stream, const platform::Bitmap& bitmap);
// Creates or replaces the file (through a temporary file beside it).
void SavePngFile(const std::string& fileName, const platform::Bitmap& bitmap);
