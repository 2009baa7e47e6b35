#pragma once
#include <functional>

#include "platform/ui/custom_drawn_widget.h"

// A custom-drawn area whose owner paints it and takes its input. Each paint draws only the
// part that needs it, through a bitmap of that part's size, so a paint box may be far
// larger than the screen (a zoomed picture in a scroll box).
class TPaintBox : public platform::CustomDrawnWidget {
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    // Draws in the paint box's own coordinates; rect is the part that needs it.
    std::function<void(platform::DeviceContext& dc, const platform::Rect& rect)> OnPaint;
    // Mouse, key and size messages; what it answers is the result.
    std::function<platform::LRESULT(platform::UINT, platform::WPARAM, platform::LPARAM)> OnMessage;

    // Paints a part of the box into a new 32-bit bitmap, as the screen would show it.
    platform::Bitmap PaintArea(const platform::Rect& rect);

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;
    void paintEvent(QPaintEvent* event) override;
};
