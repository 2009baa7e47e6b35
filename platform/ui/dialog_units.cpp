#include "platform/ui/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace platform {

namespace {

// The dialog manager's base units of the widget's font: the average letter width and the
// character height.
QSize BaseUnits(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize((metrics.horizontalAdvance(kLetters) / 26 + 1) / 2, metrics.height());
}

}  // namespace

QSize DialogUnitsToPixels(const QWidget& widget, int width, int height) {
    const QSize base = BaseUnits(widget);
    return QSize(width * base.width() / 4, height * base.height() / 8);
}

QRect DialogUnitsToPixels(const QWidget& widget, const QRect& units) {
    const QSize base = BaseUnits(widget);
    const auto x = [&](int v) { return v * base.width() / 4; };
    const auto y = [&](int v) { return v * base.height() / 8; };
    // Both edges are converted, so that neighbouring controls stay flush.
    return QRect(QPoint(x(units.left()), y(units.top())),
                 QPoint(x(units.left() + units.width()) - 1, y(units.top() + units.height()) - 1));
}

}  // namespace platform
