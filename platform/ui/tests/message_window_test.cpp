/*
 * Tests MessageWindow and the calls around it: handles, SendMessage and PostMessage, registered
 * message numbers, timers and mouse capture. RecordingWindow logs each message and returns the
 * message number plus one, so each test sees both that the handler ran and what came back. For
 * calls from worker threads, the main thread pumps through uitest::PumpUntil, and the handler is
 * checked to run on the UI thread.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/ui/input_state.h"
#include "platform/ui/tests/ui_test_support.h"

using namespace platform;
using uitest::Message;

namespace {

class RecordingWindow : public MessageWindow {
public:
    // message + 1 makes each result traceable: 0xB064 returns 0xB065.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        log.push_back({message, wParam, lParam});
        // Set on every call, so it describes the latest message.
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return static_cast<LRESULT>(message) + 1;
    }
    std::vector<Message> log;
    bool onUiThread = false;
};

TEST(MessageWindowTest, HandlesAreDistinctAndDieWithTheWindow) {
    HWND first;
    {
        RecordingWindow a;
        RecordingWindow b;
        first = a.Handle();
        EXPECT_NE(a.Handle(), 0u);
        EXPECT_NE(a.Handle(), b.Handle());
        EXPECT_TRUE(IsWindow(a.Handle()));
        EXPECT_EQ(FindWindowObject(a.Handle()), &a);
    }
    // Once the window is destroyed its handle is invalid: SendMessage returns 0, and PostMessage
    // fails.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(SendMessage(first, WM_USER), 0);
    EXPECT_FALSE(PostMessage(first, WM_USER));
    RecordingWindow later;
    EXPECT_NE(later.Handle(), first);  // handles are not reused
}

TEST(MessageWindowTest, SendCallsTheHandlerAtOnceAndReturnsItsResult) {
    RecordingWindow w;
    // Send runs the handler at once, and the negative lParam arrives as given.
    EXPECT_EQ(SendMessage(w.Handle(), 0xB064, 7, -3), 0xB065);
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0], (Message{0xB064, 7, -3}));
}

TEST(MessageWindowTest, PostQueuesInOrderUntilTheLoopRuns) {
    RecordingWindow w;
    EXPECT_TRUE(PostMessage(w.Handle(), WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessage(w.Handle(), WM_USER + 2, 2, 0));
    // Posted messages wait in the queue until the loop runs.
    EXPECT_TRUE(w.log.empty());
    uitest::PumpUntil([&] { return w.log.size() == 2; });
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0].message, WM_USER + 1);
    EXPECT_EQ(w.log[1].message, WM_USER + 2);
}

TEST(MessageWindowTest, PostedMessageToAWindowDestroyedMeanwhileIsDropped) {
    auto w = std::make_unique<RecordingWindow>();
    EXPECT_TRUE(PostMessage(w->Handle(), WM_USER));
    w.reset();
    Application::ProcessMessages();  // must not reach the dead window
}

TEST(MessageWindowTest, SendFromAWorkerThreadRunsOnTheUiThread) {
    RecordingWindow w;
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The worker's SendMessage blocks until the UI thread, pumped below, has run the handler.
        result = SendMessage(w.Handle(), WM_USER + 5, 1, 2);
        done = true;
    });
    EXPECT_TRUE(uitest::PumpUntil([&] { return done.load(); }));
    worker.join();
    // WM_USER + 5 comes back as WM_USER + 6.
    EXPECT_EQ(result.load(), static_cast<LRESULT>(WM_USER + 6));
    EXPECT_TRUE(w.onUiThread);
}

TEST(MessageWindowTest, PostFromAWorkerThreadArrives) {
    RecordingWindow w;
    std::thread worker([&] { PostMessage(w.Handle(), WM_APP, 9, 0); });
    worker.join();
    EXPECT_TRUE(uitest::PumpUntil([&] { return !w.log.empty(); }));
    EXPECT_TRUE(w.onUiThread);
}

TEST(MessageWindowTest, RegisteredMessagesAreNumberedByNameInAnyCase) {
    // Registered numbers lie between kFirstRegisteredMessage and 0xFFFF and match names without
    // regard to case. An empty name gets 0, and a number that was never registered has an empty
    // name.
    const UINT a = RegisterWindowMessage("QVWinCommMsg");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage("qvwincommmsg"), a);
    EXPECT_NE(RegisterWindowMessage("AnotherMessage"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisteredMessageName(a), "QVWinCommMsg");
    EXPECT_EQ(RegisteredMessageName(WM_USER), "");
}

TEST(MessageWindowTest, TimersTickUntilKilledOrTheWindowGoes) {
    RecordingWindow w;
    ASSERT_TRUE(SetTimer(w.Handle(), 42, 5));
    // Two ticks show that the timer repeats; each tick is WM_TIMER with the id as wParam and
    // lParam 0.
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.log.size() >= 2; }));
    EXPECT_EQ(w.log[0], (Message{WM_TIMER, 42, 0}));
    EXPECT_TRUE(KillTimer(w.Handle(), 42));
    // A second kill fails because the timer is already gone.
    EXPECT_FALSE(KillTimer(w.Handle(), 42));
    w.log.clear();
    // The condition never holds, so this pumps for the whole limit of 30, giving a killed timer
    // the chance to tick.
    uitest::PumpUntil([] { return false; }, 30);
    EXPECT_TRUE(w.log.empty());

    auto gone = std::make_unique<RecordingWindow>();
    const HWND handle = gone->Handle();
    ASSERT_TRUE(SetTimer(handle, 1, 5));
    gone.reset();
    EXPECT_FALSE(KillTimer(handle, 1));  // ended with its window
    // SetTimer on a dead handle fails as well.
    EXPECT_FALSE(SetTimer(handle, 1, 5));
}

TEST(MessageWindowTest, AWorkerThreadCanSetAndKillTimers) {
    RecordingWindow w;
    std::atomic<bool> set{false};
    // The main thread pumps while the worker's SetTimer and later KillTimer run, and the ticks
    // still arrive on the UI thread.
    std::thread starter([&] { set = SetTimer(w.Handle(), 3, 5); });
    uitest::PumpUntil([&] { return set.load(); });
    starter.join();
    EXPECT_TRUE(uitest::PumpUntil([&] { return !w.log.empty(); }));
    EXPECT_TRUE(w.onUiThread);
    std::atomic<int> killed{-1};
    std::thread stopper([&] { killed = KillTimer(w.Handle(), 3) ? 1 : 0; });
    uitest::PumpUntil([&] { return killed.load() >= 0; });
    stopper.join();
    EXPECT_EQ(killed.load(), 1);
}

TEST(MessageWindowTest, CaptureMovesAndTellsTheWindowThatLosesIt) {
    RecordingWindow a;
    RecordingWindow b;
    // SetCapture returns the previous holder: 0 at first, then a's handle.
    EXPECT_EQ(SetCapture(a.Handle()), 0u);
    EXPECT_EQ(GetCapture(), a.Handle());
    EXPECT_EQ(SetCapture(b.Handle()), a.Handle());
    ASSERT_EQ(a.log.size(), 1u);
    // The window that loses capture gets WM_CAPTURECHANGED with the new holder's handle as lParam.
    EXPECT_EQ(a.log[0], (Message{WM_CAPTURECHANGED, 0, static_cast<LPARAM>(b.Handle())}));
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), 0u);
    // Releasing capture notifies the holder, b, and GetCapture returns 0 afterwards.
    ASSERT_EQ(b.log.size(), 1u);
    EXPECT_EQ(b.log[0].message, WM_CAPTURECHANGED);
}

}  // namespace
