#pragma once
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

// Small pictures of one size, drawn with one colour left transparent.
class CImageList {
public:
    CImageList(int width, int height, platform::COLORREF mask) : width_(width), height_(height), mask_(mask) {}

    // Adds the pictures of a strip (each width_ pixels wide, left to right); returns the
    // index of the first.
    int Add(const platform::Bitmap& strip);
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    // The picture's size; false for an index outside the list.
    bool GetImageSize(int index, platform::Size& size) const;
    const platform::Bitmap* GetImage(int index) const;
    platform::COLORREF GetMaskColor() const { return mask_; }
    void Draw(platform::DeviceContext& dc, int index, platform::Point at) const;

private:
    int width_;
    int height_;
    platform::COLORREF mask_;
    std::vector<platform::Bitmap> images_;
};
