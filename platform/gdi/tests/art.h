#pragma once
#include <string>

#include "platform/gdi/bitmap.h"

// A bitmap as text for shape checks: one line per row, '#' where the pixel has the
// given colour, '.' elsewhere.
inline std::string Art(const platform::Bitmap& b, platform::COLORREF on) {
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) s += b.GetPixel(x, y) == on ? '#' : '.';
        s += '\n';
    }
    return s;
}

inline int CountColor(const platform::Bitmap& b, platform::COLORREF c) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) == c;
    return n;
}
