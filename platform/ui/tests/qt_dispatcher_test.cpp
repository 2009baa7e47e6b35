#include "platform/ui/qt_dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/io/thread.h"
#include "platform/ui/tests/ui_test_support.h"

using namespace platform;

namespace {

constexpr std::chrono::milliseconds kPatience(10000);  // only reached when something hangs

bool OnUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(QtDispatcher, TheEventLoopRunsWhatAWorkerHandsOver) {
    EXPECT_TRUE(IsDispatchThread());
    std::atomic<bool> ranOnUiThread{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        Synchronize([&] { ranOnUiThread = OnUiThread(); });
        done = true;
    });
    EXPECT_TRUE(uitest::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnUiThread);
}

TEST(QtDispatcher, ANestedEventLoopRunsCallsToo) {
    std::atomic<bool> ran{false};
    std::thread worker([&] { Synchronize([&] { ran = true; }); });
    // As a modal dialog's loop would: the outer code is blocked in exec().
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ran) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(kPatience, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_TRUE(ran);
}

class CountingWindow : public MessageWindow {
public:
    LRESULT WndProc(UINT message, WPARAM, LPARAM) override {
        onUiThread = OnUiThread();
        return message == WM_USER ? 42 : 0;
    }
    bool onUiThread = false;
};

// The user-interface thread waits for a worker that sends it a message: the message is
// delivered inside the wait instead of the two waiting for each other.
TEST(MessageWindowTest, SendFromAWorkerTheUiThreadWaitsForIsDelivered) {
    CountingWindow window;
    std::atomic<LRESULT> result{0};
    std::atomic<bool> timerSet{false};
    Thread worker([&](Thread&) {
        result = SendMessage(window.Handle(), WM_USER);
        timerSet = SetTimer(window.Handle(), 7, 1000) && KillTimer(window.Handle(), 7);
    });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.WaitFor(kPatience));
    EXPECT_EQ(result.load(), 42);
    EXPECT_TRUE(window.onUiThread);
    EXPECT_TRUE(timerSet);
}

// A program without a message loop: its plain dispatcher runs the worker's message.
TEST(MessageWindowTest, SendFromAWorkerGoesThroughAPlainDispatcher) {
    PlainDispatcher plain;
    CountingWindow window;
    std::atomic<LRESULT> result{0};
    Thread worker([&](Thread&) { result = SendMessage(window.Handle(), WM_USER); });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.WaitFor(kPatience));
    EXPECT_EQ(result.load(), 42);
}

}  // namespace
