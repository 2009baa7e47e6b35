#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/geometry.h"
#include "signsoft/pictures/lzw_codec.h"

// A colour table of a GIF file: R, G, B per entry.
using TGifColorMap = std::vector<std::array<uint8_t, 3>>;

// One image of a GIF file as indexed: its descriptor, local table, the graphic control
// extension that preceded it and where its LZW data lies in the file.
struct TGifImageInfo {
    uint16_t Left = 0;
    uint16_t Top = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Packed = 0;
    TGifColorMap LocalColors;
    bool HasControl = false;
    uint8_t ControlPacked = 0;
    uint16_t Delay = 0;  // hundredths of a second
    uint8_t TransparentIndex = 0;
    uint64_t DataPosition = 0;  // file position of the LZW minimum-code-size byte
    uint32_t DataSize = 0;      // 1 + the sum of the sub-block lengths
    uint64_t DataEnd = 0;       // file position after the terminating empty sub-block
};

// What callers of the player receive about the current frame.
struct TGifFrameInfo {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Transparent = false;
    platform::COLORREF TransparentColor = 0;
    int Delay = 0;  // milliseconds
};

// The 13 bytes that start a GIF file.
struct TGifHeader {
    char Signature[6] = {'G', 'I', 'F', '8', '9', 'a'};
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Packed = 0;
    uint8_t Background = 0;
    uint8_t Aspect = 0;
};

// Indexes a GIF file without decoding it and decodes single frames on request onto a
// caller's bitmap, with transparency, interlace and the disposal methods, so that an
// animation can be played frame by frame or any frame rendered as it looks in the
// animation. The LZW decoder reads the frame's data sub-blocks and sets pixels.
class TGif89a : public TLzwCodec {
public:
    // Largest logical screen accepted, in pixels.
    static constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

    TGif89a() = default;

    // Empties tables, frames and buffers and resets the background to white.
    void Clear();
    // Indexes the file. False, with the object cleared and LastError set, when the file
    // cannot be read or is not a well-formed GIF.
    bool LoadFromFile(const std::string& fileName);
    // Why the last LoadFromFile or DrawFrame failed ("" after success).
    const std::string& LastError() const { return lastError_; }
    // The last error of LoadFromFile told so that it names the file ("Not a GIF file." and the
    // like say which file wherever they are shown).
    std::string FileFailure() const;
    const std::string& FileName() const { return fileName_; }

    // Logical screen size; 0 while no frame is indexed.
    int GetWidth() const;
    int GetHeight() const;
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    int CurrentFrame() const { return current_; }
    const TGifImageInfo& Frame(int index) const { return frames_.at(static_cast<size_t>(index)); }

    // White when the file has no global table; callers may set their own.
    platform::COLORREF BackgroundColor = 0xFFFFFF;
    // Keeps the file's bytes after indexing, so that frames decode without reopening it.
    bool FrameDataInMemory = false;

    // Per-frame queries: 0 or false past the last frame or without a graphic control
    // extension.
    int GetDisposal(int index) const;
    bool IsTransparent(int index) const;
    int GetDelay(int index) const;  // milliseconds
    // The colour of an index in the frame's table (local, else global, else white); an
    // index below 0 asks the global table. An entry past the table is black.
    platform::COLORREF GetColor(int index, int colorIndex) const;
    platform::COLORREF GetTransparentColor(int index) const;

    // The current frame; false and a zeroed record past the last frame.
    bool GetFrameInfo(TGifFrameInfo& info) const;
    // Makes index current and returns its delay in ms (0 past the end).
    int SelectFrame(int index);

    // Decodes frame index onto bitmap (keeping the area under it first when its disposal
    // is 3). False, with LastError set, when the frame's data is damaged or ends early;
    // the pixels decoded until then stay drawn.
    bool DrawFrame(int index, platform::Bitmap& bitmap);
    // Undoes a shown frame as its disposal says. Returns 1.
    int DisposeFrame(int index, platform::Bitmap& bitmap);
    // Sizes bitmap to the logical screen and composes frames 0 to index on the background.
    bool RenderFrame(int index, platform::Bitmap& bitmap);

    int ReadByte() override;
    void WriteSymbol(int symbol) override;
    void WriteSymbols(const uint8_t* symbols, size_t count) override;

private:
    bool Index(const std::vector<uint8_t>& bytes);
    const TGifColorMap* TableOf(int index) const;
    bool DecodeFrame(int index);
    void NextRow();

    std::string fileName_;
    std::string lastError_;
    TGifHeader header_;
    bool hasHeader_ = false;
    TGifColorMap globalColors_;
    std::vector<TGifImageInfo> frames_;
    int current_ = 0;

    // The whole file in memory mode; the current frame's data in file mode.
    std::vector<uint8_t> fileData_;
    std::vector<uint8_t> frameData_;
    size_t readPos_ = 0;
    size_t readEnd_ = 0;
    int subBlockLeft_ = 0;
    bool dataEnded_ = false;

    // Decode cursor.
    platform::Bitmap* dest_ = nullptr;
    const TGifImageInfo* frame_ = nullptr;
    int column_ = 0;
    int row_ = 0;
    int rowStep_ = 1;
    int pass_ = 0;
    bool paintBackground_ = false;
    bool badIndex_ = false;
    uint64_t pixelsLeft_ = 0;
    std::array<uint32_t, 256> rawOf_{};
    std::array<bool, 256> drawn_{};
    int tableSize_ = 0;
    // The area under a frame whose disposal is 3, in the destination's format.
    platform::Bitmap scratch_;
    platform::Rect scratchRect_;
};

// One-frame GIF writer in the colour model of the current sign colour type.
// Writes the header with its packed byte and global table; returns the colour depth
// (2 or 4 for the base sign types, 8 otherwise).
int WriteGifHeader(TGifHeader& header, platform::Stream& stream, const platform::Bitmap& bitmap);
// Writes one image descriptor and its LZW data at origin.
void WriteGifImage(int depth, platform::Stream& stream, const platform::Bitmap& bitmap, platform::Point origin);
void SaveGifToStream(platform::Stream& stream, const platform::Bitmap& bitmap);
// Creates or replaces the file (through a temporary file beside it).
void SaveGifFile(const std::string& fileName, const platform::Bitmap& bitmap);
