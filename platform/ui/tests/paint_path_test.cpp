/*
 * Paints a fixed scene through CustomDrawnWidget and checks two things: Qt's grab of the widget
 * must equal PaintToBitmap pixel for pixel, and the bitmap must equal a stored golden BMP. The
 * scene is drawn at 100 % into a 60 by 24 memory bitmap and then stretched to 120 by 48 inside a
 * 130 by 50 client area.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "platform/gdi/bmp_file.h"
#include "platform/gdi/font.h"
#include "platform/ui/custom_drawn_widget.h"

using namespace platform;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Draws a small scene at 100 % into a memory bitmap and stretches it over the client
// area at 200 %, as zoomed views do.
class ZoomedScene : public CustomDrawnWidget {
protected:
    void Paint(DeviceContext& dc, const Rect&) override {
        Bitmap scene(60, 24, 24);
        DeviceContext memory(scene);
        memory.FillRect({0, 0, 60, 24}, Brush::SolidColor(RGB(0xA6, 0xCA, 0xF0)));
        memory.FillRect({2, 2, 58, 22}, Brush::SolidColor(RGB(0, 0, 0)));
        LogFont lf;
        lf.faceName = "DejaVu Sans";
        lf.height = -13;
        // Aliased glyphs keep the pixels fixed, as the golden comparison needs.
        lf.quality = FontQuality::NonAntialiased;
        memory.SelectFont(std::make_shared<Font>(lf, kDejaVu));
        memory.SetTextColor(RGB(255, 255, 0));
        memory.SetBkMode(BackgroundMode::Transparent);
        memory.TextOut(5, 4, u"Ab 12");
        memory.SelectPen(Pen{PenStyle::Solid, 1, RGB(0x80, 0, 0)});
        memory.MoveTo(2, 21);
        memory.LineTo(58, 21);
        const Rect client = ClientRect();
        dc.FillRect(client, Brush::SolidColor(RGB(255, 255, 255)));
        // This is exactly twice 60 by 24, so the last 10 columns and 2 rows of the client keep the
        // white fill above.
        dc.StretchBlt(0, 0, 120, 48, scene, 0, 0, 60, 24);
    }
};

TEST(PaintPathTest, TheScreenShowsExactlyTheBackingBitmap) {
    ZoomedScene widget;
    widget.resize(130, 50);
    widget.show();
    // RGB32 gives pixel() a known layout to turn into a COLORREF below.
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Bitmap painted = widget.PaintToBitmap();
    ASSERT_EQ(shot.width(), painted.Width());
    ASSERT_EQ(shot.height(), painted.Height());
    int differences = 0;
    for (int y = 0; y < painted.Height(); ++y)
        for (int x = 0; x < painted.Width(); ++x) {
            const QRgb q = shot.pixel(x, y);
            differences += painted.GetPixel(x, y) != RGB(qRed(q), qGreen(q), qBlue(q));
        }
    EXPECT_EQ(differences, 0);

    // The picture itself is pinned: same font file, same pixels as the stored golden image.
    const std::string golden = std::string(LEDSUITE_TEST_DATA) + "/zoomed_scene.bmp";
    // With the variable set, the golden file is rewritten from this run before it is compared, so
    // the check then passes by construction.
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) BmpFile::Save(golden, painted.ConvertTo(24));
    const Bitmap expected = BmpFile::Load(golden);
    EXPECT_EQ(expected, painted.ConvertTo(24));
}

}  // namespace
