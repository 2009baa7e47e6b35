// 3-D borders of DeviceContext.
#include "platform/gdi/device_context.h"
#include "platform/gdi/sys_color.h"

namespace platform {

namespace {

// The colours of one border line: top-left and bottom-right.
struct EdgeColors {
    COLORREF topLeft;
    COLORREF bottomRight;
};

// A raised outer line is light on the top and left and darkest shadow on the bottom and right. Any
// other edge value gets the sunken pair, and raised wins when both outer bits are set.
EdgeColors OuterColors(uint32_t edge) {
    if (edge & BDR_RAISEDOUTER) return {GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)};
    return {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT)};
}

// The inner line uses the other two 3-D colours: highlight and shadow when raised, darkest shadow
// and light otherwise. Raised wins when both inner bits are set.
EdgeColors InnerColors(uint32_t edge) {
    if (edge & BDR_RAISEDINNER) return {GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW)};
    return {GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)};
}

}  // namespace

// The outer line lies on the rectangle's border and the inner line one pixel in, because each line
// shrinks r on the sides it drew.
void DeviceContext::DrawEdge(Rect& rect, uint32_t edge, uint32_t flags) {
    Rect r = rect;
    auto line = [&](EdgeColors colors) {
        // Once the shrinking empties r, later lines and the BF_MIDDLE fill draw nothing.
        if (r.IsEmpty()) return;
        const Brush topLeft = Brush::SolidColor(colors.topLeft);
        const Brush bottomRight = Brush::SolidColor(colors.bottomRight);
        // The top and left lines stop short of the corners the others own.
        if (flags & BF_LEFT) FillRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
        if (flags & BF_TOP) FillRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
        if (flags & BF_RIGHT) FillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
        if (flags & BF_BOTTOM) FillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    // With no outer bit, the inner line lies on the rectangle's own border.
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) line(OuterColors(edge));
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) line(InnerColors(edge));
    if ((flags & BF_MIDDLE) && !r.IsEmpty()) FillRect(r, Brush::SolidColor(GetSysColor(COLOR_3DFACE)));
    if (flags & BF_ADJUST) rect = r;
}

}  // namespace platform
