/*
 * Drives TrackMouseEvent against a Qt widget that is also a MessageWindow. Synthetic Qt move and
 * leave events go in through sendEvent, and the window procedure records only the hover and leave
 * messages that come back. The tests check four things: a leave request yields one posted
 * WM_MOUSELEAVE and is then spent; TME_CANCEL withdraws a request; a hover arrives once and
 * carries the resting point; no hover arrives after the mouse has left.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/mouse_tracking.h"
#include "platform/ui/tests/ui_test_support.h"

using namespace platform;
using uitest::Message;

namespace {

class Tracked : public QWidget, public MessageWindow {
public:
    Tracked() : MessageWindow(this) {
        resize(20, 20);
        setMouseTracking(true);  // as a window that gets WM_MOUSEMOVE has
        show();
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Every other message is dropped and answered with 0, so the log holds only what tracking
        // produces.
        if (message == WM_MOUSEHOVER || message == WM_MOUSELEAVE) log.push_back({message, wParam, lParam});
        return 0;
    }
    void Move(int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(this, &move);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(this, &leave);
    }
    std::vector<Message> log;
};

}  // namespace

TEST(TrackMouseEvent, LeaveIsPostedOncePerRequest) {
    Tracked w;
    w.Move(3, 4);
    ASSERT_TRUE(TrackMouseEvent(w.Handle(), TME_LEAVE));
    w.Leave();
    EXPECT_TRUE(w.log.empty());  // posted, not sent
    QApplication::processEvents();
    EXPECT_EQ(w.log, (std::vector<Message>{{WM_MOUSELEAVE, 0, 0}}));
    w.Leave();  // no request runs any more
    QApplication::processEvents();
    EXPECT_EQ(w.log.size(), 1u);

    TrackMouseEvent(w.Handle(), TME_LEAVE);
    TrackMouseEvent(w.Handle(), TME_LEAVE | TME_CANCEL);
    w.Leave();
    QApplication::processEvents();
    EXPECT_EQ(w.log.size(), 1u);
}

TEST(TrackMouseEvent, HoverComesOnceAfterTheMouseRestsAndNotAfterItLeft) {
    Tracked w;
    ASSERT_TRUE(TrackMouseEvent(w.Handle(), TME_HOVER, 1));
    w.Move(7, 9);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !w.log.empty(); }));
    EXPECT_EQ(w.log, (std::vector<Message>{{WM_MOUSEHOVER, 0, MAKELPARAM(7, 9)}}));

    TrackMouseEvent(w.Handle(), TME_HOVER, 1);
    w.Leave();
    // The predicate never holds, so this pumps for the whole wait, which gives a stray hover time
    // to arrive.
    uitest::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(w.log.size(), 1u);

    EXPECT_FALSE(TrackMouseEvent(0, TME_LEAVE));
}
