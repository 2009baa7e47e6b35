// The read jobs and Adjust Time against the simulated sign at every protocol version,
// checked on the wire by a reader written apart from the link code, and their failures.
#include <gtest/gtest.h>

#include "job_test_support.h"
#include "sign_wire_reader.h"
#include "signsoft/jobs/comm_thread.h"

using jobtest::B;
using jobtest::Bytes;
using jobtest::JobEnvironment;
using jobtest::Padded;
using jobtest::RecordingWindow;
using jobtest::RunToEnd;
using jobtest::SignPeer;

namespace {

// Member order matters: members are destroyed in reverse of their declaration, so job goes before
// the book it points at and before the peer and environment it ran against.
struct ReadRig {
    explicit ReadRig(int version, SignPeer::Kind kind = SignPeer::Serial) : peer(kind, version, 1) {
        // The version reaches both the peer, in the initializer, and UseProtocolVersion, so the
        // job and the simulated sign run the same protocol version.
        testsupport::UseProtocolVersion(version);
        peer.UseAsSettings(env);
        // The job reads its sign list from this book; each rig therefore starts with its own book
        // and not one left by an earlier case.
        job.Book = &book;
    }
    // Run returns whether RunToEnd saw the job end. It waits on the peer's line before returning,
    // so the checks that follow read what the sign received during the run.
    bool Run(int jobType) {
        job.JobType = jobType;
        const bool ended = RunToEnd(job, window);
        peer.WaitForTheLine();
        return ended;
    }

    JobEnvironment env;
    SignPeer peer;
    TAddressBook book;
    TCommThread job;
    RecordingWindow window;
};


}  // namespace

TEST(TCommThread, ReadJobsAndTheClockPutTheFormatsBytesOnTheWireAtEveryVersion) {
    struct Case {
        int job;
        // An empty command marks a row that asks nothing below version 3. In that case the wire
        // carries only the closing "y" message.
        Bytes command;         // versions 0-2 (empty: nothing before the closing frame)
        std::string file;      // version 3: the file read, or "$CMD$" written
        std::string text;      // the "$CMD$" text
        std::string status;
    };
    // The AdjustTime row's bytes and "$CMD$" text are derived from the Time value written into the
    // config in the loop below. If that config changes, this row must change with it.
    const Case cases[] = {
        {TCommThread::jtAdjustTime, {'B', 9, 5, 13, 4, 29, 2, 24, 0}, "$CMD$", "settime 202402291305094",
         "Adjusting time..."},
        {TCommThread::jtReadInfo, B("C"), "$INF$", "", "Reading sign info..."},
        {TCommThread::jtReadSnapshot, [] {
             Bytes b = B("2");
             const Bytes name = Padded("screen.bmp");
             b.insert(b.end(), name.begin(), name.end());
             return b;
         }(),
         "screen.bmp", "", "Reading sign snapshot..."},
        {TCommThread::jtReadBrightness, {}, "$BRIGHT$", "", "brightness..."},
        {TCommThread::jtReadMaxBrightness, {}, "$MAXBRIGHT$", "", "Max brightness..."},
    };
    // Serial is checked at all four versions and TCP only at 1 and 3, so there are nine runs per
    // row.
    struct Road {
        SignPeer::Kind kind;
        std::vector<int> versions;
    };
    for (const Road& road : {Road{SignPeer::Serial, {0, 1, 2, 3}}, Road{SignPeer::Tcp, {1, 3}}})
    for (const Case& c : cases) {
        for (int version : road.versions) {
            SCOPED_TRACE("job " + std::to_string(c.job) + ", version " + std::to_string(version) +
                         (road.kind == SignPeer::Tcp ? ", TCP" : ""));
            ReadRig rig(version, road.kind);
            // With UseSystemTime off, the job is expected to send the stored Time. That is what
            // lets the table fix AdjustTime's bytes in advance.
            rig.env.SetConfig([](platform::Registry& r) {
                r.WriteBool("UseSystemTime", false);
                r.WriteDateTime("Time", platform::EncodeDate(2024, 2, 29) + platform::EncodeTime(13, 5, 9, 0));
            });
            ASSERT_TRUE(rig.Run(c.job));
            // The first recorded error is printed so that a failing case shows why the sign
            // failed.
            EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
            EXPECT_TRUE(rig.window.closed);
            // A status is checked only when something goes out before the closing frame. For
            // example, jtReadBrightness at version 1 has an empty command, so asked is false and
            // no status text is expected.
            const bool asked = version >= 3 || !c.command.empty();
            if (asked) {
                EXPECT_TRUE(rig.window.Showed(c.status)) << c.status;
            }

            // The wire reader parses the raw bytes apart from the link code. Faults name frames it
            // could not accept, and loose holds bytes that belong to no frame; both must be empty.
            const wire::Line line = wire::Read(rig.peer.Sign()->RawReceived(), version);
            EXPECT_TRUE(line.faults.empty()) << line.faults.front();
            EXPECT_EQ(line.loose, "");
            std::vector<Bytes> payloads;
            // Below version 3 the wire is a sequence of messages: the row's command, if any, then
            // "y". The brightness rows therefore expect just {"y"}.
            if (version < 3) {
                payloads = wire::Messages(line);
                std::vector<Bytes> expected;
                if (!c.command.empty()) expected.push_back(c.command);
                expected.push_back(B("y"));
                EXPECT_EQ(payloads, expected);
            } else {
                // At version 3 each job is exactly one file transfer. A row with no text reads its
                // file (mode 'R'), and AdjustTime writes "$CMD$" (mode 'W') carrying the settime
                // text. The file must be closed, and "y" is the only other payload.
                const auto files = wire::Files(line, &payloads);
                ASSERT_EQ(files.size(), 1u);
                EXPECT_TRUE(files[0].faults.empty()) << files[0].faults.front();
                EXPECT_EQ(files[0].name, c.file);
                EXPECT_EQ(files[0].mode, c.text.empty() ? 'R' : 'W');
                EXPECT_EQ(files[0].Text(), c.text);
                EXPECT_TRUE(files[0].closed);
                EXPECT_EQ(payloads, std::vector<Bytes>{B("y")});
            }
            // What the job hands to its dialog.
            switch (c.job) {
            case TCommThread::jtReadInfo:
                EXPECT_EQ(rig.job.InfoLines, (std::vector<std::string>{"Model: test sign", "Size: 128 x 32"}));
                break;
            case TCommThread::jtReadSnapshot:
                EXPECT_EQ(rig.job.Snapshot.Width(), 2);
                break;
            case TCommThread::jtReadBrightness:
                EXPECT_EQ(rig.job.BrightnessRead, version >= 3);
                EXPECT_EQ(rig.job.Brightness.size(), version >= 3 ? 159u : 0u);
                break;
            case TCommThread::jtReadMaxBrightness:
                EXPECT_EQ(rig.job.MaxBrightness, version >= 3 ? 0x352u : 1000u);
                break;
            }
        }
    }
}

// Each case makes one step of a single read fail. The run must still end, with one error line
// prefixed "Sign#1:", the sign listed as failed, the window left open on a State 2 display reading
// "1,", no info or snapshot kept, and the link released.
TEST(TCommThread, AFailedReadRecordsTheSignLeavesNoResultAndFreesTheLink) {
    struct Case {
        const char* what;
        int job;
        int version;
        std::function<void(ReadRig&)> setup;
        std::string failure;
    };
    const Case cases[] = {
        {"information refused", TCommThread::jtReadInfo, 3,
         [](ReadRig& r) { r.peer.server.RefusePackets('E', 1); }, "Failed to open file. (\"$INF$\")"},
        {"snapshot cut short", TCommThread::jtReadSnapshot, 3,
         [](ReadRig& r) { r.peer.server.SetReadFault(testsupport::SignFileServer::ReadFault::ZeroCount, 1); },
         "Fail to read file. (\"screen.bmp\")"},
        {"snapshot not closed", TCommThread::jtReadSnapshot, 3,
         [](ReadRig& r) { r.peer.server.RefusePackets('F', 1); }, "Fail to close file. (\"screen.bmp\")"},
        {"snapshot shorter than its header", TCommThread::jtReadSnapshot, 2,
         [](ReadRig& r) { r.peer.server.ClaimSize("screen.bmp", 4000); }, "Communication timeout."},
        {"sign silent in the middle of the snapshot", TCommThread::jtReadSnapshot, 0,
         [](ReadRig& r) {
             // A 3000-byte file makes the snapshot travel in more than one step. Silence is set at
             // the first progress display with Position above zero, which lands in the middle of
             // the transfer.
             r.peer.server.PutFile("screen.bmp", Bytes(3000, 1));
             r.window.onShow = [&r](const TJobDisplay& d) {
                 if (d.State == 1 && d.Position > 0) r.peer.Sign()->SetSilent(true);
             };
         },
         "Communication timeout."},
        {"clock refused", TCommThread::jtAdjustTime, 3,
         [](ReadRig& r) { r.peer.server.RefusePackets('E', 1); }, "Fail to create file. (\"$CMD$\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(c.version));
        ReadRig rig(c.version);
        // A short timeout keeps each failing wait brief. It is set after the rig is built and
        // before the case's setup runs.
        DefaultTimeout = 100;
        c.setup(rig);
        ASSERT_TRUE(rig.Run(c.job));
        EXPECT_EQ(SignErrorList.Lines(), std::vector<std::string>{"Sign#1:" + c.failure});
        EXPECT_EQ(rig.job.FailedSigns, std::vector<std::string>{"1"});
        EXPECT_FALSE(rig.window.closed);
        EXPECT_EQ(rig.window.Last().State, 2);
        EXPECT_EQ(rig.window.Last().StatusText, "1,");
        EXPECT_TRUE(rig.job.InfoLines.empty());
        EXPECT_EQ(rig.job.Snapshot.Width(), 0);
        EXPECT_FALSE(ActiveCommunication.Held());
    }
}

// The sign never answers, and the long DefaultTimeout means a run ended by timeout would take far
// longer than the 5000 ms bound. Only the Cancel from the user thread can end it in time.
TEST(TCommThread, CancelWhileTheSignIsSilentEndsTheReadPromptly) {
    for (int version : {0, 1, 2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        ReadRig rig(version);
        rig.peer.Sign()->SetSilent(true);
        DefaultTimeout = 10000;  // a wait for the silent sign would show
        std::thread user;
        rig.window.onShow = [&](const TJobDisplay& d) {
            // The joinable check starts the cancelling thread only once, even though onShow fires
            // on every State 1 display.
            if (d.State == 1 && !user.joinable())
                user = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    rig.job.Cancel();
                });
        };
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(rig.Run(TCommThread::jtReadInfo));
        // The thread must be joined before it goes out of scope, because destroying a joinable
        // std::thread calls std::terminate.
        if (user.joinable()) user.join();
        EXPECT_LT(testsupport::MsSince(start), 5000);
        EXPECT_EQ(SignErrorList.Lines(), std::vector<std::string>{"Sign#1:User break."});
        EXPECT_TRUE(rig.job.InfoLines.empty());
        EXPECT_FALSE(ActiveCommunication.Held());
    }
}

// Once the link is open, a sign that does not acknowledge is no longer "connecting": the
// status line says the frame is being sent again, and says what the job does once it got
// through.
TEST(TCommThread, RepeatsOfAnUnansweredFrameAreShownOnceTheLinkIsOpen) {
    struct Case {
        int version;
        // Silent rows are run only at versions 2 and 3, and lossy rows at every version.
        bool silent;  // else the first frame after opening is lost once
    };
    // Silent rows run only at versions 2 and 3; rows that lose one frame run at every version.
    const Case cases[] = {{2, true}, {3, true}, {0, false}, {1, false}, {2, false}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.silent ? ", silent" : ", one frame lost"));
        ReadRig rig(c.version);
        DefaultTimeout = 100;
        if (c.silent)
            rig.peer.Sign()->SetSilent(true);
        else
            rig.peer.Sign()->DropIncomingFrames(1);
        rig.window.onShow = [&](const TJobDisplay& d) {
            // Cancelling at the third attempt ends the silent run before all kMaxTries are spent,
            // so its expected statuses stop at attempt 3.
            if (c.silent && d.StatusText == RetryStatus(3, TCommunication::kMaxTries)) rig.job.Cancel();
        };
        ASSERT_TRUE(rig.Run(TCommThread::jtReadInfo));
        std::vector<std::string> statuses;
        // Only State 1 displays are the job's progress lines; the other states are left out of the
        // comparison.
        for (const TJobDisplay& d : rig.window.shown)
            if (d.State == 1) statuses.push_back(d.StatusText);
        if (c.silent) {
            const std::vector<std::string> expected = {"Reading sign info...",
                                                       RetryStatus(2, TCommunication::kMaxTries),
                                                       RetryStatus(3, TCommunication::kMaxTries)};
            EXPECT_EQ(statuses, expected);
            EXPECT_EQ(SignErrorList.Lines(), std::vector<std::string>{"Sign#1:User break."});
        } else {
            // After the one lost frame the second attempt gets through, and the status goes back
            // to what the job is doing.
            const std::vector<std::string> expected = {"Reading sign info...",
                                                       RetryStatus(2, TCommunication::kMaxTries),
                                                       "Reading sign info..."};
            EXPECT_EQ(statuses, expected);
            EXPECT_TRUE(SignErrorList.Empty());
            EXPECT_FALSE(rig.job.InfoLines.empty());
        }
    }
}
