#pragma once
#include <QImage>

#include "platform/gdi/bitmap.h"

namespace platform {

// A copy of the bitmap as a Qt image (32 bits, opaque), any depth in.
QImage ToQImage(const Bitmap& bitmap);
// A 24-bit bitmap of the image's colours; alpha is dropped.
Bitmap FromQImage(const QImage& image);

}  // namespace platform
