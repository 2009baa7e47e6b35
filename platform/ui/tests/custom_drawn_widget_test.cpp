/*
 * Drives a CustomDrawnWidget with Qt events and checks two things: the Windows-style messages its
 * WndProc receives and the picture it paints. TestWidget logs every message, answers WM_GETDLGCODE
 * with a settable code, and can follow line-down scroll requests. The fixture shows a 40 x 30
 * widget and then clears the log, so each test sees only the messages it causes. Together the
 * tests cover painting, translation of keys and characters including Alt codes, input-method text,
 * mouse and wheel input, key state, focus and scroll bars.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ui/custom_drawn_widget.h"
#include "platform/ui/input_state.h"
#include "platform/ui/tests/ui_test_support.h"

using namespace platform;
using uitest::Message;

namespace {

// Paints a blue client area with a red 4 x 3 box at (2, 1) and records its messages.
class TestWidget : public CustomDrawnWidget {
public:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        log.push_back({message, wParam, lParam});
        if (message == WM_GETDLGCODE) return dialogCode;
        // With followScroll set, a line-down request moves the position by one, as a window that
        // scrolls itself would. Without it, the position is left as the test set it.
        if (message == WM_VSCROLL && LOWORD(wParam) == SB_LINEDOWN && followScroll)
            SetScrollPos(SB_VERT, GetScrollPos(SB_VERT) + 1);
        return DefWindowProc(message, wParam, lParam);
    }
    // Keeps the logged messages of the given kinds, in the order they arrived.
    std::vector<Message> Only(std::initializer_list<UINT> kinds) const {
        std::vector<Message> picked;
        for (const Message& m : log)
            if (std::find(kinds.begin(), kinds.end(), m.message) != kinds.end()) picked.push_back(m);
        return picked;
    }
    std::vector<WPARAM> Chars() const {
        std::vector<WPARAM> chars;
        for (const Message& m : Only({WM_CHAR})) chars.push_back(m.wParam);
        return chars;
    }

    std::vector<Message> log;
    LRESULT dialogCode = 0;
    bool followScroll = false;
    int paints = 0;

protected:
    // The red box covers x 2 to 5 and y 1 to 3. The right and bottom edges of {2, 1, 6, 4} lie
    // outside it, which the pixel checks at (5, 3) and (6, 3) depend on.
    void Paint(DeviceContext& dc, const Rect&) override {
        ++paints;
        const Rect client = ClientRect();
        dc.FillRect(client, Brush::SolidColor(RGB(0, 0, 255)));
        dc.FillRect({2, 1, 6, 4}, Brush::SolidColor(RGB(255, 0, 0)));
    }
};

// Sends one key event straight to the widget. The test thus decides the exact modifiers and text
// of every press and release, which QTest's clicks would choose for it.
void Key(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent event(type, key, mods, text);
    QApplication::sendEvent(w, &event);
}

class CustomDrawnWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget.resize(40, 30);
        widget.show();
        // show can already produce size and paint messages; clearing the log drops them.
        widget.log.clear();
    }
    TestWidget widget;
};

TEST_F(CustomDrawnWidgetTest, PaintsThroughTheBackingBitmapOntoTheScreen) {
    // grab renders the widget as it shows on screen, so Paint's drawing must reach it through the
    // backing bitmap.
    const QImage shot = widget.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(40, 30));
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(2, 1), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(5, 3), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(6, 3), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(39, 29), QColor(0, 0, 255));

    // PaintToBitmap paints off screen and must give the same colours.
    const Bitmap offscreen = widget.PaintToBitmap();
    EXPECT_EQ(offscreen.Width(), 40);
    EXPECT_EQ(offscreen.GetPixel(3, 2), RGB(255, 0, 0));
    EXPECT_EQ(offscreen.GetPixel(10, 10), RGB(0, 0, 255));
}

TEST_F(CustomDrawnWidgetTest, TypingALetterGivesKeyDownCharKeyUp) {
    QTest::keyClick(&widget, Qt::Key_A);
    ASSERT_EQ(widget.Only({WM_KEYDOWN, WM_CHAR, WM_KEYUP}).size(), 3u);
    const auto m = widget.Only({WM_KEYDOWN, WM_CHAR, WM_KEYUP});
    EXPECT_EQ(m[0].message, WM_KEYDOWN);
    // The key-down carries the virtual key, the upper-case letter. WM_CHAR carries the typed
    // lower-case character.
    EXPECT_EQ(m[0].wParam, WPARAM('A'));
    EXPECT_EQ(m[1].message, WM_CHAR);
    EXPECT_EQ(m[1].wParam, WPARAM('a'));
    EXPECT_EQ(m[2].message, WM_KEYUP);
    EXPECT_TRUE(m[2].lParam & kKeyTransitionUp);
}

TEST_F(CustomDrawnWidgetTest, KeysWithoutTextGiveTheirWindowsCharacters) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int vk;
        std::vector<WPARAM> chars;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN, {13}},
        {Qt::Key_Backspace, Qt::NoModifier, VK_BACK, {8}},
        {Qt::Key_Delete, Qt::NoModifier, VK_DELETE, {}},
        {Qt::Key_Left, Qt::NoModifier, VK_LEFT, {}},
        {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT, {}},
        {Qt::Key_B, Qt::ControlModifier, 'B', {2}},  // Ctrl+letter: the control code, not the letter
        {Qt::Key_Return, Qt::ControlModifier, VK_RETURN, {}},
        {Qt::Key_Insert, Qt::NoModifier, VK_INSERT, {}},
    };
    // Each case starts from an empty log. Delete, the arrows, Page Down, Insert and Ctrl+Return
    // give a key-down but no WM_CHAR. Return gives 13, Backspace gives 8, and Ctrl+B gives 2.
    for (const Case& c : cases) {
        widget.log.clear();
        QTest::keyClick(&widget, c.key, c.mods);
        bool sawKey = false;
        for (const Message& m : widget.Only({WM_KEYDOWN}))
            sawKey = sawKey || m.wParam == static_cast<WPARAM>(c.vk);
        EXPECT_TRUE(sawKey) << c.vk;
        EXPECT_EQ(widget.Chars(), c.chars) << c.vk;
    }
}

TEST_F(CustomDrawnWidgetTest, AltWithKeypadDigitsComposesOneCharacterOnRelease) {
    Key(&widget, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(GetKeyState(VK_MENU) < 0, true);
    for (int key : {Qt::Key_6, Qt::Key_5}) {
        // The event text is the digit itself: '0' + key - Qt::Key_0 gives '6' for Qt::Key_6.
        Key(&widget, QEvent::KeyPress, key, Qt::AltModifier | Qt::KeypadModifier, QString(QChar('0' + key - Qt::Key_0)));
        Key(&widget, QEvent::KeyRelease, key, Qt::AltModifier | Qt::KeypadModifier, QString(QChar('0' + key - Qt::Key_0)));
    }
    Key(&widget, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);

    // While Alt is held, each key comes as WM_SYSKEYDOWN or WM_SYSKEYUP. Alt's release comes as a
    // plain WM_KEYUP, and the composed code 65 follows as one WM_CHAR.
    const std::vector<Message> expected{
        {WM_SYSKEYDOWN, VK_MENU, 0},   {WM_SYSKEYDOWN, VK_NUMPAD0 + 6, 0}, {WM_SYSKEYUP, VK_NUMPAD0 + 6, 0},
        {WM_SYSKEYDOWN, VK_NUMPAD0 + 5, 0}, {WM_SYSKEYUP, VK_NUMPAD0 + 5, 0}, {WM_KEYUP, VK_MENU, 0},
        {WM_CHAR, 65, 0},
    };
    ASSERT_EQ(widget.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(widget.log[i].message, expected[i].message) << i;
        EXPECT_EQ(widget.log[i].wParam, expected[i].wParam) << i;
    }
    // The first message already carries the Alt context bit. After the release, GetKeyState no
    // longer reports Alt as pressed.
    EXPECT_TRUE(widget.log[0].lParam & kKeyContextAlt);
    EXPECT_FALSE(GetKeyState(VK_MENU) < 0);
}

TEST_F(CustomDrawnWidgetTest, AltAloneAndAltWithALetter) {
    Key(&widget, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    Key(&widget, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    // Alt pressed and released with nothing in between gives only its two key messages.
    ASSERT_EQ(widget.log.size(), 2u);
    EXPECT_EQ(widget.log[1].message, WM_SYSKEYUP);  // nothing composed, no character

    widget.log.clear();
    Key(&widget, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    Key(&widget, QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, "f");
    Key(&widget, QEvent::KeyRelease, Qt::Key_F, Qt::AltModifier, "f");
    Key(&widget, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    // Alt+F comes as exactly one WM_SYSCHAR and no WM_CHAR. The last message is still Alt's plain
    // key-up.
    EXPECT_EQ(widget.Only({WM_SYSCHAR}).size(), 1u);
    EXPECT_TRUE(widget.Chars().empty());
    EXPECT_EQ(widget.log.back(), (Message{WM_KEYUP, VK_MENU, widget.log.back().lParam}));
}

TEST_F(CustomDrawnWidgetTest, LargeAltCodesStillEndInOneCharacterMessage) {
    Key(&widget, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    // Only presses are sent for the digits, and the code is built from them alone.
    for (int key : {Qt::Key_6, Qt::Key_5, Qt::Key_6, Qt::Key_0, Qt::Key_1})  // 65601 = 0x10041
        Key(&widget, QEvent::KeyPress, key, Qt::AltModifier | Qt::KeypadModifier);
    Key(&widget, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    // 65601 is beyond one UTF-16 unit, yet it still yields a single WM_CHAR of 0x41, its low bits,
    // rather than a surrogate pair.
    EXPECT_EQ(widget.Chars(), std::vector<WPARAM>{0x41});
}

TEST_F(CustomDrawnWidgetTest, TabReachesTheControlOnlyWhenItAsksForIt) {
    // With a dialog code of 0, Tab is not delivered: the widget is asked WM_GETDLGCODE once and
    // gets no key-down.
    QTest::keyClick(&widget, Qt::Key_Tab);
    EXPECT_TRUE(widget.Only({WM_KEYDOWN}).empty());
    EXPECT_EQ(widget.Only({WM_GETDLGCODE}).size(), 1u);

    widget.log.clear();
    // Once DLGC_WANTTAB is set, Tab arrives as a VK_TAB key-down and a WM_CHAR of 9.
    widget.dialogCode = DLGC_WANTARROWS | DLGC_WANTTAB;
    QTest::keyClick(&widget, Qt::Key_Tab);
    ASSERT_EQ(widget.Only({WM_KEYDOWN}).size(), 1u);
    EXPECT_EQ(widget.Only({WM_KEYDOWN})[0].wParam, WPARAM(VK_TAB));
    EXPECT_EQ(widget.Chars(), std::vector<WPARAM>{9});
}

TEST_F(CustomDrawnWidgetTest, InputMethodCommitsArriveAsUtf16Characters) {
    QInputMethodEvent event;
    event.setCommitString(QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"));  // e acute, grinning face
    QApplication::sendEvent(&widget, &event);
    // é is one UTF-16 unit, 0xE9. The emoji becomes the pair 0xD83D, 0xDE00, and each unit is sent
    // as its own WM_CHAR.
    EXPECT_EQ(widget.Chars(), (std::vector<WPARAM>{0xE9, 0xD83D, 0xDE00}));
}

TEST_F(CustomDrawnWidgetTest, MouseMessagesCarryFlagsAndSignedClientCoordinates) {
    QTest::mousePress(&widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 7));
    // The move goes to (-3, 40), left of and below the 40 x 30 widget, while the left button is
    // held.
    QMouseEvent move(QEvent::MouseMove, QPointF(-3, 40), widget.mapToGlobal(QPointF(-3, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&widget, &move);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(-3, 40));

    const auto m = widget.Only({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
    // More moves may be logged, so the drag is read as the message just before the button-up.
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m.front().message, WM_LBUTTONDOWN);
    EXPECT_EQ(m.front().wParam, MK_LBUTTON | MK_SHIFT);
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend, so the drag's negative x survives being packed
    // into lParam.
    EXPECT_EQ(GET_X_LPARAM(m.front().lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(m.front().lParam), 7);
    const Message& drag = m[m.size() - 2];
    EXPECT_EQ(drag.message, WM_MOUSEMOVE);
    EXPECT_EQ(drag.wParam, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(GET_X_LPARAM(drag.lParam), -3);
    EXPECT_EQ(GET_Y_LPARAM(drag.lParam), 40);
    EXPECT_EQ(m.back().message, WM_LBUTTONUP);
    EXPECT_EQ(m.back().wParam, 0u);
}

TEST_F(CustomDrawnWidgetTest, DoubleClickComesAsWindowsOrdersIt) {
    // As on Windows, the second press of a double click arrives as WM_LBUTTONDBLCLK instead of a
    // second WM_LBUTTONDOWN.
    QTest::mouseDClick(widget.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    std::vector<UINT> kinds;
    for (const Message& m : widget.Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK})) kinds.push_back(m.message);
    EXPECT_EQ(kinds, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(CustomDrawnWidgetTest, WheelGivesItsDeltaAndKeys) {
    // A delta of -240 is two wheel steps of 120. It reaches wParam's high word unchanged, with
    // MK_SHIFT in the low word.
    QWheelEvent wheel(QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    const auto m = widget.Only({WM_MOUSEWHEEL});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[0].wParam), -240);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(m[0].wParam), static_cast<int>(MK_SHIFT));
}

TEST_F(CustomDrawnWidgetTest, KeyStateFollowsTheModifiersOfTheLastInput) {
    Key(&widget, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    Key(&widget, QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LEFT), 0);
    // Only keys seen in events count; Control was never pressed, so its state is 0.
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    Key(&widget, QEvent::KeyRelease, Qt::Key_Left, Qt::ShiftModifier);
    Key(&widget, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_LEFT), 0);

    // A mouse press updates the key state as well: Control from its modifiers and the left button
    // from the press itself.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::ControlModifier, QPoint(1, 1));
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(CustomDrawnWidgetTest, CursorShapes) {
    widget.SetCursorShape(CursorShape::IBeam);
    EXPECT_EQ(widget.cursor().shape(), Qt::IBeamCursor);
    widget.SetCursorShape(CursorShape::Arrow);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CustomDrawnWidgetTest, FocusChangesAreReported) {
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&widget, &in);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&widget, &out);
    const auto m = widget.Only({WM_SETFOCUS, WM_KILLFOCUS});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_SETFOCUS);
    EXPECT_EQ(m[1].message, WM_KILLFOCUS);
}

TEST_F(CustomDrawnWidgetTest, SetFocusMovesTheKeyboardFocusBetweenWindows) {
    QWidget top;
    auto* a = new TestWidget;
    auto* b = new TestWidget;
    a->setParent(&top);
    b->setParent(&top);
    top.show();
    top.activateWindow();
    // Focus can move between the children only once the top window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    SetFocus(a->Handle());
    EXPECT_EQ(GetFocus(), a->Handle());
    // SetFocus returns the window that held the focus before.
    EXPECT_EQ(SetFocus(b->Handle()), a->Handle());
    EXPECT_EQ(GetFocus(), b->Handle());
    EXPECT_FALSE(a->Only({WM_KILLFOCUS}).empty());
    EXPECT_FALSE(b->Only({WM_SETFOCUS}).empty());
}

TEST_F(CustomDrawnWidgetTest, ScrollBarsShrinkTheClientAreaAndAskTheWindowToScroll) {
    const Rect whole = widget.ClientRect();
    // Showing the vertical bar narrows the client area by one bar's thickness, and a WM_SIZE gives
    // the new width in lParam's low word.
    widget.ShowScrollBar(SB_VERT, true);
    const Rect client = widget.ClientRect();
    EXPECT_EQ(client.Width(), whole.Width() - CustomDrawnWidget::ScrollBarThickness());
    EXPECT_EQ(client.Height(), whole.Height());
    const auto sizes = widget.Only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(sizes.back().lParam)), client.Width());

    // Position 200 lies past the range 0 to 99 with a page of 10. It is clamped to max - page + 1
    // = 99 - 10 + 1 = 90.
    widget.SetScrollInfo(SB_VERT, {0, 99, 10, 200});
    EXPECT_EQ(widget.GetScrollPos(SB_VERT), 90);  // max - page + 1
    widget.SetScrollPos(SB_VERT, 5);

    auto* bar = widget.findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    widget.log.clear();
    // One step of the bar sends SB_LINEDOWN and then SB_ENDSCROLL; the bar does not move itself.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const auto m = widget.Only({WM_VSCROLL});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(LOWORD(m[0].wParam), SB_LINEDOWN);
    EXPECT_EQ(LOWORD(m[1].wParam), SB_ENDSCROLL);
    // The window did not move: the bar stays where the window says.
    EXPECT_EQ(widget.GetScrollPos(SB_VERT), 5);
    EXPECT_EQ(bar->value(), 5);

    // Now the window follows the request, so its position becomes 6 and the bar shows 6 as well.
    widget.followScroll = true;
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(widget.GetScrollPos(SB_VERT), 6);
    EXPECT_EQ(bar->value(), 6);

    widget.ShowScrollBar(SB_VERT, false);
    EXPECT_EQ(widget.ClientRect(), whole);
}

TEST_F(CustomDrawnWidgetTest, PaintCoversOnlyTheClientAreaBesideScrollBars) {
    // With both bars shown, the painted bitmap has the client size rather than the widget's.
    widget.ShowScrollBar(SB_BOTH, true);
    const Rect client = widget.ClientRect();
    const Bitmap bitmap = widget.PaintToBitmap();
    EXPECT_EQ(bitmap.Width(), client.Width());
    EXPECT_EQ(bitmap.Height(), client.Height());
}

}  // namespace
