/*
 * A picture control that shows a still picture, or one frame of a GIF, in the sign pixel format
 * over a background colour, optionally stretched, kept proportional and centred. SetPicture resets
 * the control and loads the file. Changing the GIF frame reads the file again. Playback runs on a
 * TPlayThread that draws into bitmap_. StopPlay ends that thread and keeps its frame index.
 * WndProc turns mouse and size messages into the On… events.
 */
#include "signsoft/editors/qv_image.h"

#include <QPainter>
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "platform/core/exception.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/picture_file.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;

namespace {

constexpr platform::COLORREF kBlack = 0x000000;
constexpr platform::COLORREF kBtnFace = 0x8000000F;

// Lowercased so that ".GIF" and ".gif" match alike.
std::string PictureExtension(const std::string& fileName) {
    std::string ext = std::filesystem::path(fileName).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// An empty picture in the sign pixel format.
Bitmap EmptySignBitmap() {
    // Only an 8-bit sign format gets the sign palette; other depths get an empty palette.
    const int depth = GetSignPixelFormat();
    return Bitmap(0, 0, depth, depth == 8 ? SignPalette() : platform::Palette{});
}

}  // namespace

TQVImage::TQVImage(QWidget* parent) : CustomDrawnWidget(parent), bitmap_(EmptySignBitmap()), color_(ColorToRGB(kBtnFace)) {
    setFocusPolicy(Qt::NoFocus);
}

TQVImage::~TQVImage() { StopPlay(); }

// Playback stops and the control returns to an empty picture at frame 0 before loading. On any
// failure the picture is left empty and not a GIF, the control repaints, and the exception reaches
// the caller without AdjustSize. A still picture that loads empty leaves the empty bitmap.
void TQVImage::SetPicture(const std::string& fileName) {
    StopPlay();
    bitmap_ = EmptySignBitmap();
    isGif_ = false;
    imageIndex_ = 0;
    picture_ = fileName;
    try {
        const std::string ext = PictureExtension(fileName);
        if (ext == ".gif") {
            LoadGifFrame();
        } else if (platform::Bitmap still = LoadStillPicture(fileName); !still.IsEmpty()) {
            bitmap_ = std::move(still);
        }
    } catch (...) {
        bitmap_ = EmptySignBitmap();
        isGif_ = false;
        Invalidate();
        throw;
    }
    AdjustSize();
    Invalidate();
}

// The bitmap takes the GIF's size but keeps its current depth and palette. It is filled black
// before the frame is drawn, so pixels the frame leaves uncovered stay black.
void TQVImage::LoadGifFrame() {
    TGif89a gif;
    if (!gif.LoadFromFile(picture_)) throw platform::Exception(gif.FileFailure());
    gif.BackgroundColor = kBlack;
    bitmap_.Create(gif.GetWidth(), gif.GetHeight(), bitmap_.BitsPerPixel(), bitmap_.GetPalette());
    bitmap_.Fill(kBlack);
    gif.DrawFrame(imageIndex_, bitmap_);
    frameDelay_ = gif.GetDelay(imageIndex_);
    isGif_ = true;
}

// Out-of-range indices are ignored, but playback has already stopped. A non-GIF counts one frame,
// so only index 0 is stored, without a reload.
void TQVImage::SetImageIndex(int index) {
    StopPlay();
    if (index < 0 || index >= GetFrameCount()) return;
    imageIndex_ = index;
    if (!isGif_) return;
    LoadGifFrame();
    Invalidate();
}

// Reads the file on each call; a file that fails to load counts as one frame.
int TQVImage::GetFrameCount() const {
    if (!isGif_) return 1;
    TGif89a gif;
    return gif.LoadFromFile(picture_) ? gif.FrameCount() : 1;
}

void TQVImage::SetProportional(bool on) {
    proportional_ = on;
    Invalidate();
}

void TQVImage::SetStretch(bool on) {
    stretch_ = on;
    Invalidate();
}

void TQVImage::SetCenter(bool on) {
    center_ = on;
    Invalidate();
}

void TQVImage::SetColor(platform::COLORREF color) {
    color_ = color;
    Invalidate();
}

void TQVImage::SetAutoSize(bool on) {
    autoSize_ = on;
    AdjustSize();
}

// An empty bitmap leaves the control's size unchanged.
void TQVImage::AdjustSize() {
    int w = 0;
    int h = 0;
    if (autoSize_ && CanAutoSize(w, h)) resize(w, h);
}

bool TQVImage::CanAutoSize(int& newWidth, int& newHeight) const {
    if (bitmap_.Width() == 0 || bitmap_.Height() == 0) return false;
    newWidth = bitmap_.Width();
    newHeight = bitmap_.Height();
    return true;
}

// A player is created only for a GIF with at least two frames, with clock_ when one is set.
// Otherwise play_ is set but nothing runs. Turning play off only suspends the player.
void TQVImage::SetPlay(bool on) {
    play_ = on;
    if (!on) {
        if (player_) player_->Suspend();
        return;
    }
    if (!player_) {
        if (!isGif_ || GetFrameCount() < 2) return;
        player_ = clock_ ? std::make_unique<TPlayThread>(picture_, kBlack, bitmap_, this, *clock_)
                         : std::make_unique<TPlayThread>(picture_, kBlack, bitmap_, this);
    }
    player_->Resume();
}

void TQVImage::StopPlay() {
    play_ = false;
    if (!player_) return;
    player_->Terminate();
    // Runs the player's pending draws while waiting, so a player that waits for us ends.
    while (!player_->WaitFor(std::chrono::hours(1))) {
    }
    // The frame the player reached becomes the current index.
    imageIndex_ = player_->FrameIndex();
    player_.reset();
}

void TQVImage::Paint(platform::DeviceContext& dc, const platform::Rect&) {
    const platform::Rect client = ClientRect();
    dc.FillRect(client, platform::Brush::SolidColor(ColorToRGB(color_)));
    const int pw = bitmap_.Width();
    const int ph = bitmap_.Height();
    const int cw = client.Width();
    const int ch = client.Height();
    // Nothing is drawn over the background when either height is zero; this also keeps the
    // division by ph safe.
    if (ph == 0 || ch == 0) return;
    int w = pw;
    int h = ph;
    if (stretch_) {
        h = ch;
        if (proportional_) {
            // Example: a 100×50 picture in a 300×200 control gives h=200 and w=400. That exceeds
            // 300, so w=300 and h=50*300/100=150.
            w = pw * ch / ph;
            if (w > cw) {
                w = cw;
                h = ph * cw / pw;
            }
        } else {
            w = cw;
        }
    }
    // Integer halves: a picture larger than the control loses as much on each side.
    const int x = center_ ? (cw - w) / 2 : 0;
    const int y = center_ ? (ch - h) / 2 : 0;
    // Unstretched pictures are copied at their own size.
    if (stretch_)
        dc.StretchBlt(x, y, w, h, bitmap_, 0, 0, pw, ph);
    else
        dc.BitBlt(x, y, pw, ph, bitmap_, 0, 0);
}

// A std::exception while painting fills the control with its colour and goes to OnPaintError
// instead of propagating.
void TQVImage::paintEvent(QPaintEvent* event) {
    try {
        CustomDrawnWidget::paintEvent(event);
    } catch (const std::exception& e) {
        QPainter(this).fillRect(rect(), QColor(platform::GetRValue(ColorToRGB(color_)),
                                               platform::GetGValue(ColorToRGB(color_)),
                                               platform::GetBValue(ColorToRGB(color_))));
        if (OnPaintError) OnPaintError(this, e.what());
    }
}

platform::LRESULT TQVImage::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    const int x = platform::GET_X_LPARAM(lParam);
    const int y = platform::GET_Y_LPARAM(lParam);
    switch (message) {
        case platform::WM_LBUTTONDOWN: pressed_ = true; break;
        case platform::WM_LBUTTONUP:
            if (OnMouseUp) OnMouseUp(this, x, y);
            // A click needs the press to have started on the control and the release to fall
            // inside it. OnMouseUp fires first either way.
            if (pressed_ && rect().contains(x, y) && OnClick) OnClick(this);
            pressed_ = false;
            break;
        case platform::WM_LBUTTONDBLCLK:
            if (OnDblClick) OnDblClick(this);
            break;
        case platform::WM_MOUSEMOVE:
            if (OnMouseMove) OnMouseMove(this, x, y);
            break;
        case platform::WM_SIZE:
            if (OnResize) OnResize(this);
            break;
        default: break;
    }
    // Every message still reaches the base widget after the events.
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}
