/*
 * Loads a bitmap or takes one, and cuts it into equal frames counted once at construction.
 * GetFrameRect finds a frame's place, DrawFrame copies that frame to the strip's (m_x, m_y), and
 * Draw copies any part of the whole bitmap.
 */
#include "configtool/controls/bitmap_strip.h"

#include <utility>

#include "platform/gdi/bmp_file.h"

using namespace platform;

namespace {

Bitmap LoadOrNothing(const std::string& path) {
    try {
        return BmpFile::Load(path);
    } catch (const Exception&) {  // missing, unreadable or malformed: no frames
        return {};
    }
}

}  // namespace

CBitmapStrip::CBitmapStrip(int frameWidth, int frameHeight, const std::string& bmpFile)
    : CBitmapStrip(frameWidth, frameHeight, LoadOrNothing(bmpFile)) {}

CBitmapStrip::CBitmapStrip(int frameWidth, int frameHeight, Bitmap bitmap) : m_bitmap(std::move(bitmap)) {
    Cut(frameWidth, frameHeight);
}

void CBitmapStrip::Cut(int frameWidth, int frameHeight) {
    const int width = m_bitmap.Width(), height = m_bitmap.Height();
    m_nFrameWidth = frameWidth > 0 ? frameWidth : width;
    m_nFrameHeight = frameHeight > 0 ? frameHeight : height;
    // A square bitmap counts as side by side.
    m_bVertical = width < height;
    if (m_bitmap.IsEmpty()) return;  // no frames, and no division by a frame size of 0
    // Leftover pixels make no frame: a 100-wide strip with 30-wide frames has 3 frames, and a
    // frame wider than the bitmap gives 0.
    m_nFrames = m_bVertical ? height / m_nFrameHeight : width / m_nFrameWidth;
}

bool CBitmapStrip::GetFrameRect(int index, Rect* rect) const {
    if (index < 0 || index >= m_nFrames) return false;
    // In a side-by-side strip of 30-wide frames, frame 2 starts at x 60.
    const int x = m_bVertical ? 0 : index * m_nFrameWidth, y = m_bVertical ? index * m_nFrameHeight : 0;
    *rect = {x, y, x + m_nFrameWidth, y + m_nFrameHeight};
    return true;
}

void CBitmapStrip::DrawFrame(int index, DeviceContext* dc) const {
    Rect frame;
    if (!dc || !GetFrameRect(index, &frame)) return;
    dc->BitBlt(m_x, m_y, frame.Width(), frame.Height(), m_bitmap, frame.left, frame.top);
}

void CBitmapStrip::Draw(DeviceContext* dc, int x, int y, int width, int height, int sourceX, int sourceY) const {
    if (!dc || m_bitmap.IsEmpty()) return;
    dc->BitBlt(x, y, width > 0 ? width : m_bitmap.Width(), height > 0 ? height : m_bitmap.Height(), m_bitmap, sourceX,
               sourceY);
}
