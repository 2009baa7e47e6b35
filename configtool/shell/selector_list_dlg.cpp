/*
 * A frameless tool window that lists rows supplied by a derived class, lets a click pick one and
 * then hides itself. Rows have a fixed height, and scrolling moves in whole rows, keeping
 * m_nScrollOffset (pixels) and m_nTopRow (first row shown) in step. A button press selects the row
 * under the pointer and repaints; the release inside the list hides the window and calls
 * OnRowChosen. Losing activation also hides the window. Painting draws into an off-screen buffer
 * and copies it in one step.
 */
#include "configtool/shell/selector_list_dlg.h"

#include <QEvent>
#include <algorithm>

#include "configtool/controls/real_mem_dc.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "platform/core/text.h"
#include "platform/gdi/alpha_blend.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/control_id.h"
#include "platform/ui/skin_picture.h"

using namespace platform;

namespace configtool {

namespace {

constexpr int kFrameInset = 4;    // the inner frame lies 4 pixels inside the window
constexpr int kBarSpace = 23;     // the scroll bar's strip at the right
constexpr int kBarWidth = 18;
constexpr int kIconLeft = 14;     // from the inner frame
constexpr int kTextGap = 12;      // between the icon and the text

}  // namespace

CSelectorListDlg::CSelectorListDlg(QWidget* owner, const std::string& programFolder)
    : m_wndScroll(true, this), owner_(owner), programFolder_(programFolder) {
    // A window of its own, owned by the main dialog, without any frame of the system.
    setParent(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    SetControlId(&m_wndScroll, IDC_SELECTOR_SCROLL);
    // The bar stays hidden until UpdateScrollBar finds more rows than fit.
    m_wndScroll.hide();
}

CSelectorListDlg::~CSelectorListDlg() = default;

bool CSelectorListDlg::OnInitDialog() {
    try {
        // A skin that fails to load leaves an empty bitmap, and the bar then gets nullptr instead
        // of a bitmap.
        m_hScrollSkin = BmpFile::Load(programFolder_ + "skin/blue/scrollbar.bmp");
    } catch (const std::exception&) {
        m_hScrollSkin = Bitmap();
    }
    m_wndScroll.SetBitmap(m_hScrollSkin.IsEmpty() ? nullptr : &m_hScrollSkin);
    return true;
}

// Geometry.

Rect CSelectorListDlg::ListArea() const {
    // The list ends kBarSpace from the right edge, so clicks on the scroll bar strip never pick a
    // row.
    return {kFrameInset, kFrameInset, width() - kBarSpace, height() - kFrameInset};
}

Rect CSelectorListDlg::RowRect(int row) const {
    // Rows start 2 pixels inside the inner frame: with a row height of 20, row 2 begins at 4 + 2 +
    // 40 = 46.
    const int top = kFrameInset + 2 + row * m_nRowHeight;
    return {kFrameInset + 2, top, width() - kFrameInset - 20, top + m_nRowHeight};
}

int CSelectorListDlg::RowAt(Point point) const {
    // RowRect lays rows out as if unscrolled, so the point is shifted down by the scroll offset
    // first.
    const Point inList{point.x, point.y + m_nScrollOffset};
    // Only the rows the list holds: a point below a short list lies on no row.
    for (int row = 0; row < RowCount(); ++row)
        if (RowRect(row).Contains(inList.x, inList.y)) return row;
    return -1;
}

void CSelectorListDlg::EnsureSelectionVisible() {
    const int visibleRows = ListHeight() / m_nRowHeight;
    // With 5 visible rows, selecting row 7 gives offset (7 - 5 + 1) rows, so rows 3 to 7 show; any
    // selection in the first five rows resets the offset to 0.
    m_nScrollOffset =
        (m_nSelected + 1) * m_nRowHeight > visibleRows * m_nRowHeight ? (m_nSelected - visibleRows + 1) * m_nRowHeight : 0;
    m_nTopRow = m_nScrollOffset / m_nRowHeight;
}

void CSelectorListDlg::UpdateScrollBar() {
    m_wndScroll.setGeometry(width() - kBarSpace, kFrameInset + 1, kBarWidth, ListHeight() - 2);
    const int visible = VisibleHeight();
    const int total = RowCount() * m_nRowHeight;
    // The bar appears only when the rows' total height exceeds the visible height.
    if (total > visible) {
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        info.nMin = 0;
        info.nMax = total;
        info.nPage = static_cast<UINT>(visible);
        info.nPos = m_nScrollOffset;
        // A wParam of 1 makes the bar redraw with the new range and position.
        SendMessage(m_wndScroll.Handle(), SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info));
        m_wndScroll.show();
    } else {
        m_wndScroll.hide();
    }
}

void CSelectorListDlg::SetBarPosition(int position) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SendMessage(m_wndScroll.Handle(), SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info));
}

// Messages.

LRESULT CSelectorListDlg::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const Point point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_ACTIVATE: OnActivate(LOWORD(wParam) != WA_INACTIVE); return 0;
        // Paint covers the whole client area, so the background is not erased first.
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN: OnLButtonDown(point); return 0;
        case WM_LBUTTONUP: OnLButtonUp(point); return 0;
        case WM_MOUSEMOVE: OnSetCursor(point); return 0;
        case WM_VSCROLL: OnVScroll(LOWORD(wParam), static_cast<HWND>(lParam)); return 0;
        case WM_HELP: return 1;  // F1 does nothing here
        default: return CustomDrawnWidget::WndProc(message, wParam, lParam);
    }
}

void CSelectorListDlg::changeEvent(QEvent* event) {
    CustomDrawnWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        WndProc(WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
}

void CSelectorListDlg::OnActivate(bool active) {
    // Only deactivation matters: clicking anywhere else gives focus back to the owner and hides
    // the list.
    if (active) return;
    if (owner_) owner_->setFocus(Qt::OtherFocusReason);
    hide();
    // The status line repaints over the place the list covered.
    if (QWidget* status = owner_ ? FindControl(owner_, IDC_STATUS_LINE) : nullptr) {
        status->hide();
        status->show();
    }
}

void CSelectorListDlg::OnSetCursor(Point point) {
    SetCursorShape(ListArea().Contains(point.x, point.y) ? CursorShape::Hand : CursorShape::Arrow);
}

void CSelectorListDlg::OnLButtonDown(Point point) {
    if (!ListArea().Contains(point.x, point.y)) return;
    // A press outside every row gives -1, which clears the selection.
    m_nSelected = RowAt(point);
    Invalidate();
}

void CSelectorListDlg::OnLButtonUp(Point point) {
    if (!ListArea().Contains(point.x, point.y)) return;
    hide();
    // The window hides before the callback, and a selection of -1 reports nothing.
    if (m_nSelected >= 0) OnRowChosen(m_nSelected);
}

void CSelectorListDlg::OnVScroll(int code, HWND bar) {
    if (bar != m_wndScroll.Handle()) return;
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    SendMessage(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
    const int page = static_cast<int>(info.nPage);
    int position = info.nPos;
    switch (code) {
        case SB_LINEUP:
        // Line steps move a whole page, the same as page steps.
        case SB_PAGEUP: position -= page; break;
        case SB_LINEDOWN:
        case SB_PAGEDOWN: position += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            position = info.nTrackPos;
            SetBarPosition(position);
            break;
        default: return;
    }
    // The upper bound is nMax - nMin - page + 1: with a total of 200 and a page of 100 it is 101,
    // which the next line rounds to 100 for a row height of 20.
    position = std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - info.nMin - page + 1));
    // Rounding down to a whole row keeps the top row from ever being partly hidden.
    position = position / m_nRowHeight * m_nRowHeight;
    m_nScrollOffset = position;
    SetBarPosition(position);
    const int top = position / m_nRowHeight;
    // The list repaints only when the first shown row actually changes.
    if (top != m_nTopRow) {
        m_nTopRow = top;
        Invalidate();
    }
}

// Painting.

void CSelectorListDlg::Paint(DeviceContext& dc, const Rect&) {
    const Rect client{0, 0, width(), height()};
    // Drawing into the memory context and copying it in one BitBlt keeps partial frames off the
    // screen.
    CRealMemDC memory(&dc, client.Width(), client.Height());
    memory.FillRect(client, Brush::SolidColor(m_crBack));
    memory.FrameRect(client, Brush::SolidColor(m_crFrame));
    memory.FrameRect({kFrameInset, kFrameInset, client.right - kFrameInset, client.bottom - kFrameInset},
                     Brush::SolidColor(m_crInnerFrame));
    DrawRows(memory);
    dc.BitBlt(0, 0, client.Width(), client.Height(), memory, 0, 0);
}

void CSelectorListDlg::DrawRows(DeviceContext& dc) {
    // The font and the icon are made on the first paint and kept for later ones; a missing icon
    // file leaves the icon empty and the text starts further left.
    if (!font_) {
        LogFont lf;
        lf.faceName = "Arial";
        lf.height = -14;
        lf.weight = 700;
        lf.charset = 1;
        lf.quality = FontQuality::Antialiased;  // screen text
        font_ = Font::Create(lf);
    }
    if (!iconLoaded_) {
        icon_ = LoadSkinPicture(programFolder_ + "skin/blue/moduleselectionicon.png");
        iconLoaded_ = true;
    }
    auto previous = dc.SelectFont(font_);
    dc.SetTextColor(m_crText);
    dc.SetBkMode(BackgroundMode::Transparent);
    const int visible = VisibleHeight();
    const int firstShown = m_nScrollOffset / m_nRowHeight;
    const int iconLeft = kFrameInset + kIconLeft;
    const int iconWidth = icon_.IsEmpty() ? 0 : icon_.Width();
    for (int i = 0; i < RowCount(); ++i) {
        // Rows scrolled above the top are skipped, and the loop stops at the first row that would
        // not fit completely.
        if ((i + 1) * m_nRowHeight <= m_nScrollOffset) continue;
        if ((i + 1) * m_nRowHeight - m_nScrollOffset > visible) break;
        // Subtracting firstShown places the first visible row at the top of the list.
        const Rect row = RowRect(i - firstShown);
        if (i == m_nSelected) dc.FillRect(row, Brush::SolidColor(kSelectedRow));
        if (iconWidth > 0)
            AlphaBlend(dc, iconLeft, row.top + (m_nRowHeight - icon_.Height()) / 2, iconWidth, icon_.Height(), icon_, 0,
                       0, iconWidth, icon_.Height());
        Rect text{iconLeft + iconWidth + kTextGap, row.top, row.right, row.bottom};
        dc.DrawText(Utf8ToUtf16(RowText(i)), text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
    // The previous font is restored so the caller's context is left as it was.
    dc.SelectFont(previous);
}

}  // namespace configtool
