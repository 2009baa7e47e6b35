#include "platform/ui/caret.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

namespace platform {

int GetCaretBlinkTime() {
    // Qt's flash time is the whole cycle (and follows the desktop's setting); the caret
    // is on for one half and off for the other.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    return flash > 0 ? flash / 2 : 0;
}

Caret::Caret(QWidget* owner) : owner_(owner), timer_(new QTimer(owner)) {
    QObject::connect(timer_, &QTimer::timeout, owner, [this] { Blink(); });
}

Caret::~Caret() { delete timer_; }

void Caret::Show(const Rect& rect) {
    if (shown_ && on_ && !(rect == rect_)) Repaint();
    rect_ = rect;
    shown_ = on_ = true;
    Repaint();
    const int interval = GetCaretBlinkTime();
    if (interval > 0)
        timer_->start(interval);
    else
        timer_->stop();
}

void Caret::Hide() {
    timer_->stop();
    if (!shown_) return;
    shown_ = false;
    Repaint();
}

int Caret::BlinkInterval() const { return timer_->isActive() ? timer_->interval() : 0; }

void Caret::Blink() {
    if (!shown_) return;
    on_ = !on_;
    Repaint();
}

void Caret::Repaint() const {
    if (!rect_.IsEmpty()) owner_->update(rect_.left, rect_.top, rect_.Width(), rect_.Height());
}

}  // namespace platform
