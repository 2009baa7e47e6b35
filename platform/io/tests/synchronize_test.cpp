#include "platform/io/synchronize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/event.h"
#include "platform/io/thread.h"

using namespace platform;
using std::chrono::milliseconds;

namespace {

constexpr milliseconds kPatience(10000);  // only reached when something hangs

// A plain dispatcher that shows when a call was handed over. The event outlives it: a
// worker may still be inside Wake when the event's waiter goes on to remove the dispatcher,
// which waits for Wake to return only once the dispatcher's own members are gone.
class WatchedDispatcher : public PlainDispatcher {
public:
    explicit WatchedDispatcher(Event& woken) : woken_(woken) {}
    void Wake() override { woken_.Set(); }

private:
    Event& woken_;
};

TEST(Synchronize, WaitingForAWorkerRunsItsCallsOnTheWaitingThread) {
    PlainDispatcher dispatcher;
    const auto self = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<int> onDispatchThread{0};
    Thread worker([&](Thread&) {
        for (int i = 0; i < 3; ++i) {
            Synchronize([&] {
                order.push_back(i);
                if (std::this_thread::get_id() == self) ++onDispatchThread;
            });
        }
    });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.WaitFor(kPatience));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onDispatchThread, 3);
}

TEST(Synchronize, OnTheDispatchThreadRunsAtOnce) {
    PlainDispatcher dispatcher;
    EXPECT_TRUE(IsDispatchThread());
    int ran = 0;
    Synchronize([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ServePendingCalls(), 0);
}

TEST(Synchronize, AnExceptionOfTheCallReachesTheWorker) {
    PlainDispatcher dispatcher;
    std::string caught;
    Thread worker([&](Thread&) {
        try {
            Synchronize([] { throw std::runtime_error("Invalid image"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.WaitFor(kPatience));
    EXPECT_EQ(caught, "Invalid image");
}

TEST(Synchronize, WithoutADispatcherItFails) {
    EXPECT_FALSE(IsDispatchThread());
    EXPECT_THROW(Synchronize([] {}), std::logic_error);
}

TEST(Synchronize, ServePendingCallsRunsWhatWaitsAndOnlyOnTheDispatchThread) {
    Event woken;
    WatchedDispatcher dispatcher(woken);
    std::atomic<bool> ran{false};
    std::thread worker([&] { Synchronize([&] { ran = true; }); });
    ASSERT_TRUE(woken.Wait(kPatience));
    int servedElsewhere = -1;
    std::thread other([&] { servedElsewhere = ServePendingCalls(); });
    other.join();
    EXPECT_EQ(servedElsewhere, 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ServePendingCalls(), 1);
    worker.join();
    EXPECT_TRUE(ran);
}

TEST(Synchronize, RemovingTheDispatcherFailsTheCallsStillWaiting) {
    Event woken;
    auto dispatcher = std::make_unique<WatchedDispatcher>(woken);
    std::atomic<bool> ran{false};
    std::atomic<bool> failed{false};
    std::thread worker([&] {
        try {
            Synchronize([&] { ran = true; });
        } catch (const std::logic_error&) {
            failed = true;
        }
    });
    ASSERT_TRUE(woken.Wait(kPatience));
    dispatcher.reset();
    worker.join();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(ran);
}

TEST(Synchronize, AWaitThatTimesOutLeavesTheWorkerRunningAndItsDestructionStopsIt) {
    PlainDispatcher dispatcher;
    std::atomic<int> calls{0};
    auto worker = std::make_unique<Thread>([&](Thread& self) {
        while (!self.Terminated()) Synchronize([&] { ++calls; });
    });
    ASSERT_TRUE(worker->Start());
    EXPECT_FALSE(worker->WaitFor(milliseconds(30)));
    // Still running: its calls go on being served (a loaded machine may not have started it
    // within the 30 ms).
    const int before = calls;
    EXPECT_TRUE(WaitServing([&] { return calls > before; }, kPatience));
    worker.reset();  // the worker waits in Synchronize: the destructor serves it, then joins
    SUCCEED();
}

TEST(Synchronize, WaitServingChecksItsConditionWhenNotified) {
    PlainDispatcher dispatcher;
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        flag = true;
        NotifyWaiters();
    });
    EXPECT_TRUE(WaitServing([&] { return flag.load(); }, kPatience));
    setter.join();
    EXPECT_FALSE(WaitServing([] { return false; }, milliseconds(1)));
}

}  // namespace
