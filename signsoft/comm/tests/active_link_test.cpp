#include "signsoft/comm/active_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "exception_test_support.h"
#include "signsoft/comm/communication.h"

namespace {

// A link that only notes that it was freed.
class NoteLink : public TCommunication {
public:
    explicit NoteLink(std::atomic<int>* freed = nullptr) : freed_(freed) {}
    ~NoteLink() override {
        if (freed_) ++*freed_;
    }
    void Read(void*, int) override {}
    void Write(const void*, int) override {}

private:
    std::atomic<int>* freed_;
};

}  // namespace

TEST(TActiveLink, SecondTakerWaitsUntilTheFirstFrees) {
    // Polls too rare to matter: the second taker gets the link only when the free wakes it
    // (else the test runs into its time limit).
    TActiveLink active(std::chrono::hours(1));
    std::atomic<int> freed{0};
    TCommunication* first = active.Take(std::make_unique<NoteLink>(&freed), {});
    EXPECT_EQ(active.Get(), first);

    std::atomic<bool> taken{false};
    std::thread second([&] {
        active.Take(std::make_unique<NoteLink>(&freed), {});
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    active.Free();
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(freed, 1);
    active.Free();
    EXPECT_EQ(freed, 2);
    EXPECT_FALSE(active.Held());
}

TEST(TActiveLink, CancelledWaitIsAUserBreakAndBreakReachesTheHeldLink) {
    TActiveLink active;
    TCommunication* held = active.Take(std::make_unique<NoteLink>(), {});
    std::atomic<bool> cancel{false};
    std::atomic<int> code{-2};
    std::atomic<int> freed{0};
    std::thread waiter([&] {
        code = QvappCodeOf([&] { active.Take(std::make_unique<NoteLink>(&freed), [&] { return cancel.load(); }); });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel = true;
    waiter.join();
    EXPECT_EQ(code, qeUserBreak);
    EXPECT_EQ(freed, 1);  // the unused link is dropped
    EXPECT_EQ(active.Get(), held);

    EXPECT_FALSE(held->UserBreakPending());
    NoteLink other;
    active.UserBreak(&other);  // a link not held: the held one goes on
    EXPECT_FALSE(held->UserBreakPending());
    EXPECT_FALSE(other.UserBreakPending());
    active.UserBreak(held);
    EXPECT_TRUE(held->UserBreakPending());
    TCommunication* modem = active.Replace(std::make_unique<NoteLink>());
    EXPECT_NE(modem, held);
    EXPECT_EQ(active.Get(), modem);
    active.Free();
    active.UserBreak(modem);  // nothing held: nothing happens
}
