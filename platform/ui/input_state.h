#pragma once
#include "platform/ui/win_types.h"

namespace platform {

// The virtual key of a Qt key; digits of the keypad (with the keypad modifier) are
// VK_NUMPAD0 to VK_NUMPAD9. 0 for keys without one.
int VirtualKeyFromQt(int qtKey, bool keypad);

// The state of a key as the windows saw it last: the high bit (the result is negative)
// while it is down. Knows the mouse buttons and the keys our windows received.
short GetKeyState(int virtualKey);
// Records a key going down or up, and the modifier keys held (as the input events of our
// windows report them).
void NoteKeyState(int virtualKey, bool down);
void NoteModifiers(bool shift, bool control, bool alt);
void NoteMouseButtons(bool left, bool right, bool middle);

// Mouse capture: the window that gets every mouse message until it is released. Setting
// a new capture or releasing it sends WM_CAPTURECHANGED to the window that had it.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();

// Keyboard focus: gives it to the window's widget (returns the window that had it, 0 when
// none of ours did); GetFocus answers the window object that has it, 0 for none.
HWND SetFocus(HWND window);
HWND GetFocus();

}  // namespace platform
