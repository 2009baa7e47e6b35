#pragma once
#include <QWidget>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/message_window.h"
#include "platform/ui/paint_backing.h"

class QScrollBar;

namespace platform {

enum class CursorShape { Arrow, IBeam, Wait, Cross, Hand, SizeAll, SizeWE, SizeNS, SizeNWSE, SizeNESW, No };

// A scroll bar's state as Windows keeps it: the range min..max, the page size and the
// position (at most max - page + 1 when there is a page). trackPos is where the thumb is
// being dragged (read only).
struct ScrollInfo {
    int min = 0;
    int max = 100;
    int page = 0;
    int pos = 0;
    int trackPos = 0;
};

// The base of controls that draw themselves. Painting goes through a device context on
// a backing bitmap of the client area (the memory DC) that is then copied to the screen;
// keyboard, character, input-method, mouse, wheel, focus, size and scroll-bar input
// arrives as the Windows messages at WndProc:
// - WM_KEYDOWN / WM_KEYUP with the virtual key; with Alt held (and not Ctrl)
//   WM_SYSKEYDOWN / WM_SYSKEYUP and WM_SYSCHAR. Alt pressed alone, released after other
//   keys, gives WM_KEYUP.
// - WM_CHAR per UTF-16 unit of what was typed or committed by an input method; Ctrl with
//   a letter gives the control code 1-26 as Windows does. Digits of the keypad typed
//   with Alt held compose a code: releasing Alt sends WM_KEYUP for VK_MENU and then one
//   WM_CHAR with the low 16 bits of the code.
// - Tab reaches the control only when WM_GETDLGCODE answers DLGC_WANTTAB (or
//   DLGC_WANTALLKEYS); otherwise it moves the focus.
// - Mouse messages with MK_* flags and client coordinates, double clicks as
//   WM_xBUTTONDBLCLK, the wheel as WM_MOUSEWHEEL with screen coordinates.
class CustomDrawnWidget : public QWidget, public MessageWindow {
public:
    explicit CustomDrawnWidget(QWidget* parent = nullptr);
    ~CustomDrawnWidget() override;

    // The client area: the widget less its shown scroll bars, at (0, 0).
    Rect ClientRect() const;
    // Repaint (all, or a part of the client area) when the loop next runs.
    void Invalidate();
    void InvalidateRect(const Rect& rect);
    // Repaints what needs it now, without waiting for the loop.
    void UpdateWindow() { repaint(); }
    // Paints the client area into a new 32-bit bitmap, as the screen would show it.
    Bitmap PaintToBitmap();
    // With transparency on, each paint starts from transparent pixels, and what Paint
    // leaves untouched shows the parent beneath (frames drawn over a picture).
    void SetTransparent(bool on);

    // The width of a vertical scroll bar, the height of a horizontal one.
    static int ScrollBarThickness();
    // Scroll bars of the window (SB_HORZ, SB_VERT or SB_BOTH).
    void ShowScrollBar(int bar, bool show);
    bool IsScrollBarShown(int bar) const;
    void SetScrollInfo(int bar, const ScrollInfo& info);
    ScrollInfo GetScrollInfo(int bar) const;
    // Sets the position (kept within the range) and returns the previous one.
    int SetScrollPos(int bar, int pos);
    int GetScrollPos(int bar) const;

    void SetCursorShape(CursorShape shape);
    // Where the input method should show its window (the caret), client coordinates.
    void SetInputMethodCaret(const Rect& caret);

protected:
    // Draws the client area; rect is the part that needs it (client coordinates).
    virtual void Paint(DeviceContext& dc, const Rect& rect) = 0;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Bar {
        QScrollBar* widget = nullptr;
        ScrollInfo info;
        bool shown = false;
    };

    void SendKey(QKeyEvent* event, bool down);
    void SendChars(const QString& text, UINT message);
    void SendMouse(QMouseEvent* event, UINT message);
    Bar& BarOf(int bar) { return bar == SB_HORZ ? horz_ : vert_; }
    const Bar& BarOf(int bar) const { return bar == SB_HORZ ? horz_ : vert_; }
    QScrollBar* EnsureBarWidget(int bar);
    void ApplyScrollInfo(Bar& bar);
    void OnScrollAction(int bar, int action);
    void OnScrollReleased(int bar);
    void LayoutScrollBars();
    void PaintScrollCorner();
    void SendSize();

    PaintBacking backing_;
    bool transparent_ = false;
    Bar horz_;
    Bar vert_;
    Rect imeCaret_;
    // Alt with keypad digits.
    uint32_t altCode_ = 0;
    int altDigits_ = 0;
    bool altOtherKey_ = false;
};

// Takes the focus from a child of window that has it. A window whose children call back into
// it calls this first in its destructor: Qt moves the focus away while the window's own
// QWidget part is destroyed, and the child's focus-out handler would then reach a window that
// is only half there.
void ReleaseChildFocus(QWidget* window);

}  // namespace platform
