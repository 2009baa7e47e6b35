/*
 * Checks three controls by the colours they leave in bitmaps and screen grabs: a strip of equal
 * frames cut from one bitmap, a window that shows one frame of a strip by hover, press and checked
 * state, and a slider that paints a two-part channel and moves such a window as its thumb. The
 * helpers build solid bitmaps and strips whose frames each have their own colour, so one pixel
 * tells which frame or which part of the channel was drawn there. SliderOnPage, MoveInPaintSpy and
 * RecursiveRepaintSpy support the last tests, which compare whole pictures and watch for moves or
 * repaints during the slider's paint.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <functional>
#include <string>

#include "configtool/controls/bit_slider.h"
#include "configtool/controls/bitmap_strip.h"
#include "configtool/controls/tests/control_test_support.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/bitmap_image.h"
#include "platform/ui/mouse_tracking.h"

using namespace platform;
using controltest::RecordingParent;
using controltest::SendMouse;

namespace {

// The filled and empty channel strips are solid red and solid blue, so the first blue column of a
// row is the split point.
constexpr COLORREF kFilled = RGB(255, 0, 0), kEmpty = RGB(0, 0, 255);
// One distinct colour per frame; Frames reads kFrames[i], so a strip built here has at most four
// frames.
constexpr COLORREF kFrames[] = {RGB(0, 200, 0), RGB(200, 200, 0), RGB(0, 200, 200), RGB(90, 90, 90)};

// A 24-bit bitmap of one colour, used as a canvas and as a one-frame channel picture.
Bitmap Solid(int w, int h, COLORREF color) {
    Bitmap b(w, h, 24);
    b.Fill(color);
    return b;
}

// count frames of w x h side by side (or stacked), frame i in kFrames[i].
Bitmap Frames(int count, int w, int h, bool vertical = false) {
    // The bitmap's long side holds all frames, e.g. Frames(3, 9, 20) is 27 x 20 and Frames(4, 10,
    // 6, true) is 10 x 24.
    Bitmap b(vertical ? w : w * count, vertical ? h * count : h, 24);
    DeviceContext dc(b);
    for (int i = 0; i < count; ++i) {
        // Frame i covers columns i*w up to but not including i*w+w, or the same rows when stacked.
        const Rect r = vertical ? Rect{0, i * h, w, i * h + h} : Rect{i * w, 0, i * w + w, h};
        dc.FillRect(r, Brush::SolidColor(kFrames[i]));
    }
    return b;
}

// The first column (from the left, at row y) of the colour; -1 when none.
int FirstColumn(const Bitmap& b, COLORREF color, int y) {
    // Scans only the one row y, left to right.
    for (int x = 0; x < b.Width(); ++x)
        if (b.GetPixel(x, y) == color) return x;
    return -1;
}

}  // namespace

// Each case gives the frame size passed in, the bitmap, and the frame count, direction and
// rectangle of frame 1 that are expected.
TEST(CBitmapStrip, CutsFramesAlongTheLongSideAndDrawsThem) {
    struct Case {
        int frameW, frameH;
        Bitmap bitmap;
        int frames;
        bool vertical;
        Rect second;
    };
    // Traced cases: 0 x 0 takes the whole 27 x 20 bitmap as one frame; a zero height with width 9
    // uses the bitmap's 20; a height of 7 on a 24-high stack gives 24 / 7 = 3 frames, the last 3
    // rows unused, frame 1 at rows 7 to 14.
    const Case cases[] = {
        {9, 20, Frames(3, 9, 20), 3, false, {9, 0, 18, 20}},
        {0, 0, Frames(3, 9, 20), 1, false, {}},
        {9, 0, Frames(3, 9, 20), 3, false, {9, 0, 18, 20}},
        {10, 6, Frames(4, 10, 6, true), 4, true, {0, 6, 10, 12}},
        {10, 7, Frames(4, 10, 6, true), 3, true, {0, 7, 10, 14}},
    };
    for (const Case& c : cases) {
        CBitmapStrip strip(c.frameW, c.frameH, c.bitmap);
        EXPECT_EQ(strip.FrameCount(), c.frames);
        EXPECT_EQ(strip.IsVertical(), c.vertical);
        Rect r;
        // True only when index 1 names a frame, so false for the single-frame case.
        EXPECT_EQ(strip.GetFrameRect(1, &r), c.frames > 1);
        if (c.frames > 1) {
            EXPECT_EQ(r, c.second);
        }
        // Both the index equal to the count and a negative index are out of range.
        EXPECT_FALSE(strip.GetFrameRect(c.frames, &r));
        EXPECT_FALSE(strip.GetFrameRect(-1, &r));
    }

    CBitmapStrip strip(9, 20, Frames(3, 9, 20));
    Bitmap canvas = Solid(30, 30, RGB(255, 255, 255));
    DeviceContext dc(canvas);
    // DrawFrame places the frame at m_x, m_y: frame 2 (9 x 20) lands on columns 4 to 12 and rows 5
    // to 24, so 12,24 is its last pixel and 13,24 stays white.
    strip.m_x = 4;
    strip.m_y = 5;
    strip.DrawFrame(2, &dc);
    EXPECT_EQ(canvas.GetPixel(4, 5), kFrames[2]);
    EXPECT_EQ(canvas.GetPixel(12, 24), kFrames[2]);
    EXPECT_EQ(canvas.GetPixel(13, 24), RGB(255, 255, 255));
    // Neither an out-of-range frame nor a null context draws anything; the pixel at 4,5 still
    // holds frame 2's colour afterwards.
    strip.DrawFrame(3, &dc);  // no such frame
    strip.DrawFrame(0, nullptr);
    EXPECT_EQ(canvas.GetPixel(4, 5), kFrames[2]);
    // With all-zero arguments the whole 27 x 20 bitmap lands at 0,0, not at m_x, m_y: column 26 is
    // frame 2's last column and column 27 stays white.
    strip.Draw(&dc, 0, 0, 0, 0, 0, 0);  // the whole bitmap
    EXPECT_EQ(canvas.GetPixel(26, 19), kFrames[2]);
    EXPECT_EQ(canvas.GetPixel(27, 19), RGB(255, 255, 255));
    // The expectations bear out destination 0,25, size 3 x 2 and source 18,0, the start of frame
    // 2: column 2 of row 26 is frame 2 and column 3 is untouched.
    strip.Draw(&dc, 0, 25, 3, 2, 18, 0);
    EXPECT_EQ(canvas.GetPixel(2, 26), kFrames[2]);
    EXPECT_EQ(canvas.GetPixel(3, 26), RGB(255, 255, 255));
}

// A saved bitmap loads back with three frames; a missing file and one holding only a short text
// both give zero frames, and drawing from them leaves the canvas unchanged whatever frame size was
// asked for.
TEST(CBitmapStrip, ABitmapThatDoesNotLoadHasNoFrames) {
    TempDir dir;
    BmpFile::Save(dir / "thumb.bmp", Frames(3, 9, 20));
    EXPECT_EQ(CBitmapStrip(9, 20, dir / "thumb.bmp").FrameCount(), 3);
    WriteText(dir / "broken.bmp", "BM not really");
    for (const std::string& path : {dir / "missing.bmp", dir / "broken.bmp"}) {
        for (int size : {0, 9}) {
            CBitmapStrip strip(size, size, path);
            EXPECT_EQ(strip.FrameCount(), 0);
            Bitmap canvas = Solid(4, 4, RGB(1, 2, 3));
            DeviceContext dc(canvas);
            strip.DrawFrame(0, &dc);
            strip.Draw(&dc, 0, 0, 0, 0, 0, 0);
            EXPECT_EQ(canvas.GetPixel(0, 0), RGB(1, 2, 3));
        }
    }
}

// Each case lists the frame shown after hover, leave, press and release, in that order, and the
// checked state at the end.
TEST(CBitWnd, FramesFollowHoverPressAndCheckedState) {
    struct Case {
        int frames;
        bool checked, toggle;
        int hover, leave, press, release;  // the frame after each, in this order
        bool checkedAfter;
    };
    // Traced: with three frames, hover shows 1, press 2, release back to 1. With two frames there
    // is no frame 2, so press shows 0. A checked window shows 2 while hovered and 0 once pressed,
    // and keeps 0 on release. A toggle window flips m_bChecked on the press, so its release shows
    // 2 when turned on and 1 when turned off.
    const Case cases[] = {
        {3, false, false, 1, 0, 2, 1, false},
        {2, false, false, 1, 0, 0, 1, false},
        {1, false, false, 0, 0, 0, 0, false},
        {3, true, false, 2, 2, 0, 0, true},  // a checked window keeps its frame on release
        {3, false, true, 1, 0, 2, 2, true},  // toggled on by the press
        {3, true, true, 2, 2, 0, 1, false},  // toggled off
    };
    RecordingParent parent;
    for (const Case& c : cases) {
        CBitmapStrip strip(12, 8, Frames(c.frames, 12, 8));
        CBitWnd wnd(&parent);
        wnd.SetStrip(&strip);
        wnd.m_bChecked = c.checked;
        wnd.m_bToggle = c.toggle;
        std::vector<int> shown;
        // Messages go straight to the handle, and each frame is read right after its message.
        SendMessage(wnd.Handle(), WM_MOUSEHOVER);
        shown.push_back(wnd.m_nFrame);
        SendMessage(wnd.Handle(), WM_MOUSELEAVE);
        shown.push_back(wnd.m_nFrame);
        SendMessage(wnd.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        shown.push_back(wnd.m_nFrame);
        SendMessage(wnd.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        shown.push_back(wnd.m_nFrame);
        EXPECT_EQ(shown, (std::vector<int>{c.hover, c.leave, c.press, c.release})) << c.frames << c.checked << c.toggle;
        EXPECT_EQ(wnd.m_bChecked, c.checkedAfter);
        // Painting at full size shows the colour of the frame left after the release.
        wnd.resize(12, 8);
        EXPECT_EQ(wnd.PaintToBitmap().GetPixel(4, 4), kFrames[c.release]);
    }
}

// The window sits at 30,40 in its parent, so a point 2,3 in the window arrives as 32,43 in the
// parent.
TEST(CBitWnd, PassesTheMouseOnInParentCoordinatesAndCommandsOnReleaseOrPress) {
    RecordingParent parent;
    CBitmapStrip strip(9, 20, Frames(3, 9, 20));
    CBitWnd wnd(&parent);
    wnd.SetStrip(&strip);
    wnd.setGeometry(30, 40, 9, 20);
    // Returns the message kinds logged so far and clears the log, so each check sees only the
    // messages sent since the last one.
    auto kinds = [&] {
        std::vector<UINT> got;
        for (const auto& e : parent.log) got.push_back(e.message);
        parent.log.clear();
        return got;
    };
    // With the defaults a click sends the parent a single WM_COMMAND and no mouse messages.
    SendMessage(wnd.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3));
    SendMessage(wnd.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 3));
    EXPECT_EQ(kinds(), (std::vector<UINT>{WM_COMMAND}));

    wnd.m_bForwardMouse = true;
    wnd.m_bCommandOnPress = true;
    SendMessage(wnd.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    SendMessage(wnd.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3));
    SendMessage(wnd.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 3));
    // Four entries are expected: the move, the command, the press and the release; the log is read
    // before kinds() clears it.
    ASSERT_EQ(parent.log.size(), 4u);
    EXPECT_EQ(parent.log[0].lParam, MAKELPARAM(31, 41));
    EXPECT_EQ(parent.log[2].lParam, MAKELPARAM(32, 43));
    EXPECT_EQ(parent.log[2].wParam, WPARAM(MK_LBUTTON));
    // The command carries the window's handle as lParam and comes before the forwarded
    // button-down.
    EXPECT_EQ(parent.log[1].lParam, LPARAM(wnd.Handle()));
    EXPECT_EQ(kinds(), (std::vector<UINT>{WM_MOUSEMOVE, WM_COMMAND, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

// A 150 x 28 slider at 10,10 in a 200 x 60 host, values 0 to 255, page step 5, value 100, with
// full-size red and blue channel strips and a three-frame 9 x 20 thumb strip.
class CBitSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(200, 60);
        slider.setGeometry(10, 10, 150, 28);
        slider.setRange(0, 255);
        slider.setPageStep(5);
        slider.setValue(100);
        slider.m_pChannelFilled = &filled;
        slider.m_pChannelEmpty = &empty;
        // The thumb top of 4 that the placement test expects matches this offset.
        slider.m_nThumbOffset = 4;
        slider.SetThumbBitmap(&thumb);
        host.show();
        QApplication::processEvents();
    }
    // The split as the screen shows it: the first blue column on row 1.
    int Split() const { return FirstColumn(slider.ScreenPicture(), kEmpty, 1); }

    QWidget host;
    CBitSlider slider{Qt::Horizontal, &host};
    CBitmapStrip filled{0, 0, Solid(150, 28, kFilled)};
    CBitmapStrip empty{0, 0, Solid(150, 28, kEmpty)};
    CBitmapStrip thumb{9, 20, Frames(3, 9, 20)};
};

// The thumb window is centred on the slider's own thumb: its left edge is the native left plus
// half of 9 minus the native width.
TEST_F(CBitSliderTest, TheThumbWindowSitsRightOfTheSlidersThumbByHalfTheDifference) {
    const Rect native = slider.GetNativeThumbRect();
    ASSERT_FALSE(native.IsEmpty());
    const Rect t = slider.GetThumbRect();
    EXPECT_EQ(t.left, native.left + (9 - native.Width()) / 2);
    EXPECT_EQ(t, (Rect{t.left, 4, t.left + 9, 24}));
    EXPECT_EQ(slider.ThumbWindow()->geometry(), QRect(t.left, 4, 9, 20));

    // A thumb wider than the slider's: placed right of its left edge by half the difference.
    CBitSlider wide(Qt::Horizontal, &host);
    wide.setGeometry(10, 30, 150, 28);
    CBitmapStrip wideThumb{41, 20, Frames(1, 41, 20)};
    wide.SetThumbBitmap(&wideThumb);
    const Rect s = wide.GetNativeThumbRect();
    ASSERT_LT(s.Width(), 41);
    EXPECT_EQ(wide.GetThumbRect().left, s.left + (41 - s.Width()) / 2);
    EXPECT_GT(wide.GetThumbRect().left, s.left);
}

// Without the flag the channel is red up to the thumb's left edge, blank under the thumb and blue
// from its right edge. With the flag, red also fills under the thumb up to t.right - 1.
TEST_F(CBitSliderTest, TheChannelSplitsAtTheThumbsRightEdgeOrItsLeftEdge) {
    const Rect t = slider.GetThumbRect();
    Bitmap canvas = Solid(150, 28, RGB(255, 255, 255));
    DeviceContext dc(canvas);
    slider.DrawChannel(dc, false);
    EXPECT_EQ(FirstColumn(canvas, kFilled, 1), 0);
    EXPECT_EQ(canvas.GetPixel(t.left - 1, 1), kFilled);
    EXPECT_EQ(canvas.GetPixel(t.left, 1), RGB(255, 255, 255));  // under the thumb: not drawn
    EXPECT_EQ(FirstColumn(canvas, kEmpty, 1), t.right);
    slider.DrawChannel(dc, true);
    EXPECT_EQ(FirstColumn(canvas, kEmpty, 1), t.right);
    EXPECT_EQ(canvas.GetPixel(t.right - 1, 1), kFilled);

    // The screen shows the same: split at the thumb's right edge, the thumb frame over it.
    EXPECT_EQ(Split(), t.right);
    // The grab covers the slider's area of the host; row 14 lies inside the thumb's rows 4 to 24,
    // so frame 0's green shows there.
    const QImage shot = host.grab(QRect(10, 10, 150, 28)).toImage();
    EXPECT_EQ(shot.pixelColor(t.left + 4, 14), QColor(0, 200, 0));
    EXPECT_EQ(shot.pixelColor(t.right + 2, 1), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(t.left - 2, 1), QColor(255, 0, 0));
}

// The press shows the pressed frame 2. The first move lets the slider move its value and the
// window follows. The second is handled before the slider moves its thumb again, so the screen
// splits at the left edge of the thumb that was just reached; a repaint then moves the split to
// the right edge of the new thumb.
TEST_F(CBitSliderTest, WhileDraggingTheSplitFollowsTheLeftEdgeAndAfterAPaintTheRightEdge) {
    CBitWnd* wnd = slider.ThumbWindow();
    const QPoint grip(wnd->width() / 2, 10);
    const int before = slider.value();
    SendMouse(wnd, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grip);
    EXPECT_EQ(wnd->m_nFrame, 2);
    SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(25, 0));
    ASSERT_GT(slider.value(), before);  // the slider's own logic moved its thumb
    const Rect first = slider.GetThumbRect();
    EXPECT_EQ(wnd->geometry().left(), first.left);  // the thumb window follows at once
    // The next move (15 past the grip of the moved thumb window: 40 past the press) draws at
    // once, before the slider moves its thumb: split at the thumb's left edge.
    SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(15, 0));
    EXPECT_EQ(FirstColumn(slider.ScreenPicture(), kFilled, 1), 0);
    EXPECT_EQ(Split(), first.left);
    ASSERT_GT(slider.GetThumbRect().left, first.left);
    EXPECT_EQ(wnd->geometry().left(), slider.GetThumbRect().left);
    slider.repaint();
    EXPECT_EQ(Split(), slider.GetThumbRect().right);
    EXPECT_EQ(wnd->geometry().left(), slider.GetThumbRect().left);
    SendMouse(wnd, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grip + QPoint(15, 0));
    EXPECT_FALSE(slider.isSliderDown());
}

// A wheel turn of -240 sent to the slider and to its thumb window leaves the value at 100 both
// times.
TEST_F(CBitSliderTest, TheWheelNeverMovesIt) {
    for (QWidget* target : {static_cast<QWidget*>(&slider), static_cast<QWidget*>(slider.ThumbWindow())}) {
        QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        EXPECT_EQ(slider.value(), 100);
    }
}

// With the empty strip gone and the thumb window hidden, every sampled pixel (every 7th column,
// every 3rd row) shows the host's own background colour.
TEST_F(CBitSliderTest, WithAChannelStripMissingItPaintsNothingOfItsOwn) {
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    slider.m_pChannelEmpty = nullptr;
    slider.ThumbWindow()->hide();
    const QImage shot = host.grab(QRect(10, 10, 150, 28)).toImage();
    for (int x = 0; x < 150; x += 7)
        for (int y = 0; y < 28; y += 3) ASSERT_EQ(shot.pixelColor(x, y), QColor(12, 34, 56)) << x << "," << y;
}

// Each tooltip event, on the slider and on the thumb window, calls the callback once, so it is
// called twice in all.
TEST_F(CBitSliderTest, TheTooltipAsksTheOwnerForItsText) {
    int asked = 0;
    slider.m_toolTipText = [&] {
        ++asked;
        return std::string("100");
    };
    for (QWidget* target : {static_cast<QWidget*>(&slider), static_cast<QWidget*>(slider.ThumbWindow())}) {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &help);
    }
    EXPECT_EQ(asked, 2);
}

// The basic page's thumb picture is wider than the slider's own thumb and stands right of
// it: the whole picture is the grip, and the track beside it pages.
TEST_F(CBitSliderTest, PressingAnywhereOnTheDrawnThumbDragsWithoutAJump) {
    // A 27-wide three-frame thumb at value 180; the assertion makes sure the picture is wider than
    // the slider's own thumb.
    CBitSlider wide(Qt::Horizontal, &host);
    wide.setGeometry(10, 30, 150, 28);
    wide.setRange(0, 255);
    wide.setPageStep(5);
    wide.setValue(180);
    CBitmapStrip wideThumb{27, 20, Frames(3, 27, 20)};
    wide.m_pChannelFilled = &filled;
    wide.m_pChannelEmpty = &empty;
    wide.SetThumbBitmap(&wideThumb);
    wide.show();
    QApplication::processEvents();
    CBitWnd* wnd = wide.ThumbWindow();
    const Rect native = wide.GetNativeThumbRect();
    ASSERT_LT(native.Width(), 27);
    int moved = 0;
    QObject::connect(&wide, &QSlider::sliderMoved, [&] { ++moved; });

    // Presses near the left end, the middle and the right end of the picture all grip the thumb.
    for (int x : {1, 13, 25}) {
        SCOPED_TRACE(x);
        wide.setValue(180);
        QApplication::processEvents();
        ASSERT_EQ(wnd->geometry().left(), wide.GetThumbRect().left);
        const QPoint grip(x, 10);
        SendMouse(wnd, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grip);
        // The press alone leaves the value at 180 and puts the slider into its down state.
        EXPECT_EQ(wide.value(), 180);
        EXPECT_TRUE(wide.isSliderDown());
        SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(1, 0));
        SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip);
        // Moving one pixel and back returns to within 1 of 180, so the press point did not jump
        // the thumb.
        EXPECT_NEAR(wide.value(), 180, 1);  // back where it started: no jump
        SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip - QPoint(30, 0));
        EXPECT_LT(wide.value(), 180);
        SendMouse(wnd, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grip - QPoint(30, 0));
        EXPECT_FALSE(wide.isSliderDown());
    }
    EXPECT_GT(moved, 0);

    // Beside the picture, also where the slider's own thumb lies under the track, a press
    // pages toward the press.
    wide.setValue(180);
    const Rect t = wide.GetThumbRect();
    // The native rectangle is unchanged after the drags, so the cases below use the positions they
    // were built from.
    ASSERT_EQ(wide.GetNativeThumbRect(), native);
    ASSERT_GT(t.left, native.left);
    struct Case {
        int x;
        int value;
    };
    // Left of the picture, including the native left edge under the track, a press pages down by 5
    // to 175; at the picture's right edge or beyond it pages up to 185.
    const Case cases[] = {{native.left, 175}, {t.left - 1, 175}, {t.right, 185}, {148, 185}, {2, 175}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        wide.setValue(180);
        QApplication::processEvents();
        SendMouse(&wide, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(c.x, 14));
        EXPECT_FALSE(wide.isSliderDown());
        SendMouse(&wide, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(c.x, 14));
        EXPECT_EQ(wide.value(), c.value);
    }
}

namespace {

// The basic page's build: a thumb picture as high as the slider (so it covers the channel
// where it stands), on a page of a window.
class SliderOnPage {
public:
    // A 240 x 120 window, a page filling it, and a 150 x 28 slider at 10,10 with value 200 and a
    // 27 x 28 one-frame thumb as tall as the slider.
    SliderOnPage() {
        window.resize(240, 120);
        page.setGeometry(0, 0, 240, 120);
        slider.setGeometry(10, 10, 150, 28);
        slider.setRange(0, 255);
        slider.setPageStep(5);
        slider.setValue(200);
        slider.m_pChannelFilled = &filled;
        slider.m_pChannelEmpty = &empty;
        slider.SetThumbBitmap(&thumb);
        window.show();
        QApplication::processEvents();
    }
    // Where the thumb window stands, and where the slider's thumb puts it.
    std::string ThumbWindowPlace() const {
        const QRect g = slider.ThumbWindow()->geometry();
        return Text({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    std::string ThumbPlace() const { return Text(slider.GetThumbRect()); }
    static std::string Text(const Rect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
               std::to_string(r.Height());
    }
    // What the slider should show: the channel split at the right edge of the thumb, the
    // thumb's picture over it.
    QImage Expected() const {
        const Rect t = slider.GetThumbRect();
        QImage expected(slider.size(), QImage::Format_RGB32);
        const QImage frame = ToQImage(thumbPicture);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                expected.setPixelColor(x, y,
                                       t.Contains(x, y)     ? frame.pixelColor(x - t.left, y - t.top)
                                       : x < t.right        ? QColor(255, 0, 0)
                                                            : QColor(0, 0, 255));
        return expected;
    }
    // The first pixel where the slider's picture differs from the expected one; none: "".
    std::string FirstDifference(const QImage& shown) const {
        const QImage expected = Expected();
        const QImage picture = shown.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (picture.pixelColor(x, y) != expected.pixelColor(x, y))
                    return std::to_string(x) + "," + std::to_string(y) + " shows " +
                           picture.pixelColor(x, y).name().toStdString() + " for " +
                           expected.pixelColor(x, y).name().toStdString();
        return "";
    }

    QWidget window;
    QWidget page{&window};
    CBitSlider slider{Qt::Horizontal, &page};
    CBitmapStrip filled{0, 0, Solid(150, 28, kFilled)};
    CBitmapStrip empty{0, 0, Solid(150, 28, kEmpty)};
    // One frame of 27 x 28 with a bar and an edge, so that a picture of it out of place shows.
    Bitmap thumbPicture = [] {
        Bitmap b = Solid(27, 28, kFrames[0]);
        DeviceContext dc(b);
        dc.FillRect({12, 4, 15, 24}, Brush::SolidColor(RGB(0, 0, 0)));
        dc.FillRect({26, 0, 27, 28}, Brush::SolidColor(kFrames[3]));
        return b;
    }();
    CBitmapStrip thumb{27, 28, thumbPicture};
};

// Records each move of the thumb window that happens while the slider paints.
class MoveInPaintSpy : public QObject {
public:
    // Installs the filter on the thumb window at construction; the spy must not outlive the
    // slider.
    explicit MoveInPaintSpy(CBitSlider& slider) : slider_(slider) { slider.ThumbWindow()->installEventFilter(this); }
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A move counts only while the slider has Qt's in-paint attribute set; returning false
        // passes every event on.
        if (event->type() == QEvent::Move && slider_.testAttribute(Qt::WA_WState_InPaintEvent)) ++moves;
        return false;
    }

private:
    CBitSlider& slider_;
};

// Counts Qt's warnings of a repaint of a widget that is already painting.
class RecursiveRepaintSpy {
public:
    // The count is static because a Qt message handler is a plain function with no object; each
    // new spy resets it.
    RecursiveRepaintSpy() {
        count = 0;
        previous = qInstallMessageHandler(&RecursiveRepaintSpy::Handle);
    }
    ~RecursiveRepaintSpy() { qInstallMessageHandler(previous); }
    static inline int count = 0;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains("Recursive repaint")) ++count;
        // Chains to the handler that was installed before, so other warnings still show; the
        // destructor puts that handler back.
        if (previous) previous(type, context, message);
    }
    static inline QtMessageHandler previous = nullptr;
};

}  // namespace

// Moving a child while painting is a layout change inside a paint: the backing store then
// repaints at once (a recursive repaint) or leaves the child's old pixels. The slider's paint
// only draws.
TEST(CBitSlider, PaintingNeverMovesTheThumbOrRepaints) {
    // The spy is installed before the page is built, so warnings from the first show are counted
    // as well.
    RecursiveRepaintSpy repaints;
    SliderOnPage on;
    MoveInPaintSpy spy(on.slider);
    const auto settle = [] { QApplication::processEvents(); };

    // Shown at a value set while the page was hidden.
    on.page.hide();
    on.slider.setValue(30);
    on.page.show();
    settle();
    for (int value : {100, 0, 255, 128}) {
        on.slider.setValue(value);
        settle();
    }
    on.slider.resize(120, 28);
    settle();
    on.slider.setRange(0, 100);
    settle();
    on.slider.repaint();
    // A drag, painted between the moves.
    CBitWnd* wnd = on.slider.ThumbWindow();
    const QPoint grip(13, 14);
    SendMouse(wnd, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grip);
    for (int step = 1; step <= 10; ++step) {
        SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip - QPoint(4 * step, 0));
        settle();
    }
    SendMouse(wnd, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grip - QPoint(40, 0));
    settle();

    // Across all steps no move of the thumb window happened inside the slider's paint, and Qt
    // warned of no recursive repaint.
    EXPECT_EQ(spy.moves, 0);
    EXPECT_EQ(repaints.count, 0);
}

TEST(CBitSlider, TheThumbWindowStandsWhereTheValuePutsItBeforeAnyPaint) {
    SliderOnPage on;
    struct Case {
        const char* what;
        std::function<void(CBitSlider&)> change;
    };
    // The cases run in order on one slider, each on the state the last left; each must change the
    // thumb's place.
    const Case cases[] = {
        {"value", [](CBitSlider& s) { s.setValue(40); }},
        {"value by the keyboard", [](CBitSlider& s) { s.triggerAction(QAbstractSlider::SliderPageStepAdd); }},
        {"range", [](CBitSlider& s) { s.setRange(0, 50); }},
        {"size", [](CBitSlider& s) { s.resize(100, 28); }},
        {"value while hidden", [](CBitSlider& s) {
             s.hide();
             s.setValue(5);
         }},
        {"offset set while hidden, then shown", [](CBitSlider& s) {
             s.m_nThumbOffset = 2;
             s.show();
         }},
        {"value with signals blocked", [](CBitSlider& s) {
             const QSignalBlocker block(s);
             s.setValue(45);
         }},
        {"orientation", [](CBitSlider& s) { s.setOrientation(Qt::Vertical); }},
        {"orientation back", [](CBitSlider& s) { s.setOrientation(Qt::Horizontal); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = on.ThumbPlace();
        c.change(on.slider);
        // The place is read right after the change, before events run, so the window must already
        // stand where the new value puts it.
        ASSERT_NE(on.ThumbPlace(), before);
        EXPECT_EQ(on.ThumbWindowPlace(), on.ThumbPlace());
        QApplication::processEvents();
    }

    // While dragging: the thumb window follows each move at once.
    on.slider.resize(150, 28);
    on.slider.setRange(0, 255);
    on.slider.setValue(100);
    QApplication::processEvents();
    CBitWnd* wnd = on.slider.ThumbWindow();
    // The grip is kept in global coordinates and mapped into the window each time, because the
    // window moves with every step.
    const QPoint grip = wnd->mapToGlobal(QPoint(13, 14));
    SendMouse(wnd, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, wnd->mapFromGlobal(grip));
    for (int step = 1; step <= 3; ++step) {
        const int before = on.slider.value();
        SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, wnd->mapFromGlobal(grip + QPoint(10 * step, 0)));
        ASSERT_GT(on.slider.value(), before);
        EXPECT_EQ(on.ThumbWindowPlace(), on.ThumbPlace()) << step;
    }
    SendMouse(wnd, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, wnd->mapFromGlobal(grip));
}

// The picture of the slider: where the thumb stood before a change, the channel shows, not a
// picture of the thumb or nothing.
TEST(CBitSlider, ShowsTheThumbOnlyWhereTheValuePutsIt) {
    // Each case builds a fresh slider at 200, so the old thumb place is always the same.
    struct Case {
        const char* what;
        bool hiddenWhileChanged;
        int value;
    };
    const Case cases[] = {
        {"a value set while the page is shown", false, 30},
        {"a value set while the page is hidden, then shown", true, 30},
        {"a value next to the old one", false, 190},
        {"the same value", false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliderOnPage on;
        // The picture is checked before the change, right after showing the page with no events
        // processed, and again after events run.
        ASSERT_EQ(on.FirstDifference(on.slider.grab().toImage()), "");
        if (c.hiddenWhileChanged) on.page.hide();
        on.slider.setValue(c.value);
        on.page.show();
        EXPECT_EQ(on.FirstDifference(on.slider.grab().toImage()), "");
        QApplication::processEvents();
        EXPECT_EQ(on.FirstDifference(on.slider.grab().toImage()), "");
    }
}
