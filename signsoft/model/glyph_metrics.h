#pragma once
#include <cstdint>

// The measure of a character or an item in pixels: its advance Width split into A (space
// before the glyph), B (the glyph) and C (space after it), and its Height with Ascent and
// Descent.
struct TGlyphMetrics {
    int32_t Width = 0;
    int32_t A = 0;
    int32_t B = 0;
    int32_t C = 0;
    int32_t Height = 0;
    int32_t Ascent = 0;
    int32_t Descent = 0;

    bool operator==(const TGlyphMetrics&) const = default;
};

// What a measuring call is asked to fill.
enum TGlyphMetricsFlags : int {
    gmWidth = 1,       // Width
    gmWidthABC = 2,    // Width, A, B and C
    gmHeight = 4,      // Height
    gmVertical = 8,    // Height, Ascent and Descent
};
