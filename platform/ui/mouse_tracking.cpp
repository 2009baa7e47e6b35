/*
 * Makes a Qt widget answer Win32-style mouse tracking requests. TrackMouseEvent finds the window's
 * widget, reuses or creates its single MouseTracker child, and hands it the flags. The tracker
 * filters the widget's mouse events: on Leave it posts one pending WM_MOUSELEAVE, and its
 * single-shot timer posts WM_MOUSEHOVER with the last seen point. Each request is answered once.
 */
#include "platform/ui/mouse_tracking.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "platform/ui/message_window.h"

namespace platform {

namespace {

// TrackMouseEvent finds an existing tracker among the widget's children by this name, so repeated
// calls share one tracker.
constexpr char kTrackerName[] = "ledsuite_mouse_tracker";

// Watches one widget's mouse events and answers the window's tracking requests.
class MouseTracker : public QObject {
public:
    // Parented to the widget, so it is destroyed with it; last_ is seeded from the cursor so a
    // hover before any move still reports a point.
    MouseTracker(QWidget* widget, HWND window) : QObject(widget), window_(window) {
        setObjectName(kTrackerName);
        hoverTimer_.setSingleShot(true);
        QObject::connect(&hoverTimer_, &QTimer::timeout, this, [this] { OnHoverTime(); });
        widget->installEventFilter(this);
        last_ = widget->mapFromGlobal(QCursor::pos());
    }

    void Request(UINT flags, UINT hoverMs) {
        // Cancel clears only the named requests; with neither flag it does nothing.
        if (flags & TME_CANCEL) {
            if (flags & TME_LEAVE) leave_ = false;
            if (flags & TME_HOVER) hoverTimer_.stop();
            return;
        }
        // Requests come while the mouse is over the window (from its WM_MOUSEMOVE).
        inside_ = true;
        if (flags & TME_LEAVE) leave_ = true;
        if (flags & TME_HOVER) hoverTimer_.start(static_cast<int>(hoverMs));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
                last_ = static_cast<QMouseEvent*>(event)->position().toPoint();
                inside_ = true;
                // Restarting keeps the same interval, so with 400 ms, hover fires 400 ms after the
                // last move, not the first.
                if (hoverTimer_.isActive()) hoverTimer_.start();  // resting starts again
                break;
            case QEvent::Enter: inside_ = true; break;
            case QEvent::Leave:
                inside_ = false;
                hoverTimer_.stop();
                if (leave_) {
                    leave_ = false;
                    PostMessage(window_, WM_MOUSELEAVE, 0, 0);
                }
                break;
            default: break;
        }
        // Returning false lets the widget still receive every event.
        return false;
    }

private:
    void OnHoverTime() {
        if (inside_) PostMessage(window_, WM_MOUSEHOVER, 0, MAKELPARAM(last_.x(), last_.y()));
    }

    HWND window_;
    QTimer hoverTimer_;
    QPoint last_;
    bool leave_ = false;
    bool inside_ = false;
};

}  // namespace

bool TrackMouseEvent(HWND window, UINT flags, UINT hoverMs) {
    MessageWindow* target = FindWindowObject(window);
    QWidget* widget = target ? target->Widget() : nullptr;
    if (!widget) return false;
    MouseTracker* tracker = nullptr;
    for (QObject* child : widget->children())
        if (child->objectName() == kTrackerName) tracker = dynamic_cast<MouseTracker*>(child);
    if (!tracker) tracker = new MouseTracker(widget, window);
    tracker->Request(flags, hoverMs);
    return true;
}

}  // namespace platform
