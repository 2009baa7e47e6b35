#include "cardcontrol/ui/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace cardcontrol {

QSize DialogUnitsToPixels(const QWidget& widget, int width, int height) {
    const QFontMetrics metrics = widget.fontMetrics();
    // The average over the letters, as the dialog manager measures its base unit.
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    return QSize(width * baseX / 4, height * baseY / 8);
}

}  // namespace cardcontrol
