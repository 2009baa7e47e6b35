/*
 * Recognises sign-font face names and maps Unicode characters into the sign fonts' 8-bit set, by
 * their place in a fixed 67-entry table for characters 128 to 194.
 */
#include "signsoft/sign/sign_font_chars.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Characters 128 on. Places 43 (171) and 57 (185) hold no character: their entries 1 and
// 2 are below 128 and so never looked up.
constexpr std::array<char16_t, 67> kSignFontTable = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00B0, 0x00A1, 0x0001, 0x00F8, 0x00D8, 0x0107, 0x0106,
    0x010D, 0x010C, 0x0111, 0x0110, 0x0160, 0x017E, 0x017D, 0x00DF, 0x0161, 0x0002, 0x00C1, 0x00C0,
    0x00C3, 0x00E3, 0x00CA, 0x00CD, 0x00D5, 0x00F5, 0x20AC};

}  // namespace

bool IsSignFontName(std::string_view faceName) {
    // Names shorter than 3 never match; case is ignored, so "qdf16" matches.
    if (faceName.size() < 3) return false;
    return std::toupper(static_cast<unsigned char>(faceName[0])) == 'Q' &&
           std::toupper(static_cast<unsigned char>(faceName[1])) == 'D' &&
           std::toupper(static_cast<unsigned char>(faceName[2])) == 'F';
}

char32_t SignFontChar(char32_t ch) {
    if (ch < 128) return ch;
    const auto it = std::find(kSignFontTable.begin(), kSignFontTable.end(), ch);
    // Example: U+00FC is at place 1, giving 129, and U+20AC at place 66, giving 194. A character
    // missing from the table gives 127.
    return it == kSignFontTable.end() ? 127 : static_cast<char32_t>(128 + (it - kSignFontTable.begin()));
}
