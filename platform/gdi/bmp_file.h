#pragma once
#include <string>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"

namespace platform {

// The Windows BMP file: reads uncompressed files of 1, 4, 8, 16, 24 and 32 bits per pixel
// (bottom-up or top-down, core or info headers, bit-field masks) and writes uncompressed
// bottom-up files with a 40-byte info header. A malformed file raises EBitmapError and
// reads nothing past its own end.
class BmpFile {
public:
    // Reads one BMP file from the stream's position; the position ends after the file's
    // pixel rows. 16-bit files become 24-bit bitmaps; the others keep their depth.
    static Bitmap Read(Stream& stream);
    static Bitmap Load(const std::string& path);

    // Writes the bitmap as a BMP file at the stream's position.
    static void Write(Stream& stream, const Bitmap& bitmap);
    // Saves through a temporary file, so a failure leaves an existing file as it was.
    static void Save(const std::string& path, const Bitmap& bitmap);
};

}  // namespace platform
