// The skinned frame: its caption buttons, band, mouse handling and look.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <functional>
#include <filesystem>

#include "configtool/shell/custom_dlg.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/message_window.h"
#include "platform/ui/paint_backing.h"

using namespace configtool;
using namespace platform;

namespace {

const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The frame as a derived dialog uses it: paints the frame, records the commands it gets,
// and takes the menu's items instead of showing it.
class TestFrame : public CCustomDlg {
public:
    TestFrame() : CCustomDlg("Frame") { resize(800, 600); }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) commands.push_back(static_cast<int>(wParam));
        return CCustomDlg::WndProc(message, wParam, lParam);
    }
    void Mouse(UINT message, int x, int y) { SendMessage(Handle(), message, 0, MAKELPARAM(x, y)); }
    void Click(int x, int y) {
        Mouse(WM_MOUSEMOVE, x, y);
        Mouse(WM_LBUTTONDOWN, x, y);
        Mouse(WM_LBUTTONUP, x, y);
    }

    std::vector<int> commands;
    std::vector<std::string> menuItems;
    QPoint menuPoint;
    std::string pick;
    // Closing is refused, as the main dialog refuses it while a card operation runs or when
    // the user answers Cancel; the number of closes asked for.
    bool staysOpen = false;
    int closesAsked = 0;
    void reject() override {
        ++closesAsked;
        if (!staysOpen) CCustomDlg::reject();
    }

protected:
    bool OnPaint(DeviceContext& dc) override {
        DrawFrame(&dc);
        return true;
    }
    std::shared_ptr<Font> CreateCaptionFont() override {
        LogFont lf;
        lf.faceName = "DejaVu Sans";
        lf.height = 24;
        lf.weight = kFontWeightBold;
        lf.italic = true;
        return std::make_shared<Font>(lf, kDejaVuBold);
    }
    void TrackPopupMenu(QMenu& menu, const QPoint& screenPoint) override {
        menuPoint = screenPoint;
        for (QAction* action : menu.actions()) {
            menuItems.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            if (action->text().toStdString() == pick) action->trigger();
        }
    }
};

TEST(CCustomDlgTest, WithMaximiseHiddenTheButtonsCloseUpFromTheRight) {
    TestFrame frame;
    frame.m_bShowMaximizeButton = 0;
    frame.PaintToBitmap();
    EXPECT_EQ(frame.m_rcButton[3], (Rect{775, 4, 798, 25}));  // close at the right edge
    EXPECT_EQ(frame.m_rcButton[1], (Rect{750, 4, 773, 25}));  // minimise left of it
    EXPECT_EQ(frame.m_rcButton[0], (Rect{725, 4, 748, 25}));  // menu left of that
    EXPECT_EQ(frame.m_rcCaptionDrag, (Rect{1, 1, 725, 29}));
    // The text rectangle ends (shown buttons - 1) slots left of the right edge.
    EXPECT_EQ(frame.CaptionTextRect(), (Rect{11, 4, 800 - 1 - 2 * 25, 28}));

    frame.m_bShowMaximizeButton = 1;
    frame.m_bShowMenuButton = 0;
    frame.PaintToBitmap();
    EXPECT_EQ(frame.m_rcButton[2], (Rect{750, 4, 773, 25}));
    EXPECT_EQ(frame.m_rcButton[1], (Rect{725, 4, 748, 25}));
    EXPECT_EQ(frame.m_rcCaptionDrag, (Rect{1, 1, 700, 29}));  // up to the next free slot
}

TEST(CCustomDlgTest, ACaptionDoubleClickMaximisesOnlyWhileTheButtonShows) {
    TestFrame frame;
    frame.show();
    frame.PaintToBitmap();
    const QRect normal = frame.geometry();
    frame.m_bShowMaximizeButton = 0;
    frame.Mouse(WM_LBUTTONDBLCLK, 100, 10);
    EXPECT_EQ(frame.m_bMaximized, 0);
    EXPECT_EQ(frame.geometry(), normal);

    frame.m_bShowMaximizeButton = 1;
    frame.Mouse(WM_LBUTTONDBLCLK, 100, 300);  // below the band: nothing
    EXPECT_EQ(frame.m_bMaximized, 0);
    frame.Mouse(WM_LBUTTONDBLCLK, 100, 10);
    EXPECT_EQ(frame.m_bMaximized, 1);
    EXPECT_EQ(frame.m_rcRestore, normal);
    frame.Mouse(WM_LBUTTONDBLCLK, 100, 10);
    EXPECT_EQ(frame.m_bMaximized, 0);
    EXPECT_EQ(frame.geometry(), normal);
}

TEST(CCustomDlgTest, AReleaseOverAHotButtonActsWherePressed) {
    TestFrame frame;
    frame.m_bShowMaximizeButton = 0;
    frame.show();
    frame.PaintToBitmap();

    // Pressed elsewhere, released over minimise: the window is minimised.
    frame.Mouse(WM_LBUTTONDOWN, 400, 300);
    frame.Mouse(WM_MOUSEMOVE, 760, 10);
    EXPECT_EQ(frame.m_nHotButton, 1);
    frame.Mouse(WM_LBUTTONUP, 760, 10);
    EXPECT_EQ(frame.m_nHotButton, -1);
    EXPECT_TRUE(frame.windowState() & Qt::WindowMinimized);
    frame.showNormal();

    // The menu lists the language's texts and sends the chosen command.
    frame.pick = "SaveBinFile";
    frame.Click(735, 10);
    EXPECT_EQ(frame.menuItems,
              (std::vector<std::string>{"OpenBinFile", "SaveBinFile", "-", "Cancel Communication", "-", "About"}));
    EXPECT_EQ(frame.menuPoint, frame.mapToGlobal(QPoint(725, 25)));
    shelltest::PumpUntil([&] { return !frame.commands.empty(); }, 30000);
    EXPECT_EQ(frame.commands, std::vector<int>{ID_MENU_SAVE_BIN});

    // Away from the buttons nothing is hot and a release does nothing.
    frame.Mouse(WM_MOUSEMOVE, 400, 300);
    EXPECT_EQ(frame.m_nHotButton, -1);
    frame.Mouse(WM_LBUTTONUP, 400, 300);
    EXPECT_TRUE(frame.isVisible());

    // Close posts WM_CLOSE: the dialog ends.
    frame.Click(785, 10);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !frame.isVisible(); }, 30000));
}

TEST(CCustomDlgTest, CannotBeSizedBelow800By600) {
    TestFrame frame;
    frame.resize(300, 200);
    EXPECT_EQ(frame.size(), QSize(800, 600));
    EXPECT_EQ(frame.minimumSize(), QSize(800, 600));
}

TEST(CCustomDlgTest, TheFrameMatchesTheStoredPicture) {
    TestFrame frame;
    frame.m_strCaption = "Corvalinder";
    frame.m_nBorderLines = 2;
    frame.m_nHotButton = 3;
    const Bitmap painted = frame.PaintToBitmap();
    // The caption band and the bottom of the border, stacked.
    Bitmap picture(800, 60, 24);
    DeviceContext dc(picture);
    dc.BitBlt(0, 0, 800, 40, painted, 0, 0);
    dc.BitBlt(0, 40, 800, 20, painted, 0, 580);
    const std::string golden = std::string(LEDSUITE_TEST_DATA) + "/custom_frame.bmp";
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) BmpFile::Save(golden, picture);
    EXPECT_EQ(BmpFile::Load(golden).ConvertTo(24), picture);
}

// Every change of the hot caption button draws the buttons again, and nothing else: moving
// onto a button, from one to another, off them, and the menu button's click (which shows the
// menu with no button hot), and the close button's click in a window that stays open.
TEST(CCustomDlgTest, AChangeOfTheHotButtonRedrawsTheButtonsOnly) {
    TestFrame frame;
    frame.m_bShowMaximizeButton = 0;
    frame.staysOpen = true;
    frame.show();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !frame.m_rcButton[0].IsEmpty(); }));
    const Rect menu = frame.m_rcButton[0], close = frame.m_rcButton[3];
    const Rect buttons{menu.left, menu.top, close.right, close.bottom};
    std::vector<Rect> redrawn;
    const PaintBacking::Observer observer([&](const QWidget& window, const Rect& part) {
        if (&window == &frame) redrawn.push_back(part);
    });
    const auto onto = [&](const Rect& button) { return [&frame, button] { frame.Mouse(WM_MOUSEMOVE, button.left + 5, 10); }; };
    const auto click = [&](const Rect& button) {
        return [&frame, button] {
            frame.Mouse(WM_LBUTTONDOWN, button.left + 5, 10);
            frame.Mouse(WM_LBUTTONUP, button.left + 5, 10);
        };
    };
    const struct {
        const char* step;
        std::function<void()> act;
        int hot;
    } steps[] = {
        {"onto the close button", onto(close), 3},
        {"off the buttons", [&] { frame.Mouse(WM_MOUSEMOVE, 400, 300); }, -1},
        {"onto the menu button", onto(menu), 0},
        {"a click on the menu button", click(menu), -1},
        {"onto the close button again", onto(close), 3},
        {"a click on the close button", click(close), -1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        redrawn.clear();
        step.act();
        EXPECT_EQ(frame.m_nHotButton, step.hot);
        ASSERT_TRUE(shelltest::PumpUntil([&] { return !redrawn.empty(); }));
        for (const Rect& part : redrawn) EXPECT_EQ(part.Intersect(buttons), part);
        EXPECT_TRUE(std::any_of(redrawn.begin(), redrawn.end(),
                                [&](const Rect& part) { return part.Intersect(buttons) == buttons; }));
    }
    EXPECT_TRUE(shelltest::PumpUntil([&] { return frame.closesAsked == 1; }));
    EXPECT_TRUE(frame.isVisible());
}

}  // namespace
