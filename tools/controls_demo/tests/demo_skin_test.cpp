/*
 * Checks the demo skin's picture files. A DemoSkin writes them into a folder under the platform's
 * temporary folder. Each loads back at the size its constants give, and the thumb and channel
 * strips split into the expected frames. The whole folder is gone once the skin goes out of scope.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "configtool/controls/bitmap_strip.h"
#include "platform/core/paths.h"
#include "platform/ui/skin_picture.h"
#include "tools/controls_demo/demo_skin.h"

using namespace platform;

TEST(DemoSkin, WritesPicturesTheControlsLoadAndRemovesThemAfterwards) {
    std::string folder;
    {
        DemoSkin skin(QColor(240, 240, 240));
        folder = skin.Folder();
        ASSERT_TRUE(std::filesystem::is_directory(folder));
        // rfind from position 0 can only match at the start, so this asserts that the folder lies
        // inside TempFolder().
        EXPECT_EQ(folder.rfind(platform::TempFolder(), 0), 0u) << folder;
        struct Png {
            const char* name;
            int width, height;
        } pngs[] = {{DemoSkin::kButtonLeave, DemoSkin::kButtonWidth, DemoSkin::kButtonHeight},
                    {DemoSkin::kButtonHover, DemoSkin::kButtonWidth, DemoSkin::kButtonHeight},
                    {DemoSkin::kButtonDown, DemoSkin::kButtonWidth, DemoSkin::kButtonHeight},
                    {DemoSkin::kTabLeave, DemoSkin::kTabWidth, DemoSkin::kTabHeight},
                    {DemoSkin::kTabHover, DemoSkin::kTabWidth, DemoSkin::kTabHeight},
                    {DemoSkin::kTabDown, DemoSkin::kTabWidth, DemoSkin::kTabHeight},
                    {DemoSkin::kIcon, DemoSkin::kIconSize, DemoSkin::kIconSize},
                    {DemoSkin::kTabIcon, DemoSkin::kTabIconSize, DemoSkin::kTabIconSize},
                    {DemoSkin::kScrollBar, 9 * DemoSkin::kScrollCell, 3 * DemoSkin::kScrollCell},
                    {DemoSkin::kPicture, DemoSkin::kPictureWidth, DemoSkin::kPictureHeight}};
        for (const Png& png : pngs) {
            // Names the picture in any failure reported during this iteration.
            SCOPED_TRACE(png.name);
            const Bitmap picture = LoadSkinPicture(skin.Path(png.name));
            EXPECT_EQ(picture.Width(), png.width);
            EXPECT_EQ(picture.Height(), png.height);
        }
        // Button pictures are opaque (a button starts from black); icons see-through at a corner.
        EXPECT_EQ(LoadSkinPicture(skin.Path(DemoSkin::kButtonLeave)).GetAlpha(0, 0), 255);
        EXPECT_EQ(LoadSkinPicture(skin.Path(DemoSkin::kIcon)).GetAlpha(0, 0), 0);

        // The strip is cut into frames of kThumbWidth by kThumbHeight; a frame count of
        // kThumbFrames shows the picture holds exactly that many.
        const CBitmapStrip thumb(DemoSkin::kThumbWidth, DemoSkin::kThumbHeight, skin.Path(DemoSkin::kThumb));
        EXPECT_EQ(thumb.FrameCount(), DemoSkin::kThumbFrames);
        for (const char* name : {DemoSkin::kChannelEmpty, DemoSkin::kChannelFilled[0], DemoSkin::kChannelFilled[1],
                                 DemoSkin::kChannelFilled[2]}) {
            // With frame sizes of zero, the checks below show the strip takes the whole picture as
            // its one frame, of the channel's size.
            const CBitmapStrip channel(0, 0, skin.Path(name));
            EXPECT_EQ(channel.FrameCount(), 1) << name;
            EXPECT_EQ(channel.FrameWidth(), DemoSkin::kChannelWidth) << name;
            EXPECT_EQ(channel.FrameHeight(), DemoSkin::kChannelHeight) << name;
        }
    }
    // Checked after the block: destroying the DemoSkin removed its folder and everything in it.
    EXPECT_FALSE(std::filesystem::exists(folder));
}
