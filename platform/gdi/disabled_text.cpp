/*
 * Draws the text twice, first in the highlight colour one pixel down and right, then in the shadow
 * colour in place, and puts back the saved text colour and background mode.
 */
#include "platform/gdi/disabled_text.h"

#include "platform/gdi/sys_color.h"

namespace platform {

void DrawDisabledText(DeviceContext& dc, int x, int y, std::u16string_view text) {
    const COLORREF color = dc.GetTextColor();
    const BackgroundMode mode = dc.SetBkMode(BackgroundMode::Transparent);
    dc.SetTextColor(GetSysColor(COLOR_3DHILIGHT));
    dc.TextOut(x + 1, y + 1, text);
    dc.SetTextColor(GetSysColor(COLOR_3DSHADOW));
    dc.TextOut(x, y, text);
    dc.SetTextColor(color);
    dc.SetBkMode(mode);
}

}  // namespace platform
