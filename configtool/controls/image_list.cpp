/*
 * Keeps pictures of one size cut from strips, and draws them with the mask colour left
 * transparent.
 */
#include "configtool/controls/image_list.h"

using namespace platform;

// Cuts the strip left to right into tiles width_ wide and copies only the top height_ rows. A
// partial tile at the right is dropped: a 50-pixel strip with width 16 gives 3 pictures. Each tile
// is first filled with the mask colour, so any part the strip does not cover draws transparent.
// Non-positive sizes return -1, and a strip narrower than one tile adds nothing but still returns
// the old count.
int CImageList::Add(const Bitmap& strip) {
    const int first = GetImageCount();
    if (width_ <= 0 || height_ <= 0) return -1;
    for (int x = 0; x + width_ <= strip.Width(); x += width_) {
        Bitmap image(width_, height_, 24);
        image.Fill(mask_);
        DeviceContext dc(image);
        dc.BitBlt(0, 0, width_, height_, strip, x, 0);
        images_.push_back(std::move(image));
    }
    return first;
}

bool CImageList::GetImageSize(int index, Size& size) const {
    if (!GetImage(index)) return false;
    size = {width_, height_};
    return true;
}

const Bitmap* CImageList::GetImage(int index) const {
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return &images_[index];
}

void CImageList::Draw(DeviceContext& dc, int index, Point at) const {
    if (const Bitmap* image = GetImage(index)) dc.TransparentBlt(at.x, at.y, width_, height_, *image, 0, 0, width_, height_, mask_);
}
