#include "signsoft/sign/sign_colors.h"

#include <array>

using platform::Palette;

std::atomic<int> SignColorType{1};
std::atomic<int> ColourShades{kColourShadesNotSet};
std::atomic<bool> SignRotate{false};

const char* ColorTypeName(int colorType) {
    static const char* const kNames[9] = {"Single-Colour",  "Bi-Colour",         "Tri-Colour",
                                          "Single-Colour 8", "Bi-Colour 64",     "Tri-Colour 512",
                                          "Single-Colour 256", "Bi-Colour 65536", "Tri-Colour 65536"};
    return colorType >= 0 && colorType <= 8 ? kNames[colorType] : "";
}

int ColorTypeWithShades(int base) {
    const int shades = ColourShades;
    if (shades == kColourShadesNotSet) return base;
    if (base >= 3) return 8;
    if (shades == 8) return base + 3;
    if (shades == 256) return base + 6;
    return base;
}

int BaseColorType(int code) {
    if (ColourShades == kColourShadesNotSet) return code;
    return code < 8 ? code % 3 : 2;
}

int NormalizeColorType(int code) {
    if (ColourShades == kColourShadesNotSet) return code;
    return ColorTypeWithShades(BaseColorType(code));
}

int ColorIndexOf(COLORREF color) {
    return ((color & 0x80) ? 1 : 0) | ((color & 0x8000) ? 2 : 0) | ((color & 0x800000) ? 4 : 0);
}

int GetSignPixelFormat() { return SignColorType <= 4 ? 8 : 24; }

// The palette of 8-bit sign bitmaps (colour types 0-4):
//   0-7    the eight pure colours, entry i being the colour of 3-bit colour index i, so
//          that a bitmap reduced to sign colours holds its colour indexes as pixels;
//   8-84   every pair of red and green levels of the 8-shade types with blue 0, the
//          levels of a channel being 0, 0x1F, 0x3F, ..., 0xFF (what the 8-shade pickers
//          and ToSignColor give: level n > 0 is n * 32 + 31; level 0 is 0, or 0x1F after
//          ToSignColor), leaving out the four pairs that are already pure colours;
//   85-255 black, unused.
// Every colour drawn for a sign of types 0-4 is thus held exactly.
const Palette& SignPalette() {
    static const Palette palette = [] {
        std::vector<COLORREF> entries(kPureColors, kPureColors + 8);
        static constexpr std::array<uint8_t, 9> kLevels = {0x00, 0x1F, 0x3F, 0x5F, 0x7F, 0x9F, 0xBF, 0xDF, 0xFF};
        for (uint8_t g : kLevels)
            for (uint8_t r : kLevels) {
                const bool pure = (r == 0 || r == 0xFF) && (g == 0 || g == 0xFF);
                if (!pure) entries.push_back(platform::RGB(r, g, 0));
            }
        entries.resize(256, 0);
        return Palette(std::move(entries));
    }();
    return palette;
}

COLORREF ColorToRGB(COLORREF color) {
    if (!(color & 0x80000000u)) return color;
    // The classic Windows scheme, by system colour index (COLOR_SCROLLBAR = 0 ...).
    static constexpr COLORREF kSystemColors[31] = {
        0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
        0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
        0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
        0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xC56A31, 0xD8E9EC};
    const unsigned index = color & 0xFF;
    return index < 31 ? kSystemColors[index] : 0;
}

namespace {

// A channel byte with its top bit set becomes 0xFF; others stay.
COLORREF Saturate(COLORREF color, int channels) {
    for (int i = 0; i < channels; ++i) {
        const COLORREF bit = 0x80u << (8 * i);
        if (color & bit) color |= 0xFFu << (8 * i);
    }
    return color;
}

}  // namespace

COLORREF ToSignColor(COLORREF color) {
    switch (SignColorType.load()) {
    case 0: return Saturate(color, 1) & 0xFF;
    case 1: return Saturate(color, 2) & 0xFFFF;
    case 2: return Saturate(color, 3);
    case 3: return static_cast<int32_t>(color) > 0 ? ((color & 0xFF) | 0x1F) : color;
    case 4: return (color & 0xFFFF) | 0x1F1F;
    case 5: return color | 0x1F1F1F;
    case 6: return color & 0xFF;
    case 7: return color & 0xFFFF;
    default: return color;
    }
}

COLORREF ToSignPixel(COLORREF color) {
    const int type = SignColorType.load();
    const int channels = type % 3 + 1;  // red; red and green; all three
    COLORREF pixel = 0;
    for (int i = 0; i < channels; ++i) {
        const COLORREF byte = (color >> (8 * i)) & 0xFF;
        COLORREF kept = byte;
        if (type < 3)
            kept = (byte & 0x80) ? 0xFF : 0;
        else if (type < 5)
            kept = (byte >> 5) == 0 ? 0 : (byte | 0x1F);
        pixel |= kept << (8 * i);
    }
    return pixel;
}

COLORREF InvertSignColor(COLORREF color) {
    const COLORREF inverted = ~ColorToRGB(color);
    switch (SignColorType.load()) {
    case 0: case 3: case 6: return inverted & 0xFF;
    case 1: case 4: case 7: return inverted & 0xFFFF;
    default: return inverted & 0xFFFFFF;
    }
}

bool IsColorOff(COLORREF color) { return (color & 0x808080) == 0; }

COLORREF GetGhostColor(COLORREF color) {
    switch (color) {
    case 0x000000: return 0x606060;
    case 0x0000FF: return 0x0000E0;
    case 0x00FF00: return 0x00E000;
    case 0x00FFFF: return 0x00E0E0;
    default: return color | 0x808080;
    }
}

int MapColorIndex(int index) {
    switch (SignColorType.load()) {
    case 0: return index != 0 ? 1 : 0;
    case 1:
        if (index == 4 || index == 6) return 2;
        if (index == 5 || index == 7) return 1;
        return index;
    default: return index;
    }
}

COLORREF Rgb9ToColor(int value) {
    const COLORREF r = ((value >> 6) & 7) << 5, g = ((value >> 3) & 7) << 5, b = (value & 7) << 5;
    return r | (g << 8) | (b << 16);
}

int ColorToRgb9(COLORREF color) {
    return static_cast<int>(((color >> 5) & 7) << 6 | ((color >> 13) & 7) << 3 | ((color >> 21) & 7));
}
