#pragma once
#include "platform/gdi/geometry.h"

class QTimer;
class QWidget;

namespace platform {

// How long a text caret stays in each phase of its blink, in milliseconds: half the
// desktop's cursor flash time; 0 when the desktop has blinking turned off.
int GetCaretBlinkTime();

// The blink of a text caret that a custom-drawn control draws itself (the control draws
// the caret while Visible()). Placing the caret starts it again in its visible phase, so
// it stays solid while the user types or moves it; after that it turns off and on every
// blink time, and each turn repaints the caret's rectangle of the owner.
class Caret {
public:
    explicit Caret(QWidget* owner);
    ~Caret();
    Caret(const Caret&) = delete;
    Caret& operator=(const Caret&) = delete;

    // Shows the caret at rect (client coordinates) in its visible phase and starts its
    // blink afresh; the blink time is read from the desktop each time.
    void Show(const Rect& rect);
    // Takes the caret away (the control lost the focus).
    void Hide();
    bool IsShown() const { return shown_; }
    // Shown and in its visible phase.
    bool Visible() const { return shown_ && on_; }
    const Rect& Bounds() const { return rect_; }
    // The interval the blink runs at; 0 while the caret does not blink.
    int BlinkInterval() const;
    // One turn of the blink, as the timer does it.
    void Blink();

private:
    void Repaint() const;

    QWidget* owner_;
    QTimer* timer_;
    Rect rect_;
    bool shown_ = false;
    bool on_ = false;
};

}  // namespace platform
