/*
 * Maps the suite's clipboard calls onto the Qt clipboard of the process's QApplication. Registered
 * formats are written and read under a MIME type built from the format's registered name, so a
 * number only works once it has been registered in this process. Text travels as Qt text, and
 * bitmaps travel as Qt image data through ToQImage and FromQImage.
 */
#include "platform/ui/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

#include "platform/ui/application.h"
#include "platform/ui/bitmap_image.h"

namespace platform {

namespace {

// The MIME type that carries a registered format: its name, percent-encoded.
QString MimeTypeOf(UINT format) {
    // A number that was never registered has an empty name, so an empty type is returned; callers
    // take that as an unknown format.
    const std::string name = RegisteredMessageName(format);
    if (name.empty()) return {};
    // Percent-encoding keeps characters such as spaces or ';' in a name from breaking the MIME
    // parameter.
    return "application/x-ledsuite-format;name=" +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(name)));
}

QClipboard* SystemClipboard() { return Application::Instance().clipboard(); }

}  // namespace

UINT RegisterClipboardFormat(const std::string& name) { return RegisterWindowMessage(name); }

bool Clipboard::Set(const ClipboardContent& content) {
    // The unique_ptr frees the data on an early return; release hands it to the clipboard only
    // when every format is known.
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : content.Data()) {
        const QString type = MimeTypeOf(format);
        // Returns before the clipboard is touched, so it keeps its previous content.
        if (type.isEmpty()) return false;
        mime->setData(type, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }
    if (const auto& text = content.Text())
        mime->setText(QString::fromUtf16(text->data(), static_cast<qsizetype>(text->size())));
    // No keepAlpha is passed, so the image put on the clipboard is opaque.
    if (const auto& bitmap = content.GetBitmap()) mime->setImageData(ToQImage(*bitmap));
    SystemClipboard()->setMimeData(mime.release());
    return true;
}

void Clipboard::Clear() { SystemClipboard()->clear(); }

bool Clipboard::HasFormat(UINT format) {
    const QMimeData* mime = SystemClipboard()->mimeData();
    if (!mime) return false;
    switch (format) {
        case CF_TEXT:
        // Both text formats answer to the same Qt text.
        case CF_UNICODETEXT: return mime->hasText();
        case CF_BITMAP:
        case CF_DIB: return mime->hasImage();
        default: {
            const QString type = MimeTypeOf(format);
            return !type.isEmpty() && mime->hasFormat(type);
        }
    }
}

std::optional<std::u16string> Clipboard::GetText() {
    const QMimeData* mime = SystemClipboard()->mimeData();
    if (!mime || !mime->hasText()) return std::nullopt;
    const QString text = mime->text();
    // The UTF-16 code units are copied directly; the size is counted in code units.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

std::optional<Bitmap> Clipboard::GetBitmap() {
    const QMimeData* mime = SystemClipboard()->mimeData();
    if (!mime || !mime->hasImage()) return std::nullopt;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return std::nullopt;
    // FromQImage is called without keepAlpha, so the result is a 24-bit bitmap.
    return FromQImage(image);
}

std::optional<std::vector<uint8_t>> Clipboard::GetData(UINT format) {
    const QMimeData* mime = SystemClipboard()->mimeData();
    const QString type = MimeTypeOf(format);
    if (!mime || type.isEmpty() || !mime->hasFormat(type)) return std::nullopt;
    const QByteArray bytes = mime->data(type);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace platform
