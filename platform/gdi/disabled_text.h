#pragma once
#include <string_view>

#include "platform/gdi/device_context.h"

namespace platform {

// Text in the embossed look of disabled controls, (x, y) the top-left corner of the text
// cell: the text in the highlight colour one pixel down and right, then in the shadow
// colour at (x, y), both without background. The context's colours and modes stay.
void DrawDisabledText(DeviceContext& dc, int x, int y, std::u16string_view text);

}  // namespace platform
