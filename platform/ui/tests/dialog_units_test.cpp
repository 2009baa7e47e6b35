/*
 * Checks that dialog units become pixels through the widget font's base units, and that rectangles
 * touching in the template still touch in pixels.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include "platform/ui/dialog_units.h"

using namespace platform;

namespace {

TEST(DialogUnitsTest, SizesAndTemplateRectanglesFollowTheFontsBaseUnits) {
    QWidget widget;
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    widget.setFont(font);
    const QFontMetrics metrics(widget.font());
    // Base X is half the average width of the 52 letters, rounded: the total advance is divided by
    // 26, then 1 is added and the sum halved. So 8 horizontal units give 2*baseX and 16 vertical
    // units give 2*baseY.
    const int baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int baseY = metrics.height();
    EXPECT_EQ(DialogUnitsToPixels(widget, 8, 16), QSize(2 * baseX, 2 * baseY));

    // Two controls side by side in the template stay flush in pixels.
    const QRect left = DialogUnitsToPixels(widget, QRect(7, 3, 13, 5));
    // The left rectangle covers x 7..19 and the right one starts at 20.
    const QRect right = DialogUnitsToPixels(widget, QRect(20, 3, 9, 5));
    EXPECT_EQ(left.right() + 1, right.left());
    EXPECT_EQ(left.top(), 3 * baseY / 8);
    EXPECT_EQ(left.bottom() + 1, 8 * baseY / 8);
}

}  // namespace
