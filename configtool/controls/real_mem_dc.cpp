/*
 * Gives the owner an off-screen context covering only the clipped part of its area, black and in
 * the source's coordinates; the constructor selects the new bitmap and the destructor puts the
 * previous one back.
 */
#include "configtool/controls/real_mem_dc.h"

#include <algorithm>

using namespace platform;

CRealMemDC::CRealMemDC(DeviceContext* source, int width, int height)
    : m_nWidth(std::max(width, 0)), m_nHeight(std::max(height, 0)) {
    const Bitmap* like = source ? source->GetBitmap() : nullptr;
    // What the owner's copy cannot reach is never drawn: a caret's repaint costs its box.
    Rect part{0, 0, m_nWidth, m_nHeight};
    if (like) part = part.Intersect(source->GetClipBox());
    // At least 1 x 1, even when the clip box misses the whole area.
    const int w = std::max(part.Width(), 1), h = std::max(part.Height(), 1);
    if (like)
        m_bitmap.Create(w, h, like->BitsPerPixel(), like->GetPalette());
    else
        m_bitmap.Create(w, h, 32);
    m_pOldBitmap = SelectBitmap(&m_bitmap);
    SetViewportOrg(-part.left, -part.top);
    SetClipRect(part);
    FillRect(part, Brush::SolidColor(RGB(0, 0, 0)));
}

CRealMemDC::~CRealMemDC() { SelectBitmap(m_pOldBitmap); }
