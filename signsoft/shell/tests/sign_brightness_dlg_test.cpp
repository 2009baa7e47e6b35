// The sign brightness dialog: levels in cd/m², paired track bars and pickers, the stored
// values, the sign's record choosing the page, and the job the main window then starts.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>

#include "signsoft/shell/main_form.h"
#include "signsoft/shell/sign_brightness_dlg.h"
#include "signsoft/shell/sign_dialog_services.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"

namespace {

// Gives the label's text as a std::string, so that comparisons and failure messages read as plain
// strings.
std::string Text(const QLabel* label) { return label->text().toStdString(); }
// Formats a level the way the dialog's labels show it: the number, a space, then "cd/m²". For
// example, Level(300) gives "300 cd/m²".
std::string Level(int64_t value) { return std::to_string(value) + " cd/m\u00B2"; }

// Builds a zero-filled sign record of the given size. Byte 31 is set as given, the maximum goes
// big-endian into bytes 144 and 145, and the mode goes into byte 146. The seconds go big-endian
// into bytes 151 to 154.
std::vector<uint8_t> Record(size_t size, uint8_t mode, uint8_t byte31, uint16_t max, uint32_t seconds = 0) {
    std::vector<uint8_t> record(size, 0);
    record[31] = byte31;
    record[144] = static_cast<uint8_t>(max >> 8);
    record[145] = static_cast<uint8_t>(max);
    record[146] = mode;
    // Seconds are written only while the byte still fits in size. A 154-byte record therefore
    // loses the last seconds byte, and a 155-byte record holds all four.
    for (size_t i = 0; i < 4 && 151 + i < size; ++i) record[151 + i] = static_cast<uint8_t>(seconds >> (24 - 8 * i));
    return record;
}

}  // namespace

// The four items give 10, 50, 300 and 1000 against a maximum of 1000. These points fit 1 percent
// for item 0 and 5 percent per step above it.
TEST(TSignBrightnessDlg, LevelsShowInCandelasAgainstTheMaximum) {
    shelltest::ShellEnvironment env;
    TSignBrightnessDlg dialog(nullptr);
    dialog.MaxBrightness = 1000;
    const struct {
        int item;
        int64_t level;
    } items[] = {{0, 10}, {1, 50}, {6, 300}, {20, 1000}};
    for (const auto& c : items) {
        SCOPED_TRACE(c.item);
        // The manual list and schedule 3's list follow the same item-to-level rule, each writing
        // to its own label.
        dialog.cbManualValue->setCurrentIndex(c.item);
        EXPECT_EQ(Text(dialog.LbManual), Level(c.level));
        dialog.cbScheduleValue[3]->setCurrentIndex(c.item);
        EXPECT_EQ(Text(dialog.LbSchedule[3]), Level(c.level));
    }
    // Track bar 9 reads as a percentage of MaxBrightness: position 45 of 1000 gives 450.
    dialog.TrackBar[9]->setValue(45);
    EXPECT_EQ(Text(dialog.LbTrackBar[9]), Level(450));

    // A hostile maximum cannot overflow a label.
    dialog.MaxBrightness = 0xFFFFFFFFu;
    // At 0xFFFFFFFF, item 20 and a track bar at 100 must both return 4294967295 itself. So the
    // product is formed in a type wider than 32 bits before the division.
    dialog.cbManualValue->setCurrentIndex(20);
    dialog.TrackBar[9]->setValue(100);
    EXPECT_EQ(Text(dialog.LbManual), Level(0xFFFFFFFFll));
    EXPECT_EQ(Text(dialog.LbTrackBar[9]), Level(0xFFFFFFFFll));
    // Item 0 is 1 percent rounded down: 4294967295 / 100 = 42949672.95, which gives 42949672.
    EXPECT_EQ(TSignBrightnessDlg::ItemLevel(0, 0xFFFFFFFFu), 42949672);
    // Scan boards: (position + 1) x the sign's maximum / 256.
    dialog.SignMaxBrightness = 512;
    // Position 255: (255 + 1) × 512 / 256 = 512, the sign's full maximum.
    dialog.TrackBar[1]->setValue(255);
    EXPECT_EQ(Text(dialog.LbTrackBar[1]), Level(512));
    // Position 0: (0 + 1) × 512 / 256 = 2, so the lowest position never shows zero.
    dialog.TrackBar[1]->setValue(0);
    EXPECT_EQ(Text(dialog.LbTrackBar[1]), Level(2));
}

TEST(TSignBrightnessDlg, AMinimumDraggedAboveItsMaximumStaysAtIt) {
    shelltest::ShellEnvironment env;
    TSignBrightnessDlg dialog(nullptr);
    // Each pair is a (minimum, maximum) pair of track bars. The test runs the same rule over all
    // six pairs.
    for (const auto& [low, high] : {std::pair{8, 9}, {10, 11}, {12, 13}, {2, 3}, {4, 5}, {6, 7}}) {
        SCOPED_TRACE(low);
        // The maximum is set to 40 first. End then pushes the minimum toward its slider's top, and
        // it must stop at 40.
        dialog.TrackBar[high]->setValue(40);
        QTest::keyClick(dialog.TrackBar[low], Qt::Key_End);
        EXPECT_EQ(dialog.TrackBar[low]->value(), 40);
        // A maximum brought below its minimum takes the minimum along.
        dialog.TrackBar[high]->setValue(30);
        EXPECT_EQ(dialog.TrackBar[low]->value(), 30);
    }
}

TEST(TSignBrightnessDlg, TheTwoRangesCoverTheDay) {
    shelltest::ShellEnvironment env;
    TSignBrightnessDlg dialog(nullptr);
    // Each pair of pickers is tied: setting either one moves the other to the same time, in both
    // directions. One range thus starts where the other ends, and the two leave no gap in the day.
    for (const auto& [a, b] : {std::pair{1, 4}, {2, 3}, {5, 8}, {6, 7}}) {
        SCOPED_TRACE(a);
        dialog.DateTimePicker[a]->setTime(QTime(5, 15));
        EXPECT_EQ(dialog.DateTimePicker[b]->time(), QTime(5, 15));
        dialog.DateTimePicker[b]->setTime(QTime(20, 45));
        EXPECT_EQ(dialog.DateTimePicker[a]->time(), QTime(20, 45));
    }
}

TEST(TSignBrightnessDlg, TheModeChoosesTheGroups) {
    shelltest::ShellEnvironment env;
    TSignBrightnessDlg dialog(nullptr);
    // Shown so that isVisible reports the group boxes' real state; a hidden parent makes every
    // child report false.
    dialog.show();
    const struct {
        bool schedules, automatic, timed;
    } modes[] = {{false, false, false}, {true, true, false}, {true, false, false}, {true, true, true}};
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        dialog.cbBrightnessMode->setCurrentIndex(mode);
        EXPECT_TRUE(dialog.GroupBox1->isVisible());
        EXPECT_EQ(dialog.GroupBox2->isVisible(), modes[mode].schedules);
        EXPECT_EQ(dialog.GroupBox3->isVisible(), modes[mode].automatic);
        EXPECT_EQ(dialog.GroupBox4->isVisible(), modes[mode].timed);
    }
    // A schedule's check box enables its pickers and level.
    EXPECT_FALSE(dialog.dtpStart[1]->isEnabled());
    dialog.ckSchedule[1]->setChecked(true);
    EXPECT_TRUE(dialog.dtpStart[1]->isEnabled());
    EXPECT_TRUE(dialog.dtpEnd[1]->isEnabled());
    EXPECT_TRUE(dialog.cbScheduleValue[1]->isEnabled());
    dialog.hide();
}

TEST(TSignBrightnessDlg, WithoutStoredValuesItOpensWithTheDefaultsAndOKWritesEveryValue) {
    shelltest::ShellEnvironment env;
    TSignBrightnessDlg dialog(nullptr);
    // WhenShown runs the checks once Execute has put the dialog on screen. It then accepts, so
    // Execute returns true and OK's writes happen.
    shelltest::WhenShown<TSignBrightnessDlg>([](TSignBrightnessDlg& d) {
        EXPECT_EQ(d.Notebook1->currentIndex(), 0);
        EXPECT_EQ(d.cbBrightnessMode->currentIndex(), 0);
        // Item 6 is the manual default, which is 300 against the default maximum of 1000.
        EXPECT_EQ(d.cbManualValue->currentIndex(), 6);
        EXPECT_EQ(Text(d.LbManual), Level(300));
        d.accept();
    });
    ASSERT_TRUE(dialog.Execute());
    // With no sign record read, scan-board mode stays off.
    EXPECT_FALSE(dialog.ScanBoards());
    using E = shelltest::ShellEnvironment;
    const struct {
        const char* name;
        int value;
    } integers[] = {{"BrightnessMode", 0},        {"ManualBrightness", 6},       {"Sensitivity", 0},
                    {"KVTAutoMinBrightness", 0},  {"KVTAutoMaxBrightness", 100}, {"ScanBrightMode", 0},
                    {"ScanBrightness", 128},      {"AutoMinBrightness", 1},      {"AutoMaxBrightness", 254},
                    {"Auto1MinBrightness", 1},    {"Auto1MaxBrightness", 254},   {"Auto2MinBrightness", 1},
                    {"Auto2MaxBirghtness", 254},  {"KVTAuto1MinBrightness", 0},  {"KVTAuto1MaxBrightness", 100},
                    {"KVTAuto2MinBrightness", 0}, {"KVTAuto2MaxBirghtness", 100}};
    for (const auto& v : integers) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(E::ReadRoot(v.name, "\\Config"), v.value);
    }
    platform::Registry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Config"));
    // Each of the four schedules is written disabled, at item 6, with both times as 0.
    for (int n = 1; n <= 4; ++n) {
        const std::string s = std::to_string(n);
        EXPECT_EQ(registry.ReadInteger("Schedule" + s + "BrightnessEnabled"), 0);
        EXPECT_EQ(registry.ReadInteger("Schedule" + s + "Birghtness"), 6);
        EXPECT_EQ(registry.ReadDateTime("Schedule" + s + "StartTime"), 0.0);
        EXPECT_EQ(registry.ReadDateTime("Schedule" + s + "EndTime"), 0.0);
    }
    for (const char* name : {"Auto1StartTime", "Auto1EndTime", "Auto2StartTime", "Auto2EndTime", "KVTAuto1StartTime",
                             "KVTAuto1EndTime", "KVTAuto2StartTime", "KVTAuto2EndTime"})
        EXPECT_TRUE(registry.ValueExists(name)) << name;
    // 0.25 is a quarter of a day, so the first KVT range starts at 06:00. Because the pickers are
    // tied, that is also where the second range ends.
    EXPECT_EQ(registry.ReadDateTime("KVTAuto1StartTime"), 0.25);
    EXPECT_EQ(registry.ReadDateTime("KVTAuto1StartTime"), registry.ReadDateTime("KVTAuto2EndTime"));
}

TEST(TSignBrightnessDlg, StoredValuesComeBackAndCancelKeepsThem) {
    shelltest::ShellEnvironment env;
    {
        platform::Registry registry;
        registry.OpenKey(std::string(RegistryRoot) + "\\Config", true);
        registry.WriteInteger("BrightnessMode", 3);
        registry.WriteInteger("Sensitivity", 4);
        registry.WriteInteger("KVTAuto1MinBrightness", 70);
        // A maximum below its minimum: on load the minimum is pulled down to 60 with it, and OK
        // writes 60 back for the minimum.
        registry.WriteInteger("KVTAuto1MaxBrightness", 60);  // below its minimum
        registry.WriteDateTime("KVTAuto1StartTime", 7.5 / 24);
        registry.WriteDateTime("KVTAuto2EndTime", 7.5 / 24);
        registry.WriteInteger("Schedule2BrightnessEnabled", 1);
        registry.WriteInteger("Schedule2Birghtness", 99);  // no such item: the default stays
        // A string where an integer is expected: the read fails and item 6 stays selected.
        registry.WriteString("ManualBrightness", "bad");
    }
    TSignBrightnessDlg dialog(nullptr);
    shelltest::WhenShown<TSignBrightnessDlg>([](TSignBrightnessDlg& d) {
        EXPECT_EQ(d.cbBrightnessMode->currentIndex(), 3);
        EXPECT_TRUE(d.GroupBox4->isVisible());
        // In mode 3 the timed sensitivity list shows the stored 4.
        EXPECT_EQ(d.cbSensitivity1->currentIndex(), 4);
        EXPECT_EQ(d.TrackBar[10]->value(), 60);
        EXPECT_EQ(d.TrackBar[11]->value(), 60);
        EXPECT_EQ(d.DateTimePicker[5]->time(), QTime(7, 30));
        EXPECT_TRUE(d.ckSchedule[1]->isChecked());
        EXPECT_EQ(d.cbScheduleValue[1]->currentIndex(), 6);
        EXPECT_EQ(d.cbManualValue->currentIndex(), 6);
        // Both sensitivity lists change, but in mode 3 only the timed list reaches "Sensitivity".
        // So 8 is stored and 1 is dropped.
        d.cbSensitivity->setCurrentIndex(1);
        d.cbSensitivity1->setCurrentIndex(8);
        d.accept();
    });
    ASSERT_TRUE(dialog.Execute());
    using E = shelltest::ShellEnvironment;
    EXPECT_EQ(E::ReadRoot("Sensitivity", "\\Config"), 8);  // mode 3 keeps the timed one
    EXPECT_EQ(E::ReadRoot("KVTAuto1MinBrightness", "\\Config"), 60);

    // The same dialog object runs a second time. Mode 1 is chosen and then cancelled, so the
    // stored mode 3 stays in \Config.
    shelltest::WhenShown<TSignBrightnessDlg>([](TSignBrightnessDlg& d) {
        d.cbBrightnessMode->setCurrentIndex(1);
        d.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(E::ReadRoot("BrightnessMode", "\\Config"), 3);
}

// With no record, or one shorter than 155 bytes, the dialog stays on page 0. Otherwise page 1
// shows the sign's maximum, and the mode byte chooses adjustMode: 0 gives 0, 1 gives 1 and 3 gives
// 2.
TEST(TSignBrightnessDlg, TheSignsRecordChoosesThePage) {
    shelltest::ShellEnvironment env;
    const struct {
        const char* what;
        std::vector<uint8_t> record;
        bool read;
        int page;
        int adjustMode;
    } cases[] = {
        {"no record", {}, false, 0, -1},
        {"one byte short", Record(154, 0, 0x80, 850), true, 0, -1},
        {"schedule auto", Record(159, 3, 0x80, 850, 7 * 3600 + 30 * 60 + 15), true, 1, 2},
        {"manual", Record(155, 0, 0x80, 850), true, 1, 0},
        {"auto", Record(200, 1, 0x7F, 850), true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSignBrightnessDlg dialog(nullptr);
        // When read is false nothing came from the sign, so an empty record is never looked into
        // and page 0 stays.
        dialog.ApplyRecord(c.record, c.read);
        EXPECT_EQ(dialog.Notebook1->currentIndex(), c.page);
        if (c.page != 1) continue;
        EXPECT_EQ(dialog.SignMaxBrightness, 850u);
        EXPECT_EQ(Text(dialog.LbSignBrightness), Level(850));
        EXPECT_EQ(dialog.cbAdjustMode->currentIndex(), c.adjustMode);
        EXPECT_EQ(dialog.Notebook2->currentIndex(), c.adjustMode);
        // The seconds 7 × 3600 + 30 × 60 + 15 = 27015 show as 07:30:15 in both tied pickers, 1 and
        // 4.
        if (c.adjustMode == 2) {
            EXPECT_EQ(dialog.DateTimePicker[1]->time(), QTime(7, 30, 15));
            EXPECT_EQ(dialog.DateTimePicker[4]->time(), QTime(7, 30, 15));
        }
    }
}

TEST(TSignBrightnessDlg, FromTheMenuTheSignChoosesThePageAndTheJob) {
    // Protocol version 3 reads the sign and ends with a "brightness" command. Version 2 keeps the
    // defaults and writes brightmode and brightness into the sign's configuration.
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        // The closer gathers the failure summaries and per-sign reports of the jobs, so an empty
        // list means every sign answered.
        signdlgtest::ProgressCloser closer;
        auto mainForm = rig.MainForm();
        TMainForm& form = *mainForm;
        ASSERT_TRUE(form.miSignBrightness->isEnabled());
        shelltest::WhenShown<TSignBrightnessDlg>([version](TSignBrightnessDlg& d) {
            if (version >= 3) {
                // The simulated sign: maximum 0x352, a record whose byte 31 has bit 7 clear.
                EXPECT_EQ(d.MaxBrightness, 0x352u);
                EXPECT_EQ(d.Notebook1->currentIndex(), 1);
                // Read as the big-endian pair in bytes 144 and 145, the layout Record builds.
                EXPECT_EQ(d.SignMaxBrightness, 144u * 256 + 145);
                EXPECT_EQ(d.cbAdjustMode->currentIndex(), 1);
            } else {
                EXPECT_EQ(d.MaxBrightness, 1000u);
                EXPECT_EQ(d.Notebook1->currentIndex(), 0);
            }
            EXPECT_FALSE(d.lbNotRead->isVisible());
            EXPECT_FALSE(d.lbTargetSign->isVisible());
            d.accept();
        });
        form.miSignBrightness->trigger();
        EXPECT_TRUE(closer.failures.empty());
        if (version >= 3) {
            ASSERT_FALSE(rig.peer.server.Commands().empty());
            // rfind from position 0 returns 0 only when the last command starts with "brightness
            // 1128 ".
            EXPECT_EQ(rig.peer.server.Commands().back().rfind("brightness 1128 ", 0), 0u)
                << rig.peer.server.Commands().back();
        } else {
            EXPECT_EQ(rig.peer.server.Configuration(), "brightmode=0\r\nbrightness=76\r\n\r\n");
        }
    }
}

TEST(TSignBrightnessDlg, ASignThatCannotBeReachedIsAskedOnce) {
    signdlgtest::SignRig rig(2);
    // A short time-out keeps the silent sign's session from holding the test for long.
    DefaultTimeout = 100;
    rig.peer.Sign()->SetSilent(true);
    signdlgtest::ProgressCloser closer;
    // Built with the rig's jobs, the dialog reads the sign itself. The read job runs once and
    // fails once, with no second attempt.
    TSignBrightnessDlg dialog(rig.Jobs(), &rig.owner);
    // The silent sign's session takes its time-outs before the dialog shows.
    QTimer accept;
    // Polls every 10 ms and accepts only once the dialog is visible, since it appears only after
    // the session's time-outs.
    QObject::connect(&accept, &QTimer::timeout, [&dialog] {
        if (dialog.isVisible()) dialog.accept();
    });
    accept.start(10);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(rig.jobsRun, 1);
    EXPECT_EQ(closer.failures.size(), 1u);
    // With nothing read, the dialog falls back to a maximum of 1000 and page 0, and scan-board
    // mode stays off.
    EXPECT_EQ(dialog.MaxBrightness, 1000u);
    EXPECT_EQ(dialog.Notebook1->currentIndex(), 0);
    EXPECT_FALSE(dialog.ScanBoards());
}

TEST(TSignBrightnessDlg, ASignWithoutItsMaximumIsToldByNameAndTheDialogSaysItsValuesWereNotRead) {
    signdlgtest::SignRig rig(3);
    // Removing the maximum's file makes the read fail, with a report that names that file.
    rig.peer.server.RemoveFile("$MAXBRIGHT$");
    signdlgtest::ProgressCloser closer;
    auto mainForm = rig.MainForm();
    TMainForm& form = *mainForm;
    bool noted = false;
    shelltest::WhenShown<TSignBrightnessDlg>([&noted](TSignBrightnessDlg& d) {
        // Captured inside the callback, because lbNotRead can be visible only while the dialog is
        // shown.
        noted = d.lbNotRead->isVisible();
        EXPECT_EQ(d.MaxBrightness, 1000u);
        EXPECT_EQ(d.Notebook1->currentIndex(), 0);
        d.cbManualValue->setCurrentIndex(14);  // 70%
        d.accept();
    });
    form.miSignBrightness->trigger();
    EXPECT_TRUE(noted);
    ASSERT_EQ(closer.failures.size(), 1u);
    EXPECT_EQ(closer.failures[0], "Fail with signs: 1,");
    EXPECT_EQ(closer.reports[0], std::vector<std::string>{"Sign#1:Failed to open file. (\"$MAXBRIGHT$\")"});
    // The stored level 14 goes out as 14 x 1275 / 100.
    EXPECT_EQ(rig.peer.server.Configuration(), "brightmode=0\r\nbrightness=178\r\n\r\n");
}

TEST(TSignBrightnessDlg, WithAGroupAsTargetItNamesTheOneSignItReadsAndSets) {
    signdlgtest::SignRig rig(3);
    // GroupOfThree makes a group of three signs the target.
    signdlgtest::GroupOfThree group(rig.env);
    signdlgtest::ProgressCloser closer;
    auto mainForm = rig.MainForm();
    TMainForm& form = *mainForm;
    std::string notice;
    shelltest::WhenShown<TSignBrightnessDlg>([&notice](TSignBrightnessDlg& d) {
        // Only a visible label counts; otherwise the notice stays empty and the comparison below
        // fails.
        if (d.lbTargetSign->isVisible()) notice = d.lbTargetSign->text().toStdString();
        d.accept();
    });
    form.miSignBrightness->trigger();
    EXPECT_EQ(notice, signdlgtest::GroupOfThree::Notice());
    EXPECT_TRUE(closer.failures.empty());
    // Only the first peer is read and set; the other two receive neither commands nor deliveries.
    EXPECT_FALSE(group.peers[0]->server.Commands().empty());
    for (int i : {1, 2}) {
        EXPECT_TRUE(group.peers[i]->server.Commands().empty()) << i;
        EXPECT_TRUE(group.peers[i]->Delivered().empty()) << i;
    }
}
