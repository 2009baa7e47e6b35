#include "configtool/controls/real_mem_dc.h"

#include <algorithm>

using namespace platform;

CRealMemDC::CRealMemDC(DeviceContext* source, int width, int height)
    : m_nWidth(std::max(width, 0)), m_nHeight(std::max(height, 0)) {
    const Bitmap* like = source ? source->GetBitmap() : nullptr;
    if (like)
        m_bitmap.Create(std::max(m_nWidth, 1), std::max(m_nHeight, 1), like->BitsPerPixel(), like->GetPalette());
    else
        m_bitmap.Create(std::max(m_nWidth, 1), std::max(m_nHeight, 1), 32);
    m_pOldBitmap = SelectBitmap(&m_bitmap);
    FillRect({0, 0, m_nWidth, m_nHeight}, Brush::SolidColor(RGB(0, 0, 0)));
}

CRealMemDC::~CRealMemDC() { SelectBitmap(m_pOldBitmap); }
