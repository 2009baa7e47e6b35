// The "Task", "Frame" and "Root" pages of the schedule window: every control writes straight
// into the selected task, sequence, frame or the root.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "platform/ui/dialog_hook.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/editors/color_panel.h"
#include "signsoft/editors/color_pickers.h"
#include "signsoft/editors/copy_frame_dlg.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/editors/preview_effects.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/rdf_preview.h"
#include "signsoft/editors/rdf_text_source.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// An edit that takes digits and control keys only.
class TDigitEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        // A printable key that is not a digit is swallowed; Ctrl combinations and control keys
        // such as Backspace or the arrows pass. Pasted text is not filtered here, so
        // DateTimeEditExit still parses the text and checks its range.
        if (!text.isEmpty() && text[0].isPrint() && !text[0].isDigit() && !(event->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// The entry and exit lists: item texts and the effect ids behind them.
const std::array<const char*, 17> kEntryTexts = {"Auto",   "Immediate",        "Slide",   "Cover",   "Roll",   "Interlaced Slide",
                                                 "Interlaced Roll", "Shutter", "Jump",    "Snow",    "Random", "Shoot",
                                                 "Explode", "Twinkle",         "Flash",   "PacMan",  "Wave"};
// Parallel to kEntryTexts: the combo item index selects the id. Item 0 "Auto" stores 2, and
// "Wave", the last item, stores 20; ids 18 and 19 have no item.
const std::array<int, 17> kEntryIds = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20};
const std::array<const char*, 13> kExitTexts = {"None",   "As method in",     "Auto",            "Immediate", "Slide",
                                                "Cover",  "Roll",             "Interlaced Slide", "Interlaced Roll",
                                                "Shutter", "Random",          "Explode",         "PacMan"};
// Parallel to kExitTexts: "None" stores 0, "As method in" 1, and the last item "PacMan" 17.
const std::array<int, 13> kExitIds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 14, 17};

const std::array<const char*, 18> kPauseTexts = {
    "(no pause)", "(stop)",     "100 milliseconds", "200 milliseconds", "300 milliseconds", "500 milliseconds",
    "1 second",   "2 seconds",  "3 seconds",        "5 seconds",        "8 seconds",        "10 seconds",
    "20 seconds", "30 seconds", "1 minute",         "5 minutes",        "10 minutes",       "30 minutes"};
// Parallel to kPauseTexts, in milliseconds; -1 is the "(stop)" item.
const std::array<int32_t, 18> kPauses = {0,    -1,   100,   200,   300,   500,    1000,   2000,   3000,
                                         5000, 8000, 10000, 20000, 30000, 60000, 300000, 600000, 1800000};
// Upper bounds of the items from "100 milliseconds" on; above the last, "30 minutes".
const std::array<int32_t, 15> kPauseBounds = {149,   249,   399,   749,    1499,   2499,   3999,   6499,
                                              8999, 14999, 24999, 44999, 179999, 449999, 1199999};

// Speed byte of buttons "1" to "8" (hint "Lowest" to "Highest"); button 5, "Normal", stores 0 and
// button 1 stores 15.
const std::array<uint8_t, 8> kSpeedOfButton = {15, 9, 3, 1, 0, 2, 6, 14};
const char* const kSpeedHints[8] = {"Lowest", "Low", "Low", "Low", "Normal", "High", "High", "Highest"};
const char* const kDirectionHints[6] = {"Move Left", "Move Right", "Move Up", "Move Down", "Move Out from Centre",
                                        "Move In to Centre"};
const char* const kDirectionGlyphs[6] = {"\u2190", "\u2192", "\u2191", "\u2193", "\u2194", "\u21C4"};
const char* const kScheduleTexts[7] = {"Run always",       "Run every year",   "Run every month",
                                       "Run every day",    "Run every hour",   "Run on given date and time",
                                       "Run on given time in given days"};
const char* const kWeekDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The ten date and time edits: what each accepts, its fallback and the range its message
// names. In table order: start and end year, month, day, hour, minute.
struct DateTimeField {
    // The largest accepted value; the smallest accepted is always 0.
    int high;
    // Replaces text that is not a number or is out of range, and also empty text.
    int fallback;
    // messageLow and messageHigh are used only in the error text, not in the check.
    int messageLow;
    int messageHigh;
};
// Start fields fall back to the low end and end fields to the high end, so a refused pair gives
// the widest window: a refused start year becomes 2000, a refused end year 2099.
constexpr DateTimeField kFields[10] = {{2099, 2000, 2000, 2099}, {2099, 2099, 2000, 2099}, {12, 1, 1, 12},
                                       {12, 12, 1, 12},          {31, 1, 1, 31},           {31, 31, 1, 31},
                                       {23, 0, 0, 23},           {23, 23, 0, 23},          {59, 0, 0, 59},
                                       {59, 59, 0, 59}};
// Which fields each schedule kind uses: bits 0-1 years, 2-3 months, 4-5 days, 6-7 hours,
// 8-9 minutes.
constexpr int kFieldsOfKind[7] = {0x000, 0x3FC, 0x3F0, 0x3C0, 0x300, 0x3FF, 0x3FF};

// Field numbers are those of kFields and of each edit's "Field" property; any number above 8 reads
// the end minute.
int GetField(const TRdfTask& t, int field) {
    switch (field) {
        case 0: return t.StartDate.Year;
        case 1: return t.EndDate.Year;
        case 2: return t.StartDate.Month;
        case 3: return t.EndDate.Month;
        case 4: return t.StartDate.Day;
        case 5: return t.EndDate.Day;
        case 6: return t.StartTime.Hour;
        case 7: return t.EndTime.Hour;
        case 8: return t.StartTime.Minute;
        default: return t.EndTime.Minute;
    }
}

// The narrowing casts rely on DateTimeEditExit having checked the value against kFields first.
void SetField(TRdfTask& t, int field, int value) {
    switch (field) {
        case 0: t.StartDate.Year = static_cast<uint16_t>(value); break;
        case 1: t.EndDate.Year = static_cast<uint16_t>(value); break;
        case 2: t.StartDate.Month = static_cast<uint8_t>(value); break;
        case 3: t.EndDate.Month = static_cast<uint8_t>(value); break;
        case 4: t.StartDate.Day = static_cast<uint8_t>(value); break;
        case 5: t.EndDate.Day = static_cast<uint8_t>(value); break;
        case 6: t.StartTime.Hour = static_cast<uint8_t>(value); break;
        case 7: t.EndTime.Hour = static_cast<uint8_t>(value); break;
        case 8: t.StartTime.Minute = static_cast<uint8_t>(value); break;
        default: t.EndTime.Minute = static_cast<uint8_t>(value); break;
    }
}

// Years are shown with four digits and every other field with two, so 7 shows as "07".
QString FieldText(int field, int value) {
    return field < 2 ? QString::asprintf("%04d", value) : QString::asprintf("%02d", value);
}

QComboBox* ListOf(QWidget* parent, std::initializer_list<const char*> items) {
    auto* box = new QComboBox(parent);
    for (const char* item : items) box->addItem(QString::fromUtf8(item));
    return box;
}

// Nine items, "0" to "8", so an item's index is the value it stands for.
QComboBox* BorderList(QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (int i = 0; i <= 8; ++i) box->addItem(QString::number(i));
    return box;
}

bool IsStripTask(const TRdfNode* node) {
    const auto* t = node ? node->As<TRdfTask>() : nullptr;
    return t && node->Kind() == nkTask && (t->TaskKind == tkTextScrollLeft || t->TaskKind == tkTextScrollUp);
}

// Takes every TaskKind whose value lies from tkTextPages to tkTextScrollUp, so it depends on the
// enum keeping the text kinds together. Sequences carry TRdfTask data too, and the Kind() check
// keeps them out.
bool IsTextTask(const TRdfNode* node) {
    const auto* t = node ? node->As<TRdfTask>() : nullptr;
    return t && node->Kind() == nkTask && t->TaskKind >= tkTextPages && t->TaskKind <= tkTextScrollUp;
}

}  // namespace

// ---- tables

int TRdfForm::PauseItemOf(int32_t pause) {
    // A negative pause is the "(stop)" item and 0 is "(no pause)".
    if (pause < 0) return 1;
    if (pause == 0) return 0;
    // Each bound sits one below the midpoint of two neighbouring items, so a stored pause shows as
    // the nearest item and exact midpoints go up. For 150 ms, 150 > 149 and 150 <= 249 at i = 1,
    // giving item 3, "200 milliseconds"; 1 to 149 ms gives item 2.
    for (size_t i = 0; i < kPauseBounds.size(); ++i)
        if (pause <= kPauseBounds[i]) return static_cast<int>(i) + 2;
    // Pauses above 1199999 ms show as "30 minutes".
    return 17;
}

// An item outside the 18 entries, such as -1 from an empty combo, gives no pause.
int32_t TRdfForm::PauseOfItem(int item) { return item >= 0 && item < 18 ? kPauses[static_cast<size_t>(item)] : 0; }

// Button ids outside 1-8 give speed 0; the exit buttons' ids 21-28 are brought down by 20 before
// they reach here.
uint8_t TRdfForm::SpeedOfButton(int button) { return button >= 1 && button <= 8 ? kSpeedOfButton[static_cast<size_t>(button - 1)] : 0; }

// Every byte maps to some button, and for the eight bytes of kSpeedOfButton this is the exact
// inverse: 15 gives 1, 0 gives 5 and 14 gives 8. Other bytes go to a neighbouring button, for
// example 4 to 6 and 13 to 1.
int TRdfForm::ButtonOfSpeed(uint8_t speed) {
    switch (speed) {
        case 1: return 4;
        case 2:
        case 4: return 6;
        case 3: return 3;
        case 5:
        case 7:
        case 9: return 2;
        case 6:
        case 8:
        case 10: return 7;
        case 12:
        case 14: return 8;
        case 11:
        case 13:
        case 15: return 1;
        default: return 5;  // 0 and 16 or more
    }
}

// An out-of-range item, such as -1 from an empty list, falls back to ekAuto for entries and ekNone
// for exits.
int TRdfForm::EntryIdOfItem(int item) { return item >= 0 && item < 17 ? kEntryIds[static_cast<size_t>(item)] : ekAuto; }
int TRdfForm::ExitIdOfItem(int item) { return item >= 0 && item < 13 ? kExitIds[static_cast<size_t>(item)] : ekNone; }

// ---- building the pages

void TRdfForm::BuildTaskPage() {
    auto* page = new QVBoxLayout(TaskPage);
    labTaskSource = new QLabel(TaskPage);
    page->addWidget(labTaskSource);

    auto* area = new QGroupBox(QStringLiteral("Active Area"), TaskPage);
    auto* areaLayout = new QHBoxLayout(area);
    // The four active-area edits are read-only; the rectangle changes only through the "Change"
    // button's dialog.
    QLineEdit** edits[4] = {&edTaskLeft, &edTaskTop, &edTaskWidth, &edTaskHeight};
    const char* names[4] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        *edits[i] = new QLineEdit(area);
        (*edits[i])->setReadOnly(true);
        (*edits[i])->setMaximumWidth(60);
        areaLayout->addWidget(new QLabel(QString::fromUtf8(names[i]), area));
        areaLayout->addWidget(*edits[i]);
    }
    btnChangeActiveArea = new QPushButton(QStringLiteral("Change"), area);
    areaLayout->addWidget(btnChangeActiveArea);
    page->addWidget(area);

    auto* scheduleRow = new QHBoxLayout;
    cbTaskSchedule = new QComboBox(TaskPage);
    for (const char* text : kScheduleTexts) cbTaskSchedule->addItem(QString::fromUtf8(text));
    scheduleRow->addWidget(new QLabel(QStringLiteral("Schedule"), TaskPage));
    scheduleRow->addWidget(cbTaskSchedule, 1);
    page->addLayout(scheduleRow);

    gbTaskDateTime = new QGroupBox(QStringLiteral("Run Date and Time"), TaskPage);
    auto* grid = new QGridLayout(gbTaskDateTime);
    // The array order follows the kFields numbering, and each edit's index is stored as its
    // "Field" property, which the handlers and ShowTaskSchedule read back.
    QLineEdit** fields[10] = {&edTaskStartYear, &edTaskEndYear,  &edTaskStartMonth, &edTaskEndMonth,
                              &edTaskStartDay,  &edTaskEndDay,   &edTaskStartHour,  &edTaskEndHour,
                              &edTaskStartMinute, &edTaskEndMinute};
    for (int i = 0; i < 10; ++i) {
        *fields[i] = new TDigitEdit(gbTaskDateTime);
        (*fields[i])->setMaximumWidth(i < 2 ? 56 : 40);
        (*fields[i])->setProperty("Field", i);
    }
    // The date parts follow the program locale: month-day-year (1033), year-month-day
    // (2052), day-month-year otherwise.
    const int locale = mainForm_.DefaultLocale;
    // Each entry is the field index of the date part for that column, for the start row; adding
    // the row number gives the end field. With 1033, {2, 4, 0} puts month, day and year in columns
    // 1 to 3.
    const std::array<int, 3> order = locale == 1033 ? std::array{2, 4, 0} : locale == 2052 ? std::array{0, 2, 4} : std::array{4, 2, 0};
    grid->addWidget(new QLabel(QStringLiteral("Start"), gbTaskDateTime), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("End"), gbTaskDateTime), 1, 0);
    for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < 3; ++c) grid->addWidget(*fields[order[static_cast<size_t>(c)] + row], row, 1 + c);
        grid->addWidget(*fields[6 + row], row, 5);
        grid->addWidget(new QLabel(QStringLiteral(":"), gbTaskDateTime), row, 6);
        grid->addWidget(*fields[8 + row], row, 7);
    }
    // Column 4 holds no widget; its minimum width is the gap between the date and the time parts.
    grid->setColumnMinimumWidth(4, 12);
    page->addWidget(gbTaskDateTime);

    gbTaskWeekDays = new QGroupBox(QStringLiteral("Run Days of Week"), TaskPage);
    auto* days = new QHBoxLayout(gbTaskWeekDays);
    for (int i = 0; i < 7; ++i) {
        WeekDayBoxes[i] = new QCheckBox(QString::fromUtf8(kWeekDays[i]), gbTaskWeekDays);
        // All days start checked; FillTaskPage sets them from the task's Weekdays bits.
        WeekDayBoxes[i]->setChecked(true);
        days->addWidget(WeekDayBoxes[i]);
    }
    page->addWidget(gbTaskWeekDays);

    auto* options = new QHBoxLayout;
    chkDisable = new QCheckBox(QStringLiteral("Disable Message"), TaskPage);
    cbPriority = ListOf(TaskPage, {"Low", "Normal", "High"});
    // Starts on "Normal" until FillTaskPage shows the task's priority.
    cbPriority->setCurrentIndex(1);
    options->addWidget(chkDisable);
    options->addStretch(1);
    options->addWidget(new QLabel(QStringLiteral("Priority"), TaskPage));
    options->addWidget(cbPriority);
    page->addLayout(options);

    grp1 = new QGroupBox(QStringLiteral("Border Setting"), TaskPage);
    auto* border = new QGridLayout(grp1);
    XGapBox = BorderList(grp1);
    YGapBox = BorderList(grp1);
    RightBox = BorderList(grp1);
    BottomBox = BorderList(grp1);
    GapBox = BorderList(grp1);
    FrameColorPanel = new TColorPanel(grp1, 0);
    FrameColorPanel->setMinimumSize(40, 20);
    const std::pair<const char*, QWidget*> borderControls[6] = {
        {"Thickness Left", XGapBox}, {"Thickness Top", YGapBox}, {"Thickness Right", RightBox},
        {"Thickness Bottom", BottomBox}, {"Margin", GapBox}, {"Border Color", FrameColorPanel}};
    for (int i = 0; i < 6; ++i) {
        border->addWidget(new QLabel(QString::fromUtf8(borderControls[i].first), grp1), i / 2, (i % 2) * 2);
        border->addWidget(borderControls[i].second, i / 2, (i % 2) * 2 + 1);
    }
    page->addWidget(grp1);
    page->addStretch(1);

    // Handlers.
    connect(btnChangeActiveArea, &QPushButton::clicked, this, [this] { ChangeActiveArea(); });
    connect(cbTaskSchedule, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The filling_ guard keeps the page's own filling from being written back as an edit, and
        // index -1 comes from a cleared list.
        if (filling_ || !task_ || index < 0) return;
        task_->As<TRdfTask>()->ScheduleKind = static_cast<uint8_t>(index);
        ShowTaskSchedule();
        Changed();
        // The fields the kind brings in may not make a run window: the user is told which.
        if (QLineEdit* edit = WindowFaultEdit()) {
            // The new kind is kept even when its fields make a faulty window; the user is sent to
            // the day edit that WindowFaultEdit names.
            MessageBox(this, task_->As<TRdfTask>()->WindowFaultText(), "Error",
                       platform::MB_OK | platform::MB_ICONERROR);
            edit->selectAll();
            edit->setFocus();
        }
    });
    for (QLineEdit** field : fields) {
        QLineEdit* edit = *field;
        // editingFinished fires on Enter and when focus leaves, so each edit is checked on
        // leaving, not per keystroke.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { DateTimeEditExit(edit); });
    }
    for (int i = 0; i < 7; ++i)
        connect(WeekDayBoxes[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (filling_ || !task_) return;
            uint8_t& days = task_->As<TRdfTask>()->Weekdays;
            // Bit i follows kWeekDays, with bit 0 for Sunday: unchecking "Mon" turns 0x7F into
            // 0x7D.
            days = static_cast<uint8_t>(on ? days | (1u << i) : days & ~(1u << i));
            Changed();
        });
    connect(chkDisable, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_ || !task_) return;
        task_->As<TRdfTask>()->Disabled = on;
        // The schedule controls are enabled or greyed to match the new flag before the change is
        // recorded.
        EnableTaskControls();
        Changed();
        RebuildPreviews();
    });
    connect(cbPriority, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || !task_ || index < 0) return;
        task_->As<TRdfTask>()->Priority = static_cast<uint8_t>(index);
        Changed();
    });
    // Each list's index is written as the value itself. The label and the field written pair as:
    // Thickness Left to MarginLeft, Top to MarginTop, Right to MarginRight, Bottom to
    // MarginBottom, and "Margin" to BorderWidth.
    for (QComboBox* box : {XGapBox, YGapBox, RightBox, BottomBox, GapBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
            if (filling_ || !task_ || index < 0) return;
            TRdfTask& t = *task_->As<TRdfTask>();
            const auto v = static_cast<uint8_t>(index);
            if (box == XGapBox) t.MarginLeft = v;
            if (box == YGapBox) t.MarginTop = v;
            if (box == RightBox) t.MarginRight = v;
            if (box == BottomBox) t.MarginBottom = v;
            if (box == GapBox) t.BorderWidth = v;
            Changed();
            RebuildPreviews();
        });
    // The panel sits in grp1, which FillTaskPage disables for sequences, so the enabled check
    // keeps a click on a sequence's page from opening the picker.
    FrameColorPanel->OnClick = [this] {
        if (FrameColorPanel->isEnabled()) ChooseColor();
    };
}

void TRdfForm::BuildFramePage() {
    auto* page = new QVBoxLayout(FramePage);
    labFrameSource = new QLabel(FramePage);
    page->addWidget(labFrameSource);

    // Builds one effect list with its Parameters group: eight speed buttons with ids speedBase to
    // speedBase+7 and six direction buttons from directionBase. The "Tag" property repeats the
    // group id.
    auto effectRow = [&](const char* title, QComboBox*& list, QGroupBox*& params, QButtonGroup*& speeds,
                         QButtonGroup*& directions, int speedBase, int directionBase, const auto& texts) {
        auto* row = new QHBoxLayout;
        list = new QComboBox(FramePage);
        for (const char* text : texts) list->addItem(QString::fromUtf8(text));
        row->addWidget(new QLabel(QString::fromUtf8(title), FramePage));
        row->addWidget(list, 1);
        page->addLayout(row);
        params = new QGroupBox(QStringLiteral("Parameters"), FramePage);
        auto* buttons = new QHBoxLayout(params);
        speeds = new QButtonGroup(params);
        directions = new QButtonGroup(params);
        for (int i = 0; i < 8; ++i) {
            auto* b = new QToolButton(params);
            b->setText(QString::number(i + 1));
            b->setToolTip(QString::fromUtf8(kSpeedHints[i]));
            b->setCheckable(true);
            b->setProperty("Tag", speedBase + i);
            speeds->addButton(b, speedBase + i);
            buttons->addWidget(b);
        }
        buttons->addSpacing(12);
        for (int i = 0; i < 6; ++i) {
            auto* b = new QToolButton(params);
            b->setText(QString::fromUtf8(kDirectionGlyphs[i]));
            b->setToolTip(QString::fromUtf8(kDirectionHints[i]));
            b->setCheckable(true);
            b->setProperty("Tag", directionBase + i);
            directions->addButton(b, directionBase + i);
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        page->addWidget(params);
    };
    // Entry speed ids 1-8 and direction ids 11-16, and exit speed ids 21-28 and direction ids
    // 31-36. The ranges stay apart, so the handlers and Show*Params subtract a fixed base.
    effectRow("Method In", cbFrameMethodIn, gbMetInParam, InSpeedButtons, InDirectionButtons, 1, 11, kEntryTexts);
    effectRow("Method Out", cbFrameMethodOut, gbMetOutParam, OutSpeedButtons, OutDirectionButtons, 21, 31, kExitTexts);

    auto* pauseRow = new QHBoxLayout;
    cbFramePause = new QComboBox(FramePage);
    for (const char* text : kPauseTexts) cbFramePause->addItem(QString::fromUtf8(text));
    pauseRow->addWidget(new QLabel(QStringLiteral("Pause"), FramePage));
    pauseRow->addWidget(cbFramePause, 1);
    page->addLayout(pauseRow);
    btnDuplicateFrame = new QPushButton(QStringLiteral("Duplicate Frame Settings"), FramePage);
    page->addWidget(btnDuplicateFrame, 0, Qt::AlignLeft);

    chkRotate = new QCheckBox(QStringLiteral("Rotate display"), FramePage);
    page->addWidget(chkRotate);
    GroupBox2 = new QGroupBox(FramePage);
    auto* rotate = new QHBoxLayout(GroupBox2);
    labRotateGap = new QLabel(QStringLiteral("Gap Width"), GroupBox2);
    // "50" shows only until ShowGap puts the selected task's gap in.
    edRotateGapWidth = new QLineEdit(QStringLiteral("50"), GroupBox2);
    edRotateGapWidth->setMaximumWidth(60);
    cbRotateGapUnit = ListOf(GroupBox2, {"percent", "pixels"});
    RotateLeftSpeedButton = new QToolButton(GroupBox2);
    RotateLeftSpeedButton->setText(QStringLiteral("Move Left"));
    RotateUpSpeedButton = new QToolButton(GroupBox2);
    RotateUpSpeedButton->setText(QStringLiteral("Move Up"));
    for (QToolButton* b : {RotateLeftSpeedButton, RotateUpSpeedButton}) b->setCheckable(true);
    auto* rotateButtons = new QButtonGroup(GroupBox2);
    // The ids 0 and 1 are the ScrollDirection values that SetStripDirection stores.
    rotateButtons->addButton(RotateLeftSpeedButton, 0);
    rotateButtons->addButton(RotateUpSpeedButton, 1);
    rotate->addWidget(labRotateGap);
    rotate->addWidget(edRotateGapWidth);
    rotate->addWidget(cbRotateGapUnit);
    rotate->addWidget(RotateLeftSpeedButton);
    rotate->addWidget(RotateUpSpeedButton);
    rotate->addStretch(1);
    page->addWidget(GroupBox2);
    page->addStretch(1);

    // Handlers.
    connect(cbFrameMethodIn, &QComboBox::currentIndexChanged, this, [this] {
        // The frame's effect is written from the list, and then its speed and direction buttons
        // are enabled to match the new kind before the preview effects restart.
        if (filling_ || !frame_) return;
        StoreEntryId();
        ShowEntryParams();
        RestartPreviewEffects();
        Changed();
    });
    connect(cbFrameMethodOut, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_ || !frame_) return;
        StoreExitId();
        ShowExitParams();
        RestartPreviewEffects();
        Changed();
    });
    // Shared wiring for the four button groups: store turns the clicked id into the frame field.
    // The previews' effects then restart and the change is recorded.
    auto onButton = [this](QButtonGroup* group, auto store) {
        connect(group, &QButtonGroup::idClicked, this, [this, store](int id) {
            if (filling_ || !frame_) return;
            store(*frame_->As<TRdfFrame>(), id);
            RestartPreviewEffects();
            Changed();
        });
    };
    onButton(InSpeedButtons, [](TRdfFrame& f, int id) { f.EntryMethod.Speed = SpeedOfButton(id); });
    onButton(InDirectionButtons, [](TRdfFrame& f, int id) { f.EntryMethod.Param = static_cast<uint8_t>(id - 11); });
    // Exit speed ids 21-28 are brought to buttons 1-8; direction ids 11-16 and 31-36 are stored as
    // Param 0-5.
    onButton(OutSpeedButtons, [](TRdfFrame& f, int id) { f.ExitMethod.Speed = SpeedOfButton(id - 20); });
    onButton(OutDirectionButtons, [](TRdfFrame& f, int id) { f.ExitMethod.Param = static_cast<uint8_t>(id - 31); });
    connect(cbFramePause, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Stores the pause of the item's table entry in milliseconds, so a stored value off the
        // list becomes the item's exact value once the item is chosen.
        if (filling_ || !frame_ || index < 0) return;
        frame_->As<TRdfFrame>()->Duration = PauseOfItem(index);
        RestartPreviewEffects();
        Changed();
    });
    connect(btnDuplicateFrame, &QPushButton::clicked, this, [this] { DuplicateFrame(); });
    // SetTaskRotation has its own rotating_ guard and refuses non-text tasks, so only filling_ is
    // checked here.
    connect(chkRotate, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_) return;
        SetTaskRotation(on);
    });
    // textEdited fires only for the user's typing, not for setText, so ShowGap's own writes do not
    // start a typing run.
    connect(edRotateGapWidth, &QLineEdit::textEdited, this, [this] {
        if (!filling_) GapEditChanged();
    });
    // This handler runs even while filling, because GapEditExit clears gapBeforeTyping_ before it
    // checks filling_.
    connect(edRotateGapWidth, &QLineEdit::editingFinished, this, [this] { GapEditExit(); });
    connect(cbRotateGapUnit, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) GapUnitChanged();
    });
    connect(rotateButtons, &QButtonGroup::idClicked, this, [this](int id) {
        if (!filling_) SetStripDirection(id);
    });
}

void TRdfForm::BuildRootPage() {
    auto* page = new QGridLayout(RootPage);
    edScreenWidth = new QLineEdit(QStringLiteral("128"), RootPage);
    edScreenHeight = new QLineEdit(QStringLiteral("32"), RootPage);
    page->addWidget(new QLabel(QStringLiteral("Screen Width"), RootPage), 0, 0);
    page->addWidget(edScreenWidth, 0, 1);
    page->addWidget(new QLabel(QStringLiteral("Screen Height"), RootPage), 1, 0);
    page->addWidget(edScreenHeight, 1, 1);
    page->setRowStretch(2, 1);
    page->setColumnStretch(2, 1);
    for (QLineEdit* edit : {edScreenWidth, edScreenHeight}) {
        // Both screen edits are read-only, so ScreenSizeExit normally finds the stored value and
        // only rewrites the text.
        edit->setReadOnly(true);
        edit->setMaximumWidth(80);
        // Pressing Enter can bring both signals. The later one finds the value already stored and
        // changes nothing.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { ScreenSizeExit(edit, false); });
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { ScreenSizeExit(edit, true); });
    }
}

// ---- "Task" page

void TRdfForm::FillTaskPage() {
    // Sequences hold TRdfTask data as well, so the page is filled for both kinds; only the source
    // label and grp1 tell them apart.
    const TRdfTask& t = *task_->As<TRdfTask>();
    const bool sequence = task_->Kind() == nkSequence;
    if (sequence)
        labTaskSource->setText(QStringLiteral("Task Source: (Sequence)"));
    else if (t.TaskKind == tkPictures)
        labTaskSource->setText(QStringLiteral("Task Source: (Images)"));
    else
        labTaskSource->setText(QString::fromStdString("Task Source: " + t.SourceFile));
    edTaskLeft->setText(QString::number(t.Left));
    edTaskTop->setText(QString::number(t.Top));
    edTaskWidth->setText(QString::number(t.Width));
    edTaskHeight->setText(QString::number(t.Height));
    // A stored kind past the last item shows as item 6, "Run on given time in given days";
    // priorities and margins are clamped the same way to their last items.
    cbTaskSchedule->setCurrentIndex(std::min<int>(t.ScheduleKind, 6));
    for (int i = 0; i < 7; ++i) WeekDayBoxes[i]->setChecked(t.Weekdays & (1u << i));
    chkDisable->setChecked(t.Disabled);
    cbPriority->setCurrentIndex(std::min<int>(t.Priority, 2));
    XGapBox->setCurrentIndex(std::min<int>(t.MarginLeft, 8));
    YGapBox->setCurrentIndex(std::min<int>(t.MarginTop, 8));
    RightBox->setCurrentIndex(std::min<int>(t.MarginRight, 8));
    BottomBox->setCurrentIndex(std::min<int>(t.MarginBottom, 8));
    // BorderWidth is clamped as unsigned before the narrowing to int, so a large value cannot turn
    // negative.
    GapBox->setCurrentIndex(static_cast<int>(std::min<uint32_t>(t.BorderWidth, 8)));
    FrameColorPanel->SetColor(ColorToRGB(t.BorderColor));
    // The border settings apply to tasks only; a sequence shows them greyed.
    grp1->setEnabled(!sequence);
    // The rotation group of the frame page follows the task too.
    chkRotate->setEnabled(IsTextTask(task_));
    // A text task shown in pages has the box enabled but unchecked, and any other task has it
    // greyed.
    chkRotate->setChecked(IsStripTask(task_));
    // ShowGap reads chkRotate, so it must run after the two lines above.
    ShowGap();
    EnableTaskControls();
}

void TRdfForm::EnableTaskControls() {
    const TRdfTask& t = *task_->As<TRdfTask>();
    const bool on = !t.Disabled;
    cbTaskSchedule->setEnabled(on);
    gbTaskWeekDays->setEnabled(on);
    // The priority counts only among the members of a sequence.
    cbPriority->setEnabled(on && task_->Parent() && task_->Parent()->Kind() == nkSequence);
    if (on) {
        gbTaskDateTime->setEnabled(true);
        // Enabling the group alone is not enough: ShowTaskSchedule then enables only the edits the
        // schedule kind uses and empties the others.
        ShowTaskSchedule();
    } else {
        // A disabled task keeps the group enabled but greys every edit in it and leaves their text
        // as it was.
        for (QLineEdit* e : gbTaskDateTime->findChildren<QLineEdit*>()) e->setEnabled(false);
    }
}

void TRdfForm::ShowTaskSchedule() {
    if (!task_) return;
    const TRdfTask& t = *task_->As<TRdfTask>();
    // A stored kind above 6 is read as 6, as in FillTaskPage.
    const int fields = kFieldsOfKind[std::min<int>(t.ScheduleKind, 6)];
    const TFlagHold filling(filling_);
    for (QLineEdit* e : gbTaskDateTime->findChildren<QLineEdit*>()) {
        const int field = e->property("Field").toInt();
        const bool enabled = fields & (1 << field);
        // Disabled edits are shown empty, but the task keeps the values of fields its kind does
        // not use.
        e->setEnabled(enabled);
        e->setText(enabled ? FieldText(field, GetField(t, field)) : QString());
    }
}

void TRdfForm::DateTimeEditExit(QLineEdit* edit) {
    // A greyed edit can still report editingFinished when focus leaves it, so it is ignored here.
    if (filling_ || !task_ || !edit->isEnabled()) return;
    const int field = edit->property("Field").toInt();
    const DateTimeField& f = kFields[field];
    const QString text = edit->text().trimmed();
    bool ok = false;
    int value = text.toInt(&ok);
    // Refused: not a whole number, negative, or above high. For an end month of "13", the value
    // becomes fallback 12 and the message names 1-12.
    const bool refused = !ok || value < 0 || value > f.high;
    if (refused) value = f.fallback;
    TRdfTask& t = *task_->As<TRdfTask>();
    const int old = GetField(t, field);
    // Only a change that turns a sound window faulty is undone. A window that was faulty already
    // takes each new value, so the user can put it right one field at a time.
    const bool wasWhole = t.WindowFault() == TRdfTask::wfNone;
    SetField(t, field, value);
    // A value that would break a sound run window (a day its month lacks, an end before the
    // start) is refused too: the field keeps what it had.
    std::string windowFault;
    // As the comment above says, such a value is reverted to the old one, and the fault text is
    // shown.
    if (wasWhole && t.WindowFault() != TRdfTask::wfNone) {
        windowFault = t.WindowFaultText();
        SetField(t, field, old);
        value = old;
    }
    {
        const TFlagHold filling(filling_);
        // The edit always ends up showing the stored value in FieldText form, whether the text was
        // accepted, replaced by the fallback or reverted.
        edit->setText(FieldText(field, value));
    }
    // Empty text takes the fallback without a message. A range error wins over a window fault.
    // With neither, the message is empty and nothing is shown.
    const std::string message =
        refused && !text.isEmpty()
            ? "Please input integer " + std::to_string(f.messageLow) + "-" + std::to_string(f.messageHigh)
            : windowFault;
    if (!message.empty()) {
        MessageBox(this, message, "Error", platform::MB_OK | platform::MB_ICONERROR);
        edit->selectAll();
        edit->setFocus();
    }
    // Retyping the stored value, such as "5" for a month of 5, records no change.
    if (old != value) Changed();
}

QLineEdit* TRdfForm::WindowFaultEdit() const {
    // Each fault sends the user to a day edit; when the end lies before the start, the end day is
    // the one offered.
    switch (task_ ? task_->As<TRdfTask>()->WindowFault() : TRdfTask::wfNone) {
        case TRdfTask::wfStartDate: return edTaskStartDay;
        case TRdfTask::wfEndDate: return edTaskEndDay;
        case TRdfTask::wfEndBeforeStart: return edTaskEndDay;
        default: return nullptr;
    }
}

void TRdfForm::ChooseColor() {
    if (!task_ || task_->Kind() != nkTask) return;
    TRdfTask& t = *task_->As<TRdfTask>();
    platform::COLORREF color = ColorToRGB(t.BorderColor);
    // A cancelled picker leaves the task, panel and modified flag untouched.
    if (!ExecuteColorPicker(SignColorType, this, color)) return;
    // The picker's colour is stored as it came back; ColorToRGB applies only when it is read for
    // showing.
    t.BorderColor = color;
    FrameColorPanel->SetColor(color);
    Changed();
    RebuildPreviews();
}

// ---- "Frame" page

void TRdfForm::StoreEntryId() {
    // Reads the list's current item, so it must run after the list shows the wanted effect.
    frame_->As<TRdfFrame>()->EntryMethod.Kind = static_cast<uint8_t>(EntryIdOfItem(cbFrameMethodIn->currentIndex()));
}

void TRdfForm::StoreExitId() {
    frame_->As<TRdfFrame>()->ExitMethod.Kind = static_cast<uint8_t>(ExitIdOfItem(cbFrameMethodOut->currentIndex()));
}

void TRdfForm::ShowFramePage() {
    TRdfFrame& f = *frame_->As<TRdfFrame>();
    // A frame that a file put outside a task shows as a picture frame of its own.
    const TRdfTask* t = task_ ? task_->As<TRdfTask>() : nullptr;
    // While filling_ is held, the lists and buttons set below do not write back through their
    // handlers; StoreEntryId and StoreExitId do that explicitly instead.
    const TFlagHold filling(filling_);
    const std::string index = std::to_string(f.PageIndex + 1);
    // Animation and text-page frames take their source from the task with their 1-based index;
    // others show their own file. For PageIndex 0 the label reads "(Page 1)".
    if (t && f.FrameKind == fkAnimation)
        labFrameSource->setText(QString::fromStdString("Image Source: " + t->SourceFile + " (Index " + index + ")"));
    else if (t && f.FrameKind == fkTextPage)
        labFrameSource->setText(QString::fromStdString("Image Source: " + t->SourceFile + " (Page " + index + ")"));
    else
        labFrameSource->setText(QString::fromStdString("Image Source: " + f.SourceFile));

    const auto entry = std::find(kEntryIds.begin(), kEntryIds.end(), f.EntryMethod.Kind);
    // An id missing from the table shows item 0, "Auto" for the entry.
    cbFrameMethodIn->setCurrentIndex(entry == kEntryIds.end() ? 0 : static_cast<int>(entry - kEntryIds.begin()));
    const auto exit = std::find(kExitIds.begin(), kExitIds.end(), f.ExitMethod.Kind);
    // A strip that moves left always shows exit item 0, "None", whatever the frame stored.
    cbFrameMethodOut->setCurrentIndex(exit == kExitIds.end() || (t && t->TaskKind == tkTextScrollLeft)
                                          ? 0
                                          : static_cast<int>(exit - kExitIds.begin()));
    // The lists' own handlers run: what they show is stored (an entry of 0 becomes Auto),
    // which counts as unsent but not as an edit.
    StoreEntryId();
    // Together with StoreEntryId, this writes the shown items back, so an unknown entry id becomes
    // item 0's id 2, and a left strip's exit becomes 0.
    StoreExitId();
    sent_ = false;
    ShowEntryParams();
    ShowExitParams();
    // The pause list shows the nearest item, but the frame keeps its stored duration until the
    // user picks an item.
    cbFramePause->setCurrentIndex(PauseItemOf(f.Duration));

    const bool strip = IsStripTask(task_);
    btnDuplicateFrame->setEnabled(task_ != nullptr);  // its task's frames are the targets
    // In a strip the pieces' effects and pauses are not edited by hand, so the method and pause
    // lists are greyed.
    cbFrameMethodIn->setEnabled(!strip);
    cbFrameMethodOut->setEnabled(!strip);
    cbFramePause->setEnabled(!strip);
    chkRotate->setEnabled(IsTextTask(task_));
    chkRotate->setChecked(strip);
    ShowGap();
}

void TRdfForm::ShowEntryParams() {
    const TRdfMethod& m = frame_->As<TRdfFrame>()->EntryMethod;
    // Speed buttons are greyed for None, As method in and Immediate. The entry list never offers
    // the first two, but the same test is shared with ShowExitParams.
    const bool speeds = m.Kind != ekNone && m.Kind != ekAsMethodIn && m.Kind != ekImmediate;
    // Directions apply only to the kinds from ekSlide to ekRoll in enum order, and never to a
    // strip's pieces.
    const bool directions = m.Kind >= ekSlide && m.Kind <= ekRoll && !IsStripTask(task_);
    for (QAbstractButton* b : InSpeedButtons->buttons()) b->setEnabled(speeds);
    for (QAbstractButton* b : InDirectionButtons->buttons()) b->setEnabled(directions);
    // ButtonOfSpeed maps every byte to a button from 1 to 8, so the lookup always finds one of the
    // group's ids.
    InSpeedButtons->button(ButtonOfSpeed(m.Speed))->setChecked(true);
    // A Param above 5 shows the first direction, "Move Left", without changing the stored value.
    InDirectionButtons->button(11 + (m.Param <= 5 ? m.Param : 0))->setChecked(true);
}

void TRdfForm::ShowExitParams() {
    const TRdfMethod& m = frame_->As<TRdfFrame>()->ExitMethod;
    const bool speeds = m.Kind != ekNone && m.Kind != ekAsMethodIn && m.Kind != ekImmediate;
    const bool directions = m.Kind >= ekSlide && m.Kind <= ekRoll;
    for (QAbstractButton* b : OutSpeedButtons->buttons()) b->setEnabled(speeds);
    for (QAbstractButton* b : OutDirectionButtons->buttons()) b->setEnabled(directions);
    // The exit buttons' ids sit 20 above their button numbers, so 20 is added back here.
    OutSpeedButtons->button(20 + ButtonOfSpeed(m.Speed))->setChecked(true);
    OutDirectionButtons->button(31 + (m.Param <= 5 ? m.Param : 0))->setChecked(true);
}

void TRdfForm::DuplicateFrame() {
    if (!frame_ || !task_) return;
    TCopyFrameDlg dialog(this);
    dialog.setWindowTitle(QString::fromStdString(task_->Name + " : duplicate frame settings"));
    dialog.Edit1->setText(QString::fromStdString(frame_->Name));
    // One row per child in order, so row i of the list matches child i of the task below. The
    // selected frame's own row is greyed out but left checked.
    for (const auto& child : task_->Children()) {
        auto* item = new QListWidgetItem(QString::fromStdString(child->Name), dialog.CheckListBox1);
        item->setCheckState(Qt::Checked);
        if (child.get() == frame_) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // A cancelled dialog copies nothing.
    if (!dialog.Execute()) return;
    const TRdfFrame& from = *frame_->As<TRdfFrame>();
    for (size_t i = 0; i < task_->Count(); ++i) {
        TRdfNode* node = task_->Child(i);
        auto* to = node->As<TRdfFrame>();
        // Children that are not frames are skipped, as are the source frame itself and unchecked
        // rows.
        if (node == frame_ || !to || dialog.CheckListBox1->item(static_cast<int>(i))->checkState() != Qt::Checked) continue;
        if (dialog.cbCopyMetIn->isChecked()) to->EntryMethod = from.EntryMethod;
        if (dialog.cbCopyMetOut->isChecked()) to->ExitMethod = from.ExitMethod;
        if (dialog.cbCopyPause->isChecked()) to->Duration = from.Duration;
    }
    // modified_ is set directly instead of through Changed(), so the sent flag and the previews
    // are left as they were.
    modified_ = true;
    PostRefreshMenu();
}

// ---- rotation

int TRdfForm::StripDirection() const {
    const auto* t = task_ ? task_->As<TRdfTask>() : nullptr;
    // Any ScrollDirection other than 1 counts as moving left.
    return t && t->ScrollDirection == 1 ? 1 : 0;
}

void TRdfForm::ShowGap() {
    // Showing the stored gap ends any typing run, so the next keystroke takes a new baseline.
    gapBeforeTyping_ = -1;
    const auto* t = task_ ? task_->As<TRdfTask>() : nullptr;
    const TFlagHold filling(filling_);
    // The gap controls are active only for a text task that is a strip, that is, when the box is
    // both checked and enabled.
    const bool on = chkRotate->isChecked() && chkRotate->isEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{edRotateGapWidth, cbRotateGapUnit, RotateLeftSpeedButton, RotateUpSpeedButton, labRotateGap})
        w->setEnabled(on);
    if (t) {
        const int direction = StripDirection();
        // An upward strip shows its GapY and "Gap Height", a leftward one GapX and "Gap Width"; a
        // stored unit of 1 is pixels and anything else percent.
        edRotateGapWidth->setText(QString::number(direction ? t->GapY : t->GapX));
        cbRotateGapUnit->setCurrentIndex((direction ? t->GapYUnit : t->GapXUnit) == 1 ? 1 : 0);
        labRotateGap->setText(direction ? QStringLiteral("Gap Height") : QStringLiteral("Gap Width"));
        (direction ? RotateUpSpeedButton : RotateLeftSpeedButton)->setChecked(true);
    }
}

void TRdfForm::StoreGap(int value) {
    if (!task_) return;
    TRdfTask& t = *task_->As<TRdfTask>();
    // Item 1, "pixels", stores unit 1 and "percent" stores 0, in the field of the current
    // direction.
    const auto unit = static_cast<uint16_t>(cbRotateGapUnit->currentIndex() == 1 ? 1 : 0);
    if (StripDirection()) {
        // Clamped to the 16-bit field; callers pass values GapInRange or GapUnitChanged already
        // bound.
        t.GapY = static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
        t.GapYUnit = unit;
    } else {
        t.GapX = static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
        t.GapXUnit = unit;
    }
    Changed();
}

namespace {

// The gap typed into the edit when it is a whole number the unit takes.
bool GapInRange(const QLineEdit& edit, bool pixels, int& value) {
    bool ok = false;
    value = edit.text().trimmed().toInt(&ok);
    // Text that is not a whole number, 0, or beyond the unit's limit fails, so "0" and "101
    // percent" are refused.
    return ok && value >= 1 && value <= (pixels ? TRdfForm::kMaxGapPixels : TRdfForm::kMaxGapPercent);
}

}  // namespace

void TRdfForm::GapEditChanged() {
    if (!task_) return;
    const TRdfTask& t = *task_->As<TRdfTask>();
    // The stored gap is taken once, at the first keystroke of a typing run. Typing "120" in
    // percent stores 1, then 12, then refuses 120, and GapEditExit can go back to the baseline.
    if (gapBeforeTyping_ < 0) gapBeforeTyping_ = StripDirection() ? t.GapY : t.GapX;
    int value = 0;
    // The strip is cut again at the next refresh from the sources.
    if (GapInRange(*edRotateGapWidth, cbRotateGapUnit->currentIndex() == 1, value)) StoreGap(value);
}

void TRdfForm::GapEditExit() {
    // The baseline is taken and cleared first, so an early return below still ends the typing run.
    const int before = gapBeforeTyping_;
    gapBeforeTyping_ = -1;
    // A disabled edit, one being filled, or no selected task leaves the stored gap as it is.
    if (filling_ || !task_ || !edRotateGapWidth->isEnabled()) return;
    const bool pixels = cbRotateGapUnit->currentIndex() == 1;
    int value = 0;
    // A text in range was stored already, keystroke by keystroke, by GapEditChanged.
    if (GapInRange(*edRotateGapWidth, pixels, value)) return;
    // An empty edit is put back without a message; only text that was typed is refused aloud.
    const bool typed = !edRotateGapWidth->text().trimmed().isEmpty();
    // What was stored on the way to the refused text goes too.
    if (before >= 0) StoreGap(before);
    // Puts the stored gap back into the edit, which also clears the refused text.
    ShowGap();
    if (typed) {
        platform::MessageBox(this, "Please input integer 1-" + std::to_string(pixels ? kMaxGapPixels : kMaxGapPercent),
                             "Error", platform::MB_OK | platform::MB_ICONERROR);
        edRotateGapWidth->selectAll();
        edRotateGapWidth->setFocus();
    }
}

void TRdfForm::GapUnitChanged() {
    if (!task_) return;
    const TRdfTask& t = *task_->As<TRdfTask>();
    // The task's width for a left strip or height for an upward one, the base of the percent
    // conversion.
    const int size = std::max(StripDirection() ? t.Height : t.Width, 1);  // a size of 0 counts as 1
    // The edit's value in the unit it was typed in; one that unit does not take counts as
    // no number.
    int value = 0;
    // The unit has already switched, so the text is checked against the limit of the old unit:
    // pixels when the new unit is percent.
    const bool ok = GapInRange(*edRotateGapWidth, cbRotateGapUnit->currentIndex() != 1, value);
    // To pixels: percent × size / 100, at least 1, so 25 percent of a width of 128 gives 32. To
    // percent: pixels × 100 / size, kept within 1-100, so 32 pixels gives 25. Unreadable text
    // converts 50 percent or 64 pixels instead. The products are taken in 64 bits.
    if (cbRotateGapUnit->currentIndex() == 1)
        value = std::max(static_cast<int>(int64_t(ok ? value : 50) * size / 100), 1);
    else
        value = std::clamp(static_cast<int>(int64_t(ok ? value : 64) * 100 / size), 1, 100);
    {
        const TFlagHold filling(filling_);
        edRotateGapWidth->setText(QString::number(value));
    }
    // The converted value is stored in the new unit, even when the text was unreadable.
    StoreGap(value);
}

void TRdfForm::SetTaskRotation(bool on) {
    // rotating_ stops the rebuild below from starting this again, such as when chkRotate is set
    // while the tree is filled again.
    if (rotating_ || !IsTextTask(task_)) return;
    // rotating_ is held for the rest of the call.
    const TFlagHold rotating(rotating_);
    TRdfNode& node = *task_;
    TRdfTask& t = *node.As<TRdfTask>();
    TRdfSources& sources = schedule_.Sources();
    // The selected frame's position, so that FinishTextFrames can pick the frame at the same place
    // after the rebuild; -1 picks the task.
    const int position = frame_ ? node.IndexOf(frame_) : -1;
    // The previews are paused while the frames are replaced, and go on in FinishTextFrames or, if
    // an exception leaves early, when the hold ends.
    TPreviewHold hold(*this, TPreviewHold::kPause);
    if (on) {
        if (t.TaskKind == tkTextPages) {
            // The pages' effects and pauses wait in the task's frame list for rotation off,
            // whole: the pages come back as they were.
            t.Frames.Items.clear();
            // Only children that are frames are copied; other nodes under the task are not saved.
            for (const auto& child : node.Children()) {
                const auto* page = child->As<TRdfFrame>();
                if (page) t.Frames.Items.push_back(std::make_unique<TRdfFrame>(*page));
            }
        }
        t.TaskKind = t.ScrollDirection == 1 ? tkTextScrollUp : tkTextScrollLeft;
        // The text source is registered again with the strip flag and direction, before the strip
        // pieces are cut.
        sources.AddMessage(t.SourceFile, true, t.ScrollDirection);
        RebuildTextFrames(node);
    } else {
        t.TaskKind = tkTextPages;
        sources.AddMessage(t.SourceFile, false, 0);
        // When saved page copies exist, the pages come back from them, not from the source: one
        // text-page frame per copy, with PageIndex 0, 1, … and each copy's settings copied in by
        // Assign.
        if (!t.Frames.Items.empty()) {
            RemoveFrames(node);
            for (size_t i = 0; i < t.Frames.Items.size(); ++i) {
                auto frame = std::make_unique<TRdfFrame>();
                frame->FrameKind = fkTextPage;
                frame->PageIndex = static_cast<uint16_t>(i);
                frame->Assign(*t.Frames.Items[i]);
                AddFrameNode(node, std::move(frame));
            }
            // The copies are dropped once used, so a later rotation on saves afresh.
            t.Frames.Items.clear();
        } else {
            // With no saved copies, as for a task that was a strip when it was loaded, the pages
            // are cut from the source.
            RebuildTextFrames(node);
        }
    }
    FinishTextFrames(node, position, hold);
}

void TRdfForm::FinishTextFrames(TRdfNode& task, int position, TPreviewHold& hold) {
    // The change is recorded before the previews go on, and the tree is rebuilt last, so the
    // selection's pages are filled from the new frames.
    Changed();
    hold.Release();
    TRdfNode* select = &task;
    // The old position is clamped to the new frame count: with frame 5 selected and three frames
    // made, the third is selected. With no frame selected before, or no frames now, the task
    // itself is.
    if (position >= 0 && task.Count() > 0)
        select = task.Child(static_cast<size_t>(std::min<int>(position, static_cast<int>(task.Count()) - 1)));
    RebuildTree(select);
}

void TRdfForm::SetStripDirection(int direction) {
    if (!task_ || !IsStripTask(task_) || rotating_) return;
    TRdfTask& t = *task_->As<TRdfTask>();
    // Clicking the button of the current direction does nothing, so the frames are not cut again.
    if (t.ScrollDirection == direction) return;
    const TFlagHold rotating(rotating_);
    TRdfNode& node = *task_;
    const int position = frame_ ? node.IndexOf(frame_) : -1;
    TPreviewHold hold(*this, TPreviewHold::kPause);
    // Only the direction and kind change. The saved page copies in Frames.Items stay for a later
    // rotation off.
    t.ScrollDirection = static_cast<uint8_t>(direction);
    t.TaskKind = direction == 1 ? tkTextScrollUp : tkTextScrollLeft;
    schedule_.Sources().AddMessage(t.SourceFile, true, t.ScrollDirection);
    RebuildTextFrames(node);
    FinishTextFrames(node, position, hold);
}

// ---- "Root" page

void TRdfForm::FillRootPage() {
    // Root().Data holds the screen size that the root page edits.
    edScreenWidth->setText(QString::number(schedule_.Root().Data->Width));
    edScreenHeight->setText(QString::number(schedule_.Root().Data->Height));
}

void TRdfForm::ScreenSizeExit(QLineEdit* edit, bool enter) {
    TRdfObject& screen = *schedule_.Root().Data;
    // The reference points into the root's data, so the assignment below writes the screen size
    // directly.
    int32_t& value = edit == edScreenWidth ? screen.Width : screen.Height;
    bool ok = false;
    const int typed = edit->text().trimmed().toInt(&ok);
    // Text that is not a number keeps the stored size; a different number is stored as typed, with
    // no range check here.
    if (ok && typed != value) {
        value = typed;
        Changed();
    }
    // Rewrites the edit from the stored value, which also brings back the old size after
    // unreadable text.
    edit->setText(QString::number(value));
    // Only Enter with the root selected runs TreeView1Change again, so the page and previews are
    // redone for the new size.
    if (enter && Selected() == &schedule_.Root()) TreeView1Change();
}
