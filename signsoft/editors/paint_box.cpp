/*
 * TPaintBox hands painting to OnPaint and window messages to OnMessage. A Qt paint event renders
 * just the dirty part into a bitmap through PaintArea and draws that bitmap at the same spot.
 */
#include "signsoft/editors/paint_box.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/bitmap_image.h"

TPaintBox::TPaintBox(QWidget* parent) : CustomDrawnWidget(parent) {}

void TPaintBox::Paint(platform::DeviceContext& dc, const platform::Rect& rect) {
    if (OnPaint) OnPaint(dc, rect);
}

platform::Bitmap TPaintBox::PaintArea(const platform::Rect& rect) {
    // The bitmap is at least 1 x 1, so an empty rect still yields a usable bitmap.
    platform::Bitmap bitmap(std::max(rect.Width(), 1), std::max(rect.Height(), 1), 32);
    platform::DeviceContext dc(bitmap);
    // Shifting the origin lets OnPaint draw in the box's own coordinates while pixels land in the
    // small bitmap.
    dc.SetViewportOrg(-rect.left, -rect.top);
    Paint(dc, rect);
    return bitmap;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    const QRect dirty = event->rect().intersected(rect());
    if (dirty.isEmpty()) return;
    // QRect's right and bottom are inclusive, hence the +1 to make an exclusive Rect.
    const platform::Bitmap part = PaintArea({dirty.left(), dirty.top(), dirty.right() + 1, dirty.bottom() + 1});
    QPainter(this).drawImage(dirty.topLeft(), platform::ToQImage(part));
}

platform::LRESULT TPaintBox::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    // When OnMessage is set, the default handling is skipped entirely.
    if (OnMessage) return OnMessage(message, wParam, lParam);
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}
