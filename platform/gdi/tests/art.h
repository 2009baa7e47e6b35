#pragma once
#include <string>

#include "platform/gdi/bitmap.h"

// What the drawing tests share: plain colours, a blank picture and the fonts they draw with.
inline constexpr platform::COLORREF kWhite = platform::RGB(255, 255, 255);
inline constexpr platform::COLORREF kBlack = platform::RGB(0, 0, 0);
inline constexpr platform::COLORREF kRed = platform::RGB(255, 0, 0);
inline constexpr platform::COLORREF kBlue = platform::RGB(0, 0, 255);
inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

inline platform::Bitmap Canvas(int w, int h, platform::COLORREF fill = kWhite) {
    platform::Bitmap b(w, h, 24);
    b.Fill(fill);
    return b;
}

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
