// The "Task", "Frame" and "Root" pages of the schedule window.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "platform/core/stream.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/color_panel.h"
#include "signsoft/editors/copy_frame_dlg.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/preview_effects.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/task_rect_dlg.h"
#include "signsoft/editors/tests/main_form_stand_in.h"
#include "signsoft/editors/tests/rdf_test_support.h"

using namespace rdftest;

namespace {

struct Pages {
    Environment env;
    TMainFormStandIn main;
    platform::DialogScript script;
    std::unique_ptr<TRdfForm> form;
    TRdfNode* task = nullptr;

    explicit Pages(int locale = 2057) {
        main.DefaultLocale = locale;
        form = std::make_unique<TRdfForm>(main);
        form->SetFileName(env / "Untitled.rdf");
        EXPECT_TRUE(form->AddTaskFromFile(env.Picture("a.bmp", 16, 8, 0x0000FF)));
        task = form->Selected();
        // Cleared so each test sees only what its own steps modify.
        form->SetModified(false);
    }
    // Lets tests reach the window's controls as p->control.
    TRdfForm* operator->() { return form.get(); }
    // The text task of TextTask, 128 pixels wide, made a strip scrolling left.
    TRdfNode* StripTask() {
        TRdfNode* text = TextTask();
        Task(text).Width = 128;
        // Checking rotate turns a text task into a strip; at 128 pixels, the default 50 percent
        // gap comes to 64 pixels.
        form->chkRotate->setChecked(true);
        EXPECT_EQ(Task(text).TaskKind, tkTextScrollLeft);
        return text;
    }
    // Types text into an edit and leaves it.
    void Type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        // Setting the text stores nothing; the exit handler checks and stores, as leaving the edit
        // would.
        form->DateTimeEditExit(edit);
    }
    // Types into a date or time edit and leaves it: it then shows shown, and the message
    // (an "Error") is told, none when empty.
    void ExpectTyped(QLineEdit* edit, const char* typed, const char* shown, const char* message) {
        // Counted before typing, so only a box raised by this entry counts.
        const size_t boxes = script.MessageBoxes().size();
        Type(edit, typed);
        EXPECT_EQ(edit->text().toStdString(), shown);
        if (*message) {
            ASSERT_EQ(script.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script.MessageBoxes().back().text, message);
            EXPECT_EQ(script.MessageBoxes().back().caption, "Error");
        } else {
            EXPECT_EQ(script.MessageBoxes().size(), boxes);
        }
    }
    // A text task of several pages, its first frame selected.
    TRdfNode* TextTask() {
        // The text needs more than one page, and each page gets a frame.
        EXPECT_TRUE(form->AddTaskFromFile(
            env.Message("m.qvt", u"one two three four five six seven eight nine ten eleven twelve", 40, 12)));
        TRdfNode* text = form->Selected();
        form->Select(text->Child(0));
        return text;
    }
};

TEST(TRdfForm, TheScheduleKindEnablesItsDateAndTimeEdits) {
    Pages p;
    // Ordered so that bit i of a kind's fields belongs to edits[i].
    QLineEdit* const edits[10] = {p->edTaskStartYear, p->edTaskEndYear,  p->edTaskStartMonth,  p->edTaskEndMonth,
                                  p->edTaskStartDay,  p->edTaskEndDay,   p->edTaskStartHour,   p->edTaskEndHour,
                                  p->edTaskStartMinute, p->edTaskEndMinute};
    const struct {
        const char* text;
        // For example 0x3FC sets bits 2 to 9, every edit but the years; 0x300 leaves only the two
        // minute edits.
        int fields;  // bits in the edits' order
    } kinds[7] = {{"Run always", 0x000},     {"Run every year", 0x3FC}, {"Run every month", 0x3F0},
                  {"Run every day", 0x3C0},  {"Run every hour", 0x300}, {"Run on given date and time", 0x3FF},
                  {"Run on given time in given days", 0x3FF}};
    for (int kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE(kinds[kind].text);
        // The combo's index is the stored ScheduleKind, as the next checks show.
        p->cbTaskSchedule->setCurrentIndex(kind);
        EXPECT_EQ(p->cbTaskSchedule->currentText(), kinds[kind].text);
        EXPECT_EQ(Task(p.task).ScheduleKind, kind);
        for (int i = 0; i < 10; ++i) {
            const bool on = kinds[kind].fields & (1 << i);
            EXPECT_EQ(edits[i]->isEnabled(), on) << i;
            if (!on) {
                // Disabled edits are emptied as well.
                EXPECT_TRUE(edits[i]->text().isEmpty()) << i;
            }
        }
    }
    // Enabled edits show the stored values: years in four digits, the rest in two.
    EXPECT_EQ(p->edTaskStartYear->text(), "2000");
    EXPECT_EQ(p->edTaskEndMonth->text(), "12");
    EXPECT_EQ(p->edTaskStartMinute->text(), "00");
    // Changing the kind counts as an edit.
    EXPECT_TRUE(p->Modified());
}

TEST(TRdfForm, RefusedDateAndTimeInputIsReplacedByItsFallback) {
    Pages p;
    // This kind enables all ten edits.
    p->cbTaskSchedule->setCurrentIndex(skDateTime);
    struct Case {
        QLineEdit* TRdfForm::*edit;
        const char* typed;
        const char* shown;
        const char* message;  // empty: none
    } cases[] = {
        {&TRdfForm::edTaskEndHour, "24", "23", "Please input integer 0-23"},
        {&TRdfForm::edTaskStartHour, "7", "07", ""},
        {&TRdfForm::edTaskStartHour, "", "00", ""},  // empty: the fallback, silently
        {&TRdfForm::edTaskStartMonth, "13", "01", "Please input integer 1-12"},
        {&TRdfForm::edTaskEndMonth, "x", "12", "Please input integer 1-12"},
        {&TRdfForm::edTaskEndDay, "32", "31", "Please input integer 1-31"},
        {&TRdfForm::edTaskStartYear, "2100", "2000", "Please input integer 2000-2099"},
        {&TRdfForm::edTaskStartYear, " 2024 ", "2024", ""},
        // An end before the start is refused: the end keeps its year.
        {&TRdfForm::edTaskEndYear, "5", "2099",
         "The End (day 31, month 12, year 5, 23:59) is before the Start (day 1, month 1, year 2024, 00:00)."},
        {&TRdfForm::edTaskStartYear, "5", "0005", ""},  // accepted from 0
        {&TRdfForm::edTaskEndMinute, "60", "59", "Please input integer 0-59"},
    };
    // A refused entry falls back in the edit's own direction: a start to its lowest value (hour
    // 00, month 01, year 2000), an end to its highest (hour 23, month 12, day 31, year 2099).
    // Accepted ones are trimmed and padded, years to four digits and the rest to two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        p.ExpectTyped(p.form.get()->*c.edit, c.typed, c.shown, c.message);
    }
    // The task holds what each edit last showed.
    const TRdfTask& t = Task(p.task);
    EXPECT_EQ(t.EndTime.Hour, 23);
    EXPECT_EQ(t.StartTime.Hour, 0);
    EXPECT_EQ(t.StartDate.Month, 1);
    EXPECT_EQ(t.EndDate.Month, 12);
    EXPECT_EQ(t.StartDate.Year, 5);
    EXPECT_EQ(t.EndDate.Year, 2099);
    EXPECT_EQ(t.EndTime.Minute, 59);

    // Letters never get into the edits.
    p->edTaskStartDay->setText("");
    // The edit takes digits only as keys arrive, so the letter is dropped.
    QTest::keyClicks(p->edTaskStartDay, "1a2");
    EXPECT_EQ(p->edTaskStartDay->text(), "12");
}

TEST(TRdfForm, DateEditsFollowTheProgramLocale) {
    const struct {
        int locale;
        // Start edits in the order they must appear from left to right.
        std::vector<QLineEdit* TRdfForm::*> order;
    } cases[] = {
        {1033, {&TRdfForm::edTaskStartMonth, &TRdfForm::edTaskStartDay, &TRdfForm::edTaskStartYear}},
        {2052, {&TRdfForm::edTaskStartYear, &TRdfForm::edTaskStartMonth, &TRdfForm::edTaskStartDay}},
        {2057, {&TRdfForm::edTaskStartDay, &TRdfForm::edTaskStartMonth, &TRdfForm::edTaskStartYear}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        Pages p(c.locale);
        // Shown and laid out, since positions mean something only once the window is arranged.
        p->resize(900, 600);
        p->show();
        p->Select(p.task);
        QApplication::processEvents();
        int x = -1;
        for (auto edit : c.order) {
            // mapTo gives each edit's left edge in the window's coordinates, so edits in different
            // groups compare.
            const int at = (p.form.get()->*edit)->mapTo(p.form.get(), QPoint(0, 0)).x();
            EXPECT_GT(at, x);
            x = at;
        }
    }
}

TEST(TRdfForm, TaskControlsStoreIntoTheTask) {
    Pages p;
    p->WeekDayBoxes[0]->setChecked(false);  // Sunday
    // From all seven bits, 127, clearing Sunday's bit 0 leaves 126.
    EXPECT_EQ(Task(p.task).Weekdays, 126);
    p->XGapBox->setCurrentIndex(1);
    p->YGapBox->setCurrentIndex(2);
    p->RightBox->setCurrentIndex(3);
    p->BottomBox->setCurrentIndex(4);
    p->GapBox->setCurrentIndex(5);
    const TRdfTask& t = Task(p.task);
    // Each box stores its index: left 1, top 2, right 3, bottom 4, so 1 + 20 + 300 + 4000 = 4321;
    // GapBox's index 5 becomes BorderWidth.
    EXPECT_EQ(t.MarginLeft + 10 * t.MarginTop + 100 * t.MarginRight + 1000 * t.MarginBottom, 4321);
    EXPECT_EQ(t.BorderWidth, 5u);

    // Disabling the task greys the schedule controls; enabling it restores them.
    p->chkDisable->setChecked(true);
    EXPECT_TRUE(Task(p.task).Disabled);
    EXPECT_FALSE(p->cbTaskSchedule->isEnabled());
    EXPECT_FALSE(p->gbTaskWeekDays->isEnabled());
    EXPECT_FALSE(p->edTaskStartMinute->isEnabled());
    p->chkDisable->setChecked(false);
    EXPECT_TRUE(p->cbTaskSchedule->isEnabled());
    EXPECT_FALSE(p->cbPriority->isEnabled());  // top-level: no priority

    // The border colour comes from the sign colour type's picker (type 8: the system dialog).
    p.script.AnswerColorDialog({true, 0x123456, {}});
    // The scripted colour dialog answers in place of the user.
    p->ChooseColor();
    EXPECT_EQ(Task(p.task).BorderColor, 0x123456u);
    EXPECT_EQ(p->FrameColorPanel->Color(), 0x123456u);
    EXPECT_TRUE(p->Modified());
}

TEST(TRdfForm, PausesShowTheNearestItemAndStoreItsValue) {
    // A pause shows the nearest item, a tie going to the larger: 149 shows 100 ms and 150 shows
    // 200 ms; 45000, halfway between 30 seconds and a minute, shows 1 minute; 1200000, halfway
    // between 10 and 30 minutes, shows 30 minutes. Any positive pause shows at least 100 ms.
    const struct {
        int32_t pause;
        const char* item;
    } cases[] = {{-1, "(stop)"},          {0, "(no pause)"},  {1, "100 milliseconds"}, {149, "100 milliseconds"},
                 {150, "200 milliseconds"}, {1400, "1 second"}, {1500, "2 seconds"},       {44999, "30 seconds"},
                 {45000, "1 minute"},      {1199999, "10 minutes"}, {1200000, "30 minutes"}};
    Pages p;
    TRdfNode* frame = p.task->Child(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause);
        Frame(frame).Duration = c.pause;
        // Selecting again re-reads the frame, so each case is shown afresh.
        p->Select(frame);
        EXPECT_EQ(p->cbFramePause->currentText().toStdString(), c.item);
    }
    // Item order: "(no pause)" first, "(stop)" second, then rising times; PauseItemOf maps each
    // value back to its own item.
    const int32_t stored[18] = {0,    -1,   100,   200,   300,   500,    1000,   2000,   3000,
                                5000, 8000, 10000, 20000, 30000, 60000, 300000, 600000, 1800000};
    for (int i = 0; i < 18; ++i) {
        p->cbFramePause->setCurrentIndex(i);
        EXPECT_EQ(Frame(frame).Duration, stored[i]) << i;
        EXPECT_EQ(TRdfForm::PauseItemOf(stored[i]), i);
    }
}

TEST(TRdfForm, SpeedButtonsAndSpeedBytesMapBothWays) {
    // The speed byte each button 1 to 8 stores: odd bytes on buttons 1 to 4, even ones on 5 to 8.
    const uint8_t bytes[8] = {15, 9, 3, 1, 0, 2, 6, 14};
    for (int button = 1; button <= 8; ++button) {
        EXPECT_EQ(TRdfForm::SpeedOfButton(button), bytes[button - 1]);
        EXPECT_EQ(TRdfForm::ButtonOfSpeed(bytes[button - 1]), button);
    }
    // The button shown for each speed byte 0 to 16; bytes that no button stores still pick one,
    // and 16 and 200 fall back to button 5, byte 0's.
    const int shown[17] = {5, 4, 6, 3, 6, 2, 7, 2, 7, 2, 7, 1, 8, 1, 8, 1, 5};
    for (int speed = 0; speed <= 16; ++speed) EXPECT_EQ(TRdfForm::ButtonOfSpeed(static_cast<uint8_t>(speed)), shown[speed]) << speed;
    EXPECT_EQ(TRdfForm::ButtonOfSpeed(200), 5);

    Pages p;
    TRdfNode* frame = p.task->Child(0);
    Frame(frame).EntryMethod = {ekSlide, 4, 9};  // an unknown direction shows "Move Left"
    p->Select(frame);
    // Speed 4 shows button 6, as the table above gives.
    EXPECT_EQ(p->InSpeedButtons->checkedId(), 6);
    // In-direction ids start at 11, and button 12 saves Param 1 while 16 stores 5, so an id is 11
    // above its Param; the unknown 9 shows 11.
    EXPECT_EQ(p->InDirectionButtons->checkedId(), 11);
    EXPECT_TRUE(p->InDirectionButtons->button(13)->isEnabled());
    // Button 8 stores byte 14, as the table gives.
    p->InSpeedButtons->button(8)->click();
    p->InDirectionButtons->button(16)->click();
    EXPECT_EQ(Frame(frame).EntryMethod.Speed, 14);
    EXPECT_EQ(Frame(frame).EntryMethod.Param, 5);
    EXPECT_EQ(p->InSpeedButtons->button(8)->toolTip(), "Highest");
    EXPECT_FALSE(p->OutSpeedButtons->button(21)->isEnabled());  // exit "None"
    p->cbFrameMethodOut->setCurrentText("Slide");
    // Out ids run 20 above the in ones: speed 21 is button 1, byte 15.
    p->OutSpeedButtons->button(21)->click();
    p->OutDirectionButtons->button(33)->click();
    EXPECT_EQ(Frame(frame).ExitMethod.Speed, 15);
    EXPECT_EQ(Frame(frame).ExitMethod.Param, edUp);

    // Immediate takes no speed; only Slide, Cover and Roll take a direction.
    p->cbFrameMethodIn->setCurrentText("Immediate");
    EXPECT_EQ(Frame(frame).EntryMethod.Kind, ekImmediate);
    EXPECT_FALSE(p->InSpeedButtons->button(1)->isEnabled());
    p->cbFrameMethodIn->setCurrentText("Wave");
    EXPECT_EQ(Frame(frame).EntryMethod.Kind, ekWave);
    EXPECT_TRUE(p->InSpeedButtons->button(1)->isEnabled());
    EXPECT_FALSE(p->InDirectionButtons->button(11)->isEnabled());
    p->cbFrameMethodOut->setCurrentText("As method in");
    EXPECT_EQ(Frame(frame).ExitMethod.Kind, ekAsMethodIn);
    EXPECT_FALSE(p->OutSpeedButtons->button(21)->isEnabled());
    p->cbFrameMethodOut->setCurrentText("PacMan");
    EXPECT_EQ(Frame(frame).ExitMethod.Kind, ekPacMan);
    EXPECT_EQ(p->cbFrameMethodIn->count(), 17);
    // The exit list holds fewer kinds than the entry list.
    EXPECT_EQ(p->cbFrameMethodOut->count(), 13);
}

TEST(TRdfForm, ShowingAFrameStoresWhatItsListsShowWithoutCountingAsAnEdit) {
    Pages p;
    TRdfNode* frame = p.task->Child(0);
    // Kinds 0 and 33 are shown as "Auto" and "None", and showing the frame writes those kinds
    // back.
    Frame(frame).EntryMethod.Kind = 0;   // shown as "Auto"
    Frame(frame).ExitMethod.Kind = 33;   // unknown: shown as "None"
    // Sent is set first: storing what the lists show clears it, yet Modified stays false.
    p->MarkSent();
    p->Select(frame);
    EXPECT_EQ(p->cbFrameMethodIn->currentText(), "Auto");
    EXPECT_EQ(Frame(frame).EntryMethod.Kind, ekAuto);
    EXPECT_EQ(Frame(frame).ExitMethod.Kind, ekNone);
    EXPECT_FALSE(p->Sent());
    EXPECT_FALSE(p->Modified());
    EXPECT_EQ(p->ActivePage(), "Frame");
    EXPECT_FALSE(p->chkRotate->isEnabled());  // a picture task does not rotate
}

TEST(TRdfForm, StripGapsConvertBetweenPercentAndPixels) {
    Pages p;
    TRdfNode* text = p.StripTask();
    EXPECT_EQ(p->labRotateGap->text(), "Gap Width");
    // Percent at first: 50.
    EXPECT_EQ(p->edRotateGapWidth->text(), "50");
    p->cbRotateGapUnit->setCurrentIndex(1);  // 50 percent of 128 pixels
    EXPECT_EQ(p->edRotateGapWidth->text(), "64");
    EXPECT_EQ(Task(text).GapX, 64);
    EXPECT_EQ(Task(text).GapXUnit, 1);
    p->cbRotateGapUnit->setCurrentIndex(0);
    EXPECT_EQ(p->edRotateGapWidth->text(), "50");
    EXPECT_EQ(Task(text).GapXUnit, 0);

    // The typed 500 is not taken as a percentage, and GapX stays 50.
    QTest::keyClicks(p->edRotateGapWidth, "0");  // "500", typed: no percentage
    EXPECT_EQ(Task(text).GapX, 50);
    p->edRotateGapWidth->setText("wide");
    p->cbRotateGapUnit->setCurrentIndex(1);  // not a number: 50 percent
    EXPECT_EQ(Task(text).GapX, 64);
    Task(text).Width = 0;  // a width of 0 counts as 1
    p->cbRotateGapUnit->setCurrentIndex(0);
    // 64 pixels over a width counted as 1 is far past 100 percent; the gap is held at 100.
    EXPECT_EQ(Task(text).GapX, 100);

    // Upwards the height counts, with its own gap.
    Task(text).Height = 30;
    p->RotateUpSpeedButton->click();
    EXPECT_EQ(Task(text).TaskKind, tkTextScrollUp);
    EXPECT_EQ(p->labRotateGap->text(), "Gap Height");
    p->cbRotateGapUnit->setCurrentIndex(1);
    // 50 percent of the height 30 gives 15.
    EXPECT_EQ(Task(text).GapY, 15);
    EXPECT_EQ(Task(text).GapYUnit, 1);
}

TEST(TRdfForm, RotationOnAndOffRestoresThePageEffects) {
    Pages p;
    TRdfNode* text = p.TextTask();
    // The page count before rotation, to compare once it is undone.
    const size_t pages = text->Count();
    ASSERT_GE(pages, 2u);
    Frame(text->Child(0)).EntryMethod = {ekCover, 3, edDown};
    Frame(text->Child(1)).Duration = 8000;
    Frame(text->Child(1)).ExitMethod = {ekRandom, 0, 0};
    Frame(text->Child(0)).ExitMethod = {ekSlide, 14, edUp};
    // What every page holds before the strip, as the bytes of its record.
    auto records = [&text] {
        std::vector<std::vector<uint8_t>> all;
        for (size_t i = 0; i < text->Count(); ++i) {
            platform::MemoryStream stream;
            Frame(text->Child(i)).WriteToStream(stream);
            all.push_back(stream.Bytes());
        }
        return all;
    };
    p->Select(text->Child(1));  // showing it stores what its lists show
    const auto before = records();

    // Rotation puts the page effects aside and lays the message out as a strip: each strip page
    // becomes a frame that slides in, with no exit and no pause.
    p->chkRotate->setChecked(true);
    const TRdfTask& t = Task(text);
    EXPECT_EQ(t.TaskKind, tkTextScrollLeft);
    // The strip's message is registered among the sources.
    EXPECT_GE(p->Schedule().Sources().IndexOfMessageDir(t.SourceFile, true, 0), 0);
    TRdfTextSource strip;
    // Lays out the same message apart, with the 50 percent gap in pixels, to check the frame count
    // and widths.
    strip.Load(p->Schedule().Sources().GetMessagePath(t.SourceFile, true, 0), true, 0, StripGapPixels(50, 0, t.Width));
    ASSERT_EQ(static_cast<int>(text->Count()), strip.PageCount());
    for (int i = 0; i < strip.PageCount(); ++i) {
        const TRdfFrame& f = Frame(text->Child(static_cast<size_t>(i)));
        EXPECT_EQ(f.EntryMethod.Kind, ekSlide);
        EXPECT_EQ(f.ExitMethod.Kind, ekNone);
        EXPECT_EQ(f.Duration, 0);
        EXPECT_EQ(f.Width, strip.PageWidth(i));
    }
    EXPECT_EQ(p->Selected(), text->Child(1));  // the same place
    EXPECT_FALSE(p->cbFrameMethodIn->isEnabled());
    EXPECT_TRUE(p->edRotateGapWidth->isEnabled());

    // Unrotating brings back the page count and every page's effects byte for byte, then empties
    // the saved frames.
    p->chkRotate->setChecked(false);
    EXPECT_EQ(t.TaskKind, tkTextPages);
    ASSERT_EQ(text->Count(), pages);
    EXPECT_EQ(Frame(text->Child(0)).EntryMethod.Kind, ekCover);
    EXPECT_EQ(Frame(text->Child(0)).EntryMethod.Speed, 3);
    EXPECT_EQ(Frame(text->Child(0)).EntryMethod.Param, edDown);
    EXPECT_EQ(Frame(text->Child(1)).Duration, 8000);
    EXPECT_EQ(Frame(text->Child(1)).ExitMethod.Kind, ekRandom);
    EXPECT_EQ(records(), before) << "each page holds again what it held";
    EXPECT_TRUE(t.Frames.Items.empty());
    EXPECT_TRUE(p->Modified());

    // Off again without saved frames: one frame per page with fresh effects.
    p->chkRotate->setChecked(true);
    p->chkRotate->setChecked(false);
    Frame(text->Child(0)).EntryMethod = {};
    p->chkRotate->setChecked(true);
    p->Select(text->Child(0));
    // A fresh strip shows the left scroll button checked on its first frame.
    EXPECT_EQ(p->RotateLeftSpeedButton->isChecked(), true);
}

// The strip's gap takes 1-100 percent or 1-65535 pixels; other text typed is refused when
// the edit is left, naming the range, and the edit shows the stored gap again.
TEST(TRdfForm, AGapOutsideItsUnitsRangeIsRefusedNamingTheRange) {
    Pages p;
    TRdfNode* text = p.StripTask();
    struct Case {
        int unit;  // 0 percent, 1 pixels
        const char* typed;
        int stored;
        const char* message;  // empty: none
    } cases[] = {
        {0, "99999", 50, "Please input integer 1-100"}, {0, "101", 50, "Please input integer 1-100"},
        {0, "0", 50, "Please input integer 1-100"},     {0, "-5", 50, "Please input integer 1-100"},
        {0, "100", 100, ""},                             {0, "", 100, ""},
        {1, "65536", 64, "Please input integer 1-65535"}, {1, "65535", 65535, ""},
        {1, "1", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit ? "pixels " : "percent ") + c.typed);
        // Only the first pixel case switches units; its text is set so the conversion lands on a
        // known value, 64, which the refused 65536 then keeps.
        if (p->cbRotateGapUnit->currentIndex() != c.unit) {
            p->edRotateGapWidth->setText(c.unit ? "50" : "64");
            p->cbRotateGapUnit->setCurrentIndex(c.unit);  // 50 percent of the task's 128: 64
        }
        const size_t boxes = p.script.MessageBoxes().size();
        // Selected, so the keys replace the text.
        p->edRotateGapWidth->selectAll();
        QTest::keyClicks(p->edRotateGapWidth, c.typed);
        // keyClicks with no text types nothing, so the edit is cleared by hand.
        if (!*c.typed) p->edRotateGapWidth->clear();
        // Checks and stores as leaving the edit would; a refused or empty entry keeps the stored
        // gap and shows it again.
        p->GapEditExit();
        EXPECT_EQ(Task(text).GapX, c.stored);
        EXPECT_EQ(Task(text).GapXUnit, c.unit);
        EXPECT_EQ(p->edRotateGapWidth->text().toInt(), c.stored);
        if (*c.message) {
            ASSERT_EQ(p.script.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(p.script.MessageBoxes().back().text, c.message);
        } else {
            EXPECT_EQ(p.script.MessageBoxes().size(), boxes);
        }
    }
}

// A run window the sign cannot follow is refused, naming the field: a date that does not
// exist, an end before its start. Daily windows may run over midnight, yearly ones over the
// year's end.
TEST(TRdfForm, ARunWindowThatDoesNotExistOrEndsBeforeItStartsIsRefused) {
    Pages p;
    struct Case {
        int kind;
        QLineEdit* TRdfForm::*edit;
        const char* typed;
        const char* shown;
        const char* message;  // empty: taken
    } cases[] = {
        {skDateTime, &TRdfForm::edTaskStartMonth, "2", "02", ""},
        {skDateTime, &TRdfForm::edTaskStartDay, "31", "01",
         "The Start date (day 31, month 2, year 2000) does not exist."},
        {skDateTime, &TRdfForm::edTaskStartDay, "29", "29", ""},  // 2000 is a leap year
        {skDateTime, &TRdfForm::edTaskStartYear, "2001", "2000",
         "The Start date (day 29, month 2, year 2001) does not exist."},
        {skDateTime, &TRdfForm::edTaskEndYear, "1999", "2099",
         "The End (day 31, month 12, year 1999, 23:59) is before the Start (day 29, month 2, year 2000, 00:00)."},
        {skDateTime, &TRdfForm::edTaskEndDay, "0", "31", "The End date (day 0, month 12, year 2099) does not exist."},
        {skDateTime, &TRdfForm::edTaskStartHour, "10", "10", ""},
        {skDateTime, &TRdfForm::edTaskEndYear, "2000", "2000", ""},
        {skDateTime, &TRdfForm::edTaskEndDay, "29", "29", ""},
        {skDateTime, &TRdfForm::edTaskEndMonth, "02", "02", ""},  // the same day, 10:00 to 23:59
        {skDateTime, &TRdfForm::edTaskEndHour, "9", "23",
         "The End (day 29, month 2, year 2000, 09:59) is before the Start (day 29, month 2, year 2000, 10:00)."},
        {skTimeInDays, &TRdfForm::edTaskEndHour, "9", "09", ""},  // every day from 10:00 over midnight
        {skTimeInDays, &TRdfForm::edTaskEndDay, "28", "29",
         "The End date (day 28, month 2, year 2000) is before the Start date (day 29, month 2, year 2000)."},
        {skEveryYear, &TRdfForm::edTaskEndMonth, "1", "01", ""},  // from 29 February over the year's end
        {skEveryYear, &TRdfForm::edTaskStartDay, "30", "29", "The Start date (day 30, month 2) does not exist."},
        {skEveryMonth, &TRdfForm::edTaskStartDay, "0", "29", "The Start date (day 0) does not exist."},
        {skEveryMonth, &TRdfForm::edTaskStartDay, "31", "31", ""},
    };
    // The cases run in order on one task, each building on the last: the start moves to 29
    // February 2000 at 10:00 and the end to the same day; then daily, yearly and monthly kinds
    // follow, whose messages leave out the year or month they ignore.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ": " + c.typed);
        if (p->cbTaskSchedule->currentIndex() != c.kind) p->cbTaskSchedule->setCurrentIndex(c.kind);
        p.ExpectTyped(p.form.get()->*c.edit, c.typed, c.shown, c.message);
        // After every case, refused or not, the stored window has no fault.
        EXPECT_EQ(Task(p.task).WindowFault(), TRdfTask::wfNone);
    }

    // Day 31 of every month runs; as a date of 2000 it does not exist: choosing the kind
    // says so, and the schedule is not sent while it stands.
    const size_t boxes = p.script.MessageBoxes().size();
    // Set directly, past the edits: day 31 from the monthly case becomes 31 April, which does not
    // exist.
    Task(p.task).StartDate.Month = 4;
    p->cbTaskSchedule->setCurrentIndex(skDateTime);
    // Choosing the kind reports the fault yet still sets the kind.
    ASSERT_EQ(p.script.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(p.script.MessageBoxes().back().text, "The Start date (day 31, month 4, year 2000) does not exist.");
    // Focus goes to the faulty edit when the window is active.
    EXPECT_TRUE(p->edTaskStartDay->hasFocus() || !p->isActiveWindow());
    EXPECT_EQ(Task(p.task).ScheduleKind, skDateTime);
    // BEFORESEND returns 1 to hold the send, names the task before the message and selects that
    // task.
    EXPECT_EQ(platform::SendMessage(p->Handle(), WM_DOC_BEFORESEND), 1);
    ASSERT_EQ(p.script.MessageBoxes().size(), boxes + 2);
    EXPECT_EQ(p.script.MessageBoxes().back().text,
              p.task->Name + ": The Start date (day 31, month 4, year 2000) does not exist.");
    EXPECT_EQ(p->Selected(), p.task);
    // Put right, it goes: while it stands, what is typed is taken.
    p.Type(p->edTaskStartDay, "30");
    // Start 30 April 2000 against an end of 29 February 2000: taken without a box, yet a fault
    // remains.
    EXPECT_EQ(Task(p.task).WindowFault(), TRdfTask::wfEndBeforeStart);  // the end is 29 February
    p.Type(p->edTaskEndDay, "28");
    p.Type(p->edTaskEndYear, "2001");
    // No box was raised while the fault stood.
    EXPECT_EQ(p.script.MessageBoxes().size(), boxes + 2);
    EXPECT_EQ(Task(p.task).WindowFault(), TRdfTask::wfNone);
    // With no fault, BEFORESEND returns 0 and the schedule may go.
    EXPECT_EQ(platform::SendMessage(p->Handle(), WM_DOC_BEFORESEND), 0);
}

TEST(TRdfForm, DuplicateFrameSettingsCopiesTheChosenParts) {
    Pages p;
    p->Select(p.task);
    // Two more 4 x 4 frames, so the task has three.
    for (int i = 0; i < 2; ++i) p->AddFrameFromFile(p.env.Picture("b" + std::to_string(i) + ".bmp", 4, 4, 0xFF));
    ASSERT_EQ(p.task->Count(), 3u);
    TRdfFrame& from = Frame(p.task->Child(0));
    from.EntryMethod = {ekShutter, 6, 0};
    from.ExitMethod = {ekExplode, 2, 0};
    from.Duration = 500;
    p->Select(p.task->Child(0));
    p->MarkSent();
    p->SetModified(false);
    ModalAnswers answers;
    // Runs when the copy dialog opens: the source frame, item 0, cannot be chosen and the others
    // start checked; the answer unchecks frame 2 and the exit method, then confirms.
    answers.Then<TCopyFrameDlg>([](TCopyFrameDlg& d) {
        EXPECT_EQ(d.windowTitle(), "a : duplicate frame settings");
        EXPECT_EQ(d.Edit1->text(), "Frame1");
        ASSERT_EQ(d.CheckListBox1->count(), 3);
        EXPECT_FALSE(d.CheckListBox1->item(0)->flags() & Qt::ItemIsEnabled);
        EXPECT_EQ(d.CheckListBox1->item(1)->checkState(), Qt::Checked);
        d.CheckListBox1->item(2)->setCheckState(Qt::Unchecked);
        d.cbCopyMetOut->setChecked(false);
        d.OKButton->click();
    });
    p->btnDuplicateFrame->click();
    // The queued answer was used.
    EXPECT_EQ(answers.Pending(), 0u);
    EXPECT_EQ(Frame(p.task->Child(1)).EntryMethod.Kind, ekShutter);
    EXPECT_EQ(Frame(p.task->Child(1)).EntryMethod.Speed, 6);
    // The exit was not copied, so frame 1 keeps None; entry and pause were copied.
    EXPECT_EQ(Frame(p.task->Child(1)).ExitMethod.Kind, ekNone);
    EXPECT_EQ(Frame(p.task->Child(1)).Duration, 500);
    EXPECT_EQ(Frame(p.task->Child(2)).EntryMethod.Kind, ekAuto);  // unchecked
    EXPECT_TRUE(p->Modified());
    // Unlike showing a frame, which clears the sent flag.
    EXPECT_TRUE(p->Sent());  // duplicating settings leaves the sent flag
}

TEST(TRdfForm, TheActiveAreaMovesMembersWithTheirSequenceAndGrowsIt) {
    Pages p;
    p->AddSequence();
    TRdfNode* sequence = p->Selected();
    Task(sequence).Width = 64;
    Task(sequence).Height = 16;
    // A member at left 8, top 4, inside the 64 x 16 sequence.
    TRdfNode* member = AddTask(*sequence, "m", 8, 4, 16, 8);
    p->RebuildTree(sequence);

    ModalAnswers answers;
    answers.Then<TSetTaskRectDlg>([](TSetTaskRectDlg& d) {
        EXPECT_EQ(d.ComboBox1->currentText(), "Sequence1");  // the top-level items are listed
        EXPECT_EQ(d.ComboBox1->count(), 2);
        // Left 10 and top 6 for the sequence at 0, 0, so its member moves by (10, 6) to (18, 10).
        d.SpinEdit1->setValue(10);
        d.SpinEdit2->setValue(6);
        d.CloseButton->click();
    });
    p->btnChangeActiveArea->click();
    EXPECT_EQ(answers.Pending(), 0u);
    EXPECT_EQ(Task(sequence).Left, 10);
    EXPECT_EQ(Task(member).Left, 18);
    EXPECT_EQ(Task(member).Top, 10);
    EXPECT_EQ(p->edTaskLeft->text(), "10");

    p->Select(member);
    answers.Then<TSetTaskRectDlg>([](TSetTaskRectDlg& d) {
        EXPECT_EQ(d.ComboBox1->currentText(), "m");
        d.SpinEdit3->setValue(100);  // wider than the sequence
        d.SpinEdit2->setValue(2);    // above it
        d.CloseButton->click();
    });
    p->btnChangeActiveArea->click();
    // The sequence grows to hold its member: the top rises to 2 and the height reaches the old
    // bottom, 6 + 16 = 22, giving 20; the width reaches the member's right edge, 18 + 100 = 118,
    // giving 108.
    EXPECT_EQ(Task(sequence).Left, 10);
    EXPECT_EQ(Task(sequence).Top, 2);
    EXPECT_EQ(Task(sequence).Width, 108);
    EXPECT_EQ(Task(sequence).Height, 20);
    EXPECT_TRUE(p->Modified());
}

TEST(TRdfForm, TheRootPageShowsAndStoresTheScreenSize) {
    Pages p;
    p->Select(&p->Schedule().Root());
    EXPECT_EQ(p->ActivePage(), "Root");
    EXPECT_EQ(p->edScreenWidth->text(), "128");
    // Read-only, yet the exit handler stores what is set; its second argument tells width from
    // height.
    EXPECT_TRUE(p->edScreenWidth->isReadOnly());
    p->edScreenWidth->setText("256");
    p->ScreenSizeExit(p->edScreenWidth, true);
    EXPECT_EQ(p->Schedule().Root().Data->Width, 256);
    p->edScreenHeight->setText("tall");
    p->ScreenSizeExit(p->edScreenHeight, false);
    // Not a number: the height keeps 32 and the edit shows it again.
    EXPECT_EQ(p->Schedule().Root().Data->Height, 32);
    EXPECT_EQ(p->edScreenHeight->text(), "32");
}

}  // namespace

namespace {

// A reader of little-endian fields, written apart from the model's own stream code so that
// the bytes are checked against the file layout rather than against themselves.
struct LeReader {
    const std::vector<uint8_t>& b;
    // Read position; every read advances it, and a read past the end throws instead.
    size_t at = 0;
    // Byte i fills bits 8i to 8i + 7, so U(3) over 04 0E 01 gives 0x010E04.
    uint32_t U(int size) {
        if (at + static_cast<size_t>(size) > b.size()) throw std::runtime_error("read past the end");
        uint32_t v = 0;
        for (int i = 0; i < size; ++i) v |= uint32_t(b[at + static_cast<size_t>(i)]) << (8 * i);
        at += static_cast<size_t>(size);
        return v;
    }
    // A two-byte length, then that many raw bytes.
    std::string Str() {
        const uint32_t n = U(2);
        if (at + n > b.size()) throw std::runtime_error("string past the end");
        std::string s(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return s;
    }
    std::vector<uint8_t> Bytes(size_t n) {
        if (at + n > b.size()) throw std::runtime_error("bytes past the end");
        std::vector<uint8_t> v(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return v;
    }
};

// The header both files begin with.
const std::vector<uint8_t> kMagic = {0x8B, 0x52, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

TEST(TRdfForm, WhatThePagesStoreReachesTheSavedFileAndThePlayList) {
    Pages p;
    p->Select(p.task);
    p->cbTaskSchedule->setCurrentText("Run on given time in given days");
    p.Type(p->edTaskStartYear, "2024");
    p.Type(p->edTaskStartMonth, "3");
    p.Type(p->edTaskStartDay, "15");
    p.Type(p->edTaskEndHour, "24");  // refused: 23
    p.Type(p->edTaskStartMinute, "30");
    p->WeekDayBoxes[6]->setChecked(false);  // Saturday
    p->XGapBox->setCurrentIndex(1);
    p->YGapBox->setCurrentIndex(2);
    p->RightBox->setCurrentIndex(3);
    p->BottomBox->setCurrentIndex(4);
    p->GapBox->setCurrentIndex(5);
    p.script.AnswerColorDialog({true, 0x123456, {}});
    p->ChooseColor();
    p->chkDisable->setChecked(true);

    TRdfNode* frame = p.task->Child(0);
    p->Select(frame);
    p->cbFrameMethodIn->setCurrentText("Slide");
    p->InSpeedButtons->button(8)->click();
    p->InDirectionButtons->button(12)->click();  // "Move Right"
    p->cbFrameMethodOut->setCurrentText("As method in");
    p->cbFramePause->setCurrentText("5 seconds");
    const std::string file = p.env / "pages.rdf";
    p->SaveToFile(file);

    // The schedule file.
    const std::vector<uint8_t> rdf = platform::ReadFileBytes(file);
    LeReader r{rdf};
    EXPECT_EQ(r.Bytes(8), kMagic);
    EXPECT_EQ(r.U(4), 0x01230000u);
    ASSERT_EQ(r.U(4), 1u);  // one source: the picture
    r.Str();
    // Skips a string, then a block whose four-byte length comes first.
    r.Bytes(r.U(4));
    EXPECT_EQ(r.U(4), 0u);  // not scrolling
    r.U(1);
    EXPECT_EQ(r.Str(), "KVT Sign");
    EXPECT_EQ(r.U(2), 0u);
    EXPECT_EQ(r.U(2), 128u);
    EXPECT_EQ(r.U(2), 32u);
    EXPECT_EQ(r.Str(), p.task->Name);
    EXPECT_EQ(r.U(2), 1u);  // a task
    EXPECT_EQ(r.U(1), 0u);  // picture pages
    EXPECT_EQ(r.U(1), 6u);
    // Times put the hour in the third byte, then minute and second: 0x17, 0x3B, 0x3A are 23, 59,
    // 58.
    EXPECT_EQ(r.U(4), 0x001E00u);    // 00:30:00
    EXPECT_EQ(r.U(4), 0x173B3Au);    // 23:59:58
    // Dates put the year in the top two bytes, then month and day: 0x07E8 is 2024, 0x03 March,
    // 0x0F the 15th.
    EXPECT_EQ(r.U(4), 0x07E8030Fu);  // 15-3-2024
    EXPECT_EQ(r.U(4), 0x08330C1Fu);  // 31-12-2099
    // Every weekday but Saturday's bit 6: 127 - 64 = 63.
    EXPECT_EQ(r.U(1), 63u);
    r.Bytes(8);  // the active area
    r.Str();
    EXPECT_EQ(r.U(4), 0u);  // no saved frames
    EXPECT_EQ(r.U(1), 1u);  // disabled
    EXPECT_EQ(r.U(1), 1u);  // "Normal"
    EXPECT_EQ(r.U(2), 50u);
    EXPECT_EQ(r.U(2), 0u);
    // One byte per side, left lowest: the box indices 1 to 4.
    EXPECT_EQ(r.U(4), 0x04030201u);  // thickness left, top, right, bottom
    EXPECT_EQ(r.U(4), 5u);           // margin
    EXPECT_EQ(r.U(4), 0x123456u);
    EXPECT_EQ(r.U(1), 0u);
    EXPECT_EQ(r.U(2), 50u);
    EXPECT_EQ(r.U(2), 0u);
    EXPECT_EQ(r.Str(), frame->Name);
    EXPECT_EQ(r.U(2), 2u);  // a frame
    EXPECT_EQ(r.U(2), 0u);  // a picture page
    r.Str();
    EXPECT_EQ(r.U(2), 0u);
    EXPECT_EQ(r.U(3), 0x010E04u);  // Slide, speed byte 14, right
    EXPECT_EQ(r.U(3), 1u);         // as method in
    EXPECT_EQ(r.U(4), 5000u);
    r.U(4);
    EXPECT_EQ(r.Str(), "");  // end of the task
    EXPECT_EQ(r.Str(), "");  // end of the root
    // Every byte of the file was read.
    EXPECT_EQ(r.at, rdf.size());

    // The play list.
    platform::MemoryStream stream;
    p->WriteAutorunRdf(p->Schedule().Root(), stream);
    const std::vector<uint8_t>& list = stream.Bytes();
    // A 28-byte header, one 68-byte task record and one 56-byte frame record.
    ASSERT_EQ(list.size(), 28u + 68 + 56);
    LeReader l{list};
    EXPECT_EQ(l.Bytes(8), kMagic);
    EXPECT_EQ(l.U(4), 16u);
    EXPECT_EQ(l.U(4), 0x01230000u);
    EXPECT_EQ(l.U(4), 1u);
    EXPECT_EQ(l.U(4), 68u);
    // The header carries both record sizes.
    EXPECT_EQ(l.U(4), 56u);
    EXPECT_EQ(l.U(4), 6u);  // schedule kind, image pages
    EXPECT_EQ(l.U(4), 1u);
    EXPECT_EQ(l.U(4), 0x001E00u);
    EXPECT_EQ(l.U(4), 0x173B3Au);
    EXPECT_EQ(l.U(4), 0x07E8030Fu);
    EXPECT_EQ(l.U(4), 0x08330C1Fu);
    EXPECT_EQ(l.U(4), 63u);
    EXPECT_EQ(l.U(4), 0u);
    l.Bytes(16);
    EXPECT_EQ(l.U(4), 1u);  // disabled
    EXPECT_EQ(l.U(4), 1u);
    EXPECT_EQ(l.U(4), 0x04030201u);
    EXPECT_EQ(l.U(4), 5u);
    EXPECT_EQ(l.U(4), 0x123456u);
    // The frame record opens with a 12-byte file name padded with zeros.
    EXPECT_EQ(std::string(list.begin() + 28 + 68, list.begin() + 28 + 68 + 12), std::string("0000.png\0\0\0\0", 12));
    l.Bytes(12);
    EXPECT_EQ(l.U(4), 4u);
    // Button "8" on Slide to the right: step 8, mark 128, 20 ms, direction 1, level 15.
    const std::vector<uint8_t> entry = {8, 128, 20, 0, 1, 0, 0, 0, 0, 15, 0, 0};
    EXPECT_EQ(l.Bytes(12), entry);
    EXPECT_EQ(l.U(4), 1u);
    std::vector<uint8_t> exit = entry;
    // "As method in" repeats the entry with a single byte changed.
    exit[8] = 1;
    EXPECT_EQ(l.Bytes(12), exit);
    EXPECT_EQ(l.U(4), 5000u);
    EXPECT_EQ(l.U(4), 0u);  // image pages carry no piece size
    EXPECT_EQ(l.U(4), 0u);
}

TEST(TRdfForm, AReopenedStripSendsTheSamePlayList) {
    // 0 scrolls left, 1 scrolls up.
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        Pages p;
        TRdfNode* text = p.TextTask();
        p->chkRotate->setChecked(true);
        if (direction == 1) p->RotateUpSpeedButton->click();
        ASSERT_EQ(Task(text).TaskKind, direction ? tkTextScrollUp : tkTextScrollLeft);
        ASSERT_GT(text->Count(), 1u);
        const std::string file = p.env / "strip.rdf";
        p->SaveToFile(file);
        platform::MemoryStream before;
        p->WriteAutorunRdf(p->Schedule().Root(), before);

        // Opened as the program opens it: the strip is cut again from its message.
        TMainFormStandIn main;
        TRdfForm other(main);
        other.SetFileName(file);
        // WM_DOC_LOAD returns 1 on a successful load.
        ASSERT_EQ(platform::SendMessage(other.Handle(), WM_DOC_LOAD), 1);
        platform::MemoryStream after;
        other.WriteAutorunRdf(other.Schedule().Root(), after);
        const auto& a = after.Bytes();
        const auto& b = before.Bytes();
        // Finds the first differing byte, so a failure shows where the two lists part.
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        EXPECT_EQ(at, b.size()) << "sizes " << a.size() << " " << b.size() << " after " << (at < a.size() ? a[at] : -1) << " before " << (at < b.size() ? b[at] : -1);
    }
}

TEST(TRdfForm, PageEffectsSavedWithAStripComeBackAfterReopening) {
    Pages p;
    TRdfNode* text = p.TextTask();
    const size_t pages = text->Count();
    p->cbFrameMethodIn->setCurrentText("Cover");
    p->cbFramePause->setCurrentText("5 seconds");
    p->chkRotate->setChecked(true);
    const std::string file = p.env / "saved.rdf";
    p->SaveToFile(file);

    TMainFormStandIn main;
    TRdfForm other(main);
    other.SetFileName(file);
    ASSERT_EQ(platform::SendMessage(other.Handle(), WM_DOC_LOAD), 1);
    // Child 1 of the root: the text task follows the fixture's picture task.
    TRdfNode* reopened = other.Schedule().Root().Child(1);
    ASSERT_EQ(Task(reopened).TaskKind, tkTextScrollLeft);
    other.Select(reopened->Child(0));
    // Unrotating the reopened strip brings back the Cover entry and 5-second pause saved with it.
    other.chkRotate->setChecked(false);
    reopened = other.Schedule().Root().Child(1);
    ASSERT_EQ(reopened->Count(), pages);
    EXPECT_EQ(Frame(reopened->Child(0)).EntryMethod.Kind, ekCover);
    EXPECT_EQ(Frame(reopened->Child(0)).Duration, 5000);
    EXPECT_EQ(Task(reopened).TaskKind, tkTextPages);
}
