#include "platform/ui/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QThread>
#include <vector>

#include "platform/ui/tests/ui_test_support.h"

using namespace platform;

namespace {

void* HandlerOf(int signal) {
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    return reinterpret_cast<void*>(now.sa_handler);
}

// A signal reaches the user-interface thread through the message loop, once: afterwards its
// default action is back, so a second one would end a program stuck on its way out. The
// handlers that were there before come back when the object goes.
TEST(TerminationSignals, EachSignalReachesTheUserInterfaceThreadOnceThenTheDefaultActionIsBack) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(signal, &ignore, &before), 0);
        {
            std::vector<int> taken;
            bool onUiThread = false;
            TerminationSignals termination([&](int number) {
                taken.push_back(number);
                onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            });
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(uitest::PumpUntil([&] { return !taken.empty(); }));
            EXPECT_EQ(taken, std::vector<int>{signal});
            EXPECT_TRUE(onUiThread);
            EXPECT_EQ(HandlerOf(SIGTERM), reinterpret_cast<void*>(SIG_DFL));
            EXPECT_EQ(HandlerOf(SIGHUP), reinterpret_cast<void*>(SIG_DFL));
        }
        EXPECT_EQ(HandlerOf(signal), reinterpret_cast<void*>(SIG_IGN));
        ::sigaction(signal, &before, nullptr);
    }
}

}  // namespace
