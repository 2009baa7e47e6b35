/*
 * Keeps an animation's frames in a vector and moves them in and out of GIF files. Loading draws
 * each GIF frame onto one work bitmap, copies it and reduces the copy to sign colours, and only
 * then applies the frame's disposal, so the disposal shapes the next frame. Saving crops each
 * frame to its non-black box and picks one colour table for all frames. It then writes the header,
 * the loop block and, for each frame, a control block and the image, all into memory before the
 * file is replaced.
 */
#include "signsoft/editors/animation.h"

#include <algorithm>

#include "platform/core/exception.h"
#include "platform/gdi/device_context.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::Rect;

namespace {

constexpr platform::COLORREF kBlackPixel = 0x000000;
// The limit is 134,217,728 pixels over all frames together: 100 frames of 1024 × 768 (78,643,200
// pixels) pass, 200 do not.
constexpr uint64_t kMaxAnimationPixels = uint64_t{1} << 27;

bool ColumnBlack(const Bitmap& b, int x) {
    for (int y = 0; y < b.Height(); ++y)
        if (b.GetPixel(x, y) != kBlackPixel) return false;
    return true;
}

bool RowBlack(const Bitmap& b, int y, int left, int right) {
    for (int x = left; x < right; ++x)
        if (b.GetPixel(x, y) != kBlackPixel) return false;
    return true;
}

// A frame as written: its non-black part (1 x 1 black when there is none) in 8 bits on
// the sign palette, and where that part lies.
struct CroppedFrame {
    Bitmap bitmap;
    platform::Point origin;
};

CroppedFrame Crop(const Bitmap& frame) {
    Rect box = NonBlackBounds(frame);
    // An all-black or empty frame is written as one black pixel at the top left, so every frame
    // still has an image.
    if (box.IsEmpty()) box = {0, 0, 1, 1};
    CroppedFrame out{Bitmap(box.Width(), box.Height(), 8, SignPalette()), {box.left, box.top}};
    if (!frame.IsEmpty()) {
        platform::DeviceContext dc(out.bitmap);
        dc.BitBlt(0, 0, box.Width(), box.Height(), frame, box.left, box.top);
    }
    return out;
}

}  // namespace

TAnimFrame::TAnimFrame() : Bitmap(MakeSignBitmap(0, 0)) {}

void TAnimation::Insert(int index, TAnimFrame frame) {
    // Out-of-range indexes are pulled to the ends: -5 inserts first, and Count() + 3 appends.
    index = std::clamp(index, 0, Count());
    frames_.insert(frames_.begin() + index, std::move(frame));
}

void TAnimation::Delete(int index) { frames_.erase(frames_.begin() + index); }

void TAnimation::Move(int from, int to) {
    if (from == to) return;
    // at checks from before anything is removed; to then counts positions in the list without the
    // moved frame.
    TAnimFrame frame = std::move(frames_.at(static_cast<size_t>(from)));
    frames_.erase(frames_.begin() + from);
    frames_.insert(frames_.begin() + to, std::move(frame));
}

int TAnimation::MaxWidth() const {
    int w = 0;
    for (const TAnimFrame& f : frames_) w = std::max(w, f.Bitmap.Width());
    return w;
}

int TAnimation::MaxHeight() const {
    int h = 0;
    for (const TAnimFrame& f : frames_) h = std::max(h, f.Bitmap.Height());
    return h;
}

void TAnimation::LoadFromGif(const std::string& fileName) {
    TGif89a gif;
    gif.FrameDataInMemory = true;
    // Both checks come before Clear, so a file that fails leaves the current frames in place.
    if (!gif.LoadFromFile(fileName)) throw platform::Exception(gif.FileFailure());
    // Each frame is kept as a whole picture of the logical screen: a file of many small
    // frames on a large screen would ask for more memory than there is.
    if (uint64_t(gif.FrameCount()) * uint64_t(gif.GetWidth()) * uint64_t(gif.GetHeight()) > kMaxAnimationPixels)
        throw platform::Exception("The animation is too large: its frames together must stay within " +
                                  std::to_string(kMaxAnimationPixels) + " pixels.");
    gif.BackgroundColor = kBlackPixel;
    Bitmap work = MakeSignBitmap(gif.GetWidth(), gif.GetHeight());
    Clear();
    for (int i = 0; i < gif.FrameCount(); ++i) {
        gif.DrawFrame(i, work);  // a damaged frame keeps what was decoded of it
        // The copy is taken before DisposeFrame prepares work for the next frame.
        Bitmap picture = work;
        ReduceToSignColors(picture);
        // A GetDelay of 50 gives 5; anything under 10 gives 0 and so the default of 100.
        const int delay = gif.GetDelay(i) / 10;
        Add(TAnimFrame(std::move(picture), delay == 0 ? 100 : delay));
        gif.DisposeFrame(i, work);
    }
}

void TAnimation::SaveToGifStream(platform::Stream& stream) const {
    std::vector<CroppedFrame> crops;
    crops.reserve(frames_.size());
    for (const TAnimFrame& f : frames_) crops.push_back(Crop(f.Bitmap));
    // Cropping comes first, so an empty animation raises before any byte is written.
    if (crops.empty()) throw platform::Exception("The animation has no frames.");

    // The colour depth and table hold for every frame: the first frame decides unless a
    // later one needs the deeper table (blue in the base colour types).
    const Bitmap* tableSource = &crops.front().bitmap;
    if (SignColorType <= 2 && GetPaletteDepth(*tableSource) == 2)
        for (const CroppedFrame& c : crops)
            if (GetPaletteDepth(c.bitmap) == 4) {
                tableSource = &c.bitmap;
                break;
            }

    TGifHeader header;
    header.Width = static_cast<uint16_t>(MaxWidth());
    header.Height = static_cast<uint16_t>(MaxHeight());
    // The depth returned here is used for every image, so all frames share the header's colour
    // table.
    const int depth = WriteGifHeader(header, stream, *tableSource);
    static constexpr uint8_t kLoop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                                        '2',  '.',  '0',  0x03, 0x01, 0x00, 0x00, 0x00};
    stream.Write(kLoop, sizeof kLoop);
    for (size_t i = 0; i < crops.size(); ++i) {
        // Disposal 2 (restore to background), transparent index 0 (black).
        static constexpr uint8_t kControl[] = {0x21, 0xF9, 0x04, 0x09};
        stream.Write(kControl, sizeof kControl);
        stream.WriteU16(static_cast<uint16_t>(frames_[i].Delay));
        stream.WriteU8(0);
        stream.WriteU8(0);
        WriteGifImage(depth, stream, crops[i].bitmap, crops[i].origin);
    }
    stream.WriteU8(0x3B);
}

void TAnimation::SaveToGif(const std::string& fileName) const {
    platform::MemoryStream out;
    SaveToGifStream(out);
    // The whole GIF is built in memory first, so a raising SaveToGifStream leaves the file
    // untouched.
    platform::WriteFileAtomically(fileName, out.Bytes());
}

Rect NonBlackBounds(const Bitmap& bitmap) {
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    int left = 0;
    while (left < w && ColumnBlack(bitmap, left)) ++left;
    if (left == w) return {};
    int right = w;
    while (ColumnBlack(bitmap, right - 1)) --right;
    int top = 0;
    while (RowBlack(bitmap, top, left, right)) ++top;
    int bottom = h;
    while (RowBlack(bitmap, bottom - 1, left, right)) --bottom;
    return {left, top, right, bottom};
}
