/*
 * Lets the user choose whether the sign's clock is set from the PC's clock or from a fixed date
 * and time, and keeps that choice in the registry. Execute loads the check box from the registry,
 * and ApplyUseSystemTime then fills and enables the pickers to match it. The timer keeps the
 * pickers on the current time while the box is ticked. accept checks a fixed time against what the
 * sign's clock holds before Execute writes it back, and ChosenTime and SetPickers convert between
 * the pickers and the floating-point date that the registry and platform calls use.
 */
#include "signsoft/shell/adjtime_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "platform/core/exception.h"
#include "platform/core/file_time.h"
#include "platform/core/registry.h"
#include "platform/ui/date_time_guard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/comm/sign_commands.h"
#include "signsoft/sign/sign_address.h"

namespace {


// The locale only orders the date fields: month first for 1033, year first for 2052, and day first
// for any other value.
const char* DateFormat(uint32_t locale) {
    switch (locale) {
    case 1033: return "MM-dd-yyyy";
    case 2052: return "yyyy-MM-dd";
    default: return "dd-MM-yyyy";
    }
}

// The stored fixed time; now when there is none.
double StoredTime() {
    // Any registry failure falls through to the current time, so the pickers are never left unset.
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryConfigKey) && registry.ValueExists("Time")) {
            // A time the sign's clock cannot hold is not shown: now is.
            const double stored = registry.ReadDateTime("Time");
            if (SignClockHolds(stored)) return stored;
        }
    } catch (const platform::Exception&) {
    }
    return platform::NowDateTime();
}

}  // namespace

TAdjtimeDlg::TAdjtimeDlg(uint32_t locale, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Adjust Time");
    CheckBox1 = new QCheckBox("Use system time", this);
    CheckBox1->setChecked(true);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setDisplayFormat(DateFormat(locale));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setDisplayFormat("HH:mm:ss");
    // Typed dates are those the sign's clock holds.
    dateGuard_ = new platform::DateTimeGuard(DateTimePicker1, QDate(kSignClockFirstYear, 1, 1),
                                             QDate(kSignClockLastYear, 12, 31));
    // Every guarded box of this dialog is covered, and accept later asks all of them through
    // RefuseAny.
    platform::DateTimeGuard::GuardEvery(this);
    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { ApplyUseSystemTime(); });
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    // The pickers follow the clock only while the box is ticked; once it is cleared, the user's
    // entries are left alone.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (CheckBox1->isChecked()) SetPickers(platform::NowDateTime());
    });
    Timer1->start();

    auto* pickers = new QHBoxLayout;
    pickers->addWidget(DateTimePicker1);
    pickers->addWidget(DateTimePicker2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox1);
    layout->addLayout(pickers);
    layout->addWidget(buttons);
    // Puts the pickers into the ticked state set above: showing the current time and disabled.
    ApplyUseSystemTime();
}

void TAdjtimeDlg::SetPickers(double dateTime) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    platform::DecodeDate(dateTime, year, month, day);
    // The milliseconds are decoded but not passed on, because the time picker is built with whole
    // seconds only.
    platform::DecodeTime(dateTime, hour, minute, second, ms);
    DateTimePicker1->setDate(QDate(year, month, day));
    DateTimePicker2->setTime(QTime(hour, minute, second));
}

double TAdjtimeDlg::ChosenTime() const {
    const QDate date = DateTimePicker1->date();
    const QTime time = DateTimePicker2->time();
    // The time becomes a fraction of a day. For example, 12:00:00 is 43,200,000 ms, which adds 0.5
    // to the whole-day date value.
    return platform::EncodeDate(date.year(), date.month(), date.day()) + time.msecsSinceStartOfDay() / 86400000.0;
}

void TAdjtimeDlg::ApplyUseSystemTime() {
    const bool system = CheckBox1->isChecked();
    SetPickers(system ? platform::NowDateTime() : StoredTime());
    // Both pickers are cast to QWidget so that one initializer list can hold them.
    for (QWidget* picker : {static_cast<QWidget*>(DateTimePicker1), static_cast<QWidget*>(DateTimePicker2)}) {
        picker->setEnabled(!system);
        const QPalette standard = QApplication::palette(picker);
        QPalette palette = picker->palette();
        // Disabled pickers take the button colour as their background so they look inactive, and
        // enabled ones get back the standard base colour.
        palette.setColor(QPalette::Base, standard.color(system ? QPalette::Button : QPalette::Base));
        picker->setPalette(palette);
    }
}

void TAdjtimeDlg::accept() {
    // With the PC's clock chosen the pickers are not stored, so nothing in them is checked.
    if (CheckBox1->isChecked()) return QDialog::accept();
    // Only the date and time the boxes show go to the sign.
    if (platform::DateTimeGuard::RefuseAny(this)) return;
    if (!SignClockHolds(ChosenTime())) {
        platform::MessageBox(this, dateGuard_->Refusal(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        // Focus returns to the date picker, the field whose range the message names.
        DateTimePicker1->setFocus();
        return;
    }
    QDialog::accept();
}

bool TAdjtimeDlg::Execute() {
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryConfigKey) && registry.ValueExists("UseSystemTime"))
            CheckBox1->setChecked(registry.ReadBool("UseSystemTime"));
    } catch (const platform::Exception&) {
    }
    // setChecked emits toggled only when the state changes, so this call makes sure the pickers
    // match the loaded choice in either case.
    ApplyUseSystemTime();
    if (exec() != QDialog::Accepted) return false;
    try {
        platform::Registry registry;
        registry.OpenKeyForWriting(RegistryConfigKey);
        registry.WriteBool("UseSystemTime", CheckBox1->isChecked());
        // The fixed time is written only when it is chosen. An earlier stored time therefore stays
        // while the PC's clock is in use, and StoredTime shows it again when the box is cleared.
        if (!CheckBox1->isChecked()) registry.WriteDateTime("Time", ChosenTime());
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        // A failed write returns false even though the user pressed OK.
        return false;
    }
    return true;
}
