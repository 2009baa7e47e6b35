#pragma once
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

// An off-screen device context of a given size, compatible with a source context: its
// bitmap has the source bitmap's depth and palette and starts black. It never draws to
// the source; the owner copies the finished picture there with one BitBlt.
// Its bitmap holds only the part of (0, 0, width, height) that drawing on the source can
// reach (the source's clip box, as in a paint of part of a window): drawing keeps the
// source's coordinates and is cut to that part, and the owner's copy from this context
// (not from its bitmap) puts the part where it belongs.
class CRealMemDC : public platform::DeviceContext {
public:
    // source must have a bitmap selected (without one, the memory bitmap has 32 bits and
    // the whole size).
    CRealMemDC(platform::DeviceContext* source, int width, int height);
    ~CRealMemDC();
    CRealMemDC(const CRealMemDC&) = delete;
    CRealMemDC& operator=(const CRealMemDC&) = delete;

    platform::Bitmap& GetMemBitmap() { return m_bitmap; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

private:
    platform::Bitmap m_bitmap;
    platform::Bitmap* m_pOldBitmap = nullptr;
    int m_nWidth;
    int m_nHeight;
};
