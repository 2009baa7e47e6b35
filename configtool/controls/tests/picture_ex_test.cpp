/*
 * Checks three behaviours of a CPictureEx with nothing loaded. It leaves its parent's background
 * showing. WM_DESTROY stops playback and leaves both exit flags false. UnLoad returns the
 * background colour, rectangles, frames and picture to their starting values.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "configtool/controls/picture_ex.h"

using namespace platform;

TEST(CPictureEx, PaintsNothingAndStopsAndUnloadsToItsStart) {
    QWidget dialog;
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    dialog.setPalette(palette);
    dialog.setAutoFillBackground(true);
    dialog.resize(80, 60);
    CPictureEx picture(&dialog);
    picture.setGeometry(10, 10, 40, 30);
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    // Samples every fifth pixel across the control's 40 x 30 area at (10,10).
    for (int y = 10; y < 40; y += 5)
        for (int x = 10; x < 50; x += 5) EXPECT_EQ(shot.pixelColor(x, y), QColor(12, 34, 56)) << x << "," << y;

    picture.m_bIsPlaying = true;
    // Playing is set by hand first, so the check shows the destroy handler clears it.
    SendMessage(picture.Handle(), WM_DESTROY);
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_FALSE(picture.m_bExitThread);
    EXPECT_FALSE(picture.m_bExitEvent);

    picture.m_clrBackground = 0x123456;
    picture.m_PaintRect = {1, 2, 3, 4};
    picture.m_PictureSize = {5, 6};
    picture.m_Frames.push_back({Bitmap(2, 2, 24)});
    picture.m_Picture = Bitmap(2, 2, 24);
    picture.UnLoad();
    // White is the background colour after UnLoad.
    EXPECT_EQ(picture.m_clrBackground, 0xFFFFFFu);
    EXPECT_EQ(picture.m_PaintRect, Rect{});
    EXPECT_EQ(picture.m_PictureSize, Size{});
    EXPECT_TRUE(picture.m_Frames.empty());
    EXPECT_FALSE(picture.m_Picture.has_value());
}
