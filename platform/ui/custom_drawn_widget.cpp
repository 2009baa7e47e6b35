/*
 * Turns the Qt events of a widget that draws itself into Windows messages sent to WndProc, and
 * hosts the widget's scroll bars. Key events go through SendKey, which keeps the
 * Alt-with-keypad-digits state (altCode_, altDigits_, altOtherKey_) from one press to the next and
 * sends the key-down, key-up and character messages. Mouse and wheel events become mouse messages
 * with MK_* flags. Painting goes through backing_, which calls Paint with a device context the
 * size of ClientRect. Scroll bar widgets are made only when first needed; each Bar's info holds
 * the position the window set, and user actions come back as WM_HSCROLL or WM_VSCROLL.
 */
#include "platform/ui/custom_drawn_widget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QStyle>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ui/input_state.h"

namespace platform {

namespace {

// Builds the MK_* bits of a mouse message's wParam; Alt has no MK_ bit and is left out. For
// example, the left button held with Shift gives MK_LBUTTON | MK_SHIFT.
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

// Called before each message is sent, so that the modifier and button state noted is that of the
// event being delivered.
void NoteInput(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    NoteModifiers(modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier, modifiers & Qt::AltModifier);
    NoteMouseButtons(buttons & Qt::LeftButton, buttons & Qt::RightButton, buttons & Qt::MiddleButton);
}

// Arrow, and any value not listed, falls through to the arrow cursor.
Qt::CursorShape QtCursor(CursorShape shape) {
    switch (shape) {
        case CursorShape::IBeam: return Qt::IBeamCursor;
        case CursorShape::Wait: return Qt::WaitCursor;
        case CursorShape::Cross: return Qt::CrossCursor;
        case CursorShape::Hand: return Qt::PointingHandCursor;
        case CursorShape::SizeAll: return Qt::SizeAllCursor;
        case CursorShape::SizeWE: return Qt::SizeHorCursor;
        case CursorShape::SizeNS: return Qt::SizeVerCursor;
        case CursorShape::SizeNWSE: return Qt::SizeFDiagCursor;
        case CursorShape::SizeNESW: return Qt::SizeBDiagCursor;
        case CursorShape::No: return Qt::ForbiddenCursor;
        case CursorShape::Arrow: break;
    }
    return Qt::ArrowCursor;
}

// The character Windows gives a key whose Qt text may be empty.
int KeyChar(int vk) {
    // Backspace, Tab, Enter and Escape give 8, 9, 13 and 27; every other key gives 0, which makes
    // SendKey use the event's text instead.
    switch (vk) {
        case VK_BACK: return 8;
        case VK_TAB: return 9;
        case VK_RETURN: return 13;
        case VK_ESCAPE: return 27;
        default: return 0;
    }
}

}  // namespace

// StrongFocus lets both Tab and a click give the focus. Mouse tracking makes WM_MOUSEMOVE arrive
// without a button held. Input methods are enabled so that inputMethodEvent receives committed
// text.
CustomDrawnWidget::CustomDrawnWidget(QWidget* parent) : QWidget(parent), MessageWindow(this) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
}

CustomDrawnWidget::~CustomDrawnWidget() {
    // Gives up the mouse capture if this window still holds it, so that the capture does not
    // outlive the window.
    if (GetCapture() == Handle()) ReleaseCapture();
}

Rect CustomDrawnWidget::ClientRect() const {
    int w = width();
    int h = height();
    if (vert_.shown) w -= ScrollBarThickness();
    if (horz_.shown) h -= ScrollBarThickness();
    // For example, a 200x100 widget with a 16-pixel vertical bar gives 184x100. The size is held
    // at zero when the widget is smaller than its bars.
    return {0, 0, std::max(w, 0), std::max(h, 0)};
}

int CustomDrawnWidget::ScrollBarThickness() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void CustomDrawnWidget::Invalidate() { update(); }

void CustomDrawnWidget::InvalidateRect(const Rect& r) { update(QRect(r.left, r.top, r.Width(), r.Height())); }

Bitmap CustomDrawnWidget::PaintToBitmap() {
    const Rect client = ClientRect();
    // The bitmap is at least 1x1, so an empty client area still gives a bitmap; Paint gets the
    // whole client rectangle.
    Bitmap bitmap(std::max(client.Width(), 1), std::max(client.Height(), 1), 32);
    DeviceContext dc(bitmap);
    Paint(dc, client);
    return bitmap;
}

void CustomDrawnWidget::SetTransparent(bool on) {
    transparent_ = on;
    // A transparent widget cannot claim opaque painting, because what Paint leaves untouched must
    // show the parent.
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    update();
}

void CustomDrawnWidget::paintEvent(QPaintEvent* event) {
    // The corner lies outside the client area, so the backing copy does not cover it and it is
    // painted here.
    PaintScrollCorner();
    const Rect client = ClientRect();
    // backing_ draws the part that needs it into a surface of the client size; the callback always
    // returns true.
    backing_.Paint(*this, event->rect(), client.Width(), client.Height(), transparent_,
                   [this](DeviceContext& dc, const Rect& part) {
                       Paint(dc, part);
                       return true;
                   });
}

void CustomDrawnWidget::PaintScrollCorner() {
    // The square between two shown bars belongs to neither; the window's colour fills it.
    const Rect client = ClientRect();
    // Nothing to fill unless both bars are shown and the client area is really smaller than the
    // widget on both axes.
    if (!(horz_.shown && vert_.shown) || client.Width() >= width() || client.Height() >= height()) return;
    QPainter painter(this);
    painter.fillRect(QRect(client.Width(), client.Height(), width() - client.Width(), height() - client.Height()),
                     palette().window());
}

void CustomDrawnWidget::resizeEvent(QResizeEvent*) {
    // The bars are first placed at the new edges; WM_SIZE then tells the window its new client
    // size.
    LayoutScrollBars();
    SendSize();
}

void CustomDrawnWidget::SendSize() {
    const Rect client = ClientRect();
    // lParam carries the client size, not the widget's size, in its low and high words. wParam is
    // always SIZE_RESTORED.
    WndProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

bool CustomDrawnWidget::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Backtab are caught here because QWidget::event would otherwise use them to move
        // the focus before keyPressEvent sees them. WM_GETDLGCODE asks the window whether it wants
        // them.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const LRESULT code = WndProc(WM_GETDLGCODE, VK_TAB, 0);
            if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
                keyPressEvent(key);
            else  // the dialog's: it moves the focus, if there is anywhere to go
                focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            // Handled either way, so Qt does not move the focus a second time.
            return true;
        }
    }
    return QWidget::event(event);
}

void CustomDrawnWidget::keyPressEvent(QKeyEvent* event) { SendKey(event, true); }

void CustomDrawnWidget::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;  // Windows repeats only the key-down
    SendKey(event, false);
}

void CustomDrawnWidget::SendKey(QKeyEvent* event, bool down) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The keypad modifier tells the keypad's keys apart from the main keyboard's keys.
    const int vk = VirtualKeyFromQt(event->key(), mods & Qt::KeypadModifier);
    NoteInput(mods, QGuiApplication::mouseButtons());
    if (vk) NoteKeyState(vk, down);
    // The press of Alt itself counts as Alt held, whatever the modifiers report.
    const bool alt = (mods & Qt::AltModifier) || (vk == VK_MENU && down);
    const bool ctrl = mods & Qt::ControlModifier;
    // Ctrl together with Alt is sent as ordinary key messages, not system ones.
    const bool system = alt && !ctrl;
    const bool numpadDigit = vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9;
    // Repeat count 1 goes in bits 0-15 and the low byte of the scan code in bits 16-23.
    LPARAM lParam = 1 | (static_cast<LPARAM>(event->nativeScanCode() & 0xFF) << 16);
    if (alt) lParam |= kKeyContextAlt;
    event->accept();

    if (!down) {
        lParam |= kKeyPreviousDown | kKeyTransitionUp;
        if (vk == VK_MENU) {
            // Alt's release gives WM_KEYUP when digits were composed or another key was pressed
            // with it. The state is cleared before any message is sent. For example, Alt, Num6,
            // Num5 and then releasing Alt sends WM_KEYUP followed by WM_CHAR 65.
            const bool composed = altDigits_ > 0;
            const UINT message = (composed || altOtherKey_) ? WM_KEYUP : WM_SYSKEYUP;
            const uint32_t code = altCode_;
            altCode_ = 0;
            altDigits_ = 0;
            altOtherKey_ = false;
            WndProc(message, VK_MENU, lParam & ~kKeyContextAlt);
            if (composed) WndProc(WM_CHAR, code & 0xFFFF, 1);
            return;
        }
        // A key with no virtual-key code (vk 0) sends no message.
        if (vk) WndProc(system ? WM_SYSKEYUP : WM_KEYUP, vk, lParam);
        return;
    }

    // An auto-repeated press is marked as already down, as Windows marks it.
    if (event->isAutoRepeat()) lParam |= kKeyPreviousDown;
    if (vk == VK_MENU) {
        // Only a fresh Alt press starts a new code; Alt's own auto-repeat keeps the digits
        // gathered so far.
        if (!event->isAutoRepeat()) {
            altCode_ = 0;
            altDigits_ = 0;
            altOtherKey_ = false;
        }
    } else if (system && numpadDigit) {
        // Digits build a decimal number that stops at 0xFFFFFFFF instead of wrapping; 6 then 5
        // gives 65.
        altCode_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{altCode_} * 10 + (vk - VK_NUMPAD0), 0xFFFFFFFFu));
        ++altDigits_;
    } else if (alt) {
        // Any other key held with Alt cancels the code and turns Alt's release into WM_KEYUP.
        altOtherKey_ = true;
        altDigits_ = 0;
        altCode_ = 0;
    }
    // F10 gives WM_SYSKEYDOWN even without Alt.
    if (vk) WndProc(system || vk == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam);

    // The characters of the key.
    if (system && numpadDigit) return;  // part of an Alt code
    // With Ctrl (and not Alt) only letters give a character, their control code: Ctrl+C gives 'C'
    // - 'A' + 1 = 3. Other Ctrl keys give none.
    if (ctrl && !alt) {
        if (vk >= 'A' && vk <= 'Z') WndProc(WM_CHAR, static_cast<WPARAM>(vk - 'A' + 1), lParam);
        return;
    }
    // Delete produces no character, whatever text Qt reports for it.
    if (vk == VK_DELETE) return;
    if (const int special = KeyChar(vk)) {
        WndProc(system ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(special), lParam);
        return;
    }
    SendChars(event->text(), system ? WM_SYSCHAR : WM_CHAR);
}

void CustomDrawnWidget::SendChars(const QString& text, UINT message) {
    // One message per UTF-16 unit, with lParam 1 as the repeat count; a surrogate pair goes as two
    // messages.
    for (QChar unit : text) WndProc(message, unit.unicode(), 1);
}

void CustomDrawnWidget::inputMethodEvent(QInputMethodEvent* event) {
    // Only the committed text is sent; pre-edit text is not passed on.
    SendChars(event->commitString(), WM_CHAR);
    event->accept();
}

QVariant CustomDrawnWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The rectangle given by SetInputMethodCaret, which tells the input method where to put its
    // window.
    if (query == Qt::ImCursorRectangle) return QRect(imeCaret_.left, imeCaret_.top, imeCaret_.Width(), imeCaret_.Height());
    if (query == Qt::ImEnabled) return true;
    return QWidget::inputMethodQuery(query);
}

void CustomDrawnWidget::SetInputMethodCaret(const Rect& caret) {
    imeCaret_ = caret;
    // Tells the input method at once, so its window follows the caret without waiting for its next
    // query.
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void CustomDrawnWidget::SendMouse(QMouseEvent* event, UINT message) {
    NoteInput(event->modifiers(), event->buttons());
    // Mouse messages carry client coordinates.
    const QPoint p = event->position().toPoint();
    WndProc(message, MouseKeyFlags(event->buttons(), event->modifiers()), MAKELPARAM(p.x(), p.y()));
    event->accept();
}

void CustomDrawnWidget::mousePressEvent(QMouseEvent* event) {
    // Buttons other than these three are ignored, so Qt passes the event on to the parent.
    switch (event->button()) {
        case Qt::LeftButton: SendMouse(event, WM_LBUTTONDOWN); break;
        case Qt::RightButton: SendMouse(event, WM_RBUTTONDOWN); break;
        case Qt::MiddleButton: SendMouse(event, WM_MBUTTONDOWN); break;
        default: event->ignore(); break;
    }
}

void CustomDrawnWidget::mouseReleaseEvent(QMouseEvent* event) {
    switch (event->button()) {
        case Qt::LeftButton: SendMouse(event, WM_LBUTTONUP); break;
        case Qt::RightButton: SendMouse(event, WM_RBUTTONUP); break;
        case Qt::MiddleButton: SendMouse(event, WM_MBUTTONUP); break;
        default: event->ignore(); break;
    }
}

void CustomDrawnWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    switch (event->button()) {
        case Qt::LeftButton: SendMouse(event, WM_LBUTTONDBLCLK); break;
        case Qt::RightButton: SendMouse(event, WM_RBUTTONDBLCLK); break;
        case Qt::MiddleButton: SendMouse(event, WM_MBUTTONDBLCLK); break;
        default: event->ignore(); break;
    }
}

void CustomDrawnWidget::mouseMoveEvent(QMouseEvent* event) { SendMouse(event, WM_MOUSEMOVE); }

void CustomDrawnWidget::wheelEvent(QWheelEvent* event) {
    NoteInput(event->modifiers(), event->buttons());
    // angleDelta is in eighths of a degree, 120 to a usual notch, the same unit as a Windows wheel
    // delta. The position sent is in screen coordinates.
    const QPoint delta = event->angleDelta();
    const QPoint screen = event->globalPosition().toPoint();
    const WPARAM flags = MouseKeyFlags(event->buttons(), event->modifiers());
    if (delta.y() != 0)
        WndProc(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(flags), delta.y()), MAKELPARAM(screen.x(), screen.y()));
    if (delta.x() != 0)
        WndProc(WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<int>(flags), -delta.x()), MAKELPARAM(screen.x(), screen.y()));
    event->accept();
}

void CustomDrawnWidget::focusInEvent(QFocusEvent*) {
    // Repaints so that drawing that depends on the focus follows it.
    WndProc(WM_SETFOCUS, 0, 0);
    update();
}

void CustomDrawnWidget::focusOutEvent(QFocusEvent*) {
    WndProc(WM_KILLFOCUS, 0, 0);
    update();
}

void CustomDrawnWidget::SetCursorShape(CursorShape shape) { setCursor(QtCursor(shape)); }

// Scroll bars.

QScrollBar* CustomDrawnWidget::EnsureBarWidget(int which) {
    Bar& bar = BarOf(which);
    if (!bar.widget) {
        // The bar never takes the focus, so clicking it leaves the focus with the widget. It
        // starts hidden, and ApplyScrollInfo shows any info set before the bar existed.
        bar.widget = new QScrollBar(which == SB_HORZ ? Qt::Horizontal : Qt::Vertical, this);
        bar.widget->setFocusPolicy(Qt::NoFocus);
        bar.widget->hide();
        connect(bar.widget, &QScrollBar::actionTriggered, this, [this, which](int action) { OnScrollAction(which, action); });
        connect(bar.widget, &QScrollBar::sliderReleased, this, [this, which] { OnScrollReleased(which); });
        ApplyScrollInfo(bar);
    }
    return bar.widget;
}

void CustomDrawnWidget::ShowScrollBar(int which, bool show) {
    if (which == SB_BOTH) {
        ShowScrollBar(SB_HORZ, show);
        ShowScrollBar(SB_VERT, show);
        return;
    }
    Bar& bar = BarOf(which);
    // Showing or hiding a bar that is already in that state does nothing, so no needless WM_SIZE
    // is sent.
    if (bar.shown == show) return;
    EnsureBarWidget(which);
    bar.shown = show;
    bar.widget->setVisible(show);
    // A bar shown or hidden changes the client area, so the bars are placed again and WM_SIZE
    // follows.
    LayoutScrollBars();
    SendSize();
    update();
}

bool CustomDrawnWidget::IsScrollBarShown(int which) const { return BarOf(which).shown; }

void CustomDrawnWidget::ApplyScrollInfo(Bar& bar) {
    if (!bar.widget) return;
    ScrollInfo& info = bar.info;
    // The last position is max - (page - 1), never below min: with min 0, max 99 and page 10 it is
    // 90; with page 0 it is 99.
    const int last = std::max(info.min, info.max - std::max(info.page - 1, 0));
    info.pos = std::clamp(info.pos, info.min, last);
    // Signals are blocked so that setting the range and position here does not fire
    // actionTriggered back into WndProc.
    const QSignalBlocker block(bar.widget);
    bar.widget->setRange(info.min, last);
    bar.widget->setPageStep(std::max(info.page, 1));
    bar.widget->setSingleStep(1);
    // The thumb is not moved while the user drags it; GetScrollInfo reports the drag through
    // trackPos.
    if (!bar.widget->isSliderDown()) bar.widget->setSliderPosition(info.pos);
}

void CustomDrawnWidget::SetScrollInfo(int which, const ScrollInfo& info) {
    Bar& bar = BarOf(which);
    bar.info.min = info.min;
    // A max below min is raised to min, and a negative page becomes 0.
    bar.info.max = std::max(info.min, info.max);
    bar.info.page = std::max(info.page, 0);
    bar.info.pos = info.pos;
    EnsureBarWidget(which);
    ApplyScrollInfo(bar);
}

ScrollInfo CustomDrawnWidget::GetScrollInfo(int which) const {
    const Bar& bar = BarOf(which);
    ScrollInfo info = bar.info;
    info.trackPos = bar.widget && bar.widget->isSliderDown() ? bar.widget->sliderPosition() : info.pos;
    return info;
}

int CustomDrawnWidget::SetScrollPos(int which, int pos) {
    Bar& bar = BarOf(which);
    const int previous = bar.info.pos;
    // The position is stored and then clamped by ApplyScrollInfo; the value returned is the one
    // held before.
    bar.info.pos = pos;
    EnsureBarWidget(which);
    ApplyScrollInfo(bar);
    return previous;
}

int CustomDrawnWidget::GetScrollPos(int which) const { return BarOf(which).info.pos; }

void CustomDrawnWidget::OnScrollAction(int which, int action) {
    Bar& bar = BarOf(which);
    int code = -1;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        // Any other slider action sends nothing.
        default: return;
    }
    const UINT message = which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    const int thumb = bar.widget->sliderPosition();
    // Only SB_THUMBTRACK carries the thumb position in the high word; every other code is followed
    // by SB_ENDSCROLL.
    WndProc(message, MAKEWPARAM(code, code == SB_THUMBTRACK ? thumb : 0), 0);
    if (code != SB_THUMBTRACK) WndProc(message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    // The window decides where the bar stands (through SetScrollPos), not the bar itself.
    if (!bar.widget->isSliderDown()) bar.widget->setSliderPosition(bar.info.pos);
}

void CustomDrawnWidget::OnScrollReleased(int which) {
    Bar& bar = BarOf(which);
    const UINT message = which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    // On release the final thumb position goes as SB_THUMBPOSITION, then SB_ENDSCROLL. The thumb
    // then returns to info.pos, which WndProc may have set through SetScrollPos.
    WndProc(message, MAKEWPARAM(SB_THUMBPOSITION, bar.widget->sliderPosition()), 0);
    WndProc(message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    bar.widget->setSliderPosition(bar.info.pos);
}

void CustomDrawnWidget::LayoutScrollBars() {
    const Rect client = ClientRect();
    // Each bar spans only the client's length, leaving the corner square to PaintScrollCorner.
    if (horz_.shown && horz_.widget)
        horz_.widget->setGeometry(0, client.Height(), client.Width(), height() - client.Height());
    if (vert_.shown && vert_.widget)
        vert_.widget->setGeometry(client.Width(), 0, width() - client.Width(), client.Height());
}

void ReleaseChildFocus(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    // Only a focus held by a descendant of window is cleared; focus elsewhere stays where it is.
    if (focus && window->isAncestorOf(focus)) focus->clearFocus();
}

}  // namespace platform
