// Every date and time box of the program, and the schedule's run window: a value the box
// cannot take, typed over the whole of it, is refused naming the range when the box is
// left (Enter, Tab, a click on OK); the box shows what it showed before the typing, and
// nothing reaches the sign, the message, the schedule or the settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/stream.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/insert_dec_dlg.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/schedule/rdf_objects.h"
#include "signsoft/shell/adjtime_dlg.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/sign_brightness_dlg.h"
#include "signsoft/shell/sign_config_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"
#include "signsoft/text/qv_edit_model.h"

namespace dateboxes {

using shelltest::WhenShown;

// Opens a window, acts in it while it is shown, and closes it again without its OK.
using Opener = std::function<void(const std::function<void(QWidget&)>&)>;

// DialogOf builds an Opener for a modal dialog of type D that a menu action brings up. It
// registers the act for when a D is shown, then triggers the action. The handler makes the dialog
// active, runs the act in it, and rejects it, so whatever the dialog's OK would do never happens
// when the act ends.
template <typename D>
Opener DialogOf(QAction* item) {
    return [item](const std::function<void(QWidget&)>& act) {
        WhenShown<D>([act](D& d) {
            QApplication::setActiveWindow(&d);
            act(d);
            // Rejecting ends the modal run, which lets trigger return. It also means anything
            // found outside afterwards came from the act's own Enter, Tab or OK, not from the
            // closing.
            d.reject();
        });
        item->trigger();  // returns when the dialog and any job it started are over
    };
}

// A QLineEdit gives its text directly. Any other box is cast to QDateTimeEdit, which QDateEdit and
// QTimeEdit derive from, so callers must pass one of those two kinds.
QString TextOf(const QWidget* box) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(box)) return edit->text();
    return static_cast<const QDateTimeEdit*>(box)->text();
}

// Looks for a visible push button whose text is exactly "OK" and takes the first one found. Hidden
// buttons, such as those on a page not shown, are passed over. Without one it returns nullptr, and
// refuse then leaves the box with Tab instead.
QPushButton* OkOf(QWidget& window) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == "OK" && button->isVisible()) return button;
    return nullptr;
}

// Walks the folder recursively and appends each regular file's path and raw bytes, one entry per
// line. Two snapshots therefore match only if no stored file was added, removed or changed.
std::string FolderBytes(const std::filesystem::path& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            const std::vector<uint8_t> bytes = platform::ReadFileBytes(entry.path().string());
            all += entry.path().string() + ":" + std::string(bytes.begin(), bytes.end()) + "\n";
        }
    return all;
}

TEST(TMainForm, EveryDateAndTimeBoxRefusesTypedTextItCannotTakeAndNothingGoesOn) {
    // The sign configuration's pickers write dates and times as the user's locale does.
    testsupport::ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    // The rig's peer server records the commands and configuration the program sends. Its
    // environment gives the paths for the picture and for the registry folder that outside reads.
    signdlgtest::SignRig rig(3, jobtest::SignPeer::Tcp);
    // Failures it collects are checked at the very end of the test.
    signdlgtest::ProgressCloser closer;
    TShellServices services;
    rig.runner.Provide(services);
    ProvideSignDialogs(services, rig.runner);
    services.SignConfigDialog = ExecuteSignConfigDlg;
    services.TextForm = MakeTextDocument;
    services.ScheduleForm = MakeScheduleDocument;
    TMainForm main(std::move(services));
    main.show();
    main.RefreshCommMenu();
    QApplication::setActiveWindow(&main);
    // Records each message box shown while it lives. refuse counts them before and after leaving a
    // box.
    platform::DialogScript script;

    // The text document supplies the Insert Counter action (Decounter1) and the edit model whose
    // counter count outside watches.
    auto* text = dynamic_cast<TTextForm*>(main.NewDocument(TDocumentForm::dkText, "Untitled.qvt")->FormWidget());
    ASSERT_NE(text, nullptr);
    const std::string picture = rig.env.Path("logo.bmp");
    // A small 24-bit bitmap is saved to a file, because the schedule adds a task from a picture
    // file.
    platform::Bitmap bitmap(16, 8, 24);
    platform::BmpFile::Save(picture, bitmap);
    auto* schedule = dynamic_cast<TRdfForm*>(main.NewDocument(TDocumentForm::dkSchedule, "Untitled.rdf")->FormWidget());
    ASSERT_NE(schedule, nullptr);
    ASSERT_TRUE(schedule->AddTaskFromFile(picture));
    // The task just added is the selected one; its Data is serialized into every snapshot.
    TRdfNode* task = schedule->Selected();
    ASSERT_NE(task, nullptr);
    schedule->cbTaskSchedule->setCurrentIndex(skDateTime);  // every field of the run window

    // What the program has sent, inserted, scheduled and stored.
    auto outside = [&] {
        std::string all;
        for (const std::string& command : rig.peer.server.Commands()) all += command + "\n";
        all += rig.peer.server.Configuration();
        all += "counters " + std::to_string(text->QVEdit1->Model().Counters.Count()) +
               (text->isWindowModified() ? " modified\n" : "\n");
        platform::MemoryStream record;
        task->Data->WriteToStream(record);
        all += std::string(record.Bytes().begin(), record.Bytes().end()) + (schedule->Modified() ? " modified\n" : "\n");
        return all + FolderBytes(rig.env.Path("registry"));
    };

    // One Opener per window. Cases hold references to these objects, and the grouping loop tells
    // windows apart by their addresses.
    const Opener adjustTime = DialogOf<TAdjtimeDlg>(main.miCommAdjustTime);
    const Opener counter = DialogOf<TInsertDecDlg>(text->Decounter1);
    const Opener config = DialogOf<TSignConfigDlg>(main.miSignConfig);
    const Opener brightness = DialogOf<TSignBrightnessDlg>(main.miSignBrightness);
    // The run window sits in the schedule form rather than a dialog, so nothing is opened or
    // rejected. QMdiArea lists subwindows in creation order, so back() is the schedule, made after
    // the text document.
    const Opener runWindow = [&](const std::function<void(QWidget&)>& act) {
        QApplication::setActiveWindow(&main);
        main.MdiArea->setActiveSubWindow(main.MdiArea->subWindowList().back());
        act(*schedule);
    };
    using Box = std::function<QWidget*(QWidget&)>;
    // Unticks CheckBox1 before handing over a picker. click is used rather than setChecked, so the
    // button's clicked signal fires as it would for the user.
    auto clock = [](bool date) -> Box {
        return [date](QWidget& w) -> QWidget* {
            auto& d = dynamic_cast<TAdjtimeDlg&>(w);
            if (d.CheckBox1->isChecked()) d.CheckBox1->click();
            return date ? static_cast<QWidget*>(d.DateTimePicker1) : d.DateTimePicker2;
        };
    };
    auto countTo = [](bool date) -> Box {
        return [date](QWidget& w) -> QWidget* {
            auto& d = dynamic_cast<TInsertDecDlg&>(w);
            return date ? static_cast<QWidget*>(d.DateTimePicker1) : d.DateTimePicker2;
        };
    };
    // Power on from and to; DST start date and time, end date and time.
    auto configured = [](int picker) -> Box {
        // Ticks both enable boxes and shows the page holding the picker. Indices 0 and 1 live on
        // tsAutoOnOff, 2 to 5 on tsDateTime; for example, 3 gives dtpDSTStartTime with tsDateTime
        // in front.
        return [picker](QWidget& w) -> QWidget* {
            auto& d = dynamic_cast<TSignConfigDlg&>(w);
            d.chkEnableScheduleAutoOn->setChecked(true);
            d.chkEnableDST->setChecked(true);
            d.PageControl1->setCurrentWidget(picker < 2 ? d.tsAutoOnOff : d.tsDateTime);
            QWidget* const pickers[] = {d.dtpStartTime,   d.dtpStopTime,   d.dtpDSTStartDate,
                                        d.dtpDSTStartTime, d.dtpDSTEndDate, d.dtpDSTEndTime};
            return pickers[picker];
        };
    };
    // The standard page's pickers (schedules 1 to 4, the timed ranges 5 to 8) and the
    // scan-board page's (1 to 4).
    auto scheduled = [](int schedule, bool end) -> Box {
        // schedule is 0-based, so index 0 is the case named "schedule 1". The schedule's check box
        // is ticked before its start or end picker is returned.
        return [schedule, end](QWidget& w) -> QWidget* {
            auto& d = dynamic_cast<TSignBrightnessDlg&>(w);
            d.Notebook1->setCurrentIndex(0);
            d.cbBrightnessMode->setCurrentIndex(3);
            d.ckSchedule[schedule]->setChecked(true);
            return end ? d.dtpEnd[schedule] : d.dtpStart[schedule];
        };
    };
    auto timed = [](int number) -> Box {
        // Numbers 1 to 4 sit on page 1 and 5 to 8 on page 0; for example, 5 turns to page 0 and
        // gives DateTimePicker[5].
        return [number](QWidget& w) -> QWidget* {
            auto& d = dynamic_cast<TSignBrightnessDlg&>(w);
            d.Notebook1->setCurrentIndex(number <= 4 ? 1 : 0);
            d.cbAdjustMode->setCurrentIndex(2);
            d.cbBrightnessMode->setCurrentIndex(3);
            return d.DateTimePicker[number];
        };
    };
    // A pointer to a TRdfForm member lets one lambda serve all ten run-window fields.
    auto field = [](QLineEdit* TRdfForm::*edit) -> Box {
        return [edit](QWidget& w) -> QWidget* { return dynamic_cast<TRdfForm&>(w).*edit; };
    };

    // open refers to one of the Openers above, which outlive every case. Its address decides which
    // cases share a showing.
    struct Case {
        std::string name;
        const Opener& open;
        Box box;
        const char* typed;
        std::string refusal;
    };
    // Each refusal is written in its box's own format: 24-hour with seconds, 12-hour, US dates, or
    // 24-hour without seconds.
    const std::string clockTime = "The time must be from 00:00:00 to 23:59:59.";
    const std::string signTime = "The time must be from 12:00 AM to 11:59 PM.";
    const std::string signDate = "The date must be from 1/1/1900 to 12/31/9999.";
    const std::string rangeTime = "The time must be from 00:00 to 23:59.";
    // Some typed values are well formed yet outside the range, like the year 2300 against 2255.
    // Others name no real date or time, like 31-02 or 25:61.
    std::vector<Case> cases = {
        {"Adjust Time, date", adjustTime, clock(true), "01-01-2300", "The date must be from 01-01-2000 to 31-12-2255."},
        {"Adjust Time, time", adjustTime, clock(false), "25:61:00", clockTime},
        {"Insert Counter, date", counter, countTo(true), "31-02-2026", "The date must be from 14-09-1752 to 31-12-9999."},
        {"Insert Counter, time", counter, countTo(false), "25:61:00", clockTime},
        {"Sign Config, power on from", config, configured(0), "13:61 PM", signTime},
        {"Sign Config, power on to", config, configured(1), "25:00 AM", signTime},
        {"Sign Config, DST start date", config, configured(2), "2/30/2026", signDate},
        {"Sign Config, DST start time", config, configured(3), "2:60 AM", signTime},
        {"Sign Config, DST end date", config, configured(4), "13/1/2026", signDate},
        {"Sign Config, DST end time", config, configured(5), "3:00 XM", signTime},
        // A 12-hour box's hours run from 1 to 12.
        {"Sign Config, power on from, hour 0", config, configured(0), "0:30 PM", signTime},
        {"Sign Config, power on to, hour 0", config, configured(1), "0:30 AM", signTime},
        {"Sign Config, DST start time, hour 13", config, configured(3), "13:00 PM", signTime},
    };
    // Eight cases, a start and an end for each of the four schedules; ends type "23:60" and starts
    // "24:00".
    for (int schedule = 0; schedule < 4; ++schedule)
        for (const bool end : {false, true})
            cases.push_back({"Sign Brightness, schedule " + std::to_string(schedule + 1) + (end ? " end" : " start"),
                             brightness, scheduled(schedule, end), end ? "23:60" : "24:00", rangeTime});
    // Odd numbers type "99:99". Even numbers type "12:345", one digit too many for hh:mm.
    for (int number = 1; number <= 8; ++number)
        cases.push_back({"Sign Brightness, picker " + std::to_string(number), brightness, timed(number),
                         number % 2 ? "99:99" : "12:345", rangeTime});
    // The run window's fields give the typed text's place to the field's fallback, which
    // a new task holds already.
    const struct {
        const char* name;
        QLineEdit* TRdfForm::*edit;
        const char* typed;
        const char* refusal;
    } fields[] = {
        {"start year", &TRdfForm::edTaskStartYear, "2100", "Please input integer 2000-2099"},
        {"end year", &TRdfForm::edTaskEndYear, "9999", "Please input integer 2000-2099"},
        {"start month", &TRdfForm::edTaskStartMonth, "13", "Please input integer 1-12"},
        {"end month", &TRdfForm::edTaskEndMonth, "99", "Please input integer 1-12"},
        {"start day", &TRdfForm::edTaskStartDay, "32", "Please input integer 1-31"},
        {"end day", &TRdfForm::edTaskEndDay, "310", "Please input integer 1-31"},
        {"start hour", &TRdfForm::edTaskStartHour, "25", "Please input integer 0-23"},
        {"end hour", &TRdfForm::edTaskEndHour, "24", "Please input integer 0-23"},
        {"start minute", &TRdfForm::edTaskStartMinute, "61", "Please input integer 0-59"},
        {"end minute", &TRdfForm::edTaskEndMinute, "60", "Please input integer 0-59"},
    };
    // The ten field cases go last and all share runWindow, so they form one group.
    for (const auto& f : fields)
        cases.push_back({std::string("Run window, ") + f.name, runWindow, field(f.edit), f.typed, f.refusal});

    // Cases are given Enter, Tab and OK in turn by their index in the whole list, so each way of
    // leaving meets several kinds of box.
    enum Leave { Enter, Tab, ClickOk };
    auto refuse = [&](QWidget& window, const Case& c, Leave leave) {
        // The trace names the case, the text and the way of leaving, so a failure points at one
        // combination.
        SCOPED_TRACE(c.name + ": " + c.typed + (leave == Enter ? ", Enter" : leave == Tab ? ", Tab" : ", OK"));
        QWidget* box = c.box(window);
        // Exactly one new message box is expected, so the count is taken first.
        const size_t told = script.MessageBoxes().size();
        const std::string before = outside();
        const QString shown = TextOf(box);
        // Focusing and selecting everything makes the typing replace the box's whole content.
        box->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(box))
            edit->selectAll();
        else
            static_cast<QDateTimeEdit*>(box)->selectAll();
        QTest::keyClicks(box, c.typed);
        // Confirms the box took every keystroke, so the refusal has to come from leaving the box
        // and not from keys being dropped.
        EXPECT_EQ(TextOf(box).toStdString(), c.typed) << "the box shows what was typed";
        QPushButton* ok = OkOf(window);
        if (leave == Enter) QTest::keyClick(box, Qt::Key_Return);
        // A window without a visible OK, such as the schedule form, is left with Tab when OK was
        // asked for, so every case still leaves its box.
        if (leave == Tab || (leave == ClickOk && !ok)) QTest::keyClick(box, Qt::Key_Tab);
        if (leave == ClickOk && ok) QTest::mouseClick(ok, Qt::LeftButton);
        // Lets queued events run, so whatever leaving the box set off has finished before the
        // checks.
        QTest::qWait(0);
        EXPECT_TRUE(window.isVisible()) << "refused, the window stays";
        EXPECT_EQ(script.MessageBoxes().size(), told + 1);
        // Only reads back() when a box was added, so a failed count is not followed by reading an
        // unchanged list.
        if (script.MessageBoxes().size() > told) {
            EXPECT_EQ(script.MessageBoxes().back().text, c.refusal);
        }
        EXPECT_EQ(TextOf(box), shown) << "the box holds what it held before the typing";
        // Focus stays in the box so the user can type again at once.
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(outside(), before) << "nothing went on";
    };
    // The boxes of one window in one showing of it.
    for (size_t first = 0, i = 0; first < cases.size(); first = i) {
        while (i < cases.size() && &cases[i].open == &cases[first].open) ++i;
        std::string before;
        bool shown = false;
        cases[first].open([&](QWidget& window) {
            shown = true;
            before = outside();
            // n counts over the whole list, not within the group, so the Leave order carries on;
            // the first config case, n = 4, leaves by Tab.
            for (size_t n = first; n < i; ++n) refuse(window, cases[n], static_cast<Leave>(n % 3));
        });
        // Fails if the action never showed the dialog, since act would then never have run.
        EXPECT_TRUE(shown) << cases[first].name;
        // Taken after the reject, so the closing itself is checked too.
        EXPECT_EQ(outside(), before) << cases[first].name << ": nothing was sent, inserted or stored";
    }
    EXPECT_TRUE(closer.failures.empty());
}

// Text typed into a box whose page the user then turns away from (another tab, another
// adjustment mode), and maybe back: OK refuses it naming the box by its label and the
// range, the box's page comes forward with the box focused, and nothing is sent or stored.
TEST(TMainForm, TextTypedIntoABoxWhosePageWasTurnedAwayIsToldAtOkAndNothingGoesOn) {
    testsupport::ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    signdlgtest::SignRig rig(3, jobtest::SignPeer::Tcp);
    signdlgtest::ProgressCloser closer;
    TShellServices services;
    rig.runner.Provide(services);
    ProvideSignDialogs(services, rig.runner);
    services.SignConfigDialog = ExecuteSignConfigDlg;
    TMainForm main(std::move(services));
    main.show();
    main.RefreshCommMenu();
    QApplication::setActiveWindow(&main);
    platform::DialogScript script;
    // Only the sign and the registry are watched here, since no document is open.
    auto outside = [&] {
        std::string all;
        for (const std::string& command : rig.peer.server.Commands()) all += command + "\n";
        return all + rig.peer.server.Configuration() + FolderBytes(rig.env.Path("registry"));
    };

    const Opener config = DialogOf<TSignConfigDlg>(main.miSignConfig);
    const Opener brightness = DialogOf<TSignBrightnessDlg>(main.miSignBrightness);
    using Page = std::function<void(QWidget&, bool away)>;
    // Builds a Page for the config dialog from two member pointers: away shows other, otherwise
    // page.
    auto tab = [](QWidget* TSignConfigDlg::*page, QWidget* TSignConfigDlg::*other) -> Page {
        return [page, other](QWidget& w, bool away) {
            auto& d = dynamic_cast<TSignConfigDlg&>(w);
            d.PageControl1->setCurrentWidget(away ? d.*other : d.*page);
        };
    };
    const Page autoOnOff = tab(&TSignConfigDlg::tsAutoOnOff, &TSignConfigDlg::tsDateTime);
    const Page dateTime = tab(&TSignConfigDlg::tsDateTime, &TSignConfigDlg::tsAutoOnOff);
    const Page scheduleMode = [](QWidget& w, bool away) {
        dynamic_cast<TSignBrightnessDlg&>(w).cbAdjustMode->setCurrentIndex(away ? 0 : 2);
    };
    auto configBox = [](QTimeEdit* TSignConfigDlg::*box) {
        return [box](QWidget& w) -> QDateTimeEdit* {
            auto& d = dynamic_cast<TSignConfigDlg&>(w);
            // Both enable boxes are ticked, as in the first test, so the pickers are in use.
            d.chkEnableScheduleAutoOn->setChecked(true);
            d.chkEnableDST->setChecked(true);
            return d.*box;
        };
    };
    // Turns to page 1 and gives DateTimePicker[1], which the refusal names "Range 1".
    auto rangeBox = [](QWidget& w) -> QDateTimeEdit* {
        auto& d = dynamic_cast<TSignBrightnessDlg&>(w);
        d.Notebook1->setCurrentIndex(1);
        return d.DateTimePicker[1];
    };
    const std::string signTime = "The time must be from 12:00 AM to 11:59 PM.";
    const struct {
        const char* name;
        const Opener& open;
        std::function<QDateTimeEdit*(QWidget&)> box;
        Page page;
        bool back;  // the user turns back to the page before OK
        const char* typed;
        std::string refusal;
    } cases[] = {
        {"Sign Config, power on from, tab turned and back", config, configBox(&TSignConfigDlg::dtpStartTime),
         autoOnOff, true, "13:61 PM", "\"from\": " + signTime},
        {"Sign Config, power on to, other tab showing", config, configBox(&TSignConfigDlg::dtpStopTime), autoOnOff,
         false, "0:30 PM", "\"to\": " + signTime},
        {"Sign Config, DST start time, other tab showing", config, configBox(&TSignConfigDlg::dtpDSTStartTime),
         dateTime, false, "2:60 AM", "\"DST Start\": " + signTime},
        {"Sign Brightness, range 1, mode turned and back", brightness, rangeBox, scheduleMode, true, "99:99",
         "\"Range 1\": The time must be from 00:00 to 23:59."},
        {"Sign Brightness, range 1, mode turned away", brightness, rangeBox, scheduleMode, false, "99:99",
         "\"Range 1\": The time must be from 00:00 to 23:59."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        c.open([&](QWidget& window) {
            shown = true;
            QDateTimeEdit* box = c.box(window);
            // The page is shown before typing so the box is visible when it gets focus.
            c.page(window, false);
            const std::string before = outside();
            const QString held = box->text();
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            // The page is turned away after the typing, without leaving the box by Enter or Tab.
            // The qWait calls let the page change and any turning back be handled before OK.
            c.page(window, true);
            QTest::qWait(0);
            if (c.back) c.page(window, false);
            QTest::qWait(0);
            // Counted after the page changes, so only OK's own message box is expected.
            const size_t told = script.MessageBoxes().size();
            QPushButton* ok = OkOf(window);
            // An ASSERT here only returns from the act; DialogOf still rejects the dialog
            // afterwards.
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton);
            QTest::qWait(0);
            EXPECT_TRUE(window.isVisible()) << "refused, the window stays";
            ASSERT_EQ(script.MessageBoxes().size(), told + 1);
            EXPECT_EQ(script.MessageBoxes().back().text, c.refusal);
            // OK has to bring the box's page forward and give it focus, even when the user left it
            // turned away.
            EXPECT_TRUE(box->isVisible() && box->hasFocus()) << "the box is shown to the user";
            if (auto* d = dynamic_cast<TSignBrightnessDlg*>(&window)) {
                // After OK turns the brightness dialog to the box's page, the adjust mode combo
                // must show the matching index.
                EXPECT_EQ(d->cbAdjustMode->currentIndex(), d->Notebook2->currentIndex()) << "the mode follows its page";
            }
            EXPECT_EQ(box->text(), held);
            EXPECT_EQ(outside(), before) << "nothing went on";
        });
        EXPECT_TRUE(shown);
    }
    EXPECT_TRUE(closer.failures.empty());
}

// A box in a group the adjustment mode then hides is one the mode does not use: OK goes on
// without a word; refused text there goes with the mode, and a time it takes is kept.
TEST(TMainForm, TimeTypedIntoABoxTheModeThenHidesDoesNotHoldOk) {
    testsupport::ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    signdlgtest::SignRig rig(3, jobtest::SignPeer::Tcp);
    signdlgtest::ProgressCloser closer;
    TShellServices services;
    rig.runner.Provide(services);
    ProvideSignDialogs(services, rig.runner);
    TMainForm main(std::move(services));
    main.show();
    main.RefreshCommMenu();
    QApplication::setActiveWindow(&main);
    platform::DialogScript script;
    const Opener brightness = DialogOf<TSignBrightnessDlg>(main.miSignBrightness);
    const struct {
        const char* typed;
        QTime kept;
    } cases[] = {{"99:99", QTime(6, 0)}, {"07:30", QTime(7, 30)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        bool shown = false;
        QTime time;
        brightness([&](QWidget& w) {
            shown = true;
            auto& d = dynamic_cast<TSignBrightnessDlg&>(w);
            d.Notebook1->setCurrentIndex(0);
            d.cbBrightnessMode->setCurrentIndex(3);
            QTimeEdit* box = d.DateTimePicker[5];
            // The known 6:00 gives the refused case a value to compare against.
            d.DateTimePicker[5]->setTime(QTime(6, 0));
            QTest::qWait(0);
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            // Mode 0 hides the group holding the picker, as the next line asserts.
            d.cbBrightnessMode->setCurrentIndex(0);
            QTest::qWait(0);
            ASSERT_FALSE(box->isVisible());
            QTest::mouseClick(OkOf(w), Qt::LeftButton);
            QTest::qWait(0);
            // The dialog closed through OK, so the hidden box did not hold it open.
            EXPECT_FALSE(w.isVisible()) << "OK went on";
            // Read inside the act, while the dialog object is still reachable through box.
            time = box->time();
        });
        EXPECT_TRUE(shown);
        // script is made once for this test, so an empty list means neither case showed a message
        // box.
        EXPECT_TRUE(script.MessageBoxes().empty());
        EXPECT_EQ(time, c.kept);
    }
    EXPECT_TRUE(closer.failures.empty());
}

}  // namespace dateboxes
