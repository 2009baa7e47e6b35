#pragma once
#include <QImage>

#include "platform/gdi/bitmap.h"

namespace platform {

// A copy of the bitmap as a Qt image (32 bits, opaque), any depth in. With keepAlpha a
// 32-bit bitmap's alpha bytes make the image's transparency (other depths stay opaque).
QImage ToQImage(const Bitmap& bitmap, bool keepAlpha = false);
// A 24-bit bitmap of the image's colours; alpha is dropped. With keepAlpha a 32-bit
// bitmap whose alpha bytes hold the image's transparency (straight, not premultiplied).
Bitmap FromQImage(const QImage& image, bool keepAlpha = false);

}  // namespace platform
