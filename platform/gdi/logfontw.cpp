/*
 * Converts between the fixed 92-byte LOGFONTW record and the LogFont that drawing uses, moving the
 * face name between UTF-16 units and UTF-8; fields LogFont lacks are dropped going in and left
 * zero coming back.
 */
#include "platform/gdi/logfontw.h"

#include <algorithm>
#include <cstring>

#include "platform/core/text.h"

namespace platform {

// Byte-wise comparison covers every field, including width, orientation and the units after the
// name's first zero; the size check leaves no padding bytes to differ.
bool operator==(const LOGFONTW& a, const LOGFONTW& b) { return std::memcmp(&a, &b, sizeof(LOGFONTW)) == 0; }

std::string FaceNameOf(const LOGFONTW& font) {
    // With no zero among the 32 units, the whole array is taken as the name.
    const char16_t* end = std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    return Utf16ToUtf8(std::u16string_view(font.lfFaceName, end - font.lfFaceName));
}

void SetFaceName(LOGFONTW& font, std::string_view faceName) {
    std::u16string name = Utf8ToUtf16(faceName);
    if (name.size() > 31) {
        name.resize(31);
        // Never keep half of a surrogate pair.
        if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    }
    // Clearing first leaves no units of a longer earlier name behind; the 31-unit cap keeps the
    // last unit zero.
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    std::copy(name.begin(), name.end(), font.lfFaceName);
}

LogFont ToLogFont(const LOGFONTW& font) {
    LogFont lf;
    lf.faceName = FaceNameOf(font);
    lf.height = font.lfHeight;
    lf.escapement = font.lfEscapement;
    lf.weight = font.lfWeight == 0 ? kFontWeightNormal : font.lfWeight;
    lf.italic = font.lfItalic != 0;
    lf.underline = font.lfUnderline != 0;
    lf.strikeOut = font.lfStrikeOut != 0;
    lf.charset = font.lfCharSet;
    lf.quality = font.lfQuality == NONANTIALIASED_QUALITY ? FontQuality::NonAntialiased : FontQuality::Antialiased;
    return lf;
}

LOGFONTW ToLOGFONTW(const LogFont& font) {
    LOGFONTW lf;
    SetFaceName(lf, font.faceName);
    lf.lfHeight = font.height;
    lf.lfEscapement = font.escapement;
    lf.lfWeight = font.weight;
    lf.lfItalic = font.italic;
    lf.lfUnderline = font.underline;
    lf.lfStrikeOut = font.strikeOut;
    lf.lfCharSet = font.charset;
    // So a record with DEFAULT_QUALITY comes back from a round trip as ANTIALIASED_QUALITY.
    lf.lfQuality = font.quality == FontQuality::NonAntialiased ? NONANTIALIASED_QUALITY : ANTIALIASED_QUALITY;
    return lf;
}

}  // namespace platform
