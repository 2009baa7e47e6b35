#pragma once
#include <cstdint>

#include "platform/gdi/font.h"

namespace platform {

// The 92-byte wide-character font record that controls keep and pass around, laid out
// as Windows lays it out.
struct LOGFONTW {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;  // tenths of a degree, anticlockwise
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONTW) == 92);

constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t DEFAULT_QUALITY = 0;
constexpr uint8_t NONANTIALIASED_QUALITY = 3;
constexpr uint8_t ANTIALIASED_QUALITY = 4;

bool operator==(const LOGFONTW& a, const LOGFONTW& b);

// The face name as UTF-8 (up to the first zero) and back (cut to 31 units).
std::string FaceNameOf(const LOGFONTW& font);
void SetFaceName(LOGFONTW& font, std::string_view faceName);

// What a font is asked for. A weight of 0 is normal; every quality but
// NONANTIALIASED_QUALITY smooths, as screen text does. The escapement turns the text
// (see LogFont); the orientation of single characters is not kept.
LogFont ToLogFont(const LOGFONTW& font);
LOGFONTW ToLOGFONTW(const LogFont& font);

}  // namespace platform
