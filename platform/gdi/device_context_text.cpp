// Text output and measurement of DeviceContext.
#include <algorithm>

#include "platform/core/text.h"
#include "platform/gdi/device_context.h"

namespace platform {

namespace {

// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
template <typename F>
void ForEachCodePoint(std::u16string_view text, F&& f) {
    // A high surrogate followed by a low one makes one code point: 0xD83D, 0xDE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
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

// One line of DrawText: its glyphs and the character of each.
struct TextLine {
    // chars and glyphs run in parallel, one entry per shown character.
    std::vector<char32_t> chars;
    std::vector<const Glyph*> glyphs;
    int underline = -1;  // the glyph a "&" marked

    int Width() const {
        int w = 0;
        for (const Glyph* g : glyphs) w += g->advance;
        return w;
    }
    // The underline index is rebased to the part. Trailing spaces are cut, and a mark that pointed
    // at a cut space is dropped.
    TextLine Part(size_t from, size_t to) const {
        TextLine part;
        part.chars.assign(chars.begin() + from, chars.begin() + to);
        part.glyphs.assign(glyphs.begin() + from, glyphs.begin() + to);
        if (underline >= static_cast<int>(from) && underline < static_cast<int>(to))
            part.underline = underline - static_cast<int>(from);
        while (!part.chars.empty() && part.chars.back() == U' ') {
            part.chars.pop_back();
            part.glyphs.pop_back();
        }
        if (part.underline >= static_cast<int>(part.glyphs.size())) part.underline = -1;
        return part;
    }
};

// Breaks a paragraph into lines of at most width pixels between words. The spaces
// where a line breaks are dropped.
void WrapParagraph(const TextLine& paragraph, int width, std::vector<TextLine>& lines) {
    // An empty paragraph still yields one empty line, so a blank line keeps its height.
    const size_t n = paragraph.chars.size();
    size_t start = 0;
    if (n == 0) {
        lines.push_back(paragraph);
        return;
    }
    while (start < n) {
        int w = 0;
        size_t i = start;
        size_t lastSpace = std::string::npos;
        for (; i < n; ++i) {
            const int advance = paragraph.glyphs[i]->advance;
            // The first glyph of a line is always taken even when wider than width, so every pass
            // moves start forward.
            if (i > start && w + advance > width) break;
            if (paragraph.chars[i] == U' ') lastSpace = i;
            w += advance;
        }
        size_t end = i;
        // The break fell inside a word, so the line goes back to the last space after start. For
        // example, "ab cd" at 1 pixel a glyph and width 4 stops at 'd', breaks at the space and
        // gives "ab" and "cd". A space at start is no break point, so only a word too long for the
        // line runs past width.
        if (i < n && paragraph.chars[i] != U' ') {
            if (lastSpace != std::string::npos && lastSpace > start) {
                end = lastSpace;
            } else {
                while (end < n && paragraph.chars[end] != U' ') ++end;  // a word longer than the line
            }
        }
        lines.push_back(paragraph.Part(start, end));
        start = end;
        while (start < n && paragraph.chars[start] == U' ') ++start;
    }
}

// Text turned by quarter turns anticlockwise about its reference point (the top-left
// corner of its level cell, in device pixels). Level coordinates run from the reference
// along the text (u) and down its cell (v).
struct TextTurn {
    // Any value other than 1, 2 or 3 acts as no turn.
    int quarters = 0;
    Point ref;

    // The device pixel of the level pixel (u, v).
    Point ToDevice(int u, int v) const {
        switch (quarters) {
            case 1: return {ref.x + v, ref.y - u - 1};
            case 2: return {ref.x - u - 1, ref.y - v - 1};
            case 3: return {ref.x - v - 1, ref.y + u};
            default: return {ref.x + u, ref.y + v};
        }
    }
    // The level pixel of a device pixel.
    Point ToLevel(int x, int y) const {
        const int dx = x - ref.x, dy = y - ref.y;
        switch (quarters) {
            case 1: return {-dy - 1, dx};
            case 2: return {-dx - 1, -dy - 1};
            case 3: return {dy, -dx - 1};
            default: return {dx, dy};
        }
    }
    // The device pixels of a level rectangle.
    Rect ToDevice(const Rect& r) const {
        // Turning the first and last pixels and taking their bounding box gives the whole
        // rectangle, since a quarter turn keeps it axis-aligned.
        if (r.IsEmpty()) return {};
        const Point a = ToDevice(r.left, r.top), b = ToDevice(r.right - 1, r.bottom - 1);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
    }
    // The reference point of text whose level cell starts at (u, v) of this turn's cell.
    Point Offset(int u, int v) const {
        switch (quarters) {
            case 1: return {ref.x + v, ref.y - u};
            case 2: return {ref.x - u, ref.y - v};
            case 3: return {ref.x - v, ref.y + u};
            default: return {ref.x + u, ref.y + v};
        }
    }
};

// The +127 rounds to nearest. Coverage 255 gives fore and 0 gives back. For fore 255, back 0 and
// coverage 128, (32640 + 127) / 255 is 128.
uint8_t Blend(uint8_t fore, uint8_t back, int coverage) {
    return static_cast<uint8_t>((fore * coverage + back * (255 - coverage) + 127) / 255);
}

}  // namespace

// A surrogate pair yields one glyph, so the result can be shorter than text.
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

// The sink is told only when a bitmap is selected, matching DrawGlyphs, which draws nothing
// without one.
void DeviceContext::TextOut(int x, int y, std::u16string_view text) {
    const std::vector<const Glyph*> glyphs = GlyphsOf(text);
    DrawGlyphs(x, y, glyphs);
    if (textSink_ && bitmap_) TellSink(x, y, glyphs, text);
}

void DeviceContext::TextOutA(int x, int y, std::string_view text) {
    const std::vector<const Glyph*> glyphs = GlyphsOfAnsi(text);
    DrawGlyphs(x, y, glyphs);
    // Even with a symbol font, whose glyphs came from the byte table, the sink gets the text as
    // converted from the ANSI code page.
    if (textSink_ && bitmap_) TellSink(x, y, glyphs, AnsiToUtf16(text));
}

// The box is the whole cell: the sum of the advances by the font height, turned. Glyph overhangs
// and the clip play no part.
Rect DeviceContext::TextBox(int x, int y, const std::vector<const Glyph*>& glyphs) {
    Font& font = GetFont();
    int extent = 0;
    for (const Glyph* g : glyphs) extent += g->advance;
    const TextTurn turn{font.Description().QuarterTurns(), {x + s_.origin.x, y + s_.origin.y}};
    return turn.ToDevice(Rect{0, 0, extent, font.Metrics().height});
}

void DeviceContext::TellSink(int x, int y, const std::vector<const Glyph*>& glyphs, std::u16string_view text) {
    // Turned text is told at the top-left corner of where it went.
    const Rect box = TextBox(x, y, glyphs);
    textSink_->OnText(box.left, box.top, text, GetFont(), s_.textColor, DeviceClip());
}

// The order is the background first, then the glyphs, then underline and strikeout over them. The
// pixels are written raw, so the mix mode plays no part.
void DeviceContext::DrawGlyphs(int x, int y, const std::vector<const Glyph*>& glyphs) {
    Font& font = GetFont();
    if (!bitmap_) return;
    Bitmap& dst = *bitmap_;
    const TextMetrics& tm = font.Metrics();
    const Rect clip = DeviceClip();
    const TextTurn turn{font.Description().QuarterTurns(), {x + s_.origin.x, y + s_.origin.y}};
    int extent = 0;
    for (const Glyph* g : glyphs) extent += g->advance;

    if (s_.bkMode == BackgroundMode::Opaque)
        FillDeviceRect(turn.ToDevice(Rect{0, 0, extent, tm.height}), dst.RawFromColor(s_.bkColor), false);

    const uint32_t textRaw = dst.RawFromColor(s_.textColor);
    const bool blend = !dst.HasPalette();
    int pen = 0;
    for (const Glyph* g : glyphs) {
        // Glyphs are placed from the pen position and hang from the baseline. With ascent 13 and a
        // glyph top of 10, the glyph's first row is cell row 3.
        const int gx = pen + g->left, gy = tm.ascent - g->top;
        pen += g->advance;
        // Only device pixels inside the clip are visited. ToLevel maps each back to its cell pixel
        // to index the coverage.
        const Rect box = turn.ToDevice(Rect{gx, gy, gx + g->width, gy + g->height}).Intersect(clip);
        for (int py = box.top; py < box.bottom; ++py) {
            for (int px = box.left; px < box.right; ++px) {
                const Point level = turn.ToLevel(px, py);
                const int c = g->coverage[static_cast<size_t>(level.y - gy) * g->width + (level.x - gx)];
                if (c == 0) continue;
                // Palette bitmaps are not blended: a pixel is set when coverage is at least 128
                // and left alone otherwise.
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
        // The underline is measured below the baseline and the strikeout above it, each centred on
        // its thickness.
        const int uy = tm.ascent + font.UnderlinePosition() - font.UnderlineThickness() / 2;
        FillDeviceRect(turn.ToDevice(Rect{0, uy, extent, uy + font.UnderlineThickness()}), textRaw, false);
    }
    if (lf.strikeOut) {
        const int sy = tm.ascent - font.StrikeoutPosition() - font.StrikeoutThickness() / 2;
        FillDeviceRect(turn.ToDevice(Rect{0, sy, extent, sy + font.StrikeoutThickness()}), textRaw, false);
    }
}

// The height is the font's line height whatever the text, so empty text gives {0, height}.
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

// DrawText splits the text into paragraphs, sets out the frame, wraps, adds ellipses, then either
// measures or draws each line.
int DeviceContext::DrawText(std::u16string_view text, Rect& rect, uint32_t format) {
    Font& font = GetFont();
    const bool single = format & DT_SINGLELINE;
    const bool prefixes = !(format & DT_NOPREFIX);

    // Paragraphs, with the prefix marks taken out.
    std::vector<TextLine> paragraphs;
    // Empty text makes no lines: the height is 0 and nothing is drawn.
    if (!text.empty()) paragraphs.emplace_back();
    bool afterAmpersand = false;
    bool afterCr = false;
    ForEachCodePoint(text, [&](char32_t c) {
        const bool cr = afterCr;
        afterCr = false;
        if (c == U'\r' || c == U'\n') {
            // CR LF counts as one break, and a lone CR or LF each break. A single line drops the
            // breaks without putting a space in their place, and a "&" just before a break marks
            // nothing.
            if (!single && !(c == U'\n' && cr)) paragraphs.emplace_back();
            afterCr = c == U'\r';
            afterAmpersand = false;
            return;
        }
        // With "&&" the second "&" arrives with afterAmpersand set and is kept as a plain "&" with
        // no underline. Only the first mark in a paragraph counts.
        if (prefixes && c == U'&' && !afterAmpersand) {
            afterAmpersand = true;
            return;
        }
        TextLine& line = paragraphs.back();
        if (afterAmpersand && c != U'&' && line.underline < 0) line.underline = static_cast<int>(line.glyphs.size());
        afterAmpersand = false;
        if (c < 0x20) return;  // other control characters show nothing
        line.chars.push_back(c);
        line.glyphs.push_back(&font.GlyphFor(c));
    });

    // Turned text is laid out along the rectangle's turned sides: frame is the rectangle
    // as the level text sees it, starting at the corner where the text's top-left goes.
    const int quarters = font.Description().QuarterTurns();
    const bool across = quarters % 2 == 1;
    // For odd quarter turns the frame's width and height swap, since the text runs along the
    // rectangle's height.
    const Rect frame{0, 0, across ? rect.Height() : rect.Width(), across ? rect.Width() : rect.Height()};
    Point corner{rect.left, rect.top};
    if (quarters == 1) corner = {rect.left, rect.bottom};
    if (quarters == 2) corner = {rect.right, rect.bottom};
    if (quarters == 3) corner = {rect.right, rect.top};
    const TextTurn turn{quarters, {corner.x + s_.origin.x, corner.y + s_.origin.y}};

    std::vector<TextLine> lines;
    if ((format & DT_WORDBREAK) && !single) {
        // Each paragraph wraps on its own, at the width the level text sees.
        for (const TextLine& paragraph : paragraphs) WrapParagraph(paragraph, frame.Width(), lines);
    } else {
        lines = std::move(paragraphs);
    }

    if (format & DT_END_ELLIPSIS) {
        std::vector<const Glyph*> dots;
        for (int i = 0; i < 3; ++i) dots.push_back(&font.GlyphFor(U'.'));
        const int dotsWidth = 3 * dots.front()->advance;
        for (TextLine& line : lines) {
            if (line.Width() <= frame.Width()) continue;
            size_t keep = 0;
            // keep counts the glyphs that still fit beside the dots. For frame width 20, dots of 2
            // pixels each and glyphs of 5, the sums are 11, 16 and 21, so 2 glyphs are kept and
            // the line is 16 wide.
            for (int w = dotsWidth; keep < line.glyphs.size(); ++keep) {
                w += line.glyphs[keep]->advance;
                if (w > frame.Width()) break;
            }
            line.glyphs.resize(keep);
            line.chars.resize(keep);
            if (line.underline >= static_cast<int>(keep)) line.underline = -1;
            line.glyphs.insert(line.glyphs.end(), dots.begin(), dots.end());
            line.chars.insert(line.chars.end(), 3, U'.');
        }
    }

    const TextMetrics& tm = font.Metrics();
    // Each line takes one font line height. With DT_CALCRECT a turned text swaps width and height
    // back into the rectangle before returning.
    const int height = static_cast<int>(lines.size()) * tm.height;
    if (format & DT_CALCRECT) {
        int width = 0;
        for (const TextLine& line : lines) width = std::max(width, line.Width());
        rect.right = rect.left + (across ? height : width);
        rect.bottom = rect.top + (across ? width : height);
        return height;
    }
    // Without a bitmap, the layout is still worked out and its height returned.
    if (!bitmap_) return height;

    int y = frame.top;
    // Centring and bottom placement apply only to single-line text. For frame height 30 and height
    // 16, centring gives y = 7.
    if (single && (format & DT_VCENTER))
        y = frame.top + (frame.Height() - height) / 2;
    else if (single && (format & DT_BOTTOM))
        y = frame.bottom - height;

    // The clip is kept aside and put back directly in s_, so the rectangle limits drawing only
    // during this call.
    const bool clipped = s_.clipped;
    const Rect clip = s_.clip;
    if (!(format & DT_NOCLIP)) IntersectClipRect(rect);
    for (const TextLine& line : lines) {
        const int width = line.Width();
        int x = frame.left;
        // DT_CENTER is checked before DT_RIGHT, so both flags centre the line. For frame width 100
        // and a line of 40, x is 30.
        if (format & DT_CENTER)
            x = frame.left + (frame.Width() - width) / 2;
        else if (format & DT_RIGHT)
            x = frame.right - width;
        // The line's reference point, logical.
        const Point at = turn.Offset(x, y);
        // Offset gives device coordinates; the origin is taken off because DrawGlyphs adds it
        // back.
        const int lx = at.x - s_.origin.x, ly = at.y - s_.origin.y;
        DrawGlyphs(lx, ly, line.glyphs);
        if (textSink_) {
            std::u16string units;
            // The line's characters are encoded back to UTF-16 so that the sink gets the text as
            // drawn: marks taken out, wrapped, and with any "...".
            for (char32_t c : line.chars) {
                if (c >= 0x10000) {
                    units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                    units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    units += static_cast<char16_t>(c);
                }
            }
            TellSink(lx, ly, line.glyphs, units);
        }
        if (line.underline >= 0) {
            int ux = x;
            // The underline spans only the marked glyph's advance, starting after the advances of
            // the glyphs before it.
            for (int i = 0; i < line.underline; ++i) ux += line.glyphs[i]->advance;
            const int uy = y + tm.ascent + font.UnderlinePosition() - font.UnderlineThickness() / 2;
            FillDeviceRect(turn.ToDevice(Rect{ux, uy, ux + line.glyphs[line.underline]->advance,
                                              uy + font.UnderlineThickness()}),
                           bitmap_->RawFromColor(s_.textColor), false);
        }
        y += tm.height;
    }
    // This puts back the clip saved before IntersectClipRect.
    s_.clipped = clipped;
    s_.clip = clip;
    return height;
}

TextMetrics DeviceContext::GetTextMetrics() { return GetFont().Metrics(); }

std::vector<AbcWidth> DeviceContext::GetCharABCWidths(char32_t first, char32_t last) {
    std::vector<AbcWidth> widths;
    Font& font = GetFont();
    // The loop also stops if ++c wraps past the largest char32_t value. When first is greater than
    // last, the result is empty.
    for (char32_t c = first; c <= last && c >= first; ++c) widths.push_back(font.GlyphFor(c).Abc());
    return widths;
}

std::vector<AbcWidth> DeviceContext::GetCharABCWidthsA(uint8_t first, uint8_t last) {
    std::vector<AbcWidth> widths;
    Font& font = GetFont();
    // An int counter makes the loop end when last is 255.
    for (int c = first; c <= last; ++c) widths.push_back(font.GlyphForAnsi(static_cast<uint8_t>(c)).Abc());
    return widths;
}

}  // namespace platform
