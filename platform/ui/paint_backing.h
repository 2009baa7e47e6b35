#pragma once
#include <QRect>
#include <functional>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/geometry.h"

class QWidget;

namespace platform {

// The memory bitmap through which a window that draws itself reaches the screen. Each paint
// draws only the part of the window that needs it (the paint event's rectangle) into the
// bitmap, cut to that part, and copies that part: a caret blinking in a child or a hover
// changing one button costs that box, not the whole window. The rest of the bitmap keeps
// what earlier paints drew.
class PaintBacking {
public:
    // Draws into a context on the bitmap (the window's coordinates) cut to part; false when it
    // drew nothing, so that nothing is copied.
    using Draw = std::function<bool(DeviceContext& dc, const Rect& part)>;

    // Paints the part of widget that dirty names, within the drawn area of width x height at
    // the widget's (0, 0). With transparent, the part starts transparent and what draw leaves
    // untouched shows the parent beneath. A draw that throws leaves the part in the widget's
    // plain ground, and the exception goes on.
    void Paint(QWidget& widget, const QRect& dirty, int width, int height, bool transparent, const Draw& draw);

    // Hears of every part drawn, in the widget's coordinates, while it lives (tests count
    // what windows redraw). However its scope ends (a failed assertion returns early), the
    // observer it replaced comes back, so that no later paint calls into a gone scope.
    class Observer {
    public:
        using Heard = std::function<void(const QWidget& widget, const Rect& part)>;
        explicit Observer(Heard heard);
        ~Observer();
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;

    private:
        Heard previous_;
    };

private:
    Bitmap bitmap_;
};

}  // namespace platform
