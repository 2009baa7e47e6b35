#pragma once
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/geometry.h"

// A bitmap cut into equal frames: side by side, or stacked top to bottom when the
// bitmap is narrower than it is high. A bitmap that cannot be loaded has no frames.
class CBitmapStrip {
public:
    // frameWidth, frameHeight: the size of one frame; 0 takes the bitmap's own.
    CBitmapStrip(int frameWidth, int frameHeight, const std::string& bmpFile);
    CBitmapStrip(int frameWidth, int frameHeight, platform::Bitmap bitmap);

    int FrameCount() const { return m_nFrames; }
    int FrameWidth() const { return m_nFrameWidth; }
    int FrameHeight() const { return m_nFrameHeight; }
    bool IsVertical() const { return m_bVertical; }
    const platform::Bitmap& GetBitmap() const { return m_bitmap; }

    // The frame's place in the bitmap; false when there is no such frame.
    bool GetFrameRect(int index, platform::Rect* rect) const;
    // Copies one frame to (m_x, m_y) of the destination; nothing for a frame out of range.
    void DrawFrame(int index, platform::DeviceContext* dc) const;
    // Copies part of the whole bitmap; a width or height of 0 takes the bitmap's own.
    void Draw(platform::DeviceContext* dc, int x, int y, int width, int height, int sourceX, int sourceY) const;

    // Where DrawFrame puts a frame in the destination.
    int m_x = 0;
    int m_y = 0;

private:
    void Cut(int frameWidth, int frameHeight);

    int m_nFrames = 0;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    bool m_bVertical = false;
    platform::Bitmap m_bitmap;
};
