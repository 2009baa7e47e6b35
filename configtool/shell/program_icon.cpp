/*
 * Paints the program icon at 16, 32 and 48 pixels from one drawing laid out on a 32-unit grid. The
 * three sizes are collected in a single QIcon.
 */
#include "configtool/shell/program_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace configtool {

namespace {

QPixmap DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is in units of size/32, so at 16 pixels one unit is half a pixel.
    const qreal unit = size / 32.0;
    painter.setPen(QPen(QColor(0x70, 0x78, 0x88), unit * 1.5));
    painter.setBrush(QColor(0x1A, 0x1C, 0x24));
    painter.drawRoundedRect(QRectF(unit * 1.5, unit * 5, unit * 29, unit * 20), unit * 3, unit * 3);
    const QColor lit[] = {QColor(255, 70, 50), QColor(255, 190, 40), QColor(60, 230, 90)};
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 6; ++col) {
            // Cells where row + col is odd are lit, alternating with dark ones. Each pair of
            // columns shares a colour: columns 0-1 red, 2-3 amber, 4-5 green, so row 0 column 1 is
            // lit red.
            painter.setBrush((row + col) % 2 ? lit[col / 2] : QColor(0x34, 0x38, 0x44));
            painter.drawEllipse(QRectF(unit * (5 + col * 4), unit * (8.5 + row * 4), unit * 2.6, unit * 2.6));
        }
    painter.setBrush(QColor(0x55, 0x5A, 0x66));
    // These two rectangles below the panel, from unit 25 to 30, draw its legs.
    painter.drawRect(QRectF(unit * 9, unit * 25, unit * 2, unit * 5));
    painter.drawRect(QRectF(unit * 21, unit * 25, unit * 2, unit * 5));
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // Each pixmap adds one size to the icon, and Qt picks the closest size for each use.
    for (int size : {16, 32, 48}) icon.addPixmap(DrawIcon(size));
    return icon;
}

}  // namespace configtool
