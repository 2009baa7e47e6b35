#pragma once
#include <string_view>

// Sign fonts (face names beginning with "QDF", any case) have their own 8-bit character
// set: 0-127 as in Unicode, 128-194 a fixed table of accented letters and symbols.

bool IsSignFontName(std::string_view faceName);

// The sign-font character of a Unicode character: itself below 128, 128 + its place in
// the table, or 127 when the table lacks it.
char32_t SignFontChar(char32_t ch);
