/*
 * Runs each of TInstallThread's maintenance jobs end to end against simulated signs and checks the
 * results. Each test builds an InstallRig, or its own address book, peers and environment for
 * target groups, then sets the job's fields and registry values and runs the job with RunToEnd. It
 * then inspects what the sign's file server received, what the recording window showed and what
 * was left in local folders or the registry. A run that ends with a failure still returns true
 * from RunToEnd, so failures are read from the window's last display. Many cases check that bad
 * input is refused before the link is taken: no raw bytes reach the sign and ActiveCommunication
 * is not held.
 */
#include "signsoft/jobs/install_thread.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "job_test_support.h"
#include "platform/core/file_time.h"
#include "signsoft/jobs/config_texts.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/loopback_server.h"
#include "testsupport/raw_byte_log.h"

namespace fs = std::filesystem;
using jobtest::Bytes;
using jobtest::JobEnvironment;
using jobtest::ModemRig;
using jobtest::RecordingWindow;
using jobtest::RunToEnd;
using jobtest::SignPeer;

namespace {

// A maintenance job to the sign of the communication settings.
struct InstallRig {
    // The peer is built for the given protocol version, bus address and link kind, and the
    // environment's communication settings are pointed at it. Address 0 is used further down to
    // make the power, clear and restart jobs broadcasts. The job looks signs up in this rig's
    // address book.
    explicit InstallRig(int version, int address = 1, SignPeer::Kind kind = SignPeer::Serial) : peer(kind, version, address) {
        testsupport::UseProtocolVersion(version);
        peer.UseAsSettings(env);
        job.Book = &book;
    }
    // The job type is chosen per run, so one rig type serves every job. The result only says the
    // run reached its end; a failed job still returns true, and the reason is read through
    // Failure().
    bool Run(int jobType) {
        job.JobType = jobType;
        return RunToEnd(job, window);
    }
    // Only a last display whose State is 2 counts as a failure. Any other final state yields an
    // empty string, which is why success is checked as equality with "".
    std::string Failure() const { return window.Last().State == 2 ? window.Last().StatusText : std::string(); }

    JobEnvironment env;
    SignPeer peer;
    TAddressBook book;
    TInstallThread job;
    RecordingWindow window;
};

// A time of day in the DateTime form the registry writers take. The second defaults to 0, so
// At(22, 0) is exactly 22:00:00.
double At(int hour, int minute, int second = 0) { return platform::EncodeTime(hour, minute, second, 0); }

// These closing lines appear in the expected configuration of every product-level case, whatever
// the level or version.
const char* const kTailOfEveryConfiguration = "enableautoon=0\r\nenableautooff=0\r\n";

}  // namespace

TEST(TInstallThread, ConfigurationLinesByProductLevel) {
    // These lines are expected only when the product level is above 0. The level 1 and level 2
    // cases include them and the level 0 cases do not, at both versions.
    const std::string dealerLines =
        "colortype=2\r\naddress=5\r\ngroup=1\r\nwidth=96\r\nheight=32\r\nbrightvalue=40\r\nshowonstartup=3\r\n"
        "textasize=256\r\nvarasize=0\r\ntimeout=0\r\nrunonpowerup=logo\r\nchecksum=0\r\nchecksummode=0\r\n"
        "nosysbeep=1\r\nedvtradition=1\r\noutdoor=1\r\nenablelen=1\r\ndi40fulllines=1\r\nmaxcompatibility=1\r\n"
        "nosavecontent=0\r\nmcsnoresponse=0\r\nennocommswarning=0\r\nenmodeminitstring=0\r\nenpowerondelay=0\r\n";
    // schedulestarttime=27000 is 7*3600 + 30*60 taken from At(7, 30, 59), with its 59 seconds
    // dropped. schedulestoptime=79200 is 22*3600.
    const std::string common = std::string(kTailOfEveryConfiguration) +
                               "enablescheduleautoon=1\r\nschedulestarttime=27000\r\nschedulestoptime=79200\r\n"
                               "scheduleautoweek=62\r\nenabledst=1\r\ndststart=52232704\r\ndstend=169411072\r\n"
                               "dstschedule=-1\r\n\r\n";
    struct Case {
        int level;
        int version;
        std::string text;
    };
    // Versions 1 and 3 are each seen once with and once without the dealer lines, so the level
    // decides the lines and the version does not.
    for (const Case& c : {Case{0, 1, common}, Case{1, 1, dealerLines + common}, Case{0, 3, common},
                          Case{2, 3, dealerLines + common}}) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", version " + std::to_string(c.version));
        InstallRig rig(c.version);
        rig.env.SetConfig([](platform::Registry& r) {
            r.WriteInteger("ColorType", 2);
            r.WriteInteger("Address", 5);
            r.WriteInteger("Width", 96);
            r.WriteBool("ChangeBrightValue", true);
            r.WriteInteger("BrightValue", 40);
            r.WriteString("RunOnPowerUp", "logo");
            r.WriteBool("DisSysBeep", true);
            r.WriteBool("ChangeBoardSettings", true);
            r.WriteInteger("DisplayConfiguration", 3);
            r.WriteBool("ScheduleEnableAutoOn", true);
            r.WriteDateTime("ScheduleAutoOnStartTime", At(7, 30, 59));  // seconds are not sent
            r.WriteDateTime("ScheduleAutoOnStopTime", At(22, 0));
            r.WriteInteger("ScheduleAutoOnWeek", 62);
            r.WriteBool("EnableDST", true);  // the dates of 2009 by default
        });
        // ProductLevel is set on the job and not in the registry. It is the only job input that
        // differs between the cases.
        rig.job.ProductLevel = c.level;
        ASSERT_TRUE(rig.Run(TInstallThread::jtConfiguration));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(rig.peer.server.Configuration(), c.text);
        EXPECT_TRUE(rig.window.closed);
        // The session closes with "z" from version 3 on; older signs get no closing frame.
        EXPECT_EQ(jobtest::LastPayload(rig.peer.Delivered()) == "z", c.version >= 3);
    }
    // The installation's colour type wins over the registry's; a missing one is 5.
    InstallRig rig(3);
    rig.job.ProductLevel = 1;
    // The installation's colour type 7 replaces the registry's value, and address=1 is the peer's
    // own address because no Address is written here. ConfigurationText(1, -1) shows that a colour
    // type of -1 yields 5.
    rig.job.ConfigColourType = 7;
    ASSERT_TRUE(rig.Run(TInstallThread::jtConfiguration));
    EXPECT_EQ(rig.peer.server.Configuration().rfind("colortype=7\r\naddress=1\r\n", 0), 0u);
    EXPECT_EQ(ConfigurationText(1, -1).rfind("colortype=5\r\n", 0), 0u);
}

// A stored text holding a line break would pass its tail to the sign as lines of its own.
TEST(TInstallThread, ALineBreakInAStoredTextSendsNoConfiguration) {
    // There are three forms of line break: CR LF followed by an injected line, a bare LF, and a
    // trailing bare CR. Each one must stop the whole configuration, so the server records an empty
    // configuration rather than a partial one.
    for (const char* runOnPowerUp : {"run.rdf\r\naddress=77", "run.rdf\naddress=77", "run.rdf\r"}) {
        SCOPED_TRACE(runOnPowerUp);
        InstallRig rig(3);
        rig.env.SetConfig([&](platform::Registry& r) { r.WriteString("RunOnPowerUp", runOnPowerUp); });
        rig.job.ProductLevel = 2;
        rig.Run(TInstallThread::jtConfiguration);
        EXPECT_EQ(rig.Failure(), "The value of \"runonpowerup\" holds a line break: the configuration was not sent.");
        EXPECT_EQ(rig.peer.server.Configuration(), "");
    }
}

TEST(TInstallThread, BrightnessByMode) {
    struct Case {
        const char* what;
        std::function<void(platform::Registry&)> values;
        std::string text;
    };
    // Each expected text is the whole configuration the sign received, ending with the blank line.
    const Case cases[] = {
        {"manual", [](platform::Registry& r) { r.WriteInteger("ManualBrightness", 60); },
         "brightmode=0\r\nbrightness=765\r\n\r\n"},
        {"manual 0", [](platform::Registry& r) { r.WriteInteger("ManualBrightness", 0); },
         "brightmode=0\r\nbrightness=2\r\n\r\n"},
        {"manual missing", [](platform::Registry&) {}, "brightmode=0\r\nbrightness=255\r\n\r\n"},
        {"sensor",
         [](platform::Registry& r) {
             // In sensor mode, KVTAutoMinBrightness 10 arrives as minbrightness=25, and the unset
             // maximum arrives as 255.
             r.WriteInteger("BrightnessMode", 1);
             r.WriteInteger("Sensitivity", 4);
             r.WriteInteger("KVTAutoMinBrightness", 10);
         },
         "brightmode=1\r\nsensitivity=4\r\nminbrightness=25\r\nmaxbrightness=255\r\n\r\n"},
        {"schedules",
         [](platform::Registry& r) {
             r.WriteInteger("BrightnessMode", 2);
             r.WriteBool("Schedule2BrightnessEnabled", true);
             // Unlike schedulestarttime in the configuration job, the schedule start keeps its
             // seconds: At(6, 0, 30) gives 6*3600 + 30 = 21630. The end, At(18, 15), gives 18*3600
             // + 15*60 = 65700.
             r.WriteDateTime("Schedule2StartTime", At(6, 0, 30));
             r.WriteDateTime("Schedule2EndTime", At(18, 15));
             // "Birghtness" is the key name exactly as the registry holds it here. A value of 0
             // arrives as 2, the same as in the "manual 0" case.
             r.WriteInteger("Schedule2Birghtness", 0);
         },
         "brightmode=2\r\nSchedule1brightEnable=0\r\nSchedule2brightEnable=1\r\nSchedule2brightStart=21630\r\n"
         "Schedule2brightEnd=65700\r\nSchedule2brightness=2\r\nSchedule3brightEnable=0\r\n"
         "Schedule4brightEnable=0\r\n\r\n"},
        {"two automatic periods",
         [](platform::Registry& r) {
             r.WriteInteger("BrightnessMode", 3);
             // auto1start=72000 is 20*3600. Fields without registry values arrive as 0. The
             // exception is auto2maxbrightness, where a KVTAuto2MaxBirghtness of 100 gives 255.
             r.WriteDateTime("KVTAuto1StartTime", At(20, 0));
             r.WriteInteger("KVTAuto1MinBrightness", 256 + 50);  // kept as a byte
             r.WriteInteger("KVTAuto2MaxBirghtness", 100);
         },
         "brightmode=3\r\nsensitivity=0\r\nauto1start=72000\r\nauto1end=0\r\nauto1minbrightness=127\r\n"
         "auto1maxbrightness=0\r\nauto2minbrightness=0\r\nauto2maxbrightness=255\r\n\r\n"},
        {"unknown mode", [](platform::Registry& r) { r.WriteInteger("BrightnessMode", 9); }, "brightmode=9\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallRig rig(3);
        rig.env.SetConfig(c.values);
        ASSERT_TRUE(rig.Run(TInstallThread::jtBrightness));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(rig.peer.server.Configuration(), c.text);
        // The brightness job closes its session with "y". The configuration and temperature jobs
        // close with "z" instead.
        EXPECT_EQ(jobtest::LastPayload(rig.peer.Delivered()), "y");
    }
}

TEST(TInstallThread, ScanBoardBrightnessAndTemperatureOffset) {
    {
        InstallRig rig(3);
        rig.env.SetConfig([](platform::Registry& r) {
            r.WriteInteger("ScanBrightMode", 2);
            r.WriteInteger("ScanBrightness", 7);
            r.WriteInteger("AutoMinBrightness", 3);
            r.WriteInteger("AutoMaxBrightness", 200);
            r.WriteDateTime("Auto1StartTime", At(19, 45));
            r.WriteDateTime("Auto1EndTime", At(6, 5));
            r.WriteInteger("Auto2MaxBirghtness", 300);  // kept as a byte
        });
        ASSERT_TRUE(rig.Run(TInstallThread::jtScanBrightness));
        // The times in the command are minutes of the day: 19*60 + 45 = 1185 and 6*60 + 5 = 365.
        // The Auto2MaxBirghtness value of 300 is cut to its low byte, 300 - 256 = 44, at the end
        // of the command.
        EXPECT_EQ(rig.peer.server.Commands(), (std::vector<std::string>{"brightness 3007 3 200 1185 365 0 0 0 44"}));
    }
    {
        // Older signs have no scan boards to tell.
        InstallRig rig(1);
        ASSERT_TRUE(rig.Run(TInstallThread::jtScanBrightness));
        EXPECT_EQ(rig.Failure(), "");
        // At version 1 the job sends no byte command at all and still succeeds.
        EXPECT_TRUE(rig.peer.server.ByteCommandCodes().empty());
    }
    for (int version : {1, 3}) {
        InstallRig rig(version);
        ASSERT_TRUE(rig.Run(TInstallThread::jtTemperatureOffset));
        // With no TemperatureOffset in the registry the job sends 50. The second rig shows that a
        // stored value of 61 is sent as it is.
        EXPECT_EQ(rig.peer.server.Configuration(), "temperatureoffset=50\r\n\r\n");
        InstallRig other(version);
        other.env.SetConfig([](platform::Registry& r) { r.WriteInteger("TemperatureOffset", 61); });
        ASSERT_TRUE(other.Run(TInstallThread::jtTemperatureOffset));
        EXPECT_EQ(other.peer.server.Configuration(), "temperatureoffset=61\r\n\r\n");
        EXPECT_EQ(jobtest::LastPayload(other.peer.Delivered()), "z");
    }
}

TEST(TInstallThread, PowerClearAndRestart) {
    struct Case {
        int job;
        int version;
        std::string seen;
    };
    // Broadcast: a silent line, and nothing is waited for.
    for (const Case& c : {Case{TInstallThread::jtPowerOn, 1, "poweroff=0\r\n\r\n"},
                          Case{TInstallThread::jtPowerOff, 2, "poweroff=1\r\n\r\n"},
                          Case{TInstallThread::jtClearMemory, 1, "^clear0000"},
                          Case{TInstallThread::jtClearMemory, 3, "^clear0000"},
                          Case{TInstallThread::jtRestart, 3, "^restart0000"}}) {
        SCOPED_TRACE("job " + std::to_string(c.job) + ", version " + std::to_string(c.version));
        // Address 0 makes the job a broadcast. The sign is set silent, so any wait for an answer
        // would only end by timing out.
        InstallRig rig(c.version, 0);
        rig.peer.Sign()->SetSilent(true);
        // With a DefaultTimeout of 10 s, a wait on the silent sign would show up as a run at least
        // as long as the limit checked below.
        DefaultTimeout = 10000;  // a wait for the silent sign would show
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(rig.Run(c.job));
        EXPECT_LT(testsupport::MsSince(start), DefaultTimeout);
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_TRUE(rig.window.closed);
        // Nothing answers: the bytes reach the sign after the job ended.
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            // The job may end before its bytes reach the sign, so the check polls the raw log for
            // the expected text.
            const Bytes raw = rig.peer.Sign()->RawReceived();
            return std::string(raw.begin(), raw.end()).find(c.seen) != std::string::npos;
        }));
    }
    // Addressed: the sign clears its files; the power text is answered.
    InstallRig rig(3);
    // An addressed clear to sign 1 carries "01" in its command, and the sign drops the file
    // planted here.
    rig.peer.server.PutFile("old.emb", {1, 2, 3});
    ASSERT_TRUE(rig.Run(TInstallThread::jtClearMemory));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !rig.peer.server.RawCommands().empty(); }));
    EXPECT_EQ(rig.peer.server.RawCommands(), (std::vector<std::string>{"^clear0001"}));
    EXPECT_FALSE(rig.peer.server.HasFile("old.emb"));
    // An addressed power-off at version 2 goes as configuration text and is answered, so the job
    // succeeds.
    InstallRig power(2);
    ASSERT_TRUE(power.Run(TInstallThread::jtPowerOff));
    EXPECT_EQ(power.Failure(), "");
    EXPECT_EQ(power.peer.server.Configuration(), "poweroff=1\r\n\r\n");
}

// Clear, restart and power on or off with a group as the target signs reach every sign of
// it, at every version; a sign that fails is named in the report and the others are served.
TEST(TInstallThread, MenuCommandsReachEverySignOfTheGroup) {
    struct Case {
        int job;
        int version;
    };
    // The five cases spread versions 1 to 3 over clear, restart, power on and power off.
    for (const Case& c : {Case{TInstallThread::jtClearMemory, 1}, Case{TInstallThread::jtClearMemory, 3},
                          Case{TInstallThread::jtRestart, 2}, Case{TInstallThread::jtPowerOn, 1},
                          Case{TInstallThread::jtPowerOff, 3}}) {
        SCOPED_TRACE("job " + std::to_string(c.job) + ", version " + std::to_string(c.version));
        JobEnvironment env;
        testsupport::UseProtocolVersion(c.version);
        std::unique_ptr<SignPeer> peers[3];
        TAddressBook book;
        const char* names[] = {"One", "Two", "Three"};
        // There are three signs at addresses 1 to 3 in group GrpA. Each holds a file that a clear
        // must remove.
        for (int i = 0; i < 3; ++i) {
            peers[i] = std::make_unique<SignPeer>(SignPeer::Serial, c.version, i + 1);
            peers[i]->server.PutFile("0000.emb", Bytes(40, 3));
            book.AddRow(peers[i]->Entry("GrpA", names[i]));
        }
        // With the group as the target, each of these commands is expected at all three signs, and
        // SignErrorList must stay empty.
        env.UseTargetGroup("GrpA");
        TInstallThread job;
        job.Book = &book;
        job.JobType = c.job;
        RecordingWindow window;
        ASSERT_TRUE(RunToEnd(job, window));
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        EXPECT_TRUE(window.closed);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            testsupport::SignFileServer& server = peers[i]->server;
            // The raw command carries the address as two digits, so sign 2 expects "^clear0002" or
            // "^restart0002".
            const std::string address = "0" + std::to_string(i + 1);
            // Clear and restart are checked through raw commands, which may arrive after the run
            // ends, so the check polls. Power on and off are checked through the configuration
            // text.
            switch (c.job) {
            case TInstallThread::jtClearMemory:
                EXPECT_TRUE(testsupport::WaitUntil([&] { return !server.RawCommands().empty(); }));
                EXPECT_EQ(server.RawCommands(), std::vector<std::string>{"^clear00" + address});
                EXPECT_FALSE(server.HasFile("0000.emb"));
                break;
            case TInstallThread::jtRestart:
                EXPECT_TRUE(testsupport::WaitUntil([&] { return !server.RawCommands().empty(); }));
                EXPECT_EQ(server.RawCommands(), std::vector<std::string>{"^restart00" + address});
                break;
            default:
                EXPECT_EQ(server.Configuration(),
                          c.job == TInstallThread::jtPowerOn ? "poweroff=0\r\n\r\n" : "poweroff=1\r\n\r\n");
            }
        }
    }
    // The second sign cannot be reached: it is named, the third is still served.
    JobEnvironment env;
    testsupport::UseProtocolVersion(3);
    std::unique_ptr<SignPeer> peers[3];
    TAddressBook book;
    for (int i = 0; i < 3; ++i) {
        // These are TCP peers. The second entry's port is replaced by one that refuses
        // connections, so only sign 2 fails.
        peers[i] = std::make_unique<SignPeer>(SignPeer::Tcp, 3, i + 1);
        TCommSign entry = peers[i]->Entry("GrpA", i == 1 ? "Mute" : "Fine");
        if (i == 1) entry.Para2 = jobtest::RefusingPort();
        book.AddRow(entry);
    }
    env.UseTargetGroup("GrpA");
    TInstallThread job;
    job.Book = &book;
    job.JobType = TInstallThread::jtPowerOff;
    RecordingWindow window;
    ASSERT_TRUE(RunToEnd(job, window));
    // A failure within the group keeps the window open. The failed sign's address and name appear
    // in the final status text and sign line, while signs 1 and 3 still get their power-off text.
    EXPECT_EQ(job.FailedSigns, std::vector<std::string>{"2"});
    ASSERT_EQ(SignErrorList.Count(), 1);
    EXPECT_EQ(SignErrorList.Lines()[0].rfind("Sign#2 (Mute):", 0), 0u) << SignErrorList.Lines()[0];
    EXPECT_EQ(peers[0]->server.Configuration(), "poweroff=1\r\n\r\n");
    EXPECT_EQ(peers[2]->server.Configuration(), "poweroff=1\r\n\r\n");
    EXPECT_FALSE(window.closed);
    EXPECT_EQ(window.Last().StatusText, "2 (Mute),");
    EXPECT_EQ(window.Last().SignLine, "Sign #2, Mute, GrpA");
}

namespace {

// The box's web form: answers every request with its line for the rate asked.
struct BoxWebForm {
    // Every byte received is kept, so a test can later look for the uart= value the job posted.
    testsupport::RawByteLog log;
    // The handler runs for each connection. It gathers bytes in 50 ms receives until the request
    // holds the end of its header, a "uart=" after that point and a CR LF after the field.
    testsupport::LoopbackServer server{[this](platform::TcpSocket& s) {
        std::string request;
        uint8_t chunk[1024];
        for (;;) {
            const size_t n = s.Receive(chunk, sizeof chunk, 50);
            log.Append(chunk, n);
            request.append(reinterpret_cast<char*>(chunk), n);
            const size_t end = request.find("\r\n\r\n");
            // The search starts at the header's end, so only a uart= in the body counts.
            const size_t at = request.find("uart=", end == std::string::npos ? 0 : end);
            if (end == std::string::npos || at == std::string::npos || request.find("\r\n", at) == std::string::npos)
                continue;
            // The answer echoes the field up to and including ",n,1". For example, a body with
            // "uart=19200,8,n,1" gets "HTTP/1.1 200 OK\r\nuart=19200,8,n,1 ok\r\n\r\n".
            const std::string answer = "HTTP/1.1 200 OK\r\n" + request.substr(at, request.find(",n,1", at) + 4 - at) +
                                       " ok\r\n\r\n";
            // The buffer is cleared so a further request on the same connection is parsed from its
            // start.
            request.clear();
            s.Send(answer.data(), answer.size());
        }
    }};
    // port is declared after server, so server is already built when Start is called to give the
    // port.
    uint16_t port = server.Start("127.0.0.1");
};

// Reads BaudRate back from the registry root, opened read-only, to see what the job stored.
int StoredBaudRate() {
    platform::Registry registry;
    registry.OpenKeyReadOnly(RegistryRoot);
    return registry.ReadInteger("BaudRate");
}

}  // namespace

TEST(TInstallThread, BaudRateChange) {
    {
        // The rate in use: refused before anything goes to the sign.
        InstallRig rig(3);
        // 9600 is the rate the link already uses, so the job refuses it before sending anything.
        // The stored rate stays 9600.
        rig.job.BaudRate = 9600;
        ASSERT_TRUE(rig.Run(TInstallThread::jtChangeBaudRate));
        EXPECT_EQ(rig.Failure(), "This baudrate is currently used.");
        EXPECT_TRUE(rig.peer.server.Commands().empty());
        EXPECT_EQ(StoredBaudRate(), 9600);
    }
    {
        InstallRig rig(1);
        // At version 1 the rate goes as a byte command, seen through the server's BaudRate(). The
        // pseudo terminal's slave side follows the new rate, and the registry stores it.
        rig.job.BaudRate = 19200;
        ASSERT_TRUE(rig.Run(TInstallThread::jtChangeBaudRate));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(rig.peer.server.BaudRate(), 19200u);
        EXPECT_EQ(rig.peer.Pty()->SlaveBaudRate(), 19200);
        EXPECT_EQ(StoredBaudRate(), 19200);
    }
    {
        InstallRig rig(3);
        rig.job.BaudRate = 57600;
        ASSERT_TRUE(rig.Run(TInstallThread::jtChangeBaudRate));
        EXPECT_EQ(rig.Failure(), "");
        // At version 3 the change is two text commands, "baud" followed by "confirm".
        EXPECT_EQ(rig.peer.server.Commands(), (std::vector<std::string>{"baud 57600", "confirm"}));
        EXPECT_EQ(rig.peer.Pty()->SlaveBaudRate(), 57600);
        EXPECT_EQ(StoredBaudRate(), 57600);
    }
    {
        // Over TCP the box changes its serial side and the link reconnects after the wait.
        InstallRig rig(3, 1, SignPeer::Tcp);
        BoxWebForm box;
        rig.env.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box.port); });
        int waited = 0, rounds = 0;
        // The hook replaces the job's sleeps: waited sums every sleep, and rounds counts the
        // one-second ones.
        rig.job.SleepHook = [&](int ms) {
            waited += ms;
            rounds += ms == 1000;
        };
        rig.job.BaudRate = 19200;
        ASSERT_TRUE(rig.Run(TInstallThread::jtChangeBaudRate));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(rounds, TInstallThread::kReconnectRounds);
        // The expected total is 31000 ms of one-second rounds plus two 500 ms waits, and the
        // number of rounds must equal kReconnectRounds.
        EXPECT_EQ(waited, 31000 + 500 + 500);
        EXPECT_EQ(rig.peer.server.Commands(), (std::vector<std::string>{"baud 19200", "confirm"}));
        // The sign is connected twice, once before the box changes its serial side and once on
        // reconnecting.
        EXPECT_EQ(rig.peer.Connections(), 2);
        const Bytes request = box.log.Bytes();
        EXPECT_NE(std::string(request.begin(), request.end()).find("uart=19200,8,n,1"), std::string::npos);
        EXPECT_TRUE(rig.window.Showed("Waiting TCP/IP connect"));
        EXPECT_EQ(StoredBaudRate(), 19200);
    }
}

TEST(TInstallThread, BaudRateChangeOverTcpWithByteCommands) {
    // The box's form is reached on its own connection; the sign's connection stays for
    // the sign's answer.
    for (int version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        InstallRig rig(version, 1, SignPeer::Tcp);
        BoxWebForm box;
        rig.env.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box.port); });
        rig.job.BaudRate = 19200;
        ASSERT_TRUE(rig.Run(TInstallThread::jtChangeBaudRate));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(rig.peer.server.BaudRate(), 19200u);
        const Bytes request = box.log.Bytes();
        EXPECT_NE(std::string(request.begin(), request.end()).find("uart=19200,8,n,1"), std::string::npos);
        const Bytes raw = rig.peer.Sign()->RawReceived();
        // The form must go over its own connection to the box's HTTP port. No POST may reach the
        // sign, and the sign's connection count stays 1.
        EXPECT_EQ(std::string(raw.begin(), raw.end()).find("POST"), std::string::npos) << "the form went to the sign";
        EXPECT_EQ(rig.peer.Connections(), 1);
        EXPECT_EQ(StoredBaudRate(), 19200);
    }
}

TEST(TInstallThread, DirectoryOfTheSign) {
    {
        InstallRig rig(3);
        // The sign also holds its own screen.bmp, so one file put on it yields two entries, a.emb
        // first. DirTotal is 1 MiB.
        rig.peer.server.PutFile("a.emb", Bytes(300, 7));
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadDirectory));
        EXPECT_EQ(rig.Failure(), "");
        ASSERT_EQ(rig.job.FileList.Count(), 2u);
        EXPECT_EQ(rig.job.FileList.Items(0).Name, "a.emb");
        EXPECT_EQ(rig.job.FileList.Items(0).Size, 300u);
        EXPECT_EQ(rig.job.FileList.Items(1).Name, "screen.bmp");
        EXPECT_EQ(rig.job.DirCount, 2u);
        EXPECT_EQ(rig.job.DirEntrySize, 32u);
        EXPECT_EQ(rig.job.DirTotal, 1u << 20);
        EXPECT_EQ(jobtest::LastPayload(rig.peer.Delivered()), "y");
    }
    {
        InstallRig rig(3);
        // A root listing that parses but lists no entries yields an empty FileList without a
        // failure.
        rig.peer.server.SetDirectoryOverride({16, 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0}, {});
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadDirectory));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_TRUE(rig.job.FileList.Empty());
    }
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        InstallRig rig(version);
        rig.peer.server.PutFile("b.emb", Bytes(1234, 1));
        std::vector<std::string> rows;
        std::string summary;
        // Here the job reports each entry as name, time text and size through OnDirectoryEntry,
        // and the totals through OnDirectorySummary.
        rig.job.OnDirectoryEntry = [&](const std::string& name, const std::string& time, uint32_t size) {
            rows.push_back(name + " " + time + " " + std::to_string(size));
        };
        rig.job.OnDirectorySummary = [&](const std::string& text) { summary = text; };
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadDirectory));
        EXPECT_EQ(rig.Failure(), "");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].rfind("b.emb ", 0), 0u);
        EXPECT_EQ(rows[0].substr(rows[0].size() - 5), " 1234");
        // free = 1048576 - 1234 - 70 = 1047272.
        const uint32_t free = (1u << 20) - 1234 - 70;  // screen.bmp holds 70 bytes
        EXPECT_EQ(summary, "Total 1048576 bytes (" + std::to_string(free) + " bytes free)");
        EXPECT_EQ(rig.job.FileList.Count(), 2u);
    }
}

TEST(TInstallThread, MalformedDirectoryListingsFailClearly) {
    // Builds a root file of five little-endian 32-bit fields: header length, count, entry size and
    // two more. It pads so the header ends 4 + headerLength bytes in, and never before byte 20,
    // then appends entryBytes filler bytes.
    auto root = [](uint32_t headerLength, uint32_t count, uint32_t entrySize, size_t entryBytes) {
        Bytes b;
        for (uint32_t v : {headerLength, count, entrySize, 4096u, 1024u})
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        b.resize(4 + std::max<size_t>(headerLength, 16), 0);
        b.resize(b.size() + entryBytes, 'x');
        return b;
    };
    struct Case {
        const char* what;
        int version;
        Bytes rootFile;
        Bytes byteListing;
    };
    // In "count past the data", five entries of 32 bytes ask for 160 bytes where only 64 follow.
    // In "count that overflows", 0x10000000 entries of 32 bytes make 2^33 bytes, more than a
    // 32-bit size can hold.
    const Case cases[] = {
        {"header shorter than its fields", 3, Bytes{8, 0, 0, 0, 1, 0, 0, 0, 28, 0, 0, 0}, {}},
        {"header past the end", 3, Bytes{200, 0, 0, 0, 1, 0}, {}},
        {"only the length", 3, Bytes{16, 0}, {}},
        {"entries too small", 3, root(16, 1, 20, 20), {}},
        {"count past the data", 3, root(16, 5, 32, 64), {}},
        {"count that overflows", 3, root(16, 0x10000000, 32, 64), {}},
        {"byte listing entries too small", 1, {}, Bytes{1, 0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallRig rig(c.version);
        rig.peer.server.SetDirectoryOverride(c.rootFile, c.byteListing);
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadDirectory));
        EXPECT_EQ(rig.Failure(), "The sign sent a malformed directory listing.");
        // A malformed listing leaves FileList empty rather than partly filled.
        EXPECT_TRUE(rig.job.FileList.Empty());
    }
}

TEST(TInstallThread, RenameAndRemove) {
    {
        InstallRig rig(3);
        rig.peer.server.PutFile("a.emb", {1});
        rig.job.OldName = "a.emb";
        rig.job.NewName = "b.emb";
        ASSERT_TRUE(rig.Run(TInstallThread::jtRename));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(rig.job.LastError, 0);
        EXPECT_TRUE(rig.peer.server.HasFile("b.emb"));
    }
    {
        // At version 1 the rename goes as a byte command. LastError stays 0 on success.
        InstallRig rig(1);
        rig.peer.server.PutFile("a.emb", {1});
        rig.job.OldName = "a.emb";
        rig.job.NewName = "c.emb";
        ASSERT_TRUE(rig.Run(TInstallThread::jtRename));
        EXPECT_EQ(rig.job.LastError, 0);
        EXPECT_TRUE(rig.peer.server.HasFile("c.emb"));
    }
    {
        // An error file of less than 4 bytes.
        InstallRig rig(3);
        // KeepErrorFile leaves the planted $ERROR$ file for the job to read. With only 2 bytes in
        // it, no 4-byte code can be taken, so the job reports that and sets LastError to -1.
        rig.peer.server.KeepErrorFile(true);
        rig.peer.server.PutFile("$ERROR$", {1, 0});
        rig.job.OldName = "a.emb";
        rig.job.NewName = "b.emb";
        ASSERT_TRUE(rig.Run(TInstallThread::jtRename));
        EXPECT_EQ(rig.Failure(), "failed to get last error code.");
        EXPECT_EQ(rig.job.LastError, -1);
    }
    {
        InstallRig rig(3);
        rig.peer.server.PutFile("a.emb", {1});
        rig.peer.server.PutFile("b.emb", {2});
        rig.job.FileNames = {"a.emb", "b.emb"};
        ASSERT_TRUE(rig.Run(TInstallThread::jtRemove));
        // Each name is followed by a blank, the last one included.
        EXPECT_EQ(rig.peer.server.Commands(), (std::vector<std::string>{"remove a.emb b.emb "}));
        EXPECT_FALSE(rig.peer.server.HasFile("a.emb"));
    }
    // A blank would split a name in the command: refused before anything is sent.
    struct Case {
        int job;
        std::string oldName, newName;
        std::vector<std::string> names;
    };
    // The second case has an empty new name, which is refused with the same "contains a blank"
    // failure.
    for (const Case& c : {Case{TInstallThread::jtRename, "a b.emb", "c.emb", {}},
                          Case{TInstallThread::jtRename, "a.emb", "", {}},
                          Case{TInstallThread::jtRemove, "", "", {"ok.emb", "x y"}}}) {
        InstallRig rig(3);
        rig.job.OldName = c.oldName;
        rig.job.NewName = c.newName;
        rig.job.FileNames = c.names;
        ASSERT_TRUE(rig.Run(c.job));
        EXPECT_NE(rig.Failure().find("contains a blank"), std::string::npos) << rig.Failure();
        // In none of these cases does anything reach the sign's command log.
        EXPECT_TRUE(rig.peer.server.Commands().empty());
    }
}

TEST(TInstallThread, ReadFilesKeepTheOldFileUntilANewOneIsWhole) {
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        InstallRig rig(version);
        const std::string folder = rig.env.Path("local");
        fs::create_directories(folder);
        // The local a.emb starts with 2 bytes and must hold the sign's 700 bytes after the read.
        platform::WriteFileAtomically(folder + "/a.emb", Bytes{9, 9});
        rig.peer.server.PutFile("a.emb", Bytes(700, 5));
        rig.job.FileNames = {"a.emb"};
        rig.job.LocalFolder = folder;
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(platform::ReadFileBytes(folder + "/a.emb"), Bytes(700, 5));
    }
    {
        // The sign refuses the file: what was there stays, and no part file is left.
        InstallRig rig(3);
        const std::string folder = rig.env.Path("local");
        fs::create_directories(folder);
        platform::WriteFileAtomically(folder + "/gone.emb", Bytes{9, 9});
        rig.job.FileNames = {"gone.emb"};
        rig.job.LocalFolder = folder;
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
        EXPECT_EQ(rig.Failure(), "Failed to open file. (\"gone.emb\")");
        EXPECT_EQ(platform::ReadFileBytes(folder + "/gone.emb"), (Bytes{9, 9}));
        // Exactly one entry is left in the folder: the old file, with no partial download beside
        // it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    // Names the sign gives are never paths out of the folder.
    for (const std::string name : {"../evil.emb", "sub/x.emb", "a\\b", "..", "abc\x01.emb", "thirteen.char", ""}) {
        SCOPED_TRACE(name);
        InstallRig rig(3);
        // Each name would leave the folder, holds a separator or control byte, has 13 characters,
        // or is empty. Each is refused, and nothing is created in the folder.
        rig.job.FileNames = {name};
        rig.job.LocalFolder = rig.env.Path("local");
        fs::create_directories(rig.job.LocalFolder);
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
        EXPECT_NE(rig.Failure().find("cannot be stored here"), std::string::npos) << rig.Failure();
        EXPECT_TRUE(fs::is_empty(rig.job.LocalFolder));
    }
}

// A file read from the sign over a local one keeps what that file is: its other names (hard
// links) get the new bytes too. A link another user planted in a shared folder is not
// followed: the read stops, naming the link, and the file it points to stays as it was.
TEST(TInstallThread, ReadFilesKeepHardLinksAndRefuseAnotherUsersLink) {
    {
        InstallRig rig(3);
        const std::string folder = rig.env.Path("local");
        fs::create_directories(folder);
        platform::WriteFileAtomically(folder + "/a.emb", Bytes{9, 9});
        // The hard link gives a.emb a link count of 2. The read must write into that same file, so
        // copy.emb sees the new bytes and the count and the two folder entries stay as they were.
        fs::create_hard_link(folder + "/a.emb", folder + "/copy.emb");
        rig.peer.server.PutFile("a.emb", Bytes(700, 5));
        rig.job.FileNames = {"a.emb"};
        rig.job.LocalFolder = folder;
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_EQ(platform::ReadFileBytes(folder + "/copy.emb"), Bytes(700, 5));
        EXPECT_EQ(fs::hard_link_count(folder + "/a.emb"), 2u);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
    // Giving a link to another user needs root, so other users skip the rest of the test.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's link";
    InstallRig rig(3);
    const std::string shared = rig.env.Path("shared"), mine = rig.env.Path("mine.emb");
    fs::create_directories(shared);
    // Mode 01777 makes the folder writable by everyone with the sticky bit set. This is the kind
    // of shared folder the expected message names.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    platform::WriteFileAtomically(mine, Bytes{9, 9});
    fs::create_symlink(mine, shared + "/a.emb");
    // The symlink itself, not its target, is given to uid and gid 65534, which the expected
    // message reports as nobody.
    ASSERT_EQ(::lchown((shared + "/a.emb").c_str(), 65534, 65534), 0);
    rig.peer.server.PutFile("a.emb", Bytes(700, 5));
    rig.job.FileNames = {"a.emb"};
    rig.job.LocalFolder = shared;
    ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
    EXPECT_NE(rig.Failure().find("The link \"" + shared + "/a.emb\" in the shared folder \"" + shared +
                                 "\" belongs to another user (nobody) and is not followed."),
              std::string::npos)
        << rig.Failure();
    // The link's target keeps its two bytes, and the folder still holds only the link.
    EXPECT_EQ(platform::ReadFileBytes(mine), (Bytes{9, 9}));
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

TEST(TInstallThread, AFileReadFromTheSignGetsTheModeADocumentSaveGives) {
    // A new file takes the permissions the user's umask gives, as a saved message does; a
    // file read over an older copy keeps that copy's permissions.
    struct UmaskScope {
        // The umask is set to 027 for this test, and the destructor puts the old mask back. Under
        // it, the saved message gets 0640, the mode the new file must match.
        mode_t old = ::umask(027);
        ~UmaskScope() { ::umask(old); }
    } scope;
    InstallRig rig(3);
    const std::string folder = rig.env.Path("local");
    fs::create_directories(folder);
    TQVEditModel message;
    qvt::SaveToFile(message, folder + "/message.qvt");
    const auto mode = [&](const std::string& name) { return fs::status(folder + "/" + name).permissions(); };
    ASSERT_EQ(mode("message.qvt"), fs::perms(0640));

    platform::WriteFileAtomically(folder + "/old.emb", Bytes{9});
    // A umask of 027 could never give mode 0604, so finding 0604 after the read shows that the
    // older copy's mode was carried over.
    fs::permissions(folder + "/old.emb", fs::perms(0604));
    rig.peer.server.PutFile("new.emb", Bytes(300, 1));
    rig.peer.server.PutFile("old.emb", Bytes(300, 2));
    rig.job.FileNames = {"new.emb", "old.emb"};
    rig.job.LocalFolder = folder;
    ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
    EXPECT_EQ(rig.Failure(), "");
    EXPECT_EQ(platform::ReadFileBytes(folder + "/new.emb"), Bytes(300, 1));
    EXPECT_EQ(mode("new.emb"), mode("message.qvt"));
    EXPECT_EQ(mode("old.emb"), fs::perms(0604));
}

TEST(TInstallThread, SendFiles) {
    InstallRig rig(3);
    const std::string boot = rig.env.Path("BOOT.SYS");
    platform::WriteFileAtomically(boot, Bytes(1000, 3));
    // The write time set here comes back in the header from byte 13 on. Loaded into TQVFileTime,
    // its text is to the minute, without seconds.
    platform::SetFileWriteTime(boot, platform::FileTimeFromDateTime(platform::EncodeDate(2020, 5, 17) +
                                                                    platform::EncodeTime(8, 9, 10, 0)));
    const std::string page = rig.env.Path("page.emb");
    platform::WriteFileAtomically(page, Bytes(10, 4));
    rig.job.FileNames = {boot, page};
    ASSERT_TRUE(rig.Run(TInstallThread::jtSendFiles));
    EXPECT_EQ(rig.Failure(), "");
    const auto sent = rig.peer.server.File("BOOT.SYS");
    ASSERT_EQ(sent.data, Bytes(1000, 3));
    EXPECT_EQ(sent.header[12], 32);  // a system file
    TQVFileTime time;
    time.LoadFrom(sent.header.data() + 13);
    EXPECT_EQ(time.Text(), "2020.5.17 08:09");
    // page.emb is sent with attribute 0.
    EXPECT_EQ(rig.peer.server.File("page.emb").header[12], 0);

    // The sign keeps 12 characters: a longer name is refused, not cut.
    InstallRig other(3);
    const std::string longName = other.env.Path("thirteen.char");
    platform::WriteFileAtomically(longName, Bytes{1});
    other.job.FileNames = {longName};
    ASSERT_TRUE(other.Run(TInstallThread::jtSendFiles));
    EXPECT_EQ(other.Failure(), "File name \"thirteen.char\" is longer than 12 characters.");
    // The sign holds no cut-down name either.
    EXPECT_FALSE(other.peer.server.HasFile("thirteen.cha"));
}

// A file the sign refuses for want of room: the failure says the sign is full, with what
// the file takes and what is free, at every version; the sign keeps what it had (the file
// it replaces included).
TEST(TInstallThread, AFileTheSignHasNoRoomForFailsSayingTheSignIsFull) {
    struct Case {
        int version;
        const char* refusal;
    };
    for (const Case& c : {Case{1, "Writing disk failed."}, Case{2, "Writing disk failed."},
                          Case{3, "Fail to close file. (\"big.bin\")"}}) {
        SCOPED_TRACE(c.version);
        InstallRig rig(c.version);
        // 1000 bytes free besides the sign's own "screen.bmp", and an older big.bin of 200.
        rig.peer.server.SetDiskSize(1270 + rig.peer.server.File("screen.bmp").data.size());
        rig.peer.server.PutFile("big.bin", Bytes(200, 1));
        rig.peer.server.PutFile("show.png", Bytes(70, 2));
        const std::string big = rig.env.Path("big.bin");
        platform::WriteFileAtomically(big, Bytes(1500, 3));
        rig.job.FileNames = {big};
        ASSERT_TRUE(rig.Run(TInstallThread::jtSendFiles));
        EXPECT_EQ(rig.Failure(), std::string(c.refusal) +
                                     " The sign is full: \"big.bin\" needs 1536 bytes and 1200 bytes are free.");
        // The older big.bin on the sign keeps its 200 bytes.
        EXPECT_EQ(rig.peer.server.File("big.bin").data, Bytes(200, 1));
    }
    // A refusal for another reason keeps its own message.
    InstallRig rig(3);
    // The server refuses one 'F' packet while there is room to spare. The refusal keeps its own
    // text, and no full-sign sentence is added.
    rig.peer.server.RefusePackets('F', 1);
    const std::string small = rig.env.Path("small.bin");
    platform::WriteFileAtomically(small, Bytes(10, 3));
    rig.job.FileNames = {small};
    ASSERT_TRUE(rig.Run(TInstallThread::jtSendFiles));
    EXPECT_EQ(rig.Failure(), "Fail to close file. (\"small.bin\")");
}

TEST(TInstallThread, FileNamesGoToTheSignInItsCodePageAndComeBackAsTheyWere) {
    InstallRig rig(3);
    // The é goes to the sign as the single byte 0xE9. The reader below shows that byte coming back
    // as a UTF-8 é in the local name.
    const std::string accented = rig.env.Path("caf\u00e9.txt");
    platform::WriteFileAtomically(accented, Bytes{1, 2, 3});
    rig.job.FileNames = {accented};
    ASSERT_TRUE(rig.Run(TInstallThread::jtSendFiles));
    EXPECT_EQ(rig.Failure(), "");
    ASSERT_TRUE(rig.peer.server.HasFile("caf\xE9.txt"));

    InstallRig reader(3);
    reader.peer.server.PutFile("caf\xE9.txt", Bytes{4, 5});
    const std::string folder = reader.env.Path("local");
    fs::create_directories(folder);
    reader.job.FileNames = {"caf\xE9.txt"};
    reader.job.LocalFolder = folder;
    ASSERT_TRUE(reader.Run(TInstallThread::jtReadFiles));
    EXPECT_EQ(reader.Failure(), "");
    EXPECT_EQ(platform::ReadFileBytes(folder + "/caf\u00e9.txt"), (Bytes{4, 5}));

    // A name the code page cannot hold is refused, not sent as question marks.
    InstallRig other(3);
    // ж has no byte in the sign's code page, so the job refuses the name rather than sending one
    // with question marks.
    const std::string cyrillic = other.env.Path("\u0436.txt");
    platform::WriteFileAtomically(cyrillic, Bytes{1});
    other.job.FileNames = {cyrillic};
    ASSERT_TRUE(other.Run(TInstallThread::jtSendFiles));
    EXPECT_EQ(other.Failure(), "The file name \"\u0436.txt\" cannot be written in the sign's code page.");
    EXPECT_FALSE(other.peer.server.HasFile("?.txt"));
}

// Every file of a send is checked before the link is taken: one that cannot go refuses
// the whole list, and the sign sees nothing at all, at every protocol version.
TEST(TInstallThread, SendFilesChecksEveryFileBeforeTheFirstGoes) {
    struct Case {
        const char* what;
        std::string name;  // the third file, after two good ones
        std::function<void(const std::string& path)> make;
        std::string failure;  // a part of the failure
    };
    const auto plain = [](const std::string& path) { platform::WriteFileAtomically(path, Bytes{7}); };
    // Each bad file comes third, after two good ones. A job that sent in list order before
    // checking would have put ok1 and ok2 on the sign.
    const Case cases[] = {
        {"a name the code page cannot hold", "\u5b57.png", plain, "cannot be written in the sign's code page"},
        {"a blank", "a b.png", plain, "may not hold a blank"},
        {"a name too long", "abcdefghi.png", plain, "is longer than 12 characters"},
        {"more than a sign holds", "big.png",
         [](const std::string& path) {
             platform::WriteFileAtomically(path, Bytes{1});
             // resize_file makes the file one byte over kMaxSignFileSize without writing its
             // contents.
             fs::resize_file(path, kMaxSignFileSize + 1);
         },
         "more than a sign holds"},
        {"no file any more", "gone.png", [](const std::string&) {}, "gone.png"},
        {"a folder", "dir.png", [](const std::string& path) { fs::create_directories(path); }, "Is a directory"},
        {"a FIFO", "fifo.png", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); }, "Not a regular file (a FIFO)"},
    };
    for (int version : {1, 2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(version) + ": " + c.what);
            InstallRig rig(version);
            rig.peer.server.PutFile("old.png", Bytes{9, 9});
            // These are the sign's file names before the run, and the list must be unchanged after
            // it, old.png's bytes included.
            const auto before = rig.peer.server.FileNames();
            const std::string ok1 = rig.env.Path("ok1.png"), ok2 = rig.env.Path("ok2.png");
            platform::WriteFileAtomically(ok1, Bytes{1});
            platform::WriteFileAtomically(ok2, Bytes{2});
            const std::string bad = rig.env.Path(c.name);
            c.make(bad);
            rig.job.FileNames = {ok1, ok2, bad};
            ASSERT_TRUE(rig.Run(TInstallThread::jtSendFiles));
            EXPECT_NE(rig.Failure().find(c.failure), std::string::npos) << rig.Failure();
            EXPECT_EQ(rig.peer.server.FileNames(), before);
            EXPECT_EQ(rig.peer.server.File("old.png").data, (Bytes{9, 9}));
            // Not even the link was opened.
            EXPECT_TRUE(rig.peer.Sign()->RawReceived().empty());
            EXPECT_FALSE(ActiveCommunication.Held());
        }
    }
}

// The other maintenance jobs check what they were given before the link is taken too.
TEST(TInstallThread, JobsRefuseTheirOwnBadInputBeforeTheLink) {
    struct Case {
        const char* what;
        int job;
        std::function<void(TInstallThread&)> set;
        std::string failure;
    };
    const Case cases[] = {
        {"baud rate 0", TInstallThread::jtChangeBaudRate, [](TInstallThread& j) { j.BaudRate = 0; },
         "The baud rate must be a number of at least 1."},
        {"a new name the byte command would cut", TInstallThread::jtRename,
         [](TInstallThread& j) {
             j.OldName = "a.emb";
             // The new name has 13 characters, one over the 12 a sign keeps. It is refused at both
             // versions.
             j.NewName = "abcdefghi.emb";
         },
         "File name \"abcdefghi.emb\" is longer than 12 characters."},
        {"a blank in the second name to remove", TInstallThread::jtRemove,
         [](TInstallThread& j) { j.FileNames = {"a.emb", "x y"}; }, "contains a blank"},
    };
    for (int version : {1, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(version) + ": " + c.what);
            InstallRig rig(version);
            rig.peer.server.PutFile("a.emb", Bytes{1});
            c.set(rig.job);
            ASSERT_TRUE(rig.Run(c.job));
            EXPECT_NE(rig.Failure().find(c.failure), std::string::npos) << rig.Failure();
            EXPECT_TRUE(rig.peer.server.HasFile("a.emb"));
            // A BaudRate() of 0 means the server saw no byte baud command.
            EXPECT_EQ(rig.peer.server.BaudRate(), 0u);
            EXPECT_TRUE(rig.peer.Sign()->RawReceived().empty());
        }
    }
    // Under a target group the refusal is the first sign's, which was not reached either.
    InstallRig rig(3);
    // This adds a second entry for the same peer under group Two, named Door, and the environment
    // then targets that group.
    rig.book.AddRow(rig.peer.Entry("Two", "Door"));
    rig.env.UseTargetGroup("Two");
    // A negative rate fails the same check as 0. Under the group, the failure is filed against
    // sign 1 with its name.
    rig.job.BaudRate = -5;
    ASSERT_TRUE(rig.Run(TInstallThread::jtChangeBaudRate));
    EXPECT_EQ(rig.job.FailedSigns, std::vector<std::string>{"1"});
    ASSERT_EQ(SignErrorList.Count(), 1);
    EXPECT_EQ(SignErrorList.Lines()[0], "Sign#1 (Door):The baud rate must be a number of at least 1.");
    EXPECT_EQ(rig.window.Last().StatusText, "1 (Door),");
    EXPECT_FALSE(rig.window.closed);
    EXPECT_TRUE(rig.peer.Sign()->RawReceived().empty());
}

TEST(TInstallThread, TargetGroupServesItsFirstSignAndRecordsAFailure) {
    {
        JobEnvironment env;
        testsupport::UseProtocolVersion(3);
        SignPeer first(SignPeer::Serial, 3, 1);
        SignPeer second(SignPeer::Serial, 3, 2);
        TAddressBook book;
        // Both signs are in group Two. For this job only the first is served, and the second
        // receives nothing.
        book.AddRow(first.Entry("Two"));
        book.AddRow(second.Entry("Two"));
        env.UseTargetGroup("Two");
        TInstallThread job;
        job.Book = &book;
        job.JobType = TInstallThread::jtTemperatureOffset;
        RecordingWindow window;
        ASSERT_TRUE(RunToEnd(job, window));
        EXPECT_TRUE(window.closed);
        EXPECT_EQ(first.server.Configuration(), "temperatureoffset=50\r\n\r\n");
        EXPECT_TRUE(second.Sign()->Delivered().empty());
    }
    {
        // A failing sign of a group is reported and the window stays open with it.
        JobEnvironment env;
        testsupport::UseProtocolVersion(3);
        TCommSign dead;
        dead.Address = "7";
        dead.Group = "One";
        dead.CommType = "TCPIP";
        dead.Para1 = "127.0.0.1";
        {
            // The listener closes when this block ends, leaving a port nothing listens on, so the
            // job's connect is refused.
            platform::TcpListener closed;
            dead.Para2 = std::to_string(closed.Listen("127.0.0.1", 0));
        }
        TAddressBook book;
        book.AddRow(dead);
        env.UseTargetGroup("One");
        TInstallThread job;
        job.Book = &book;
        job.JobType = TInstallThread::jtTemperatureOffset;
        RecordingWindow window;
        ASSERT_TRUE(RunToEnd(job, window));
        EXPECT_FALSE(window.closed);
        EXPECT_EQ(window.Last().StatusText, "7,");
        // A sign without a name gets an error line of "Sign#7:" followed by the connect failure.
        const std::string refused = "Sign#7:Connect to 127.0.0.1:" + dead.Para2 + " failed: Connection refused";
        EXPECT_EQ(SignErrorList.Lines(), std::vector<std::string>{refused});
    }
    {
        // A modem that does not connect: recorded, and the sign protocol never goes to it.
        JobEnvironment env;
        testsupport::UseProtocolVersion(3);
        ModemRig modem(3);
        TAddressBook book;
        // The modem does not connect. Its NO CARRIER becomes sign 4's error line, and the window
        // stays open.
        book.AddRow(modem.Entry("999", 4, "Far"));
        env.UseTargetGroup("Far");
        TInstallThread job;
        job.Book = &book;
        job.JobType = TInstallThread::jtTemperatureOffset;
        RecordingWindow window;
        ASSERT_TRUE(RunToEnd(job, window));
        EXPECT_FALSE(window.closed);
        EXPECT_EQ(SignErrorList.Lines(), (std::vector<std::string>{"Sign#4:NO CARRIER"}));
        const Bytes raw = modem.Modem().RawReceived();
        // No sign frame, which would start with "$DQX>", is written to the modem after the failed
        // dial.
        EXPECT_EQ(std::string(raw.begin(), raw.end()).find("$DQX>"), std::string::npos);
        // The link is released after the failed dial.
        EXPECT_FALSE(ActiveCommunication.Held());
    }
}
