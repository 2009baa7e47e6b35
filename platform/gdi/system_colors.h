#pragma once
#include "platform/gdi/color.h"

namespace platform {

// The system colours of three-dimensional elements, numbered as Windows numbers them.
// Fixed to the standard scheme so that controls look the same on every machine.
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;

// The colour of a system element; black for a number not listed above.
constexpr COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_BTNFACE: return RGB(240, 240, 240);
        case COLOR_BTNSHADOW: return RGB(160, 160, 160);
        case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
        default: return 0;
    }
}

}  // namespace platform
