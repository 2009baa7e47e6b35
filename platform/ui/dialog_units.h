#pragma once
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// A size in dialog units in pixels for the widget's font: a horizontal unit is a quarter
// of the average character width, a vertical unit an eighth of the character height.
QSize DialogUnitsToPixels(const QWidget& widget, int width, int height);
// A rectangle of a dialog template (position and size in dialog units) in pixels.
QRect DialogUnitsToPixels(const QWidget& widget, const QRect& units);

}  // namespace platform
