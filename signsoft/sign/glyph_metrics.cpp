/*
 * Measures and draws single characters in a device context's font, routing each through either the
 * 8-bit or the wide text calls. PrepareGlyphChar makes that choice once per character and maps the
 * character into the sign font's set for sign fonts. The extent, ABC and text-out helpers then
 * follow the choice. The metrics functions combine them into TGlyphMetrics, either upright or
 * turned.
 */
#include "signsoft/sign/glyph_metrics.h"

#include <string>

#include "signsoft/sign/sign_font_chars.h"

using platform::DeviceContext;

namespace {

std::u16string Utf16Of(char32_t ch) {
    // Standard UTF-16: for example 0x1F600 becomes the pair 0xD83D, 0xDE00.
    if (ch < 0x10000) return std::u16string(1, static_cast<char16_t>(ch));
    ch -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (ch >> 10)), static_cast<char16_t>(0xDC00 + (ch & 0x3FF))};
}

bool IsSignFont(DeviceContext& dc) { return IsSignFontName(dc.GetFont().Description().faceName); }

}  // namespace

GlyphChar PrepareGlyphChar(DeviceContext& dc, char32_t ch) {
    if (!IsSignFont(dc)) return {ch, false};
    const char32_t code = SignFontChar(ch);
    // Other fonts always take the wide calls with the character unchanged.
    return {code, code < 256};
}

platform::Size GlyphExtent(DeviceContext& dc, GlyphChar ch) {
    if (ch.ansi) return dc.GetTextExtentA(std::string(1, static_cast<char>(ch.code)));
    return dc.GetTextExtent(Utf16Of(ch.code));
}

platform::AbcWidth GlyphAbc(DeviceContext& dc, GlyphChar ch) {
    if (ch.ansi) {
        const uint8_t code = static_cast<uint8_t>(ch.code);
        return dc.GetCharABCWidthsA(code, code).front();
    }
    return dc.GetCharABCWidths(ch.code, ch.code).front();
}

void GlyphTextOut(DeviceContext& dc, int x, int y, GlyphChar ch) {
    if (ch.ansi)
        dc.TextOutA(x, y, std::string(1, static_cast<char>(ch.code)));
    else
        dc.TextOut(x, y, Utf16Of(ch.code));
}

void GetGlyphMetrics(int flags, DeviceContext& dc, char32_t ch, bool outline, TGlyphMetrics& metrics) {
    const GlyphChar glyph = PrepareGlyphChar(dc, ch);
    // A one-pixel outline on each side adds 2 in total.
    const int extra = outline ? 2 : 0;
    if (flags & (kMetricsWidth | kMetricsHeight)) {
        const platform::Size extent = GlyphExtent(dc, glyph);
        if (flags & kMetricsWidth) metrics.Width = extent.cx + extra;
        if (flags & kMetricsHeight) metrics.Height = extent.cy + extra;
    }
    if (flags & kMetricsAbc) {
        const platform::AbcWidth abc = GlyphAbc(dc, glyph);
        metrics.A = abc.a;
        metrics.C = abc.c;
        // With the 8-bit calls the advance comes from the text extent and B is what is left; e.g.
        // extent 10, A 1, C 2 and an outline give Width 12 and B 9. With the wide calls B grows by
        // the outline and Width is the sum.
        if (glyph.ansi) {
            metrics.Width = GlyphExtent(dc, glyph).cx + extra;
            metrics.B = metrics.Width - metrics.A - metrics.C;
        } else {
            metrics.B = abc.b + extra;
            metrics.Width = metrics.A + metrics.B + metrics.C;
        }
    }
    if (flags & kMetricsVertical) {
        const platform::TextMetrics tm = dc.GetTextMetrics();
        metrics.Height = tm.height + extra;
        metrics.Ascent = tm.ascent + extra / 2;
        metrics.Descent = tm.descent + extra / 2;
    }
}

void GetRotatedGlyphMetrics(DeviceContext& dc, char32_t ch, TGlyphMetrics& metrics) {
    const GlyphChar glyph = PrepareGlyphChar(dc, ch);
    const bool signFont = IsSignFont(dc);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    // The upright font height becomes the turned width.
    metrics.Width = metrics.B = signFont ? tm.height : tm.height - tm.externalLeading;
    metrics.A = metrics.C = 0;
    if (signFont) {
        const int advance = GlyphExtent(dc, glyph).cx;
        metrics.Height = advance;
        // For sign fonts the turned height is the advance, and the ascent leaves out the trailing
        // C space.
        metrics.Ascent = advance - GlyphAbc(dc, glyph).c;
    } else {
        const platform::AbcWidth abc = GlyphAbc(dc, glyph);
        metrics.Height = metrics.Ascent = abc.a + abc.b + abc.c;
    }
    metrics.Descent = 0;
}
