/*
 * Shows a cell's whole text in a small borderless window laid over a grid cell, but only when the
 * text is wider than the cell. Create records the grid. Show measures the text, sizes the window
 * to it and takes the mouse capture, so every mouse message reaches WndProc. WndProc hides the tip
 * when the pointer leaves the hover rectangle, and on any button press or key, then passes the
 * event on. Mouse events go to the window under the pointer and keys go to the grid.
 */
#include "configtool/controls/title_tip.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QStyleHints>

#include "configtool/controls/grid_ctrl.h"
#include "platform/gdi/sys_color.h"
#include "platform/ui/control_id.h"
#include "platform/ui/input_state.h"

using namespace platform;

// A frameless tool window that stays on top and shows without activation or focus, so the grid
// keeps the keyboard focus; the double-click interval is read once here for WndProc.
CTitleTip::CTitleTip() : CustomDrawnWidget(nullptr) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    SetControlClassName(this, kClassName);
    m_dwDblClickMsecs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// A tip destroyed while holding the mouse capture gives it back.
CTitleTip::~CTitleTip() {
    if (GetCapture() == Handle()) ReleaseCapture();
}

bool CTitleTip::Create(CGridCtrl* parent) {
    m_pParentWnd = parent;
    // Creation only records the parent; with a null parent every later Show returns at once.
    m_bCreated = parent != nullptr;
    return m_bCreated;
}

void CTitleTip::Show(Rect titleRect, std::u16string text, int xOffset, Rect hoverRect, const LOGFONTW* font,
                     COLORREF textColor, COLORREF backColor) {
    // A tip that is already visible is left where it is.
    if (!m_bCreated || !m_pParentWnd || titleRect.IsEmpty() || isVisible()) return;
    if (hoverRect.IsEmpty()) hoverRect = titleRect;
    const QPoint hoverOrigin = m_pParentWnd->mapToGlobal(QPoint(hoverRect.left, hoverRect.top));
    // Kept in screen coordinates and one pixel wider and taller than the hover rectangle, because
    // WndProc tests screen points against it.
    m_rectHover = {hoverOrigin.x(), hoverOrigin.y(), hoverOrigin.x() + hoverRect.Width() + 1,
                   hoverOrigin.y() + hoverRect.Height() + 1};
    // Only while one of the program's windows has the keyboard focus.
    if (!QApplication::focusWidget()) return;
    // A space pads each side, and the padded width is what must exceed the cell.
    m_Text = u" " + text + u" ";
    m_Font = font ? GridFontObject(*font) : GridFontObject(m_pParentWnd->GetFont());
    Bitmap probe(1, 1, 32);
    DeviceContext dc(probe);
    dc.SelectFont(m_Font);
    const Size extent = dc.GetTextExtent(m_Text);
    // Text turned a quarter runs along the rectangle's height, and so does the tip.
    const bool across = m_Font->Description().QuarterTurns() % 2 == 1;
    // Text that fits shows no tip: in a 40-pixel cell a padded extent of 40 returns here and 41
    // goes on.
    if (extent.cx <= (across ? titleRect.Height() : titleRect.Width())) return;
    // CLR_DEFAULT selects the system tooltip colours.
    m_crText = textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : textColor;
    m_crBack = backColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : backColor;
    // xOffset shifts the tip's left edge from the cell's; its top stays at the cell's top.
    const QPoint origin = m_pParentWnd->mapToGlobal(QPoint(titleRect.left + xOffset, titleRect.top));
    // A one-pixel border round the text.
    if (across)
        setGeometry(origin.x(), origin.y(), std::max(titleRect.Width(), extent.cy) + 2, extent.cx + 2);
    else
        setGeometry(origin.x(), origin.y(), extent.cx + 2, std::max(titleRect.Height(), extent.cy) + 2);
    show();
    raise();
    // With the capture, mouse input outside the tip still comes here, so leaving the hover
    // rectangle is noticed.
    SetCapture(Handle());
}

void CTitleTip::Hide() {
    if (GetCapture() == Handle()) ReleaseCapture();
    if (isVisible()) hide();
}

void CTitleTip::Paint(DeviceContext& dc, const Rect&) {
    const Rect client = ClientRect();
    dc.FillRect(client, Brush::SolidColor(m_crBack));
    dc.FrameRect(client, Brush::SolidColor(GetSysColor(COLOR_WINDOWFRAME)));
    dc.SelectFont(m_Font);
    dc.SetTextColor(m_crText);
    dc.SetBkMode(BackgroundMode::Transparent);
    // Inset one pixel inside the frame; DT_NOPREFIX makes an ampersand show as written.
    Rect text{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    dc.DrawText(m_Text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
}

void CTitleTip::PassOn(UINT message, WPARAM wParam, Point screen) {
    QWidget* under = QApplication::widgetAt(screen.x, screen.y);
    // With nothing under the point, or only the tip itself, the grid receives the message.
    if (!under || under == this) under = m_pParentWnd;
    const HWND target = HandleOfWidget(under);
    if (!target) return;
    const QPoint local = under->mapFromGlobal(QPoint(screen.x, screen.y));
    // Sent synchronously, with the point in the receiver's client coordinates.
    SendMessage(target, message, wParam, MAKELPARAM(local.x(), local.y()));
}

LRESULT CTitleTip::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // lParam is relative to the tip; it is mapped to screen coordinates to match m_rectHover, and
    // key messages never use the result.
    const QPoint screen = mapToGlobal(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    const Point at{screen.x(), screen.y()};
    switch (message) {
        case WM_MOUSEMOVE:
            // Moves inside the hover rectangle are swallowed, so the tip stays up.
            if (!m_rectHover.Contains(at.x, at.y)) {
                Hide();
                PassOn(WM_MOUSEMOVE, wParam, at);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            Hide();
            UINT passed = message;
            if (message == WM_LBUTTONDOWN) {
                const int64_t now = QDateTime::currentMSecsSinceEpoch();
                // Timed from the last left press this tip received; -1 means none yet. With a 500
                // ms interval, a press 300 ms after the previous one is passed on as
                // WM_LBUTTONDBLCLK.
                if (m_dwLastLButtonDown >= 0 && now - m_dwLastLButtonDown < m_dwDblClickMsecs) passed = WM_LBUTTONDBLCLK;
                m_dwLastLButtonDown = now;
            }
            PassOn(passed, wParam, at);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Hide();
            // Keys are posted to the grid, not sent, and keep their original parameters.
            if (m_pParentWnd) PostMessage(m_pParentWnd->Handle(), message, wParam, lParam);
            return 0;
        default: break;
    }
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}
