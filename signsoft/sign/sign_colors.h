#pragma once
#include <atomic>
#include <cstdint>

#include "platform/gdi/color.h"
#include "platform/gdi/palette.h"

// Sign colour types and the colour arithmetic of each type. Colours are 0x00BBGGRR;
// a value with bit 31 set names a system colour.
//
// Colour types: 0 single, 1 bi, 2 tri-colour (on or off per channel); 3, 4, 5 the same
// with 8 shades (top 3 bits of a channel); 6, 7, 8 with 256 shades.

using platform::COLORREF;

// The colour type of the sign being served (registry "ColorType"); read by every
// routine below.
extern std::atomic<int> SignColorType;
// Shade count fixed by "config.ini" ("ColourShades"); -1 when not set.
extern std::atomic<int> ColourShades;
// Whether the sign is mounted turned a quarter turn (registry "SignRotate").
extern std::atomic<bool> SignRotate;

constexpr int kColourShadesNotSet = -1;

// Names shown for the colour types 0-8 ("Single-Colour", ...); empty for other codes.
const char* ColorTypeName(int colorType);

// The colour type of a base type (0-2) with the configured shade count.
int ColorTypeWithShades(int base);
// The base type (0-2) of a colour type when the shade count is configured.
int BaseColorType(int code);
// A colour type brought in line with the configured shade count.
int NormalizeColorType(int code);

// The eight pure colours by 3-bit colour index (bit 0 red, bit 1 green, bit 2 blue).
constexpr COLORREF kPureColors[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// The 3-bit colour index of a colour: the top bit of each channel.
int ColorIndexOf(COLORREF color);

// Bits per pixel of the bitmaps that hold sign pictures: 8 (palette) for types 0-4,
// 24 for types 5-8.
int GetSignPixelFormat();
// The fixed palette of 8-bit sign bitmaps (see sign_colors.cpp).
const platform::Palette& SignPalette();

// The RGB value of a system colour (bit 31 set, index in the low byte: the classic
// Windows defaults); any other value as it is.
COLORREF ColorToRGB(COLORREF color);

// The screen colour of what the sign shows for color.
COLORREF ToSignColor(COLORREF color);
// The colour a pixel of a page for the sign holds for a drawn colour: each channel the sign
// lights keeps what the sign keeps of it (types 0-2: full on or off by bit 7, as ToSignColor
// has it; types 3-4: the level of its top 3 bits, 0 or level * 32 + 31; types 5-8: the
// byte), and the channels it does not light are 0. For types 0-4 the result is an entry of
// SignPalette().
COLORREF ToSignPixel(COLORREF color);
// The complement of a colour within the channels the sign lights.
COLORREF InvertSignColor(COLORREF color);
// True when no LED of the pixel is lit (bits 7, 15 and 23 all clear).
bool IsColorOff(COLORREF color);
// The colour in which a shape is drawn while it is dragged.
COLORREF GetGhostColor(COLORREF color);
// Folds a 3-bit colour index onto the sign's channels.
int MapColorIndex(int index);

// 9-bit colours: red in bits 6-8, green 3-5, blue 0-2; each level the top 3 bits of
// its byte.
COLORREF Rgb9ToColor(int value);
int ColorToRgb9(COLORREF color);
