/*
 * Draws a group box frame with a caption, painted from Qt paint events onto a see-through backing
 * picture. PreSubclassWindow turns the window styles into the caption's alignment, the frame style
 * and m_rcFrame, the rectangle left inside the edges the extended styles draw; PaintBox draws
 * everything relative to that rectangle. Each setter and each enable change only schedules a
 * repaint, so the box shows the last values set.
 */
#include "configtool/controls/sx_group_box.h"

#include <QEvent>
#include <QPaintEvent>
#include <algorithm>

#include "platform/core/text.h"
#include "platform/gdi/disabled_text.h"
#include "platform/gdi/sys_color.h"

using namespace platform;

namespace {

constexpr int kEdge = 2;    // the width of a 3-D edge
constexpr int kBorder = 1;  // the width of a thin border

LogFont DefaultCaptionFont() {
    LogFont lf;
    lf.faceName = "MS Sans Serif";
    lf.height = 80;  // tenths of a point
    lf.weight = kFontWeightNormal;
    lf.charset = 0;
    return lf;
}

}  // namespace

CSxGroupBox::CSxGroupBox(QWidget* parent)
    : QWidget(parent),
      MessageWindow(this),
      m_crEnabledDark(GetSysColor(COLOR_BTNSHADOW)),
      m_crEnabledLight(GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_crDisabledDark(GetSysColor(COLOR_BTNSHADOW)),
      m_crDisabledLight(GetSysColor(COLOR_BTNHIGHLIGHT)) {
    SetCaptionFont(nullptr);
}

void CSxGroupBox::SetCaptionFont(const LogFont* lf) {
    LogFont font = lf ? *lf : DefaultCaptionFont();
    // Rounded to the nearest pixel at 96 per inch: the default height 80 gives -(7680 + 360) / 720
    // = -11.
    font.height = -((std::abs(font.height) * 96 + 360) / 720);  // tenths of a point to pixels
    m_fontCaption = Font::Create(font);
    update();
}

void CSxGroupBox::SetWindowText(const std::string& text) {
    m_strCaption = text;
    update();
}

void CSxGroupBox::PreSubclassWindow(const std::string& text, uint32_t style, uint32_t exStyle) {
    m_strCaption = text;
    // Masking by BS_CENTER keeps both alignment bits, so BS_LEFT and no bits at all both land in
    // the default.
    switch (style & BS_CENTER) {
        case BS_RIGHT: m_nAlignment = kAlignRight; break;
        case BS_CENTER: m_nAlignment = kAlignCenter; break;
        default: m_nAlignment = kAlignLeft; break;
    }
    Rect r{0, 0, width(), height()};
    // Each extended style's edge shrinks the frame in turn; a client edge inside a modal frame
    // starts one pixel lower.
    if (exStyle & WS_EX_DLGMODALFRAME) r = {r.left + 2 * kEdge - 1, r.top + 2 * kEdge, r.right - 2 * kEdge, r.bottom - 2 * kEdge};
    if (exStyle & WS_EX_CLIENTEDGE) {
        const int top = (exStyle & WS_EX_DLGMODALFRAME) ? kEdge + 2 : kEdge + 1;
        r = {r.left + kEdge, r.top + top, r.right - kEdge - 1, r.bottom - kEdge - 1};
    }
    if (exStyle & WS_EX_STATICEDGE)
        r = {r.left + 2 * kBorder - 1, r.top + 2 * kBorder, r.right - 2 * kBorder, r.bottom - 2 * kBorder};
    m_rcFrame = r;
    // Flat gives 0, anything else 1; PaintBox compares this against kFrameFlat and
    // kFrameSingleEtched.
    m_nFrameStyle = (style & BS_FLAT) ? 0 : 1;
    m_bNoCaption = exStyle & 0xC0;
    update();
}

// Draws a segment as a filled box w wide, centred on the points and including both ends: with w 3,
// from (10, 5) to (20, 5) fills x 9 to 21, y 4 to 6. Every call here passes points on one row or
// column.
void CSxGroupBox::Line(DeviceContext& dc, Point from, Point to, COLORREF color) {
    const int w = std::max(m_nLineWidth, 1), half = w / 2;
    const int x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
    const int y0 = std::min(from.y, to.y), y1 = std::max(from.y, to.y);
    dc.FillRect({x0 - half, y0 - half, x1 - half + w, y1 - half + w}, Brush::SolidColor(color));
}

void CSxGroupBox::Polyline(DeviceContext& dc, std::initializer_list<Point> points, COLORREF color) {
    for (auto it = points.begin(); it + 1 != points.end(); ++it) Line(dc, *it, *(it + 1), color);
}

void CSxGroupBox::PaintBox(DeviceContext& dc) {
    dc.SelectFont(m_fontCaption);
    // The padding spaces keep the frame line clear of the text.
    const std::u16string caption = u" " + Utf8ToUtf16(m_strCaption) + u" ";
    const Size extent = dc.GetTextExtent(caption);
    const Rect& r = m_rcFrame;
    const int w = m_nLineWidth;
    // The caption's vertical middle, so the top line runs through the text.
    const int y = extent.cy / 2 + r.top - 1;
    int start = r.left + m_nIndent;
    if (m_nAlignment == kAlignRight) start = r.right - m_nIndent - extent.cx;
    if (m_nAlignment == kAlignCenter) start = (r.right - extent.cx - r.left) / 2;
    const int end = start + extent.cx;
    const bool enabled = isEnabled();
    const COLORREF dark = enabled ? m_crEnabledDark : m_crDisabledDark;
    const COLORREF light = enabled ? m_crEnabledLight : m_crDisabledLight;

    // The outline with the caption's gap, inside r (right and bottom edges at r - w).
    Polyline(dc, {{start, y}, {r.left, y}, {r.left, r.bottom - w}, {r.right - w, r.bottom - w}, {r.right - w, y}, {end, y}},
             dark);
    // Etched adds a light line w outside the dark one on every side; the other non-flat style runs
    // it inside the top and left and outside the bottom and right.
    if (m_nFrameStyle == kFrameSingleEtched) {
        Polyline(dc, {{start, y - w}, {r.left - w, y - w}, {r.left - w, r.bottom}, {r.right, r.bottom}, {r.right, y - w},
                      {end, y - w}},
                 light);
    } else if (m_nFrameStyle != kFrameFlat) {
        Polyline(dc, {{start, y + w}, {r.left + w, y + w}, {r.left + w, r.bottom - 2 * w}}, light);
        Polyline(dc, {{r.left + w, r.bottom}, {r.right, r.bottom}, {r.right, y + w}}, light);
        Polyline(dc, {{r.right - 2 * w, y + w}, {end, y + w}}, light);
    }

    if (m_strCaption.empty() || m_bNoCaption) return;
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.SetTextColor(m_crCaption);
    if (enabled) {
        Rect line{start, y, end, y};
        // A zero-height rectangle with DT_VCENTER and DT_NOCLIP centres the text on the top line.
        dc.DrawText(caption, line, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    } else {
        // Placed with its top half a text height above the line, as the enabled caption is.
        DrawDisabledText(dc, start, y - extent.cy / 2, caption);
    }
}

void CSxGroupBox::paintEvent(QPaintEvent* event) {
    // Drawn on a see-through picture: what the box does not draw stays the parent's.
    backing_.Paint(*this, event->rect(), width(), height(), true, [this](DeviceContext& dc, const Rect&) {
        PaintBox(dc);
        return true;
    });
}

void CSxGroupBox::changeEvent(QEvent* event) {
    // The colours depend on the enabled state, so a change needs a repaint.
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}
