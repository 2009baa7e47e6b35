#include "platform/ui/skin_picture.h"

#include <QImage>
#include <limits>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/stream.h"
#include "platform/gdi/jpeg_file.h"
#include "platform/ui/bitmap_image.h"

namespace platform {

namespace {

bool IsJpeg(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

Bitmap LoadSkinPicture(const std::string& path) {
    try {
        // Read as our own streams read: anything but a regular file is refused at once (a
        // FIFO would hold the program up), and the picture is decoded from memory.
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        if (IsJpeg(bytes)) return JpegFile::Decode(bytes).ConvertTo(32);
        if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
        const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
        if (image.isNull()) return {};
        return FromQImage(image, true);
    } catch (const Exception&) {  // unreadable or malformed
        return {};
    }
}

}  // namespace platform
