// The temperature offset and clock dialogs, alone and from the main window's Comm menu.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QTimer>

#include "platform/core/file_time.h"
#include "signsoft/shell/adjtime_dlg.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/sign_dialog_services.h"
#include "signsoft/shell/sign_temperature_offset_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"

namespace {

using E = shelltest::ShellEnvironment;

// Returns nullopt when the Config key cannot be opened or has no Time value, so a test can tell
// "never stored" from a stored date.
std::optional<double> StoredTime() {
    platform::Registry registry;
    if (!registry.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Config") || !registry.ValueExists("Time"))
        return std::nullopt;
    return registry.ReadDateTime("Time");
}

// Writes both values the clock dialog reads, creating the Config key if needed.
void StoreClockChoice(bool useSystemTime, double time) {
    platform::Registry registry;
    registry.OpenKey(std::string(RegistryRoot) + "\\Config", true);
    registry.WriteBool("UseSystemTime", useSystemTime);
    registry.WriteDateTime("Time", time);
}

// A clock standing at a floating-point date.
class StillClock {
public:
    // Installs a fixed clock as the program's current clock until destruction. Each test declares
    // it before its dialogs, so the dialogs are destroyed while it is still installed.
    explicit StillClock(double dateTime) : clock_(platform::TimePointFromDateTime(dateTime)) {
        platform::SetCurrentClock(&clock_);
    }
    ~StillClock() { platform::SetCurrentClock(nullptr); }
    // Gives the test access to the clock so it can advance the still time.
    platform::FixedClock& Clock() { return clock_; }

private:
    platform::FixedClock clock_;
};

}  // namespace

// The slider runs from 1 to 99 with 50 as zero, each step a tenth: 47 gives -0.3 and 99 gives 4.9.
// A trailing ".0" is dropped, so 70 gives "2" and 40 gives "-1". Label2 follows the slider.
TEST(TSignTemperatureOffsetDlg, TheLabelShowsTheOffsetInItsShortestForm) {
    shelltest::ShellEnvironment env;
    TSignTemperatureOffsetDlg dialog;
    EXPECT_EQ(dialog.trTemperatureOffset->value(), 50);
    EXPECT_EQ(dialog.trTemperatureOffset->minimum(), 1);
    EXPECT_EQ(dialog.trTemperatureOffset->maximum(), 99);
    const struct {
        int position;
        const char* text;
    } cases[] = {{1, "-4.9"}, {47, "-0.3"}, {50, "0"}, {70, "2"}, {99, "4.9"}, {40, "-1"}, {55, "0.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(TSignTemperatureOffsetDlg::OffsetText(c.position), c.text);
        dialog.trTemperatureOffset->setValue(c.position);
        EXPECT_EQ(dialog.Label2->text().toStdString(), c.text);
    }
}

// The dialog starts from the offset a sign took last and gives the one chosen; it stores
// nothing itself (the sign has not taken it yet).
TEST(TSignTemperatureOffsetDlg, OKGivesThePositionAndStoresNothing) {
    shelltest::ShellEnvironment env;
    {
        TSignTemperatureOffsetDlg dialog;
        // The handler is registered before Execute. Execute blocks until the handler, run when the
        // dialog shows, clicks a button.
        shelltest::WhenShown<TSignTemperatureOffsetDlg>([](TSignTemperatureOffsetDlg& d) {
            EXPECT_EQ(d.trTemperatureOffset->value(), 50);  // nothing stored yet
            d.trTemperatureOffset->setValue(47);
            d.OKButton->click();
        });
        EXPECT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Position(), 47);
        // ReadRoot giving nothing means no offset was written.
        EXPECT_FALSE(E::ReadRoot("TemperatureOffset", "\\Config"));
    }
    // Stores an offset as the sign would have taken it. The next dialog starts from it, and Cancel
    // leaves it untouched.
    StoreTemperatureOffset(nullptr, 47);
    TSignTemperatureOffsetDlg dialog;
    shelltest::WhenShown<TSignTemperatureOffsetDlg>([](TSignTemperatureOffsetDlg& d) {
        EXPECT_EQ(d.trTemperatureOffset->value(), 47);
        EXPECT_EQ(d.Label2->text().toStdString(), "-0.3");
        d.trTemperatureOffset->setValue(90);
        d.CancelButton->click();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(E::ReadRoot("TemperatureOffset", "\\Config"), 47);
}

// The services are assembled by hand so that MaintenanceJob can be wrapped to count jobs before
// passing each one to the runner.
TEST(TSignTemperatureOffsetDlg, FromTheMenuOKSendsTheOffsetAndCancelStartsNoJob) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    TShellServices services;
    rig.runner.Provide(services);
    int jobs = 0;
    services.MaintenanceJob = [&](QWidget* owner, const TMaintenanceRequest& request) {
        ++jobs;
        rig.runner.RunMaintenance(owner, request);
    };
    ProvideSignDialogs(services, rig.runner);
    TMainForm form(std::move(services));
    form.RefreshCommMenu();
    ASSERT_TRUE(form.miSignTemperatureOffset->isEnabled());
    // Cancel starts no maintenance job and stores nothing.
    shelltest::WhenShown<TSignTemperatureOffsetDlg>([](TSignTemperatureOffsetDlg& d) { d.CancelButton->click(); });
    form.miSignTemperatureOffset->trigger();
    EXPECT_EQ(jobs, 0);
    EXPECT_FALSE(E::ReadRoot("TemperatureOffset", "\\Config"));

    shelltest::WhenShown<TSignTemperatureOffsetDlg>([](TSignTemperatureOffsetDlg& d) {
        d.trTemperatureOffset->setValue(70);
        d.OKButton->click();
    });
    form.miSignTemperatureOffset->trigger();
    EXPECT_EQ(jobs, 1);
    EXPECT_TRUE(closer.failures.empty());
    // The sign receives the configuration text with the chosen position. Only then is the offset
    // stored.
    EXPECT_EQ(rig.peer.server.Configuration(), "temperatureoffset=70\r\n\r\n");
    // The sign took it: it is what the dialog starts from next time.
    EXPECT_EQ(E::ReadRoot("TemperatureOffset", "\\Config"), 70);
}

// A sign that does not answer: the user cancels while the job tries again. The offset is
// not stored, the user is told it was not sent, and the dialog starts again from the offset
// the sign has.
TEST(TSignTemperatureOffsetDlg, AnOffsetTheSignDidNotTakeIsNotKept) {
    // The sign never answers, and the stored offset is 55. No ProgressCloser is used here: the
    // running window is cancelled by the timer below, and the one message box is scripted.
    signdlgtest::SignRig rig(3);
    StoreTemperatureOffset(nullptr, 55);
    rig.peer.Sign()->SetSilent(true);
    platform::DialogScript script;
    auto mainForm = rig.MainForm();
    TMainForm& form = *mainForm;
    QTimer cancel;
    cancel.setInterval(10);
    // This matches a progress window still running its job (Worker set) whose status reports no
    // answer. The ProgressCloser, by contrast, handles only windows whose job has ended.
    QObject::connect(&cancel, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = dynamic_cast<TProgressForm*>(w);
            if (progress && progress->isVisible() && progress->Worker() &&
                progress->Label2->text().startsWith("The sign does not answer"))
                progress->Button1->click();
        }
    });
    cancel.start();
    shelltest::WhenShown<TSignTemperatureOffsetDlg>([](TSignTemperatureOffsetDlg& d) {
        d.trTemperatureOffset->setValue(80);
        d.OKButton->click();
    });
    form.miSignTemperatureOffset->trigger();
    // The timer is stopped once the menu action returns, so it cannot click a later progress
    // window.
    cancel.stop();
    EXPECT_EQ(E::ReadRoot("TemperatureOffset", "\\Config"), 55);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "The temperature offset was not sent: the sign keeps its offset.");
    int shown = 0;
    shelltest::WhenShown<TSignTemperatureOffsetDlg>([&shown](TSignTemperatureOffsetDlg& d) {
        shown = d.trTemperatureOffset->value();
        d.CancelButton->click();
    });
    form.miSignTemperatureOffset->trigger();
    // The next dialog opens at 55, the offset the sign kept, not the 80 that was never sent.
    EXPECT_EQ(shown, 55);
}

// Without a group the target-sign label is hidden. With the three-sign group it names the first
// sign, only that sign gets the configuration, and the other two receive nothing.
TEST(TSignTemperatureOffsetDlg, WithAGroupAsTargetItNamesTheOneSignItSets) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    auto mainForm = rig.MainForm();
    TMainForm& form = *mainForm;
    // Starting at true means the check fails if the handler never ran.
    bool shown = true;
    shelltest::WhenShown<TSignTemperatureOffsetDlg>([&shown](TSignTemperatureOffsetDlg& d) {
        shown = d.lbTargetSign->isVisible();
        d.CancelButton->click();
    });
    form.miSignTemperatureOffset->trigger();
    EXPECT_FALSE(shown) << "no group, nothing to say";

    signdlgtest::GroupOfThree group(rig.env);
    // The notice stays empty if the label is hidden, so the equality check also catches a hidden
    // label.
    std::string notice;
    shelltest::WhenShown<TSignTemperatureOffsetDlg>([&notice](TSignTemperatureOffsetDlg& d) {
        if (d.lbTargetSign->isVisible()) notice = d.lbTargetSign->text().toStdString();
        d.trTemperatureOffset->setValue(61);
        d.OKButton->click();
    });
    form.miSignTemperatureOffset->trigger();
    EXPECT_EQ(notice, signdlgtest::GroupOfThree::Notice());
    EXPECT_TRUE(closer.failures.empty());
    EXPECT_EQ(group.peers[0]->server.Configuration(), "temperatureoffset=61\r\n\r\n");
    for (int i : {1, 2}) EXPECT_TRUE(group.peers[i]->Delivered().empty()) << i;
}

// Each locale number maps to its own date order, while the time picker always shows HH:mm:ss.
TEST(TAdjtimeDlg, TheDateFollowsTheProgramsLocale) {
    shelltest::ShellEnvironment env;
    const struct {
        uint32_t locale;
        const char* format;
    } cases[] = {{1033, "MM-dd-yyyy"}, {2052, "yyyy-MM-dd"}, {2057, "dd-MM-yyyy"}, {1031, "dd-MM-yyyy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        TAdjtimeDlg dialog(c.locale);
        EXPECT_EQ(dialog.DateTimePicker1->displayFormat().toStdString(), c.format);
        EXPECT_EQ(dialog.DateTimePicker2->displayFormat().toStdString(), "HH:mm:ss");
    }
}

// The stored fixed time shows, editable, until the checkbox is ticked. Then the pickers take the
// clock's time and are disabled. OK stores the choice but leaves Time as it was.
TEST(TAdjtimeDlg, WithTheSystemTimeOnlyThatChoiceIsStored) {
    shelltest::ShellEnvironment env;
    // Adding EncodeTime to EncodeDate gives one floating-point date whose fraction is the time of
    // day.
    const double stored = platform::EncodeDate(2020, 2, 29) + platform::EncodeTime(13, 14, 15, 0);
    StoreClockChoice(false, stored);
    StillClock clock(platform::EncodeDate(2024, 7, 1) + platform::EncodeTime(8, 0, 0, 0));
    TAdjtimeDlg dialog(2057);
    shelltest::WhenShown<TAdjtimeDlg>([](TAdjtimeDlg& d) {
        // The stored time shows, editable, until the system time is chosen.
        EXPECT_FALSE(d.CheckBox1->isChecked());
        EXPECT_TRUE(d.DateTimePicker1->isEnabled());
        EXPECT_EQ(d.DateTimePicker1->date(), QDate(2020, 2, 29));
        EXPECT_EQ(d.DateTimePicker2->time(), QTime(13, 14, 15));
        d.CheckBox1->setChecked(true);
        EXPECT_FALSE(d.DateTimePicker1->isEnabled());
        EXPECT_FALSE(d.DateTimePicker2->isEnabled());
        EXPECT_EQ(d.DateTimePicker1->date(), QDate(2024, 7, 1));
        EXPECT_EQ(d.DateTimePicker2->time(), QTime(8, 0, 0));
        d.OKButton->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(E::ReadRoot("UseSystemTime", "\\Config"), 1);
    // Exact equality shows that Time was not rewritten when the system time was chosen.
    EXPECT_EQ(StoredTime(), stored);
}

TEST(TAdjtimeDlg, AFixedTimeIsStoredAndCancelStoresNothing) {
    shelltest::ShellEnvironment env;
    StillClock clock(platform::EncodeDate(2024, 7, 1) + platform::EncodeTime(8, 0, 0, 0));
    {
        TAdjtimeDlg dialog(1033);
        shelltest::WhenShown<TAdjtimeDlg>([](TAdjtimeDlg& d) {
            EXPECT_TRUE(d.CheckBox1->isChecked());  // nothing stored: the system time
            d.CheckBox1->setChecked(false);
            // No stored time: now.
            EXPECT_EQ(d.DateTimePicker1->date(), QDate(2024, 7, 1));
            d.DateTimePicker1->setDate(QDate(2031, 12, 24));
            d.DateTimePicker2->setTime(QTime(23, 59, 58));
            d.OKButton->click();
        });
        EXPECT_TRUE(dialog.Execute());
    }
    const double chosen = platform::EncodeDate(2031, 12, 24) + platform::EncodeTime(23, 59, 58, 0);
    EXPECT_EQ(E::ReadRoot("UseSystemTime", "\\Config"), 0);
    ASSERT_TRUE(StoredTime());
    // The chosen date and time pass through a double, so they are compared within a tolerance.
    EXPECT_NEAR(*StoredTime(), chosen, 1e-9);

    TAdjtimeDlg dialog(1033);
    shelltest::WhenShown<TAdjtimeDlg>([](TAdjtimeDlg& d) {
        d.CheckBox1->setChecked(true);
        d.CancelButton->click();
    });
    EXPECT_FALSE(dialog.Execute());
    // Cancel after ticking the checkbox leaves UseSystemTime at the 0 stored above.
    EXPECT_EQ(E::ReadRoot("UseSystemTime", "\\Config"), 0);
}

// While the system time is chosen, Timer1 refreshes the pickers from the clock. Advancing 17 hours
// from 08:00 on 1 July gives 01:00, and the date rolls over to 2 July.
TEST(TAdjtimeDlg, ThePickersFollowTheClockWhileTheSystemTimeIsChosen) {
    shelltest::ShellEnvironment env;
    StillClock clock(platform::EncodeDate(2024, 7, 1) + platform::EncodeTime(8, 0, 0, 0));
    TAdjtimeDlg dialog(2057);
    EXPECT_EQ(dialog.Timer1->interval(), 500);
    EXPECT_EQ(dialog.DateTimePicker2->time(), QTime(8, 0, 0));
    clock.Clock().Advance(std::chrono::hours(17));
    EXPECT_TRUE(shelltest::PumpUntil([&] { return dialog.DateTimePicker2->time() == QTime(1, 0, 0); }));
    EXPECT_EQ(dialog.DateTimePicker1->date(), QDate(2024, 7, 2));
    // A fixed time stays as the user set it.
    dialog.CheckBox1->setChecked(false);
    dialog.DateTimePicker2->setTime(QTime(4, 5, 6));
    clock.Clock().Advance(std::chrono::hours(1));
    // The predicate never holds, so the event loop runs until the 700 limit expires, giving Timer1
    // time to fire. The time the user set must survive that.
    shelltest::PumpUntil([] { return false; }, 700);
    EXPECT_EQ(dialog.DateTimePicker2->time(), QTime(4, 5, 6));
}

// From the Comm menu, the chosen fixed time is sent to the sign, and it arrives as the last
// command the sign received.
TEST(TAdjtimeDlg, AdjustTimeSetsTheSignsClockToTheChosenTime) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    auto mainForm = rig.MainForm();
    TMainForm& form = *mainForm;
    ASSERT_TRUE(form.miCommAdjustTime->isEnabled());
    shelltest::WhenShown<TAdjtimeDlg>([](TAdjtimeDlg& d) {
        d.CheckBox1->setChecked(false);
        d.DateTimePicker1->setDate(QDate(2021, 5, 6));
        d.DateTimePicker2->setTime(QTime(7, 8, 9));
        d.OKButton->click();
    });
    form.miCommAdjustTime->trigger();
    EXPECT_TRUE(closer.failures.empty());
    const std::vector<std::string> commands = rig.peer.server.Commands();
    ASSERT_FALSE(commands.empty());
    // The digits give the chosen date and time in order, followed by one digit for the weekday.
    EXPECT_EQ(commands.back(), "settime 202105060708094");  // a Thursday
}
