#pragma once
#include <cstdint>
#include <string>

#include "signsoft/sign/glyph_metrics.h"

// Measuring text in the font selected on a device context, as the message items need it.
// Sign fonts map their characters inside the measurer.
class TTextMeasurer {
public:
    virtual ~TTextMeasurer() = default;
    // The advance width of a text.
    virtual int32_t TextWidth(const std::u16string& text) = 0;
    // Width, A, B and C of one character.
    virtual TGlyphMetrics CharWidths(char16_t ch) = 0;
    // Height, Ascent and Descent of the font.
    virtual TGlyphMetrics FontMetrics() = 0;
};
