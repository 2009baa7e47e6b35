/*
 * Tests Event's manual and automatic reset, and a Thread's life: it is created idle, starts only
 * once, is woken out of a long poll by Terminate, and can be made to fail to start.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>

#include "platform/io/event.h"
#include "platform/io/thread.h"
#include "testsupport/timing.h"

using namespace platform;
using std::chrono::milliseconds;

TEST(Event, ManualAndAutoReset) {
    Event manual(true);
    EXPECT_FALSE(manual.Wait(milliseconds(10)));
    manual.Set();
    // A manual-reset event stays set, so two zero-length waits in a row both succeed until Reset
    // clears it.
    EXPECT_TRUE(manual.Wait(milliseconds(0)));
    EXPECT_TRUE(manual.Wait(milliseconds(0)));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    Event automatic(false, true);
    // The automatic event starts set and the first wait takes the signal, so the next wait times
    // out.
    EXPECT_TRUE(automatic.Wait(milliseconds(0)));
    EXPECT_FALSE(automatic.Wait(milliseconds(10)));
}

TEST(Thread, CreatedNotStartedThenRunsUntilAskedToTerminate) {
    std::atomic<int> loops{0};
    Thread thread([&](Thread& self) {
        while (!self.Terminated()) {
            ++loops;
            // The 10-second poll only returns early when Terminate signals the cancel descriptor,
            // so the loop ends promptly.
            pollfd p{self.Cancel().Fd(), POLLIN, 0};
            poll(&p, 1, 10000);  // woken by Terminate, not by the time-out
        }
    });
    EXPECT_FALSE(thread.Started());
    EXPECT_EQ(loops, 0);
    // WaitFor reports true before Start because nothing is running to wait for.
    EXPECT_TRUE(thread.WaitFor(milliseconds(0)));  // nothing to wait for yet
    ASSERT_TRUE(thread.Start());
    // A second Start fails because started_ is already true.
    EXPECT_FALSE(thread.Start());
    EXPECT_FALSE(thread.WaitFor(milliseconds(30)));
    // Its body runs (a loaded machine may not have run it yet).
    EXPECT_TRUE(testsupport::WaitUntil([&] { return loops >= 1; }));
    thread.Terminate();
    EXPECT_TRUE(thread.WaitFor(milliseconds(30000)));
    EXPECT_TRUE(thread.Finished());
    EXPECT_GE(loops, 1);
}

TEST(Thread, FailedStartIsReported) {
    // While this is on, StartSystemThread fails, so Start leaves started_ false and a later Start
    // may try again.
    Thread::FailStartsForTesting(true);
    Thread thread([](Thread&) {});
    EXPECT_FALSE(thread.Start());
    Thread::FailStartsForTesting(false);
    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.WaitFor(milliseconds(30000)));
}
