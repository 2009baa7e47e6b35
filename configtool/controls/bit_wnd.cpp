/*
 * Shows one frame of a bitmap strip and picks the frame from mouse messages: hovering shows the
 * over frame, leaving returns to the normal frame, a press shows the pressed frame and a release
 * the over frame. When m_bForwardMouse is set, each mouse move, press and release is also passed
 * to the parent. A press or a release sends WM_COMMAND, depending on m_bCommandOnPress.
 */
#include "configtool/controls/bit_wnd.h"

#include "platform/ui/control_id.h"
#include "platform/ui/mouse_tracking.h"

using namespace platform;

CBitWnd::CBitWnd(QWidget* parent) {
    setParent(parent);
    setFocusPolicy(Qt::NoFocus);
}

void CBitWnd::SetStrip(CBitmapStrip* strip, bool owned) {
    m_pStrip = strip;
    // An owned strip is deleted when it is replaced or when the window goes; an unowned one is
    // only pointed at.
    m_ownedStrip.reset(owned ? strip : nullptr);
    Invalidate();
}

void CBitWnd::SetCursor(std::optional<CursorShape> cursor) {
    m_cursor = cursor;
    SetCursorShape(cursor.value_or(CursorShape::Arrow));
}

void CBitWnd::Paint(DeviceContext& dc, const Rect&) {
    dc.FillRect(ClientRect(), Brush::SolidColor(RGB(0, 0, 0)));  // the window class's black brush
    if (m_pStrip) m_pStrip->DrawFrame(m_nFrame, &dc);
}

void CBitWnd::ShowFrame(int frame) {
    m_nFrame = frame;
    Invalidate();
}

void CBitWnd::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_bForwardMouse) return;
    // A point at (3, 4) in a window placed at (20, 0) reaches the parent as (23, 4).
    const QPoint at = mapToParent(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    SendMessage(HandleOfWidget(parentWidget()), message, wParam, MAKELPARAM(at.x(), at.y()));
}

void CBitWnd::Command() {
    // A negative control id is sent as 0.
    SendMessage(HandleOfWidget(parentWidget()), WM_COMMAND, static_cast<WPARAM>(ControlId(this) < 0 ? 0 : ControlId(this)),
                static_cast<LPARAM>(Handle()));
}

LRESULT CBitWnd::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const int frames = FrameCount();
    switch (message) {
        case WM_MOUSEMOVE:
            // Hover and leave notifications are armed once per entry. The leave handler clears the
            // flag, so the next move arms them again.
            if (!m_bTracking) m_bTracking = TrackMouseEvent(Handle(), TME_HOVER | TME_LEAVE, 1);
            Forward(message, wParam, lParam);
            return 0;
        case WM_MOUSEHOVER: ShowFrame(m_bChecked ? 2 : frames > 1 ? 1 : 0); return 0;
        case WM_MOUSELEAVE:
            m_bTracking = false;
            ShowFrame(m_bChecked && frames > 1 ? 2 : 0);
            return 0;
        case WM_LBUTTONDOWN:
            // The frame is picked before a toggle flips m_bChecked, so pressing a checked toggle
            // shows frame 0.
            ShowFrame(!m_bChecked && frames > 2 ? 2 : 0);
            if (m_bToggle) m_bChecked = !m_bChecked;
            if (m_bCommandOnPress) Command();
            Forward(message, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            if (!m_bChecked) ShowFrame(frames > 1 ? 1 : 0);
            if (!m_bCommandOnPress) Command();
            Forward(message, wParam, lParam);
            return 0;
        default: return CustomDrawnWidget::WndProc(message, wParam, lParam);
    }
}
