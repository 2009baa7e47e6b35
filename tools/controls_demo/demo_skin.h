#pragma once
#include <QColor>
#include <QImage>
#include <string>

// The skin pictures of the demo, drawn when this object is made and saved into a private
// temporary folder that goes away with it, so that the controls load them from files as
// the configuration tool loads its skin. Button pictures are PNG files, opaque and drawn
// over the page's colour as the tool's own skin is drawn over its dialog (a button's
// memory bitmap starts black, so see-through corners would show black); the icons keep
// their transparency. The sliders' strips are BMP files.
class DemoSkin {
public:
    // Pictures of the push buttons (mode 0), dark for a light caption and light for a
    // dark one, and of the tab buttons (mode 1).
    static constexpr const char* kButtonLeave = "button-leave.png";
    static constexpr const char* kButtonHover = "button-hover.png";
    static constexpr const char* kButtonDown = "button-down.png";
    static constexpr const char* kLightLeave = "light-leave.png";
    static constexpr const char* kLightHover = "light-hover.png";
    static constexpr const char* kLightDown = "light-down.png";
    static constexpr const char* kTabLeave = "tab-leave.png";
    static constexpr const char* kTabHover = "tab-hover.png";
    static constexpr const char* kTabDown = "tab-down.png";
    static constexpr const char* kIcon = "icon.png";         // kIconSize square
    static constexpr const char* kTabIcon = "tab-icon.png";  // kTabIconSize square
    // The scroll bar's 9 x 3 cells of kScrollCell pixels.
    static constexpr const char* kScrollBar = "scrollbar.png";
    // A picture larger than its view, for the scroll bars to move over.
    static constexpr const char* kPicture = "picture.png";
    // The sliders' channels (kChannelWidth x kChannelHeight): empty, and filled in red,
    // green or blue; the thumb: three frames (normal, mouse over, pressed) side by side.
    static constexpr const char* kChannelEmpty = "channel-empty.bmp";
    static constexpr const char* kChannelFilled[3] = {"channel-red.bmp", "channel-green.bmp", "channel-blue.bmp"};
    static constexpr const char* kThumb = "thumb.bmp";

    static constexpr int kButtonWidth = 200, kButtonHeight = 34;
    static constexpr int kTabWidth = 140, kTabHeight = 64;
    static constexpr int kIconSize = 20, kTabIconSize = 20;
    static constexpr int kScrollCell = 16;
    static constexpr int kPictureWidth = 720, kPictureHeight = 480;
    static constexpr int kChannelWidth = 150, kChannelHeight = 28;
    static constexpr int kThumbWidth = 27, kThumbHeight = 20, kThumbFrames = 3;

    // background: the colour the controls stand on. Raises platform::EStreamError when no
    // temporary folder can be made.
    explicit DemoSkin(const QColor& background);
    ~DemoSkin();
    DemoSkin(const DemoSkin&) = delete;
    DemoSkin& operator=(const DemoSkin&) = delete;

    // The folder with "/" at its end, and the path of one of its files.
    const std::string& Folder() const { return folder_; }
    std::string Path(const std::string& name) const { return folder_ + name; }

private:
    void Save(const QImage& image, const char* name) const;

    std::string folder_;
};
