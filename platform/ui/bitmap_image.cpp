/*
 * Converts between Bitmap and QImage by copying pixel rows. Bitmaps of any depth are brought to 32
 * bits and viewed as a Qt 32-bit image. The reverse builds a 24-bit bitmap, or a 32-bit one
 * holding alpha when keepAlpha is set.
 */
#include "platform/ui/bitmap_image.h"

#include <cstring>

namespace platform {

QImage ToQImage(const Bitmap& bitmap, bool keepAlpha) {
    if (bitmap.IsEmpty()) return {};
    const bool alpha = keepAlpha && bitmap.BitsPerPixel() == 32;
    // Other depths are converted, so only one 32-bit row layout has to be mapped.
    const Bitmap source = bitmap.BitsPerPixel() == 32 ? bitmap : bitmap.ConvertTo(32);
    // Our 32-bit rows are blue, green, red, alpha: the memory order of Format_RGB32 and
    // Format_ARGB32.
    QImage view(source.Bits(), source.Width(), source.Height(), static_cast<qsizetype>(source.Stride()),
                alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The view only borrows source's bits, which go away when source does, so a deep copy is
    // returned.
    return view.copy();
}

Bitmap FromQImage(const QImage& image, bool keepAlpha) {
    if (image.isNull()) return {};
    if (keepAlpha) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        Bitmap bitmap(argb.width(), argb.height(), 32);
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(bitmap.Row(y), argb.constScanLine(y), static_cast<size_t>(argb.width()) * 4);
        return bitmap;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Bitmap bitmap(rgb.width(), rgb.height(), 24);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uint8_t* out = bitmap.Row(y);
        for (int x = 0; x < rgb.width(); ++x) {
            *out++ = static_cast<uint8_t>(qBlue(in[x]));
            *out++ = static_cast<uint8_t>(qGreen(in[x]));
            *out++ = static_cast<uint8_t>(qRed(in[x]));
        }
    }
    return bitmap;
}

}  // namespace platform
