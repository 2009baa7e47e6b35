/*
 * Checks that LoadSkinPicture turns PNG and JPEG files into 32-bit bitmaps with straight alpha,
 * and that it picks the decoder from the file content rather than the name. Missing, cut or empty
 * files and a folder must each give an empty picture. It also blends a loaded picture with
 * AlphaBlend and round-trips alpha through ToQImage and FromQImage.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/alpha_blend.h"
#include "platform/ui/bitmap_image.h"
#include "platform/ui/skin_picture.h"

using namespace platform;

namespace {

const std::string kData = LEDSUITE_TEST_DATA;

// Holds colour and alpha together, so a single EXPECT_EQ checks both.
struct Pixel {
    COLORREF color;
    uint8_t alpha;
    bool operator==(const Pixel&) const = default;
};

Pixel At(const Bitmap& b, int x, int y) { return {b.GetPixel(x, y), b.GetAlpha(x, y)}; }

}  // namespace

TEST(LoadSkinPicture, KeepsThePngAlphaThatPilWrote) {
    const Bitmap picture = LoadSkinPicture(kData + "/alpha.png");
    ASSERT_EQ(picture.BitsPerPixel(), 32);
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_EQ(picture.Height(), 2);
    EXPECT_EQ(At(picture, 0, 0), (Pixel{RGB(255, 0, 0), 255}));
    EXPECT_EQ(At(picture, 1, 0), (Pixel{RGB(255, 0, 0), 128}));  // straight, not premultiplied
    // Only alpha is pinned here; the colour under a fully transparent pixel is left unchecked.
    EXPECT_EQ(picture.GetAlpha(2, 0), 0);
    EXPECT_EQ(At(picture, 0, 1), (Pixel{RGB(0, 255, 0), 255}));
    EXPECT_EQ(At(picture, 1, 1), (Pixel{RGB(0, 0, 255), 255}));
    EXPECT_EQ(At(picture, 2, 1), (Pixel{RGB(255, 255, 255), 255}));

    // Palette pictures with a transparent index come out the same way.
    const Bitmap palette = LoadSkinPicture(kData + "/palette.png");
    ASSERT_EQ(palette.Width(), 2);
    EXPECT_EQ(palette.GetAlpha(0, 0), 0);
    EXPECT_EQ(At(palette, 1, 0), (Pixel{RGB(0, 0, 255), 255}));

    // Drawn over a background, each pixel covers it by its alpha.
    Bitmap canvas(3, 1, 24);
    canvas.Fill(RGB(0, 0, 255));
    DeviceContext dc(canvas);
    AlphaBlend(dc, 0, 0, 3, 1, picture, 0, 0, 3, 1);
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(255, 0, 0));
    // Red 255 at alpha 128 over blue 255 gives red 255·128/255 = 128 and blue 255·127/255 = 127.
    EXPECT_EQ(canvas.GetPixel(1, 0), RGB(128, 0, 127));
    EXPECT_EQ(canvas.GetPixel(2, 0), RGB(0, 0, 255));
}

TEST(LoadSkinPicture, JpegIsOpaqueAndTheContentDecidesTheFormat) {
    TempDir dir;
    // A JPEG under a PNG name is still read as the JPEG it is.
    std::filesystem::copy_file(kData + "/solid.jpg", dir / "looks-like.png");
    for (const std::string& path : {kData + "/solid.jpg", dir / "looks-like.png"}) {
        const Bitmap picture = LoadSkinPicture(path);
        ASSERT_EQ(picture.Width(), 8) << path;
        EXPECT_EQ(picture.BitsPerPixel(), 32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                EXPECT_EQ(picture.GetAlpha(x, y), 255);
                // JPEG is lossy, so the grey level is allowed 2 either way.
                EXPECT_NEAR(GetRValue(picture.GetPixel(x, y)), 128, 2);
            }
    }
}

TEST(LoadSkinPicture, MissingOrMalformedFilesGiveAnEmptyPicture) {
    TempDir dir;
    WriteText(dir / "cut.png", ReadText(kData + "/alpha.png").substr(0, 30));
    WriteText(dir / "cut.jpg", ReadText(kData + "/solid.jpg").substr(0, 40));
    WriteText(dir / "empty.png", "");
    // The folder itself is among the inputs and must also give an empty picture.
    for (const std::string& path : {dir / "missing.png", dir / "cut.png", dir / "cut.jpg", dir / "empty.png", dir.Path()})
        EXPECT_TRUE(LoadSkinPicture(path).IsEmpty()) << path;
}

TEST(BitmapImage, AlphaSurvivesTheWayThroughQtWhenAskedFor) {
    Bitmap b(2, 1, 32);
    // The top byte is alpha, as the qAlpha check below reads 0x80 back.
    b.SetRaw(0, 0, 0x80102030);
    b.SetRaw(1, 0, 0xFF405060);
    const QImage image = ToQImage(b, true);
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0x80);
    EXPECT_EQ(FromQImage(image, true), b);
    // Without keepAlpha both ways stay opaque, as before.
    EXPECT_FALSE(ToQImage(b).hasAlphaChannel());
    // Without keepAlpha, FromQImage drops alpha and yields a 24-bit bitmap even from an image that
    // has an alpha channel.
    EXPECT_EQ(FromQImage(image).BitsPerPixel(), 24);
}
