/*
 * Drives CSkinScrollBar through its window messages and Qt mouse events, then checks its layout,
 * painting and the scroll messages it sends to a recording parent. Each test builds a bar with
 * Make and sets range, page and position with SBM_SETSCROLLINFO. It then presses, drags, hovers or
 * fires timers, and reads back pixels, hit-test results or the parent's log. Every skin cell has
 * its own colour, so a painted pixel shows which cell it came from. Vertical bars use columns 0 to
 * 3 and horizontal bars columns 4 to 7, in the order first arrow, second arrow, thumb, track; the
 * rows are normal, hot and pressed.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "configtool/controls/skin_scroll_bar.h"
#include "configtool/controls/tests/control_test_support.h"
#include "platform/ui/mouse_tracking.h"

using namespace platform;
using controltest::RecordingParent;
using controltest::SendMouse;

namespace {

// The side of one skin cell; the tests expect each arrow to be W long and the bar to be W thick.
constexpr int W = 8;

// The colour of skin cell (column, row): all 27 differ and none is black.
constexpr COLORREF CellColor(int column, int row) {
    return RGB(10 + column * 25, 40 + row * 70, 1 + 7 * column + 50 * row);
}

Bitmap Skin() {
    // Nine cells across and three down, at 24 bits per pixel so the exact RGB values read back
    // unchanged.
    Bitmap skin(9 * W, 3 * W, 24);
    DeviceContext dc(skin);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 9; ++column)
            dc.FillRect({column * W, row * W, column * W + W, row * W + W}, Brush::SolidColor(CellColor(column, row)));
    return skin;
}

// All three masks are set together, so each call replaces range, page and position at once; the
// redraw flag travels in wParam.
void SetInfo(CSkinScrollBar& bar, int min, int max, unsigned page, int pos, bool redraw = true) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    SendMessage(bar.Handle(), SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(&si));
}

// One WM_VSCROLL or WM_HSCROLL from the bar: its request code and the position carried in the high
// word.
struct Scroll {
    int code;
    int pos;
    // Equality and the stream operator below let EXPECT_EQ compare vectors of these and print them
    // when a check fails.
    bool operator==(const Scroll&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Scroll& s) { return os << "{" << s.code << ", " << s.pos << "}"; }

class CSkinScrollBarTest : public ::testing::Test {
protected:
    // A vertical bar 100 long (or horizontal) on the recording parent.
    void Make(bool vertical, int length = 100) {
        // Assigning the unique_ptr destroys the previous bar, so each loop pass in a test works on
        // a new one.
        bar = std::make_unique<CSkinScrollBar>(vertical, &parent);
        // Twenty pixels thick, yet the tests expect the bar to come out W thick once the skin is
        // set.
        bar->setGeometry(0, 0, vertical ? 20 : length, vertical ? length : 20);
        bar->SetBitmap(&skin);
        bar->show();
        // Runs the events queued by show before the log is cleared, so Scrolls sees only what the
        // test's own steps cause.
        QApplication::processEvents();
        parent.log.clear();
    }
    // Each scroll message must have been sent rather than posted and must carry the bar's handle
    // as lParam; the high word is read as signed 16 bits.
    std::vector<Scroll> Scrolls() const {
        std::vector<Scroll> got;
        for (const auto& e : parent.log)
            if (e.message == WM_VSCROLL || e.message == WM_HSCROLL) {
                EXPECT_TRUE(e.sent);
                EXPECT_EQ(e.lParam, LPARAM(bar->Handle()));
                got.push_back({LOWORD(e.wParam), static_cast<int16_t>(HIWORD(e.wParam))});
            }
        return got;
    }
    // Repaints the whole bar for every call and reads one pixel; along runs down a vertical bar or
    // across a horizontal one, and across defaults to the middle of the bar's thickness.
    COLORREF At(int along, int across = W / 2) {
        const Bitmap painted = bar->PaintToBitmap();
        return bar->IsVertical() ? painted.GetPixel(across, along) : painted.GetPixel(along, across);
    }
    // Mouse points use the same mapping, so one test body covers both orientations.
    QPoint Pt(int along) const { return bar->IsVertical() ? QPoint(W / 2, along) : QPoint(along, W / 2); }
    void Press(int along) { SendMouse(bar.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Pt(along)); }
    // Drag moves with the left button held; Hover moves with no button down.
    void Drag(int along) { SendMouse(bar.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Pt(along)); }
    void Hover(int along) { SendMouse(bar.get(), QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Pt(along)); }
    void Release(int along) {
        SendMouse(bar.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Pt(along));
    }
    // Delivers WM_TIMER straight to the bar with the given id, so delay and repeat steps run
    // without waiting for real timers.
    void Timer(uintptr_t id) { SendMessage(bar->Handle(), WM_TIMER, id); }

    // Declared before bar, so it is destroyed after the bar that Make hands its address to.
    Bitmap skin = Skin();
    RecordingParent parent;
    std::unique_ptr<CSkinScrollBar> bar;
};

}  // namespace

TEST_F(CSkinScrollBarTest, GeometryAndHitTestFollowRangePageAndPosition) {
    // The numbers follow from an 84-pixel track between two 8-pixel arrows: a page of 10 in a
    // range of 100 gives 84 * 10 / 100 = 8 pixels of thumb, leaving 76 free pixels for the 90
    // places 0 to 90, so position 45 sits 45 * 76 / 90 = 38 pixels in.
    struct Case {
        const char* name;
        int length, min, max;
        unsigned page;
        int pos, trackPos;
        int arrow, offset, thumb;  // the five intervals follow from these
    };
    // With no page the thumb is 6 pixels and there are 100 places: 50 * 78 / 100 = 39. Below a
    // six-pixel track the thumb vanishes but the split between the track areas still moves: 45 * 5
    // / 90 = 2. A bar shorter than two arrows halves its length, 11 / 2 = 5. An inverted or
    // over-paged range puts the split at 42 with no thumb.
    const Case cases[] = {
        {"at the top", 100, 0, 99, 10, 0, -1, W, 0, 8},
        {"in the middle", 100, 0, 99, 10, 45, -1, W, 38, 8},
        {"at the end", 100, 0, 99, 10, 90, -1, W, 76, 8},
        {"dragged", 100, 0, 99, 10, 0, 20, W, 16, 8},
        {"no page: six pixels", 100, 0, 99, 0, 50, -1, W, 39, 6},
        {"page is the whole range", 100, 0, 99, 100, 0, -1, W, 0, 84},
        {"range from 10", 100, 10, 109, 10, 10, -1, W, 0, 8},
        {"range from 10, last place", 100, 10, 109, 10, 100, -1, W, 76, 8},
        {"track under 6 pixels", 2 * W + 5, 0, 99, 10, 45, -1, W, 2, 0},
        {"no track: arrows share", 2 * W, 0, 99, 10, 45, -1, W, 0, 0},
        {"shorter than two arrows", 11, 0, 99, 10, 45, -1, 5, 0, 0},
        {"inverted range", 100, 5, 2, 1, 3, -1, W, 42, 0},
        {"page larger than the range", 100, 0, 9, 20, 0, -1, W, 42, 0},
        {"position beyond the range", 100, 0, 99, 10, 500, -1, W, 76, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool vertical : {true, false}) {
            Make(vertical, c.length);
            SetInfo(*bar, c.min, c.max, c.page, c.pos);
            // Sets the track position as a drag would: -1 means no drag, and any other value is
            // laid out instead of nPos, as in the dragged case where 20 * 76 / 90 = 16.
            bar->m_si.nTrackPos = c.trackPos;
            const CSkinScrollBar::Geometry g = bar->Layout();
            EXPECT_EQ(g.length, c.length);
            EXPECT_EQ(g.arrow, c.arrow);
            EXPECT_EQ(g.offset, c.offset);
            EXPECT_EQ(g.thumb, c.thumb);
            // Expected part per pixel: -1 before the bar, 0 on the first arrow, 2 on the track
            // before the thumb, 5 on the thumb, 3 on the track after it, and 1 on the second arrow
            // and past the far end.
            const int a = c.arrow, t0 = a + c.offset, t1 = t0 + c.thumb;
            // Scans from one pixel before the bar to two past its end, so both outside edges are
            // covered.
            for (int at = -1; at < c.length + 2; ++at) {
                const int expected = at < 0 ? -1 : at < a ? 0 : at < t0 ? 2 : at < t1 ? 5 : at < c.length - a ? 3 : 1;
                const Point p = vertical ? Point{3, at} : Point{at, 3};
                ASSERT_EQ(bar->HitTest(p), expected) << at << (vertical ? " vertical" : " horizontal");
            }
        }
    }
}

TEST_F(CSkinScrollBarTest, PaintsEachPartFromItsCellInEachLook) {
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Make(vertical);
        SetInfo(*bar, 0, 99, 10, 45);  // thumb at [46, 54)
        const int c = vertical ? 0 : 4;
        // Whatever Make set, the bar's thickness becomes the skin cell size W.
        EXPECT_EQ(bar->width(), vertical ? W : 100);
        EXPECT_EQ(bar->height(), vertical ? 100 : W);
        EXPECT_EQ(At(4), CellColor(c + 0, 0));
        EXPECT_EQ(At(96), CellColor(c + 1, 0));
        EXPECT_EQ(At(47), CellColor(c + 2, 0));
        EXPECT_EQ(At(25), CellColor(c + 3, 0));
        EXPECT_EQ(At(75), CellColor(c + 3, 0));

        Hover(4);  // hot arrow
        EXPECT_EQ(At(4), CellColor(c + 0, 1));
        Hover(47);  // hot thumb, the arrow normal again
        EXPECT_EQ(At(4), CellColor(c + 0, 0));
        EXPECT_EQ(At(47), CellColor(c + 2, 1));
        Hover(25);  // track areas have no hot look
        EXPECT_EQ(At(47), CellColor(c + 2, 0));
        EXPECT_EQ(At(25), CellColor(c + 3, 0));
        Hover(96);
        EXPECT_EQ(At(96), CellColor(c + 1, 1));
        // WM_MOUSELEAVE clears the hot part just as the pointer leaving would.
        SendMessage(bar->Handle(), WM_MOUSELEAVE);
        EXPECT_EQ(At(96), CellColor(c + 1, 0));

        Press(96);  // pressed arrow, normal again once the pointer leaves it
        EXPECT_EQ(At(96), CellColor(c + 1, 2));
        Drag(50);
        EXPECT_EQ(At(96), CellColor(c + 1, 0));
        Drag(95);
        EXPECT_EQ(At(96), CellColor(c + 1, 2));
        Release(95);
        EXPECT_EQ(At(96), CellColor(c + 1, 0));

        Press(47);  // the dragged thumb is drawn pressed
        Drag(57);
        // At(57) finds the thumb where the drag put it, not at nPos.
        EXPECT_EQ(At(57), CellColor(c + 2, 2));
        Drag(48);
        // No parent handler here moves nPos, so after each release the thumb is drawn at [46, 54)
        // again.
        Release(48);
        EXPECT_EQ(At(47), CellColor(c + 2, 1));  // at nPos again, hot under the pointer
        Press(47);
        Drag(70);
        Release(70);
        EXPECT_EQ(At(47), CellColor(c + 2, 0));  // and normal when the pointer is elsewhere
    }
}

TEST_F(CSkinScrollBarTest, ThumbCapsAreCopiedAndTrackAndThumbMiddlesTiled) {
    // Thumb cell: 3 red rows, 2 green, 3 blue; track cell: one white pixel at its corner.
    DeviceContext dc(skin);
    // The skin is changed before Make, so the bar draws from the altered cells.
    dc.FillRect({2 * W, 0, 3 * W, 3}, Brush::SolidColor(RGB(255, 0, 0)));
    dc.FillRect({2 * W, 3, 3 * W, 5}, Brush::SolidColor(RGB(0, 255, 0)));
    dc.FillRect({2 * W, 5, 3 * W, W}, Brush::SolidColor(RGB(0, 0, 255)));
    dc.SetPixel(3 * W, 0, RGB(255, 255, 255));
    Make(true);
    SetInfo(*bar, 0, 99, 25, 0);  // thumb [8, 29): 21 long
    std::string thumb;
    for (int y = 8; y < 29; ++y) {
        const COLORREF c = At(y, 0);
        thumb += c == RGB(255, 0, 0) ? 'r' : c == RGB(0, 255, 0) ? 'g' : c == RGB(0, 0, 255) ? 'b' : '?';
    }
    // Three pixels are copied at each end, and the middle 15 of the 21 are filled from the two
    // green rows.
    EXPECT_EQ(thumb, "rrrgggggggggggggggbbb");
    for (int y = 29; y < 92; ++y)  // tiles from the page-down area's top, every W pixels
        EXPECT_EQ(At(y, 0) == RGB(255, 255, 255), (y - 29) % W == 0) << y;
}

TEST_F(CSkinScrollBarTest, WithoutASkinOrWithATinyTrackThereIsNothingOrNoThumb) {
    // 21 pixels long leaves a 5-pixel track, too short for a thumb, so no pixel may show the thumb
    // cell's colour.
    Make(true, 2 * W + 5);
    SetInfo(*bar, 0, 99, 10, 50);
    for (int y = 0; y < 2 * W + 5; ++y) EXPECT_NE(At(y), CellColor(2, 0)) << y;

    // With no skin, DrawBar must leave the canvas as it was, and the widget must not claim opaque
    // painting, so whatever lies behind it shows through.
    bar->SetBitmap(nullptr);
    Bitmap canvas(W, 100, 24);
    canvas.Fill(RGB(255, 0, 255));
    const Bitmap before = canvas;
    DeviceContext dc(canvas);
    bar->DrawBar(dc);
    EXPECT_EQ(canvas, before);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(CSkinScrollBarTest, DraggingTheThumbSendsTrackThenPosition) {
    Make(true);
    SetInfo(*bar, 0, 99, 10, 0);  // free track 76 pixels for 90 steps
    // Behaves like a parent that accepts only the final position: SB_THUMBPOSITION alone moves
    // nPos, so nPos stays 0 throughout the drag.
    parent.onMessage = [&](UINT m, WPARAM wp, LPARAM) {
        if (m == WM_VSCROLL && LOWORD(wp) == SB_THUMBPOSITION) SetInfo(*bar, 0, 99, 10, HIWORD(wp));
    };
    // Pixel 12 is inside the thumb [8, 16); the press itself sends nothing.
    Press(12);
    EXPECT_TRUE(Scrolls().empty());
    Drag(50);  // 38 * 90 / 76 = 45
    Drag(50);  // no change, no message
    Drag(500);  // clamped to the last place, 90
    // Dragging far above the start clamps to position 0.
    Drag(-300);
    Drag(31);  // 19 * 90 / 76 = 22
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS | SIF_POS;
    // Mid-drag, the bar reports the track position separately from nPos.
    SendMessage(bar->Handle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    EXPECT_EQ(si.nTrackPos, 22);
    EXPECT_EQ(si.nPos, 0);
    Release(31);
    EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBTRACK, 45}, {SB_THUMBTRACK, 90}, {SB_THUMBTRACK, 0},
                                              {SB_THUMBTRACK, 22}, {SB_THUMBPOSITION, 22}}));
    EXPECT_EQ(bar->m_si.nTrackPos, -1);
    EXPECT_EQ(bar->m_si.nPos, 22);
    EXPECT_FALSE(bar->m_bDragging);
}

TEST_F(CSkinScrollBarTest, DragWithARangeFrom10StaysInTheRange) {
    Make(true);
    // With range 10 to 109 and a page of 10, the last place is 109 - 10 + 1 = 100.
    SetInfo(*bar, 10, 109, 10, 10);
    Press(12);
    // Above the start the position clamps to 10, where the press began, so no message is sent;
    // positions are reported as range values, not counted from nMin.
    Drag(-300);
    Drag(500);
    Release(500);
    EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBTRACK, 100}, {SB_THUMBPOSITION, 100}}));
}

TEST_F(CSkinScrollBarTest, LineDownRepeatsAfterTheDelayAndStopsAtTheMaximum) {
    Make(true);
    SetInfo(*bar, 0, 20, 10, 17);
    // The parent moves nPos one step for each line message, like a real owner of the bar.
    parent.onMessage = [&](UINT m, WPARAM wp, LPARAM) {
        if (m != WM_VSCROLL) return;
        if (LOWORD(wp) == SB_LINEDOWN) SetInfo(*bar, 0, 20, 10, bar->m_si.nPos + 1);
        if (LOWORD(wp) == SB_LINEUP) SetInfo(*bar, 0, 20, 10, bar->m_si.nPos - 1);
    };
    Press(96);  // one line at once: 18
    Timer(CSkinScrollBar::kDelayTimer);  // 19, and the repeat starts
    EXPECT_TRUE(bar->m_bRepeating);
    for (int i = 0; i < 5; ++i) Timer(CSkinScrollBar::kRepeatTimer);  // 20, then no more
    Release(96);
    EXPECT_EQ(bar->m_si.nPos, 20);  // nMax, beyond nMax - nPage + 1
    // The press, the delay and one repeat each sent a line message; the repeats after nPos reached
    // 20 sent none.
    EXPECT_EQ(Scrolls(), std::vector<Scroll>(3, Scroll{SB_LINEDOWN, 0}));
    EXPECT_FALSE(bar->m_bRepeating);

    parent.log.clear();
    SetInfo(*bar, 0, 20, 10, 2);
    Press(3);  // 1, then 0 at the first repeat, then no more
    Timer(CSkinScrollBar::kDelayTimer);
    Timer(CSkinScrollBar::kRepeatTimer);
    Timer(CSkinScrollBar::kRepeatTimer);
    Release(3);
    EXPECT_EQ(Scrolls(), std::vector<Scroll>(2, Scroll{SB_LINEUP, 0}));
    EXPECT_EQ(bar->m_si.nPos, 0);
}

TEST_F(CSkinScrollBarTest, PageRepeatStopsUnderThePointerAndPausesOutside) {
    Make(true);
    SetInfo(*bar, 0, 99, 10, 0);
    // Each page-down moves 10 places, up to the last place 90.
    parent.onMessage = [&](UINT m, WPARAM wp, LPARAM) {
        if (m == WM_VSCROLL && LOWORD(wp) == SB_PAGEDOWN)
            SetInfo(*bar, 0, 99, 10, std::min(bar->m_si.nPos + 10, 90));
    };
    Press(60);  // page down: 10
    Timer(CSkinScrollBar::kDelayTimer);  // 20
    Drag(5);  // off the page area: the repeat pauses
    Timer(CSkinScrollBar::kRepeatTimer);
    Drag(60);
    for (int i = 0; i < 10; ++i) Timer(CSkinScrollBar::kRepeatTimer);
    Release(60);
    // 30, 40, 50, 60 (the thumb at [8 + 50, 66) is under the pointer at 60): stop.
    EXPECT_EQ(Scrolls(), std::vector<Scroll>(6, Scroll{SB_PAGEDOWN, 0}));
    // Position 60 lays the thumb 60 * 76 / 90 = 50 pixels into the track, at [58, 66), which holds
    // pixel 60.
    EXPECT_EQ(bar->HitTest({3, 60}), CSkinScrollBar::kThumb);
}

TEST_F(CSkinScrollBarTest, ADoubleClickDoesNothing) {
    Make(true);
    // Position 50 puts the thumb at [50, 58), so the second double-click lands on the thumb and
    // the first on the second arrow.
    SetInfo(*bar, 0, 99, 10, 50);
    SendMouse(bar.get(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Pt(96));
    SendMouse(bar.get(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Pt(55));
    EXPECT_TRUE(Scrolls().empty());
    EXPECT_EQ(bar->m_nClickedPart, CSkinScrollBar::kNone);
    EXPECT_FALSE(bar->m_bDragging);
}

TEST_F(CSkinScrollBarTest, ScrollInfoMessagesHonourTheirMasks) {
    Make(false);
    SetInfo(*bar, 3, 40, 5, 7);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = 12;
    si.nMin = 100;  // not in the mask
    // SBM_SETSCROLLINFO returns 1, and only the fields named in fMask change.
    EXPECT_EQ(SendMessage(bar->Handle(), SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)), 1);
    SCROLLINFO out;
    out.fMask = SIF_ALL;
    EXPECT_EQ(SendMessage(bar->Handle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&out)), 1);
    EXPECT_EQ(out.nMin, 3);
    EXPECT_EQ(out.nMax, 40);
    EXPECT_EQ(out.nPage, 5u);
    EXPECT_EQ(out.nPos, 12);
    // -1 while no drag is under way.
    EXPECT_EQ(out.nTrackPos, -1);
    SCROLLINFO partial;
    partial.fMask = SIF_PAGE;
    // Preset so the check below shows that a field outside the mask is left untouched.
    partial.nPos = 99;
    SendMessage(bar->Handle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&partial));
    EXPECT_EQ(partial.nPage, 5u);
    EXPECT_EQ(partial.nPos, 99);
}
