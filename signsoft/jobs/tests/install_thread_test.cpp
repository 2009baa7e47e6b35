#include "signsoft/jobs/install_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "job_test_support.h"
#include "platform/core/file_time.h"
#include "signsoft/jobs/config_texts.h"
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
    explicit InstallRig(int version, int address = 1, SignPeer::Kind kind = SignPeer::Serial) : peer(kind, version, address) {
        testsupport::UseProtocolVersion(version);
        peer.UseAsSettings(env);
        job.Book = &book;
    }
    bool Run(int jobType) {
        job.JobType = jobType;
        return RunToEnd(job, window);
    }
    std::string Failure() const { return window.Last().State == 2 ? window.Last().StatusText : std::string(); }

    JobEnvironment env;
    SignPeer peer;
    TAddressBook book;
    TInstallThread job;
    RecordingWindow window;
};

double At(int hour, int minute, int second = 0) { return platform::EncodeTime(hour, minute, second, 0); }

const char* const kTailOfEveryConfiguration = "enableautoon=0\r\nenableautooff=0\r\n";

}  // namespace

TEST(TInstallThread, ConfigurationLinesByProductLevel) {
    const std::string dealerLines =
        "colortype=2\r\naddress=5\r\ngroup=1\r\nwidth=96\r\nheight=32\r\nbrightvalue=40\r\nshowonstartup=3\r\n"
        "textasize=256\r\nvarasize=0\r\ntimeout=0\r\nrunonpowerup=logo\r\nchecksum=0\r\nchecksummode=0\r\n"
        "nosysbeep=1\r\nedvtradition=1\r\noutdoor=1\r\nenablelen=1\r\ndi40fulllines=1\r\nmaxcompatibility=1\r\n"
        "nosavecontent=0\r\nmcsnoresponse=0\r\nennocommswarning=0\r\nenmodeminitstring=0\r\nenpowerondelay=0\r\n";
    const std::string common = std::string(kTailOfEveryConfiguration) +
                               "enablescheduleautoon=1\r\nschedulestarttime=27000\r\nschedulestoptime=79200\r\n"
                               "scheduleautoweek=62\r\nenabledst=1\r\ndststart=52232704\r\ndstend=169411072\r\n"
                               "dstschedule=-1\r\n\r\n";
    struct Case {
        int level;
        int version;
        std::string text;
    };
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
    rig.job.ConfigColourType = 7;
    ASSERT_TRUE(rig.Run(TInstallThread::jtConfiguration));
    EXPECT_EQ(rig.peer.server.Configuration().rfind("colortype=7\r\naddress=1\r\n", 0), 0u);
    EXPECT_EQ(ConfigurationText(1, -1).rfind("colortype=5\r\n", 0), 0u);
}

TEST(TInstallThread, BrightnessByMode) {
    struct Case {
        const char* what;
        std::function<void(platform::Registry&)> values;
        std::string text;
    };
    const Case cases[] = {
        {"manual", [](platform::Registry& r) { r.WriteInteger("ManualBrightness", 60); },
         "brightmode=0\r\nbrightness=765\r\n\r\n"},
        {"manual 0", [](platform::Registry& r) { r.WriteInteger("ManualBrightness", 0); },
         "brightmode=0\r\nbrightness=2\r\n\r\n"},
        {"manual missing", [](platform::Registry&) {}, "brightmode=0\r\nbrightness=255\r\n\r\n"},
        {"sensor",
         [](platform::Registry& r) {
             r.WriteInteger("BrightnessMode", 1);
             r.WriteInteger("Sensitivity", 4);
             r.WriteInteger("KVTAutoMinBrightness", 10);
         },
         "brightmode=1\r\nsensitivity=4\r\nminbrightness=25\r\nmaxbrightness=255\r\n\r\n"},
        {"schedules",
         [](platform::Registry& r) {
             r.WriteInteger("BrightnessMode", 2);
             r.WriteBool("Schedule2BrightnessEnabled", true);
             r.WriteDateTime("Schedule2StartTime", At(6, 0, 30));
             r.WriteDateTime("Schedule2EndTime", At(18, 15));
             r.WriteInteger("Schedule2Birghtness", 0);
         },
         "brightmode=2\r\nSchedule1brightEnable=0\r\nSchedule2brightEnable=1\r\nSchedule2brightStart=21630\r\n"
         "Schedule2brightEnd=65700\r\nSchedule2brightness=2\r\nSchedule3brightEnable=0\r\n"
         "Schedule4brightEnable=0\r\n\r\n"},
        {"two automatic periods",
         [](platform::Registry& r) {
             r.WriteInteger("BrightnessMode", 3);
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
        EXPECT_EQ(rig.peer.server.Commands(), (std::vector<std::string>{"brightness 3007 3 200 1185 365 0 0 0 44"}));
    }
    {
        // Older signs have no scan boards to tell.
        InstallRig rig(1);
        ASSERT_TRUE(rig.Run(TInstallThread::jtScanBrightness));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_TRUE(rig.peer.server.ByteCommandCodes().empty());
    }
    for (int version : {1, 3}) {
        InstallRig rig(version);
        ASSERT_TRUE(rig.Run(TInstallThread::jtTemperatureOffset));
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
        InstallRig rig(c.version, 0);
        rig.peer.Sign()->SetSilent(true);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(rig.Run(c.job));
        EXPECT_LT(testsupport::MsSince(start), DefaultTimeout);
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_TRUE(rig.window.closed);
        const Bytes raw = rig.peer.Sign()->RawReceived();
        EXPECT_NE(std::string(raw.begin(), raw.end()).find(c.seen), std::string::npos);
    }
    // Addressed: the sign clears its files; the power text is answered.
    InstallRig rig(3);
    rig.peer.server.PutFile("old.emb", {1, 2, 3});
    ASSERT_TRUE(rig.Run(TInstallThread::jtClearMemory));
    EXPECT_EQ(rig.peer.server.RawCommands(), (std::vector<std::string>{"^clear0001"}));
    EXPECT_FALSE(rig.peer.server.HasFile("old.emb"));
    InstallRig power(2);
    ASSERT_TRUE(power.Run(TInstallThread::jtPowerOff));
    EXPECT_EQ(power.Failure(), "");
    EXPECT_EQ(power.peer.server.Configuration(), "poweroff=1\r\n\r\n");
}
