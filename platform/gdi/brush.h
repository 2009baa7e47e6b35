#pragma once
#include "platform/gdi/color.h"

namespace platform {

enum class BrushStyle { Solid, Null };

// How shapes and rectangles are filled; a null brush leaves the inside as it is.
struct Brush {
    BrushStyle style = BrushStyle::Solid;
    COLORREF color = 0xFFFFFF;

    static Brush SolidColor(COLORREF c) { return {BrushStyle::Solid, c}; }
    static Brush Hollow() { return {BrushStyle::Null, 0}; }
    bool operator==(const Brush&) const = default;
};

}  // namespace platform
