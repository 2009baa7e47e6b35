/*
 * Turns sign colour codes into screen colours and draws glyphs in them, including patterned and
 * outlined text. SelectColor or SetCodes set the fore and back codes, and GetScreenForeColor
 * resolves the fore code to a plain colour or to kPatternColor. DrawGlyph draws plain colours with
 * ordinary text output. Patterns and outlines are drawn by rendering a 24-bit picture and a 1-bit
 * glyph mask that are blitted together. Phase carries a pattern across consecutive glyphs: it
 * moves after each patterned glyph or, for pattern 5, on each GetScreenForeColor call, which
 * should therefore be made once per character.
 */
#include "signsoft/sign/qv_color.h"

#include <algorithm>
#include <array>

#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::COLORREF;
using platform::DeviceContext;

namespace {

// Screen colours (the class's Palette names the palette codes).
constexpr COLORREF kScreenRed = 0x0000FF, kScreenYellow = 0x00FFFF, kScreenGreen = 0x00FF00;
constexpr COLORREF kScreenCyan = 0xFFFF00, kScreenBlue = 0xFF0000, kScreenMagenta = 0xFF00FF;

// Screen colours of the palette codes, by TQVColor::Palette entry.
constexpr std::array<COLORREF, 8> kPaletteColors = {0x000000,      kScreenRed,  kScreenGreen, kScreenYellow,
                                                    0xFFFFFF,      kScreenBlue, kScreenCyan,  kScreenMagenta};

COLORREF PaletteColor(uint32_t code) {
    // Only the low 24 bits are taken as the palette number; numbers past the table give black.
    const uint32_t n = code & 0xFFFFFF;
    return n < kPaletteColors.size() ? kPaletteColors[n] : 0;
}

// Flips every colour byte, e.g. black becomes 0xFFFFFF.
COLORREF Complement(COLORREF c) { return ~c & 0xFFFFFF; }

// The three-colour cycle of the patterns, and the six-colour one of pattern 9.
constexpr std::array<COLORREF, 3> kCycle3 = {kScreenRed, kScreenYellow, kScreenGreen};
constexpr std::array<COLORREF, 6> kCycle6 = {kScreenRed,  kScreenYellow, kScreenGreen,
                                              kScreenCyan, kScreenBlue,   kScreenMagenta};
// Pattern 5 steps through its colours in another order.
constexpr std::array<COLORREF, 3> kPerCharacter = {kScreenYellow, kScreenGreen, kScreenRed};

// Wraps negative steps too: step -1 gives index 2 (green), which diagonals need when y exceeds x.
COLORREF Cycle3(int step) { return kCycle3[((step % 3) + 3) % 3]; }

// Pattern numbers (code - kPatternCode).
enum Pattern {
    kBands = 0,            // restarts from green
    kStripes = 1,          // 3 pixels wide, restarts from green
    kBandsOn = 2,          // continues
    kRows = 3,             // restarts from green
    kColumnsOn = 4,        // continues
    kPerCharacterOn = 5,   // one plain colour a character
    kTileRedGreen = 6,
    kDiagonalsOn = 7,      // continues
    kTileLayers = 8,
    kRows6 = 9             // restarts from cyan
};

constexpr std::array<uint8_t, 8> kRedGreenTile = {0x3C, 0x1E, 0x0F, 0x3C, 0xF0, 0x3C, 0x0F, 0x0F};

COLORREF LayersTile(int x, int y) {
    // Repeats every eight rows: two green, a mixed row, two yellow, a mixed row, two red, with the
    // mixed rows alternating by column.
    switch (y % 8) {
    case 0: case 1: return kScreenGreen;
    case 2: return x % 2 == 0 ? kScreenGreen : kScreenYellow;
    case 3: case 4: return kScreenYellow;
    case 5: return x % 2 == 0 ? kScreenYellow : kScreenRed;
    default: return kScreenRed;
    }
}

// The colour index reduced to what the sign colour type can show.
int ReduceColorIndex(int index) {
    // Type 0 keeps only 0 or 12, type 1 folds 21 to 25 onto 0 to 3, and other types pass the index
    // through.
    switch (SignColorType.load()) {
    case 0: return index >= 12 && index <= 20 ? 12 : 0;
    case 1:
        switch (index) {
        case 21: return 2;
        case 22: case 23: return 1;
        case 24: return 0;
        case 25: return 3;
        default: return index;
        }
    default: return index;
    }
}

// The font selected into dc (null for its default font).
std::shared_ptr<platform::Font> SelectedFont(DeviceContext& dc) {
    // SelectFont returns the font it replaces, so selecting null and then putting that font back
    // reads the current font while leaving dc as it was.
    auto font = dc.SelectFont(nullptr);
    dc.SelectFont(font);
    return font;
}

}  // namespace

void TQVColor::SetCodes(uint32_t fore, uint32_t back, bool inverse) {
    ForeCode = fore;
    BackCode = back;
    Inverse = inverse;
}

void TQVColor::SelectColor(int index, bool inverse) {
    Inverse = inverse;
    // The custom pair is used as is, with no reduction and without DefaultBack.
    if (index == 26) {
        ForeCode = CustomFore;
        BackCode = CustomBack;
        return;
    }
    index = ReduceColorIndex(index);
    BackCode = DefaultBack;
    if (index == 1) {
        ForeCode = PaletteCode(kGreen);
    } else if (index == 2) {
        ForeCode = PaletteCode(kYellow);
    } else if (index >= 3 && index <= 11) {
        // Indices 3 to 11 give patterns 0 to 8, and 25 gives pattern 9.
        ForeCode = PatternCode(index - 3);
    } else if (index >= 12 && index <= 20) {
        static constexpr Palette kFore[9] = {kBlack, kGreen, kYellow, kBlack, kRed, kYellow, kBlack, kRed, kGreen};
        static constexpr Palette kBack[3] = {kRed, kGreen, kYellow};
        // Three fore colours per back colour: e.g. index 16 gives fore kFore[4] (red) on back
        // kBack[1] (green).
        ForeCode = PaletteCode(kFore[index - 12]);
        BackCode = PaletteCode(kBack[(index - 12) / 3]);
    } else if (index >= 21 && index <= 24) {
        ForeCode = PaletteCode(static_cast<Palette>(kWhite + (index - 21)));
    } else if (index == 25) {
        ForeCode = PatternCode(kRows6);
    } else if (index >= 27 && index <= 32) {
        // ForeCode is set to a plain number: 27 gives 223, falling by 32 per step to 63 for 32.
        ForeCode = static_cast<uint32_t>(223 - 32 * (index - 27));
    } else {
        // Index 0 and anything unmatched fall to red.
        ForeCode = PaletteCode(kRed);
    }
}

COLORREF TQVColor::GetScreenForeColor() {
    if (IsPaletteCode(ForeCode)) return PaletteColor(ForeCode);
    if (IsPatternCode(ForeCode)) {
        // Patterns other than 5 return kPatternColor so the caller fills from FillPattern; pattern
        // 5 returns a plain colour per call, in yellow, green, red order.
        if (ForeCode != PatternCode(kPerCharacterOn)) return kPatternColor;
        const COLORREF c = kPerCharacter[((Phase % 3) + 3) % 3];
        Phase = (Phase + 1) % 3;
        return c;
    }
    return ForeCode;
}

COLORREF TQVColor::GetScreenBackColor() const {
    COLORREF c = 0;
    // Patterned text always sits on black. A palette back shows only red, green or yellow, with
    // others giving black, and anything else is used raw. Inverse then complements the result.
    if (IsPatternCode(ForeCode)) {
        c = 0;
    } else if (IsPaletteCode(BackCode)) {
        const uint32_t n = BackCode & 0xFFFFFF;
        c = (n == kRed || n == kGreen || n == kYellow) ? PaletteColor(BackCode) : 0;
    } else {
        c = BackCode;
    }
    return Inverse ? Complement(c) : c;
}

void TQVColor::FillPattern(Bitmap& picture, int descent) {
    const int pattern = static_cast<int>(ForeCode - kPatternCode);
    // Restarting patterns reset Phase here, while continuing ones keep the value AdvancePhase
    // left.
    if (pattern == kBands || pattern == kStripes || pattern == kRows) Phase = 2;
    if (pattern == kRows6) Phase = 3;
    const int w = picture.Width(), h = picture.Height();

    // Band limits for the band patterns: descent rows, the rest in three, descent rows.
    const int d = std::clamp(descent, 0, h / 2);
    const int middle = h - 2 * d;
    // The middle rows split into three with any remainder in the first band: height 20 and descent
    // 3 give limits {3, 8, 16, 20}, so rows 0–2 are band 0, 3–7 band 1, 8–15 band 2 and 16–19 band
    // 3.
    const int first = (middle + 2) / 3, last = middle / 3;
    const int limits[4] = {d, d + first, h - d - last, h - d};

    for (int y = 0; y < h; ++y) {
        int band = 0;
        while (band < 4 && y >= limits[band]) ++band;
        for (int x = 0; x < w; ++x) {
            COLORREF c = kScreenRed;
            switch (pattern) {
            case kBands: case kBandsOn: c = Cycle3(Phase + band); break;
            case kStripes: c = Cycle3(Phase + x / 3); break;
            case kRows: c = Cycle3(Phase + y); break;
            case kColumnsOn: c = Cycle3(Phase + x); break;
            // Each row's byte is read from its high bit rightwards across the pixels, where a set
            // bit gives red and a clear one green, repeating every 8 pixels.
            case kTileRedGreen: c = (kRedGreenTile[y % 8] & (0x80 >> (x % 8))) ? kScreenRed : kScreenGreen; break;
            case kDiagonalsOn: c = Cycle3(Phase + x - y); break;
            case kTileLayers: c = LayersTile(x, y); break;
            case kRows6: c = kCycle6[(Phase + y) % 6]; break;
            default: break;
            }
            picture.SetPixel(x, y, Inverse ? Complement(c) : c);
        }
    }
}

void TQVColor::AdvancePhase(int width) {
    switch (static_cast<int>(ForeCode - kPatternCode)) {
    // Bands move one colour per glyph. Columns and diagonals move by the glyph width, so the next
    // glyph picks up where this one ended. Other patterns leave Phase alone.
    case kBands: case kBandsOn: Phase = (Phase + 1) % 3; break;
    case kColumnsOn: case kDiagonalsOn: Phase = (Phase + std::max(width, 0)) % 3; break;
    default: break;
    }
}

TQVColor::GlyphImage TQVColor::RenderGlyph(DeviceContext& dc, GlyphChar ch, int width, int height, int charX,
                                           int charY, COLORREF fore, bool outline, COLORREF outlineColor,
                                           int descent) {
    // The picture holds the colours and the mask marks which pixels get drawn.
    GlyphImage image{Bitmap(width, height, 24), Bitmap(width, height, 1)};
    Bitmap& picture = image.picture;
    if (fore == kPatternColor) {
        FillPattern(picture, descent);
    } else {
        picture.Fill(Inverse ? Complement(fore) : fore);
    }
    if (outline) {
        // The fore area keeps a black 1-pixel frame.
        for (int x = 0; x < width; ++x) {
            picture.SetPixel(x, 0, 0);
            picture.SetPixel(x, height - 1, 0);
        }
        for (int y = 0; y < height; ++y) {
            picture.SetPixel(0, y, 0);
            picture.SetPixel(width - 1, y, 0);
        }
    }

    DeviceContext maskDc(image.mask);
    // The mask is drawn with dc's font in white, so lit mask pixels are the glyph's own pixels.
    maskDc.SelectFont(SelectedFont(dc));
    maskDc.SetBkMode(platform::BackgroundMode::Transparent);
    maskDc.SetTextColor(0xFFFFFF);
    GlyphTextOut(maskDc, charX, charY, ch);

    if (outline) {
        // A copy is tested so ring pixels added in this pass don't count as lit and grow the ring
        // further.
        const Bitmap lit = image.mask;
        const COLORREF ring = Inverse ? Complement(outlineColor) : (outlineColor & 0xFFFFFF);
        auto isLit = [&](int x, int y) { return lit.Contains(x, y) && lit.GetRaw(x, y) != 0; };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!isLit(x, y) && (isLit(x - 1, y) || isLit(x + 1, y) || isLit(x, y - 1) || isLit(x, y + 1))) {
                    picture.SetPixel(x, y, ring);
                    image.mask.SetRaw(x, y, 1);
                }
    }
    return image;
}

void TQVColor::DrawGlyph(DeviceContext& dc, int x, int y, COLORREF outlineColor, bool outline,
                         const TGlyphMetrics& metrics, char32_t ch) {
    const GlyphChar glyph = PrepareGlyphChar(dc, ch);
    const COLORREF fore = GetScreenForeColor();

    if (!outline && fore != kPatternColor) {
        // The caller's background mode and text colour are restored afterwards.
        const int saved = dc.SaveDC();
        dc.SetBkMode(platform::BackgroundMode::Transparent);
        dc.SetTextColor(Inverse ? Complement(fore) : fore);
        GlyphTextOut(dc, x, y, glyph);
        dc.RestoreDC(saved);
        return;
    }

    // A pattern covers the glyph's black box; an outlined glyph its whole cell, drawn
    // one pixel in from the top-left corner.
    const int left = outline ? 0 : metrics.A;
    const int width = outline ? metrics.Width : metrics.B;
    if (width > 0 && metrics.Height > 0) {
        // For patterns the glyph is drawn A pixels to the left so its black box starts at column
        // 0; e.g. A 2 and B 8 give an 8-wide picture blitted at x + 2.
        GlyphImage image = RenderGlyph(dc, glyph, width, metrics.Height, outline ? 1 : -metrics.A, outline ? 1 : 0,
                                       fore, outline, outlineColor, metrics.Descent);
        dc.MaskBlt(x + left, y, width, metrics.Height, image.picture, 0, 0, image.mask, 0, 0);
    }
    // Phase moves even when nothing was drawn.
    if (fore == kPatternColor) AdvancePhase(width);
}

void TQVColor::DrawRotatedGlyph(DeviceContext& dc, int x, int lineTop, int lineHeight, COLORREF outlineColor,
                                bool outline, char32_t ch) {
    TGlyphMetrics upright;
    // The glyph is measured and rendered upright first, then turned.
    GetGlyphMetrics(kMetricsAbc | kMetricsVertical, dc, ch, outline, upright);
    const GlyphChar glyph = PrepareGlyphChar(dc, ch);
    const COLORREF fore = GetScreenForeColor();
    if (upright.Width <= 0 || upright.Height <= 0) {
        if (fore == kPatternColor) AdvancePhase(upright.Width);
        return;
    }
    const int offset = outline ? 1 : 0;
    GlyphImage image =
        RenderGlyph(dc, glyph, upright.Width, upright.Height, offset, offset, fore, outline, outlineColor, upright.Descent);
    if (fore == kPatternColor) AdvancePhase(upright.Width);

    // Width and height swap for the turned images.
    Bitmap picture(upright.Height, upright.Width, 24), mask(upright.Height, upright.Width, 1);
    RotateBitmapLeft(picture, image.picture);
    RotateBitmapLeft(mask, image.mask);

    platform::Rect used;
    DeviceContext maskDc(mask);
    maskDc.SelectBrush(platform::Brush::SolidColor(0));
    TrimLeftMargin(maskDc, used);
    // Centred in the line: a line height of 20 and a turned height of 12 give a top 4 below
    // lineTop.
    const int top = lineTop + (lineHeight - mask.Height()) / 2;
    // Only the columns TrimLeftMargin reports in used are copied, starting at used.left in both
    // picture and mask.
    dc.MaskBlt(x, top, used.Width(), mask.Height(), picture, used.left, 0, mask, used.left, 0);
}
