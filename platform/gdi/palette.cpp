/*
 * Builds the default colour tables for 1-, 4- and 8-bit bitmaps and finds the entry closest to a
 * colour by squared distance in RGB.
 */
#include "platform/gdi/palette.h"

#include <limits>

namespace platform {

Palette Palette::Monochrome() { return Palette({RGB(0, 0, 0), RGB(255, 255, 255)}); }

Palette Palette::Standard16() {
    return Palette({RGB(0, 0, 0), RGB(128, 0, 0), RGB(0, 128, 0), RGB(128, 128, 0),
                    RGB(0, 0, 128), RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
                    RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
                    RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)});
}

Palette Palette::Standard256() {
    std::vector<COLORREF> entries;
    entries.reserve(256);
    // Steps of 51 give channel values 0, 51, ..., 255, so the 216 cube entries include black and
    // white.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back(RGB(static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                      static_cast<uint8_t>(b * 51)));
    for (int i = 0; i < 40; ++i) {
        // Greys between the cube's own, spread evenly over 1..254.
        auto v = static_cast<uint8_t>(3 + i * 251 / 39);
        entries.push_back(RGB(v, v, v));
    }
    return Palette(std::move(entries));
}

Palette Palette::ForDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return Monochrome();
        case 4: return Standard16();
        case 8: return Standard256();
        // Any other depth, such as 16, 24 or 32, gets an empty table.
        default: return Palette();
    }
}

size_t Palette::NearestIndex(COLORREF color) const {
    size_t best = 0;
    // The largest possible distance is 3 x 255 x 255 = 195075, so a long cannot overflow and the
    // first entry always beats the starting value.
    long bestDistance = std::numeric_limits<long>::max();
    for (size_t i = 0; i < entries_.size(); ++i) {
        COLORREF e = entries_[i];
        long dr = long(GetRValue(e)) - GetRValue(color);
        long dg = long(GetGValue(e)) - GetGValue(color);
        long db = long(GetBValue(e)) - GetBValue(color);
        long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

}  // namespace platform
