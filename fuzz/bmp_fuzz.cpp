// BMP files: what is read is written again and reads back to the same pixels.
#include <cstdlib>
#include <cstring>

#include "platform/gdi/bmp_file.h"

namespace {

// Equal only when size, bit depth and every pixel read through GetPixel agree.
bool SamePixels(const platform::Bitmap& a, const platform::Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    platform::Bitmap bitmap;
    try {
        bitmap = platform::BmpFile::Read(stream);
    } catch (const platform::Exception&) {
        // An input the reader refuses just ends the run.
        return 0;
    }
    // Even an accepted file must not leave the reader past the input's end.
    if (stream.Position() > size) abort();
    platform::MemoryStream copy;
    platform::BmpFile::Write(copy, bitmap);
    // Rewinds so the second Read starts at the written first byte.
    copy.SetPosition(0);
    if (!SamePixels(platform::BmpFile::Read(copy), bitmap)) abort();
    return 0;
}
