#include "signsoft/editors/anim_preview_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "signsoft/editors/animation.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/paint_box.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;

namespace {

// Frames of 4 x 2 in red, green, blue lasting 5, 0 and 7 hundredths.
TAnimation ThreeFrames() {
    TAnimation frames;
    const platform::COLORREF colors[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    const int delays[3] = {5, 0, 7};
    for (int i = 0; i < 3; ++i) {
        Bitmap b = MakeSignBitmap(4, 2);
        b.Fill(colors[i]);
        frames.Add(TAnimFrame(std::move(b), delays[i]));
    }
    return frames;
}

class TAnimPreviewDlgTest : public ::testing::Test {
protected:
    ColorTypeScope colorType{5};
    TAnimation frames = ThreeFrames();
    TAnimPreviewDlg dialog;
};

TEST_F(TAnimPreviewDlgTest, PlaysAtTheFramesDelaysAndHoldsAFrameWithoutOne) {
    dialog.Frames = &frames;
    dialog.Start();
    EXPECT_EQ(dialog.CurrentFrame(), 0);
    EXPECT_TRUE(dialog.Timer1->isActive());
    EXPECT_EQ(dialog.Timer1->interval(), 50);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Animiation Preview"));

    dialog.Tick();
    EXPECT_EQ(dialog.CurrentFrame(), 1);
    // A zero-interval Qt timer would fire without end: the frame holds with the timer off.
    EXPECT_FALSE(dialog.Timer1->isActive());

    dialog.Tick();  // as if it had fired
    EXPECT_EQ(dialog.CurrentFrame(), 2);
    EXPECT_TRUE(dialog.Timer1->isActive());
    EXPECT_EQ(dialog.Timer1->interval(), 70);
    dialog.Tick();
    EXPECT_EQ(dialog.CurrentFrame(), 0);
    EXPECT_EQ(dialog.Timer1->interval(), 50);
}

TEST_F(TAnimPreviewDlgTest, ZoomSizesAndCentresTheFrame) {
    dialog.Frames = &frames;
    dialog.Start();
    EXPECT_EQ(dialog.Zoom(), 400);
    EXPECT_TRUE(dialog.miZoom[6]->isChecked());
    EXPECT_EQ(dialog.PaintBox1->size(), QSize(16, 8));
    dialog.resize(300, 200);
    dialog.show();
    dialog.miZoom[4]->trigger();  // 200%
    EXPECT_EQ(dialog.Zoom(), 200);
    EXPECT_FALSE(dialog.miZoom[6]->isChecked());
    EXPECT_EQ(dialog.PaintBox1->size(), QSize(8, 4));
    EXPECT_EQ(dialog.PaintBox1->pos(), QPoint((dialog.width() - 8) / 2, (dialog.height() - 4) / 2));

    // A frame narrower than the box is stretched with its proportions, centred, on black.
    Bitmap tall = MakeSignBitmap(2, 2);
    tall.Fill(0xFFFFFF);
    frames.Add(TAnimFrame(tall, 1));
    dialog.Tick();
    dialog.Tick();
    dialog.Tick();
    ASSERT_EQ(dialog.CurrentFrame(), 3);
    const Bitmap shown = dialog.PaintBox1->PaintArea({0, 0, 8, 4});
    EXPECT_EQ(shown.GetPixel(1, 1), 0u);
    EXPECT_EQ(shown.GetPixel(2, 0), 0xFFFFFFu);
    EXPECT_EQ(shown.GetPixel(5, 3), 0xFFFFFFu);
    EXPECT_EQ(shown.GetPixel(6, 2), 0u);
    dialog.hide();
}

// The user closes the modal preview with Esc, wherever the focus went when it opened.
TEST_F(TAnimPreviewDlgTest, EscapeClosesThePreview) {
    dialog.Frames = &frames;
    bool closedByKey = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &dialog, Qt::Key_Escape);
        closedByKey = !dialog.isVisible();
        if (!closedByKey) dialog.done(QDialog::Accepted);  // ends the test's loop all the same
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(closedByKey);
}

}  // namespace
