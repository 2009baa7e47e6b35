#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/geometry.h"

// One picture of an animation and how long it shows, in hundredths of a second.
class TAnimFrame {
public:
    static constexpr int32_t kDefaultDelay = 10;

    // An empty bitmap in the sign pixel format.
    TAnimFrame();
    TAnimFrame(platform::Bitmap bitmap, int32_t delay) : Bitmap(std::move(bitmap)), Delay(delay) {}

    void Assign(const TAnimFrame& other) { *this = other; }

    platform::Bitmap Bitmap;
    int32_t Delay = kDefaultDelay;
};

// The frames of an animation in display order.
class TAnimation {
public:
    int Count() const { return static_cast<int>(frames_.size()); }
    TAnimFrame& GetFrame(int index) { return frames_.at(static_cast<size_t>(index)); }
    const TAnimFrame& GetFrame(int index) const { return frames_.at(static_cast<size_t>(index)); }

    void Add(TAnimFrame frame) { frames_.push_back(std::move(frame)); }
    // index may be Count() (appends).
    void Insert(int index, TAnimFrame frame);
    void Delete(int index);
    // Takes the frame out at from and puts it back so that it ends at index to.
    void Move(int from, int to);
    void Clear() { frames_.clear(); }

    // The largest frame width and height; 0 without frames.
    int MaxWidth() const;
    int MaxHeight() const;

    // Replaces the frames by those of a GIF file, each composed as the animation shows it
    // and reduced to the sign's colours. A GIF delay of 0 becomes one second. Raises
    // platform::Exception when the file is not a readable GIF.
    void LoadFromGif(const std::string& fileName);
    // Writes an endlessly looping animated GIF: each frame cut to its non-black pixels,
    // black transparent, every frame cleared after its time. Raises on a write error; the
    // file is replaced through a temporary file, so a failed save keeps the old one.
    void SaveToGif(const std::string& fileName) const;
    void SaveToGifStream(platform::Stream& stream) const;

private:
    std::vector<TAnimFrame> frames_;
};

// The box of a bitmap's non-black pixels; empty when every pixel is black.
platform::Rect NonBlackBounds(const platform::Bitmap& bitmap);
