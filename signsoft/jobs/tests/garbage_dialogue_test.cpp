// Peers that never stop sending what is not the awaited answer, in the jobs' dialogues
// with a modem and with the sign's boot loader: every wait ends as it does when the peer
// says nothing, and Cancel ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "job_test_support.h"
#include "signsoft/comm/transports.h"
#include "testsupport/sign/bounded_wait.h"

namespace {

// Far above the slowest wait of the table (ten boot-loader attempts of 1 s), far below
// for ever.
constexpr auto kDialogueBound = std::chrono::seconds(60);
// How long the table's dials await each answer: short, yet far above what a modem that
// answers needs.
constexpr std::chrono::milliseconds kAnswerLimit(2000);
const char* const kTimeoutText = "Communication timeout.";
const char* const kRetriesText = "Failed after retrying 10 times.";

enum class Dialogue {
    ModemOk,       // "AT Q0 V1" awaits "OK"
    ModemEcho,     // "ATD" + number awaits its echo
    ModemResult,   // then the first line that is not "OK" or "ERROR"
    HangUpEscape,  // "+++" awaits "OK"
    HangUpOk,      // "ATH" awaits "OK"
    BootSync,      // rounds of "?" await "synchronize"
    BootBlock,     // a firmware block awaits its "write"
    BootErase,     // the erase awaits "nand"
};

bool IsModem(Dialogue d) { return d < Dialogue::BootSync; }

struct DialogueCase {
    const char* name;
    Dialogue dialogue;
    std::string expected;  // how the wait ends: the failure's text, "" for none
    // Modem rows: from the command that begins with trigger ("" at once) the modem sends
    // junk for ever, and nothing else.
    std::string trigger;
    std::string junk;
};

void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

std::vector<DialogueCase> DialogueCases() {
    return {
        // From the first command on: its "OK" would do for the second's.
        {"ModemOkOtherLines", Dialogue::ModemOk, kTimeoutText, "AT E1", "RING\r\n"},
        {"ModemOkEmptyLines", Dialogue::ModemOk, kTimeoutText, "AT E1", "\r"},
        {"ModemOkEndlessLine", Dialogue::ModemOk, kTimeoutText, "AT E1", "RING"},
        {"ModemEcho", Dialogue::ModemEcho, kTimeoutText, "AT Q0", "OK\r\n"},
        {"ModemResult", Dialogue::ModemResult, kTimeoutText, "ATD", "OK\r\nERROR\r\n"},
        // As with a silent modem, the hang-up goes on without the "OK" and sends no "ATH".
        {"HangUpEscape", Dialogue::HangUpEscape, "", "", "RING\r\n"},
        {"HangUpOk", Dialogue::HangUpOk, kTimeoutText, "ATH", "RING\r\n"},
        // The boot loader answers the third round: junk must not stop the rounds.
        {"BootSync", Dialogue::BootSync, "", "", ""},
        {"BootBlock", Dialogue::BootBlock, kRetriesText, "", ""},
        {"BootErase", Dialogue::BootErase, kRetriesText, "", ""},
    };
}

// A modem on a pseudo-terminal, its serial link open, and a sign behind the number.
struct JunkModem {
    JunkModem() {
        rig.AddSign(kNumber, 1);
        link = std::make_unique<TSerialComms>(rig.Entry(kNumber, 1, "").Para1, 9600);
        link->Open(false);
        link->SetTimeout(DefaultTimeout);
    }
    std::string RawText() {
        const auto raw = rig.Modem().RawReceived();
        return std::string(raw.begin(), raw.end());
    }
    // The dial of the table, ended by terminated or the link's break.
    std::string Dial(std::chrono::milliseconds limit = kModemLineLimit) {
        return ModemDial(*link, kNumber, {}, [this] { return terminated.load(); }, limit);
    }
    void Cancel() {
        terminated = true;
        link->UserBreak();
    }

    static constexpr const char* kNumber = "5551234";
    jobtest::ModemRig rig{3};
    std::unique_ptr<TSerialComms> link;
    std::atomic<bool> terminated{false};
};

// Runs the job to its end on this thread, which serves its calls; a job still running at
// the bound is cancelled and reported as held.
testsupport::WaitOutcome RunJobBounded(jobtest::BootRig& rig) {
    testsupport::WaitOutcome outcome;
    platform::PlainDispatcher dispatcher;
    rig.job.SetWindow(&rig.window);
    rig.job.SleepHook = jobtest::FastSleep;
    if (!rig.job.Start()) {
        outcome.message = "(the job did not start)";
        return outcome;
    }
    if (!rig.job.WaitFor(kDialogueBound)) {
        outcome.held = true;
        rig.job.Cancel();
        rig.job.WaitFor(std::chrono::hours(1));
    }
    outcome.message = rig.Failure();
    return outcome;
}

// The job set up to run into the row's wait, and the boot loader to leave it unanswered.
void PrepareBootRow(jobtest::BootRig& rig, Dialogue dialogue) {
    if (dialogue == Dialogue::BootBlock) {
        std::ofstream(rig.job.FirmwareFile, std::ios::binary) << std::string(600, 'F');
        rig.job.UpdateOS = true;
        rig.loader.IgnoreCommands(10);
    } else {
        rig.job.FormatDisk = true;
        if (dialogue == Dialogue::BootSync) rig.loader.IgnoreSyncRounds(2);
        if (dialogue == Dialogue::BootErase) rig.loader.IgnoreCommands(10);
    }
}

class GarbageDialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(GarbageDialogue, EndsAsSilenceDoes) {
    const DialogueCase c = GetParam();
    if (!IsModem(c.dialogue)) {
        jobtest::BootRig rig(c.dialogue == Dialogue::BootBlock);
        PrepareBootRow(rig, c.dialogue);
        rig.loader.SetJunk(true);
        const testsupport::WaitOutcome outcome = RunJobBounded(rig);
        EXPECT_FALSE(outcome.held);
        EXPECT_EQ(outcome.message, c.expected);
        EXPECT_GT(rig.loader.JunkSent(), 0u);
        switch (c.dialogue) {
        case Dialogue::BootSync:
            EXPECT_TRUE(testsupport::WaitUntil([&] {
                const auto commands = rig.loader.Commands();
                return !commands.empty() && commands.back() == "restart";
            }));
            break;
        case Dialogue::BootBlock:
            EXPECT_EQ(rig.loader.Commands(), std::vector<std::string>(10, "write 0 128"));
            break;
        default: EXPECT_EQ(rig.loader.Commands(), std::vector<std::string>(10, "nand erase 0 1")); break;
        }
        return;
    }
    jobtest::JobEnvironment env;
    JunkModem modem;
    const bool hangUp = c.dialogue == Dialogue::HangUpEscape || c.dialogue == Dialogue::HangUpOk;
    if (hangUp) {
        ASSERT_TRUE(IsConnectLine(modem.Dial()));
    }
    modem.rig.Modem().SetJunk(c.trigger, c.junk);
    const testsupport::WaitOutcome outcome = testsupport::RunBounded(
        [&] {
            if (hangUp)
                ModemHangUp(*modem.link, {}, jobtest::FastSleep);
            else
                modem.Dial(kAnswerLimit);
        },
        [&] { modem.Cancel(); }, kDialogueBound);
    EXPECT_FALSE(outcome.held);
    EXPECT_EQ(outcome.message, c.expected);
    EXPECT_GT(modem.rig.Modem().JunkSent(), 0u);
    EXPECT_FALSE(ModemConnected);
    // The junk met the row's wait: the command it answers went, the next did not.
    const std::string raw = modem.RawText();
    switch (c.dialogue) {
    case Dialogue::ModemOk: EXPECT_EQ(raw.find("ATD"), std::string::npos); break;
    case Dialogue::HangUpEscape: EXPECT_EQ(raw.find("ATH"), std::string::npos); break;
    case Dialogue::HangUpOk: EXPECT_NE(raw.find("ATH\r"), std::string::npos); break;
    default: EXPECT_NE(raw.find("ATD5551234\r"), std::string::npos); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, GarbageDialogue, ::testing::ValuesIn(DialogueCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancel ends each wait at once while the junk comes, however long its time-out: the dial
// thread's stop, a job's break of its link, a job's Cancel.
TEST(GarbageDialogueCancel, EndsTheWaitAtOnce) {
    using Clock = std::chrono::steady_clock;
    constexpr int kLongMs = 30000;
    constexpr auto kPromptly = std::chrono::seconds(10);
    constexpr size_t kFlowing = 65536;
    std::vector<Dialogue> seen;
    for (const DialogueCase& c : DialogueCases()) {
        // One row per wait. The hang-up clears a break made before it starts, and its escape's
        // junk comes from before it starts: its second wait stands for both.
        if (c.dialogue == Dialogue::HangUpEscape || std::count(seen.begin(), seen.end(), c.dialogue)) continue;
        seen.push_back(c.dialogue);
        SCOPED_TRACE(c.name);
        Clock::time_point cancelledAt{};
        testsupport::WaitOutcome outcome;
        if (IsModem(c.dialogue)) {
            jobtest::JobEnvironment env;
            DefaultTimeout = kLongMs;
            JunkModem modem;
            const bool hangUp = c.dialogue == Dialogue::HangUpOk;
            if (hangUp) {
                ASSERT_TRUE(IsConnectLine(modem.Dial()));
            }
            modem.rig.Modem().SetJunk(c.trigger, c.junk);
            std::thread cancel([&] {
                testsupport::WaitUntil([&] { return modem.rig.Modem().JunkSent() > kFlowing; });
                cancelledAt = Clock::now();
                if (hangUp)
                    modem.link->UserBreak();
                else
                    modem.terminated = true;
            });
            outcome = testsupport::RunBounded(
                [&] {
                    if (hangUp)
                        ModemHangUp(*modem.link, {}, jobtest::FastSleep);
                    else
                        modem.Dial(std::chrono::milliseconds(kLongMs));
                },
                [&] { modem.Cancel(); }, kDialogueBound);
            cancel.join();
        } else {
            jobtest::BootRig rig(c.dialogue == Dialogue::BootBlock);
            DefaultTimeout = kLongMs;
            PrepareBootRow(rig, c.dialogue);
            if (c.dialogue == Dialogue::BootSync) rig.loader.IgnoreSyncRounds(1 << 30);
            std::thread cancel([&] {
                // The junk starts once the job is in the row's wait: the boot loader has had
                // its questions, or its command.
                testsupport::WaitUntil([&] {
                    return c.dialogue == Dialogue::BootSync ? rig.loader.BootBytesReceived() > 0
                                                            : !rig.loader.Commands().empty();
                });
                rig.loader.SetJunk(true);
                testsupport::WaitUntil([&] { return rig.loader.JunkSent() > kFlowing; });
                cancelledAt = Clock::now();
                rig.job.Cancel();
            });
            outcome = RunJobBounded(rig);
            cancel.join();
        }
        const auto end = Clock::now();
        EXPECT_FALSE(outcome.held);
        EXPECT_EQ(outcome.message, "User break.");
        EXPECT_LT(end - cancelledAt, kPromptly);
    }
}

}  // namespace
