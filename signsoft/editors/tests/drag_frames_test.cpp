/*
 * Exercises TResizeFrame, a child widget that draws eight drag points and resizes or moves itself
 * within its parent, and TDragFrame, the outline it shows as a rubber band. The fixture feeds
 * mouse messages straight to WndProc, with coordinates converted from the parent's to the frame's.
 * The tests check the hit codes and cursors of each band, live resizing under Tracking, and a
 * rubber band that only applies its rectangle on release. They also cover cancelling by a second
 * press and the OnDragingBorder, OnFrameResize and OnFinishResize callbacks.
 */
#include "signsoft/editors/drag_frames.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <vector>

using namespace platform;
using platform::CursorShape;

namespace {

// A frame of 100 x 60 at (50, 40) in a 400 x 300 parent.
class TResizeFrameTest : public ::testing::Test {
protected:
    // The frame is placed at (50, 40) with size 100 × 60, so Bounds starts as {50, 40, 150, 100}
    // (left, top, right, bottom). Each finished or cancelled drag bumps `finished`.
    void SetUp() override {
        parent.resize(400, 300);
        frame.setGeometry(50, 40, 100, 60);
        parent.show();
        frame.OnFinishResize = [this](TResizeFrame*) { ++finished; };
    }

    // Mouse messages at a point given in the parent's coordinates.
    LPARAM At(int px, int py) const { return MAKELPARAM(px - frame.x(), py - frame.y()); }
    // The message coordinates are frame-local: Press(149, 70) sends (99, 30), the middle of the
    // right edge.
    void Press(int px, int py) { frame.WndProc(WM_LBUTTONDOWN, MK_LBUTTON, At(px, py)); }
    void Move(int px, int py) { frame.WndProc(WM_MOUSEMOVE, MK_LBUTTON, At(px, py)); }
    void Release(int px, int py) { frame.WndProc(WM_LBUTTONUP, 0, At(px, py)); }

    // parent is declared before frame, so it is built first and destroyed last. Destroying the
    // parent first would delete its child frame and then destroy the member a second time.
    QWidget parent;
    TResizeFrame frame{&parent};
    int finished = 0;
};

// The table's codes combine a column bit (1 left, 2 middle, 4 right) with a row bit (0x10 top,
// 0x20 middle, 0x40 bottom), and 0x100 for the interior of a movable frame. Only the drag points
// get sizing cursors: (46, 0) lies in the top band beside the middle point, so it reports 0x10
// with an arrow.
TEST_F(TResizeFrameTest, HitCodesAndCursorsByBand) {
    struct Case {
        int x, y;
        bool movable;
        int code;
        CursorShape cursor;
    } cases[] = {
        {0, 0, false, 0x11, CursorShape::SizeNWSE},     {99, 59, false, 0x44, CursorShape::SizeNWSE},
        {48, 0, false, 0x12, CursorShape::SizeNS},      {47, 59, false, 0x42, CursorShape::SizeNS},
        {51, 4, false, 0x12, CursorShape::SizeNS},      {46, 0, false, 0x10, CursorShape::Arrow},
        {52, 0, false, 0x10, CursorShape::Arrow},       {99, 0, false, 0x14, CursorShape::SizeNESW},
        {0, 59, false, 0x41, CursorShape::SizeNESW},    {0, 28, false, 0x21, CursorShape::SizeWE},
        {95, 31, false, 0x24, CursorShape::SizeWE},     {95, 32, false, 0x04, CursorShape::Arrow},
        {20, 10, false, 0x00, CursorShape::Arrow},      {20, 10, true, 0x100, CursorShape::SizeAll},
        {48, 10, true, 0x102, CursorShape::Arrow},      {5, 5, true, 0x100, CursorShape::SizeAll},
        {4, 5, true, 0x01, CursorShape::Arrow},         {94, 54, true, 0x100, CursorShape::SizeAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " movable " << c.movable);
        frame.Movable = c.movable;
        EXPECT_EQ(frame.HitCode(c.x, c.y), c.code);
        EXPECT_EQ(frame.CursorAt(c.x, c.y), c.cursor);
    }
    // With the drag points hidden, the corners lose their sizing cursor but the interior still
    // offers a move.
    frame.Movable = true;
    frame.SetDragPointsHidden(true);
    EXPECT_EQ(frame.CursorAt(0, 0), CursorShape::Arrow);
    EXPECT_EQ(frame.CursorAt(20, 10), CursorShape::SizeAll);
}

// Pressing local (99, 30) grabs the right edge. Moving 30 left makes it 70 wide, so right becomes
// 120.
TEST_F(TResizeFrameTest, TrackingResizesLiveWithinTheConstraints) {
    frame.Tracking = true;
    frame.SizeConstraints.minWidth = 50;
    frame.SizeConstraints.maxHeight = 80;
    Press(149, 70);  // right edge, middle band
    ASSERT_TRUE(frame.Dragging());
    Move(119, 70);
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 120, 100}));
    // A proposal that breaks a constraint is dropped, not clamped. At 40 wide the frame keeps the
    // 70-wide rectangle until a move to exactly 50 wide is allowed.
    Move(89, 70);  // 40 wide: below the minimum, the last rectangle stays
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 120, 100}));
    Move(99, 70);
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 100, 100}));
    Release(99, 70);
    EXPECT_FALSE(frame.Dragging());
    EXPECT_EQ(finished, 1);

    Press(50, 40);  // top-left corner
    // The top-left grab at (45, 19) would give 100 - 19 = 81 rows, over maxHeight 80, so nothing
    // changes. At (45, 30) the height is 70 and the rectangle is taken.
    Move(45, 19);   // 81 high: above the maximum
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 100, 100}));
    Move(45, 30);
    EXPECT_EQ(frame.Bounds(), (Rect{45, 30, 100, 100}));
    Release(45, 30);
    EXPECT_FALSE(frame.RubberBand());
}

// Moving an inner grab by (30, 30) shifts the whole frame to {80, 70, 180, 130}.
TEST_F(TResizeFrameTest, APressDuringADragCancelsItAndTrackingRestoresTheBounds) {
    frame.Tracking = true;
    frame.Movable = true;
    Press(80, 60);  // inner area
    Move(110, 90);
    EXPECT_EQ(frame.Bounds(), (Rect{80, 70, 180, 130}));
    // A press while dragging ends the drag. Under Tracking the original bounds come back, and
    // OnFinishResize still fires once.
    Press(110, 90);
    EXPECT_FALSE(frame.Dragging());
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 150, 100}));
    EXPECT_EQ(finished, 1);
}

// Without Tracking, local (2, 2) grabs the top-left point. Moving by (-20, -20) proposes {30, 20,
// 150, 100}, but only the band follows, inset by 5 on every side: QRect(35, 25, 110, 70).
TEST_F(TResizeFrameTest, WithoutTrackingARubberBandFollowsAndTheFrameTakesItOnRelease) {
    std::vector<Rect> reported;
    frame.OnFrameResize = [&](TResizeFrame*, Rect& r) { reported.push_back(r); };
    Press(52, 42);  // top-left drag point
    Move(52, 42);   // the same point: no update
    EXPECT_FALSE(frame.RubberBand());
    Move(32, 22);
    ASSERT_TRUE(frame.RubberBand());
    EXPECT_EQ(frame.RubberBand()->parentWidget(), &parent);
    EXPECT_EQ(frame.RubberBand()->Color(), 0xFFFFFFu);
    // The band lies inside the drag points.
    EXPECT_EQ(frame.RubberBand()->geometry(), QRect(35, 25, 110, 70));
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 150, 100}));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (Rect{35, 25, 145, 95}));
    // Release removes the band and moves the frame to the proposed {30, 20, 150, 100}.
    Release(32, 22);
    EXPECT_FALSE(frame.RubberBand());
    EXPECT_EQ(frame.Bounds(), (Rect{30, 20, 150, 100}));
    EXPECT_EQ(finished, 1);

    // Cancelled without tracking: the frame stays where it was.
    Press(30, 20);
    Move(10, 10);
    Press(10, 10);
    EXPECT_FALSE(frame.RubberBand());
    EXPECT_EQ(frame.Bounds(), (Rect{30, 20, 150, 100}));
}

// The handler receives the hit code and may rewrite dx and dy before they are applied.
TEST_F(TResizeFrameTest, TheBorderHandlerMayChangeTheOffset) {
    frame.Tracking = true;
    std::vector<int> codes;
    frame.OnDragingBorder = [&](TResizeFrame*, int code, int& dx, int& dy) {
        codes.push_back(code);
        dx = dx / 10 * 10;  // whole steps of 10
        dy = 0;
    };
    Press(149, 99);  // bottom-right corner
    Move(166, 120);
    // The corner moved by (17, 21). The handler makes that (10, 0), so only right grows, to 160,
    // and the handler ran once with code 0x44.
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 160, 100}));
    EXPECT_EQ(codes, std::vector<int>{0x44});
}

// With hidden points a corner press starts nothing, but the frame still moves from its middle.
TEST_F(TResizeFrameTest, HiddenDragPointsOnlyMove) {
    frame.Tracking = true;
    frame.Movable = true;
    frame.SetDragPointsHidden(true);
    Press(50, 40);  // a corner: nothing starts
    EXPECT_FALSE(frame.Dragging());
    // Local (50, 30) is the middle of the frame. The move by (10, 5) shifts all four edges.
    Press(100, 70);  // the middle bands of a movable frame: it moves
    ASSERT_TRUE(frame.Dragging());
    Move(110, 75);
    EXPECT_EQ(frame.Bounds(), (Rect{60, 45, 160, 105}));
    Release(110, 75);
}

// Real Qt mouse events reach the same drag logic. The right-edge point at (99, 30) moved 20 right
// widens the frame to right 170.
TEST_F(TResizeFrameTest, RealMouseDragReachesTheFrame) {
    frame.Tracking = true;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(99, 30));
    QTest::mouseMove(&frame, QPoint(119, 30));
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(119, 30));
    EXPECT_EQ(frame.Bounds(), (Rect{50, 40, 170, 100}));
    EXPECT_EQ(finished, 1);
}

// Drag points are 5 pixels square at lefts 0, 47 and 95 and tops 0, 27 and 55. The centre position
// (47, 27) holds no point, so its middle pixel is transparent.
TEST_F(TResizeFrameTest, PaintsEightDragPointsAndNestedFramesOverWhatLiesBeneath) {
    frame.SetFrameSize(2);
    frame.SetDragPointColor(0x00FF00);
    const Bitmap shot = frame.PaintToBitmap();
    auto colour = [&](int x, int y) { return shot.GetPixel(x, y) & 0xFFFFFF; };
    for (int left : {0, 47, 95})
        for (int top : {0, 27, 55}) {
            SCOPED_TRACE(testing::Message() << left << "," << top);
            const bool centre = left == 47 && top == 27;
            EXPECT_EQ(shot.GetAlpha(left + 2, top + 2), centre ? 0 : 255);
            if (!centre) {
                EXPECT_EQ(colour(left, top), 0x00FF00u);
                EXPECT_EQ(colour(left + 4, top + 4), 0x00FF00u);
            }
        }
    // SetFrameSize(2) draws two nested one-pixel frames on rows 5 and 6, inside the drag points.
    // Row 7 and the area between the points outside the frames stay transparent.
    EXPECT_EQ(colour(20, 5), 0x0000FFu);  // outer frame
    EXPECT_EQ(colour(20, 6), 0x0000FFu);  // inner frame
    EXPECT_EQ(shot.GetAlpha(20, 7), 0);   // inside: transparent
    EXPECT_EQ(colour(94, 30), 0x0000FFu);
    EXPECT_EQ(shot.GetAlpha(96, 20), 0);  // between drag points, outside the frames
}

// The outline is one pixel wide along all four edges of the 10 × 6 widget, and its inside is
// transparent.
TEST(TDragFrame, PaintsAnOutlineAlongItsBounds) {
    TDragFrame band;
    band.resize(10, 6);
    band.SetColor(0xFFFFFF);
    const Bitmap shot = band.PaintToBitmap();
    for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 5}, {9, 5}, {4, 0}, {0, 3}})
        EXPECT_EQ(shot.GetPixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(shot.GetAlpha(4, 3), 0);
}

}  // namespace
