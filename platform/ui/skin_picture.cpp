#include "platform/ui/skin_picture.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "platform/gdi/jpeg_file.h"
#include "platform/ui/bitmap_image.h"

namespace platform {

namespace {

bool IsJpeg(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(3);
    return head.size() == 3 && static_cast<uint8_t>(head[0]) == 0xFF && static_cast<uint8_t>(head[1]) == 0xD8 &&
           static_cast<uint8_t>(head[2]) == 0xFF;
}

}  // namespace

Bitmap LoadSkinPicture(const std::string& path) {
    const QString name = QString::fromStdString(path);
    if (IsJpeg(name)) {
        try {
            return JpegFile::Load(path).ConvertTo(32);
        } catch (const Exception&) {  // unreadable or malformed
            return {};
        }
    }
    QImageReader reader(name);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return FromQImage(image, true);
}

}  // namespace platform
