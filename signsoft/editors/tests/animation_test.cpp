/*
 * Tests TAnimation's GIF writing and reading, and its frame list. Written files are read back
 * through giflib and through PIL (via a helper script returning JSON) to check the screen size,
 * the endless loop, each frame's crop rectangle, background disposal, transparent index 0 and the
 * delays. The loading tests cover delays in hundredths, composed frames, a round trip, and the
 * refusal of a truncated or oversized file. Each test writes its files to paths made with settings
 * / name.
 */
#include "signsoft/editors/animation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/exception.h"
#include "platform/gdi/device_context.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/tests/image_test_support.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;
using platform::COLORREF;

namespace {

class TAnimationTest : public ::testing::Test {
protected:
    // A separate settings scope for each test, which also gives the paths for the files it writes.
    IsolatedSettings settings;
};

TEST_F(TAnimationTest, SavedGifIsAnEndlessLoopOfCroppedTransparentFramesThatGiflibAndPilRead) {
    const ColorTypeScope colorType(2);
    TAnimation animation;
    animation.Add(TAnimFrame(SignPicture(20, 8, {{0, 0, kRed}, {19, 7, kGreen}}), 0));
    animation.Add(TAnimFrame(SignPicture(16, 10, {{5, 3, kRed}, {7, 9, kWhite}, {6, 4, kGreen}}), 50));
    animation.Add(TAnimFrame(SignPicture(6, 6, {}), 7));  // all black
    EXPECT_EQ(animation.MaxWidth(), 20);
    EXPECT_EQ(animation.MaxHeight(), 10);
    const std::string path = settings / "anim.gif";
    animation.SaveToGif(path);

    struct Expected {
        int left, top, width, height, delay;
    } frames[] = {{0, 0, 20, 8, 0}, {5, 3, 3, 7, 50}, {0, 0, 1, 1, 7}};

    GiflibView gif(path);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.gif->SWidth, 20);
    EXPECT_EQ(gif.gif->SHeight, 10);
    // A loop count of 0 means the animation repeats endlessly.
    EXPECT_EQ(gif.LoopCount(), 0);
    ASSERT_EQ(gif.gif->ImageCount, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GifImageDesc& d = gif.gif->SavedImages[i].ImageDesc;
        EXPECT_EQ(d.Left, frames[i].left);
        EXPECT_EQ(d.Top, frames[i].top);
        EXPECT_EQ(d.Width, frames[i].width);
        EXPECT_EQ(d.Height, frames[i].height);
        const GraphicsControlBlock gcb = gif.Control(i);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_BACKGROUND);
        EXPECT_EQ(gcb.TransparentColor, 0);
        EXPECT_EQ(gcb.DelayTime, frames[i].delay);
    }
    // Pixels are addressed within the cropped frame image, so (0, 0) of frame 1 is screen pixel
    // (5, 3).
    EXPECT_EQ(gif.Pixel(1, 0, 0), kRed);    // (5, 3) of the frame
    EXPECT_EQ(gif.Pixel(1, 2, 6), kWhite);  // (7, 9)
    // The all-black frame's single pixel reads back as 0.
    EXPECT_EQ(gif.Pixel(2, 0, 0), 0u);

    const QJsonObject info = pil::GifInfo(path);
    EXPECT_EQ(info["size"].toArray(), (QJsonArray{20, 10}));
    EXPECT_EQ(info["loop"].toInt(-1), 0);
    const QJsonArray pilFrames = info["frames"].toArray();
    ASSERT_EQ(pilFrames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject f = pilFrames[i].toObject();
        const Expected& e = frames[i];
        // PIL reports the extent as left, top, right, bottom; disposal 2 is restore to background,
        // the same as DISPOSE_BACKGROUND above.
        EXPECT_EQ(f["extent"].toArray(), (QJsonArray{e.left, e.top, e.left + e.width, e.top + e.height}));
        EXPECT_EQ(f["disposal"].toInt(), 2);
    }
    // Each frame shows its own non-black pixels over black.
    for (int i = 0; i < 2; ++i) {
        Bitmap screen = MakeSignBitmap(20, 10);
        // The uncropped frame drawn at the origin must match PIL's composed frame exactly, so the
        // cropping and transparency lose nothing.
        platform::DeviceContext(screen).BitBlt(0, 0, 20, 10, animation.GetFrame(i).Bitmap, 0, 0);
        EXPECT_EQ(PictureFixtures::MaxDifference(screen, pil::Pixels(path, i)), 0) << "frame " << i;
    }
}

TEST_F(TAnimationTest, ColourTableServesEveryFrame) {
    // Colour types 0-2 write a 4-entry table unless a frame holds blue, white or another
    // colour with blue. A later frame's blue must not index past a table of the first
    // frame alone.
    const ColorTypeScope colorType(2);
    struct Case {
        COLORREF first, second;
        uint8_t packed;
    } cases[] = {{kRed, kGreen, 0xA1}, {kBlue, kRed, 0xA2}, {kRed, kBlue, 0xA2}, {kGreen, kWhite, 0xA2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
        TAnimation animation;
        animation.Add(TAnimFrame(SignPicture(4, 2, {{1, 1, c.first}}), 10));
        animation.Add(TAnimFrame(SignPicture(4, 2, {{2, 0, c.second}}), 10));
        platform::MemoryStream out;
        animation.SaveToGifStream(out);
        // In a GIF stream, byte 10 is the packed field of the logical screen descriptor, which
        // holds the size of the global colour table.
        EXPECT_EQ(out.Bytes().at(10), c.packed);
        const std::string path = settings / "table.gif";
        platform::WriteFileAtomically(path, out.Bytes());
        GiflibView gif(path);
        ASSERT_TRUE(gif.ok);
        // Reading each frame's colour back shows the table covers the colours of both frames.
        EXPECT_EQ(gif.Pixel(0, 0, 0), c.first);
        EXPECT_EQ(gif.Pixel(1, 0, 0), c.second);
    }
}

TEST_F(TAnimationTest, LoadsComposedFramesWithDelaysInHundredths) {
    const ColorTypeScope colorType(5);
    const std::string path = settings / "delays.gif";
    // The file comes from the PIL helper rather than from TAnimation, so loading is checked
    // against another writer.
    ASSERT_EQ(std::system((pil::Script() + " delays '" + path + "'").c_str()), 0);
    TAnimation animation;
    animation.LoadFromGif(path);
    ASSERT_EQ(animation.Count(), 2);
    EXPECT_EQ(animation.GetFrame(0).Delay, 100);  // 0 ms: one second
    EXPECT_EQ(animation.GetFrame(1).Delay, 5);    // 50 ms
    EXPECT_EQ(animation.GetFrame(0).Bitmap.GetPixel(3, 1), kRed);
    EXPECT_EQ(animation.GetFrame(1).Bitmap.GetPixel(0, 0), kGreen);
    EXPECT_EQ(animation.GetFrame(1).Bitmap.BitsPerPixel(), 24);

    // Our own file comes back as it was written.
    TAnimation written;
    written.Add(TAnimFrame(SignPicture(6, 3, {{0, 0, kRed}, {5, 2, kBlue}}), 3));
    written.Add(TAnimFrame(SignPicture(6, 3, {{2, 1, kGreen}}), 250));
    written.SaveToGif(path);
    animation.LoadFromGif(path);
    ASSERT_EQ(animation.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The whole bitmaps and delays must match, so the cropping and transparency written by
        // SaveToGif are undone on load.
        EXPECT_EQ(animation.GetFrame(i).Bitmap, written.GetFrame(i).Bitmap) << i;
        EXPECT_EQ(animation.GetFrame(i).Delay, written.GetFrame(i).Delay) << i;
    }

    // A file cut off after three bytes must raise platform::Exception rather than load.
    platform::WriteFileAtomically(settings / "bad.gif", std::vector<uint8_t>{'G', 'I', 'F'});
    EXPECT_THROW(animation.LoadFromGif(settings / "bad.gif"), platform::Exception);
}

// Every frame is kept as a whole picture of the logical screen, so a few bytes per frame
// could ask for gigabytes: such a file is refused before anything is made, and the frames
// held so far stay.
TEST_F(TAnimationTest, AFileWhoseFramesTogetherAreTooLargeIsRefused) {
    const ColorTypeScope colorType(0);
    auto gif = [&](const std::string& name, int frames) {
        // Both files share these header bytes; only the number of frame blocks differs, so frame
        // count alone decides between refusal and success.
        std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x10, 0x00, 0x10, 0x80, 0, 0, 0, 0, 0, 255, 0, 0};
        for (int i = 0; i < frames; ++i)  // a 1 x 1 frame of colour 0
            b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
        b.push_back(0x3B);
        platform::WriteFileAtomically(settings / name, b);
        return settings / name;
    };
    TAnimation animation;
    animation.Add(TAnimFrame(SignPicture(2, 2, {{1, 1, kRed}}), 7));
    try {
        animation.LoadFromGif(gif("many.gif", 9));  // 9 x 4096 x 4096 pixels
        ADD_FAILURE() << "loaded";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The animation is too large", 0), 0u) << e.what();
    }
    // The earlier frame and its delay are still held, so the refusal happens before the list is
    // touched.
    ASSERT_EQ(animation.Count(), 1);
    EXPECT_EQ(animation.GetFrame(0).Delay, 7);
    // A successful load replaces the held frame: the count is 2, not 3.
    animation.LoadFromGif(gif("few.gif", 2));
    EXPECT_EQ(animation.Count(), 2);
    // A width of 4096 from 1 x 1 images shows that frames are kept at the logical screen's size.
    EXPECT_EQ(animation.MaxWidth(), 4096);
}

TEST_F(TAnimationTest, FramesMoveInsertAndDeleteInOrder) {
    TAnimation animation;
    for (int i = 0; i < 4; ++i) animation.Add(TAnimFrame(MakeSignBitmap(1, 1), i));
    auto order = [&] {
        std::vector<int> delays;
        for (int i = 0; i < animation.Count(); ++i) delays.push_back(animation.GetFrame(i).Delay);
        return delays;
    };
    // Move(from, to) takes out one frame and puts it at index to: 0 1 2 3 becomes 1 2 0 3, then
    // Move(3, 0) gives 3 1 2 0.
    animation.Move(0, 2);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 0, 3}));
    animation.Move(3, 0);
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 2, 0}));
    // Inserting at index 4, equal to Count, appends; Delete(1) then removes the frame with delay
    // 1.
    animation.Insert(4, TAnimFrame(MakeSignBitmap(1, 1), 9));
    animation.Delete(1);
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 0, 9}));
    // An empty animation reports a maximum width of 0.
    EXPECT_EQ(TAnimation().MaxWidth(), 0);
}

}  // namespace
