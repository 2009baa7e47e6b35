#include "configtool/pages/play_wnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <algorithm>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/basic_setting.h"
#include "platform/gdi/brush.h"
#include "platform/ui/input_state.h"

using namespace platform;

namespace configtool {

namespace {

constexpr int kFrame = 5;         // width of the frame's ring
constexpr int kEdgeZone = 2;      // outer pixels of the ring that resize
constexpr int kMinimumDrag = 5;   // narrowest frame while an edge is dragged
constexpr int kMinimumSize = 12;  // narrower than this on release becomes 11
constexpr COLORREF kFrameColour = 0x0000FF;

constexpr Qt::WindowFlags kFloatingFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// The rubber band: a dotted outline in a window of its own, so that nothing is drawn on the
// desktop itself. Like the frame, the window covers only the part of the outline on the
// desktop.
class RubberBandWindow : public QWidget {
public:
    RubberBandWindow() : QWidget(nullptr, kFloatingFlags | Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

    void ShowAt(const QRect& rect, const QRect& desktop) {
        const QRect part = rect.intersected(desktop);
        if (part.isEmpty()) {
            hide();
            return;
        }
        setGeometry(part);
        outline_ = rect.translated(-part.topLeft());
        setMask(QRegion(outline_).subtracted(QRegion(outline_.adjusted(1, 1, -1, -1))));
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(outline_.adjusted(0, 0, -1, -1));
    }

private:
    QRect outline_;  // the whole outline in the window's coordinates
};

}  // namespace

void SetFrameWindowRegion(const QRect& rect, QWidget* window) {
    if (!window) return;
    const QRegion outer(rect);
    window->setMask(outer.xored(QRegion(rect.adjusted(kFrame, kFrame, -kFrame, -kFrame))));
    window->update();
}

CPlayWnd::CPlayWnd(MainDialogState& dlg, QWidget* owner)
    : dlg_(dlg), rubber_(std::make_unique<RubberBandWindow>()) {
    setParent(owner, kFloatingFlags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
}

CPlayWnd::~CPlayWnd() {
    if (m_bDragging) ReleaseCapture();
}

void CPlayWnd::Create(const QRect& rect, const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        m_nScreenWidth = screen->geometry().width();
        m_nScreenHeight = screen->geometry().height();
    }
    m_rcFrame = rect;
    ShowFramePart();
}

void CPlayWnd::PlaceFrame(const QRect& rect) {
    m_rcFrame = rect;
    ShowFramePart();
}

QRect CPlayWnd::Desktop() const {
    if (m_nScreenWidth <= 0 || m_nScreenHeight <= 0) return m_rcFrame;
    return QRect(-kFrame, -kFrame, m_nScreenWidth + 2 * kFrame, m_nScreenHeight + 2 * kFrame);
}

void CPlayWnd::ShowFramePart() {
    const QRect part = m_rcFrame.intersected(Desktop());
    if (part.isEmpty()) {
        hide();
        return;
    }
    setGeometry(part);
    show();
    raise();
    SetFrameWindowRegion(FrameInWindow(), this);
}

void CPlayWnd::Paint(DeviceContext& dc, const Rect& rect) {
    (void)rect;
    const Brush red = Brush::SolidColor(kFrameColour);
    const QRect frame = FrameInWindow();
    const int left = frame.left();
    const int top = frame.top();
    const int right = left + frame.width();
    const int bottom = top + frame.height();
    dc.FillRect({left, top, right, top + m_nFrameHeight}, red);
    dc.FillRect({left, bottom - m_nFrameHeight, right, bottom}, red);
    dc.FillRect({left, top, left + m_nFrameWidth, bottom}, red);
    dc.FillRect({right - m_nFrameWidth, top, right, bottom}, red);
}

LRESULT CPlayWnd::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const QPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_LBUTTONDOWN: OnLButtonDown(point); return 0;
        case WM_LBUTTONUP: OnLButtonUp(); return 0;
        case WM_MOUSEMOVE:
            // The cursor shape follows the part under it until a drag captures the mouse.
            if (!m_bDragging) OnSetCursor(point);
            OnMouseMove(point);
            return 0;
        default: break;
    }
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}

void CPlayWnd::OnSetCursor(QPoint client) {
    const QPoint point = FramePoint(client);
    const int w = m_rcFrame.width();
    const int h = m_rcFrame.height();
    const auto inside = [&](int left, int top, int right, int bottom) {
        return point.x() >= left && point.x() < right && point.y() >= top && point.y() < bottom;
    };
    if (inside(0, 0, kEdgeZone, h)) {
        m_nDragPart = kLeft;
        SetCursorShape(CursorShape::SizeWE);
    } else if (inside(w - kEdgeZone, 0, w, h)) {
        m_nDragPart = kRight;
        SetCursorShape(CursorShape::SizeWE);
    } else if (inside(kEdgeZone, 0, w - kEdgeZone, kEdgeZone)) {
        m_nDragPart = kTop;
        SetCursorShape(CursorShape::SizeNS);
    } else if (inside(kEdgeZone, h - kEdgeZone, w - kEdgeZone, h)) {
        m_nDragPart = kBottom;
        SetCursorShape(CursorShape::SizeNS);
    } else {
        m_nDragPart = kMove;
        SetCursorShape(CursorShape::SizeAll);
    }
}

void CPlayWnd::DrawRubber(const QRect& rect) {
    auto* band = static_cast<RubberBandWindow*>(rubber_.get());
    if (rect.isEmpty())
        band->hide();
    else
        band->ShowAt(rect, Desktop());
}

void CPlayWnd::OnLButtonDown(QPoint client) {
    if (m_nDragPart == kNone) OnSetCursor(client);
    m_bDragging = true;
    SetCapture(Handle());
    if (m_nDragPart != kMove) DrawRubber(m_rcFrame);
    m_rcRubber = m_rcFrame;
    m_ptPress = FramePoint(client);
}

void CPlayWnd::OnMouseMove(QPoint client) {
    if (!m_bDragging) return;
    const QPoint point = FramePoint(client);
    const int dx = point.x() - m_ptPress.x();
    const int dy = point.y() - m_ptPress.y();
    const int w = m_rcFrame.width();
    const int h = m_rcFrame.height();
    if (m_nDragPart != kMove) {
        // Client edges (left, top, right, bottom exclusive), one of them dragged.
        int left = 0, top = 0, right = w, bottom = h;
        switch (m_nDragPart) {
            // The left and top edges stop where moves stop, 5 pixels beyond the screen: the
            // display area cannot start before the video source's first pixel.
            case kLeft: left = std::min(std::max(left + dx, -kFrame - m_rcFrame.x()), right - kMinimumDrag); break;
            case kRight: right = std::max(right + dx, left + kMinimumDrag); break;
            case kTop: top = std::min(std::max(top + dy, -kFrame - m_rcFrame.y()), bottom - kMinimumDrag); break;
            case kBottom: bottom = std::max(bottom + dy, top + kMinimumDrag); break;
            default: break;
        }
        m_rcRubber = QRect(m_rcFrame.x() + left, m_rcFrame.y() + top, right - left, bottom - top);
        DrawRubber(m_rcRubber);
        UpdateBasicPage(m_rcRubber);
        return;
    }
    int left = m_rcFrame.left() + dx;
    int top = m_rcFrame.top() + dy;
    // A frame larger than the screen cannot keep both limits: its left and top edges, where
    // the display area starts, stop first.
    if (left + w >= m_nScreenWidth + kFrame + 1) {
        left = m_nScreenWidth + kFrame - w;
        m_ptPress.setX(point.x());
    }
    if (left < -kFrame) {
        left = -kFrame;
        m_ptPress.setX(point.x());
    }
    if (top + h >= m_nScreenHeight + kFrame + 1) {
        top = m_nScreenHeight + kFrame - h;
        m_ptPress.setY(point.y());
    }
    if (top < -kFrame) {
        top = -kFrame;
        m_ptPress.setY(point.y());
    }
    m_rcFrame.moveTo(left, top);
    ShowFramePart();
    UpdateBasicPage(m_rcFrame);
}

void CPlayWnd::OnLButtonUp() {
    ReleaseCapture();
    if (!m_bDragging) return;
    QRect target = m_rcFrame;
    if (m_nDragPart != kMove) {
        DrawRubber(QRect());
        QRect band = m_rcRubber;
        // Never narrower or lower than 11: an inner sign size of at least 1.
        // (QRect's setLeft and setTop keep the opposite edge where it is.)
        if (band.width() < kMinimumSize) {
            if (m_nDragPart == kLeft) band.setLeft(band.x() + band.width() - (kMinimumSize - 1));
            if (m_nDragPart == kRight) band.setWidth(kMinimumSize - 1);
        }
        if (band.height() < kMinimumSize) {
            if (m_nDragPart == kTop) band.setTop(band.y() + band.height() - (kMinimumSize - 1));
            if (m_nDragPart == kBottom) band.setHeight(kMinimumSize - 1);
        }
        m_rcRubber = band;
        target = band;
        // The page takes the area the frame now shows, which the card is then given.
        UpdateBasicPage(target);
    }
    m_rcFrame = target;
    ShowFramePart();
    m_bDragging = false;
    const CardOperation operation(dlg_, CardOperation::AtEnd::KeepCancel);
    if (operation.Taken()) {
        SendDisplayArea();
        return;
    }
    // A transaction runs: the area waits in the record, and the main dialog's idle pass
    // writes the base block once the transaction has ended.
    if (!StoreDisplayArea() || !dlg_.ChangeMayReachCard()) return;
    dlg_.m_bBaseWritePending = 1;
    dlg_.SetStatusText(MainDialogState::kChangeHeld);
}

bool CPlayWnd::StoreDisplayArea() {
    if (dlg_.m_nCurrentTab == 1 && m_pBasicPage) m_pBasicPage->UpdateData(true);
    if (!m_pBasicPage || m_pBasicPage->SaveToConfig()) return true;
    // Nothing is sent: the page and the frame go back to the area the card has.
    dlg_.SetStatusText(CardTransactions::kNotSentZeroMaxBrightness);
    m_pBasicPage->LoadFromConfig();
    return false;
}

void CPlayWnd::UpdateBasicPage(const QRect& rect) {
    if (!m_pBasicPage) return;
    m_pBasicPage->m_nDisplayX = rect.left() + kFrame;
    m_pBasicPage->m_nDisplayY = rect.top() + kFrame;
    m_pBasicPage->m_nSignWidth = std::max(1, rect.width() - 2 * kFrame);
    m_pBasicPage->m_nSignHeight = std::max(1, rect.height() - 2 * kFrame);
    m_pBasicPage->UpdateData(false);
}

int CPlayWnd::SendDisplayArea() {
    if (!StoreDisplayArea()) return 0;
    // The area stays in the record for a later send.
    if (!dlg_.ChangeMayReachCard()) return 0;
    dlg_.SetStatusString(214);
    const CardTarget target = dlg_.Target();
    const TransactionLink link(dlg_, target);
    PackSystemConfigureParam(&dlg_.m_Config, dlg_.m_ConfigImage.data());
    // A port that does not open (another program may hold it) is told, and nothing is sent.
    if (!link.OpenedOrSay()) return 0;
    const int16_t result = dlg_.m_wndCardControl.SetSystemConfigureParam(
        target.address, dlg_.m_ConfigImage.data(), static_cast<int16_t>(kBaseBlockSize));
    int sent = 0;
    switch (result) {
        case 0:
            dlg_.SetStatusString(215);
            sent = 1;
            break;
        case -6: dlg_.SetStatusString(223); break;
        case -7: dlg_.SetStatusString(224); break;
        default:
            dlg_.m_bDeviceConnected = 0;
            dlg_.SetStatusString(216);
            break;
    }
    return sent;
}

}  // namespace configtool
