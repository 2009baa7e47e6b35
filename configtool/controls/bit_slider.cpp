/*
 * Turns a QSlider into a bitmap-drawn slider: a separate thumb window shows one frame of a bitmap
 * strip over the slider's native handle, and the channel is painted from a filled and an empty
 * bitmap into an off-screen image. Qt mouse events are recast as window messages and go through
 * WndProc, which may redraw the channel and records a press shift. DefaultMouse then hands them
 * back to QSlider with the position moved by that shift. Changes to value, orientation, size,
 * visibility and style re-place the thumb window, and the wheel is swallowed.
 */
#include "configtool/controls/bit_slider.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ui/bitmap_image.h"

using namespace platform;

namespace {

// Only the left and right buttons and Shift and Control are carried over; the middle button, Alt
// and other keys are dropped, so DefaultMouse never sees them.
WPARAM KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

// The widget-relative position is rounded to whole pixels and packed into the two halves of the
// parameter.
LPARAM PointParam(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return MAKELPARAM(p.x(), p.y());
}

}  // namespace

CBitSlider::CBitSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), MessageWindow(this) {}

// The channel bitmaps are deleted here only when m_bOwnsChannels is set; the thumb window goes
// with its unique_ptr.
CBitSlider::~CBitSlider() {
    if (m_bOwnsChannels) {
        delete m_pChannelFilled;
        delete m_pChannelEmpty;
    }
}

void CBitSlider::SetThumbBitmap(CBitmapStrip* strip) {
    // A null strip or a second call is ignored, so the thumb window is made once and its strip is
    // never replaced.
    if (!strip || m_thumb) return;
    m_thumb = std::make_unique<CBitWnd>(this);
    m_thumb->SetStrip(strip);
    // The thumb window takes the size of one strip frame; GetThumbRect places it from the native
    // handle.
    m_thumb->resize(strip->FrameWidth(), strip->FrameHeight());
    PlaceThumb();
    m_thumb->m_bForwardMouse = true;
    m_thumb->show();
}

// With a shape, the slider and its thumb window both show it (Hand as the pointing hand, any other
// as the arrow); nullopt restores the inherited cursor.
void CBitSlider::SetCursor(std::optional<CursorShape> cursor) {
    m_cursor = cursor;
    if (cursor)
        setCursor(cursor == CursorShape::Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    else
        unsetCursor();
    if (m_thumb) m_thumb->SetCursor(cursor);
}

// Asks the current style where it draws the handle for the present value, and turns QRect's x, y,
// width and height into left, top, right and bottom with exclusive right and bottom.
Rect CBitSlider::GetNativeThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect r = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// The picture's size is the thumb window's, or zero without one; across the slider's axis it
// starts at m_nThumbOffset, along it from the native handle's start.
Rect CBitSlider::GetThumbRect() const {
    const Rect s = GetNativeThumbRect();
    const int tw = m_thumb ? m_thumb->width() : 0, th = m_thumb ? m_thumb->height() : 0;
    if (orientation() == Qt::Vertical) {
        const int top = s.top + (th - s.Height()) / 2;
        return {m_nThumbOffset, top, m_nThumbOffset + tw, top + th};
    }
    const int left = s.left + (tw - s.Width()) / 2;
    return {left, m_nThumbOffset, left + tw, m_nThumbOffset + th};
}

void CBitSlider::PlaceThumb() {
    if (!m_thumb) return;
    const Rect t = GetThumbRect();
    m_thumb->setGeometry(t.left, t.top, t.Width(), t.Height());
}

// The filled bitmap runs from the top or left edge to the thumb's far edge, the empty one from
// that edge to the end. With thumbPlaced false the filled part stops at the thumb's near edge, so
// the band under the thumb is not redrawn.
void CBitSlider::DrawChannel(DeviceContext& dc, bool thumbPlaced) {
    if (!CanDraw()) return;
    const Rect c{0, 0, width(), height()};
    const Rect t = GetThumbRect();
    if (orientation() == Qt::Vertical) {
        m_pChannelFilled->Draw(&dc, 0, 0, c.Width(), thumbPlaced ? t.bottom : t.top, 0, 0);
        m_pChannelEmpty->Draw(&dc, 0, t.bottom, c.Width(), c.bottom - t.bottom, 0, t.bottom);
    } else {
        m_pChannelFilled->Draw(&dc, 0, 0, thumbPlaced ? t.right : t.left, c.Height(), 0, 0);
        m_pChannelEmpty->Draw(&dc, t.right, 0, c.right - t.right, c.Height(), t.right, 0);
    }
}

// Where the slider's thumb changes, the thumb window follows at once.

void CBitSlider::sliderChange(SliderChange change) {
    // Called after the base class has updated its state, so the handle rect that PlaceThumb reads
    // is current.
    QSlider::sliderChange(change);
    PlaceThumb();
}

void CBitSlider::setOrientation(Qt::Orientation orientation) {
    QSlider::setOrientation(orientation);
    PlaceThumb();
}

void CBitSlider::resizeEvent(QResizeEvent* event) {
    QSlider::resizeEvent(event);
    PlaceThumb();
}

void CBitSlider::showEvent(QShowEvent* event) {
    QSlider::showEvent(event);
    PlaceThumb();
}

void CBitSlider::changeEvent(QEvent* event) {
    QSlider::changeEvent(event);
    // A new style can place the handle differently.
    if (event->type() == QEvent::StyleChange) PlaceThumb();
}

void CBitSlider::paintEvent(QPaintEvent*) {
    if (!CanDraw()) return;  // the background stays as it is
    // The off-screen image is remade when the widget size changes, at least 1 by 1 so a zero-size
    // widget still has one, and is then redrawn in full.
    if (m_screen.Width() != width() || m_screen.Height() != height()) {
        m_screen.Create(std::max(width(), 1), std::max(height(), 1), 32);
        m_bShowScreen = false;
    }
    // A frame prepared by ShowChannelBeforeMove is shown as it is, once; the flag is then cleared
    // so the next paint redraws the channel.
    if (!m_bShowScreen) {
        DeviceContext dc(m_screen);
        DrawChannel(dc, true);
    }
    m_bShowScreen = false;
    QPainter painter(this);
    painter.drawImage(0, 0, ToQImage(m_screen));
}

void CBitSlider::ShowChannelBeforeMove() {
    // Skipped when the image does not match the widget size, since paintEvent would discard it.
    // repaint runs paintEvent at once, which shows this frame unchanged.
    if (!CanDraw() || m_screen.Width() != width() || m_screen.Height() != height()) return;
    DeviceContext dc(m_screen);
    DrawChannel(dc, false);
    m_bShowScreen = true;
    repaint();
}

// Messages.

LRESULT CBitSlider::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            // The channel is redrawn before QSlider moves the handle.
            ShowChannelBeforeMove();
            DefaultMouse(message, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            // The full redraw after the release replaces any partial frame left by moves.
            update();
            DefaultMouse(message, wParam, lParam);
            return 0;
        case WM_LBUTTONDOWN:
            // The shift comes from the press point before the press reaches QSlider, and is kept
            // until the release.
            m_nPressShift = PressShift(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            DefaultMouse(message, wParam, lParam);
            return 0;
        case WM_MOUSEWHEEL: return 1;  // the wheel does nothing
        default: return MessageWindow::WndProc(message, wParam, lParam);
    }
}

int CBitSlider::PressShift(QPoint at) const {
    if (!m_thumb) return 0;
    const Rect t = GetThumbRect();
    const Rect s = GetNativeThumbRect();
    const bool vertical = orientation() == Qt::Vertical;
    const int p = vertical ? at.y() : at.x();
    const int tStart = vertical ? t.top : t.left, tLength = vertical ? t.Height() : t.Width();
    const int sStart = vertical ? s.top : s.left, sLength = vertical ? s.Height() : s.Width();
    if (tLength <= 0 || sLength <= 0) return 0;
    // Example: picture at 30 with length 40, native handle at 45 with length 10, press at 60: 45 +
    // 30 * 10 / 40 = 52, so the shift is -8 and QSlider starts a drag at 52.
    if (p >= tStart && p < tStart + tLength) {
        // The same place of the slider's own thumb: the drag starts where the press is.
        return sStart + (p - tStart) * sLength / tLength - p;
    }
    // Beside the picture: as far from the slider's own thumb, within the slider and never
    // on that thumb, so that the slider pages toward the press.
    const int length = vertical ? height() : width();
    // Moves the press by the distance between the two centres, doubled to keep halves. With the
    // numbers above, (90 + 10 - 60 - 40) / 2 = 0, so a press at 10 stays at 10.
    int q = std::clamp(p + (2 * sStart + sLength - 2 * tStart - tLength) / 2, 0, std::max(length - 1, 0));
    // A press mapped onto the native handle would start a drag, so it goes just outside the handle
    // on the press's side.
    if (q >= sStart && q < sStart + sLength) q = p < tStart ? sStart - 1 : sStart + sLength;
    return q - p;
}

void CBitSlider::DefaultMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    // Held down, the mouse counts where the press was shifted to (see PressShift).
    const int shift = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || (wParam & MK_LBUTTON) ? m_nPressShift : 0;
    const bool vertical = orientation() == Qt::Vertical;
    const QPointF at(GET_X_LPARAM(lParam) + (vertical ? 0 : shift), GET_Y_LPARAM(lParam) + (vertical ? shift : 0));
    if (message == WM_LBUTTONUP) m_nPressShift = 0;
    Qt::MouseButtons held;
    if (wParam & MK_LBUTTON) held |= Qt::LeftButton;
    if (wParam & MK_RBUTTON) held |= Qt::RightButton;
    Qt::KeyboardModifiers modifiers;
    if (wParam & MK_SHIFT) modifiers |= Qt::ShiftModifier;
    if (wParam & MK_CONTROL) modifiers |= Qt::ControlModifier;
    switch (message) {
        case WM_LBUTTONDOWN: {
            // A press event's buttons include the pressed one, hence the added LeftButton.
            QMouseEvent e(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, held | Qt::LeftButton,
                          modifiers);
            QSlider::mousePressEvent(&e);
            break;
        }
        case WM_LBUTTONUP: {
            QMouseEvent e(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, held, modifiers);
            QSlider::mouseReleaseEvent(&e);
            break;
        }
        // Any other message reaches QSlider as a move with no button of its own.
        default: {
            QMouseEvent e(QEvent::MouseMove, at, mapToGlobal(at), Qt::NoButton, held, modifiers);
            QSlider::mouseMoveEvent(&e);
            break;
        }
    }
}

void CBitSlider::mousePressEvent(QMouseEvent* event) {
    // Other buttons skip the message path and so get no press shift.
    if (event->button() != Qt::LeftButton) return QSlider::mousePressEvent(event);
    WndProc(WM_LBUTTONDOWN, KeyFlags(event->buttons(), event->modifiers()), PointParam(event));
}

void CBitSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QSlider::mouseReleaseEvent(event);
    WndProc(WM_LBUTTONUP, KeyFlags(event->buttons(), event->modifiers()), PointParam(event));
}

void CBitSlider::mouseMoveEvent(QMouseEvent* event) {
    WndProc(WM_MOUSEMOVE, KeyFlags(event->buttons(), event->modifiers()), PointParam(event));
}

// Accepting keeps the wheel from reaching the parent as well.
void CBitSlider::wheelEvent(QWheelEvent* event) { event->accept(); }

bool CBitSlider::event(QEvent* event) {
    // The thumb window's tooltip requests come here too, as it has no tooltip of its own.
    if (event->type() == QEvent::ToolTip) {
        // An unset callback or empty text hides any shown tooltip. The event is taken either way,
        // so QSlider's own tooltip handling never runs.
        const std::string text = m_toolTipText ? m_toolTipText() : std::string();
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(text), this);
        return true;
    }
    return QSlider::event(event);
}
