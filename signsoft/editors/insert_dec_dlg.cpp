/*
 * Builds a counter (TQVDecounter) from the dialog's controls and shows it in a preview panel that
 * refreshes each second. Each control's change ends in CounterChange. CounterChange calls
 * RebuildCounter to copy every control into Counter, then shows Counter.Text for the current time.
 * Execute loads the stored choices with every signal blocked, then runs TypeChange and
 * CountInChange so the labels, enabled controls and preview catch up. The dialog is then shown;
 * done refuses out-of-range input on OK, and the choices are saved only after OK.
 */
#include "signsoft/editors/insert_dec_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/file_time.h"
#include "platform/core/registry.h"
#include "platform/ui/date_time_guard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/dialog_parts.h"
#include "signsoft/editors/registry_guard.h"
#include "signsoft/editors/live_field_locales.h"
#include "signsoft/sign/sign_address.h"

namespace {

// "Count in" list positions to unit codes.
constexpr int kUnitCodes[] = {TQVDecounter::dmDays, TQVDecounter::dmHours, TQVDecounter::dmMinutes,
                              TQVDecounter::dmSeconds, TQVDecounter::dmHMS,     TQVDecounter::dmHM,
                              TQVDecounter::dmMS,      TQVDecounter::dmDHM,     TQVDecounter::dmDHMS,
                              TQVDecounter::dmCustom};
// Tags for CounterChange: a non-zero tag, sent only by the date picker and the fraction box, lets
// the number width be refitted to the current count.
constexpr int kFractionTag = 2;
constexpr int kDateTag = 3;

// Registry "Flags" bits.
constexpr int kRegDisplayUnit = 1;
// These bits are the registry's own layout. Load and save map each check box through them, not
// through Counter.Flags.
constexpr int kRegFraction = 2;
constexpr int kRegLeadingZeros = 4;
constexpr int kRegCustomUnit = 8;

// The three tables share their index with UnitEdits: even entries are singular and odd entries
// plural, in the pairs day, hour, minute and second. Half the index is the word slot in
// RebuildCounter.
const char* const kUnitWordNames[8] = {"CustomUnitDay",    "CustomUnitDays",    "CustomUnitHour",   "CustomUnitHours",
                                       "CustomUnitMinute", "CustomUnitMinutes", "CustomUnitSecond", "CustomUnitSeconds"};
const char* const kUnitWordDefaults[8] = {" day",    " days",    " hour",   " hours",
                                          " minute", " minutes", " second", " seconds"};

const char* const kUnitWordFields[8] = {"The word for one day",    "The word for days",
                                        "The word for one hour",   "The word for hours",
                                        "The word for one minute", "The word for minutes",
                                        "The word for one second", "The word for seconds"};

std::string CounterKey() { return std::string(RegistryRoot) + "\\Counter"; }

// The validator lets only digits be typed, so no sign can be entered, but an empty text is still
// accepted, which is why every parse can fail.
QLineEdit* DigitsEdit(const char* text, QWidget* parent) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// On a failed parse the value is left untouched, so Counter.Origin keeps its previous number while
// the field is empty.
bool TrimmedInt64(const QLineEdit* edit, int64_t& value) {
    bool ok = false;
    const qlonglong v = edit->text().trimmed().toLongLong(&ok);
    if (ok) value = v;
    return ok;
}

// Parsed as an int and then reinterpreted; text beyond int's range fails the parse and leaves the
// value as it was.
bool TrimmedUInt32(const QLineEdit* edit, uint32_t& value) {
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok) value = static_cast<uint32_t>(v);
    return ok;
}

// The whole number of a text (surrounding blanks allowed) when it lies from low to high.
bool NumberInRange(const QString& text, int64_t low, int64_t high, int64_t& value) {
    // For example, " 42 " with 0..100 gives 42, while "101" or "" return false and leave value
    // untouched.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high) return false;
    value = v;
    return true;
}

// For example: "Start value must be a whole number from 0 to …", with the limits passed in.
std::string RangeRefusal(const std::string& field, int64_t low, int64_t high) {
    return field + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ".";
}

// The counter advances once every so many seconds: no interval is not a value.
bool TrimmedInterval(const QLineEdit* edit, uint32_t& value) {
    uint32_t seconds = 0;
    // Zero counts as unreadable, so an interval of 0 never reaches Counter.Interval or the
    // registry.
    if (!TrimmedUInt32(edit, seconds) || seconds == 0) return false;
    value = seconds;
    return true;
}

}  // namespace

// displayLocale sets only the date picker's display format.
TInsertDecDlg::TInsertDecDlg(QWidget* owner, uint32_t displayLocale) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Insert Counter"));
    cbCountType = new QComboBox(this);
    cbCountType->addItems({"count down", "count up"});
    cbCountFormat = new QComboBox(this);
    cbCountFormat->addItems(
        {"days", "hours", "minutes", "seconds", "hh:nn:ss", "hh:nn", "nn:ss", "dd hh:nn", "dd hh:nn:ss", "Custom"});
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setDisplayFormat(QString::fromStdString(DatePickerFormat(displayLocale)));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    ComboBox1 = new QComboBox(this);
    // The items run from 2 to 10, so each place maps a width to index width - 2.
    for (int width = 2; width <= 10; ++width) ComboBox1->addItem(QString::number(width));
    CheckBox1 = new QCheckBox(QStringLiteral("Display Unit"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Count fraction as a whole"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("Display leading zeros"), this);
    chkCustomUnit = new QCheckBox(QStringLiteral("Customize Unit"), this);
    auto* words = new QGroupBox(this);
    auto* wordGrid = new QGridLayout(words);
    wordGrid->addWidget(chkCustomUnit, 0, 0, 1, 2);
    // Each singular/plural pair shares a row, on rows 1 to 4. The edits stay disabled until
    // Customize Unit is checked.
    for (int i = 0; i < 8; ++i) {
        UnitEdits[i] = new QLineEdit(QString::fromUtf8(kUnitWordDefaults[i]), words);
        UnitEdits[i]->setEnabled(false);
        wordGrid->addWidget(UnitEdits[i], 1 + i / 2, i % 2);
    }
    edCountOrigin = DigitsEdit("10000", this);
    edCountStep = DigitsEdit("1", this);
    edCountInterval = DigitsEdit("1", this);
    labCountBase = new QLabel(this);
    labCountDirection = new QLabel(this);
    Panel1 = MakePreviewPanel(this);
    const TOkCancel buttons = MakeOkCancel(this);
    OKButton = buttons.ok;
    CancelButton = buttons.cancel;
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    platform::DateTimeGuard::GuardEvery(this);

    // The form's start: days, the counter's default reference and digits, its flags.
    Counter.Mode = TQVDecounter::dmDays;
    // These run before any connect, so setting the controls here triggers no CounterChange. Index
    // Digits - 2 selects an item only for Digits from 2 to 10.
    SetReferenceTime(Counter.ReferenceTime);
    NumberWidth = static_cast<int>(Counter.Digits);
    ComboBox1->setCurrentIndex(NumberWidth - 2);
    CheckBox1->setChecked(Counter.Flags & TQVDecounter::dfUnitWord);
    CheckBox2->setChecked(Counter.Flags & TQVDecounter::dfPartialUnit);
    CheckBox3->setChecked(Counter.Flags & TQVDecounter::dfLeadingZeros);

    connect(cbCountType, &QComboBox::currentIndexChanged, this, [this] { TypeChange(); });
    connect(cbCountFormat, &QComboBox::currentIndexChanged, this, [this] { CountInChange(); });
    // Only the date and fraction controls pass a tag, so only they can refit the number width.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { CounterChange(kDateTag); });
    connect(DateTimePicker2, &QTimeEdit::timeChanged, this, [this] { CounterChange(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { CounterChange(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CounterChange(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CounterChange(kFractionTag); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CounterChange(); });
    connect(chkCustomUnit, &QCheckBox::toggled, this, [this] { CustomUnitClick(); });
    for (int i = 0; i < 8; i += 2) {
        // A singular word is copied to its plural, which may be edited afterwards.
        connect(UnitEdits[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // setText does not emit textEdited, so the copy does not echo back. Likewise,
            // LoadSettings' setText calls never copy a singular word over a stored plural.
            UnitEdits[i + 1]->setText(text);
            CounterChange();
        });
        connect(UnitEdits[i + 1], &QLineEdit::textEdited, this, [this] { CounterChange(); });
    }
    // textChanged also fires on programmatic changes, which is why LoadSettings blocks every
    // child's signals.
    for (QLineEdit* edit : {edCountOrigin, edCountStep, edCountInterval})
        connect(edit, &QLineEdit::textChanged, this, [this] { CounterChange(); });
    // The counter's text depends on the current time, so the preview is rebuilt every second even
    // with no edits.
    connect(Timer1, &QTimer::timeout, this, [this] { CounterChange(); });

    auto* grid = new QGridLayout;
    int row = 0;
    // The label goes in column 0, the control in column 1 and an optional second control in column
    // 2.
    auto addRow = [&](const char* label, QWidget* control, QWidget* second = nullptr) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(control, row, 1);
        if (second) grid->addWidget(second, row, 2);
        ++row;
    };
    addRow("Type", cbCountType);
    addRow("Count in", cbCountFormat);
    grid->addWidget(labCountBase, row, 0);
    grid->addWidget(DateTimePicker1, row, 1);
    grid->addWidget(DateTimePicker2, row++, 2);
    addRow("Number Width", ComboBox1);
    grid->addWidget(CheckBox1, row++, 0, 1, 3);
    grid->addWidget(CheckBox2, row++, 0, 1, 3);
    grid->addWidget(CheckBox3, row++, 0, 1, 3);
    addRow("Start value", edCountOrigin);
    auto* step = new QHBoxLayout;
    step->addWidget(labCountDirection);
    step->addWidget(edCountStep);
    step->addWidget(new QLabel(QStringLiteral("every"), this));
    step->addWidget(edCountInterval);
    step->addWidget(new QLabel(QStringLiteral("seconds"), this));
    grid->addLayout(step, row++, 0, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(words);
    layout->addWidget(Panel1);
    layout->addLayout(buttons.row);

    // These set the direction labels and enabled controls and build the first preview before the
    // timer starts.
    TypeChange();
    CountInChange();
    Timer1->start();
}

int TInsertDecDlg::UnitCodeOfPosition(int position) {
    // Positions outside the list, such as -1 for an empty selection, yield 0.
    return position >= 0 && position < static_cast<int>(std::size(kUnitCodes)) ? kUnitCodes[position] : 0;
}

int TInsertDecDlg::PositionOfUnitCode(int code) {
    const auto it = std::find(std::begin(kUnitCodes), std::end(kUnitCodes), code);
    // An unknown code selects position 0, so a stored Unit missing from the list shows the first
    // entry.
    return it == std::end(kUnitCodes) ? 0 : static_cast<int>(it - std::begin(kUnitCodes));
}

int TInsertDecDlg::UnitCode() const { return UnitCodeOfPosition(cbCountFormat->currentIndex()); }

double TInsertDecDlg::ReferenceTime() const {
    const QDate date = DateTimePicker1->date();
    const QTime time = DateTimePicker2->time();
    double day = 0, clock = 0;
    platform::TryEncodeDate(date.year(), date.month(), date.day(), day);
    // The date and time parts are encoded separately and added together; milliseconds are always
    // passed as 0.
    platform::TryEncodeTime(time.hour(), time.minute(), time.second(), 0, clock);
    return day + clock;
}

// The inverse of ReferenceTime; any milliseconds in dateTime are dropped by the pickers.
void TInsertDecDlg::SetReferenceTime(double dateTime) {
    int year, month, day, hour, minute, second, ms;
    platform::DecodeDate(dateTime, year, month, day);
    platform::DecodeTime(dateTime, hour, minute, second, ms);
    DateTimePicker1->setDate(QDate(year, month, day));
    DateTimePicker2->setTime(QTime(hour, minute, second));
}

void TInsertDecDlg::TypeChange() {
    // Position 1 is "count up"; it also sets dfCountUp in RebuildCounter.
    const bool up = cbCountType->currentIndex() == 1;
    labCountBase->setText(up ? QStringLiteral("Count up from") : QStringLiteral("Count down to"));
    labCountDirection->setText(up ? QStringLiteral("Increase") : QStringLiteral("Decrease"));
    CounterChange();
}

void TInsertDecDlg::CountInChange() {
    const int u = UnitCode();
    const bool custom = u == TQVDecounter::dmCustom;
    // Unit codes below 4, dmDHM and dmDHMS get the unit word and fraction options. Custom gets
    // only leading zeros, width and the start, step and interval fields. The other clock formats
    // get none of these. Custom words cannot be chosen in Custom mode.
    const bool unitCount = u < 4 || u == TQVDecounter::dmDHM || u == TQVDecounter::dmDHMS;
    CheckBox1->setEnabled(unitCount);
    CheckBox2->setEnabled(unitCount);
    CheckBox3->setEnabled(unitCount || custom);
    ComboBox1->setEnabled(unitCount || custom);
    edCountOrigin->setEnabled(custom);
    edCountStep->setEnabled(custom);
    edCountInterval->setEnabled(custom);
    chkCustomUnit->setEnabled(!custom);
    CounterChange();
}

void TInsertDecDlg::CustomUnitClick() {
    for (QLineEdit* edit : UnitEdits) edit->setEnabled(chkCustomUnit->isChecked());
    CounterChange();
}

// Every field of Counter is overwritten from the controls, with two exceptions: the word slots
// change only when custom words are checked, and the three numbers change only when their text
// parses.
void TInsertDecDlg::RebuildCounter() {
    TQVDecounter& c = Counter;
    c.Mode = static_cast<uint8_t>(UnitCode());
    // For example, Flags 0b0101 with bit 0b0100 turned off becomes 0b0001.
    auto setFlag = [&c](uint8_t bit, bool on) { c.Flags = static_cast<uint8_t>(on ? c.Flags | bit : c.Flags & ~bit); };
    setFlag(TQVDecounter::dfUnitWord, CheckBox1->isChecked());
    setFlag(TQVDecounter::dfPartialUnit, CheckBox2->isChecked());
    setFlag(TQVDecounter::dfLeadingZeros, CheckBox3->isChecked());
    setFlag(TQVDecounter::dfCountUp, cbCountType->currentIndex() == 1);
    c.Digits = static_cast<uint32_t>(NumberWidth);
    c.ReferenceTime = ReferenceTime();
    setFlag(TQVDecounter::dfCustomWords, chkCustomUnit->isChecked());
    if (chkCustomUnit->isChecked())
        for (int slot = 0; slot < 4; ++slot) {
            c.SingularWords[slot] = UnitEdits[2 * slot]->text().toStdString();
            c.PluralWords[slot] = UnitEdits[2 * slot + 1]->text().toStdString();
        }
    TrimmedInt64(edCountOrigin, c.Origin);
    TrimmedUInt32(edCountStep, c.Step);
    TrimmedInterval(edCountInterval, c.Interval);
}

void TInsertDecDlg::CounterChange(int senderTag) {
    bool ok = false;
    // NumberWidth follows the combo box's text, so a user's choice is taken first.
    const int width = ComboBox1->currentText().trimmed().toInt(&ok);
    if (ok) NumberWidth = width;
    const int u = UnitCode();
    // Refitting applies only to a tagged change with a unit code below 4. For example, a count of
    // 12345 has length 5 and selects index 3.
    if (senderTag != 0 && u < 4) {
        // Wide enough for the count there is now.
        RebuildCounter();
        const int64_t count = Counter.Count(u, platform::NowDateTime());
        // A negative count's minus sign counts toward the length: -5 gives "-5", length 2. Lengths
        // above 10 leave the width alone.
        const int length = std::max<int>(2, static_cast<int>(std::to_string(count).size()));
        if (length <= 10 && length != NumberWidth) {
            NumberWidth = length;
            // Blocking the combo box keeps its index change from re-entering CounterChange.
            const QSignalBlocker quiet(ComboBox1);
            ComboBox1->setCurrentIndex(length - 2);
        }
    }
    // Rebuilt again because NumberWidth may have just changed.
    RebuildCounter();
    Panel1->setText(QString::fromStdString(Counter.Text(platform::NowDateTime())));
}

std::string TInsertDecDlg::RefusedValue(QWidget*& field) const {
    // The numbers are checked only in Custom mode, where their edits are enabled; the first
    // failure sets field and returns its message.
    if (edCountOrigin->isEnabled()) {
        // What the counter keeps: a 64-bit start value; a step and an interval the settings
        // keep in 32 bits, and at least one second between two steps.
        struct Number {
            QLineEdit* edit;
            std::string name;
            int64_t low;
            int64_t high;
        };
        const Number numbers[] = {
            {edCountOrigin, "Start value", 0, kMaxCountOrigin},
            {edCountStep, labCountDirection->text().toStdString(), 0, kMaxCountStep},
            {edCountInterval, "The interval in seconds", 1, kMaxCountInterval},
        };
        for (const Number& n : numbers) {
            int64_t value = 0;
            if (NumberInRange(n.edit->text(), n.low, n.high, value)) continue;
            field = n.edit;
            return RangeRefusal(n.name, n.low, n.high);
        }
    }
    // Words are checked only when custom words are both checked and allowed; an empty refusal
    // means the word passes.
    if (chkCustomUnit->isChecked() && chkCustomUnit->isEnabled())
        for (int i = 0; i < 8; ++i) {
            const std::string refusal = AnsiRecordRefusal(kUnitWordFields[i], UnitEdits[i]->text().toStdString());
            if (refusal.empty()) continue;
            field = UnitEdits[i];
            return refusal;
        }
    return {};
}

void TInsertDecDlg::done(int result) {
    // Only result 1 (OK) is checked; cancel closes at once.
    if (result != 1) return QDialog::done(result);
    if (platform::DateTimeGuard::RefuseAny(this)) return;
    QWidget* field = nullptr;
    if (const std::string refusal = RefusedValue(field); !refusal.empty()) {
        platform::MessageBox(this, refusal, "Error", platform::MB_OK | platform::MB_ICONERROR);
        // Focus returns to the refused field, with its text selected when it is a line edit.
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
        return;
    }
    // The counter inserted is the one the fields show.
    RebuildCounter();
    QDialog::done(result);
}

void TInsertDecDlg::LoadSettings() {
    platform::Registry registry;
    // Without a stored key the constructor's defaults stay.
    if (!registry.OpenKeyReadOnly(CounterKey())) return;
    // The stored choices go in as they are: no control's change may refit them meanwhile.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    // Each blocker lives until this function returns, so no toggled or textChanged handler runs
    // during loading. CustomUnitClick, TypeChange and CountInChange are therefore redone
    // afterwards.
    for (QWidget* control : findChildren<QWidget*>()) quiet.push_back(std::make_unique<QSignalBlocker>(control));
    Guarded([&] { cbCountFormat->setCurrentIndex(PositionOfUnitCode(registry.ReadInteger("Unit"))); });
    Guarded([&] {
        const int flags = registry.ReadInteger("Flags");
        CheckBox1->setChecked(flags & kRegDisplayUnit);
        CheckBox2->setChecked(flags & kRegFraction);
        CheckBox3->setChecked(flags & kRegLeadingZeros);
        chkCustomUnit->setChecked(flags & kRegCustomUnit);
    });
    Guarded([&] {
        const int width = registry.ReadInteger("Width");
        // A width outside 2..10 keeps the current width.
        if (width < 2 || width > 10) return;
        NumberWidth = width;
        ComboBox1->setCurrentIndex(width - 2);
    });
    Guarded([&] { SetReferenceTime(registry.ReadDateTime("Time")); });
    Guarded([&] {
        const int type = registry.ReadInteger("Type");
        // Only the two list positions are accepted.
        if (type == 0 || type == 1) cbCountType->setCurrentIndex(type);
    });
    for (int i = 0; i < 8; ++i)
        Guarded([&] {
            const std::string word = registry.ReadString(kUnitWordNames[i]);
            // An empty stored word keeps the edit's current text.
            if (!word.empty()) UnitEdits[i]->setText(QString::fromStdString(word));
        });
    Guarded([&] {
        // Exactly a 64-bit number; anything else is as unreadable as a missing value.
        const std::vector<uint8_t> bytes = registry.ReadBinaryData("CountOrigin");
        if (bytes.size() != 8) return;
        uint64_t origin = 0;
        // Byte 0 is the lowest, so the bytes 0x10 0x27 and six zeros give 10000.
        for (int i = 7; i >= 0; --i) origin = origin << 8 | bytes[i];
        edCountOrigin->setText(QString::number(static_cast<qlonglong>(origin)));
    });
    Guarded([&] { edCountStep->setText(QString::number(registry.ReadInteger("CountStep"))); });
    Guarded([&] { edCountInterval->setText(QString::number(registry.ReadInteger("CountInterval"))); });
    // Needed because the blocked toggled signal never ran CustomUnitClick.
    for (QLineEdit* edit : UnitEdits) edit->setEnabled(chkCustomUnit->isChecked());
}

void TInsertDecDlg::SaveSettings() const {
    platform::Registry registry;
    // The key is opened for writing and created when missing.
    if (!registry.OpenKey(CounterKey(), true)) return;
    Guarded([&] {
        registry.WriteInteger("Unit", UnitCode());
        registry.WriteInteger("Flags", (CheckBox1->isChecked() ? kRegDisplayUnit : 0) |
                                           (CheckBox2->isChecked() ? kRegFraction : 0) |
                                           (CheckBox3->isChecked() ? kRegLeadingZeros : 0) |
                                           (chkCustomUnit->isChecked() ? kRegCustomUnit : 0));
        // The width stored is NumberWidth, not the combo box's text.
        registry.WriteInteger("Width", NumberWidth);
        registry.WriteDateTime("Time", ReferenceTime());
        registry.WriteInteger("Type", cbCountType->currentIndex());
        for (int i = 0; i < 8; ++i) registry.WriteString(kUnitWordNames[i], UnitEdits[i]->text().toStdString());
        int64_t origin = 0;
        // Byte i holds bits 8i to 8i+7, the layout LoadSettings reads back. An unreadable start
        // value is not written, so the stored one stays.
        if (TrimmedInt64(edCountOrigin, origin)) {
            std::vector<uint8_t> bytes(8);
            for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(origin) >> (8 * i));
            registry.WriteBinaryData("CountOrigin", bytes);
        }
        uint32_t value = 0;
        // The step and interval are written only when they parse; an interval of 0 is skipped.
        if (TrimmedUInt32(edCountStep, value)) registry.WriteInteger("CountStep", static_cast<int32_t>(value));
        if (TrimmedInterval(edCountInterval, value)) registry.WriteInteger("CountInterval", static_cast<int32_t>(value));
    });
}

bool TInsertDecDlg::Execute() {
    // Loading runs with signals blocked, so the two calls after it refresh the labels, the enabled
    // controls and the preview. Settings are saved only after OK.
    LoadSettings();
    TypeChange();
    CountInChange();
    if (exec() != 1) return false;
    SaveSettings();
    return true;
}
