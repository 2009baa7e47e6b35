// Text output and measurement of DeviceContext.
#include <algorithm>

#include "platform/core/text.h"
#include "platform/gdi/device_context.h"

namespace platform {

namespace {

// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
template <typename F>
void ForEachCodePoint(std::u16string_view text, F&& f) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        f(c);
    }
}

uint8_t Blend(uint8_t fore, uint8_t back, int coverage) {
    return static_cast<uint8_t>((fore * coverage + back * (255 - coverage) + 127) / 255);
}

}  // namespace

std::vector<const Glyph*> DeviceContext::GlyphsOf(std::u16string_view text) {
    Font& font = GetFont();
    std::vector<const Glyph*> glyphs;
    glyphs.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) { glyphs.push_back(&font.GlyphFor(c)); });
    return glyphs;
}

std::vector<const Glyph*> DeviceContext::GlyphsOfAnsi(std::string_view text) {
    Font& font = GetFont();
    // Text in a code page of more than one byte a character is converted whole.
    if (!font.HasSymbolMap()) return GlyphsOf(AnsiToUtf16(text));
    std::vector<const Glyph*> glyphs;
    glyphs.reserve(text.size());
    for (char c : text) glyphs.push_back(&font.GlyphForAnsi(static_cast<uint8_t>(c)));
    return glyphs;
}

void DeviceContext::TextOut(int x, int y, std::u16string_view text) { DrawGlyphs(x, y, GlyphsOf(text)); }

void DeviceContext::TextOutA(int x, int y, std::string_view text) { DrawGlyphs(x, y, GlyphsOfAnsi(text)); }

void DeviceContext::DrawGlyphs(int x, int y, const std::vector<const Glyph*>& glyphs) {
    Font& font = GetFont();
    if (!bitmap_) return;
    Bitmap& dst = *bitmap_;
    const TextMetrics& tm = font.Metrics();
    const Rect clip = DeviceClip();
    const int left = x + s_.origin.x, top = y + s_.origin.y, baseline = top + tm.ascent;
    int extent = 0;
    for (const Glyph* g : glyphs) extent += g->advance;

    if (s_.bkMode == BackgroundMode::Opaque)
        FillDeviceRect({left, top, left + extent, top + tm.height}, dst.RawFromColor(s_.bkColor), false);

    const uint32_t textRaw = dst.RawFromColor(s_.textColor);
    const bool blend = !dst.HasPalette();
    int pen = left;
    for (const Glyph* g : glyphs) {
        const int gx = pen + g->left, gy = baseline - g->top;
        pen += g->advance;
        Rect box = Rect{gx, gy, gx + g->width, gy + g->height}.Intersect(clip);
        for (int py = box.top; py < box.bottom; ++py) {
            const uint8_t* cov = g->coverage.data() + static_cast<size_t>(py - gy) * g->width;
            for (int px = box.left; px < box.right; ++px) {
                int c = cov[px - gx];
                if (c == 0) continue;
                if (c == 255 || !blend) {
                    if (c >= 128) dst.SetRaw(px, py, textRaw);
                    continue;
                }
                COLORREF back = dst.ColorFromRaw(dst.GetRaw(px, py));
                COLORREF fore = s_.textColor;
                dst.SetRaw(px, py, dst.RawFromColor(RGB(Blend(GetRValue(fore), GetRValue(back), c),
                                                        Blend(GetGValue(fore), GetGValue(back), c),
                                                        Blend(GetBValue(fore), GetBValue(back), c))));
            }
        }
    }

    const LogFont& lf = font.Description();
    if (lf.underline) {
        int uy = baseline + font.UnderlinePosition() - font.UnderlineThickness() / 2;
        FillDeviceRect({left, uy, left + extent, uy + font.UnderlineThickness()}, textRaw, false);
    }
    if (lf.strikeOut) {
        int sy = baseline - font.StrikeoutPosition() - font.StrikeoutThickness() / 2;
        FillDeviceRect({left, sy, left + extent, sy + font.StrikeoutThickness()}, textRaw, false);
    }
}

Size DeviceContext::GetTextExtent(std::u16string_view text) {
    int cx = 0;
    for (const Glyph* g : GlyphsOf(text)) cx += g->advance;
    return {cx, GetFont().Metrics().height};
}

Size DeviceContext::GetTextExtentA(std::string_view text) {
    int cx = 0;
    for (const Glyph* g : GlyphsOfAnsi(text)) cx += g->advance;
    return {cx, GetFont().Metrics().height};
}

TextMetrics DeviceContext::GetTextMetrics() { return GetFont().Metrics(); }

std::vector<AbcWidth> DeviceContext::GetCharABCWidths(char32_t first, char32_t last) {
    std::vector<AbcWidth> widths;
    Font& font = GetFont();
    for (char32_t c = first; c <= last && c >= first; ++c) widths.push_back(font.GlyphFor(c).Abc());
    return widths;
}

std::vector<AbcWidth> DeviceContext::GetCharABCWidthsA(uint8_t first, uint8_t last) {
    std::vector<AbcWidth> widths;
    Font& font = GetFont();
    for (int c = first; c <= last; ++c) widths.push_back(font.GlyphForAnsi(static_cast<uint8_t>(c)).Abc());
    return widths;
}

}  // namespace platform
