/*
 * A widget that paints part of an optional memory bitmap and keeps the playing and exit flags that
 * Stop and UnLoad reset.
 */
#include "configtool/controls/picture_ex.h"

#include <QPainter>

#include "platform/ui/bitmap_image.h"

using namespace platform;

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent), MessageWindow(this) {}

CPictureEx::~CPictureEx() { UnLoad(); }

// Stop raises both exit flags and clears them again at once, so all three flags are false when it
// returns.
void CPictureEx::Stop() {
    m_bIsPlaying = false;
    m_bExitThread = true;
    m_bExitEvent = true;
    m_bExitEvent = false;
    m_bExitThread = false;
}

void CPictureEx::UnLoad() {
    Stop();
    m_Picture.reset();
    m_Frames.clear();
    m_MemBitmap.reset();
    m_DispMemBitmap.reset();
    m_PaintRect = {};
    m_PictureSize = {};
    // The background returns to white, the start value.
    m_clrBackground = 0xFFFFFF;
}

LRESULT CPictureEx::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) Stop();
    return MessageWindow::WndProc(message, wParam, lParam);
}

void CPictureEx::paintEvent(QPaintEvent*) {
    if (!m_MemBitmap) return;
    // Draws the m_PaintRect part of the memory bitmap at the top left, or the whole picture size
    // when m_PaintRect has no width.
    const Rect part = m_PaintRect.Width() > 0 ? m_PaintRect : Rect{0, 0, m_PictureSize.cx, m_PictureSize.cy};
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), ToQImage(*m_MemBitmap), QRect(part.left, part.top, part.Width(), part.Height()));
}
