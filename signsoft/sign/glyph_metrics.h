#pragma once
#include <cstdint>

#include "platform/gdi/device_context.h"

// The measures of a character or item in pixels: its advance (Width) split into the
// space before the glyph (A), the glyph (B) and the space after it (C), and its height
// with ascent and descent.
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

// What a measuring call fills (bits may be combined).
constexpr int kMetricsWidth = 1;    // Width
constexpr int kMetricsAbc = 2;      // Width, A, B, C
constexpr int kMetricsHeight = 4;   // Height
constexpr int kMetricsVertical = 8; // Height, Ascent, Descent

// A character as the text calls of a device context's font take it: mapped to the sign
// font's own set when the font is a sign font, and then drawn and measured with the
// 8-bit calls (code below 256) or the wide ones.
struct GlyphChar {
    char32_t code = 0;
    bool ansi = false;
};
GlyphChar PrepareGlyphChar(platform::DeviceContext& dc, char32_t ch);
platform::Size GlyphExtent(platform::DeviceContext& dc, GlyphChar ch);
platform::AbcWidth GlyphAbc(platform::DeviceContext& dc, GlyphChar ch);
void GlyphTextOut(platform::DeviceContext& dc, int x, int y, GlyphChar ch);

// Fills the parts of metrics that flags ask for, for ch in dc's font; an outline of one
// pixel round the glyph adds 2 to widths and heights and 1 to ascent and descent. Parts
// not asked for keep their values.
void GetGlyphMetrics(int flags, platform::DeviceContext& dc, char32_t ch, bool outline, TGlyphMetrics& metrics);

// The metrics of ch turned a quarter turn: Width = B = the font height (less the external
// leading, except for sign fonts), A = C = 0, Height = the advance, Ascent = the advance
// less the trailing space for sign fonts (the advance otherwise), Descent 0.
void GetRotatedGlyphMetrics(platform::DeviceContext& dc, char32_t ch, TGlyphMetrics& metrics);
