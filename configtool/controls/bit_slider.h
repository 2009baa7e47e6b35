#pragma once
#include <QSlider>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configtool/controls/bit_wnd.h"
#include "configtool/controls/bitmap_strip.h"
#include "platform/gdi/bitmap.h"
#include "platform/ui/custom_drawn_widget.h"
#include "platform/ui/message_window.h"

// A slider whose channel and thumb are bitmaps: the channel up to the thumb from
// m_pChannelFilled, the rest from m_pChannelEmpty (both as large as the slider), and the
// thumb a CBitWnd showing a frame of a strip (normal, mouse over, pressed) that follows
// the slider's own thumb and hands the mouse on to it, so that the slider's range,
// position and signals work as usual. The wheel does nothing. With a channel strip or the
// thumb missing the slider paints nothing of its own.
// The thumb window is moved where the slider's thumb changes (value, range, orientation,
// size, style, show), never while painting: a child moved inside a paint is repainted at once
// (recursively) or leaves its old picture behind, depending on the backing store.
class CBitSlider : public QSlider, public platform::MessageWindow {
public:
    explicit CBitSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~CBitSlider() override;

    // QSlider's, with the thumb window following (the base does not report it as a change).
    void setOrientation(Qt::Orientation orientation);

    // Makes the thumb window showing strip (not owned), one frame large, once.
    void SetThumbBitmap(CBitmapStrip* strip);
    CBitWnd* ThumbWindow() const { return m_thumb.get(); }
    // The cursor over the slider and its thumb (the hand or the arrow); none: the usual.
    void SetCursor(std::optional<platform::CursorShape> cursor);

    // The slider's own thumb, and where the thumb window goes: m_nThumbOffset from the top
    // (left when vertical), its left (top) edge right of (below) the slider's thumb's by
    // half the difference of their widths (heights).
    platform::Rect GetNativeThumbRect() const;
    platform::Rect GetThumbRect() const;
    // Draws the channel, split at the thumb's right edge (thumbPlaced: the thumb window
    // stands on the slider's thumb) or its left edge (the slider is about to move its thumb).
    // Nothing without the thumb or a channel strip.
    void DrawChannel(platform::DeviceContext& dc, bool thumbPlaced);
    // What the slider last showed on the screen.
    const platform::Bitmap& ScreenPicture() const { return m_screen; }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    CBitmapStrip* m_pChannelFilled = nullptr;
    CBitmapStrip* m_pChannelEmpty = nullptr;
    bool m_bOwnsChannels = false;  // the destructor deletes both strips
    int m_nThumbOffset = 0;  // taken at the next change of the slider's thumb or show
    // The tooltip's text for the slider and its thumb; none or empty shows no tooltip.
    std::function<std::string()> m_toolTipText;

protected:
    bool event(QEvent* event) override;
    void sliderChange(SliderChange change) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool CanDraw() const { return m_thumb && m_pChannelFilled && m_pChannelEmpty; }
    // Moves the thumb window to the thumb rectangle.
    void PlaceThumb();
    // Draws into the screen picture, split at the thumb's left edge, and shows it now.
    void ShowChannelBeforeMove();
    // The slider's own handling of a mouse message.
    void DefaultMouse(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    // How far along the slider a press at (and the mouse until its release) is moved for
    // the slider's own logic: the picture of the thumb, which stands beside the slider's
    // own thumb, is where a drag starts, and only there.
    int PressShift(QPoint at) const;

    std::unique_ptr<CBitWnd> m_thumb;
    std::optional<platform::CursorShape> m_cursor;
    platform::Bitmap m_screen;
    bool m_bShowScreen = false;  // the next paint shows the screen picture as it is
    int m_nPressShift = 0;
};
