#pragma once
#include "platform/gdi/bitmap.h"

namespace configtool {

// The caption buttons of the skinned frame: one 230 x 21 picture of ten 23 x 21 cells side
// by side. Cells 0-4 are menu, minimise, maximise, close and restore; 5-9 the same in the
// hot (mouse-over) look.
constexpr int kCaptionButtonCells = 10;
constexpr int kCaptionButtonWidth = 23;
constexpr int kCaptionButtonHeight = 21;

// The picture (drawn once, then shared).
const platform::Bitmap& CaptionButtonBitmap();

}  // namespace configtool
