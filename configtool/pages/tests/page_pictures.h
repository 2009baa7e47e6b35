#pragma once
#include <QColor>
#include <QImage>

namespace pagestest {

// Whether the picture of a control holds text in the dialogs' blue (COLORREF 0xFF0000,
// smoothed edges allowed), as enabled controls show it and disabled ones do not.
inline bool HasBlueText(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 100 && c.green() < 100) return true;
        }
    return false;
}

}  // namespace pagestest
