#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/ui/custom_drawn_widget.h"
#include "signsoft/editors/play_thread.h"

class TQVImage;
using TQVImageEvent = std::function<void(TQVImage* sender)>;
using TQVImageMouseEvent = std::function<void(TQVImage* sender, int x, int y)>;
using TQVImageErrorEvent = std::function<void(TQVImage* sender, const std::string& message)>;

// The picture control: loads a picture file by its extension into a bitmap of the sign
// pixel format and paints it as it is, stretched (keeping its proportions or not) and/or
// centred. Of a GIF it shows one frame, or plays the animation through a TPlayThread.
class TQVImage : public platform::CustomDrawnWidget {
public:
    explicit TQVImage(QWidget* parent = nullptr);
    // Stops a running player first.
    ~TQVImage() override;

    const std::string& Picture() const { return picture_; }
    // Stops playing, then loads by the extension in lower case: ".gif" (frame 0), ".png",
    // ".jpg", ".bmp"; any other name gives an empty picture. Load errors are thrown; the
    // picture is then empty.
    void SetPicture(const std::string& fileName);
    int ImageIndex() const { return imageIndex_; }
    // Stops playing; an index outside the frames is ignored, else a GIF shows that frame.
    void SetImageIndex(int index);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool on);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    bool Center() const { return center_; }
    void SetCenter(bool on);
    bool Play() const { return play_; }
    // True starts (or resumes) a player when the picture is a GIF of two or more frames;
    // false pauses it.
    void SetPlay(bool on);
    // The background that the picture is painted on.
    platform::COLORREF Color() const { return color_; }
    void SetColor(platform::COLORREF color);
    bool AutoSize() const { return autoSize_; }
    // With auto-size on, the control takes the picture's size whenever it loads one.
    void SetAutoSize(bool on);

    // The picture; while a player runs, it is drawn into on the user-interface thread.
    const platform::Bitmap& Bitmap() const { return bitmap_; }
    // 1 unless the picture is a GIF; else its frame count (1 when it cannot be read).
    int GetFrameCount() const;
    // The picture's size; false while its width or height is 0.
    bool CanAutoSize(int& newWidth, int& newHeight) const;
    // Milliseconds the shown GIF frame lasts (0 when it sets none).
    int FrameDelay() const { return frameDelay_; }
    bool IsPlaying() const { return player_ != nullptr; }
    // Terminates and frees the player; ImageIndex becomes the frame it stopped at and
    // Play false.
    void StopPlay();

    // The clock that players wait by (tests).
    void SetPlayClock(TPlayClock* clock) { clock_ = clock; }

    TQVImageEvent OnClick;
    TQVImageEvent OnDblClick;
    TQVImageMouseEvent OnMouseMove;
    TQVImageMouseEvent OnMouseUp;
    TQVImageEvent OnResize;
    // Painting failed; the control shows its background instead.
    TQVImageErrorEvent OnPaintError;

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadGifFrame();
    void AdjustSize();

    std::string picture_;
    platform::Bitmap bitmap_;
    bool isGif_ = false;
    int imageIndex_ = 0;
    int frameDelay_ = 1000;
    bool proportional_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool play_ = false;
    bool autoSize_ = false;
    bool pressed_ = false;
    platform::COLORREF color_;
    TPlayClock* clock_ = nullptr;
    std::unique_ptr<TPlayThread> player_;
};
