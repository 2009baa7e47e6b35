#pragma once
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

namespace platform {

// Draws part of a picture into the device context as a picture with transparency is
// drawn: each source pixel is laid over what is there by its own alpha (straight, not
// premultiplied; pixels of bitmaps without alpha are opaque). The part (sx, sy, sWidth,
// sHeight) is stretched over (x, y, width, height) by taking the nearest source pixel,
// as StretchBlt does; the clip rectangle and the viewport origin apply.
void AlphaBlend(DeviceContext& dc, int x, int y, int width, int height, const Bitmap& source, int sx, int sy,
                int sWidth, int sHeight);

}  // namespace platform
