// The dial thread against a simulated modem on a pseudo-terminal.
#include "signsoft/jobs/dial_thread.h"

#include <gtest/gtest.h>

#include "job_test_support.h"
#include "signsoft/comm/transports.h"

namespace {

// Collects every status text passed to OnStatus and counts OnTerminate calls, so a test can check
// that a run ended exactly once.
struct DialRun {
    std::vector<std::string> statuses;
    int ends = 0;
};

// Runs the thread to its end on this thread, which serves its calls.
bool RunDial(TDialThread& thread, DialRun& run, int timeoutMs = 20000) {
    // The hooks are set before Start. RunDial returns false if the thread did not start or did not
    // finish within timeoutMs.
    thread.OnStatus = [&run](const std::string& text) { run.statuses.push_back(text); };
    thread.OnTerminate = [&run](TDialThread&) { ++run.ends; };
    thread.GuardWait = jobtest::FastSleep;
    if (!thread.Start()) return false;
    return thread.WaitFor(std::chrono::milliseconds(timeoutMs));
}

// The modem rig knows one sign at 5551234, and the serial settings name that entry's port. Any
// other number, such as "999", gets NO CARRIER.
class TDialThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.AddSign("5551234", 1);
        env_.UseSerialSettings(rig_.Entry("5551234", 1, "").Para1);
    }

    jobtest::JobEnvironment env_;
    jobtest::ModemRig rig_{3};
    platform::PlainDispatcher dispatcher_;
};

}  // namespace

// The modem's result line is appended to the "Dialing..." status. The failed call leaves no
// connection and no held link, and OnTerminate runs once.
TEST_F(TDialThreadTest, NoCarrierEndsTheDialWithThatLineAndFreesTheLink) {
    TDialThread thread;
    thread.PhoneNumber = "999";
    DialRun run;
    ASSERT_TRUE(RunDial(thread, run));
    EXPECT_EQ(thread.ReturnValue(), TDialThread::drNothing);
    ASSERT_FALSE(run.statuses.empty());
    EXPECT_EQ(run.statuses.front(), "Dialing...");
    EXPECT_EQ(run.statuses.back(), "Dialing...NO CARRIER");
    EXPECT_EQ(thread.StatusText(), "Dialing...NO CARRIER");
    EXPECT_EQ(run.ends, 1);
    EXPECT_FALSE(ModemConnected);
    EXPECT_FALSE(ActiveCommunication.Held());
    EXPECT_EQ(rig_.Modem().Dialled(), std::vector<std::string>{"999"});
}

// A CONNECT keeps the link held in ActiveCommunication and sets ModemConnected and its time. Only
// a HangUpMode thread releases them again.
TEST_F(TDialThreadTest, ConnectKeepsTheCallUntilItIsHungUp) {
    TDialThread dial;
    dial.PhoneNumber = "5551234";
    DialRun run;
    ASSERT_TRUE(RunDial(dial, run));
    EXPECT_EQ(dial.ReturnValue(), TDialThread::drConnected);
    EXPECT_EQ(run.statuses.back(), "Dialing...CONNECT 9600");
    EXPECT_TRUE(ModemConnected);
    EXPECT_GT(ModemConnectedTime.load(), 0.0);
    ASSERT_TRUE(ActiveCommunication.Held());
    EXPECT_TRUE(rig_.Modem().OnlineData());

    // Dialling again while the call is up changes nothing.
    TDialThread again;
    again.PhoneNumber = "5551234";
    DialRun againRun;
    ASSERT_TRUE(RunDial(again, againRun));
    EXPECT_EQ(again.ReturnValue(), TDialThread::drConnected);
    EXPECT_EQ(rig_.Modem().Dialled().size(), 1u);

    // The hang-up reports "Hanging up..." followed by the modem's answer. It clears
    // ModemConnected, frees the link and drops the modem's call.
    TDialThread hangUp;
    hangUp.HangUpMode = true;
    DialRun hangUpRun;
    ASSERT_TRUE(RunDial(hangUp, hangUpRun));
    EXPECT_EQ(hangUp.ReturnValue(), TDialThread::drHungUp);
    EXPECT_EQ(hangUpRun.statuses.front(), "Hanging up...");
    EXPECT_EQ(hangUpRun.statuses.back(), "Hanging up...OK");
    EXPECT_FALSE(ModemConnected);
    EXPECT_FALSE(ActiveCommunication.Held());
    EXPECT_EQ(rig_.Modem().HangUps(), 1);
    EXPECT_FALSE(rig_.Modem().Connected());
}

// WaitFor returning false after 300 ms shows the thread is still waiting. Terminate ends the wait
// with "User break." without touching the held link.
TEST_F(TDialThreadTest, AJobsLinkIsWaitedForNeverFreed) {
    // A job holds the program's link: the dialler waits for it, and a stop ends the wait.
    auto jobLink = std::make_unique<TTCPIPComms>("127.0.0.1", 9);
    TCommunication* held = ActiveCommunication.Take(std::move(jobLink), {});
    TDialThread thread;
    thread.PhoneNumber = "5551234";
    DialRun run;
    thread.OnStatus = [&run](const std::string& text) { run.statuses.push_back(text); };
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.WaitFor(std::chrono::milliseconds(300)));
    EXPECT_EQ(ActiveCommunication.Get(), held);
    thread.Terminate();
    ASSERT_TRUE(thread.WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(ActiveCommunication.Get(), held) << "the job's link is still there";
    EXPECT_EQ(thread.ReturnValue(), TDialThread::drNothing);
    EXPECT_EQ(run.statuses.back(), "User break.");
    EXPECT_TRUE(rig_.Modem().Dialled().empty());
    // The test took the link itself, so it frees it here and the next test starts with no held
    // link.
    ActiveCommunication.Free();
}

// The unopened port is named in StatusText. A Detached thread still sets StatusText but calls
// neither OnStatus nor OnTerminate.
TEST_F(TDialThreadTest, APortThatDoesNotOpenIsNamedAndADetachedThreadTellsNothing) {
    env_.UseSerialSettings("/nonexistent/ttyS9");
    TDialThread thread;
    thread.PhoneNumber = "1";
    DialRun run;
    ASSERT_TRUE(RunDial(thread, run));
    EXPECT_EQ(thread.StatusText(), "Can not open /nonexistent/ttyS9.");
    EXPECT_EQ(run.ends, 1);
    EXPECT_FALSE(ActiveCommunication.Held());

    TDialThread detached;
    detached.PhoneNumber = "1";
    detached.Detached = true;
    DialRun silent;
    ASSERT_TRUE(RunDial(detached, silent));
    EXPECT_TRUE(silent.statuses.empty());
    EXPECT_EQ(silent.ends, 0);
    EXPECT_EQ(detached.StatusText(), "Can not open /nonexistent/ttyS9.");
}

// Commands records each command line the modem received in order. The init lines come before the
// dial, and "ATH" comes after them.
TEST_F(TDialThreadTest, TheModemHearsTheDialAndHangUpCommandsInTheirOrder) {
    TDialThread dial;
    dial.PhoneNumber = "5551234";
    DialRun run;
    ASSERT_TRUE(RunDial(dial, run));
    ASSERT_EQ(dial.ReturnValue(), TDialThread::drConnected);
    EXPECT_EQ(rig_.Modem().Commands(), (std::vector<std::string>{"AT E1 L2 M1 S0=0", "AT Q0 V1", "ATD5551234"}));
    TDialThread hangUp;
    hangUp.HangUpMode = true;
    DialRun hangUpRun;
    ASSERT_TRUE(RunDial(hangUp, hangUpRun));
    EXPECT_EQ(rig_.Modem().Commands(),
              (std::vector<std::string>{"AT E1 L2 M1 S0=0", "AT Q0 V1", "ATD5551234", "ATH"}));
    // The escape went out as three bytes with no line end.
    const auto raw = rig_.Modem().RawReceived();
    const std::string text(raw.begin(), raw.end());
    EXPECT_NE(text.find("+++"), std::string::npos);
    EXPECT_EQ(text.find("+++\r"), std::string::npos);
}
