/*
 * Drives a shown SkinnedControlsPage with mouse clicks and checks the messages it records and the
 * state it sets back. The tests cover PNG button and scroll-arrow notifications, tab pressing, the
 * disabling check boxes, and unloading and reloading the picture. They also check that every
 * skinned control drew its pictures although the skin folder is already gone after construction.
 * Click presses and releases at one point and then runs the platform message loop, because the
 * controls post their notifications. Each test waits for the page to be exposed before clicking.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "configtool/controls/bit_slider.h"
#include "configtool/controls/picture_ex.h"
#include "configtool/controls/png_button.h"
#include "configtool/controls/skin_scroll_bar.h"
#include "configtool/controls/sx_group_box.h"
#include "platform/core/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/skin_picture.h"
#include "tools/controls_demo/demo_skin.h"
#include "tools/controls_demo/skinned_controls_page.h"

using namespace platform;

namespace {

using Page = SkinnedControlsPage;

// The messages of one kind the page received, as (wParam, lParam) pairs.
std::vector<std::pair<WPARAM, LPARAM>> Received(const Page& page, UINT message) {
    // Keeps the page's log order, so index 0 is the first message of that kind.
    std::vector<std::pair<WPARAM, LPARAM>> found;
    for (const Page::Received& r : page.Messages())
        if (r.message == message) found.emplace_back(r.wParam, r.lParam);
    return found;
}

int ScrollPos(CSkinScrollBar* bar) {
    // fMask asks only for nPos; the other fields of si are left unset and never read.
    SCROLLINFO si;
    si.fMask = SIF_POS;
    SendMessage(bar->Handle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    return si.nPos;
}

void Click(QWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
    Application::ProcessMessages();  // what was posted
}

}  // namespace

TEST(SkinnedControlsPage, RecordsTheNotificationsOfAPngButtonAndAScrollBarArrow) {
    Page page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    CPngButton* connect = page.Button(Page::kConnectButton);
    ASSERT_NE(connect, nullptr);
    // The point x = 40 at half the button height lies inside the connect button. One click gives
    // exactly one WM_PNGBUTTON_DOWN and one WM_PNGBUTTON_CLICK.
    Click(connect, QPoint(40, DemoSkin::kButtonHeight / 2));
    const auto down = Received(page, WM_PNGBUTTON_DOWN), click = Received(page, WM_PNGBUTTON_CLICK);
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(click.size(), 1u);
    // The click carries the control id in wParam and the button's handle in lParam.
    EXPECT_EQ(click[0], std::make_pair(WPARAM(Page::kConnectButton), LPARAM(connect->Handle())));
    EXPECT_TRUE(page.LastMessageText().contains("WM_PNGBUTTON_")) << page.LastMessageText().toStdString();

    // The down arrow of the vertical bar: one line down, set back by the page.
    CSkinScrollBar* bar = page.VerticalBar();
    // Four pixels above the bottom edge lands on the down arrow.
    Click(bar, QPoint(bar->width() / 2, bar->height() - 4));
    const auto scrolls = Received(page, WM_VSCROLL);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(LOWORD(scrolls[0].first), SB_LINEDOWN);
    EXPECT_EQ(scrolls[0].second, LPARAM(bar->Handle()));
    // Starting from 0, one SB_LINEDOWN gives position kLineStep (20). The page wrote that position
    // back to the bar and moved the picture's paint rectangle down by the same amount.
    EXPECT_EQ(ScrollPos(bar), Page::kLineStep);
    EXPECT_EQ(page.Picture()->m_PaintRect.top, Page::kLineStep);
    EXPECT_EQ(page.LastMessageText(), "WM_VSCROLL SB_LINEDOWN");
    EXPECT_EQ(page.PositionText(), QString("0 across, %1 down").arg(Page::kLineStep));

    // The left arrow of the horizontal bar at the start stays at the start.
    CSkinScrollBar* across = page.HorizontalBar();
    // x = 4 hits the left arrow. The page still records the WM_HSCROLL, but the position stays at
    // 0.
    Click(across, QPoint(4, across->height() / 2));
    ASSERT_EQ(Received(page, WM_HSCROLL).size(), 1u);
    EXPECT_EQ(ScrollPos(across), 0);
}

TEST(SkinnedControlsPage, TabsFollowTheClickAndTheCheckBoxesDisableTheirControls) {
    Page page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Snapshot of each tab's m_bPressed, in id order from kFirstTab.
    auto pressed = [&] {
        std::vector<bool> states;
        for (int i = 0; i < Page::kTabCount; ++i) states.push_back(page.Button(Page::kFirstTab + i)->m_bPressed);
        return states;
    };
    // The first tab starts pressed. A click moves the pressed state to the clicked tab alone and
    // releases the previous one.
    EXPECT_EQ(pressed(), (std::vector<bool>{true, false, false}));
    Click(page.Button(Page::kFirstTab + 2), QPoint(20, 20));
    EXPECT_EQ(pressed(), (std::vector<bool>{false, false, true}));
    Click(page.Button(Page::kFirstTab + 1), QPoint(20, 20));
    EXPECT_EQ(pressed(), (std::vector<bool>{false, true, false}));

    // The plain button starts disabled and takes no clicks.
    CPngButton* plain = page.Button(Page::kPlainButton);
    EXPECT_TRUE(plain->m_bDisabled);
    // Counts all messages, not only clicks, so any notification from the disabled button would
    // show.
    const size_t before = page.Messages().size();
    Click(plain, QPoint(20, 10));
    EXPECT_EQ(page.Messages().size(), before);
    // Unchecking the box enables the button at once, without a message pump, and the next click
    // reaches the page.
    page.DisablePlainButton()->setChecked(false);
    EXPECT_FALSE(plain->m_bDisabled);
    Click(plain, QPoint(20, 10));
    EXPECT_EQ(Received(page, WM_PNGBUTTON_CLICK).back().first, WPARAM(Page::kPlainButton));

    // The one check box switches all three group boxes together, both ways.
    page.DisableGroupBoxes()->setChecked(true);
    for (int i = 0; i < Page::kGroupBoxCount; ++i) EXPECT_FALSE(page.GroupBox(i)->isEnabled());
    page.DisableGroupBoxes()->setChecked(false);
    for (int i = 0; i < Page::kGroupBoxCount; ++i) EXPECT_TRUE(page.GroupBox(i)->isEnabled());

    // Unloaded, the picture static holds nothing; loaded again, it shows where the bars stand.
    page.PictureButton()->click();
    EXPECT_FALSE(page.Picture()->m_MemBitmap.has_value());
    page.PictureButton()->click();
    ASSERT_TRUE(page.Picture()->m_MemBitmap.has_value());
    EXPECT_EQ(page.Picture()->m_PaintRect.Width(), page.Picture()->width());
}

TEST(SkinnedControlsPage, ControlsShowTheirSkinPicturesWhoseFolderIsGone) {
    Page page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The skin pictures are already removed here, so every check below sees only what the controls
    // loaded during construction.
    EXPECT_TRUE(std::filesystem::is_empty(TempFolder()));
    // A button shows its picture where no caption or icon covers it.
    CPngButton* connect = page.Button(Page::kConnectButton);
    // A fresh skin built with the page's window colour supplies the reference picture.
    const DemoSkin skin(page.palette().color(QPalette::Window));
    const Bitmap leave = LoadSkinPicture(skin.Path(DemoSkin::kButtonLeave));
    // Near the right edge at half height no caption or icon covers the button, so the painted
    // pixel equals the leave picture's pixel.
    const int x = DemoSkin::kButtonWidth - 6, y = DemoSkin::kButtonHeight / 2;
    EXPECT_EQ(connect->PaintToBitmap().GetPixel(x, y), leave.GetPixel(x, y));
    for (int i = 0; i < Page::kTabCount; ++i) EXPECT_TRUE(page.Button(Page::kFirstTab + i)->m_imgLeave.Drawable());
    EXPECT_TRUE(connect->m_imgIcon.Drawable());
    // The vertical bar takes its cell size from the skin and is one cell wide; the horizontal bar
    // is one cell high.
    EXPECT_EQ(page.VerticalBar()->m_nCell, DemoSkin::kScrollCell);
    EXPECT_EQ(page.VerticalBar()->width(), DemoSkin::kScrollCell);
    EXPECT_EQ(page.HorizontalBar()->height(), DemoSkin::kScrollCell);
    for (int i = 0; i < Page::kSliderCount; ++i) {
        CBitSlider* slider = page.Slider(i);
        ASSERT_NE(slider->ThumbWindow(), nullptr);
        EXPECT_EQ(slider->ThumbWindow()->FrameCount(), DemoSkin::kThumbFrames);
        EXPECT_EQ(slider->m_pChannelFilled->FrameCount(), 1);
        // Each slider's tool tip shows its value as decimal text, and the sliders run up to 255.
        EXPECT_EQ(slider->m_toolTipText(), std::to_string(slider->value()));
        EXPECT_EQ(slider->maximum(), 255);
    }
}
