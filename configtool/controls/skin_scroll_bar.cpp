/*
 * Runs a self-drawn scroll bar. SBM_SETSCROLLINFO stores range, page and position in m_si, and
 * Layout turns them and the length from WM_SIZE into pixel spans that HitTest and DrawBar both
 * read. A press on the thumb starts a drag that moves only nTrackPos; a press elsewhere sends its
 * code and arms the delay timer, which hands over to the repeat timer. Each look is a skin row
 * kept per arrow and thumb, changed through SetRow so it repaints.
 */
#include "configtool/controls/skin_scroll_bar.h"

#include <algorithm>

#include "platform/ui/input_state.h"
#include "platform/ui/mouse_tracking.h"

using namespace platform;

namespace {

// Skin rows, one per look of a part.
constexpr int kNormal = 0, kHot = 1, kPressed = 2;
constexpr int kCapLength = 3;  // the ends of the thumb that are never tiled

// Only the arrows and the thumb have a row of their own; the track areas are always drawn from row
// 0.
bool HasLook(int part) {
    return part == CSkinScrollBar::kLineUp || part == CSkinScrollBar::kLineDown || part == CSkinScrollBar::kThumb;
}

}  // namespace

CSkinScrollBar::CSkinScrollBar(bool vertical, QWidget* parent) : m_bVertical(vertical) {
    setParent(parent);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);  // no skin: the parent shows through
}

void CSkinScrollBar::SetBitmap(const Bitmap* skin) {
    m_hSkin = skin;
    // Cells are square: a 144 x 48 skin gives W 16 and rows 16 high. No skin gives 0, which leaves
    // the size alone and makes DrawBar draw nothing.
    m_nCell = skin ? skin->Width() / 9 : 0;
    m_nSkinRowHeight = skin ? skin->Height() / 3 : 0;
    setAttribute(Qt::WA_OpaquePaintEvent, skin != nullptr);
    if (m_nCell > 0) {
        if (m_bVertical)
            resize(m_nCell, height());
        else
            resize(width(), m_nCell);
    }
    Invalidate();
}

// Geometry.

CSkinScrollBar::Geometry CSkinScrollBar::Layout(bool forDrawing) const {
    // Traced with W 16, length 200, range 0 to 99, page 10, position 45: track 168, thumb max(6,
    // 10 * 168 / 100) = 16, arrow 16, free 152, steps 90, offset 45 * 152 / 90 = 76, so the thumb
    // spans 92 to 108.
    Geometry g;
    // Long long so page * track and position * free stay exact for any int range.
    const long long W = m_nCell, range = static_cast<long long>(m_si.nMax) - m_si.nMin;
    const long long page = m_si.nPage;
    g.length = m_nLength;
    g.track = static_cast<int>(std::max(0LL, g.length - 2 * W));
    // An empty or inverted range, or a page larger than it, has no thumb.
    const bool sound = range + 1 > 0 && page <= range + 1;
    // A track under 6 pixels has no thumb, so the 6-pixel minimum always fits in the track.
    if (sound && g.track >= 6) {
        g.thumb = std::max(6, static_cast<int>(page * g.track / (range + 1)));
        if (forDrawing && page == range + 1) g.thumb = 0;
    }
    // Shorter than two cells, the bar has no track and each arrow takes half its length.
    g.arrow = g.track == 0 ? g.length / 2 : static_cast<int>(W);
    const long long free = g.track - g.thumb, steps = range - page + 1;
    // Nothing to scroll: the thumb, or its empty gap, sits in the middle of the track.
    if (steps <= 0) {
        g.offset = static_cast<int>(free / 2);
    } else {
        // While dragging the thumb follows nTrackPos; -1 means no drag.
        const long long p = m_si.nTrackPos != -1 ? m_si.nTrackPos : m_si.nPos;
        g.offset = static_cast<int>(std::clamp((p - m_si.nMin) * free / steps, 0LL, free));
    }
    return g;
}

int CSkinScrollBar::HitTest(Point point) const {
    const int at = Along(point);
    // Beyond the far end still counts as line down; only negative coordinates miss.
    if (at < 0) return kNone;
    const Geometry g = Layout();
    if (at < g.arrow) return kLineUp;
    if (at < g.arrow + g.offset) return kPageUp;
    if (at < g.arrow + g.offset + g.thumb) return kThumb;
    if (at < g.length - g.arrow) return kPageDown;
    return kLineDown;
}

Rect CSkinScrollBar::Span(int from, int to) const {
    return m_bVertical ? Rect{0, from, m_nCell, to} : Rect{from, 0, to, m_nCell};
}

Rect CSkinScrollBar::PartRect(int part, const Geometry& g) const {
    const int thumbAt = g.arrow + g.offset;
    switch (part) {
        case kLineUp: return Span(0, g.arrow);
        case kPageUp: return Span(g.arrow, thumbAt);
        case kThumb: return Span(thumbAt, thumbAt + g.thumb);
        case kPageDown: return Span(thumbAt + g.thumb, g.length - g.arrow);
        case kLineDown: return Span(g.length - g.arrow, g.length);
        default: return {};
    }
}

// Drawing.

void CSkinScrollBar::Paint(DeviceContext& dc, const Rect&) { DrawBar(dc); }

void CSkinScrollBar::DrawBar(DeviceContext& dc) {
    if (!m_hSkin || m_nCell <= 0) return;
    const int first = m_bVertical ? 0 : 4;  // the skin's columns for this orientation
    const Geometry g = Layout(true);
    const int W = m_nCell;
    // Arrows are drawn in their current look's row.
    DrawCell(dc, first + 0, m_nUpRow, PartRect(kLineUp, g));
    DrawCell(dc, first + 1, m_nDownRow, PartRect(kLineDown, g));
    if (g.thumb > 0) DrawThumb(dc, first + 2, m_nThumbRow, PartRect(kThumb, g));
    const Rect track{(first + 3) * W, 0, (first + 4) * W, W};
    Tile(dc, track, PartRect(kPageUp, g));
    Tile(dc, track, PartRect(kPageDown, g));
}

void CSkinScrollBar::DrawCell(DeviceContext& dc, int column, int row, const Rect& to) {
    const int W = m_nCell;
    if (to.IsEmpty()) return;
    // A full-size part is copied; a smaller one, such as arrows sharing a short bar, is squeezed
    // from the whole cell.
    if (to.Width() == W && to.Height() == W)
        dc.BitBlt(to.left, to.top, W, W, *m_hSkin, column * W, row * W);
    else
        dc.StretchBlt(to.left, to.top, to.Width(), to.Height(), *m_hSkin, column * W, row * W, W, W);
}

void CSkinScrollBar::Tile(DeviceContext& dc, const Rect& from, const Rect& to) {
    if (from.IsEmpty()) return;
    // The last copy in each row and column is cut to what is left of the target.
    for (int y = to.top; y < to.bottom; y += from.Height())
        for (int x = to.left; x < to.right; x += from.Width())
            dc.BitBlt(x, y, std::min(from.Width(), to.right - x), std::min(from.Height(), to.bottom - y), *m_hSkin,
                      from.left, from.top);
}

void CSkinScrollBar::DrawThumb(DeviceContext& dc, int column, int row, const Rect& to) {
    // Both caps copied, the middle of the cell tiled between them.
    const int W = m_nCell, cx = column * W, cy = row * W, cap = std::min(kCapLength, W / 2);
    if (m_bVertical) {
        dc.BitBlt(to.left, to.top, W, cap, *m_hSkin, cx, cy);
        dc.BitBlt(to.left, to.bottom - cap, W, cap, *m_hSkin, cx, cy + W - cap);
        Tile(dc, {cx, cy + cap, cx + W, cy + W - cap}, {to.left, to.top + cap, to.right, to.bottom - cap});
    } else {
        dc.BitBlt(to.left, to.top, cap, W, *m_hSkin, cx, cy);
        dc.BitBlt(to.right - cap, to.top, cap, W, *m_hSkin, cx + W - cap, cy);
        Tile(dc, {cx + cap, cy, cx + W - cap, cy + W}, {to.left + cap, to.top, to.right - cap, to.bottom});
    }
}

int& CSkinScrollBar::RowOf(int part) {
    switch (part) {
        case kLineUp: return m_nUpRow;
        case kLineDown: return m_nDownRow;
        case kThumb: return m_nThumbRow;
        default: return m_nNoRow;  // track areas have one look
    }
}

void CSkinScrollBar::SetRow(int part, int row) {
    // Track areas and kNone have no look, so hot tracking over them changes nothing; an unchanged
    // row skips the repaint.
    if (!HasLook(part) || RowOf(part) == row) return;
    RowOf(part) = row;
    Invalidate();
}

// Messages.

void CSkinScrollBar::Notify(int code, int pos) {
    // The code goes in the low word and the position in the high word; a line or page code carries
    // position 0.
    SendMessage(HandleOfWidget(parentWidget()), m_bVertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                static_cast<LPARAM>(Handle()));
}

LRESULT CSkinScrollBar::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const Point point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_LBUTTONDBLCLK: return 0;  // a double click does nothing
        case SBM_SETSCROLLINFO: {
            const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
            if (!info) return 0;
            if (info->fMask & SIF_PAGE) m_si.nPage = info->nPage;
            if (info->fMask & SIF_POS) m_si.nPos = info->nPos;
            if (info->fMask & SIF_RANGE) {
                m_si.nMin = info->nMin;
                m_si.nMax = info->nMax;
            }
            // A nonzero wParam repaints with the thumb back to normal; zero only stores the
            // values.
            if (wParam) {
                m_nThumbRow = kNormal;
                Invalidate();
            }
            return 1;
        }
        case SBM_GETSCROLLINFO: {
            auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
            if (!info) return 0;
            if (info->fMask & SIF_PAGE) info->nPage = m_si.nPage;
            if (info->fMask & SIF_POS) info->nPos = m_si.nPos;
            if (info->fMask & SIF_TRACKPOS) info->nTrackPos = m_si.nTrackPos;
            if (info->fMask & SIF_RANGE) {
                info->nMin = m_si.nMin;
                info->nMax = m_si.nMax;
            }
            return 1;
        }
        case WM_SIZE:
            m_nLength = m_bVertical ? HIWORD(static_cast<uintptr_t>(lParam)) : LOWORD(static_cast<uintptr_t>(lParam));
            return 0;
        case WM_LBUTTONDOWN: OnLButtonDown(point); return 0;
        case WM_MOUSEMOVE: OnMouseMove(point); return 0;
        case WM_LBUTTONUP: OnLButtonUp(point); return 0;
        case WM_TIMER: OnTimer(wParam); return 0;
        case WM_MOUSELEAVE:
            m_bTracking = false;
            // The pointer has gone: the hot part turns normal. A drag goes on under capture.
            if (!m_bDragging) OnMouseMove({-1, -1});
            return 0;
        default: return CustomDrawnWidget::WndProc(message, wParam, lParam);
    }
}

void CSkinScrollBar::OnLButtonDown(Point p) {
    // Capture keeps moves and the release coming when the pointer leaves the bar.
    SetCapture(Handle());
    m_ptLast = p;
    const int part = HitTest(p);
    if (part == kThumb) {
        m_ptDrag = p;
        m_bDragging = true;
        // A drag sends nothing until the thumb moves; it starts from the current position.
        m_si.nTrackPos = m_nDragStartPos = m_si.nPos;
        return;
    }
    if (part == kNone) return;
    m_nClickedPart = part;
    // The part number is its scroll code, so a press on the lower track sends SB_PAGEDOWN.
    Notify(part);
    SetTimer(Handle(), kDelayTimer, 500);
    m_bOutside = false;
    SetRow(part, kPressed);
}

void CSkinScrollBar::OnMouseMove(Point p) {
    m_ptLast = p;
    if (!m_bTracking && Along(p) >= 0) m_bTracking = TrackMouseEvent(Handle(), TME_LEAVE);
    if (m_bDragging) {
        const Geometry g = Layout();
        // Pixels moved scale by steps / free: with 90 steps over 152 free pixels, a drag of 76
        // pixels moves 45 positions from where the drag began.
        const long long d = Along(p) - Along(m_ptDrag), free = g.track - g.thumb;
        const long long steps = static_cast<long long>(m_si.nMax) - m_si.nMin - m_si.nPage + 1;
        const long long last = std::max<long long>(m_si.nMin, static_cast<long long>(m_si.nMax) - m_si.nPage + 1);
        const long long moved = free > 0 ? d * steps / free : 0;
        // Kept between nMin and the last position at which a full page still fits.
        const int pos = static_cast<int>(std::clamp(m_nDragStartPos + moved, static_cast<long long>(m_si.nMin), last));
        if (pos != m_si.nTrackPos) {
            m_si.nTrackPos = pos;
            m_nThumbRow = kPressed;
            Invalidate();
            Notify(SB_THUMBTRACK, pos);
        }
        return;
    }
    if (m_nClickedPart != kNone) {
        // Off the pressed part it looks normal and OnTimer sends nothing, but the timers keep
        // running, so coming back resumes the repeat.
        m_bOutside = !PartRect(m_nClickedPart, Layout()).Contains(p.x, p.y);
        SetRow(m_nClickedPart, m_bOutside ? kNormal : kPressed);
        return;
    }
    const int part = HitTest(p);
    if (part == m_nHotPart) return;
    SetRow(m_nHotPart, kNormal);
    SetRow(part, kHot);
    m_nHotPart = part;
}

void CSkinScrollBar::OnLButtonUp(Point p) {
    if (GetCapture() == Handle()) ReleaseCapture();
    m_ptLast = p;
    if (m_bDragging) {
        m_bDragging = false;
        // nPos is not changed here, so once nTrackPos is reset the thumb is drawn at nPos until
        // the owner sets a new one.
        Notify(SB_THUMBPOSITION, m_si.nTrackPos);
        m_si.nTrackPos = -1;
        const bool onThumb = HitTest(p) == kThumb;
        m_nThumbRow = onThumb ? kHot : kNormal;
        m_nHotPart = onThumb ? kThumb : kNone;
        Invalidate();
        return;
    }
    if (m_nClickedPart == kNone) return;
    // At most one of the two timers is running after a press on a non-thumb part.
    if (m_bRepeating) {
        KillTimer(Handle(), kRepeatTimer);
        m_bRepeating = false;
    } else {
        KillTimer(Handle(), kDelayTimer);
    }
    SetRow(m_nClickedPart, kNormal);
    m_nClickedPart = kNone;
}

void CSkinScrollBar::OnTimer(uintptr_t id) {
    if (id == kDelayTimer) {
        // The first expiry switches to the 100 ms timer and falls through to send one code now.
        m_bRepeating = true;
        KillTimer(Handle(), kDelayTimer);
        SetTimer(Handle(), kRepeatTimer, 100);
    } else if (id != kRepeatTimer) {
        return;
    }
    if (m_bOutside || m_nClickedPart == kNone) return;
    switch (m_nClickedPart) {
        case kLineUp:
            // Holding an arrow stops repeating once the position reaches that arrow's end.
            if (m_si.nPos == m_si.nMin)
                KillTimer(Handle(), kRepeatTimer);
            else
                Notify(SB_LINEUP);
            break;
        case kLineDown:
            if (m_si.nPos == m_si.nMax)
                KillTimer(Handle(), kRepeatTimer);
            else
                Notify(SB_LINEDOWN);
            break;
        default:  // a track area: until the thumb has come under the pointer
            // m_ptLast stands in for the pointer because timer messages carry none; once the thumb
            // reaches it, paging stops.
            if (HitTest(m_ptLast) == kThumb)
                KillTimer(Handle(), kRepeatTimer);
            else
                Notify(m_nClickedPart);
            break;
    }
}
