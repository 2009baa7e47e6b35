#pragma once
#include <cstdint>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "signsoft/sign/glyph_metrics.h"

// The colour of a run of text or of a live field: a fore and a back colour code chosen
// by the editor's colour index (0-32) for the sign's colour type, and the drawing of
// single characters in that colour, in a colour pattern, or with a 1-pixel outline.
//
// Colour codes are palette codes (kPaletteCode + a TQVColor::Palette entry), pattern
// codes (kPatternCode + 0-9) or plain 0x00BBGGRR colours.
class TQVColor {
public:
    static constexpr uint32_t kPaletteCode = 0x01000000;
    static constexpr uint32_t kPatternCode = 0x80000000;
    enum Palette { kBlack, kRed, kGreen, kYellow, kWhite, kBlue, kCyan, kMagenta };
    // What GetScreenForeColor answers for a pattern drawn over the glyph's area.
    static constexpr platform::COLORREF kPatternColor = 0xFFFFFFFF;

    static constexpr uint32_t PaletteCode(Palette entry) { return kPaletteCode + entry; }
    static constexpr uint32_t PatternCode(int pattern) { return kPatternCode + static_cast<uint32_t>(pattern); }
    static bool IsPaletteCode(uint32_t code) { return (code & 0xFF000000) == kPaletteCode; }
    static bool IsPatternCode(uint32_t code) { return (code & 0xFF000000) == kPatternCode; }

    uint32_t ForeCode = 0x000000FF;
    uint32_t BackCode = 0;
    // Dark text on a lit background: every colour drawn is complemented.
    bool Inverse = false;
    // The place in a pattern's colour cycle, carried from one character to the next.
    int Phase = 0;
    // The page background code, the back code of the indexes that name none.
    uint32_t DefaultBack = 0;
    // The pair of colour index 26.
    uint32_t CustomFore = 0x000000FF;
    uint32_t CustomBack = 0;

    void SetCodes(uint32_t fore, uint32_t back, bool inverse);
    // Sets the codes of a colour index (reduced first to the sign colour type).
    void SelectColor(int index, bool inverse);

    // The screen colour of ForeCode; kPatternColor for a pattern, except pattern 5 (one
    // plain colour a character), which gives the colour of Phase and moves Phase on.
    platform::COLORREF GetScreenForeColor();
    // The screen colour of the back code: black under a pattern; complemented with Inverse.
    platform::COLORREF GetScreenBackColor() const;

    // Draws ch with its cell's top-left corner at (x, y); metrics are the character's
    // (Width, A, B, C, Height, Ascent, Descent, measured with the same outline). Pixels
    // outside the glyph (and its outline) keep what dc shows.
    void DrawGlyph(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                   const TGlyphMetrics& metrics, char32_t ch);
    // Draws ch turned a quarter turn counter-clockwise, for a sign mounted turned: its
    // left edge at x (blank columns before the glyph trimmed to one), centred vertically
    // in the line from lineTop of lineHeight rows.
    void DrawRotatedGlyph(platform::DeviceContext& dc, int x, int lineTop, int lineHeight,
                          platform::COLORREF outlineColor, bool outline, char32_t ch);

private:
    // A glyph's pixels (picture) and where they are drawn (mask, 1 where lit).
    struct GlyphImage {
        platform::Bitmap picture;
        platform::Bitmap mask;
    };
    // The glyph drawn at (charX, charY) in an area of width x height: the pattern or the
    // fore colour where lit, and with outline the ring of unlit neighbours.
    GlyphImage RenderGlyph(platform::DeviceContext& dc, GlyphChar ch, int width, int height, int charX, int charY,
                           platform::COLORREF fore, bool outline, platform::COLORREF outlineColor, int descent);
    // Fills picture with the pattern of ForeCode, from the pattern's start phase.
    void FillPattern(platform::Bitmap& picture, int descent);
    // Moves Phase on after a character drawn in a pattern of the given width.
    void AdvancePhase(int width);
};

