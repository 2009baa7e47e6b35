#pragma once
#include "platform/ui/win_types.h"

namespace platform {

// Messages and flags of mouse tracking, numbered as Windows numbers them.
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT TME_HOVER = 0x00000001;
constexpr UINT TME_LEAVE = 0x00000002;
constexpr UINT TME_CANCEL = 0x80000000;

// Asks for one WM_MOUSELEAVE when the mouse next leaves the window (TME_LEAVE) and one
// WM_MOUSEHOVER (lParam: the client point) once the mouse has rested over it for hoverMs
// (TME_HOVER); each request is answered once, then ends. Asking again while a request
// runs restarts its hover time. TME_CANCEL withdraws the given requests. The messages
// are posted. Call it while the mouse is over the window, as from its WM_MOUSEMOVE.
// False when the window is gone or is no widget.
bool TrackMouseEvent(HWND window, UINT flags, UINT hoverMs = 400);

}  // namespace platform
