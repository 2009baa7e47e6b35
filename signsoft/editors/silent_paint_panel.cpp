/*
 * Frames a picture control and swaps it for centred caption text. While caption_ is non-empty the
 * picture is hidden and paintEvent draws the caption instead, and a paint error reported by the
 * picture becomes the caption "Invalid image".
 */
#include "signsoft/editors/silent_paint_panel.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "signsoft/editors/qv_image.h"

TSilentPaintPanel::TSilentPaintPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
}

void TSilentPaintPanel::SetPicture(TQVImage* image) {
    image_ = image;
    layout()->addWidget(image);
    image->setVisible(caption_.empty());
    // The caption is set through a zero-delay timer whose context is the panel, so hiding the
    // picture and repainting happen after the picture's paint event returns.
    image->OnPaintError = [this](TQVImage*, const std::string&) {
        // Not from inside the picture's own paint event.
        QTimer::singleShot(0, this, [this] { SetCaption("Invalid image"); });
    };
}

void TSilentPaintPanel::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (image_) image_->setVisible(caption_.empty());
    update();
}

void TSilentPaintPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // With no caption only the frame is drawn; the picture paints itself as a child widget.
    if (caption_.empty()) return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, QString::fromStdString(caption_));
}
