/*
 * Keeps one widget inside a holder that serves as the scroll area's non-resizable widget. Place
 * sizes the holder to at least the visible area and centres the content in it after each content
 * change, size change and resize.
 */
#include "signsoft/editors/centred_scroll_box.h"

#include <QScrollBar>
#include <algorithm>

TCentredScrollBox::TCentredScrollBox(QWidget* parent) : QScrollArea(parent), holder_(new QWidget) {
    setWidget(holder_);
    setWidgetResizable(false);
}

void TCentredScrollBox::SetContent(QWidget* content) {
    content_ = content;
    content_->setParent(holder_);
    content_->show();
    Place();
}

void TCentredScrollBox::SetContentSize(int width, int height) {
    if (content_) content_->resize(width, height);
    // The scroll position is reset before Place, so the new size is shown from the top left.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    Place();
}

void TCentredScrollBox::SetColor(const QColor& color) {
    QPalette palette = holder_->palette();
    palette.setColor(QPalette::Window, color);
    holder_->setPalette(palette);
    holder_->setAutoFillBackground(true);
}

void TCentredScrollBox::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Place();
}

void TCentredScrollBox::Place() {
    if (!content_) return;
    // A scroll bar that appears narrows the visible area and may call for the other one.
    const QSize view = maximumViewportSize();
    const int barW = verticalScrollBar()->sizeHint().width();
    const int barH = horizontalScrollBar()->sizeHint().height();
    bool horz = content_->width() > view.width();
    bool vert = content_->height() > view.height();
    if (horz && !vert) vert = content_->height() > view.height() - barH;
    // For example, a 400 × 300 view with 17-pixel bars and 390 × 310 content needs the vertical
    // bar. That leaves 383 pixels of width, which brings the horizontal bar too.
    if (vert && !horz) horz = content_->width() > view.width() - barW;
    const int vw = view.width() - (vert ? barW : 0);
    const int vh = view.height() - (horz ? barH : 0);
    holder_->resize(std::max(vw, content_->width()), std::max(vh, content_->height()));
    content_->move(std::max(0, (vw - content_->width()) / 2), std::max(0, (vh - content_->height()) / 2));
}
