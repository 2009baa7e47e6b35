#pragma once
#include "platform/ui/win_types.h"

class QWidget;

namespace platform {

// A window object that messages reach by handle. It takes a fresh handle when made and
// gives it up when destroyed; messages to a handle that is gone are dropped. Window
// objects are made and destroyed on the user-interface thread.
class MessageWindow {
public:
    // widget: the Qt widget this object is, if any (for focus, capture and the channel's
    // activation of a running copy).
    explicit MessageWindow(QWidget* widget = nullptr);
    virtual ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return handle_; }
    QWidget* Widget() const { return widget_; }

    // The message handler. Unhandled messages go to DefWindowProc.
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    // What a window does with a message it does not handle: answers 0.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND handle_;
    QWidget* widget_;
};

// The window object of a handle; nullptr when the handle is 0 or its window is gone.
// Only meaningful on the user-interface thread.
MessageWindow* FindWindowObject(HWND window);
// The handle of a widget that is a window object; 0 for other widgets.
HWND HandleOfWidget(const QWidget* widget);
bool IsWindow(HWND window);

// Calls the window's handler and returns its result (0 when the window is gone). From
// another thread the call is handed over as Synchronize does: it runs on the
// user-interface thread while the caller waits, also while that thread waits for the
// caller.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues the message for the window on the user-interface thread and returns at once
// (any thread). False when the window is gone.
bool PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Timers: every interval the window receives WM_TIMER with the timer's id in wParam.
// Setting an id that runs restarts it with the new interval. The window's timers end with
// it. From another thread the call runs on the user-interface thread while the caller
// waits. False when the window is gone (or, for KillTimer, has no such timer).
bool SetTimer(HWND window, uintptr_t id, UINT intervalMs);
bool KillTimer(HWND window, uintptr_t id);

}  // namespace platform
