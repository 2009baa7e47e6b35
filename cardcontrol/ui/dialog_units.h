#pragma once
#include <QSize>

class QWidget;

namespace cardcontrol {

// A size in dialog units in pixels for the widget's font: a horizontal unit is a quarter
// of the average character width, a vertical unit an eighth of the character height.
QSize DialogUnitsToPixels(const QWidget& widget, int width, int height);

}  // namespace cardcontrol
