#pragma once
#include "platform/gdi/color.h"

namespace platform {

enum class PenStyle {
    Solid,
    Dash,        // 18 pixels on, 6 off
    Dot,         // 3 on, 3 off
    DashDot,     // 9 on, 6 off, 3 on, 6 off
    DashDotDot,  // 9 on, 3 off, 3 on, 3 off, 3 on, 3 off
    Null         // draws nothing
};

// How lines and shape outlines are drawn. Dashes apply to 1-pixel pens only: a wider
// pen always draws solid, with round ends. The gaps of a dashed line take the background
// colour when the background mode is opaque.
struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    COLORREF color = 0;

    bool operator==(const Pen&) const = default;
};

}  // namespace platform
