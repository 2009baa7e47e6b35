/*
 * Runs the "Sign Brightness" dialog, which edits two kinds of brightness setup: a standard page of
 * percentage levels and a scan-board page of 0 to 255 track bars. Execute resets to defaults, asks
 * the sign for its maximum brightness and its brightness record through runJob_, then overlays the
 * values stored under RegistryConfigKey. ApplyRecord picks the page: with a full record it is the
 * scan-board page, otherwise the standard one. Track bars and time pickers are reached by number
 * through TrackBar, LbTrackBar and DateTimePicker. Signal links keep each minimum bar at or below
 * its maximum, keep partner pickers equal, and redraw the cd/m² labels on every change.
 */
#include "signsoft/shell/sign_brightness_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "platform/core/exception.h"
#include "platform/core/file_time.h"
#include "platform/core/registry.h"
#include "platform/ui/date_time_guard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/shell/registry_reads.h"
#include "signsoft/shell/target_sign_notice.h"
#include "signsoft/sign/sign_address.h"

namespace {


// Registry names of the timed ranges and their track bars, by picker and track bar number.
const char* const kPickerNames[9] = {nullptr,           "Auto1StartTime",    "Auto1EndTime",
                                     "Auto2StartTime",  "Auto2EndTime",      "KVTAuto1StartTime",
                                     "KVTAuto1EndTime", "KVTAuto2StartTime", "KVTAuto2EndTime"};
// Index 0 is unused. Numbers 1 to 7 belong to the scan-board page and 8 to 13 to the standard
// page, and UpdateLabels depends on this split. These strings are the registry value names used by
// WriteSettings and ReadSettings.
const char* const kTrackBarNames[14] = {nullptr,
                                        "ScanBrightness",
                                        "AutoMinBrightness",
                                        "AutoMaxBrightness",
                                        "Auto1MinBrightness",
                                        "Auto1MaxBrightness",
                                        "Auto2MinBrightness",
                                        "Auto2MaxBirghtness",
                                        "KVTAutoMinBrightness",
                                        "KVTAutoMaxBrightness",
                                        "KVTAuto1MinBrightness",
                                        "KVTAuto1MaxBrightness",
                                        "KVTAuto2MinBrightness",
                                        "KVTAuto2MaxBirghtness"};
// Starting positions by track bar number. Scan bars run from 0 to 255 and standard bars from 0 to
// 100 percent.
constexpr int kTrackBarDefaults[14] = {0, 128, 1, 254, 1, 254, 1, 254, 0, 100, 0, 100, 0, 100};

// Label text, for example Level(300) gives "300 cd/m²".
QString Level(int64_t level) { return QString("%1 cd/m\u00B2").arg(level); }

// The time as a fraction of a day, the form the registry's date-time values use. For example,
// 06:00 gives 21600000 / 86400000 = 0.25.
double TimeValue(const QTimeEdit* picker) { return picker->time().msecsSinceStartOfDay() / 86400000.0; }

// Turns a stored fraction of a day back into a picker time. Milliseconds are dropped and any
// whole-day part is left to DecodeTime.
QTime TimeOf(double value) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    platform::DecodeTime(value, hour, minute, second, ms);
    return QTime(hour, minute, second);
}

// A stored index outside the box's items is ignored, so the current choice stays. For example, 7
// for the four-item mode box changes nothing.
void SetIndex(QComboBox* box, int index) {
    if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

}  // namespace

// Item 0 is "1%" and gives max/100. Item n is n·5 percent. For example, max 1000 and item 6
// ("30%") give 6·1000·5/100 = 300. The arithmetic is 64-bit, so n·max·5 cannot overflow.
int64_t TSignBrightnessDlg::ItemLevel(int item, uint32_t max) {
    return item <= 0 ? int64_t{max} / 100 : int64_t{item} * max * 5 / 100;
}

// For example, position 50 with max 1000 gives 500.
int64_t TSignBrightnessDlg::PercentLevel(int position, uint32_t max) { return int64_t{position} * max / 100; }

// Position 255 gives the full maximum: 256·max/256. For example, with max 1200, position 128 gives
// 129·1200/256 = 604 after truncation.
int64_t TSignBrightnessDlg::ScanLevel(int position, uint32_t max) { return (int64_t{position} + 1) * max / 256; }

// Gives 21 items, "1%" followed by 5% to 100% in steps of 5. The item index is the value stored
// and the input to ItemLevel. The signal is connected after the items are added, so filling the
// box never calls UpdateLabels.
QComboBox* TSignBrightnessDlg::PercentBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItem("1%");
    for (int i = 1; i <= 20; ++i) box->addItem(QString("%1%").arg(i * 5));
    connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateLabels(); });
    return box;
}

// Records the bar and a new empty label under its number, so PairTrackBars and UpdateLabels can
// find both. The default is set before the signal is connected.
QSlider* TSignBrightnessDlg::NewTrackBar(int number, int maximum, QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(0, maximum);
    bar->setValue(kTrackBarDefaults[number]);
    connect(bar, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
    TrackBar[number] = bar;
    LbTrackBar[number] = new QLabel(parent);
    return bar;
}

// Shows hours and minutes only. Seconds can still arrive from the registry or a record.
QTimeEdit* TSignBrightnessDlg::NewTimePicker(QWidget* parent) {
    auto* picker = new QTimeEdit(parent);
    picker->setDisplayFormat("HH:mm");
    return picker;
}

// The single check runs whenever either bar moves. Raising the minimum past the maximum pulls it
// back to the maximum, and lowering the maximum below the minimum drags the minimum down with it.
void TSignBrightnessDlg::PairTrackBars(int minimum, int maximum) {
    QSlider* low = TrackBar[minimum];
    QSlider* high = TrackBar[maximum];
    auto keep = [low, high] {
        if (low->value() > high->value()) low->setValue(high->value());
    };
    connect(low, &QSlider::valueChanged, this, keep);
    connect(high, &QSlider::valueChanged, this, keep);
}

// Setting the partner fires its own timeChanged, which sends the same time back.
void TSignBrightnessDlg::PairPickers(int a, int b) {
    QTimeEdit* first = DateTimePicker[a];
    QTimeEdit* second = DateTimePicker[b];
    connect(first, &QTimeEdit::timeChanged, this, [second](QTime time) { second->setTime(time); });
    connect(second, &QTimeEdit::timeChanged, this, [first](QTime time) { first->setTime(time); });
}

// Builds every widget before built_ is set. UpdateLabels ignores the signals fired during
// construction, because until built_ is set some of the labels it writes do not exist yet.
TSignBrightnessDlg::TSignBrightnessDlg(TRunSignJob runJob, QWidget* parent)
    : QDialog(parent), runJob_(std::move(runJob)) {
    setWindowTitle("Sign Brightness");
    // Page 0 is for standard signs and page 1 for scan boards. ApplyRecord and Execute depend on
    // these two indexes.
    Notebook1 = new QStackedWidget(this);

    // Page 0: standard signs.
    auto* standard = new QWidget;
    auto* standardColumn = new QVBoxLayout(standard);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel("Brightness adjust mode", standard));
    // The four items are the mode indexes 0 to 3 that ApplyMode and WriteSettings test.
    cbBrightnessMode = new QComboBox(standard);
    cbBrightnessMode->addItems(
        {"Manual adjustment", "Auto adjustment", "Manual Schedule adjustment", "Auto Schedule adjustment"});
    connect(cbBrightnessMode, &QComboBox::currentIndexChanged, this, [this] { ApplyMode(); });
    modeRow->addWidget(cbBrightnessMode, 1);
    standardColumn->addLayout(modeRow);

    GroupBox1 = new QGroupBox("Manual brightness", standard);
    auto* manualRow = new QHBoxLayout(GroupBox1);
    cbManualValue = PercentBox(GroupBox1);
    LbManual = new QLabel(GroupBox1);
    manualRow->addWidget(cbManualValue);
    manualRow->addWidget(LbManual, 1);
    standardColumn->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox("Schedules", standard);
    auto* scheduleGrid = new QGridLayout(GroupBox2);
    // Four independent schedules. Their controls live in dtpStart, dtpEnd and friends, not in the
    // numbered arrays.
    for (int i = 0; i < 4; ++i) {
        ckSchedule[i] = new QCheckBox(QString("Schedule %1").arg(i + 1), GroupBox2);
        dtpStart[i] = NewTimePicker(GroupBox2);
        dtpEnd[i] = NewTimePicker(GroupBox2);
        cbScheduleValue[i] = PercentBox(GroupBox2);
        LbSchedule[i] = new QLabel(GroupBox2);
        QWidget* row[] = {ckSchedule[i], dtpStart[i], dtpEnd[i], cbScheduleValue[i], LbSchedule[i]};
        for (int column = 0; column < 5; ++column) scheduleGrid->addWidget(row[column], i, column);
        // A schedule's times and level can be edited only while its box is checked. The direct
        // call below sets the state at creation.
        auto enable = [this, i] {
            const bool on = ckSchedule[i]->isChecked();
            dtpStart[i]->setEnabled(on);
            dtpEnd[i]->setEnabled(on);
            cbScheduleValue[i]->setEnabled(on);
        };
        connect(ckSchedule[i], &QCheckBox::toggled, this, enable);
        enable();
    }
    standardColumn->addWidget(GroupBox2);

    auto sensitivityBox = [](QWidget* parent) {
        auto* box = new QComboBox(parent);
        for (int i = 1; i <= 10; ++i) box->addItem(QString::number(i));
        return box;
    };
    // Adds one row to a grid: the caption, the numbered track bar and that bar's cd/m² label. The
    // label's parent is taken from the grid's widget.
    auto trackRow = [this](QGridLayout* grid, int row, const char* caption, int number, int maximum) {
        QWidget* parent = grid->parentWidget();
        grid->addWidget(new QLabel(caption, parent), row, 0);
        grid->addWidget(NewTrackBar(number, maximum, parent), row, 1);
        grid->addWidget(LbTrackBar[number], row, 2);
    };
    GroupBox3 = new QGroupBox("Auto adjustment", standard);
    auto* autoGrid = new QGridLayout(GroupBox3);
    autoGrid->addWidget(new QLabel("Sensitivity", GroupBox3), 0, 0);
    cbSensitivity = sensitivityBox(GroupBox3);
    autoGrid->addWidget(cbSensitivity, 0, 1);
    // Standard bars 8 and 9 are percentages, so their maximum is 100.
    trackRow(autoGrid, 1, "Minimum", 8, 100);
    trackRow(autoGrid, 2, "Maximum", 9, 100);
    standardColumn->addWidget(GroupBox3);

    GroupBox4 = new QGroupBox("Timed auto adjustment", standard);
    auto* timedGrid = new QGridLayout(GroupBox4);
    timedGrid->addWidget(new QLabel("Sensitivity", GroupBox4), 0, 0);
    cbSensitivity1 = sensitivityBox(GroupBox4);
    timedGrid->addWidget(cbSensitivity1, 0, 1);
    // Range 0 uses pickers 5 and 6 with bars 10 and 11. Range 1 uses pickers 7 and 8 with bars 12
    // and 13.
    for (int range = 0; range < 2; ++range) {
        const int row = 1 + range * 3;
        auto* times = new QHBoxLayout;
        times->addWidget(new QLabel(QString("Range %1").arg(range + 1), GroupBox4));
        times->addWidget(DateTimePicker[5 + range * 2] = NewTimePicker(GroupBox4));
        times->addWidget(DateTimePicker[6 + range * 2] = NewTimePicker(GroupBox4));
        timedGrid->addLayout(times, row, 0, 1, 3);
        trackRow(timedGrid, row + 1, "Minimum", 10 + range * 2, 100);
        trackRow(timedGrid, row + 2, "Maximum", 11 + range * 2, 100);
    }
    standardColumn->addWidget(GroupBox4);
    standardColumn->addStretch();
    Notebook1->addWidget(standard);

    // Page 1: scan boards.
    auto* scan = new QWidget;
    auto* scanColumn = new QVBoxLayout(scan);
    auto* maxRow = new QHBoxLayout;
    maxRow->addWidget(new QLabel("The Sign Brightness:", scan));
    LbSignBrightness = new QLabel(scan);
    maxRow->addWidget(LbSignBrightness, 1);
    scanColumn->addLayout(maxRow);
    cbAdjustMode = new QComboBox(scan);
    cbAdjustMode->addItems({"Manual adjustment", "Auto adjustment", "Schedule Auto adjustment"});
    scanColumn->addWidget(cbAdjustMode);
    Notebook2 = new QStackedWidget(scan);
    auto* manualPage = new QWidget;
    auto* manualGrid = new QGridLayout(manualPage);
    // The single manual scan bar, number 1, which is not paired with any other bar.
    trackRow(manualGrid, 0, "Brightness", 1, 255);
    LbWarning = new QLabel(
        "Warning: you can't power off the sign within one minute after config the brightness ", manualPage);
    LbWarning->setWordWrap(true);
    manualGrid->addWidget(LbWarning, 1, 0, 1, 3);
    Notebook2->addWidget(manualPage);
    auto* autoPage = new QWidget;
    auto* autoPageGrid = new QGridLayout(autoPage);
    trackRow(autoPageGrid, 0, "Minimum", 2, 255);
    trackRow(autoPageGrid, 1, "Maximum", 3, 255);
    Notebook2->addWidget(autoPage);
    auto* schedulePage = new QWidget;
    auto* scheduleAutoGrid = new QGridLayout(schedulePage);
    // Range 0 uses pickers 1 and 2 with bars 4 and 5. Range 1 uses pickers 3 and 4 with bars 6 and
    // 7.
    for (int range = 0; range < 2; ++range) {
        const int row = range * 3;
        auto* times = new QHBoxLayout;
        times->addWidget(new QLabel(QString("Range %1").arg(range + 1), schedulePage));
        times->addWidget(DateTimePicker[1 + range * 2] = NewTimePicker(schedulePage));
        times->addWidget(DateTimePicker[2 + range * 2] = NewTimePicker(schedulePage));
        scheduleAutoGrid->addLayout(times, row, 0, 1, 3);
        trackRow(scheduleAutoGrid, row + 1, "Minimum", 4 + range * 2, 255);
        trackRow(scheduleAutoGrid, row + 2, "Maximum", 5 + range * 2, 255);
    }
    Notebook2->addWidget(schedulePage);
    // The mode and its page are one: a page brought forward (to show a refused time) selects its mode.
    connect(cbAdjustMode, &QComboBox::currentIndexChanged, Notebook2, &QStackedWidget::setCurrentIndex);
    connect(Notebook2, &QStackedWidget::currentChanged, cbAdjustMode, &QComboBox::setCurrentIndex);
    scanColumn->addWidget(Notebook2);
    scanColumn->addStretch();
    Notebook1->addWidget(scan);

    // The pairs are minimum and maximum: 8/9 are standard auto, 10 to 13 standard timed, and 2 to
    // 7 scan-board. Bar 1 has no partner.
    for (const auto& [low, high] : {std::pair{8, 9}, {10, 11}, {12, 13}, {2, 3}, {4, 5}, {6, 7}})
        PairTrackBars(low, high);
    // Start of range 1 equals end of range 2, and end of range 1 equals start of range 2, on each
    // page (1↔4 and 2↔3, 5↔8 and 6↔7). Together the two ranges always make up the whole day.
    for (const auto& [a, b] : {std::pair{1, 4}, {2, 3}, {5, 8}, {6, 7}}) PairPickers(a, b);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Hidden until Execute finds that the sign's maximum or record could not be read.
    lbNotRead = new QLabel(
        "The sign's values could not be read: the dialog shows the values stored on this computer or the "
        "defaults.",
        this);
    lbNotRead->setWordWrap(true);
    lbNotRead->hide();
    lbTargetSign = NewTargetSignNotice(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbTargetSign);
    layout->addWidget(lbNotRead);
    layout->addWidget(Notebook1);
    layout->addWidget(buttons);

    // From here on UpdateLabels may run. It must come before the calls below, which rely on it.
    built_ = true;
    SetDefaults();
    ApplyMode();
    UpdateLabels();
    // Makes the platform guard watch every date-time picker in the dialog, so accept can refuse
    // times a picker did not take.
    platform::DateTimeGuard::GuardEvery(this);
}

// Stays open when the guard refuses a time, so nothing is accepted or stored.
void TSignBrightnessDlg::accept() {
    // OK goes on only with the times the pickers show.
    if (platform::DateTimeGuard::RefuseAny(this)) return;
    QDialog::accept();
}

// Execute calls this on every showing, so values from an earlier showing do not carry over.
void TSignBrightnessDlg::SetDefaults() {
    cbBrightnessMode->setCurrentIndex(0);
    // Index 6 is "30%".
    cbManualValue->setCurrentIndex(6);
    cbSensitivity->setCurrentIndex(0);
    cbSensitivity1->setCurrentIndex(0);
    for (int i = 0; i < 4; ++i) {
        ckSchedule[i]->setChecked(false);
        dtpStart[i]->setTime(QTime(0, 0));
        dtpEnd[i]->setTime(QTime(0, 0));
        cbScheduleValue[i]->setCurrentIndex(6);
    }
    // The ranges cover the day: 6:00 to 18:00 and 18:00 to 6:00.
    for (int first : {1, 5}) {
        // Each partner picker takes the same time, so pickers 4 and 3 (and 8 and 7) become 6:00
        // and 18:00 too.
        DateTimePicker[first]->setTime(QTime(6, 0));
        DateTimePicker[first + 1]->setTime(QTime(18, 0));
    }
    // Maxima (odd numbers) first, so that no minimum is held down by an old maximum.
    for (int first : {1, 2})
        for (int number = first; number < 14; number += 2) TrackBar[number]->setValue(kTrackBarDefaults[number]);
    // The cbAdjustMode link also turns Notebook2 to its manual page.
    cbAdjustMode->setCurrentIndex(0);
    Notebook1->setCurrentIndex(0);
    // Restores the placeholder maxima until Execute reads the sign again.
    MaxBrightness = 1000;
    SignMaxBrightness = 0;
}

// Overlays the values stored under RegistryConfigKey on what Execute already has. Values that are
// absent or cannot be read keep the current state.
void TSignBrightnessDlg::ReadSettings() {
    platform::Registry registry;
    try {
        // A missing key or one that cannot be opened leaves all current values.
        if (!registry.OpenKeyReadOnly(RegistryConfigKey)) return;
    } catch (const platform::Exception&) {
        return;
    }
    // Each value is read only if present, so a value missing from an older store keeps its
    // default.
    ReadIfPresent(registry, "BrightnessMode", [&] { SetIndex(cbBrightnessMode, registry.ReadInteger("BrightnessMode")); });
    ReadIfPresent(registry, "ManualBrightness", [&] { SetIndex(cbManualValue, registry.ReadInteger("ManualBrightness")); });
    // One stored sensitivity feeds both boxes. WriteSettings stores only the box of the current
    // mode.
    ReadIfPresent(registry, "Sensitivity", [&] {
        const int index = registry.ReadInteger("Sensitivity");
        SetIndex(cbSensitivity, index);
        SetIndex(cbSensitivity1, index);
    });
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string enabled = "Schedule" + n + "BrightnessEnabled";
        const std::string start = "Schedule" + n + "StartTime";
        const std::string end = "Schedule" + n + "EndTime";
        const std::string level = "Schedule" + n + "Birghtness";
        ReadIfPresent(registry, enabled.c_str(), [&] { ckSchedule[i]->setChecked(registry.ReadBool(enabled)); });
        ReadIfPresent(registry, start.c_str(), [&] { dtpStart[i]->setTime(TimeOf(registry.ReadDateTime(start))); });
        ReadIfPresent(registry, end.c_str(), [&] { dtpEnd[i]->setTime(TimeOf(registry.ReadDateTime(end))); });
        ReadIfPresent(registry, level.c_str(), [&] { SetIndex(cbScheduleValue[i], registry.ReadInteger(level)); });
    }
    // The stored times of partner pickers are equal; read as they are, without copying.
    for (int number = 1; number <= 8; ++number) {
        // The blocker lives for one pass of the loop. It keeps this picker's partner from being
        // overwritten before the partner's own stored time is read.
        const QSignalBlocker blocker(DateTimePicker[number]);
        ReadIfPresent(registry, kPickerNames[number],
                [&] { DateTimePicker[number]->setTime(TimeOf(registry.ReadDateTime(kPickerNames[number]))); });
    }
    // Reads bars 4 to 13 only. The maxima (odd numbers) are read after their minima, and a pair
    // link may lower a minimum already read.
    for (int number = 4; number < 14; ++number)
        ReadIfPresent(registry, kTrackBarNames[number],
                [&] { TrackBar[number]->setValue(registry.ReadInteger(kTrackBarNames[number])); });
}

// Writes every value under RegistryConfigKey. Opening or writing may throw, and Execute catches
// that and reports it.
void TSignBrightnessDlg::WriteSettings() const {
    platform::Registry registry;
    registry.OpenKeyForWriting(RegistryConfigKey);
    const int mode = cbBrightnessMode->currentIndex();
    registry.WriteInteger("BrightnessMode", mode);
    registry.WriteInteger("ManualBrightness", cbManualValue->currentIndex());
    // Mode 3 shows the timed-auto box, so its sensitivity is the one in use. Every other mode uses
    // the box of the plain auto group.
    registry.WriteInteger("Sensitivity", (mode == 3 ? cbSensitivity1 : cbSensitivity)->currentIndex());
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        registry.WriteBool("Schedule" + n + "BrightnessEnabled", ckSchedule[i]->isChecked());
        registry.WriteDateTime("Schedule" + n + "StartTime", TimeValue(dtpStart[i]));
        registry.WriteDateTime("Schedule" + n + "EndTime", TimeValue(dtpEnd[i]));
        registry.WriteInteger("Schedule" + n + "Birghtness", cbScheduleValue[i]->currentIndex());
    }
    // The scan-board mode is written here but never read back by ReadSettings. On the next showing
    // it comes only from the sign's record.
    registry.WriteInteger("ScanBrightMode", cbAdjustMode->currentIndex());
    for (int number = 1; number < 14; ++number) registry.WriteInteger(kTrackBarNames[number], TrackBar[number]->value());
    for (int number = 1; number <= 8; ++number)
        registry.WriteDateTime(kPickerNames[number], TimeValue(DateTimePicker[number]));
}

// Mode 0 shows only the manual box. Mode 1 adds schedules and auto, mode 2 schedules only, and
// mode 3 all four boxes.
void TSignBrightnessDlg::ApplyMode() {
    const int mode = cbBrightnessMode->currentIndex();
    GroupBox1->setVisible(true);
    GroupBox2->setVisible(mode >= 1 && mode <= 3);
    GroupBox3->setVisible(mode == 1 || mode == 3);
    GroupBox4->setVisible(mode == 3);
}

void TSignBrightnessDlg::UpdateLabels() {
    // Signals fired during construction come here before the labels exist.
    if (!built_) return;
    LbManual->setText(Level(ItemLevel(cbManualValue->currentIndex(), MaxBrightness)));
    for (int i = 0; i < 4; ++i)
        if (LbSchedule[i]) LbSchedule[i]->setText(Level(ItemLevel(cbScheduleValue[i]->currentIndex(), MaxBrightness)));
    // Bars 1 to 7 are scan-board bars, measured in 256ths of SignMaxBrightness. Bars 8 to 13 are
    // percentages of MaxBrightness.
    for (int number = 1; number < 14; ++number) {
        if (!TrackBar[number]) continue;
        const int position = TrackBar[number]->value();
        LbTrackBar[number]->setText(Level(number < 8 ? ScanLevel(position, SignMaxBrightness)
                                                     : PercentLevel(position, MaxBrightness)));
    }
    LbSignBrightness->setText(Level(SignMaxBrightness));
}

// Without a usable record the standard page is shown and the scan-board values stay at their
// defaults.
void TSignBrightnessDlg::ApplyRecord(const std::vector<uint8_t>& record, bool read) {
    // A record too short for the bytes read from it counts as none.
    if (!read || record.size() < kRecordSize) {
        Notebook1->setCurrentIndex(0);
        UpdateLabels();
        return;
    }
    Notebook1->setCurrentIndex(1);
    // The scan boards' maximum, stored high byte first. For example, bytes 0x04 and 0xB0 give
    // 1200.
    SignMaxBrightness = uint32_t{record[144]} << 8 | record[145];
    // A value of 3 means the schedule mode: the third item and the third Notebook2 page.
    if (record[146] == 3) {
        cbAdjustMode->setCurrentIndex(2);
        // The start of the first range, in seconds since midnight.
        const uint32_t seconds = uint32_t{record[151]} << 24 | uint32_t{record[152]} << 16 |
                                 uint32_t{record[153]} << 8 | record[154];
        // Takes the seconds count modulo a day so the QTime stays valid. For example, 0x00005460 =
        // 21600 gives 06:00. Picker 4 follows through its pair link.
        DateTimePicker[1]->setTime(QTime(0, 0).addSecs(static_cast<int>(seconds % 86400)));
    } else {
        // Bit 7 set selects manual adjustment, and clear selects auto.
        cbAdjustMode->setCurrentIndex(record[31] & 0x80 ? 0 : 1);
    }
    // Sets the page explicitly, in case the mode index did not change and so did not fire the
    // link.
    Notebook2->setCurrentIndex(cbAdjustMode->currentIndex());
    UpdateLabels();
}

// Without a runJob_ the job stays as constructed and is applied as it is.
bool TSignBrightnessDlg::Refresh() {
    TCommThread job;
    job.JobType = TCommThread::jtReadBrightness;
    if (runJob_) runJob_(job);
    ApplyRecord(job.Brightness, job.BrightnessRead);
    return job.FailedSigns.empty();
}

// The order of steps matters. ReadSettings runs after the record, so stored picker times and bars
// 4 to 13 override what the record set. ScanBoards reflects only whether a record was read.
bool TSignBrightnessDlg::Execute() {
    SetDefaults();
    bool read = true;
    {
        TCommThread job;
        job.JobType = TCommThread::jtReadMaxBrightness;
        if (runJob_) runJob_(job);
        // From here on the standard labels scale with the sign's reported maximum rather than
        // 1000.
        MaxBrightness = job.MaxBrightness;
        read = job.FailedSigns.empty();
    }
    // A sign that could not be read is not asked again: no record, the standard page.
    if (read)
        read = Refresh();
    else
        ApplyRecord({}, false);
    // The note appears when either the maximum or the record failed.
    lbNotRead->setVisible(!read);
    UpdateTargetSignNotice(lbTargetSign);
    ReadSettings();
    ApplyMode();
    // Taken before exec, so this value does not change while the dialog is open.
    scanBoards_ = Notebook1->currentIndex() == 1;
    UpdateLabels();
    if (exec() != QDialog::Accepted) return false;
    // Registry errors show a message with this dialog as parent, and Execute then returns false
    // even though OK was pressed.
    try {
        WriteSettings();
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    return true;
}
