#pragma once
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

// An off-screen context for a destination context: drawing goes into a bitmap of the
// destination's clip box (filled with the destination's background colour first), which
// is copied to the destination in one blit when this object goes. For a printer the
// destination itself is used.
class CMyMemDC {
public:
    explicit CMyMemDC(platform::DeviceContext& dc, bool printing = false);
    ~CMyMemDC();
    CMyMemDC(const CMyMemDC&) = delete;
    CMyMemDC& operator=(const CMyMemDC&) = delete;

    platform::DeviceContext& DC() { return m_bMemDC ? m_MemDC : *m_pDC; }
    platform::DeviceContext* operator->() { return &DC(); }

private:
    platform::Bitmap m_bitmap;
    platform::DeviceContext m_MemDC;
    platform::DeviceContext* m_pDC;
    platform::Rect m_rect;
    bool m_bMemDC;
};
