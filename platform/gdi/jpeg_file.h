#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"

namespace platform {

// JPEG pictures through libjpeg: decoding gives a 24-bit bitmap (grey pictures are
// expanded to RGB), encoding takes a bitmap of any depth as its colours. A malformed or
// unsupported file raises EBitmapError with libjpeg's own reason.
class JpegFile {
public:
    static constexpr int kDefaultQuality = 90;

    static Bitmap Decode(const uint8_t* data, size_t size);
    static Bitmap Decode(const std::vector<uint8_t>& bytes) { return Decode(bytes.data(), bytes.size()); }
    static Bitmap Load(const std::string& path);

    // Baseline JPEG of the bitmap's colours; quality 1 to 100.
    static std::vector<uint8_t> Encode(const Bitmap& bitmap, int quality = kDefaultQuality);
    static void Write(Stream& stream, const Bitmap& bitmap, int quality = kDefaultQuality);
    // Saves through a temporary file, so a failure leaves an existing file as it was.
    static void Save(const std::string& path, const Bitmap& bitmap, int quality = kDefaultQuality);
};

}  // namespace platform
