// The program ended and started again between two jobs to one sign: the sign still holds
// its replies to the packets of the run before, by packet id, and must carry out every
// command of the new run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "job_test_support.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/jobs/send_document.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/qvt_file.h"

using jobtest::Bytes;
using jobtest::JobEnvironment;
using jobtest::RecordingWindow;
using jobtest::RunToEnd;
using jobtest::SignPeer;

namespace {

// One sign at protocol version 3 that stays up while the program runs twice.
struct RestartRig {
    RestartRig() : peer(SignPeer::Serial, 3) {
        testsupport::UseProtocolVersion(3);
        peer.UseAsSettings(env);
    }
    // The program starts (again): its packet ids start where a new process starts them.
    static void Restart() { CommPacketId = StartingPacketId(); }
    // Runs a job of the kind Job to its end, then lets ended look at it; false when it did
    // not end or the sign failed.
    template <typename Job>
    bool Run(int jobType, const std::function<void(Job&)>& setUp, const std::function<void(Job&)>& ended) {
        Job job;
        job.Book = &book;
        job.JobType = jobType;
        if (setUp) setUp(job);
        RecordingWindow window;
        const bool done = RunToEnd(job, window);
        peer.WaitForTheLine();
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        if (done && ended) ended(job);
        return done && SignErrorList.Empty();
    }
    bool Maintain(int jobType, const std::function<void(TInstallThread&)>& setUp = {}) {
        return Run<TInstallThread>(jobType, setUp, {});
    }
    bool Comm(int jobType, const std::function<void(TCommThread&)>& setUp = {},
              const std::function<void(TCommThread&)>& ended = {}) {
        return Run<TCommThread>(jobType, setUp, ended);
    }
    void SetClock(int year) {
        env.SetConfig([year](platform::Registry& r) {
            r.WriteBool("UseSystemTime", false);
            r.WriteDateTime("Time", platform::EncodeDate(year, 2, 28) + platform::EncodeTime(13, 5, 9, 0));
        });
    }
    // Sends a one-page message of text.
    bool SendText(const std::u16string& text) {
        TQVEditModel model;
        model.Fonts.Items(0).FaceName = "DejaVu Sans";
        model.Fonts.Items(0).Size = 9;
        model.PageProperties.Width = 48;
        model.PageProperties.Height = 16;
        for (char16_t ch : text) model.Buffer().Store(ch);
        const std::string path = env.Path("message.qvt");
        qvt::SaveToFile(model, path);
        TTextSendDocument document(path);
        return Comm(TCommThread::jtSend, [&](TCommThread& job) { job.Document = &document; });
    }

    JobEnvironment env;
    SignPeer peer;
    TAddressBook book;
};

}  // namespace

// Each command of the second run is carried out, whatever the first run sent: Sign Config,
// Adjust Time, Turn Power ON, Sign Snapshot and the Send of a changed message.
TEST(RestartedProgram, EveryCommandOfTheNewRunIsCarriedOutByASignThatKeepsItsReplies) {
    struct Case {
        const char* what;
        std::function<bool(RestartRig&)> before;  // the last run
        std::function<bool(RestartRig&)> after;   // the new run
        std::function<void(RestartRig&)> check;   // what the sign did for the new run
    };
    auto brightness = [](RestartRig& rig, int value) {
        rig.env.SetConfig([value](platform::Registry& r) {
            r.WriteBool("ChangeBrightValue", true);
            r.WriteInteger("BrightValue", value);
        });
        // A dealer's configuration holds the brightness.
        return rig.Maintain(TInstallThread::jtConfiguration, [](TInstallThread& job) { job.ProductLevel = 1; });
    };
    Bytes firstPage;
    const Case cases[] = {
        {"Sign Config", [&](RestartRig& r) { return brightness(r, 40); },
         [&](RestartRig& r) { return brightness(r, 61); },
         [](RestartRig& r) { EXPECT_NE(r.peer.server.Configuration().find("brightvalue=61\r\n"), std::string::npos); }},
        {"Adjust Time",
         [](RestartRig& r) {
             r.SetClock(2024);
             return r.Comm(TCommThread::jtAdjustTime);
         },
         [](RestartRig& r) {
             r.SetClock(2025);
             return r.Comm(TCommThread::jtAdjustTime);
         },
         [](RestartRig& r) {
             ASSERT_FALSE(r.peer.server.Commands().empty());
             EXPECT_EQ(r.peer.server.Commands().back(), "settime 202502281305095");
         }},
        {"Turn Power ON", [](RestartRig& r) { return r.Maintain(TInstallThread::jtPowerOff); },
         [](RestartRig& r) { return r.Maintain(TInstallThread::jtPowerOn); },
         [](RestartRig& r) { EXPECT_EQ(r.peer.server.Configuration(), "poweroff=0\r\n\r\n"); }},
        {"Sign Snapshot", [](RestartRig& r) { return r.Comm(TCommThread::jtReadInfo); },
         [](RestartRig& r) {
             return r.Comm(TCommThread::jtReadSnapshot, {},
                           [](TCommThread& job) { EXPECT_EQ(job.Snapshot.Width(), 2) << "the sign's screen"; });
         },
         {}},
        {"Send of a changed message",
         [&](RestartRig& r) {
             const bool sent = r.SendText(u"One");
             firstPage = r.peer.server.File("0000.emb").data;
             return sent;
         },
         [](RestartRig& r) { return r.SendText(u"Two"); },
         [&](RestartRig& r) {
             ASSERT_TRUE(r.peer.server.HasFile("0000.emb"));
             EXPECT_NE(r.peer.server.File("0000.emb").data, firstPage);
             EXPECT_EQ(r.peer.server.Commands().size(), 4u) << "clear and settime of each run";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestartRig rig;
        RestartRig::Restart();
        ASSERT_TRUE(c.before(rig));
        RestartRig::Restart();
        EXPECT_TRUE(c.after(rig));
        if (c.check) c.check(rig);
    }
}

// Runs do not start their packet ids at one value: the first ids of eight runs all differ.
TEST(RestartedProgram, RunsStartTheirPacketIdsApart) {
    std::vector<int32_t> firsts;
    for (int run = 0; run < 8; ++run) {
        RestartRig::Restart();
        firsts.push_back(NextPacketId());
    }
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(std::unique(firsts.begin(), firsts.end()), firsts.end()) << "runs that repeat each other's ids";
}
