/*
 * Reads GIF files in two steps: Index walks the blocks once, checking sizes and recording for each
 * image its place, colour table, graphic control fields and the byte range of its LZW data, and
 * DecodeFrame later decodes one image into a caller's Bitmap. During a decode the object holds the
 * read window and sub-block count served by ReadByte and the row, column and interlace pass used
 * by WriteSymbol and WriteSymbols, all set by DecodeFrame before it calls Decode. DrawFrame and
 * DisposeFrame apply the disposal methods, and RenderFrame replays every earlier frame to build
 * one. The writer emits a single-image GIF with the sign palette or the pure colours and
 * LZW-compressed indexes.
 */
#include "signsoft/pictures/gif89a.h"

#include <algorithm>
#include <cstring>

#include "signsoft/base/file_routines.h"
#include "signsoft/pictures/pixel_streams.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::COLORREF;
using platform::MemoryStream;
using platform::Palette;
using platform::Rect;
using platform::RGB;
using platform::Stream;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// Reads the indexing fields of a GIF byte by byte; every read past the end raises.
class ByteReader {
public:
    // Holds a reference, so the vector must outlive the reader.
    explicit ByteReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    size_t Position() const { return pos_; }
    // pos_ never passes the size, since every move is checked first, so the subtraction cannot
    // wrap.
    void Need(size_t count) const {
        if (bytes_.size() - pos_ < count) throw platform::Exception("GIF file is truncated.");
    }
    uint8_t U8() {
        Need(1);
        return bytes_[pos_++];
    }
    uint16_t U16() {
        Need(2);
        // Little-endian: bytes 0x34 0x12 give 0x1234.
        const uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    void Skip(size_t count) {
        Need(count);
        pos_ += count;
    }
    TGifColorMap Table(int packed) {
        // The low three bits n give 2^(n+1) entries: 0xF7 gives 256 entries, 768 bytes, and 0xA1
        // gives 4.
        const size_t count = size_t{1} << ((packed & 7) + 1);
        Need(count * 3);
        TGifColorMap table(count);
        for (auto& e : table) {
            e = {bytes_[pos_], bytes_[pos_ + 1], bytes_[pos_ + 2]};
            pos_ += 3;
        }
        return table;
    }
    // Skips data sub-blocks up to and including the empty one; returns their total length.
    uint32_t SkipSubBlocks() {
        uint32_t total = 0;
        for (;;) {
            // Lengths 255, 10, 0 give a total of 265.
            const uint8_t length = U8();
            if (length == 0) return total;
            Skip(length);
            total += length;
        }
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// Interlaced frames come in four passes of rows: 0, 4, 2, 1 apart by 8, 8, 4, 2.
constexpr int kPassStart[4] = {0, 4, 2, 1};
// A frame of height 10 gets rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr int kPassStep[4] = {8, 8, 4, 2};

// Copies a from-sized area to (toX, toY) without clipping, so callers pass areas that fit both
// bitmaps; the row copy needs equal whole-byte depths, otherwise raw values go one at a time.
void CopyArea(const Bitmap& src, Rect from, Bitmap& dst, int toX, int toY) {
    const int bits = src.BitsPerPixel();
    if (bits == dst.BitsPerPixel() && bits % 8 == 0) {
        // Whole bytes per pixel: row by row.
        const size_t bytes = static_cast<size_t>(bits / 8);
        for (int y = 0; y < from.Height(); ++y)
            std::memcpy(dst.Row(toY + y) + static_cast<size_t>(toX) * bytes, src.Row(from.top + y) + static_cast<size_t>(from.left) * bytes,
                        static_cast<size_t>(from.Width()) * bytes);
        return;
    }
    for (int y = 0; y < from.Height(); ++y)
        for (int x = 0; x < from.Width(); ++x)
            dst.SetRaw(toX + x, toY + y, src.GetRaw(from.left + x, from.top + y));
}

// Sets every pixel of a rectangle that lies in the bitmap to one raw value.
void FillArea(Bitmap& bitmap, Rect area, uint32_t raw) {
    for (int y = area.top; y < area.bottom; ++y) {
        uint8_t* row = bitmap.Row(y);
        // A 24-bit raw value puts its top byte first in the pixel; 8-bit rows take the low byte of
        // raw.
        if (bitmap.BitsPerPixel() == 24) {
            for (int x = area.left; x < area.right; ++x) {
                uint8_t* p = row + static_cast<size_t>(x) * 3;
                p[0] = static_cast<uint8_t>(raw >> 16), p[1] = static_cast<uint8_t>(raw >> 8), p[2] = static_cast<uint8_t>(raw);
            }
        } else if (bitmap.BitsPerPixel() == 8) {
            std::memset(row + area.left, static_cast<int>(raw & 0xFF), static_cast<size_t>(area.Width()));
        } else {
            for (int x = area.left; x < area.right; ++x) bitmap.SetRaw(x, y, raw);
        }
    }
}

}  // namespace

// Leaves fileName_ and lastError_ alone, so a failed load still reports its file and error after
// clearing.
void TGif89a::Clear() {
    header_ = TGifHeader{};
    hasHeader_ = false;
    globalColors_.clear();
    frames_.clear();
    current_ = 0;
    fileData_.clear();
    // shrink_to_fit frees the file copy kept for in-memory decoding.
    fileData_.shrink_to_fit();
    frameData_.clear();
    scratch_ = Bitmap();
    // White stays the background unless a global table names another.
    BackgroundColor = kWhite;
}

std::string TGif89a::FileFailure() const { return NamingFile(fileName_, lastError_); }

bool TGif89a::LoadFromFile(const std::string& fileName) {
    Clear();
    fileName_ = fileName;
    lastError_.clear();
    try {
        std::vector<uint8_t> bytes = platform::ReadFileBytes(fileName);
        // A failed index drops the half-read frames but keeps lastError_.
        if (!Index(bytes)) {
            Clear();
            return false;
        }
        // The file bytes are kept only for in-memory decoding; otherwise DecodeFrame reopens
        // fileName_ for each frame.
        if (FrameDataInMemory) fileData_ = std::move(bytes);
        return true;
    } catch (const std::exception& e) {
        lastError_ = e.what();
        Clear();
        return false;
    }
}

bool TGif89a::Index(const std::vector<uint8_t>& bytes) {
    ByteReader in(bytes);
    // Six bytes of signature and version and seven of logical screen descriptor.
    in.Need(13);
    for (int i = 0; i < 6; ++i) header_.Signature[i] = static_cast<char>(in.U8());
    // Only the letters GIF are checked; the three version characters are not.
    if (header_.Signature[0] != 'G' || header_.Signature[1] != 'I' || header_.Signature[2] != 'F') {
        lastError_ = "Not a GIF file.";
        return false;
    }
    header_.Width = in.U16();
    header_.Height = in.U16();
    header_.Packed = in.U8();
    header_.Background = in.U8();
    header_.Aspect = in.U8();
    if (header_.Width > Bitmap::kMaxDimension || header_.Height > Bitmap::kMaxDimension ||
        uint64_t{header_.Width} * header_.Height > kMaxPixels) {
        lastError_ = "GIF logical screen is too large.";
        return false;
    }
    if (header_.Packed & 0x80) {
        globalColors_ = in.Table(header_.Packed);
        // A background index past the table leaves the background white.
        if (header_.Background < globalColors_.size()) {
            const auto& e = globalColors_[header_.Background];
            BackgroundColor = RGB(e[0], e[1], e[2]);
        }
    }

    // pending collects a graphic control extension until the next image takes and resets it, so
    // each control applies to one image only.
    TGifImageInfo pending;
    for (;;) {
        // Running out of bytes before the 0x3B trailer is an error.
        if (in.AtEnd()) {
            lastError_ = "GIF file is truncated.";
            return false;
        }
        const uint8_t introducer = in.U8();
        if (introducer == 0x21) {
            const uint8_t label = in.U8();
            if (label == 0xF9) {
                // Fields are read only as far as the block size covers: size 2 gives a one-byte
                // delay, size 3 the 16-bit delay, size 4 also the transparent index.
                const uint8_t size = in.U8();
                // A block size of 0 is itself the terminator of the extension.
                if (size == 0) continue;
                in.Need(size);
                pending.HasControl = true;
                const size_t start = in.Position();
                pending.ControlPacked = in.U8();
                if (size >= 3) pending.Delay = in.U16();
                else if (size == 2) pending.Delay = in.U8();
                if (size >= 4) pending.TransparentIndex = in.U8();
                // Whatever the block holds beyond the fields read is skipped, so the sub-block
                // skip below starts at the terminator.
                in.Skip(size - (in.Position() - start));
            }
            // For other labels this skips all their sub-blocks; after 0xF9 it only reads the
            // terminator.
            in.SkipSubBlocks();
        } else if (introducer == 0x2C) {
            TGifImageInfo frame;
            frame.HasControl = pending.HasControl;
            frame.ControlPacked = pending.ControlPacked;
            frame.Delay = pending.Delay;
            frame.TransparentIndex = pending.TransparentIndex;
            pending = TGifImageInfo{};
            frame.Left = in.U16();
            frame.Top = in.U16();
            frame.Width = in.U16();
            frame.Height = in.U16();
            frame.Packed = in.U8();
            if (frame.Width == 0 || frame.Height == 0) {
                lastError_ = "GIF frame has no pixels.";
                return false;
            }
            // The sums are taken in int from 16-bit fields, so they cannot wrap; a frame ending
            // exactly at the screen edge is accepted.
            if (frame.Left + frame.Width > header_.Width || frame.Top + frame.Height > header_.Height) {
                lastError_ = "GIF frame lies outside the logical screen.";
                return false;
            }
            if (frame.Packed & 0x80) frame.LocalColors = in.Table(frame.Packed);
            // DataPosition points at the LZW minimum code size byte, which DecodeFrame reads
            // first.
            frame.DataPosition = in.Position();
            const uint8_t minCodeSize = in.U8();
            if (minCodeSize > 11) {
                lastError_ = "Bad LZW minimum code size in GIF frame.";
                return false;
            }
            // DataSize counts that byte and the data bytes but no sub-block length bytes; DataEnd
            // lies just past the empty terminator.
            frame.DataSize = 1 + in.SkipSubBlocks();
            frame.DataEnd = in.Position();
            frames_.push_back(std::move(frame));
        } else if (introducer == 0x3B) {
            // hasHeader_ is set only once the trailer is reached.
            hasHeader_ = true;
            return true;
        } else {
            lastError_ = "Bad block in GIF file.";
            return false;
        }
    }
}

// A file without images reports a size of 0 even with a header.
int TGif89a::GetWidth() const { return frames_.empty() ? 0 : header_.Width; }

int TGif89a::GetHeight() const { return frames_.empty() ? 0 : header_.Height; }

int TGif89a::GetDisposal(int index) const {
    if (index < 0 || index >= FrameCount() || !frames_[static_cast<size_t>(index)].HasControl) return 0;
    // The disposal method is bits 2 to 4 of the control byte: 0x09 gives 2, with the transparency
    // bit also set.
    return (frames_[static_cast<size_t>(index)].ControlPacked >> 2) & 7;
}

bool TGif89a::IsTransparent(int index) const {
    if (index < 0 || index >= FrameCount() || !frames_[static_cast<size_t>(index)].HasControl) return false;
    return frames_[static_cast<size_t>(index)].ControlPacked & 1;
}

int TGif89a::GetDelay(int index) const {
    if (index < 0 || index >= FrameCount() || !frames_[static_cast<size_t>(index)].HasControl) return 0;
    // The stored delay counts hundredths of a second, so a delay of 5 gives 50 milliseconds.
    return frames_[static_cast<size_t>(index)].Delay * 10;
}

// A frame's own table comes first, then the global one; an index past the frames gives null, while
// a negative one falls to the global table.
const TGifColorMap* TGif89a::TableOf(int index) const {
    if (index >= 0 && index < FrameCount() && !frames_[static_cast<size_t>(index)].LocalColors.empty())
        return &frames_[static_cast<size_t>(index)].LocalColors;
    if (index >= FrameCount()) return nullptr;
    return globalColors_.empty() ? nullptr : &globalColors_;
}

// Answers black for an index past the frames or the table, and white when no table exists.
COLORREF TGif89a::GetColor(int index, int colorIndex) const {
    if (index >= FrameCount()) return 0;
    const TGifColorMap* table = TableOf(index);
    if (!table) return kWhite;
    if (colorIndex < 0 || static_cast<size_t>(colorIndex) >= table->size()) return 0;
    const auto& e = (*table)[static_cast<size_t>(colorIndex)];
    return RGB(e[0], e[1], e[2]);
}

COLORREF TGif89a::GetTransparentColor(int index) const {
    if (index < 0 || index >= FrameCount()) return 0;
    return GetColor(index, frames_[static_cast<size_t>(index)].TransparentIndex);
}

bool TGif89a::GetFrameInfo(TGifFrameInfo& info) const {
    // info is reset first, so a false return leaves it zeroed.
    info = TGifFrameInfo{};
    if (current_ < 0 || current_ >= FrameCount()) return false;
    const TGifImageInfo& f = frames_[static_cast<size_t>(current_)];
    info.Left = f.Left;
    info.Top = f.Top;
    info.Width = f.Width;
    info.Height = f.Height;
    info.Transparent = IsTransparent(current_);
    info.TransparentColor = GetTransparentColor(current_);
    info.Delay = GetDelay(current_);
    return true;
}

int TGif89a::SelectFrame(int index) {
    // The index is stored even when out of range; the delay returned is then 0.
    current_ = index;
    return GetDelay(index);
}

// Serves the data sub-block bytes without their length bytes: 02 AA BB 00 gives 0xAA, 0xBB, then
// -1; after the empty block dataEnded_ keeps every later call at -1.
int TGif89a::ReadByte() {
    if (dataEnded_) return -1;
    const std::vector<uint8_t>& data = FrameDataInMemory ? fileData_ : frameData_;
    if (subBlockLeft_ == 0) {
        // The end of the read window inside the sub-blocks also gives -1.
        if (readPos_ >= readEnd_) return -1;
        subBlockLeft_ = data[readPos_++];
        if (subBlockLeft_ == 0) {
            dataEnded_ = true;
            return -1;
        }
    }
    if (readPos_ >= readEnd_) return -1;
    --subBlockLeft_;
    return data[readPos_++];
}

void TGif89a::NextRow() {
    row_ += rowStep_;
    // Non-interlaced frames step one row; row_ reaching Height stops all writing.
    if (!(frame_->Packed & 0x40)) return;
    // A pass whose first row is past the frame holds no rows.
    while (row_ >= frame_->Height && pass_ < 3) {
        // With height 3: row 0, then pass 1 is skipped since it starts at 4, row 2, then row 1;
        // row 3 in pass 3 ends the frame.
        ++pass_;
        row_ = kPassStart[pass_];
        rowStep_ = kPassStep[pass_];
    }
}

void TGif89a::WriteSymbol(int symbol) {
    // Symbols after the last row are dropped.
    if (row_ >= frame_->Height) return;
    const int s = symbol & 0xFF;
    // An index past the table is noted for DecodeFrame but still drawn, in the black its rawOf_
    // entry holds.
    if (s >= tableSize_) badIndex_ = true;
    // drawn_ is false only for the transparent index, which leaves the destination pixel as it
    // was.
    if (drawn_[static_cast<size_t>(s)]) {
        const int x = frame_->Left + column_;
        const int y = frame_->Top + row_;
        // Pixels outside the destination are skipped.
        if (dest_->Contains(x, y)) {
            const uint32_t raw = rawOf_[static_cast<size_t>(s)];
            if (dest_->BitsPerPixel() == 24) {
                uint8_t* p = dest_->Row(y) + static_cast<size_t>(x) * 3;
                p[0] = static_cast<uint8_t>(raw >> 16), p[1] = static_cast<uint8_t>(raw >> 8), p[2] = static_cast<uint8_t>(raw);
            } else {
                dest_->SetRaw(x, y, raw);
            }
        }
    }
    // pixelsLeft_ counts the frame's pixels still missing and stops at zero.
    if (pixelsLeft_ > 0) --pixelsLeft_;
    if (++column_ >= frame_->Width) {
        column_ = 0;
        NextRow();
    }
}

void TGif89a::WriteSymbols(const uint8_t* symbols, size_t count) {
    // The run goes into the frame's rows piece by piece: as much as the current row holds.
    const int width = frame_->Width;
    const bool direct = dest_->BitsPerPixel() == 24, bytes = dest_->BitsPerPixel() == 8;
    while (count > 0 && row_ < frame_->Height) {
        // n is what the current row still holds: width 10, column 7 and 5 symbols write 3 here and
        // 2 on the next row.
        const size_t n = std::min(count, static_cast<size_t>(width - column_));
        const int y = frame_->Top + row_;
        const int x0 = frame_->Left + column_;
        for (size_t i = 0; i < n; ++i)
            if (symbols[i] >= tableSize_) badIndex_ = true;
        if (y >= 0 && y < dest_->Height()) {
            uint8_t* out = dest_->Row(y);
            // from and to clip the run to the destination's columns.
            const int from = std::max(0, -x0), to = std::min(static_cast<int>(n), dest_->Width() - x0);
            for (int i = from; i < to; ++i) {
                const uint8_t s = symbols[i];
                if (!drawn_[s]) continue;
                const uint32_t raw = rawOf_[s];
                const int x = x0 + i;
                if (direct) {
                    uint8_t* p = out + static_cast<size_t>(x) * 3;
                    p[0] = static_cast<uint8_t>(raw >> 16), p[1] = static_cast<uint8_t>(raw >> 8), p[2] = static_cast<uint8_t>(raw);
                } else if (bytes) {
                    out[x] = static_cast<uint8_t>(raw);
                } else {
                    dest_->SetRaw(x, y, raw);
                }
            }
        }
        // min keeps the count from wrapping below zero on surplus symbols.
        pixelsLeft_ -= std::min<uint64_t>(pixelsLeft_, n);
        symbols += n;
        count -= n;
        column_ += static_cast<int>(n);
        if (column_ >= width) {
            column_ = 0;
            NextRow();
        }
    }
}

bool TGif89a::DecodeFrame(int index) {
    if (index < 0 || index >= FrameCount()) {
        lastError_ = "No such GIF frame.";
        return false;
    }
    frame_ = &frames_[static_cast<size_t>(index)];
    column_ = 0;
    row_ = 0;
    pass_ = 0;
    // Interlaced frames start with pass 0's step of 8.
    rowStep_ = (frame_->Packed & 0x40) ? 8 : 1;
    // Every pixel of the frame must be written for the frame to succeed.
    pixelsLeft_ = uint64_t{frame_->Width} * frame_->Height;
    badIndex_ = false;

    // Pixel values per colour index for this frame and destination.
    const TGifColorMap* table = TableOf(index);
    // Without any table 256 admits every byte, so no index is flagged.
    tableSize_ = table ? static_cast<int>(table->size()) : 256;
    const bool transparent = IsTransparent(index);
    // With paintBackground_ set every index paints the background colour; DrawFrame clears it.
    const uint32_t background = dest_->RawFromColor(BackgroundColor);
    for (int i = 0; i < 256; ++i) {
        // The transparent index is left undrawn only when the control's transparency bit is set.
        drawn_[static_cast<size_t>(i)] = !(transparent && i == frame_->TransparentIndex);
        // GetColor answers black for an index past the table.
        rawOf_[static_cast<size_t>(i)] = paintBackground_ ? background : dest_->RawFromColor(GetColor(index, i));
    }

    bool ok = false;
    try {
        if (FrameDataInMemory) {
            readPos_ = static_cast<size_t>(frame_->DataPosition);
            // The window is clamped to the bytes actually held.
            readEnd_ = std::min(fileData_.size(), static_cast<size_t>(frame_->DataEnd));
        } else {
            platform::FileStream file(fileName_, platform::FileMode::OpenRead);
            file.SetPosition(frame_->DataPosition);
            frameData_.resize(static_cast<size_t>(frame_->DataEnd - frame_->DataPosition));
            // A short read shrinks the buffer, so the window ends at the bytes read.
            frameData_.resize(file.Read(frameData_.data(), frameData_.size()));
            readPos_ = 0;
            readEnd_ = frameData_.size();
        }
        subBlockLeft_ = 0;
        dataEnded_ = false;
        const std::vector<uint8_t>& data = FrameDataInMemory ? fileData_ : frameData_;
        if (readPos_ < readEnd_) {
            const int minCodeSize = data[readPos_++];
            ok = Decode(minCodeSize);
        }
        // An empty window or a failing Decode leaves this message.
        if (!ok) lastError_ = "GIF frame data is damaged or ends early.";
    } catch (const std::exception& e) {
        lastError_ = e.what();
        ok = false;
    }
    // The frame's bytes are freed after each decode.
    frameData_.clear();
    // The completeness and index checks run only after a successful decode, so an earlier message
    // is not overwritten.
    if (ok && pixelsLeft_ > 0) {
        lastError_ = "GIF frame data ends before the picture is complete.";
        ok = false;
    }
    if (ok && badIndex_) {
        lastError_ = "Colour index out of range";
        ok = false;
    }
    return ok;
}

bool TGif89a::DrawFrame(int index, Bitmap& bitmap) {
    lastError_.clear();
    if (index < 0 || index >= FrameCount()) {
        lastError_ = "No such GIF frame.";
        return false;
    }
    current_ = index;
    // dest_ is where WriteSymbol and WriteSymbols put pixels during the decode.
    dest_ = &bitmap;
    paintBackground_ = false;
    const TGifImageInfo& f = frames_[static_cast<size_t>(index)];
    // Before a frame with disposal 3 the area it covers, clipped to the bitmap, is saved so
    // DisposeFrame can restore it.
    if (GetDisposal(index) == 3) {
        // Kept in the destination's own format, so restoring loses no colour.
        scratchRect_ = Rect{f.Left, f.Top, f.Left + f.Width, f.Top + f.Height}.Intersect(
            Rect{0, 0, bitmap.Width(), bitmap.Height()});
        // Sizes are at least 1 x 1, so a frame lying wholly outside the bitmap still gives a
        // bitmap to create.
        scratch_.Create(std::max(scratchRect_.Width(), 1), std::max(scratchRect_.Height(), 1),
                        bitmap.BitsPerPixel(), bitmap.GetPalette());
        CopyArea(bitmap, scratchRect_, scratch_, 0, 0);
    }
    return DecodeFrame(index);
}

int TGif89a::DisposeFrame(int index, Bitmap& bitmap) {
    if (index < 0 || index >= FrameCount()) return 1;
    const TGifImageInfo& f = frames_[static_cast<size_t>(index)];
    const Rect area =
        Rect{f.Left, f.Top, f.Left + f.Width, f.Top + f.Height}.Intersect(Rect{0, 0, bitmap.Width(), bitmap.Height()});
    switch (GetDisposal(index)) {
    case 2:
        // Disposal 2 paints the frame's area, clipped, in the background colour.
        if (!area.IsEmpty()) FillArea(bitmap, area, bitmap.RawFromColor(BackgroundColor));
        break;
    case 3:
        // Disposal 3 restores the saved area only when depths still match, clipped to the bitmap
        // as it now is; the save is then dropped.
        if (!scratch_.IsEmpty() && scratch_.BitsPerPixel() == bitmap.BitsPerPixel()) {
            const Rect from{0, 0, scratchRect_.Width(), scratchRect_.Height()};
            CopyArea(scratch_, from.Intersect(Rect{0, 0, bitmap.Width() - scratchRect_.left,
                                                   bitmap.Height() - scratchRect_.top}),
                     bitmap, scratchRect_.left, scratchRect_.top);
        }
        scratch_ = Bitmap();
        break;
    default:
        break;
    }
    // Answers 1 in every case.
    return 1;
}

bool TGif89a::RenderFrame(int index, Bitmap& bitmap) {
    if (index < 0 || index >= FrameCount()) {
        lastError_ = "No such GIF frame.";
        return false;
    }
    // The bitmap keeps its depth and palette but takes the logical screen size and the background
    // colour.
    bitmap.Create(GetWidth(), GetHeight(), bitmap.BitsPerPixel(), bitmap.GetPalette());
    bitmap.Fill(BackgroundColor);
    bool ok = true;
    std::string firstError;
    // Each earlier frame is drawn and disposed in turn, so later frames land on what earlier ones
    // leave; a failing frame doesn't stop the replay.
    for (int i = 0; i < index; ++i) {
        if (!DrawFrame(i, bitmap) && ok) {
            ok = false;
            firstError = lastError_;
        }
        DisposeFrame(i, bitmap);
    }
    // The requested frame is drawn but not disposed, so it stays visible.
    if (!DrawFrame(index, bitmap) && ok) {
        ok = false;
        firstError = lastError_;
    }
    // Only the first error is reported.
    lastError_ = firstError;
    return ok;
}

// ---- Writer ----

namespace {

void WriteHeaderFields(const TGifHeader& header, Stream& stream) {
    stream.Write(header.Signature, 6);
    stream.WriteU16(header.Width);
    stream.WriteU16(header.Height);
    stream.WriteU8(header.Packed);
    stream.WriteU8(header.Background);
    stream.WriteU8(header.Aspect);
}

void CheckGifSize(const Bitmap& bitmap) {
    // GIF stores sizes in 16 bits, so larger or empty bitmaps are refused.
    if (bitmap.IsEmpty() || bitmap.Width() > 0xFFFF || bitmap.Height() > 0xFFFF)
        throw platform::Exception("Picture size not supported by GIF.");
}

}  // namespace

int WriteGifHeader(TGifHeader& header, Stream& stream, const Bitmap& bitmap) {
    if (SignColorType > 2) {
        // 0xF7 marks a global table with size field 7, giving 2^8 = 256 entries by the rule
        // ByteReader::Table reads.
        header.Packed = 0xF7;
        WriteHeaderFields(header, stream);
        // The table the pixel indexes refer to: the bitmap's own, or the sign palette
        // in which other depths are indexed.
        const Palette& palette = bitmap.BitsPerPixel() == 8 ? bitmap.GetPalette() : SignPalette();
        for (size_t i = 0; i < 256; ++i) {
            // Entries past the palette's count are written black, so the table always has 256
            // entries.
            const COLORREF c = i < palette.Count() ? palette[i] : 0;
            const uint8_t rgb[3] = {platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)};
            stream.Write(rgb, 3);
        }
        return 8;
    }
    const int depth = GetPaletteDepth(bitmap);
    // 0xA1 declares 4 entries and 0xA2 declares 8, matching the loop over kPureColors below.
    header.Packed = depth == 2 ? 0xA1 : 0xA2;
    WriteHeaderFields(header, stream);
    for (int i = 0; i < (depth == 2 ? 4 : 8); ++i) {
        const uint8_t rgb[3] = {platform::GetRValue(kPureColors[i]), platform::GetGValue(kPureColors[i]),
                                platform::GetBValue(kPureColors[i])};
        stream.Write(rgb, 3);
    }
    return depth;
}

void WriteGifImage(int depth, Stream& stream, const Bitmap& bitmap, platform::Point origin) {
    CheckGifSize(bitmap);
    stream.WriteU8(0x2C);
    // The origin is cut to 16 bits as the descriptor stores it.
    stream.WriteU16(static_cast<uint16_t>(origin.x));
    stream.WriteU16(static_cast<uint16_t>(origin.y));
    stream.WriteU16(static_cast<uint16_t>(bitmap.Width()));
    stream.WriteU16(static_cast<uint16_t>(bitmap.Height()));
    // Zero: no local table and no interlacing.
    stream.WriteU8(0);
    // The minimum code size follows the table: 8 for 256 entries, 2 for 4, 3 for 8.
    const int minCodeSize = SignColorType > 2 ? 8 : (depth == 2 ? 2 : 3);
    stream.WriteU8(static_cast<uint8_t>(minCodeSize));

    MemoryStream indexes;
    PackPixelIndexes(depth, bitmap, indexes);
    indexes.SetPosition(0);
    MemoryStream codes;
    TLzwStream lzw;
    // The LZW symbol width equals the minimum code size written above.
    lzw.SymbolWidth = minCodeSize;
    lzw.Compress(indexes, codes);

    const auto& data = codes.Bytes();
    // The codes are cut into sub-blocks of at most 255 bytes: 600 bytes give blocks of 255, 255
    // and 90, then the empty terminator.
    for (size_t pos = 0; pos < data.size(); pos += 255) {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        stream.WriteU8(static_cast<uint8_t>(n));
        stream.Write(data.data() + pos, n);
    }
    stream.WriteU8(0);
}

void SaveGifToStream(Stream& stream, const Bitmap& bitmap) {
    // The size is checked before conversion, so an empty bitmap is refused before ConvertTo sees
    // it.
    CheckGifSize(bitmap);
    // Other depths are converted to 8 bits on the sign palette.
    const Bitmap copy = bitmap.BitsPerPixel() == 8 ? bitmap : bitmap.ConvertTo(8, SignPalette());
    TGifHeader header;
    header.Width = static_cast<uint16_t>(copy.Width());
    header.Height = static_cast<uint16_t>(copy.Height());
    const int depth = WriteGifHeader(header, stream, copy);
    WriteGifImage(depth, stream, copy, platform::Point{0, 0});
    // The trailer ends the file.
    stream.WriteU8(0x3B);
}

void SaveGifFile(const std::string& fileName, const Bitmap& bitmap) {
    MemoryStream out;
    // The whole file is built in memory first, so an encoding exception leaves the file untouched.
    SaveGifToStream(out, bitmap);
    platform::WriteFileAtomically(fileName, out.Bytes());
}
