#pragma once
#include <string>
#include <vector>

#include "platform/gdi/color.h"

// The colours offered by the colour panes and the text colour list, by sign colour type.

// The eight swatches of the palette pane (types 0-3); swatches a type does not use are
// missing from the end (type 0 has two, type 1 four).
std::vector<platform::COLORREF> TriColorSwatches(int colorType);
// The 8 rows x 6 columns of the RGB pane (types 4-8), row by row; empty for types 0-3.
std::vector<platform::COLORREF> RGBSwatches(int colorType);
constexpr int kRGBRows = 8;
constexpr int kRGBColumns = 6;

// The texts of the text colour list, in list order ("RED", ..., "CUSTOM").
std::vector<std::string> ColorListEntries(int colorType);
