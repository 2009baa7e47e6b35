/*
 * Exercises CPngButton against a RecordingParent. Mouse scripts are replayed as Qt events or
 * window messages, and the WM_PNGBUTTON_* messages reaching the parent are compared with expected
 * lists, along with the pressed, hover and selected flags. Other tests paint the button to a
 * bitmap and use BoxOf to locate colours, checking state pictures, icon placement, caption colour
 * and shift, two-line layout and FitText truncation. Mode 0 tracks its own state like a push
 * button; mode 1 is owner-managed. The tests expect the skin's state pictures and icon to paint as
 * solid kLeave, kHover, kDown and kIcon.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "configtool/controls/png_button.h"
#include "configtool/controls/tests/control_test_support.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/core/text.h"
#include "platform/ui/control_id.h"
#include "platform/ui/input_state.h"
#include "platform/ui/mouse_tracking.h"
#include "platform/ui/tests/ui_test_support.h"

using namespace platform;
using controltest::RecordingParent;

namespace {

// LEDSUITE_TEST_DATA comes from the build; the skin folder holds the pictures the tests name.
const std::string kSkin = std::string(LEDSUITE_TEST_DATA) + "/skin";
constexpr int kId = 77;
// The colours the tests look for: the three state pictures, the icon, and the black of an
// unpainted memory bitmap.
constexpr COLORREF kLeave = RGB(200, 0, 0), kHover = RGB(0, 200, 0), kDown = RGB(0, 0, 200),
                   kIcon = RGB(255, 255, 0), kBlack = RGB(0, 0, 0);

// The box around every pixel of a colour; empty when there is none.
Rect BoxOf(const Bitmap& b, COLORREF color) {
    // The box starts inverted (left at the width, right at 0), so the first match sets all four
    // sides. A single match at (3,4) gives {3,4,4,5}.
    Rect box{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.GetPixel(x, y) == color) box = {std::min(box.left, x), std::min(box.top, y),
                                                  std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    // A box still inverted is empty, so it is returned as Rect{} for comparison with a default
    // rect.
    return box.IsEmpty() ? Rect{} : box;
}

class CPngButtonTest : public ::testing::Test {
protected:
    // Creates the button at (10,10) in parent, then pumps and clears the log so creation messages
    // do not count toward a test's expectations.
    void Make(int mode, const std::string& leave = "leave.png", const std::string& icon = "",
              int width = 60, int height = 20) {
        button.m_nMode = mode;
        ASSERT_TRUE(button.Create(kSkin, leave, "hover.png", "down.png", icon, 10, 10, width, height, kId, &parent));
        parent.Pump();
        parent.log.clear();
    }

    RecordingParent parent;
    CPngButton button;
};

// Mouse scripts against what the parent gets.

enum class Act { Move, MoveHeld, Press, Release, DblClick, RPress, RRelease, Hover, Leave };
// Coordinates default to (10,10), inside the 60 x 20 button.
struct Step {
    Act act;
    int x = 10, y = 10;
};
constexpr int kOut = 200;  // far outside the 60 x 20 button

// One message as the parent logged it, and whether it was sent rather than posted.
struct Got {
    UINT message;
    bool sent;
    bool operator==(const Got&) const = default;
};
// Prints messages as an offset from WM_USER, so a failed comparison names them by number.
std::ostream& operator<<(std::ostream& os, const Got& g) {
    return os << "WM_USER+" << (g.message - WM_USER) << (g.sent ? " sent" : " posted");
}

struct Script {
    const char* name;
    int mode;
    std::vector<Step> steps;
    std::vector<Got> expected;
    // The button flags expected after the last step.
    bool pressed, hover, selected;
};

const Got kDownP{WM_PNGBUTTON_DOWN, false}, kClickP{WM_PNGBUTTON_CLICK, false}, kClickS{WM_PNGBUTTON_CLICK, true},
    kDblP{WM_PNGBUTTON_DBLCLK, false}, kRDownP{WM_PNGBUTTON_RDOWN, false}, kRUpP{WM_PNGBUTTON_RUP, false},
    kHoverP{WM_PNGBUTTON_HOVER, false}, kLeaveP{WM_PNGBUTTON_LEAVE, false};

// Mode 0 posts hover on every move, while mode 1 posts none. Released outside, mode 0 posts leave
// and then sends the click, while mode 1 posts the click. Only mode 0 stays selected after a click
// inside. A raw WM_MOUSEHOVER is reported only in mode 1.
const Script kScripts[] = {
    {"mode 0 move in", 0, {{Act::Move}}, {kHoverP}, false, true, false},
    {"mode 0 every move", 0, {{Act::Move}, {Act::Move, 12}, {Act::Move, 14}}, {kHoverP, kHoverP, kHoverP}, false, true,
     false},
    {"mode 0 press", 0, {{Act::Move}, {Act::Press}}, {kHoverP, kDownP}, true, true, false},
    {"mode 0 release inside", 0, {{Act::Press}, {Act::Release}}, {kDownP, kClickP}, false, false, true},
    {"mode 0 release outside", 0, {{Act::Press}, {Act::MoveHeld, kOut}, {Act::Release, kOut}},
     {kDownP, kLeaveP, kClickS}, false, false, false},
    {"mode 0 press again clears selected", 0, {{Act::Press}, {Act::Release}, {Act::Press}},
     {kDownP, kClickP, kDownP}, true, true, false},
    {"mode 0 double click", 0, {{Act::Press}, {Act::Release}, {Act::DblClick}, {Act::Release}},
     {kDownP, kClickP, kDblP, kClickP}, false, false, true},
    {"mode 0 right press and release", 0, {{Act::RPress}, {Act::RRelease}}, {kRDownP, kRUpP}, false, false, false},
    {"mode 0 leave", 0, {{Act::Move}, {Act::Leave}}, {kHoverP, kLeaveP}, false, false, false},
    {"mode 0 hover", 0, {{Act::Hover}}, {}, false, false, false},
    {"mode 1 move in", 1, {{Act::Move}}, {}, false, false, false},
    {"mode 1 press", 1, {{Act::Press}}, {kDownP}, false, false, false},
    {"mode 1 release inside", 1, {{Act::Press}, {Act::Release}}, {kDownP, kClickP}, false, false, false},
    {"mode 1 release outside", 1, {{Act::Press}, {Act::MoveHeld, kOut}, {Act::Release, kOut}}, {kDownP, kClickP},
     false, false, false},
    {"mode 1 double click", 1, {{Act::Press}, {Act::Release}, {Act::DblClick}, {Act::Release}},
     {kDownP, kClickP, kDblP, kClickP}, false, false, false},
    {"mode 1 right press and release", 1, {{Act::RPress}, {Act::RRelease}}, {kRDownP, kRUpP}, false, false, false},
    {"mode 1 hover and leave", 1, {{Act::Hover}, {Act::Leave}}, {kHoverP, kLeaveP}, false, false, false},
};

// Moves and button events go through SendMouse as Qt events. Hover and leave go straight to the
// button's window procedure as messages.
void RunStep(CPngButton& button, const Step& step) {
    using controltest::SendMouse;
    const QPoint p(step.x, step.y);
    switch (step.act) {
        case Act::Move: SendMouse(&button, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, p); break;
        // MoveHeld reports the left button held with no button changing, as in a drag.
        case Act::MoveHeld: SendMouse(&button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, p); break;
        case Act::Press: SendMouse(&button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, p); break;
        case Act::Release: SendMouse(&button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, p); break;
        case Act::DblClick:
            SendMouse(&button, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
            break;
        case Act::RPress: SendMouse(&button, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p); break;
        case Act::RRelease: SendMouse(&button, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p); break;
        case Act::Hover: SendMessage(button.Handle(), WM_MOUSEHOVER, 0, MAKELPARAM(step.x, step.y)); break;
        case Act::Leave: SendMessage(button.Handle(), WM_MOUSELEAVE); break;
    }
}

}  // namespace

TEST(CPngButton, MouseScriptsGiveTheParentTheirMessages) {
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        // A fresh parent and button for each script, so no state carries between scripts.
        RecordingParent parent;
        CPngButton button;
        button.m_nMode = script.mode;
        ASSERT_TRUE(button.Create(kSkin, "leave.png", "hover.png", "down.png", "", 10, 10, 60, 20, kId, &parent));
        parent.Pump();
        parent.log.clear();
        for (const Step& step : script.steps) {
            RunStep(button, step);
            // Pumping after each step delivers posted messages before the next step, keeping the
            // log in step order.
            parent.Pump();
        }
        std::vector<Got> got;
        for (const auto& entry : parent.log) {
            // Only messages numbered from WM_PNGBUTTON_DOWN to WM_PNGBUTTON_LEAVE are compared;
            // anything else the parent logs is skipped.
            if (entry.message < WM_PNGBUTTON_DOWN || entry.message > WM_PNGBUTTON_LEAVE) continue;
            got.push_back({entry.message, entry.sent});
            // Every button message is expected to carry the control id in wParam and the button's
            // handle in lParam.
            EXPECT_EQ(entry.wParam, WPARAM(kId));
            EXPECT_EQ(entry.lParam, LPARAM(button.Handle()));
        }
        EXPECT_EQ(got, script.expected);
        EXPECT_EQ(button.m_bPressed, script.pressed);
        EXPECT_EQ(button.m_bHover, script.hover);
        EXPECT_EQ(button.m_bSelected, script.selected);
        if (!script.pressed) {
            EXPECT_EQ(GetCapture(), HWND(0));  // a release gives the mouse back
        }
    }
}

// Only a Qt move and a Qt leave are sent here. The hover and leave messages must then reach the
// parent while PumpUntil pumps.
TEST_F(CPngButtonTest, MouseTrackingBringsHoverAndLeaveToAnOwnerManagedButton) {
    Make(1);
    controltest::SendMouse(&button, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {5, 5});
    auto has = [&](UINT m) {
        for (const auto& e : parent.log)
            if (e.message == m) return true;
        return false;
    };
    ASSERT_TRUE(uitest::PumpUntil([&] { return has(WM_PNGBUTTON_HOVER); }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_TRUE(uitest::PumpUntil([&] { return has(WM_PNGBUTTON_LEAVE); }));
}

TEST_F(CPngButtonTest, TheStatePictureFollowsTheStateAndTheIconSitsAtTheLeft) {
    Make(0, "leave.png", "icon.png", 40, 20);
    struct Case {
        int mode;
        bool hover, pressed;
        COLORREF expected;
    };
    // Pressed without hover shows the hover picture in mode 0 and the down picture in mode 1. In
    // mode 1, the down picture shows whenever m_bPressed is set.
    const Case cases[] = {
        {0, false, false, kLeave}, {0, true, false, kHover}, {0, true, true, kDown}, {0, false, true, kHover},
        {1, false, false, kLeave}, {1, true, false, kHover}, {1, true, true, kDown}, {1, false, true, kDown},
    };
    for (const Case& c : cases) {
        button.m_nMode = c.mode;
        button.m_bHover = c.hover;
        button.m_bPressed = c.pressed;
        const Bitmap painted = button.PaintToBitmap();
        // The 4 x 4 picture is stretched over the whole button.
        for (Point p : {Point{30, 2}, Point{0, 0}, Point{39, 19}})
            EXPECT_EQ(painted.GetPixel(p.x, p.y), c.expected) << c.mode << c.hover << c.pressed << " " << p.x;
        // The 8 x 6 icon at its own size at (5, (20 - 6) / 2).
        EXPECT_EQ(BoxOf(painted, kIcon), (Rect{5, 7, 13, 13}));
    }
}

TEST_F(CPngButtonTest, PicturesAreBlendedOverTheBlackMemoryBitmapAndMissingOnesLeaveIt) {
    // A missing leave picture leaves width 0 and nothing drawable, while the other pictures still
    // load.
    Make(0, "no-such-picture.png");
    EXPECT_FALSE(button.m_imgLeave.Drawable());
    EXPECT_EQ(button.m_imgLeave.width, 0u);
    EXPECT_TRUE(button.m_imgHover.Drawable());
    EXPECT_EQ(button.m_imgHover.width, 4u);
    Bitmap painted = button.PaintToBitmap();
    // With no leave picture to draw, the whole 60 x 20 paint stays black.
    EXPECT_EQ(BoxOf(painted, kBlack), (Rect{0, 0, 60, 20}));

    button.LoadModuleSelectionImages(kSkin);  // none of those pictures is in the test skin
    EXPECT_FALSE(button.m_imgHover.Drawable());
    EXPECT_FALSE(button.m_imgIcon.Drawable());

    CPngButton glass;
    // The folder is accepted with a trailing slash. Blended over black, the glass picture gives
    // (128,128,128) at its centre.
    ASSERT_TRUE(glass.Create(kSkin + "/", "glass.png", "", "", "", 0, 0, 10, 10, 1, &parent));
    EXPECT_EQ(glass.PaintToBitmap().GetPixel(5, 5), RGB(128, 128, 128));
}

TEST_F(CPngButtonTest, AnOwnerManagedButtonKeepsItsPictureUntilTheOwnerPressesIt) {
    Make(1);
    using controltest::SendMouse;
    SendMouse(&button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 5});
    // In mode 1 the button's own press and release leave the picture as it was; only m_bPressed,
    // set by the owner, brings up the down picture.
    EXPECT_EQ(button.PaintToBitmap().GetPixel(30, 10), kLeave);
    SendMouse(&button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 5});
    EXPECT_EQ(button.PaintToBitmap().GetPixel(30, 10), kLeave);
    button.m_bPressed = true;  // the owner selects the tab
    EXPECT_EQ(button.PaintToBitmap().GetPixel(30, 10), kDown);
}

TEST_F(CPngButtonTest, OwnerManagedCaptionColourAndShiftByState) {
    Make(1, "", "", 100, 40);
    button.m_fontCaption = controltest::PinnedFont(-14, true);
    button.m_nCaptionAlignH = DT_LEFT;
    button.m_nCaptionAlignV = DT_TOP;
    constexpr COLORREF kCaption = RGB(10, 220, 30);
    button.SetButtonText("Wide", kCaption);

    // The caption's box with no state flags set; each case below is compared with this box,
    // offset.
    const Rect rest = BoxOf(button.PaintToBitmap(), kCaption);
    ASSERT_FALSE(rest.IsEmpty());
    EXPECT_GE(rest.left, 10);  // after the icon gap

    struct Case {
        bool pressed, hover, disabled, highlight, shift;
        COLORREF color;
        int dx, dy;
    };
    // Disabled greys the text unless the button is hovered with highlight on, in which case the
    // highlight colour wins. Pressed with shift on moves the caption by (5, 10) in its own colour,
    // even when hovered and disabled. With shift off, a pressed caption stays in place.
    const Case cases[] = {
        {false, false, false, true, true, kCaption, 0, 0},
        {false, false, true, true, true, CPngButton::kGreyText, 0, 0},
        {false, true, false, true, true, CPngButton::kHoverHighlight, 0, 0},
        {false, true, false, false, true, kCaption, 0, 0},
        {false, true, true, true, true, CPngButton::kHoverHighlight, 0, 0},  // hover wins over disabled
        {true, false, false, true, true, kCaption, 5, 10},
        {true, true, true, true, true, kCaption, 5, 10},
        {true, false, false, true, false, kCaption, 0, 0},
    };
    for (const Case& c : cases) {
        button.m_bPressed = c.pressed;
        button.m_bHover = c.hover;
        button.m_bDisabled = c.disabled;
        button.m_bHoverHighlight = c.highlight;
        button.m_bPressedShift = c.shift;
        const Bitmap painted = button.PaintToBitmap();
        // Offset moves the whole box, so the same glyph extent is required in the new place.
        EXPECT_EQ(BoxOf(painted, c.color), rest.Offset(c.dx, c.dy))
            << c.pressed << c.hover << c.disabled << c.highlight << c.shift;
    }
}

TEST_F(CPngButtonTest, PushButtonCaptionStartsAfterTheIconAndGreysWhenDisabled) {
    Make(0, "", "icon.png", 120, 30);
    button.m_fontCaption = controltest::PinnedFont(-12, true);
    button.m_nCaptionAlignH = DT_LEFT;
    button.SetButtonText("Connect", RGB(255, 255, 255));
    const Rect box = BoxOf(button.PaintToBitmap(), RGB(255, 255, 255));
    ASSERT_FALSE(box.IsEmpty());
    // The left edge must fall between 18 and 20 inclusive; the 2 pixels of slack allow for glyph
    // bearing.
    EXPECT_GE(box.left, 8 + 10);
    EXPECT_LE(box.left, 8 + 10 + 2);
    button.m_bDisabled = true;
    // The greyed caption covers exactly the same pixels, only recoloured.
    EXPECT_EQ(BoxOf(button.PaintToBitmap(), CPngButton::kGreyText), box);
}

TEST_F(CPngButtonTest, TwoLinesUseTheirOwnFontsColoursAndHalves) {
    Make(1, "", "", 120, 40);
    button.m_bTwoLines = true;
    button.m_fontLine1 = controltest::PinnedFont(-14, true);
    button.m_fontLine2 = controltest::PinnedFont(-12, true);
    button.m_strLine1 = "Top";
    button.m_strLine2 = "Low";
    button.m_crLine1 = RGB(255, 0, 255);
    button.m_crLine2 = RGB(0, 255, 255);
    const Bitmap painted = button.PaintToBitmap();
    const Rect one = BoxOf(painted, RGB(255, 0, 255)), two = BoxOf(painted, RGB(0, 255, 255));
    ASSERT_FALSE(one.IsEmpty());
    ASSERT_FALSE(two.IsEmpty());
    // In a 40-high button the halves meet at y 20.
    EXPECT_LE(one.bottom, 20);  // line 1 at the bottom of the upper half
    EXPECT_GE(one.bottom, 14);
    EXPECT_GE(two.top, 20);  // line 2 centred in the lower half
    EXPECT_GE(one.left, 10);
}

TEST(CPngButtonFitText, FitsCutsOrLeavesOnlyTheSuffix) {
    Bitmap b(10, 10, 24);
    DeviceContext dc(b);
    dc.SelectFont(controltest::PinnedFont(-12));
    auto width = [&](std::u16string_view s) { return dc.GetTextExtent(s).cx; };
    struct Case {
        std::u16string text;
        int maxWidth;
        std::u16string expected;
    };
    // The longest prefix that fits with "..." appended is kept; one pixel narrower than "Hell..."
    // gives "Hel...". When no character fits, "..." alone comes back even if it is wider than
    // maxWidth (0 or 2). Empty text stays empty.
    const Case cases[] = {
        {u"Hi", width(u"Hi"), u"Hi"},
        {u"Hi", width(u"Hi") + 20, u"Hi"},
        {u"", 0, u""},
        {u"Hello world", width(u"Hel..."), u"Hel..."},
        {u"Hello world", width(u"Hell...") - 1, u"Hel..."},
        {u"Hello world", width(u"Hello w..."), u"Hello w..."},
        {u"Hello", width(u"H...") - 1, u"..."},
        {u"Hello", 2, u"..."},
        {u"Hello", 0, u"..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(CPngButton::FitText(&dc, c.maxWidth, c.text)), Utf16ToUtf8(c.expected))
            << Utf16ToUtf8(c.text) << " in " << c.maxWidth;
    // With no device context the result is empty.
    EXPECT_EQ(CPngButton::FitText(nullptr, 100, u"Hi"), u"");
}

TEST_F(CPngButtonTest, CreateMakesAVisibleChildWithItsIdFontsAndHandCursorOnRequest) {
    Make(0);
    EXPECT_TRUE(button.isVisible());
    EXPECT_EQ(button.parentWidget(), &parent);
    EXPECT_EQ(button.geometry(), QRect(10, 10, 60, 20));
    EXPECT_EQ(ControlId(&button), kId);
    ASSERT_TRUE(button.m_fontCaption && button.m_fontLine1 && button.m_fontLine2);
    EXPECT_EQ(button.m_fontCaption->Description().height, -12);
    EXPECT_EQ(button.m_fontLine1->Description().height, -14);
    EXPECT_EQ(button.m_fontLine2->Description().weight, kFontWeightBold);
    EXPECT_EQ(button.m_fontCaption->Description().faceName, "Arial");
    // A second Create on the same button, and a Create with no parent, are both refused.
    EXPECT_FALSE(button.Create(kSkin, "", "", "", "", 0, 0, 5, 5, 1, &parent));  // once only
    CPngButton orphan;
    EXPECT_FALSE(orphan.Create(kSkin, "", "", "", "", 0, 0, 5, 5, 1, nullptr));

    controltest::SendMouse(&button, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {5, 5});
    // The arrow is the default; the hand appears on the next move after m_bHandCursor is set.
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    button.m_bHandCursor = true;
    controltest::SendMouse(&button, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {5, 5});
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(CPngButtonTest, PicturesLoadFromALongSkinFolder) {
    TempDir dir;
    std::string folder = dir.Path();
    while (folder.size() < 300) folder += "/a-rather-long-folder-name-of-the-skin";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kSkin + "/down.png", folder + "/down.png");
    // Only the down picture is named; the other picture names are empty.
    ASSERT_TRUE(button.Create(folder, "", "", "down.png", "", 0, 0, 10, 10, 1, &parent));
    EXPECT_TRUE(button.m_imgDown.Drawable());
}
