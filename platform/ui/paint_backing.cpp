#include "platform/ui/paint_backing.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace platform {

namespace {

// Painting runs on the user-interface thread only, and so does the observer.
PaintBacking::Observer::Heard& TheObserver() {
    static PaintBacking::Observer::Heard observer;
    return observer;
}

}  // namespace

PaintBacking::Observer::Observer(Heard heard) : previous_(std::exchange(TheObserver(), std::move(heard))) {}

PaintBacking::Observer::~Observer() { TheObserver() = std::move(previous_); }

void PaintBacking::Paint(QWidget& widget, const QRect& dirty, int width, int height, bool transparent,
                         const Draw& draw) {
    const QRect shown = dirty.intersected(QRect(0, 0, width, height));
    if (shown.isEmpty()) return;
    const Rect part{shown.left(), shown.top(), shown.right() + 1, shown.bottom() + 1};
    try {
        if (bitmap_.Width() != width || bitmap_.Height() != height) bitmap_.Create(width, height, 32);
        if (transparent)
            for (int y = part.top; y < part.bottom; ++y)
                std::fill_n(bitmap_.Row(y) + static_cast<size_t>(part.left) * 4, static_cast<size_t>(part.Width()) * 4,
                            uint8_t{0});
        DeviceContext dc(bitmap_);
        dc.SetClipRect(part);
        if (!draw(dc, part)) return;
    } catch (...) {
        // What a failed paint left half drawn is not shown: the window shows its plain ground.
        QPainter(&widget).fillRect(shown, widget.palette().window());
        throw;
    }
    if (const Observer::Heard& observer = TheObserver()) observer(widget, part);
    // Our 32-bit rows are blue, green, red, alpha: the memory order of Format_RGB32 (and of
    // Format_ARGB32, whose alpha our drawing sets to opaque).
    const QImage view(bitmap_.Bits(), bitmap_.Width(), bitmap_.Height(), static_cast<qsizetype>(bitmap_.Stride()),
                      transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QPainter painter(&widget);
    painter.drawImage(shown, view, shown);
}

}  // namespace platform
