/*
 * Keeps a process-wide record of which virtual keys and mouse buttons are down, filled by
 * NoteKeyState and its helpers and read by GetKeyState, with VirtualKeyFromQt turning Qt key codes
 * into Windows virtual-key numbers. It also holds the mouse capture as a window handle: changing
 * it grabs or releases the mouse on the window's visible widget and sends WM_CAPTURECHANGED to the
 * window that loses it. Focus is read from and given to Qt's focus widget through window handles.
 */
#include "platform/ui/input_state.h"

#include <QApplication>
#include <QWidget>
#include <array>
#include <atomic>

#include "platform/ui/message_window.h"

namespace platform {

namespace {

// One flag per virtual-key number 0 to 255, created on first use; the atomics let any thread note
// or read a key.
std::array<std::atomic<bool>, 256>& KeysDown() {
    static std::array<std::atomic<bool>, 256> keys{};
    return keys;
}

// The window holding the mouse capture, 0 for none.
std::atomic<HWND> g_capture{0};

}  // namespace

// Keypad digits map to the numpad codes and other digits to their characters: Qt::Key_5 from the
// keypad gives VK_NUMPAD0 + 5, elsewhere '5'. Keys with no mapping give 0, which GetKeyState and
// NoteKeyState ignore.
int VirtualKeyFromQt(int key, bool keypad) {
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Clear: return VK_CLEAR;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Pause: return VK_PAUSE;
        case Qt::Key_CapsLock: return VK_CAPITAL;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Print: return VK_SNAPSHOT;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Help: return VK_HELP;
        case Qt::Key_Meta: return VK_LWIN;
        case Qt::Key_Menu: return VK_APPS;
        case Qt::Key_NumLock: return VK_NUMLOCK;
        case Qt::Key_ScrollLock: return VK_SCROLL;
        // Keypad operators get their numpad codes; outside the keypad '*' maps to '8' and '+' to
        // VK_OEM_PLUS.
        case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : '8';
        case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
        case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
        case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
        case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
        case Qt::Key_Comma: return VK_OEM_COMMA;
        case Qt::Key_Equal: return VK_OEM_PLUS;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return VK_OEM_1;
        case Qt::Key_Question: return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return VK_OEM_7;
        default: return 0;
    }
}

// 0x8000 is the high bit Windows uses for a key that is down; numbers outside 1 to 255 read as up.
short GetKeyState(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    return KeysDown()[virtualKey] ? static_cast<short>(0x8000) : 0;
}

void NoteKeyState(int virtualKey, bool down) {
    if (virtualKey > 0 && virtualKey <= 255) KeysDown()[virtualKey] = down;
}

void NoteModifiers(bool shift, bool control, bool alt) {
    NoteKeyState(VK_SHIFT, shift);
    NoteKeyState(VK_CONTROL, control);
    NoteKeyState(VK_MENU, alt);
}

void NoteMouseButtons(bool left, bool right, bool middle) {
    NoteKeyState(VK_LBUTTON, left);
    NoteKeyState(VK_RBUTTON, right);
    NoteKeyState(VK_MBUTTON, middle);
}

namespace {
// The visible widget of a window, which Qt lets grab the mouse.
QWidget* GrabbableWidget(HWND window) {
    MessageWindow* target = FindWindowObject(window);
    QWidget* widget = target ? target->Widget() : nullptr;
    return widget && widget->isVisible() ? widget : nullptr;
}
}  // namespace

// Setting the window that already holds the capture returns at once, with no message. Otherwise
// the old widget releases the mouse before the new one grabs it, and the loser is told with the
// new handle as lParam; a window with no visible widget still becomes the capture.
HWND SetCapture(HWND window) {
    const HWND previous = g_capture.exchange(window);
    if (previous == window) return previous;
    if (QWidget* old = GrabbableWidget(previous)) old->releaseMouse();
    if (QWidget* widget = GrabbableWidget(window)) widget->grabMouse();
    if (previous) SendMessage(previous, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(window));
    return previous;
}

// With no capture nothing is sent; otherwise the loser gets WM_CAPTURECHANGED with lParam 0.
bool ReleaseCapture() {
    const HWND previous = g_capture.exchange(0);
    if (!previous) return true;
    if (QWidget* widget = GrabbableWidget(previous)) widget->releaseMouse();
    SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetFocus() { return HandleOfWidget(QApplication::focusWidget()); }

// Returns the focus held before; a handle with no window object or widget changes nothing.
HWND SetFocus(HWND window) {
    const HWND previous = GetFocus();
    MessageWindow* target = FindWindowObject(window);
    if (target && target->Widget()) target->Widget()->setFocus(Qt::OtherFocusReason);
    return previous;
}

// A captured handle that IsWindow no longer accepts reads as no capture, though g_capture still
// holds it.
HWND GetCapture() {
    const HWND window = g_capture.load();
    return IsWindow(window) ? window : 0;
}

}  // namespace platform
