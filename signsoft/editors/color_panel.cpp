/*
 * Keeps a sunken frame's background in one colour through its palette, and reports left clicks
 * through OnClick while still passing every press on to QFrame.
 */
#include "signsoft/editors/color_panel.h"

#include <QMouseEvent>
#include <QPalette>

// color_ starts as the complement of color, so SetColor's early return cannot skip the first
// palette fill.
TColorPanel::TColorPanel(QWidget* parent, platform::COLORREF color) : QFrame(parent), color_(~color) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    SetColor(color);
}

void TColorPanel::SetColor(platform::COLORREF color) {
    if (color == color_) return;
    color_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(platform::GetRValue(color), platform::GetGValue(color), platform::GetBValue(color)));
    setPalette(p);
}

void TColorPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnClick) OnClick();
    QFrame::mousePressEvent(event);
}
