#pragma once
#include <QWidget>
#include <atomic>
#include <optional>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/message_window.h"

// The picture static of the main dialog. It can hold a picture or the frames of an
// animation drawn through a memory bitmap, but nothing in the tool loads one, so it
// paints nothing and the dialog shows through.
class CPictureEx : public QWidget, public platform::MessageWindow {
public:
    struct Frame {
        platform::Bitmap picture;
    };

    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    // Ends playing: there is no animation thread to wait for, as none is ever started.
    void Stop();
    // Stops and drops the picture, the frames and the memory bitmaps; back to the start.
    void UnLoad();
    bool IsPlaying() const { return m_bIsPlaying; }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    platform::Rect m_PaintRect;
    platform::Size m_PictureSize;
    platform::COLORREF m_clrBackground = 0xFFFFFF;
    std::atomic<bool> m_bIsPlaying{false};
    std::atomic<bool> m_bExitThread{false};
    std::atomic<bool> m_bExitEvent{false};  // manual reset: set by Stop, cleared when stopped
    std::optional<platform::Bitmap> m_MemBitmap;
    std::optional<platform::Bitmap> m_DispMemBitmap;
    std::optional<platform::Bitmap> m_Picture;
    std::vector<Frame> m_Frames;

protected:
    void paintEvent(QPaintEvent* event) override;
};
