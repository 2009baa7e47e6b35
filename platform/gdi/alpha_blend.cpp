/*
 * Blends a source bitmap, pixel by pixel, into the bitmap selected in a device context. Each
 * destination pixel inside the clip box maps back to one source pixel through its centre. That
 * source pixel's alpha decides whether its colour replaces the destination, mixes with it or
 * leaves it as it is.
 */
#include "platform/gdi/alpha_blend.h"

namespace platform {

namespace {

// A rounded weighted mean: fore 200, back 100 and alpha 128 give (25600 + 12700 + 127) / 255 =
// 150.
uint8_t Mix(uint8_t fore, uint8_t back, int alpha) {
    return static_cast<uint8_t>((fore * alpha + back * (255 - alpha) + 127) / 255);
}

}  // namespace

void AlphaBlend(DeviceContext& dc, int x, int y, int width, int height, const Bitmap& source, int sx, int sy,
                int sWidth, int sHeight) {
    Bitmap* target = dc.GetBitmap();
    if (!target || width <= 0 || height <= 0 || sWidth <= 0 || sHeight <= 0) return;
    Bitmap& dst = *target;
    const Point origin = dc.GetViewportOrg();
    const int dx0 = x + origin.x, dy0 = y + origin.y;
    // Both rectangles are in device coordinates, so only pixels inside the clip box are visited.
    const Rect area = Rect{dx0, dy0, dx0 + width, dy0 + height}.Intersect(dc.GetClipBox().Offset(origin.x, origin.y));
    for (int py = area.top; py < area.bottom; ++py) {
        const int j = py - dy0;
        // Samples at pixel centres in 64 bits: height 4 over sHeight 2 maps rows 0 to 3 onto
        // source rows 0, 0, 1, 1.
        const int srcY = sy + static_cast<int>((2LL * j + 1) * sHeight / (2LL * height));
        if (srcY < 0 || srcY >= source.Height()) continue;
        for (int px = area.left; px < area.right; ++px) {
            const int i = px - dx0;
            const int srcX = sx + static_cast<int>((2LL * i + 1) * sWidth / (2LL * width));
            if (srcX < 0 || srcX >= source.Width()) continue;
            const int alpha = source.GetAlpha(srcX, srcY);
            if (alpha == 0) continue;
            const COLORREF fore = source.ColorFromRaw(source.GetRaw(srcX, srcY));
            if (alpha == 255) {
                dst.SetRaw(px, py, dst.RawFromColor(fore));
                continue;
            }
            const COLORREF back = dst.ColorFromRaw(dst.GetRaw(px, py));
            dst.SetRaw(px, py,
                       dst.RawFromColor(RGB(Mix(GetRValue(fore), GetRValue(back), alpha),
                                            Mix(GetGValue(fore), GetGValue(back), alpha),
                                            Mix(GetBValue(fore), GetBValue(back), alpha))));
        }
    }
}

}  // namespace platform
