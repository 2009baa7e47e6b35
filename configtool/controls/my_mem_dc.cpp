/*
 * Picks an off-screen bitmap or the destination itself as the drawing surface, and copies the
 * bitmap back when the object is destroyed.
 */
#include "configtool/controls/my_mem_dc.h"

using namespace platform;

// Printing or an empty clip box draws straight to the destination. The viewport offset lets
// callers use destination coordinates: with a clip box at (100, 50), that point lands at (0, 0) of
// the bitmap.
CMyMemDC::CMyMemDC(DeviceContext& dc, bool printing) : m_pDC(&dc), m_rect(dc.GetClipBox()), m_bMemDC(!printing) {
    if (!m_bMemDC || m_rect.IsEmpty()) {
        m_bMemDC = false;
        return;
    }
    m_bitmap.Create(m_rect.Width(), m_rect.Height(), 32);
    m_MemDC.SelectBitmap(&m_bitmap);
    m_MemDC.SetViewportOrg(-m_rect.left, -m_rect.top);
    m_MemDC.FillRect(m_rect, Brush::SolidColor(dc.GetBkColor()));
}

CMyMemDC::~CMyMemDC() {
    if (m_bMemDC) m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_bitmap, 0, 0);
}
